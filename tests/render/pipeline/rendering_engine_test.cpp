/*
 * Checks what the rendering engines share, mostly without drawing: the virtual table slots of
 * their operations, their names and starting values, the started flag and the gate before the
 * camera's frustum test. The last test follows the records that the standard engine keeps for
 * linked scenes, from linking through unlinking to shutdown.
 */
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/render/pipeline/kl_rendering_engine_basic.h>
#include <kelvane/render/pipeline/kl_rendering_engine_multipass.h>
#include <kelvane/render/pipeline/kl_rendering_engine_standard.h>

#include <kelvane/render/view/kl_camera.h>

#include <engine/scene/frame_fixture.h>
#include <engine/scene/test_object.h>
#include <support/virtual_slot.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using klTestSlots::slotOf;

// Engines are built apart from the kernel by hosts, so the operations keep their table slots.
TEST(RenderingEngine, OperationsKeepTheirSlots)
{
    if (!klTestSlots::READABLE)
        GTEST_SKIP() << "virtual table layout unknown here";
    using E = klRenderingEngine;
    // The slots run from 1 to 14 without a gap. A virtual method inserted among them would shift
    // the later ones, and a host built against the old table would then call the wrong operation,
    // so new ones belong after finalizeScene.
    const struct {
        const char* name;
        int slot;
        int expected;
    } cases[] = {
        {"startup", slotOf(&E::startup), 1},
        {"shutdown", slotOf(&E::shutdown), 2},
        {"initializeScene", slotOf(&E::initializeScene), 3},
        {"updateScene", slotOf(&E::updateScene), 4},
        {"initializeRenderScene", slotOf(&E::initializeRenderScene), 5},
        {"finalizeRenderScene", slotOf(&E::finalizeRenderScene), 6},
        {"renderScene", slotOf(&E::renderScene), 7},
        {"renderAllBackgroundObjects", slotOf(&E::renderAllBackgroundObjects), 8},
        {"renderAllForegroundObjects", slotOf(&E::renderAllForegroundObjects), 9},
        {"renderMeshes", slotOf(&E::renderMeshes), 10},
        {"renderOtherObjects", slotOf(&E::renderOtherObjects), 11},
        {"renderSceneProjector", slotOf(&E::renderSceneProjector), 12},
        {"renderSceneShadowVolume", slotOf(&E::renderSceneShadowVolume), 13},
        {"finalizeScene", slotOf(&E::finalizeScene), 14},
    };
    for (const auto& [name, slot, expected] : cases)
        EXPECT_EQ(slot, expected) << name;
}

TEST(RenderingEngine, EachEngineNamesItselfAndItsType)
{
    const std::unique_ptr<klRenderingEngine> engines[] = {std::make_unique<klRenderingEngineBasic>(),
        std::make_unique<klRenderingEngineStandard>(), std::make_unique<klRenderingEngineMultipass>()};
    const struct {
        const char* name;
        int type;
    } expected[] = {
        {"klRenderingEngineBasic", KL_RENDERING_ENGINE_BASIC},
        {"klRenderingEngineStandard", KL_RENDERING_ENGINE_STANDARD},
        {"klRenderingEngineMultipass", KL_RENDERING_ENGINE_MULTIPASS},
    };
    // Entry i of one array describes entry i of the other, so a new engine type needs a place in
    // both and a higher bound here. The engines are not started, so these are the values set by
    // construction.
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(engines[i]->getName(), expected[i].name);
        EXPECT_EQ(engines[i]->getRenderingEngineType(), expected[i].type);
        EXPECT_EQ(engines[i]->getNumberOfObjectsRenderedPerFrame(), 0);
        EXPECT_EQ(engines[i]->getNumberOfMeshesRenderedPerFrame(), 0);
        EXPECT_EQ(engines[i]->getNumberOfPolygonsRenderedPerFrame(), 0);
        EXPECT_EQ(engines[i]->getCameraFrustumCullingTestState(), 1);
    }
}

TEST(RenderingEngine, NameKeeps255CharactersAndNullClearsIt)
{
    klRenderingEngineBasic engine;
    const std::string longName(300, 'n');
    engine.setName(longName.c_str());
    // Of the 300 characters the first 255 are kept; the rest are dropped without an error.
    EXPECT_EQ(std::string(engine.getName()), longName.substr(0, 255));
    engine.setName(nullptr);
    // The whole buffer is read, not just its first character, so a clear that merely ended the
    // string at index 0 would fail on the leftover letters of the long name.
    for (int i = 0; i < KL_RENDERING_ENGINE_NAME_SIZE; ++i)
        ASSERT_EQ(engine.getName()[i], '\0') << i;
}

TEST(RenderingEngine, StartedFlagFollowsStartupAndShutdown)
{
    klRenderingEngineStandard engine;
    EXPECT_EQ(engine.isStarted(), 0);
    engine.startup();
    EXPECT_EQ(engine.isStarted(), 1);
    engine.shutdown();
    EXPECT_EQ(engine.isStarted(), 0);
}

// Camera at the origin looking down -z; one object in front of it, one behind it.
class FrustumTest : public ::testing::Test, private klTestShaderCreatorFirst {
protected:
    // The private base is constructed before the camera and the objects and destroyed after them.
    // The camera is updated once its view, position and target are set, before any test asks it
    // about an object.
    FrustumTest()
    {
        m_camera.setPerspectiveView(60.0f, 1.0f, 1.0f, 100.0f);
        m_camera.setPosition(0.0f, 0.0f, 0.0f);
        m_camera.setLookAt(0.0f, 0.0f, -1.0f, 1.0f);
        m_camera.update();
        klPlaceAtDepth(&m_inFront, -10.0f);
        klPlaceAtDepth(&m_behind, 10.0f);
    }

    klCamera m_camera;
    klTestObject m_inFront;
    klTestObject m_behind;
};

TEST_F(FrustumTest, TheSwitchAndTheObjectsOwnStateGateTheCameraTest)
{
    // The camera alone tells the two objects apart, so wherever the table expects 1 for the object
    // behind, that answer comes from the gate having skipped the camera test.
    ASSERT_EQ(m_camera.isObjectInFrustum(&m_inFront), 1);
    ASSERT_EQ(m_camera.isObjectInFrustum(&m_behind), 0);
    // The camera is asked when both switch and object state are 1; otherwise the object counts as
    // inside. The last row shows that a switch of 2 does not count as on, so the object behind
    // passes.
    const struct {
        int engineSwitch;
        int objectTestable;
        int inFront;
        int behind;
    } cases[] = {
        {1, 1, 1, 0},
        {0, 1, 1, 1},
        {1, 0, 1, 1},
        {2, 1, 1, 1},
    };
    klRenderingEngineBasic engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "switch " << c.engineSwitch << ", testable " << c.objectTestable);
        engine.setCameraFrustumCullingTestState(c.engineSwitch);
        m_inFront.setFrustumCullingTestState(c.objectTestable);
        m_behind.setFrustumCullingTestState(c.objectTestable);
        EXPECT_EQ(engine.isObjectInCameraFrustum(&m_inFront, &m_camera), c.inFront);
        EXPECT_EQ(engine.isObjectInCameraFrustum(&m_behind, &m_camera), c.behind);
    }
}

TEST(StandardEngine, KeepsOneRecordPerLinkedSceneUntilUnlinkedOrShutDown)
{
    klScene first;
    klScene second;
    // Declared after the scenes, so the engine is destroyed before them.
    klRenderingEngineStandard engine;
    engine.startup();
    engine.linkScene(&first);
    klSceneRenderingLists* record = engine.getSceneRenderingLists(&first);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_transparentMeshesRenderingMode, 3);
    EXPECT_EQ(record->m_opaqueMeshesRenderingOrderMode, 1);
    engine.linkScene(&second);
    // Linking a scene again keeps its record, with the same address, and makes that scene current
    // again in place of the second.
    engine.linkScene(&first);
    EXPECT_EQ(engine.getSceneRenderingLists(&first), record);
    EXPECT_EQ(engine.getCurrentScene(), &first);

    engine.unlinkScene(&first);
    EXPECT_EQ(engine.getSceneRenderingLists(&first), nullptr);
    // The unlinked scene was the current one, so the engine is left with no current scene rather
    // than falling back to the second.
    EXPECT_EQ(engine.getCurrentScene(), nullptr);
    // Unlinking a scene that has no record changes nothing, and the other scene's record stays.
    engine.unlinkScene(&first);
    EXPECT_NE(engine.getSceneRenderingLists(&second), nullptr);

    engine.shutdown();
    // The second scene was never unlinked; shutdown drops its record.
    EXPECT_EQ(engine.getSceneRenderingLists(&second), nullptr);
    EXPECT_EQ(engine.isStarted(), 0);
}
