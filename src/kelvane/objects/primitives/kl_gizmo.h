#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>

/// An empty node that only shows its transform axes (through the base's tripod display): the
/// root of every scene and the transform of a projector. It draws nothing itself and is never
/// culled. Its `destroy()` runs once: it destroys the children (while the children-destruction
/// flag is set) the first time and does nothing after.
class KL_API klGizmo : public klObjectSteps<klObject> {
public:
    klGizmo();
    ~klGizmo() override;

    /// Type "KL_OBJECT_GIZMO", name "klGizmo_<id>", frustum-culling test off, axes shown.
    void create() override;
    void destroy() override;
    void clear() override { }
    void update() override { }
    void render() override { }
    /// NULL: a gizmo is not cloned.
    void* clone() override { return nullptr; }

private:
    int m_childrenDestroyed = 0;
};
