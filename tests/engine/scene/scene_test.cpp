/*
 * Drives klScene through its public interface and through the steps of a frame, with a recording
 * core standing in for a real one. The fixture registers the object creators and creates one
 * scene, and the tests then fill its tree through the root object or the camera and light
 * managers. Many checks concern ownership: cameras and lights are made by their managers but
 * listed in the scene, so destroying one on either side must leave no stale entry on the other.
 * Tests that depend on positions update transforms, bounding volumes or the camera by hand,
 * because no frame runs to do it.
 */
#include <kelvane/engine/scene/kl_scene.h>

#include <kelvane/engine/core/kl_rendering_core_context.h>
#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/plugin/kl_plugin_without_params.h>
#include <kelvane/engine/plugin/kl_scene_post_processing_object_interface.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/objects/primitives/kl_plane.h>
#include <kelvane/objects/primitives/kl_surface.h>
#include <kelvane/objects/primitives/kl_surface_creator.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_creator.h>
#include <kelvane/render/view/kl_camera_manager.h>
#include <kelvane/render/view/kl_light.h>
#include <kelvane/render/view/kl_light_creator.h>
#include <kelvane/render/view/kl_light_manager.h>

#include <engine/scene/test_object.h>
#include <objects/primitives/test_textures.h>
#include <support/debug_log.h>
#include <support/recording_core.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

klCameraManager* cameras()
{
    return klCameraManager::getInstance();
}

klLightManager* lights()
{
    return klLightManager::getInstance();
}

// A created scene with the camera, light and surface keys served as after start-up, drawn
// through a recording core.
class Scene : public testing::Test {
protected:
    Scene()
    {
        useTestShaderCreator();
        // The creators are registered before the scene exists, so that objects requested by key
        // can be made from the first call on.
        factory()->registerCreator("KL_OBJECT_CAMERA", &m_cameraCreator);
        factory()->registerCreator("KL_OBJECT_LIGHT", &m_lightCreator);
        factory()->registerCreator("KL_OBJECT_SURFACE", &m_surfaceCreator);
        scene = KL_TRACKED_NEW(klScene);
        scene->create();
    }
    ~Scene() override
    {
        // The scene goes first and takes its registered cameras and lights with it; the managers
        // then destroy those that were never registered. The creators are unregistered last, while
        // they still exist: they are members of this fixture, and the factory outlives it.
        KL_TRACKED_DELETE(scene);
        cameras()->destroyAllCameras();
        lights()->destroyAllLights();
        factory()->unregisterCreator("KL_OBJECT_SURFACE");
        factory()->unregisterCreator("KL_OBJECT_LIGHT");
        factory()->unregisterCreator("KL_OBJECT_CAMERA");
    }
    static klEntityFactory* factory() { return klEntityFactory::getInstance(); }

    // A camera at `position` looking at the origin, 640 x 480, 60 degrees, near 1, far 100.
    klCamera* perspectiveCamera(const klVector4& position)
    {
        klViewport viewport;
        viewport.set(0, 0, 640, 480, 0.0f, 1.0f);
        const klVector4 lookAt(0.0f, 0.0f, 0.0f, 1.0f);
        klVector4 up(0.0f, 1.0f, 0.0f, 1.0f);
        // The camera is only created here. A test still has to add it to the scene, make it active
        // and, where the frustum matters, update it.
        return cameras()->createPerspectiveCamera(
            &viewport, &position, &lookAt, &up, 60.0f, 640.0f / 480.0f, 1.0f, 100.0f);
    }
    klCamera* registeredCamera()
    {
        // The manager makes the camera and the scene merely registers its id, so a test must not
        // delete the returned pointer itself.
        klCamera* camera = cameras()->createCamera(nullptr);
        EXPECT_EQ(scene->addCamera(camera->getObjectId()), 1);
        return camera;
    }
    klLight* registeredLight(const char* name)
    {
        klLight* light = lights()->createLight(name);
        EXPECT_EQ(scene->addLight(light->getObjectId()), 1);
        return light;
    }
    std::vector<std::string> lightCalls() const
    {
        // Keeps the two light calls in the order they were made and drops the rest, so a test can
        // compare the exact sequence.
        std::vector<std::string> names;
        for (const klRecordedCall& call : core.calls())
            if (call.name == "_enableLight" || call.name == "_disableLight")
                names.push_back(call.text());
        return names;
    }
    static std::string lightArgument(klLight* light)
    {
        // The core receives the light's data and not the light object. Describing that pointer the
        // way the recorder does makes the texts comparable.
        return klRecording::describe(static_cast<const void*>(light->getLightData()));
    }

    // Members are constructed before the constructor body and destroyed after the destructor body,
    // so this core is in place for the whole life of the scene.
    klRecordingCore core;
    klScene* scene = nullptr;

private:
    klCameraCreator m_cameraCreator;
    klLightCreator m_lightCreator;
    klSurfaceCreator m_surfaceCreator;
};

klTestObject* newObject(const char* name)
{
    // Tracked allocation, because a parent that destroys its children frees them. An object that
    // is never attached, or is released by its parent, must be freed by the test.
    auto* object = KL_TRACKED_NEW(klTestObject);
    object->setName(name);
    return object;
}

} // namespace

TEST_F(Scene, ANewSceneClearsEveryBufferInBlackAndIsActive)
{
    klScene fresh;
    // Construction alone makes no root object; create() does, so a scene has no tree until then.
    EXPECT_EQ(fresh.getRootObject(), nullptr);
    fresh.create();
    EXPECT_EQ(fresh.getActiveState(), 1);
    EXPECT_EQ(fresh.getType(), KL_SCENE_TYPE_MAIN);
    EXPECT_EQ(fresh.getClearColorBufferState(), 1);
    EXPECT_EQ(fresh.getClearDepthBufferState(), 1);
    EXPECT_EQ(fresh.getClearStencilBufferState(), 1);
    EXPECT_EQ(fresh.getPrepareFrameRenderingState(), 1);
    const klRGBAFloatColor* clear = fresh.getClearColor();
    EXPECT_EQ(std::vector<float>({clear->r, clear->g, clear->b, clear->a}), std::vector<float>({0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(fresh.getClearDepth(), 1.0f);
    EXPECT_EQ(fresh.getClearStencil(), 0);
    const klRGBAFloatColor* ambient = fresh.getGlobalAmbientLightColor();
    EXPECT_EQ(std::vector<float>({ambient->r, ambient->g, ambient->b, ambient->a}),
        std::vector<float>({0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(fresh.getFogState(), 0);
    EXPECT_EQ(fresh.getFogMode(), 3);
    EXPECT_FLOAT_EQ(fresh.getFogEnd(), 1.0f);
    EXPECT_FLOAT_EQ(fresh.getFogDensity(), 0.002f);
    EXPECT_EQ(fresh.getRenderTarget(), KL_SCENE_RENDER_TARGET_WINDOW);
    EXPECT_EQ(fresh._isFirstRendering(), 1);
    EXPECT_EQ(fresh.getActiveCamera(), nullptr);
    EXPECT_EQ(fresh.getNumberOfCameras(), 0);
    EXPECT_THAT(fresh.getName(), testing::StartsWith("klScene_"));
    EXPECT_THAT(fresh.getRootObject()->getName(), testing::StartsWith("klSceneRootObject_"));
    // Two scenes alive at the same time must not share an id.
    EXPECT_NE(fresh.getSceneId(), scene->getSceneId());
}

TEST_F(Scene, TextSettingsAreBoundedAndTheClearStatesAreIndependent)
{
    const std::string longText(700, 'n');
    scene->setName(longText.c_str());
    // Of the 700 characters the name keeps the first 127; the comment below keeps 511. A null name
    // is ignored and leaves the old one in place.
    EXPECT_EQ(std::string(scene->getName()), longText.substr(0, 127));
    scene->setName(nullptr);
    EXPECT_EQ(std::string(scene->getName()), longText.substr(0, 127));

    // Null until a comment is set, but an empty string after create(), so a caller has to allow
    // for both.
    EXPECT_EQ(scene->getComment(), nullptr);
    scene->setComment(longText.c_str());
    EXPECT_EQ(std::string(scene->getComment()), longText.substr(0, 511));
    scene->create(); // zeroes the comment
    EXPECT_STREQ(scene->getComment(), "");

    // Two of the four states go to 0, one of them through a setter with a different naming
    // pattern; the colour and prepare states must still read 1.
    scene->setClearDepthBufferState(0);
    scene->resetStencilBufferAtSceneInitialization(0);
    EXPECT_EQ(scene->getClearColorBufferState(), 1);
    EXPECT_EQ(scene->getClearDepthBufferState(), 0);
    EXPECT_EQ(scene->getClearStencilBufferState(), 0);
    EXPECT_EQ(scene->getPrepareFrameRenderingState(), 1);

    // No texture has this id, so the lookup fails and the target stays null.
    scene->setTextureRenderTarget(123456);
    EXPECT_EQ(scene->getTargetTexture(), nullptr);
}

TEST_F(Scene, CallbacksRunWithTheirArgumentOnlyWhenSet)
{
    // With no callback set, both calls must return without calling through a null function
    // pointer.
    scene->_preProcessing();
    scene->_postProcessing();
    std::vector<std::string> journal;
    // A lambda without captures converts to a plain function pointer, so the journal has to travel
    // through the void* argument.
    scene->setPreProcessingCallback(
        [](void* j) { static_cast<std::vector<std::string>*>(j)->push_back("pre"); }, &journal);
    scene->setPostProcessingCallback(
        [](void* j) { static_cast<std::vector<std::string>*>(j)->push_back("post"); }, &journal);
    scene->_preProcessing();
    scene->_postProcessing();
    EXPECT_THAT(journal, ElementsAre("pre", "post"));
}

TEST_F(Scene, TheRenderingCoreContextIsCopiedIntoTheScene)
{
    klRenderingCoreContext given;
    given.m_word0 = 77;
    given.m_alphaTestReference178 = 0.25f;
    scene->_setRenderingCoreContext(&given);
    EXPECT_EQ(scene->_getRenderingCoreContext()->m_word0, 77);
    EXPECT_FLOAT_EQ(scene->_getRenderingCoreContext()->m_alphaTestReference178, 0.25f);
    // Writing to the scene's context must not reach the caller's: the scene holds 5 while the
    // given one still holds 77.
    scene->_getRenderingCoreContext()->m_word0 = 5;
    EXPECT_EQ(given.m_word0, 77);
    // A null context is ignored, so the value 5 survives.
    scene->_setRenderingCoreContext(nullptr);
    EXPECT_EQ(scene->_getRenderingCoreContext()->m_word0, 5);
}

TEST_F(Scene, TheTreeIsWalkedInPreOrderBelowTheRoot)
{
    klGizmo* root = scene->getRootObject();
    klTestObject* a = newObject("a");
    klTestObject* a1 = newObject("a1");
    klTestObject* a2 = newObject("a2");
    klTestObject* b = newObject("b");
    // Builds root(a(a1, a2), b). A walk in pre-order visits a parent before its children and
    // finishes the branch of a before it reaches b.
    root->addChild(a);
    a->addChild(a1);
    a->addChild(a2);
    root->addChild(b);

    std::vector<std::string> visited;
    scene->walkThroughSceneTree(
        [](klObject* o, void* v) { static_cast<std::vector<std::string>*>(v)->push_back(o->getName()); },
        &visited);
    EXPECT_THAT(visited, ElementsAre("a", "a1", "a2", "b"));
    // A null callback must be tolerated even though the tree has nodes to visit.
    scene->walkThroughSceneTree(nullptr, nullptr);

    // Only the root's direct children count as objects: a and b give 2, which makes index 2 out of
    // range. The node count below includes the start object and its whole subtree, hence 5 from
    // the root and 3 from a.
    EXPECT_EQ(scene->getNumberOfObjects(), 2);
    EXPECT_EQ(scene->getObjectByIndex(1), b);
    EXPECT_EQ(scene->getObjectByIndex(2), nullptr);
    EXPECT_EQ(scene->getNumberOfNodesInObjectTree(root), 5);
    EXPECT_EQ(scene->getNumberOfNodesInObjectTree(a), 3);
    EXPECT_EQ(scene->getNumberOfNodesInObjectTree(nullptr), 0);
    // The second argument chooses the depth of the search: with 0 only the root's direct children
    // are looked at, with 1 the levels below as well, where a2 is found.
    EXPECT_EQ(scene->getObject("a2", 0), nullptr);
    EXPECT_EQ(scene->getObject("a2", 1), a2);
    EXPECT_EQ(scene->getObject(a1->getObjectId(), 1), a1);

    klTestLog::startWithEveryLevel();
    // A null start object stands for the root of the scene.
    scene->renderDebugTree(nullptr, 0);
    const std::string log = klTestLog::text();
    const std::string line = "klScene::_renderDebugTree(): klObject name:";
    // The prefix grows by two dashes a level: none for the root, two for a and b, four for a1 and
    // a2.
    for (const std::string& expected :
        {line + " [" + root->getName() + "]", line + "-- [a] - oid: " + std::to_string(a->getObjectId()),
            line + "---- [a1]", line + "---- [a2]", line + "-- [b]"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
}

TEST_F(Scene, TheDebugPrefixStopsAt254Dashes)
{
    klTestLog::startWithEveryLevel();
    // At two dashes a level, 1000 levels would ask for 2000 dashes; the prefix has to stop at its
    // limit instead of growing with the level.
    scene->renderDebugTree(nullptr, 1000);
    const std::string log = klTestLog::text();
    const std::string dashes(254, '-');
    // The space and bracket after the dashes prove that the run ends at exactly 254, and the next
    // check rules out a longer one.
    EXPECT_NE(log.find("name:" + dashes + " ["), std::string::npos);
    EXPECT_EQ(log.find("name:" + dashes + "-"), std::string::npos);
}

TEST_F(Scene, TheIntegrityCheckCutsOnlyTheRootsOwnDuplicateEntries)
{
    klGizmo* root = scene->getRootObject();
    klTestObject* model = newObject("model");
    klTestObject* meshA = newObject("meshA");
    klTestObject* meshB = newObject("meshB");
    klTestObject* loose = newObject("loose");
    root->addChild(model);
    // Listed at the root after its model, then adopted by the model: its parent is the model.
    root->addChild(meshA);
    // Adoption changes the parent but leaves the old entry in the root's list, so meshA is now
    // listed twice. That is the state the check has to repair.
    model->addChild(meshA);
    model->addChild(meshB);
    root->addChild(loose);
    // Clearing the parent does not take the object off the root's list. A check that removed each
    // entry whose parent is not the root would lose it.
    loose->setParent(nullptr); // listed at the root only: it must stay in the scene

    klTestLog::startWithEveryLevel();
    scene->checkRootObjectChildrenListIntegrity();

    // The root listed model, meshA and loose. Only meshA has another object as its parent, so two
    // entries remain, in their old order.
    EXPECT_EQ(scene->getNumberOfObjects(), 2);
    EXPECT_EQ(scene->getObjectByIndex(0), model);
    EXPECT_EQ(scene->getObjectByIndex(1), loose);
    EXPECT_EQ(model->getChildByIndex(0), meshA);
    EXPECT_EQ(model->getChildByIndex(1), meshB);
    EXPECT_EQ(meshA->getParent(), model);
    const std::string log = klTestLog::text();
    EXPECT_NE(log.find("klScene::checkRootObjectChildrenListIntegrity(): child [meshA - "
                  + std::to_string(meshA->getObjectId()) + "] removed from the root object children list."),
        std::string::npos);
    // meshB was added to the model alone, so there was nothing to cut and nothing to log for it.
    EXPECT_EQ(log.find("[meshB"), std::string::npos);
}

TEST_F(Scene, CamerasFillAtMostThirtyTwoSlots)
{
    klCamera* camera = cameras()->createCamera(nullptr);
    const int id = camera->getObjectId();
    // An id unknown to the camera manager is refused and takes up no slot, as the full count of 32
    // below confirms.
    EXPECT_EQ(scene->addCamera(id + 100000), 0);
    // One camera is enough to reach the limit, because the limit counts slots and not distinct
    // cameras.
    for (int i = 0; i < KL_SCENE_MAX_CAMERAS; ++i)
        EXPECT_EQ(scene->addCamera(id), 1); // the same id may be registered again
    EXPECT_EQ(scene->addCamera(id), 0);
    EXPECT_EQ(scene->getNumberOfCameras(), 32);
    EXPECT_EQ(scene->getRootObject()->getChildByIndex(0), camera);

    EXPECT_EQ(scene->removeCamera(id + 1), 0);
    EXPECT_EQ(scene->removeCamera(-1), 0);
    // Removal frees a single slot even though all 32 hold this id: the count drops to 31, and one
    // more registration fits.
    EXPECT_EQ(scene->removeCamera(id), 1);
    EXPECT_EQ(scene->getNumberOfCameras(), 31);
    EXPECT_EQ(scene->addCamera(id), 1);
}

TEST_F(Scene, ActivatingACameraLeavesExactlyOneActive)
{
    klCamera* first = registeredCamera();
    klCamera* second = registeredCamera();
    klCamera* third = registeredCamera();
    // The order first, third, second moves the choice both forwards and backwards through the
    // slots, and the camera chosen before must be switched off each time.
    for (klCamera* chosen : {first, third, second}) {
        scene->setActiveCamera(chosen);
        EXPECT_EQ(scene->getActiveCamera(), chosen);
        for (klCamera* camera : {first, second, third}) {
            EXPECT_EQ(camera->isActive(), camera == chosen ? 1 : 0);
        }
    }
    // Neither an unknown id nor a null pointer clears the choice: the second camera, activated
    // last, stays active.
    scene->setActiveCamera(third->getObjectId() + 100000);
    EXPECT_EQ(scene->getActiveCamera(), second);
    scene->setActiveCamera(static_cast<klCamera*>(nullptr));
    EXPECT_EQ(scene->getActiveCamera(), second);
}

TEST_F(Scene, ACameraDestroyedThroughItsManagerIsGoneFromTheScene)
{
    klCamera* kept = registeredCamera();
    klCamera* doomed = registeredCamera();
    scene->setActiveCamera(doomed);
    // Read before the camera is destroyed, since the pointer may not be followed afterwards.
    const int doomedId = doomed->getObjectId();
    cameras()->destroyCamera(doomedId);

    // The active camera was the one destroyed. The scene falls back to none and does not pick the
    // remaining camera by itself.
    EXPECT_EQ(scene->getActiveCamera(), nullptr);
    EXPECT_EQ(scene->getNumberOfCameras(), 1);
    // The camera has to leave both the slots and the root's child list; an entry left in either
    // would point to freed memory.
    EXPECT_EQ(scene->getNumberOfObjects(), 1);
    EXPECT_EQ(scene->getObjectByIndex(0), kept);
    EXPECT_EQ(scene->removeCamera(doomedId), 0);
    // The old id no longer leads to a camera, so this changes nothing, while the kept camera can
    // still be activated.
    scene->setActiveCamera(doomedId);
    EXPECT_EQ(scene->getActiveCamera(), nullptr);
    scene->setActiveCamera(kept);
    EXPECT_EQ(scene->getActiveCamera(), kept);
}

TEST_F(Scene, WithoutAnActiveCameraNothingIsSeenAndNothingBreaks)
{
    klTwoTestTextures textures;
    klTestObject* object = newObject("object");
    scene->getRootObject()->addChild(object);
    // Without a camera there is no frustum, so the object counts as outside. With its own culling
    // test switched off it counts as inside, and no camera is needed.
    EXPECT_EQ(scene->isObjectInCameraFrustum(object), 0);
    object->setFrustumCullingTestState(0);
    EXPECT_EQ(scene->isObjectInCameraFrustum(object), 1);

    // The outputs start with recognisable values, so finding them unchanged shows that the
    // function returned without writing. The screen coordinates below work the same way.
    klVector4 origin(7, 7, 7, 1);
    klVector4 direction(8, 8, 8, 1);
    scene->getRayOriginAndDirection(10, 10, &origin, &direction);
    EXPECT_FLOAT_EQ(origin.x, 7.0f);
    EXPECT_FLOAT_EQ(direction.x, 8.0f);
    int x = -5;
    int y = -6;
    scene->computeObjectScreenCoords(object, &x, &y, 0, 0, 0);
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, -6);

    // The target texture is valid, so it is the lack of a camera alone that keeps both steps from
    // calling the core.
    scene->setTextureRenderTarget(textures.first->getTextureID());
    core.clearCalls();
    scene->_prepareRenderToTexture();
    scene->_finalizeRenderToTexture();
    EXPECT_TRUE(core.calls().empty());
}

TEST_F(Scene, TheFrustumTestGoesToTheActiveCameraUnlessSwitchedOff)
{
    klCamera* camera = perspectiveCamera(klVector4(0, 0, 10, 1));
    scene->addCamera(camera->getObjectId());
    scene->setActiveCamera(camera);
    klTestObject* front = newObject("front");
    klTestObject* behind = newObject("behind");
    scene->getRootObject()->addChild(front);
    scene->getRootObject()->addChild(behind);
    // The camera stands at z = 10 and looks towards the origin, so z = 50 lies 40 units behind it,
    // outside the frustum.
    behind->getTripod()->setRelativePosition(0, 0, 50);
    scene->getRootObject()->updateTripod();
    camera->update(); // the frame's initialize phase builds the frustum
    for (klTestObject* object : {front, behind}) {
        // The transform comes first, because the bounding volume is worked out from it.
        object->updateTripod();
        object->_updateBoundingVolume();
    }
    EXPECT_EQ(scene->isObjectInCameraFrustum(front), 1);
    EXPECT_EQ(scene->isObjectInCameraFrustum(behind), 0);
    // This switch acts on the whole scene: the object keeps its own culling state and is still
    // reported as visible.
    scene->doCameraFrustumCullingTest(0);
    EXPECT_EQ(scene->isObjectInCameraFrustum(behind), 1);
}

TEST_F(Scene, LightsAreListedUnderTheRootAndPushedToTheCore)
{
    // An id unknown to the light manager is refused, and the child indexes below show that it left
    // no entry.
    EXPECT_EQ(scene->addLight(123456), 0);
    klLight* on = registeredLight("on");
    klLight* off = registeredLight("off");
    off->setActiveState(0);
    EXPECT_EQ(scene->getObjectByIndex(0), on);
    EXPECT_EQ(scene->getObjectByIndex(1), off);

    core.clearCalls();
    // Enabling skips the inactive light, while disabling goes through all registered lights
    // whatever their state, so two calls are expected there.
    scene->enableAllLights();
    EXPECT_THAT(lightCalls(), ElementsAre("_enableLight(" + lightArgument(on) + ")"));
    core.clearCalls();
    scene->disableAllLights();
    EXPECT_THAT(lightCalls(),
        ElementsAre("_disableLight(" + lightArgument(on) + ")", "_disableLight(" + lightArgument(off) + ")"));

    // The second removal finds no entry and reports 0, so repeating it does no harm.
    EXPECT_EQ(scene->removeLight(on->getObjectId()), 1);
    EXPECT_EQ(scene->removeLight(on->getObjectId()), 0);
    EXPECT_EQ(scene->getNumberOfObjects(), 1);
    EXPECT_NE(lights()->getLight(on->getObjectId()), nullptr); // removing does not destroy
    core.clearCalls();
    // A light that was removed but still exists no longer gets calls from this scene.
    scene->disableAllLights();
    EXPECT_THAT(lightCalls(), ElementsAre("_disableLight(" + lightArgument(off) + ")"));
}

TEST_F(Scene, ALightDestroyedThroughItsManagerIsGoneFromTheScene)
{
    klLight* kept = registeredLight("kept");
    klLight* doomed = registeredLight("doomed");
    const int doomedId = doomed->getObjectId();
    lights()->destroyLight(doomed);
    EXPECT_EQ(scene->getNumberOfObjects(), 1);
    EXPECT_EQ(scene->removeLight(doomedId), 0);
    core.clearCalls();
    // Both loops read the data of each listed light, so a leftover entry would show up here as an
    // extra call or as a read of freed memory.
    scene->enableAllLights();
    scene->disableAllLights();
    EXPECT_THAT(lightCalls(),
        ElementsAre(
            "_enableLight(" + lightArgument(kept) + ")", "_disableLight(" + lightArgument(kept) + ")"));
}

TEST_F(Scene, DestroyingTheSceneDestroysItsLightsCamerasAndTree)
{
    registeredLight("light");
    klCamera* camera = registeredCamera();
    scene->setActiveCamera(camera);
    // Never added to the scene, so it shows that destroy() takes only the registered cameras and
    // does not empty the manager.
    klCamera* unregistered = cameras()->createCamera("elsewhere");
    // Called for its side effect: it makes the ground plane, so the scene has an object of its own
    // to destroy as well.
    scene->getGroundPlane();
    klTestObject* object = newObject("object");
    scene->getRootObject()->addChild(object);

    klTestLog::startWithEveryLevel();
    scene->destroy();
    // The name is read after destroy(), so it has to outlast the tree.
    EXPECT_NE(klTestLog::text().find("klScene::destroy() - name = [" + std::string(scene->getName()) + "]"),
        std::string::npos);
    EXPECT_EQ(lights()->getNumberOfLights(), 0);
    EXPECT_EQ(cameras()->getNumberOfCameras(), 1);
    EXPECT_EQ(cameras()->getCameraByIndex(0), unregistered);
    EXPECT_EQ(scene->getActiveCamera(), nullptr);
    EXPECT_EQ(scene->getNumberOfCameras(), 0);
    EXPECT_EQ(scene->getRootObject(), nullptr);
    EXPECT_EQ(scene->getNumberOfObjects(), 0);
    scene->destroy(); // twice is harmless

    // A destroyed scene can be created again and gets a new root object.
    scene->create();
    EXPECT_NE(scene->getRootObject(), nullptr);
}

TEST_F(Scene, ObjectsOutliveTheSceneWhenTheRootKeepsThem)
{
    klTestObject* object = newObject("survivor");
    scene->getRootObject()->addChild(object);
    // With this state at 0 the root lets go of its children when it is destroyed and does not
    // delete them.
    scene->setRootObjectChildrenDestructionState(0);
    EXPECT_EQ(scene->getRootObject()->getChildrenDestructionState(), 0);
    scene->destroy();
    // The parent pointer must be cleared, or the survivor would refer to a root that is gone.
    EXPECT_EQ(object->getParent(), nullptr);
    EXPECT_STREQ(object->getName(), "survivor");
    // No parent owns the object any more, so the test has to free it.
    KL_TRACKED_DELETE(object);
}

TEST_F(Scene, SubScenesTakeTheParentsContextAndLeaveWithTheirParent)
{
    klWindowRenderingContext wrc;
    scene->setWindowRenderingContext(&wrc);
    klScene* made = scene->createSubScene(7);
    // A sub-scene made by its parent arrives complete: linked, typed, with the parent's window
    // context, the priority passed in and a root object of its own.
    EXPECT_EQ(made->getParentScene(), scene);
    EXPECT_EQ(made->getType(), KL_SCENE_TYPE_SUB);
    EXPECT_EQ(made->getWindowRenderingContext(), &wrc);
    EXPECT_EQ(made->getRenderingPriorityLevel(), 7);
    EXPECT_NE(made->getSceneId(), scene->getSceneId());
    EXPECT_NE(made->getRootObject(), nullptr);

    auto* added = KL_TRACKED_NEW(klScene);
    // A scene made elsewhere needs both steps, the parent pointer and the list entry, and its
    // maker stays responsible for deleting it.
    added->setParentScene(scene);
    scene->addSubScene(added);
    EXPECT_EQ(scene->getSubScenes().getSize(), 2);

    // A sub-scene deleted by its owner leaves the list; the one the parent made goes with it.
    klScene* second = scene->createSubScene(1);
    // The destructor takes the scene off its parent's list, so the size returns from 3 to 2
    // without a call to removeSubScene.
    KL_TRACKED_DELETE(second);
    EXPECT_EQ(scene->getSubScenes().getSize(), 2);
    scene->removeSubScene(added);
    // Removing the same scene again is ignored: the size falls from 2 to 1 and not to 0.
    scene->removeSubScene(added);
    EXPECT_EQ(scene->getSubScenes().getSize(), 1);
    // Put back so that the parent is deleted with one sub-scene it made and one it did not.
    scene->addSubScene(added);

    KL_TRACKED_DELETE(scene);
    scene = nullptr;
    // The added scene survives its parent with its parent pointer cleared, so its own destructor
    // has no dead parent to reach for.
    EXPECT_EQ(added->getParentScene(), nullptr);
    KL_TRACKED_DELETE(added);
    // The fixture's destructor deletes the scene, so it is given a new one. This one is never
    // created, so deletion must also work without a root object.
    scene = KL_TRACKED_NEW(klScene);
}

namespace {

// The smallest plugin that fits the interface. Removal looks only at pointer, name and id, so
// process() has nothing to do.
class klTestPostProcessing : public klPluginWithoutParams<klScenePostProcessingObjectInterface> {
public:
    klTestPostProcessing(const char* name, int id)
    {
        setName(name);
        setId(id);
    }
    int startup() override { return 1; }
    int shutdown() override { return 1; }
    void process() override { }
};

} // namespace

TEST_F(Scene, PostProcessingObjectsAreRemovedByPointerNameOrId)
{
    // Locals that the scene merely points to; all three are removed again before they go out of
    // scope.
    klTestPostProcessing blur("blur", 1);
    klTestPostProcessing glow("glow", 2);
    klTestPostProcessing tint("tint", 3);
    EXPECT_EQ(scene->getPostProcessingObjectsUseState(), 0);
    scene->addPostProcessingObject(&blur);
    scene->addPostProcessingObject(&glow);
    scene->addPostProcessingObject(&tint);
    // The use state follows the list: it turns to 1 when objects are added, stays there while one
    // is left and returns to 0 with the last removal. The test never sets it directly.
    EXPECT_EQ(scene->getPostProcessingObjectsUseState(), 1);
    scene->removePostProcessingObject("none");
    scene->removePostProcessingObject(99);
    // The cast selects the overload that takes a name; a bare nullptr would fit the object pointer
    // as well and be ambiguous.
    scene->removePostProcessingObject(static_cast<const char*>(nullptr));
    EXPECT_EQ(scene->getPostProcessingObjects().getSize(), 3);

    scene->removePostProcessingObject("glow");
    // Removing glow from index 1 closes the gap, so tint moves up from index 2 and the order is
    // kept.
    EXPECT_EQ(scene->getPostProcessingObjects().getNodeDataByIndex(1), &tint);
    scene->removePostProcessingObject(3);
    EXPECT_EQ(scene->getPostProcessingObjectsUseState(), 1);
    scene->removePostProcessingObject(&blur);
    EXPECT_EQ(scene->getPostProcessingObjects().getSize(), 0);
    EXPECT_EQ(scene->getPostProcessingObjectsUseState(), 0);
}

TEST_F(Scene, TheGroundPlaneIsMadeOnFirstUseAsAnInactiveGreyGrid)
{
    klPlane* plane = scene->getGroundPlane();
    ASSERT_NE(plane, nullptr);
    // A second call returns the same plane, so asking for it repeatedly does not pile up planes in
    // the tree.
    EXPECT_EQ(scene->getGroundPlane(), plane);
    EXPECT_STREQ(plane->getName(), "SceneGroundPlane");
    EXPECT_FLOAT_EQ(plane->getWidth(), 400.0f);
    EXPECT_FLOAT_EQ(plane->getDepth(), 400.0f);
    // Made inactive, so merely asking for the plane does not put it into the picture;
    // showGroundPlane() has to switch it on.
    EXPECT_EQ(plane->isActive(), 0);
    EXPECT_FLOAT_EQ(plane->getWireFrameColor().g, 0.4f);
    EXPECT_EQ(plane->getShader()->getLightingState(), 0);
    EXPECT_EQ(plane->getShader()->getTexturingState(), 0);
    EXPECT_EQ(scene->getObjectByIndex(0), plane);

    scene->showGroundPlane();
    EXPECT_EQ(plane->isActive(), 1);
    scene->hideGroundPlane();
    EXPECT_EQ(plane->isActive(), 0);
    // Takes three components and leaves the wire frame opaque, with alpha at 1.
    scene->setGroundPlaneColor(1.0f, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(plane->getWireFrameColor().b, 0.25f);
    EXPECT_FLOAT_EQ(plane->getWireFrameColor().a, 1.0f);
    // Showing, hiding and colouring all worked on the one plane; none of them added another.
    EXPECT_EQ(scene->getNumberOfObjects(), 1);
}

TEST_F(Scene, TheBackgroundImageHoldsOneReferenceOnTheTextureItShows)
{
    klTwoTestTextures textures;
    scene->createBkgImage(640, 480, textures.first->getTextureID());
    klSurface* image = scene->getBkgImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(scene->getObjectByIndex(0), image);
    EXPECT_EQ(image->getWidth(), 640);
    EXPECT_EQ(image->getBackgroundState(), 1);
    klMaterial* material = image->getShader()->getMaterialByIndex(0);
    ASSERT_NE(material, nullptr);
    // The surface's object id in the material name keeps the background materials of different
    // scenes apart.
    EXPECT_EQ(
        std::string(material->getName()), "klSceneBkgImageMaterial_" + std::to_string(image->getObjectId()));
    EXPECT_EQ(material->getTextureId(0), textures.first->getTextureID());
    EXPECT_EQ(image->getShader()->getTexturingState(), 1);
    EXPECT_EQ(textures.first->_getReferenceCounter(), 1);

    scene->createBkgImage(320, 200, textures.second->getTextureID());
    // A second call reuses the surface and its material: the size changes, and the reference moves
    // over, from 1 to 0 on the first texture and from 0 to 1 on the second.
    EXPECT_EQ(scene->getBkgImage(), image);
    EXPECT_EQ(image->getWidth(), 320);
    EXPECT_EQ(material->getTextureId(0), textures.second->getTextureID());
    EXPECT_EQ(textures.first->_getReferenceCounter(), 0);
    EXPECT_EQ(textures.second->_getReferenceCounter(), 1);

    // An unknown texture: the reference held goes, once, and nothing is shown.
    scene->createBkgImage(320, 200, -1);
    // Nothing is held by now, so a second release would take the counter of the second texture
    // below 0.
    scene->createBkgImage(320, 200, -1);
    EXPECT_EQ(textures.second->_getReferenceCounter(), 0);
    EXPECT_EQ(material->getTextureId(0), -1);
    EXPECT_EQ(image->getShader()->getTexturingState(), 0);

    scene->hideBkgImage();
    EXPECT_EQ(image->isActive(), 0);
    scene->showBkgImage();
    EXPECT_EQ(image->isActive(), 1);
    scene->destroyBkgImage();
    EXPECT_EQ(scene->getBkgImage(), nullptr);
    // Destroying the image also takes it off the root's child list.
    EXPECT_EQ(scene->getNumberOfObjects(), 0);
}

TEST_F(Scene, RenderingToATextureBorrowsTheCameraViewport)
{
    klTwoTestTextures textures;
    klCamera* camera = perspectiveCamera(klVector4(0, 0, 10, 1));
    scene->addCamera(camera->getObjectId());
    scene->setActiveCamera(camera);
    scene->setTextureRenderTarget(textures.second->getTextureID());
    EXPECT_EQ(scene->getTargetTexture(), textures.second);

    scene->_prepareRenderToTexture();
    // The viewport shrinks from 640 x 480 to the 4 x 4 of the target texture, so the scene is
    // drawn at the size of the texture.
    EXPECT_EQ(camera->getViewport()->m_width, 4);
    EXPECT_EQ(camera->getViewport()->m_height, 4);
    core.clearCalls();
    scene->_finalizeRenderToTexture();
    const std::string context
        = klRecording::describe(static_cast<const void*>(textures.second->getContext()));
    // The texture has to be bound before it is rendered to, so the order of the calls is checked
    // as well as their arguments.
    EXPECT_EQ(core.callNames({"_resetTexturingUnits", "_bindAndLoadTexture", "_renderToTexture"}),
        (std::vector<std::string> {"_resetTexturingUnits", "_bindAndLoadTexture", "_renderToTexture"}));
    EXPECT_THAT(core.callTexts({"_bindAndLoadTexture", "_renderToTexture"}),
        ElementsAre("_bindAndLoadTexture(" + context + ", 0)", "_renderToTexture(" + context + ", 0)"));
    // The viewport was only borrowed. Without this step the next frame drawn to the window would
    // still cover 4 x 4 pixels.
    EXPECT_EQ(camera->getViewport()->m_width, 640);
    EXPECT_EQ(camera->getViewport()->m_height, 480);
}

TEST_F(Scene, PickingRaysLeaveTheCameraThroughThePixel)
{
    klCamera* camera = perspectiveCamera(klVector4(0, 0, 10, 1));
    scene->addCamera(camera->getObjectId());
    scene->setActiveCamera(camera);
    // Half the height of the view one unit ahead of the camera: the tangent of half the 60 degree
    // angle, about 0.577. Multiplied by the aspect ratio of 4/3 it gives half the width, about
    // 0.770.
    const float k = std::tan(30.0f * 3.14159265f / 180.0f);
    const float r = 640.0f / 480.0f;
    // The camera looks down -z from (0, 0, 10): camera space is world space moved by 10.
    const struct {
        // Pixels are counted from the upper left corner with y growing downwards, while dy grows
        // upwards. Pixel (480, 120) lies halfway from the centre to the right and top edges: 2 *
        // 480 / 640 - 1 = 0.5 and 1 - 2 * 120 / 480 = 0.5.
        int x, y;
        float dx, dy;
    } cases[] = {{320, 240, 0, 0}, {0, 0, -r * k, k}, {640, 480, r * k, -k}, {480, 120, r * k / 2, k / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        klMeshPicking record;
        scene->getRayOriginAndDirection(c.x, c.y, &record);
        // The returned direction has unit length. For the corner (0, 0) the length is sqrt(0.593 +
        // 0.333 + 1), about 1.388, so z comes out near -0.72.
        const float length = std::sqrt(c.dx * c.dx + c.dy * c.dy + 1.0f);
        EXPECT_NEAR(record.m_rayDirection.x, c.dx / length, 1e-4f);
        EXPECT_NEAR(record.m_rayDirection.y, c.dy / length, 1e-4f);
        EXPECT_NEAR(record.m_rayDirection.z, -1.0f / length, 1e-4f);
        // The ray starts at the camera itself and not on the near plane, which would be at z = 9.
        EXPECT_FLOAT_EQ(record.m_rayOrigin.z, 10.0f);
    }
}

TEST_F(Scene, TheLookAtPointProjectsToTheMirroredViewportCentre)
{
    klCamera* camera = perspectiveCamera(klVector4(0, 0, 10, 1));
    scene->addCamera(camera->getObjectId());
    scene->setActiveCamera(camera);
    camera->update(); // loads the viewport, projection and view into the core
    klTestObject* object = newObject("target");
    scene->getRootObject()->addChild(object);
    klMatrix4 scaling;
    // The expected centre is taken from the core's own matrix, so the test does not depend on the
    // viewport convention of the core.
    core._getViewportScalingMatrix(&scaling);
    const klVector4 centre = scaling * klVector4(0, 0, 0, 1); // the centre of the clip space
    int x = 0;
    int y = 0;
    scene->computeObjectScreenCoords(object, &x, &y, 0, 0, 0);
    // x is measured from the right edge of the 640 pixel viewport. The value is cut to an integer
    // before the subtraction, which matters when the centre is not a whole number.
    EXPECT_EQ(x, 640 - static_cast<int>(centre.x));
    EXPECT_EQ(y, static_cast<int>(centre.y));
    // A point a unit to the right lands left of the centre: x is mirrored.
    scene->computeObjectScreenCoords(object, &x, &y, 1, 0, 0);
    EXPECT_LT(x, 640 - static_cast<int>(centre.x));
}

namespace {

// A mesh of one triangle across the z axis at depth `z`, facing +z.
klMesh* triangleAt(float z, const char* name)
{
    auto* mesh = KL_TRACKED_NEW(klMesh);
    mesh->setName(name);
    klMeshData& data = *mesh->m_pMeshData;
    data.m_numVertices = 3;
    // The mesh data takes over both arrays, so they come from the tracked allocator and are not
    // freed here.
    data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, 3);
    // Seen from +z the corners run counter-clockwise, which makes the triangle face a ray coming
    // down the z axis. The axis itself passes through the inside, so such a ray hits it.
    data.m_pVertices[0].position = klVector4(-1, -1, z, 1);
    data.m_pVertices[1].position = klVector4(1, -1, z, 1);
    data.m_pVertices[2].position = klVector4(0, 1, z, 1);
    data.m_numFaces = 1;
    data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 1);
    data.m_pFaces[0] = klMeshFace {{0, 1, 2}};
    mesh->setPickingState(1);
    return mesh;
}

} // namespace

TEST_F(Scene, PickingReportsTheNearestPickableVisibleMesh)
{
    klGizmo* root = scene->getRootObject();
    // A ray from z = 10 meets unpickable at distance 1, hidden at 1.5, nearer at 3, far at 5 and
    // last at 6. The two closest meshes must be passed over, one for its picking state and one for
    // its render state.
    klMesh* far = triangleAt(5, "far");
    klMesh* nearer = triangleAt(7, "nearer");
    klMesh* unpickable = triangleAt(9, "unpickable");
    klMesh* hidden = triangleAt(8.5f, "hidden");
    unpickable->setPickingState(0);
    hidden->setRenderState(0);
    root->addChild(far);
    // Deeper in the tree, under an object that is itself no mesh.
    klTestObject* group = newObject("group");
    root->addChild(group);
    group->addChild(nearer);
    root->addChild(unpickable);
    root->addChild(hidden);
    root->addChild(triangleAt(4, "last")); // the last hit, but not the nearest
    // Done once the tree is complete, so the transforms of all the meshes are current when the ray
    // is tested.
    root->updateTripod();

    klMeshPicking record;
    record.m_rayOrigin = klVector4(0, 0, 10, 1);
    record.m_rayDirection = klVector4(0, 0, -1, 1);
    // A null start object means the whole scene.
    EXPECT_EQ(scene->doPicking(&record, nullptr, nullptr), 1);
    EXPECT_EQ(record.m_pPickedObject, nearer);
    // The distance runs along the ray from its origin: 10 - 7 = 3.
    EXPECT_NEAR(record.m_distance, 3.0f, 1e-4f);
    EXPECT_NEAR(record.m_hitPoint.z, 7.0f, 1e-4f);

    // From a start object only its subtree counts.
    klMeshPicking below;
    below.m_rayOrigin = record.m_rayOrigin;
    below.m_rayDirection = record.m_rayDirection;
    EXPECT_EQ(scene->doPicking(&below, group, nullptr), 1);
    EXPECT_EQ(below.m_pPickedObject, nearer);

    klMeshPicking miss;
    // The triangles reach only from -1 to 1 in x and y, so a ray at (50, 50) passes all of them;
    // the record must then name no object.
    miss.m_rayOrigin = klVector4(50, 50, 10, 1);
    miss.m_rayDirection = klVector4(0, 0, -1, 1);
    EXPECT_EQ(scene->doPicking(&miss, nullptr, nullptr), 0);
    EXPECT_EQ(miss.m_pPickedObject, nullptr);

    // On equal distances the first mesh found wins; the start need not be in the scene.
    klTrackedPtr<klTestObject> ties(newObject("ties"));
    klMesh* firstTie = triangleAt(6, "firstTie");
    ties->addChild(firstTie);
    ties->addChild(triangleAt(6, "secondTie"));
    ties->updateTripod();
    klMeshPicking tie;
    tie.m_rayOrigin = record.m_rayOrigin;
    tie.m_rayDirection = record.m_rayDirection;
    EXPECT_EQ(scene->doPicking(&tie, ties.get(), nullptr), 1);
    // Both triangles lie at distance 4. The later one must be strictly nearer to replace the
    // first, so the result depends on the order of the children.
    EXPECT_EQ(tie.m_pPickedObject, firstTie);
}
