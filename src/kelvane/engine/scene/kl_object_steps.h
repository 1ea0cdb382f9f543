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
};
