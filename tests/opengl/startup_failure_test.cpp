// Start-up on a machine where OpenGL cannot be used. Each case runs in a child process of its
// own, started afresh, so that the driver reads the environment the case gives it.

#include <kelvane/engine/kl_kelvane_engine.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kStartupFailed = 3;
constexpr int kStartupSucceeded = 4;

[[noreturn]] void startAndExit()
{
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    engine->startup(KL_RENDERING_CORE_TYPE_OPENGL, KELVANE_PLUGIN_BUILD_FOLDER);
    _exit(engine->createRenderingCore() == 0 ? kStartupFailed : kStartupSucceeded);
}

class GLCoreStartupDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GLCoreStartupDeathTest, StartupFailsAndSaysWhyWhenTheDriverIsTooOld)
{
    setenv("MESA_GL_VERSION_OVERRIDE", "1.4", 1);
    EXPECT_EXIT(
        startAndExit(), testing::ExitedWithCode(kStartupFailed), "OpenGL \\[1\\.4.*\\] is older than 2\\.0");
    unsetenv("MESA_GL_VERSION_OVERRIDE");
}

TEST_F(GLCoreStartupDeathTest, StartupFailsAndSaysWhyWithoutAnEGLDriver)
{
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
    unsetenv("DISPLAY");
    EXPECT_EXIT(startAndExit(), testing::ExitedWithCode(kStartupFailed), "OpenGL cannot be used: ");
    unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
}

} // namespace
