/*
 * Drives the engine facade against a recording rendering core and checks which core calls come
 * out, and in which order. Contexts are created through the engine and looked up by id, scenes are
 * given a context, and frames are drawn either whole with renderFrame() or split into
 * prepareFrameRendering(), renderScene() and finalizeFrameRendering(). The record builds up across
 * calls, so several tests clear it between steps to see only what the next one causes. The current
 * context, clear requests and elapsed time also carry over from one frame to the next.
 */
#include <engine/scene/frame_fixture.h>

#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/render/pipeline/kl_rendering_engine.h>

#include <support/debug_log.h>
#include <support/log_lines.h>
#include <support/trace_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

namespace {

// Adds nothing to klFrameTest, and so starts without the two windows that Frames registers; the
// count of core contexts below relies on that.
class WindowContexts : public klFrameTest { };

// Starts each test with two windows made by the engine and an empty call record.
class Frames : public klFrameTest {
protected:
    Frames()
    {
        // With this off, time moves in fixed steps of 0.016, which lets the elapsed time test
        // compare its sums with constants.
        scenes()->setUseRealDeltaTimeState(0);
        m_window = engine()->getWRC(engine()->createWindowRenderingContext(640, 480, 32, &m_handle));
        m_otherWindow
            = engine()->getWRC(engine()->createWindowRenderingContext(320, 240, 32, &m_otherHandle));
        // Creating the windows already called the core; the tests should see only what follows.
        core().clearCalls();
    }
    ~Frames() override { scenes()->_destroyAllScenes(); }

    // The frame-level calls, without the camera's and the scene's own settings.
    std::vector<std::string> frameCalls()
    {
        // The texts come in the order the calls were made, with their arguments, so ElementsAre
        // checks the sequence as well as the values.
        return core().callTexts({"WRC_setCurrent", "WRC_displayFrameBuffer", "_beginFrameRendering",
            "_endFrameRendering", "_clearColorBuffer", "_clearDepthBuffer", "_clearDepthStencilBuffers"});
    }
    std::string describe(klWindowRenderingContext* wrc) { return klRecording::describe(wrc); }

    int m_handle = 0;
    int m_otherHandle = 0;
    klWindowRenderingContext* m_window = nullptr;
    klWindowRenderingContext* m_otherWindow = nullptr;
};

} // namespace

TEST_F(WindowContexts, TheFacadeMakesAndRegistersContextsWithTheCore)
{
    int handle = 0;
    // This form takes the window last and no depth or stencil size; the record then gets 24 and 8.
    // The six-argument form takes the window first, then width, height, colour, depth and stencil
    // bits.
    const int four = engine()->createWindowRenderingContext(640, 480, 16, &handle);
    const int six = engine()->createWindowRenderingContext(&handle, 800, 600, 24, 16, 0);
    klWindowRenderingContext* a = engine()->getWRC(four);
    klWindowRenderingContext* b = engine()->getWRC(six);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->m_id, four);
    EXPECT_EQ(a->m_engineOwned, 1);
    EXPECT_EQ(a->m_window, &handle);
    EXPECT_EQ(a->m_width, 640);
    EXPECT_EQ(a->m_height, 480);
    EXPECT_EQ(a->m_colorBits, 16);
    EXPECT_EQ(a->m_depthBits, 24);
    EXPECT_EQ(a->m_stencilBits, 8);
    // No plug-in was loaded, so no core type was recorded.
    EXPECT_EQ(a->m_renderingCoreType, 0);
    EXPECT_EQ(b->m_depthBits, 16);
    EXPECT_EQ(b->m_stencilBits, 0);
    EXPECT_EQ(b->m_colorBits, 24);
    EXPECT_EQ(core().windowContexts().size(), 2u);
    EXPECT_EQ(engine()->getWRC(-1), nullptr);
}

TEST_F(WindowContexts, AHostsContextIsReleasedInTheCoreButNeverFreed)
{
    klWindowRenderingContext own;
    // A record passed in by the host stays the host's: the engine returns the id the record
    // carries, leaves it marked as not engine-owned and hands back the same pointer on lookup.
    const int id = engine()->createWindowRenderingContext(&own);
    EXPECT_EQ(id, own.m_id);
    EXPECT_EQ(own.m_engineOwned, 0);
    EXPECT_EQ(engine()->getWRC(id), &own);
    EXPECT_EQ(engine()->createWindowRenderingContext(nullptr), -1);

    engine()->destroyWindowRenderingContext(id);
    EXPECT_EQ(engine()->getWRC(id), nullptr);
    EXPECT_THAT(
        core().callTexts({"WRC_destroy"}), ElementsAre("WRC_destroy(" + klRecording::describe(&own) + ")"));
    // Still the host's: it can be registered again.
    EXPECT_EQ(engine()->createWindowRenderingContext(&own), own.m_id);
    // Unknown contexts change nothing.
    klWindowRenderingContext stranger;
    core().clearCalls();
    engine()->destroyWindowRenderingContext(&stranger);
    engine()->destroyWindowRenderingContext(-7);
    EXPECT_THAT(core().calls(), IsEmpty());
    // own is a local, so it is unregistered before it goes out of scope; the engine would
    // otherwise hold a dangling pointer.
    engine()->destroyWindowRenderingContext(&own);
}

TEST_F(WindowContexts, AContextTheCoreCannotSetUpIsNotRegistered)
{
    // The recording core now answers 0 to WRC_create, which the engine takes as failure in both
    // forms of creation.
    core().setAnswer("WRC_create", 0);
    int handle = 0;
    klWindowRenderingContext own;
    EXPECT_EQ(engine()->createWindowRenderingContext(640, 480, 32, &handle), -1);
    EXPECT_EQ(engine()->createWindowRenderingContext(&own), -1);
    EXPECT_EQ(engine()->getWRC(own.m_id), nullptr);
    core().clearCalls();
    engine()->_destroyAllWindowRenderingContexts();
    EXPECT_THAT(core().callNames({"WRC_destroy"}), IsEmpty());
}

TEST_F(WindowContexts, WithoutACoreNothingIsMadeAndTheFailureIsLogged)
{
    // The restart leaves the engine running but with no rendering core.
    engine()->shutdown();
    engine()->startup(0, nullptr);
    int handle = 0;
    klWindowRenderingContext own;
    const klTraceLines written = klTraceLinesOf([&] {
        EXPECT_EQ(engine()->createWindowRenderingContext(640, 480, 32, &handle), -1);
        EXPECT_EQ(engine()->createWindowRenderingContext(&handle, 640, 480, 32, 24, 8), -1);
        EXPECT_EQ(engine()->createWindowRenderingContext(&own), -1);
        engine()->destroyWindowRenderingContext(1);
        engine()->destroyWindowRenderingContext(&own);
        engine()->_destroyAllWindowRenderingContexts();
    });
    const std::string atCreation
        = "Rendering Core not initialized. Call to KelvaneEngine::createWindowRenderingContext() failed.";
    const std::string atDestruction
        = "Rendering Core not initialized. Call to KelvaneEngine::destroyWindowRenderingContext() failed.";
    // Only the line of the shutdown step also reaches the debugger.
    klExpectTraces(written,
        {{KL_TRACE_WARNING, KL_TRACE_TO_FILE, atCreation}, {KL_TRACE_WARNING, KL_TRACE_TO_FILE, atCreation},
            {KL_TRACE_WARNING, KL_TRACE_TO_FILE, atCreation},
            {KL_TRACE_WARNING, KL_TRACE_TO_FILE, atDestruction},
            {KL_TRACE_WARNING, KL_TRACE_TO_FILE, atDestruction},
            {KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "Rendering Core not initialized. Call to "
                "KelvaneEngine::_destroyAllWindowRenderingContexts() failed."}});

    // Outside a run: only the start-up warning.
    engine()->shutdown();
    EXPECT_EQ(engine()->createWindowRenderingContext(640, 480, 32, &handle), -1);
    EXPECT_EQ(engine()->getWRC(1), nullptr);
    engine()->startup(0, "no_plugins");
}

TEST_F(Frames, ADestroyedContextIsNoLongerCurrentNorAnyScenes)
{
    klScene* scene = makeScene("s");
    klScene* sub = makeSubScene(scene, "sub", 1);
    klScene* own = sub->createSubScene(1);
    // A host's record keeps its address when it is registered again, as a new one may get the
    // address of a freed one.
    klWindowRenderingContext wrc;
    engine()->createWindowRenderingContext(&wrc);
    // Three levels share one context: a scene, its sub-scene and a sub-scene of that one.
    // Destroying the context has to reach them all, or a scene would keep a pointer to a record
    // that is no longer registered.
    for (klScene* s : {scene, sub, own})
        s->setWindowRenderingContext(&wrc);
    engine()->renderFrame(scene);

    engine()->destroyWindowRenderingContext(&wrc);
    for (klScene* s : {scene, sub, own})
        EXPECT_EQ(s->getWindowRenderingContext(), nullptr);

    engine()->createWindowRenderingContext(&wrc);
    scene->setWindowRenderingContext(&wrc);
    core().clearCalls();
    // The address is the one made current before. Had the engine still remembered it, the switch
    // would be skipped and WRC_setCurrent would be absent.
    engine()->renderFrame(scene);
    EXPECT_THAT(core().callTexts({"WRC_setCurrent"}), ElementsAre("WRC_setCurrent(" + describe(&wrc) + ")"));
    engine()->destroyWindowRenderingContext(&wrc);
}

TEST_F(Frames, AWholeFrameMakesTheContextCurrentOnceAndPresentsIt)
{
    klScene* scene = makeScene("s");
    scene->setWindowRenderingContext(m_window);
    engine()->setVerticalSyncState(1, nullptr);
    engine()->renderFrame(scene);
    EXPECT_THAT(frameCalls(),
        ElementsAre("WRC_setCurrent(" + describe(m_window) + ")", "_beginFrameRendering()",
            "_clearColorBuffer(0, 0, 0, 1)", "_clearDepthStencilBuffers(1, 0)", "_endFrameRendering()",
            "WRC_displayFrameBuffer(" + describe(m_window) + ")"));
    // Here 15 follows the vertical sync state and 14 the FSAA state: the second frame flips both
    // settings and expects both calls reversed.
    EXPECT_THAT(core().callTexts({"_enable", "_disable"}), Contains("_enable(15)"));
    EXPECT_THAT(core().callTexts({"_enable", "_disable"}), Contains("_disable(14)"));

    core().clearCalls();
    engine()->setVerticalSyncState(0, nullptr);
    engine()->setFSAAState(1, nullptr);
    engine()->renderFrame(scene);
    EXPECT_EQ(core().countCalls("WRC_setCurrent"), 0);
    EXPECT_THAT(core().callTexts({"_enable", "_disable"}), Contains("_disable(15)"));
    EXPECT_THAT(core().callTexts({"_enable", "_disable"}), Contains("_enable(14)"));
    EXPECT_EQ(scene->getPrepareFrameRenderingState(), 1);
}

TEST_F(Frames, ASceneWithoutWindowOnlyRunsItsPhases)
{
    klScene* scene = makeScene("s");
    // With no window and this flag off, no frame is begun, cleared, ended or presented, yet the
    // counter shows that the scene was drawn.
    scene->setPrepareFrameRenderingState(0);
    engine()->renderFrame(scene);
    EXPECT_THAT(frameCalls(), IsEmpty());
    EXPECT_EQ(scene->getFramesCounter(), 1);
    EXPECT_EQ(scene->getPrepareFrameRenderingState(), 0);
    EXPECT_THAT(core().callTexts({"_enable", "_disable"}), Not(Contains("_enable(15)")));
}

TEST_F(Frames, EveryFrameAdvancesTheElapsedTimeOnceMoreAfterIt)
{
    klScene* scene = makeScene("s");
    scene->setWindowRenderingContext(m_window);
    float before = scenes()->getElapsedTime();
    engine()->renderFrame(scene);
    // Two steps of 0.016: one for the scene drawn and one after the frame. The split form below
    // adds up to the same.
    EXPECT_FLOAT_EQ(scenes()->getElapsedTime() - before, 0.032f);

    before = scenes()->getElapsedTime();
    engine()->prepareFrameRendering(m_window);
    engine()->renderScene(scene, KL_SCENE_PHASE_ALL);
    engine()->finalizeFrameRendering(m_window);
    EXPECT_FLOAT_EQ(scenes()->getElapsedTime() - before, 0.032f);

    // Every scene in its own frame, and the clock once at the end.
    klScene* other = makeScene("other");
    other->setWindowRenderingContext(m_otherWindow);
    // Two scenes now: 2 x 0.016 for drawing them and a single 0.016 at the end give 0.048. One
    // closing step per scene would give 0.064.
    before = scenes()->getElapsedTime();
    engine()->renderFrame(nullptr);
    EXPECT_FLOAT_EQ(scenes()->getElapsedTime() - before, 0.048f);
}

TEST_F(Frames, RenderingEverySceneMakesEachWindowCurrentAndPresentsIt)
{
    klScene* first = makeScene("first");
    first->setWindowRenderingContext(m_window);
    klScene* second = makeScene("second");
    second->setWindowRenderingContext(m_otherWindow);
    // Drawn in the frame the host has open, without beginning one.
    makeScene("windowless")->setPrepareFrameRenderingState(0);
    engine()->setVerticalSyncState(1, nullptr);

    // NULL means every scene. One window's frame is begun and presented before the next window is
    // made current, and the windowless scene adds none of these calls.
    engine()->renderFrame(nullptr);

    const std::string a = describe(m_window);
    const std::string b = describe(m_otherWindow);
    EXPECT_THAT(core().callTexts({"WRC_setCurrent", "WRC_displayFrameBuffer", "_beginFrameRendering"}),
        ElementsAre("WRC_setCurrent(" + a + ")", "_beginFrameRendering()",
            "WRC_displayFrameBuffer(" + a + ")", "WRC_setCurrent(" + b + ")", "_beginFrameRendering()",
            "WRC_displayFrameBuffer(" + b + ")"));
    // Unlike a single scene's frame, this path does not enable vertical sync in the core, though
    // it was set above.
    EXPECT_THAT(core().callTexts({"_enable", "_disable"}), Not(Contains("_enable(15)")));
    EXPECT_EQ(first->getFramesCounter(), 1);

    // With one context in use the windows are not switched.
    core().clearCalls();
    engine()->setUseMultipleWRCState(0);
    engine()->renderFrame(nullptr);
    EXPECT_EQ(core().countCalls("WRC_setCurrent"), 0);
    EXPECT_EQ(core().countCalls("WRC_displayFrameBuffer"), 2);
}

TEST_F(Frames, ASplitFrameServesEachClearRequestOnceAndStencilOnlyWithDepth)
{
    engine()->clearColorBuffer(0.5f, 0.25f, 0.125f, 1.0f);
    engine()->clearDepthBuffer(0.75f);
    engine()->clearStencilBuffer(7);
    engine()->setClearStencilBufferState(1);
    engine()->setClearColorBufferState(1);
    engine()->prepareFrameRendering(nullptr);
    engine()->prepareFrameRendering(nullptr);
    EXPECT_THAT(frameCalls(),
        ElementsAre(
            "_beginFrameRendering()", "_clearColorBuffer(0.5, 0.25, 0.125, 1)", "_beginFrameRendering()"));
    // The stencil request had no depth clear to go with, so it waits; the colour request was
    // served and dropped.
    EXPECT_EQ(engine()->getClearStencilBufferState(), 1);
    EXPECT_EQ(engine()->getClearColorBufferState(), 0);

    core().clearCalls();
    engine()->setClearDepthBufferState(1);
    engine()->prepareFrameRendering(nullptr);
    // Only depth is asked for again. The stencil request went with the combined clear, so this
    // frame clears depth alone, still with the stored 0.75.
    engine()->setClearDepthBufferState(1);
    engine()->prepareFrameRendering(nullptr);
    EXPECT_THAT(frameCalls(),
        ElementsAre("_beginFrameRendering()", "_clearDepthStencilBuffers(0.75, 7)", "_beginFrameRendering()",
            "_clearDepthBuffer(0.75)"));
    EXPECT_EQ(engine()->getClearStencilBufferState(), 0);
    EXPECT_EQ(engine()->getClearDepthBufferState(), 0);
}

TEST_F(Frames, ASplitFrameSwitchesContextsOnlyWhenSeveralAreInUse)
{
    engine()->prepareFrameRendering(m_window);
    // The same window twice gives one switch; with several contexts turned off below, even a
    // different window gives none.
    engine()->prepareFrameRendering(m_window);
    engine()->setUseMultipleWRCState(0);
    engine()->prepareFrameRendering(m_otherWindow);
    EXPECT_THAT(
        core().callTexts({"WRC_setCurrent"}), ElementsAre("WRC_setCurrent(" + describe(m_window) + ")"));

    core().clearCalls();
    engine()->finalizeFrameRendering(m_otherWindow);
    engine()->finalizeFrameRendering(nullptr);
    EXPECT_THAT(frameCalls(),
        ElementsAre("_endFrameRendering()", "WRC_displayFrameBuffer(" + describe(m_otherWindow) + ")",
            "_endFrameRendering()"));
}

TEST_F(Frames, RenderSceneRunsThePhasesInsideTheSplitFrameOnly)
{
    klScene* scene = makeScene("s");
    scene->setWindowRenderingContext(m_window);
    // Draws the scene without opening a frame, even though the scene has a window and its prepare
    // flag is on; the caller does that with the split calls.
    engine()->renderScene(scene, KL_SCENE_PHASE_ALL);
    EXPECT_THAT(frameCalls(), IsEmpty());
    EXPECT_EQ(scene->getFramesCounter(), 1);
    EXPECT_EQ(scene->getPrepareFrameRenderingState(), 1);

    scene->setActiveState(0);
    engine()->renderScene(scene, KL_SCENE_PHASE_ALL);
    // A null scene draws nothing here, whereas renderFrame() takes it as every scene. The counter
    // still at 1 rules out drawing by this call and by the one for the inactive scene.
    engine()->renderScene(nullptr, KL_SCENE_PHASE_ALL);
    EXPECT_EQ(scene->getFramesCounter(), 1);
}

TEST_F(Frames, ASceneRenderingIntoATextureIsNotPresented)
{
    klScene* scene = makeScene("s");
    scene->setWindowRenderingContext(m_window);
    scene->setRenderTarget(KL_SCENE_RENDER_TARGET_TEXTURE);
    engine()->renderFrame(scene);
    EXPECT_EQ(core().countCalls("WRC_displayFrameBuffer"), 0);
    // The frame is still closed in the core; only the step that shows it in the window is left
    // out.
    EXPECT_EQ(core().countCalls("_endFrameRendering"), 1);
}

TEST_F(Frames, FrustumCullingStateGoesToTheDefaultEngine)
{
    // Both values are tried, so the check holds whatever state the engine starts with.
    engine()->setFrustumCullingTestState(0);
    EXPECT_EQ(scenes()->getRenderingEngine(nullptr)->getCameraFrustumCullingTestState(), 0);
    engine()->setFrustumCullingTestState(1);
    EXPECT_EQ(scenes()->getRenderingEngine(nullptr)->getCameraFrustumCullingTestState(), 1);
}
