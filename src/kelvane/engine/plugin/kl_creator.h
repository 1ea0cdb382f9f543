#pragma once

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_tracked.h>

/// The creator of one class: `create()` makes a `T` with its default constructor, registered
/// with the allocation tracker under sizeof(T), or NULL when memory runs out. The object is
/// destroyed with KL_TRACKED_DELETE (or adopted into a `klTrackedPtr`). Each class names its
/// creator beside itself: `using klMeshCreator = klCreatorOf<klMesh>;`.
template <class T> class klCreatorOf : public klEntityCreator {
public:
    void* create() override { return KL_TRACKED_NEW(T); }
};
