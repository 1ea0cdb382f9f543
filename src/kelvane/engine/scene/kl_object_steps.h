#pragma once

#include <kelvane/engine/scene/kl_object.h>

#include <cstdio>

/// The construction steps every scene-object class shares, placed between the class and its
/// base: `constructObject()` rebuilds the base part and then runs the class's own `create()`;
/// `destroyObject()` runs the class's own `destroy()` and then the base's step. The class's
/// constructor and destructor still call its own `create()` and `destroy()` themselves.
template <class Base> class klObjectSteps : public Base {
public:
    void constructObject() override
    {
        Base::constructObject();
        this->create();
    }
    void destroyObject() override
    {
        this->destroy();
        Base::destroyObject();
    }

protected:
    /// Names the object `format` (one `%d`) filled in with its object id.
    void nameAfterId(const char* format)
    {
        char name[KL_OBJECT_NAME_SIZE];
        std::snprintf(name, sizeof name, format, this->getObjectId());
        this->setName(name);
    }
    /// While the bounding-volume recompute flag is set: the volume becomes the box of `size`
    /// (x, y, z) about the object's origin, and the flag is cleared.
    void recomputeBoundingVolumeAboutOrigin(const klVector4& size)
    {
        if (this->getComputeBoundingVolumeState() != 1)
            return;
        const klVector4 origin(0.0f, 0.0f, 0.0f, 1.0f);
        klBoundingVolume volume;
        this->getBoundingVolume(&volume);
        volume.set(&origin, &size);
        this->setBoundingVolume(&volume);
        this->setComputeBoundingVolumeState(0);
    }
    /// The per-frame step of objects whose volume follows their settings.
    void refreshBoundingVolume()
    {
        this->computeBoundingVolume();
        this->_updateBoundingVolume();
    }
};
