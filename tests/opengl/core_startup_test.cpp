/*
 * Starts the engine with the OpenGL plug-in from the build folder, checks that the core it makes
 * current reports the expected name and type, and shuts the engine down again.
 */
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/kl_kelvane_engine.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(OpenGLCore, StartupWithTheBuiltPluginFolderMakesTheOpenGLCoreCurrent)
{
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    ASSERT_EQ(engine->startup(KL_RENDERING_CORE_TYPE_OPENGL, KELVANE_PLUGIN_BUILD_FOLDER), 1);
    klRenderingCore* core = klRenderingCore::getInstance();
    ASSERT_NE(core, nullptr);
    EXPECT_STREQ(core->getName(), "klPluginRenderingCoreOpenGL");
    EXPECT_EQ(core->getType(), KL_PLUGIN_TYPE_RENDERING_CORE);
    engine->shutdown();
}
