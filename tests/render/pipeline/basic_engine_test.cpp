/*
 * Runs the basic engine's stages over small scenes and compares what reaches a recording core, and
 * a journal written by the test objects, with exact expected text. The fixture joins one started
 * engine to one scene; a test adds objects or sets switches, calls a stage such as initializeScene
 * or renderScene, then reads the record. Recorded calls and journal entries pile up until they are
 * cleared, so a test that runs a stage more than once clears them in between.
 */
#include <engine/scene/frame_fixture.h>
#include <engine/scene/test_object.h>

#include <kelvane/engine/plugin/kl_plugin_without_params.h>
#include <kelvane/engine/plugin/kl_scene_post_processing_object_interface.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/view/kl_light.h>
#include <kelvane/render/view/kl_light_manager.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// Members are built in declaration order, so the engine is already constructed when makeScene
// receives its address.
class BasicEngine : public klFrameTest {
protected:
    BasicEngine()
        : m_scene(makeScene("basic", &m_engine))
    {
        m_engine.startup();
    }
    // The engine goes before the run ends, so its scenes go first.
    ~BasicEngine() override { scenes()->_destroyAllScenes(); }

    // Without a parent the object goes under the scene's root. The pointer comes back after the
    // object is attached, so callers set its states and position while it is already in the tree.
    klTestObject* add(const char* name, klObject* parent = nullptr)
    {
        klTestObject* object = makeObject(name, &m_journal);
        (parent != nullptr ? parent : m_scene->getRootObject())->addChild(object);
        return object;
    }
    // Narrows the record to the calls that begin, clear and end a frame, in the order they were
    // made. Viewport, light and fog calls are left out, so a test can compare the whole result
    // exactly.
    std::vector<std::string> frameCalls()
    {
        return core().callTexts({"_beginFrameRendering", "_clearColorBuffer", "_clearDepthBuffer",
            "_clearDepthStencilBuffers", "_endFrameRendering"});
    }

    klRenderingEngineBasic m_engine;
    klScene* m_scene;
    // Shared by the objects of a test, so the order of its entries is the order in which the walk
    // reached them.
    std::vector<std::string> m_journal;
};

// Runs a callback from inside finalizeScene, which lets a test sample the call counts at that very
// moment instead of after the stage has ended.
class klTestPostProcessing : public klPluginWithoutParams<klScenePostProcessingObjectInterface> {
public:
    int startup() override { return 1; }
    int shutdown() override { return 1; }
    void process() override
    {
        // Calling an empty std::function throws, so an object without a callback does nothing
        // here.
        if (check)
            check();
    }
    std::function<void()> check;
};

} // namespace

TEST_F(BasicEngine, InitializeBeginsAndClearsOnlyAMainSceneThatPreparesItsFrame)
{
    // Depth and stencil together give one combined clear and depth alone gives a depth clear, but
    // stencil alone clears nothing. A sub-scene neither begins a frame nor clears colour or
    // stencil: with all three switches at 1, it still gives just _clearDepthBuffer(0.75).
    const struct {
        const char* what;
        int prepare, type, colour, depth, stencil;
        std::vector<std::string> calls;
    } cases[] = {
        {"main, all clears", 1, KL_SCENE_TYPE_MAIN, 1, 1, 1,
            {"_beginFrameRendering()", "_clearColorBuffer(0.5, 0.25, 0.125, 1)",
                "_clearDepthStencilBuffers(0.75, 3)"}},
        {"main, no stencil", 1, KL_SCENE_TYPE_MAIN, 1, 1, 0,
            {"_beginFrameRendering()", "_clearColorBuffer(0.5, 0.25, 0.125, 1)", "_clearDepthBuffer(0.75)"}},
        {"main, stencil alone", 1, KL_SCENE_TYPE_MAIN, 0, 0, 1, {"_beginFrameRendering()"}},
        {"sub-scene", 1, KL_SCENE_TYPE_SUB, 1, 1, 1, {"_clearDepthBuffer(0.75)"}},
        {"sub-scene without depth", 1, KL_SCENE_TYPE_SUB, 1, 0, 1, {}},
        {"not preparing", 0, KL_SCENE_TYPE_MAIN, 1, 1, 1, {}},
    };
    // The clear values differ from one another, so a swapped channel or a depth passed as stencil
    // would change the recorded text.
    m_scene->clearColorBuffer(0.5f, 0.25f, 0.125f, 1.0f);
    m_scene->clearDepthBuffer(0.75f);
    m_scene->clearStencilBuffer(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one scene and one record. Without this the viewport count would pass 1
        // from the second case on, and for the same reason each case sets all five switches anew.
        core().clearCalls();
        m_scene->setPrepareFrameRenderingState(c.prepare);
        m_scene->setType(c.type);
        m_scene->setClearColorBufferState(c.colour);
        m_scene->setClearDepthBufferState(c.depth);
        m_scene->setClearStencilBufferState(c.stencil);
        m_engine.initializeScene(m_scene);
        EXPECT_THAT(frameCalls(), ElementsAreArray(c.calls));
        // Camera, ambient light and fog are set whatever the scene prepares.
        EXPECT_EQ(core().countCalls("_setViewport"), 1);
        EXPECT_THAT(core().callTexts({"_setGlobalAmbientLight"}),
            ElementsAre("_setGlobalAmbientLight(0.2, 0.2, 0.2)"));
        // Contains is enough here because other states may be switched in the same stage; state 10
        // is the one the fog test expects to be enabled.
        EXPECT_THAT(core().callTexts({"_disable", "_enable", "_setFogParameters"}),
            testing::Contains("_disable(10)"));
    }
}

TEST_F(BasicEngine, FogTakesTheScenesParametersInTheOrderTheSceneTakesThem)
{
    // The five parameters have distinct values, so two arguments passed in the wrong order would
    // show in the recorded call.
    klRGBAFloatColor colour(0.5f, 0.25f, 0.125f, 1.0f);
    m_scene->setFogParameters(&colour, 2, 10.0f, 50.0f, 0.5f);
    m_scene->setFogState(1);
    m_engine.initializeScene(m_scene);
    const std::vector<std::string> fog = core().callTexts({"_setFogParameters"});
    ASSERT_EQ(fog.size(), 1u);
    // The expected colour is what the scene hands back from getFogColor(), not the local colour
    // given to the setter.
    EXPECT_EQ(
        fog[0], "_setFogParameters(2, 10, 50, 0.5, " + klRecording::describe(m_scene->getFogColor()) + ")");
    const std::vector<std::string> order = core().callTexts({"_enable", "_setFogParameters"});
    // Both sizes below 2 must stop the test here, since order.size() - 2 is unsigned and would
    // wrap to a huge index.
    ASSERT_GE(order.size(), 2u);
    // Other states may be enabled earlier in the stage, so just the entry before the last is
    // compared: with the fog call at the end, that is the enable directly ahead of it.
    EXPECT_EQ(order[order.size() - 2], "_enable(10)");
}

TEST_F(BasicEngine, InitializeHandsTheEngineTimesToTheActiveCamera)
{
    // The times must be set before initializeScene, which is the step that passes them on to the
    // camera.
    m_engine.setElapsedTime(3.0f);
    m_engine.setTimeQuantum(0.5f);
    m_engine.initializeScene(m_scene);
    EXPECT_EQ(m_scene->getActiveCamera()->getElapsedTime(), 3.0f);
    EXPECT_EQ(m_scene->getActiveCamera()->getTimeQuantum(), 0.5f);
}

TEST_F(BasicEngine, UpdateWalkUpdatesActiveUpdatableObjectsAndDescendsByTheChildrenState)
{
    klTestObject* inactive = add("inactive");
    inactive->setActiveState(0);
    klTestObject* underInactive = add("underInactive", inactive);
    klTestObject* closed = add("closed");
    klTestObject* underClosed = add("underClosed", closed);
    closed->setChildrenUpdateState(0);
    klTestObject* frozen = add("frozen");
    frozen->setUpdateState(0);
    add("underFrozen", frozen);
    m_engine.setElapsedTime(2.0f);
    m_engine.setTimeQuantum(0.25f);

    m_engine.updateScene(m_scene);

    // Active and update states stop an object's own update but not the descent, so underInactive
    // and underFrozen appear without their parents. The children state does the reverse: closed is
    // updated and underClosed is not.
    EXPECT_THAT(m_journal, ElementsAre("update underInactive", "update closed", "update underFrozen"));
    // Every visited object gets the times, updated or not; a closed subtree is not visited.
    EXPECT_EQ(inactive->getElapsedTime(), 2.0f);
    EXPECT_EQ(underInactive->getTimeQuantum(), 0.25f);
    // The zero shows that the walk never reached this object; a visit would have left 2.0 here.
    EXPECT_EQ(underClosed->getElapsedTime(), 0.0f);
}

TEST_F(BasicEngine, DrawWalkDrawsWhatIsShownAndInsideTheFrustumAndCountsIt)
{
    klTestObject* inactive = add("inactive");
    inactive->setActiveState(0);
    placeAt(add("underInactive", inactive), -10.0f);
    klTestObject* hidden = add("hidden");
    hidden->setRenderState(0);
    placeAt(add("underHidden", hidden), -10.0f);
    klTestObject* closed = add("closed");
    placeAt(closed, -10.0f);
    placeAt(add("underClosed", closed), -10.0f);
    closed->setChildrenRenderState(0);
    // Culling a parent does not prune its children: behind fails the frustum test, yet underBehind
    // is still reached and drawn.
    klTestObject* behind = add("behind");
    placeAt(behind, 10.0f);
    placeAt(add("underBehind", behind), -20.0f);
    for (klObject* object : {static_cast<klObject*>(inactive), static_cast<klObject*>(hidden)})
        placeAt(object, -10.0f);

    m_engine.renderScene(m_scene);

    EXPECT_THAT(m_journal,
        ElementsAre("render underInactive", "render underHidden", "render closed", "render underBehind"));
    EXPECT_EQ(m_engine.getNumberOfObjectsRenderedPerFrame(), 4);
    EXPECT_EQ(m_engine.getNumberOfMeshesRenderedPerFrame(), 0);
    EXPECT_EQ(m_engine.getNumberOfPolygonsRenderedPerFrame(), 0);
    EXPECT_EQ(m_engine.getCurrentScene(), m_scene);

    // Without the frustum switch the object behind the camera is drawn too.
    m_journal.clear();
    // The journal alone was cleared; the engine's own counters are left to renderScene.
    m_engine.setCameraFrustumCullingTestState(0);
    m_engine.renderScene(m_scene);
    EXPECT_THAT(m_journal,
        ElementsAre("render underInactive", "render underHidden", "render closed", "render behind",
            "render underBehind"));
    // The count starts again with each renderScene: the two runs give 4 and then 5, not a total of
    // 9.
    EXPECT_EQ(m_engine.getNumberOfObjectsRenderedPerFrame(), 5);
}

// A mesh's own render() draws nothing until its render method is switched on; the engine draws
// it whole through its mesh path instead.
TEST_F(BasicEngine, AMeshIsDrawnThroughItsMeshPath)
{
    auto* mesh = KL_TRACKED_NEW(klMesh);
    klMeshData& data = *mesh->m_pMeshData;
    // One triangle is laid out by hand; the first vertex keeps the position it was constructed
    // with.
    data.m_numVertices = 3;
    data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, 3);
    data.m_pVertices[1].position = klVector4(1.0f, 0.0f, 0.0f, 1.0f);
    data.m_pVertices[2].position = klVector4(0.0f, 1.0f, 0.0f, 1.0f);
    data.m_numFaces = 1;
    data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 1);
    data.m_pFaces[0] = klMeshFace {{0, 1, 2}};
    mesh->update();
    mesh->getShader()->setPolygonRenderingMode(KL_MESH_POLYGON_MODE_WHOLE);
    m_scene->getRootObject()->addChild(mesh);
    // With culling off, the mesh's place relative to the camera has no bearing on whether it is
    // drawn.
    m_engine.setCameraFrustumCullingTestState(0);
    ASSERT_EQ(mesh->_getUseRenderMethodState(), 0);

    m_engine.renderScene(m_scene);
    EXPECT_THAT(
        core().callTexts({"_renderMesh"}), ElementsAre("_renderMesh(" + klRecording::describe(&data) + ")"));
    // This engine counts the mesh as an object drawn, while its mesh counter stays at 0.
    EXPECT_EQ(m_engine.getNumberOfObjectsRenderedPerFrame(), 1);
    EXPECT_EQ(m_engine.getNumberOfMeshesRenderedPerFrame(), 0);
}

TEST_F(BasicEngine, LightsAreOnBeforeTheFirstObjectIsDrawn)
{
    klLight* light = klLightManager::getInstance()->createLight("lamp");
    ASSERT_EQ(m_scene->addLight(light->getObjectId()), 1);
    // Stays at -1 if the object is never drawn, so a missing draw fails the test just as a late
    // light does.
    int lightsOnAtDraw = -1;
    auto* object = KL_TRACKED_NEW(klCheckingObject);
    object->check = [&] { lightsOnAtDraw = core().countCalls("_enableLight"); };
    placeAt(object, -10.0f);
    m_scene->getRootObject()->addChild(object);

    m_engine.renderScene(m_scene);
    EXPECT_EQ(lightsOnAtDraw, 1);
}

TEST_F(BasicEngine, ASceneWithoutActiveCameraDrawsNothing)
{
    klScene* bare = scenes()->createScene(&m_engine);
    klTestObject* object = makeObject("object", &m_journal);
    bare->getRootObject()->addChild(object);
    // Culling is switched off so that the missing camera, not the frustum test, accounts for the
    // empty draw. The update walk needs no camera and still leaves its entry.
    m_engine.setCameraFrustumCullingTestState(0);
    m_engine.initializeScene(bare);
    m_engine.updateScene(bare);
    m_engine.renderScene(bare);
    m_engine.finalizeScene(bare);
    EXPECT_THAT(m_journal, ElementsAre("update object"));
    EXPECT_EQ(m_engine.getNumberOfObjectsRenderedPerFrame(), 0);
    scenes()->destroyScene(bare);
}

TEST_F(BasicEngine, FinalizeRunsPostProcessingThenTurnsLightsOffThenEndsTheFrame)
{
    klLight* light = klLightManager::getInstance()->createLight("lamp");
    m_scene->addLight(light->getObjectId());
    std::vector<std::string> seen;
    klTestPostProcessing first;
    klTestPostProcessing second;
    // A count of 0 proves this object ran before the lights went off; the second object does the
    // same for the end of the frame.
    first.check
        = [&] { seen.push_back("first, lights off " + std::to_string(core().countCalls("_disableLight"))); };
    second.check = [&] {
        seen.push_back("second, frame ends " + std::to_string(core().countCalls("_endFrameRendering")));
    };
    m_scene->addPostProcessingObject(&first);
    m_scene->addPostProcessingObject(&second);

    m_engine.finalizeScene(m_scene);
    EXPECT_THAT(seen, ElementsAre("first, lights off 0", "second, frame ends 0"));
    EXPECT_EQ(core().countCalls("_disableLight"), 1);
    EXPECT_THAT(frameCalls(), ElementsAre("_endFrameRendering()"));

    // Post-processing switched off, a scene that does not prepare its frame, a sub-scene.
    seen.clear();
    core().clearCalls();
    m_scene->setPostProcessingObjectsUseState(0);
    // The two runs test separate conditions: first a main scene that does not prepare its frame,
    // then a sub-scene that does. Either one is enough to keep the frame from being ended.
    m_scene->setPrepareFrameRenderingState(0);
    m_engine.finalizeScene(m_scene);
    m_scene->setPrepareFrameRenderingState(1);
    m_scene->setType(KL_SCENE_TYPE_SUB);
    m_engine.finalizeScene(m_scene);
    EXPECT_THAT(seen, IsEmpty());
    EXPECT_THAT(frameCalls(), IsEmpty());
    // The scene outlives these two local objects, since the fixture destroys it after the test
    // body, so it must let go of them first.
    m_scene->removePostProcessingObject(&first);
    m_scene->removePostProcessingObject(&second);
}
