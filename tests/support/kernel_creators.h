#pragma once

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_exception.h>
#include <kelvane/render/material/kl_material_creator.h>
#include <kelvane/render/material/kl_shader_creator.h>
#include <kelvane/render/material/kl_shader_program_creator.h>
#include <kelvane/render/texture/kl_texture_creator.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

/// For tests that use the texture, material and GPU-program managers without starting the
/// engine: while it lives, the entity factory is started and serves the kernel's resource keys
/// with the kernel's own creators, as after the engine's start-up. At the end of its scope the
/// four keys are unregistered once each and the factory is shut down. Declare it before any
/// member that makes a shader or a material.
class klKernelCreators {
public:
    klKernelCreators()
    {
        factory()->_startup();
        factory()->registerCreator("KL_ENTITY_TEXTURE", &m_texture);
        factory()->registerCreator("KL_ENTITY_SHADER", &m_shader);
        factory()->registerCreator("KL_ENTITY_MATERIAL", &m_material);
        factory()->registerCreator("KL_ENTITY_SHADER_PROGRAM", &m_program);
    }
    ~klKernelCreators()
    {
        factory()->unregisterCreator("KL_ENTITY_SHADER_PROGRAM");
        factory()->unregisterCreator("KL_ENTITY_MATERIAL");
        factory()->unregisterCreator("KL_ENTITY_SHADER");
        factory()->unregisterCreator("KL_ENTITY_TEXTURE");
        factory()->_shutdown();
    }
    klKernelCreators(const klKernelCreators&) = delete;
    klKernelCreators& operator=(const klKernelCreators&) = delete;

private:
    static klEntityFactory* factory() { return klEntityFactory::getInstance(); }

    klTextureCreator m_texture;
    klShaderCreator m_shader;
    klMaterialCreator m_material;
    klShaderProgramCreator m_program;
};

/// A host's own creator: makes what `Base` makes, counting the objects and keeping the last one.
template <class Base> class klCountingCreator : public Base {
public:
    void* create() override
    {
        ++made;
        last = Base::create();
        return last;
    }

    int made = 0;
    void* last = nullptr;
};

/// Expects `step` to end in the factory's exception for a key without creator, naming `key`.
inline void klExpectNoCreatorFor(const char* key, const std::function<void()>& step)
{
    try {
        step();
        ADD_FAILURE() << "no exception for the key " << key;
    } catch (const klException& e) {
        EXPECT_EQ(e.getCode(), KL_EXCEPTION_FACTORY_NO_CREATOR);
        EXPECT_NE(std::string(e.getFullMessage()).find(std::string("[") + key + "]"), std::string::npos)
            << e.getFullMessage();
    }
}
