#pragma once

#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_tracked.h>

#include <support/kernel_creators.h>

#include <string>
#include <vector>

// Objects take their shader from the entity factory, and the shader its default material,
// which the factory serves once the engine has started; tests that start no engine register the
// kernel's creators themselves, for the whole process, before their first object (and before
// they count tracked bytes, since the factory's table is tracked too).
inline void useTestShaderCreator()
{
    static const klKernelCreators creators;
}

struct klTestShaderCreatorFirst {
    klTestShaderCreatorFirst() { useTestShaderCreator(); }
};

// The smallest concrete object: it counts its calls and, when given a journal, writes the
// name of each object it updates or renders there.
// The first base is built first, so the creator is there when klObject asks for a shader.
class klTestObject : private klTestShaderCreatorFirst, public klObject {
public:
    klTestObject() { klTestObject::create(); }
    ~klTestObject() override { klTestObject::destroy(); }

    void create() override { m_payload = KL_MAKE_TRACKED_BLOCK(64); }
    // Safe to run twice: the second run finds nothing to release.
    void destroy() override
    {
        ++m_destroyCalls;
        m_payload.reset();
    }
    void clear() override { ++m_clearCalls; }
    void update() override { note("update"); }
    void render() override { note("render"); }
    void* clone() override
    {
        auto* copy = KL_TRACKED_NEW(klTestObject);
        copy->setColor(&m_color);
        copy->m_journal = m_journal;
        return copy;
    }

    std::vector<std::string>* m_journal = nullptr;
    int m_destroyCalls = 0;
    int m_clearCalls = 0;

private:
    void note(const char* what)
    {
        if (m_journal != nullptr)
            m_journal->push_back(std::string(what) + " " + getName());
    }
    klTrackedBlock m_payload;
};

// A class one step further down the chain, with a type and a name of its own.
class klTestDerivedObject : public klTestObject {
public:
    static KL_OBJECT_TYPE typeId()
    {
        static const KL_OBJECT_TYPE id = klGenNewObjectType();
        return id;
    }
    klTestDerivedObject() { klTestDerivedObject::create(); }
    // The base part was made by the base's constructor; this adds only its own type.
    void create() override { _setObjectType(typeId(), "KL_OBJECT_TEST_DERIVED"); }
};

// A named object made for keeping, as the kernel makes them.
inline klTestObject* makeObject(const char* name, std::vector<std::string>* journal = nullptr)
{
    auto* object = KL_TRACKED_NEW(klTestObject);
    object->setName(name);
    object->m_journal = journal;
    return object;
}
