// A core whose start-up failed stays the current one: the kernel goes on calling it.

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// The child process reports through its exit status. Both values differ from 0 and 1, so a child
// that ends by a plain exit or a general failure is not mistaken for one that reached its last
// line.
constexpr int kSurvived = 5;
constexpr int kWrongStart = 2;

// The parameter types are deduced from the member pointer, and each argument is value-initialised:
// a pointer becomes null, a number 0, a bool false. The result is dropped, since returning at all
// is what counts.
template <class Result, class... Arguments>
void callWithDefaults(klRenderingCore* core, Result (klRenderingCore::*operation)(Arguments...))
{
    (core->*operation)(Arguments {}...);
}

void callEveryOperation(klRenderingCore* core)
{
// The list expands this once per operation, so an operation added to the list is called here too.
// The cast picks one overload by its exact result and parameter types; the last two macro
// parameters are not needed here.
#define KL_CALL_OPERATION(result, name, parameters, arguments, nullAnswer)                                   \
    callWithDefaults(core, static_cast<result(klRenderingCore::*) parameters>(&klRenderingCore::name));
    KL_RENDERING_CORE_OPERATIONS(KL_CALL_OPERATION)
#undef KL_CALL_OPERATION
}

// A host's whole frame: a window context, a scene with a camera, the frame and a screenshot.
void renderAFrame(KelvaneEngine* engine)
{
    // The null window handle asks for an off-screen context, so no X window is needed. Scene and
    // camera are dereferenced below without a check, so the managers must hand out real objects
    // even when the core did not start.
    klWindowRenderingContext* wrc
        = engine->getWRC(engine->createWindowRenderingContext(nullptr, 8, 8, 32, 24, 8));
    klScene* scene = klSceneManager::getInstance()->createScene(nullptr);
    scene->setWindowRenderingContext(wrc);
    klViewport viewport;
    viewport.set(0, 0, 8, 8, 0.0f, 1.0f);
    const klVector4 position(0.0f, 0.0f, 10.0f, 1.0f);
    const klVector4 lookAt(0.0f, 0.0f, 0.0f, 1.0f);
    klVector4 up(0.0f, 1.0f, 0.0f, 1.0f);
    klCamera* camera = klCameraManager::getInstance()->createPerspectiveCamera(
        &viewport, &position, &lookAt, &up, 90.0f, 1.0f, 1.0f, 100.0f);
    scene->addCamera(camera->getObjectId());
    scene->setActiveCamera(camera->getObjectId());
    engine->renderFrame(scene);
    engine->renderFrame(nullptr);
    camera->makeScreenShot("frame.png");
}

[[noreturn]] void callEverythingAndExit(bool started)
{
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    engine->startup(KL_RENDERING_CORE_TYPE_OPENGL, KELVANE_PLUGIN_BUILD_FOLDER);
    // Only 1 counts as started. With started false, a result of 1 also ends the child with
    // kWrongStart, because the test would then exercise the wrong state.
    if ((engine->createRenderingCore() == 1) != started)
        _exit(kWrongStart);
    // Asking again starts nothing that could not start the first time.
    if (!started && engine->createRenderingCore() != 0)
        _exit(kWrongStart);
    renderAFrame(engine);
    callEveryOperation(klRenderingCore::getInstance());
    engine->shutdown();
    // Leaves without running static destructors or exit handlers, so the status depends only on
    // the calls above.
    _exit(kSurvived);
}

class GLUnstartedCoreDeathTest : public testing::Test {
protected:
    // In this style the child runs the test binary afresh instead of continuing from a bare fork,
    // so no engine or driver state of earlier tests reaches it. It must be set before EXPECT_EXIT
    // runs.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GLUnstartedCoreDeathTest, AFrameAndEveryOperationAfterAFailedStartAreHarmless)
{
    // Mesa then reports OpenGL 1.4 and the start fails. A driver that ignores the variable lets
    // the core start, which shows up as kWrongStart.
    setenv("MESA_GL_VERSION_OVERRIDE", "1.4", 1);
    EXPECT_EXIT(callEverythingAndExit(false), testing::ExitedWithCode(kSurvived), "nothing is drawn");
    unsetenv("MESA_GL_VERSION_OVERRIDE");
}

TEST_F(GLUnstartedCoreDeathTest, AFrameAndEveryOperationOfAStartedCoreTakeNullArguments)
{
    EXPECT_EXIT(callEverythingAndExit(true), testing::ExitedWithCode(kSurvived), "");
}

} // namespace

namespace {

[[noreturn]] void shutDownTheCoreFirstAndExit()
{
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    engine->startup(KL_RENDERING_CORE_TYPE_OPENGL, KELVANE_PLUGIN_BUILD_FOLDER);
    if (engine->createRenderingCore() != 1)
        _exit(kWrongStart);
    renderAFrame(engine);
    // The frame before this gives the core something to release. Afterwards the engine still
    // renders, getInstance() is still called through, and engine->shutdown() meets a core that is
    // already down.
    klRenderingCore::getInstance()->shutdown();
    renderAFrame(engine);
    callEveryOperation(klRenderingCore::getInstance());
    engine->shutdown();
    _exit(kSurvived);
}

TEST_F(GLUnstartedCoreDeathTest, TheEngineOutlivesACoreThatTheHostShutDownFirst)
{
    EXPECT_EXIT(shutDownTheCoreFirstAndExit(), testing::ExitedWithCode(kSurvived), "");
}

} // namespace
