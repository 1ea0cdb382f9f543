/*
 * Exercises the services of the engine singleton: scenes, cameras, lights, objects, texture
 * attachment, surfaces, octrees, cube-map captures and model files. Calls go in through engine(),
 * and their effects are read back from the managers, the log or the recorded core calls. Log and
 * recording both accumulate, so a test marks the log or clears the recording just before the step
 * it examines. The Services fixture supplies the log handling, and the texture, cube-map and model
 * fixtures build their own objects on top of it. The model fixture also restarts the engine,
 * because its loader must be in the plug-in folder before startup.
 */
#include <engine/scene/frame_fixture.h>

#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/mesh/kl_octree.h>
#include <kelvane/mesh/procedural/kl_mesh_plane.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/objects/primitives/kl_surface.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <kelvane/render/view/kl_light.h>
#include <kelvane/render/view/kl_light_manager.h>

#include <support/file_bytes.h>
#include <support/log_lines.h>
#include <support/plugin_files.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;

namespace {

// Log lines are compared whole, so the leading number belongs to the expected text here and in the
// tests below.
constexpr const char* REMINDER = "2 Call KelvaneEngine::startup() method to initialize the engine.";

// Test objects register the kernel's creators once a process, restarting the factory; that is
// done here before the engine starts, so that the engine's own creators stay in place.
class Services : private klTestShaderCreatorFirst, public klFrameTest {
protected:
    // Bases are constructed in the order they are listed, so both are complete when this body
    // raises the trace level for the detailed lines that the tests compare.
    Services() { engine()->setTraceWritingLevel(KL_TRACE_DETAILED_DEBUG); }

    static klCameraManager* cameras() { return klCameraManager::getInstance(); }
    static klTextureManager* textures() { return klTextureManager::getInstance(); }

    // The lines logged since the last mark.
    std::vector<std::string> newLines() const
    {
        std::vector<std::string> all = klTestLog::lines();
        // The marked lines are cut off only if the log still begins with them: with 3 marked and 5
        // present, the last 2 remain. If the log was restarted since the mark, the prefix differs
        // and the whole log is returned.
        if (all.size() >= m_mark.size() && std::equal(m_mark.begin(), m_mark.end(), all.begin()))
            all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(m_mark.size()));
        return all;
    }
    // Keeps a copy of the lines and not just their number, which is what lets newLines() notice a
    // log that no longer continues the marked one.
    void markLog() { m_mark = klTestLog::lines(); }

private:
    // Empty until the first markLog(), and an empty mark makes newLines() return the whole log.
    std::vector<std::string> m_mark;
};

} // namespace

// Uses a plain TEST with no fixture, so that nothing starts the engine before the calls.
TEST(ServicesOutsideARun, EveryCheckedServiceRefusesWithTheReminder)
{
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    klVector4 position;
    // Most arguments are null on purpose: the check for a started engine has to come before they
    // are used.
    EXPECT_EQ(engine->createScene(nullptr, nullptr), nullptr);
    EXPECT_EQ(engine->createPerspectiveCamera(nullptr, "c", 1), nullptr);
    EXPECT_EQ(engine->createLight(nullptr, "l"), nullptr);
    EXPECT_EQ(engine->createModel(nullptr, nullptr, KL_MESH_LOAD_TEXTURES, 0), nullptr);
    EXPECT_EQ(engine->loadModel(nullptr, "a.klmdl", KL_MESH_LOAD_TEXTURES, 0), 0);
    EXPECT_EQ(engine->saveModel(nullptr, "a.klmdl", {}), 0);
    EXPECT_EQ(engine->createSurface(nullptr, 4, 4, 0, 1, 0, 0), nullptr);
    EXPECT_EQ(engine->createOctree(nullptr), nullptr);
    EXPECT_EQ(engine->attachTextureToObject(nullptr, 1, 0, "m"), 0);
    engine->createHeightAndNormalMapFromImage("a.ppm", "h.ppm", "n.ppm");
    // One reminder for each of the ten calls above. The height map service returns nothing that is
    // checked, so its reminder is the only sign that it refused.
    const std::vector<std::string> reminders(10, REMINDER);
    EXPECT_THAT(klTestLog::lines(), ElementsAreArray(reminders));

    // These run without a run, and do nothing for what they lack.
    engine->setSceneBackgroundColor(nullptr, 1, 1, 1, 1);
    engine->setGlobalAmbientLight(nullptr, 1, 1, 1);
    engine->updateCubeMapTexture(nullptr, nullptr, &position, nullptr, 0, nullptr);
    // An unchanged line count shows that these three give no reminder, unlike the services above.
    EXPECT_EQ(klTestLog::lines().size(), reminders.size());
}

TEST_F(Services, CreateSceneMakesTheCurrentMainSceneOfAContext)
{
    // Creating the context yields a handle, which getWRC turns into the pointer that the scene is
    // later compared with.
    klWindowRenderingContext* wrc
        = engine()->getWRC(engine()->createWindowRenderingContext(64, 64, 32, this));
    klScene* scene = engine()->createScene(wrc, nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getWindowRenderingContext(), wrc);
    EXPECT_EQ(scene->getType(), 1);
    EXPECT_EQ(scenes()->getCurrentScene(), scene);
    // No engine was chosen for this scene, so it shares the one that the manager returns for a
    // null scene.
    EXPECT_EQ(scenes()->getRenderingEngine(scene), scenes()->getRenderingEngine(nullptr));

    engine()->setSceneBackgroundColor(scene, 0.1f, 0.2f, 0.3f, 0.4f);
    engine()->setGlobalAmbientLight(scene, 0.5f, 0.6f, 0.7f);
    const klRGBAFloatColor* ambient = scene->getGlobalAmbientLightColor();
    EXPECT_FLOAT_EQ(ambient->r, 0.5f);
    EXPECT_FLOAT_EQ(ambient->g, 0.6f);
    EXPECT_FLOAT_EQ(ambient->b, 0.7f);
    // The call passes three components, so the alpha of 1 is filled in by the service.
    EXPECT_FLOAT_EQ(ambient->a, 1.0f);
}

TEST_F(Services, CamerasAreListedAndActivatedOnlyWithAScene)
{
    klScene* scene = scenes()->createScene(nullptr);
    klVector4 position(0, 0, 5, 1), lookAt(0, 0, 0, 1), up(0, 1, 0, 1);
    klViewport viewport;
    viewport.set(0, 0, 320, 200, 0.0f, 1.0f);

    // The last argument asks for activation, which needs a scene: this call passes 1 and takes
    // over, while the "idle" camera below passes 0 and is merely listed.
    klCamera* active = engine()->createPerspectiveCamera(
        &position, &lookAt, &up, 60.0f, 1.6f, 1.0f, 100.0f, &viewport, scene, 1);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(scene->getActiveCamera(), active);
    EXPECT_EQ(active->getViewport()->m_width, 320);

    klCamera* idle = engine()->createPerspectiveCamera(scene, "idle", 0);
    ASSERT_NE(idle, nullptr);
    EXPECT_STREQ(idle->getName(), "idle");
    EXPECT_EQ(idle->isCameraActive(), 0);
    EXPECT_EQ(scene->getActiveCamera(), active);
    EXPECT_EQ(scene->getNumberOfCameras(), 2);

    // Without a scene the perspective camera is still created, and the scene's count stays at 2.
    klCamera* loose = engine()->createPerspectiveCamera(
        &position, &lookAt, &up, 60.0f, 1.0f, 1.0f, 100.0f, &viewport, nullptr, 1);
    EXPECT_NE(loose, nullptr);
    EXPECT_EQ(scene->getNumberOfCameras(), 2);

    // Counted after the loose perspective camera exists. The orthographic service refuses a null
    // scene, and the equal count shows that it leaves no half-made camera in the manager.
    const int camerasBefore = cameras()->getNumberOfCameras();
    EXPECT_EQ(engine()->createOrthographicCamera(
                  &position, &lookAt, &up, -1, 1, -1, 1, 1, 100, &viewport, nullptr, 1),
        nullptr);
    EXPECT_EQ(cameras()->getNumberOfCameras(), camerasBefore);
    klCamera* ortho = engine()->createOrthographicCamera(
        &position, &lookAt, &up, -1, 1, -1, 1, 1, 100, &viewport, scene, 1);
    ASSERT_NE(ortho, nullptr);
    EXPECT_EQ(scene->getActiveCamera(), ortho);
    // A scene has one active camera, so activating the orthographic one switches the earlier one
    // off.
    EXPECT_EQ(active->isCameraActive(), 0);
}

TEST_F(Services, LightsJoinAndLeaveTheirSceneAndManager)
{
    klScene* scene = scenes()->createScene(nullptr);
    klLightManager* lights = klLightManager::getInstance();
    klLight* light = engine()->createLight(scene, "sun");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getParent(), scene->getRootObject());
    klLight* loose = engine()->createLight(nullptr, "lamp");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->getParent(), nullptr);
    // The manager counts both lights, although "lamp" belongs to no scene.
    EXPECT_EQ(lights->getNumberOfLights(), 2);

    // The id is taken while the light exists, because the pointer must not be used after
    // destroyLight.
    const int sun = light->getObjectId();
    engine()->destroyLight(light, scene);
    EXPECT_EQ(lights->getLight("sun"), nullptr);
    // A result of 0 means that the scene no longer had a light with this id, so destroyLight had
    // already taken it out.
    EXPECT_EQ(scene->removeLight(sun), 0);
    EXPECT_EQ(lights->getNumberOfLights(), 1);
}

TEST_F(Services, RemovingAnObjectLeavesItAlive)
{
    klScene* scene = scenes()->createScene(nullptr);
    // Both objects live on the stack, so removal may only unlink them; m_destroyCalls would reveal
    // a destruction.
    klTestObject parent;
    klTestObject child;
    engine()->addObject(&parent, nullptr, scene);
    // A parent is enough to place an object, so the scene can be null here.
    engine()->addObject(&child, &parent, nullptr);
    EXPECT_EQ(parent.getParent(), scene->getRootObject());
    EXPECT_EQ(child.getParent(), &parent);

    engine()->removeObject(&parent, scene);
    EXPECT_EQ(parent.getParent(), nullptr);
    // Removing the parent detaches the subtree as a whole, and the child stays linked beneath it.
    EXPECT_EQ(child.getParent(), &parent);
    EXPECT_EQ(parent.m_destroyCalls, 0);

    engine()->addObject(&parent, nullptr, scene);
    // With a null scene the object is still found and unlinked from its root.
    engine()->removeObject(&parent, nullptr);
    EXPECT_EQ(scene->getRootObject()->isChildIn(&parent, 1), 0);
    EXPECT_EQ(child.getParent(), &parent);
}

namespace {

// An object whose shader holds two materials, "first" and "second", and two textures of the
// manager, one of them named after a file.
class TextureServices : public Services {
protected:
    TextureServices()
    {
        // createMaterial returns an id that getMaterial turns into a pointer, while the shader
        // further down takes its materials by name.
        klMaterialManager* materials = klMaterialManager::getInstance();
        m_first = materials->getMaterial(materials->createMaterial("first"));
        m_second = materials->getMaterial(materials->createMaterial("second"));
        // The order fixes the indices: the default material has 0, "first" gets 1 and "second"
        // gets 2, and the tests that attach by index rely on this.
        shader()->addMaterial("first");
        shader()->addMaterial("second");
        m_brick = textures()->createTexture(2, 2, 2, 0, 1);
        // Only the brick has a file name, which lets a test see that attaching copies the name
        // into the material's unit.
        m_brick->updateTextureContextFilename("brick.png");
        m_stone = textures()->createTexture(2, 2, 2, 0, 1);
        m_object.setName("wall");
        // Marked last, so that lines logged during this setup do not show up in the tests'
        // comparisons.
        markLog();
    }
    klShader* shader() { return m_object.getShader(); }

    klTestObject m_object;
    klMaterial* m_first = nullptr;
    klMaterial* m_second = nullptr;
    klTexture* m_brick = nullptr;
    klTexture* m_stone = nullptr;
};

} // namespace

TEST_F(TextureServices, AttachingByIndexIdAndNameSetsTheUnitAndCountsTheTexture)
{
    const int brick = m_brick->getTextureID();
    const int before = m_brick->_getReferenceCounter();
    // Index 0 is the shader's default material.
    EXPECT_EQ(engine()->attachTextureToObjectByMaterialIndex(&m_object, brick, 2, 2), 1);
    // The third argument is the unit and the fourth the material index; both are 2 here, which
    // means unit 2 of "second".
    EXPECT_EQ(m_second->getTextureId(2), brick);
    EXPECT_STREQ(m_second->getTextureMapFilename(2), "brick.png");
    EXPECT_EQ(engine()->attachTextureToObject(&m_object, brick, 3, m_first->getMaterialId()), 1);
    EXPECT_EQ(m_first->getTextureId(3), brick);
    // A string as the last argument picks the overload that looks a material up by name, while the
    // integer above is taken as a material id.
    EXPECT_EQ(engine()->attachTextureToObject(&m_object, brick, 0, "first"), 1);
    EXPECT_EQ(m_first->getTextureId(0), brick);
    // Each of the three successful attachments added one, whichever way the material was given.
    EXPECT_EQ(m_brick->_getReferenceCounter(), before + 3);
    const std::string id = std::to_string(brick);
    EXPECT_THAT(newLines(),
        ElementsAre("5 KelvaneEngine::attachTextureToObjectByMaterialIndex(): Texture with texture id [" + id
                + "] is successfully attached to object [wall].",
            "5 KelvaneEngine::attachTextureToObject(): Texture with texture id [" + id
                + "] is successfully attached to object [wall].",
            "5 KelvaneEngine::attachTextureToObject(): Texture with texture id [" + id
                + "] is successfully attached to object [wall] and material [first]."));

    // Already there: refused without a line, and nothing counted.
    markLog();
    EXPECT_EQ(engine()->attachTextureToObject(&m_object, brick, 0, "first"), 0);
    EXPECT_EQ(engine()->attachTextureToObjectByMaterialIndex(&m_object, brick, 2, 2), 0);
    EXPECT_THAT(newLines(), IsEmpty());
    EXPECT_EQ(m_brick->_getReferenceCounter(), before + 3);

    // Replacing the unit's texture leaves the old one's count alone.
    EXPECT_EQ(engine()->attachTextureToObject(&m_object, m_stone->getTextureID(), 0, "first"), 1);
    // The brick now sits in two units while its count remains three above the start, so the
    // counter must not be read as the number of units holding a texture.
    EXPECT_EQ(m_first->getTextureId(0), m_stone->getTextureID());
    EXPECT_EQ(m_brick->_getReferenceCounter(), before + 3);
}

TEST_F(TextureServices, UnknownTexturesAndMaterialsAreOnlyReported)
{
    const int brick = m_brick->getTextureID();
    // The calls run while this array is being initialised, and braces evaluate their elements from
    // left to right. The logged lines therefore come in the order of the cases and can be matched
    // by index.
    const struct {
        const char* what;
        int result;
        std::string line;
    } cases[] = {
        {"texture by index", engine()->attachTextureToObjectByMaterialIndex(&m_object, 99999, 0, 0),
            "5 KelvaneEngine::attachTextureToObjectByMaterialIndex(): [99999] is an invalid texture id. "
            "Texture "
            "is not attached."},
        {"texture by name", engine()->attachTextureToObject(&m_object, 99999, 0, "first"),
            "5 KelvaneEngine::attachTextureToObject(): [99999] is an invalid texture id. Texture is not "
            "attached."},
        {"material by index", engine()->attachTextureToObjectByMaterialIndex(&m_object, brick, 0, 7),
            "5 KelvaneEngine::attachTextureToObjectByMaterialIndex(): [7] is an invalid material index. "
            "Texture is not attached."},
        {"material by id", engine()->attachTextureToObject(&m_object, brick, 0, 99999),
            "5 KelvaneEngine::attachTextureToObject(): [99999] is an invalid material id. Texture is not "
            "attached."},
        {"material by name", engine()->attachTextureToObject(&m_object, brick, 0, "third"),
            "5 KelvaneEngine::attachTextureToObject(): [third] is an invalid material name. Texture is not "
            "attached."},
    };
    const std::vector<std::string> lines = newLines();
    // An assertion that ends the test, since the loop indexes lines by case number.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(cases[i].result, 0);
        EXPECT_EQ(lines[i], cases[i].line);
    }
    // A unit without a texture reports -1, so none of the refused calls touched this one.
    EXPECT_EQ(m_first->getTextureId(0), -1);
    EXPECT_EQ(m_brick->_getReferenceCounter(), 0);

    markLog();
    // The first three calls pair a valid texture with an unknown material and the last two do the
    // reverse, so each line names the one argument that was wrong.
    engine()->detachTextureFromObjectByMaterialIndex(&m_object, brick, 0, 7);
    engine()->detachTextureFromObject(&m_object, brick, 0, 99999);
    engine()->detachTextureFromObject(&m_object, brick, 0, "third");
    engine()->detachTextureFromObject(&m_object, 99999, 0, "first");
    engine()->detachTextureFromObjectByMaterialIndex(&m_object, 99999, 0, 0);
    EXPECT_THAT(newLines(),
        ElementsAre("5 KelvaneEngine::detachTextureFromObjectByMaterialIndex(): [7] is an invalid material "
                    "index. Texture is not detached.",
            "5 KelvaneEngine::detachTextureFromObject(): [99999] is an invalid material id. Texture is not "
            "detached.",
            "5 KelvaneEngine::detachTextureFromObject(): [third] is an invalid material name. Texture is not "
            "detached.",
            "5 KelvaneEngine::detachTextureFromObject(): [99999] is an invalid texture id. Texture is not "
            "detached.",
            "5 KelvaneEngine::detachTextureFromObjectByMaterialIndex(): [99999] is an invalid texture id. "
            "Texture is not detached."));
}

TEST_F(TextureServices, DetachingEmptiesTheUnitAndUncountsTheNamedTexture)
{
    const int brick = m_brick->getTextureID();
    const int stone = m_stone->getTextureID();
    // Leaves the stone counted once, in unit 1 of "second", and the brick twice, in units 0 and 4
    // of "first".
    engine()->attachTextureToObject(&m_object, stone, 1, "second");
    engine()->attachTextureToObject(&m_object, brick, 0, "first");
    engine()->attachTextureToObject(&m_object, brick, 4, m_first->getMaterialId());
    markLog();

    // The unit holds the stone; the brick's count goes down all the same.
    engine()->detachTextureFromObjectByMaterialIndex(&m_object, brick, 1, 2);
    EXPECT_EQ(m_second->getTextureId(1), -1);
    EXPECT_STREQ(m_second->getTextureMapFilename(1), "");
    // The count follows the id passed in and not what the unit held: the brick goes from 2 to 1
    // while the stone stays at 1.
    EXPECT_EQ(m_stone->_getReferenceCounter(), 1);
    EXPECT_EQ(m_brick->_getReferenceCounter(), 1);

    engine()->detachTextureFromObject(&m_object, brick, 0, "first");
    // The reverse case: unit 4 holds the brick but the stone is named. The stone drops from 1 to
    // 0, and the brick is already at 0 from the call before, so both counts end even.
    engine()->detachTextureFromObject(&m_object, stone, 4, m_first->getMaterialId());
    EXPECT_EQ(m_first->getTextureId(0), -1);
    EXPECT_EQ(m_first->getTextureId(4), -1);
    EXPECT_EQ(m_brick->_getReferenceCounter(), 0);
    EXPECT_EQ(m_stone->_getReferenceCounter(), 0);
    const std::string b = std::to_string(brick);
    // The lines also name the texture that was passed in, even where the unit held the other one.
    EXPECT_THAT(newLines(),
        ElementsAre("5 KelvaneEngine::detachTextureFromObjectByMaterialIndex(): Texture with texture id [" + b
                + "] is successfully detached from object [wall].",
            "5 KelvaneEngine::detachTextureFromObject(): Texture with texture id [" + b
                + "] is successfully detached from object [wall].",
            "5 KelvaneEngine::detachTextureFromObject(): Texture with texture id [" + std::to_string(stone)
                + "] is successfully detached from object [wall]."));
}

TEST_F(Services, SurfacesAndOctreesArePutIntoTheirScene)
{
    klScene* scene = scenes()->createScene(nullptr);
    klSurface* surface = engine()->createSurface(scene, 32, 16, 1, 2, 3, 1);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->getParent(), scene->getRootObject());
    EXPECT_EQ(surface->getWidth(), 32);
    EXPECT_EQ(surface->getHeight(), 16);
    // Kept for the lookup below, because the surface itself is gone by then.
    const int surfaceId = surface->getObjectId();
    engine()->destroySurface(surface);
    EXPECT_EQ(scenes()->getObjectById(surfaceId, scene), nullptr);

    // A surface made without a scene has no parent, and destroySurface accepts it all the same.
    klSurface* loose = engine()->createSurface(nullptr, 8, 8, 0, 1, 0, 0);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->getParent(), nullptr);
    engine()->destroySurface(loose);

    klOctree* octree = engine()->createOctree(scene);
    ASSERT_NE(octree, nullptr);
    EXPECT_EQ(octree->getParent(), scene->getRootObject());
    EXPECT_EQ(octree->_getObjectType(), KL_OBJECT_OCTREE);
}

// Cube-map captures --------------------------------------------------------------------------------

namespace {

// Sets up a scene with an active camera and a 16 by 16 cube map, with the scene's own clears
// turned off and the recording emptied.
class CubeMaps : public Services {
protected:
    CubeMaps()
    {
        m_scene = makeScene("room");
        // Remembered so that the tests can check that an update puts the scene's own camera back.
        m_camera = m_scene->getActiveCamera();
        m_cubeMap = textures()->createEmptyCubeMapTexture(16, 16, 0, 1);
        // The clears recorded are then the capture's own.
        m_scene->setClearColorBufferState(0);
        m_scene->setClearDepthBufferState(0);
        core().clearCalls();
    }
    // A derived destructor runs before those of its bases, so the scenes are gone by the time the
    // base fixtures are destroyed. Objects on a test's stack die even earlier, which is why tests
    // take them out of the scene themselves.
    ~CubeMaps() override { scenes()->_destroyAllScenes(); }

    // What the update sends to the core for the texture, face by face.
    std::vector<std::string> captureCalls()
    {
        return core().callNames({"_clearColorBuffer", "_clearDepthBuffer", "_resetTexturingUnits",
            "_bindTexture", "_loadTextureCubeMap", "_renderToTexture"});
    }

    klScene* m_scene = nullptr;
    klCamera* m_camera = nullptr;
    klTexture* m_cubeMap = nullptr;
    klVector4 m_position {0, 0, 0, 1};
};

// The filtered calls for one face, in order: two clears, then the texture calls ending with the
// copy. A full update repeats them for six faces and so yields 36 entries.
const std::vector<std::string> ONE_FACE = {"_clearColorBuffer", "_clearDepthBuffer", "_resetTexturingUnits",
    "_bindTexture", "_loadTextureCubeMap", "_renderToTexture"};

} // namespace

TEST_F(CubeMaps, EachFaceIsRenderedFromThePositionAndTheCameraComesBack)
{
    klTestObject ball;
    // In front of the camera, so that the ball passes the visibility test that decides whether an
    // update takes place.
    placeAt(&ball, -5.0f);
    scenes()->addObject(&ball, nullptr, m_scene);
    // Holds the face word as seen while each face is drawn. It starts at 0 and is advanced only
    // for the copy, so pass 0 sees 0 and each later pass sees the previous face: 0, 0, 1, 2, 3, 4.
    std::vector<int> faces;
    std::vector<klVector4> looks;
    klCheckingObject probe;
    // The capture camera turns six ways and would cull the probe in some of them; without the
    // culling test the probe is reached for each face.
    probe.setFrustumCullingTestState(0);
    scenes()->addObject(&probe, nullptr, m_scene);
    // Runs from inside the capture, the only time when the temporary camera is active and the ball
    // is hidden.
    probe.check = [&] {
        klCamera* capture = m_scene->getActiveCamera();
        faces.push_back(m_cubeMap->getContext()->m_cubeMapFace);
        looks.push_back(capture->getView());
        EXPECT_NE(capture, m_camera);
        // The object that receives the reflection is left out of its own cube map.
        EXPECT_EQ(ball.isRenderable(), 0);
        // The capture viewport takes its size from the cube map's 16 by 16 faces, not from the
        // scene's camera.
        EXPECT_EQ(capture->getViewport()->m_width, 16);
    };
    engine()->updateCubeMapTexture(m_scene, m_cubeMap, &m_position, &ball, 5, nullptr);

    std::vector<std::string> expected;
    for (int face = 0; face < 6; ++face)
        expected.insert(expected.end(), ONE_FACE.begin(), ONE_FACE.end());
    EXPECT_EQ(captureCalls(), expected);
    EXPECT_EQ(core().lastCall("_clearColorBuffer")->text(), "_clearColorBuffer(0, 0, 0, 1)");
    EXPECT_EQ(core().lastCall("_clearDepthBuffer")->text(), "_clearDepthBuffer(1)");
    const std::string ctx = klRecording::describe(m_cubeMap->getContext());
    EXPECT_EQ(core().lastCall("_renderToTexture")->text(), "_renderToTexture(" + ctx + ", 5)");
    EXPECT_EQ(core().lastCall("_bindTexture")->text(), "_bindTexture(" + ctx + ", 5)");
    EXPECT_EQ(m_cubeMap->getContext()->m_cubeMapFace, 5);
    // The face word is set for the copy, after the face has been drawn.
    EXPECT_THAT(faces, ElementsAre(0, 0, 1, 2, 3, 4));
    // Must hold before the loop below indexes looks by face.
    ASSERT_EQ(looks.size(), 6u);
    // Faces go along positive x, negative x, positive y, negative y, positive z and negative z,
    // the usual cube-map order that the face numbers 0 to 5 follow.
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        EXPECT_NEAR(looks[face].x, directions[face][0], 1e-5f);
        EXPECT_NEAR(looks[face].y, directions[face][1], 1e-5f);
        EXPECT_NEAR(looks[face].z, directions[face][2], 1e-5f);
    }
    EXPECT_EQ(m_scene->getActiveCamera(), m_camera);
    EXPECT_EQ(ball.isRenderable(), 1);

    // One capture camera serves every update.
    probe.check = nullptr;
    // Taken after the first update, which may itself have added the capture camera; the second
    // update must add none.
    const int camerasAfterFirst = cameras()->getNumberOfCameras();
    engine()->updateCubeMapTexture(m_scene, m_cubeMap, &m_position, nullptr, 0, nullptr);
    EXPECT_EQ(cameras()->getNumberOfCameras(), camerasAfterFirst);
    // Both objects are locals while the scene lives until the fixture's destructor, so they have
    // to leave the scene first.
    scenes()->removeObject(&ball);
    scenes()->removeObject(&probe);
}

TEST_F(CubeMaps, AnUnseenObjectSkipsTheUpdateAndNoObjectSkipsTheTest)
{
    klTestObject behind;
    // Behind the camera, in contrast to the ball at -5 in the test above, so the visibility test
    // fails.
    placeAt(&behind, 50.0f);
    scenes()->addObject(&behind, nullptr, m_scene);
    const int facesBefore = m_cubeMap->getContext()->m_cubeMapFace;
    engine()->updateCubeMapTexture(m_scene, m_cubeMap, &m_position, &behind, 0, nullptr);
    EXPECT_THAT(captureCalls(), IsEmpty());
    EXPECT_EQ(m_scene->getActiveCamera(), m_camera);
    EXPECT_EQ(behind.isRenderable(), 1);
    // The face word is untouched too, so the update stopped before its first face.
    EXPECT_EQ(m_cubeMap->getContext()->m_cubeMapFace, facesBefore);

    engine()->updateCubeMapTexture(m_scene, m_cubeMap, &m_position, nullptr, 0, nullptr);
    // Without an object there is nothing to test for visibility, and all six faces are copied.
    EXPECT_EQ(core().countCalls("_renderToTexture"), 6);
    EXPECT_EQ(m_scene->getActiveCamera(), m_camera);

    core().clearCalls();
    engine()->updateCubeMapTexture(m_scene, nullptr, &m_position, nullptr, 0, nullptr);
    engine()->updateCubeMapTexture(m_scene, m_cubeMap, nullptr, nullptr, 0, nullptr);
    EXPECT_THAT(captureCalls(), IsEmpty());
    scenes()->removeObject(&behind);
}

TEST_F(CubeMaps, ANewRunMakesANewCaptureCamera)
{
    engine()->updateCubeMapTexture(m_scene, m_cubeMap, &m_position, nullptr, 0, nullptr);
    EXPECT_NE(cameras()->getCamera("updateCubeMapTexture_Camera"), nullptr);
    // Ends the run to which m_scene and m_cubeMap belong, so the rest of the test uses a new scene
    // and texture. m_position is a plain value and can be reused.
    engine()->shutdown();
    engine()->startup(0, "no_plugins");
    klScene* scene = makeScene("again");
    // Named so that the last check can tell the scene's own camera from the capture camera.
    scene->getActiveCamera()->setName("again");
    klTexture* cubeMap = textures()->createEmptyCubeMapTexture(8, 8, 0, 1);
    engine()->updateCubeMapTexture(scene, cubeMap, &m_position, nullptr, 0, nullptr);
    EXPECT_NE(cameras()->getCamera("updateCubeMapTexture_Camera"), nullptr);
    // The std::string makes this a comparison of text and not of pointers.
    EXPECT_EQ(scene->getActiveCamera()->getName(), std::string("again"));
    scenes()->_destroyAllScenes();
}

// Models ---------------------------------------------------------------------------------------

namespace {

// Copies the bytes because the offset need not be aligned for a 32-bit read. The result is in the
// machine's byte order, and the caller must make sure that offset + 4 bytes exist.
std::uint32_t wordAt(const klTest::Bytes& bytes, std::size_t offset)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

// A run whose plug-in folder holds the test 3D loader, which takes ".t3d" names.
class ModelServices : public Services {
protected:
    ModelServices()
    {
        // The base fixture has already started the engine without this folder. It is stopped, the
        // loader is copied into place and the engine is started again, in that order, so that
        // startup finds the plug-in.
        engine()->shutdown();
        klTestPlugins::copy("loader_3d", "with_loader/loader_3d.klp");
        engine()->startup(0, "with_loader");
        // Set again because the level chosen by the base constructor was given before the restart.
        engine()->setTraceWritingLevel(KL_TRACE_DETAILED_DEBUG);
        m_scene = scenes()->createScene(nullptr);
    }

    // A model of one 2 x 2 plane mesh, not in any scene.
    klModel* planeModel()
    {
        // A null file name asks for an empty model, and a null scene leaves it without a parent.
        klModel* model = engine()->createModel(nullptr, nullptr, KL_MESH_LOAD_TEXTURES, 0);
        auto* plane
            = static_cast<klMeshPlane*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH_PLANE"));
        plane->setWidthSegments(2);
        plane->setHeightSegments(2);
        // Built after the segment counts are set, since the geometry is made from them and saving
        // needs its vertices.
        plane->buildGeometry();
        model->addChild(plane);
        return model;
    }
    // Assumes that the model has at least one child and that the child is a mesh; the cast does
    // not check.
    static klMesh* firstMesh(klModel* model) { return static_cast<klMesh*>(model->getChildByIndex(0)); }

    klScene* m_scene = nullptr;
};

} // namespace

TEST_F(ModelServices, AKlmdlFileRoundTripsThroughTheFacade)
{
    klModel* original = planeModel();
    // Noted before the model is destroyed, for comparison with the mesh that is read back.
    const int vertices = firstMesh(original)->getNumberOfVertices();
    ASSERT_GT(vertices, 0);
    EXPECT_EQ(engine()->saveModel(original, "plane.klmdl", {}), 1);
    // The extension is accepted in all capitals as well, whereas a mixed spelling such as "Klmdl"
    // is refused in a later test.
    EXPECT_EQ(engine()->saveModel(original, "PLANE.KLMDL", {}), 1);
    engine()->destroyModel(nullptr, original);

    const klTest::Bytes bytes = klTest::readFileBytes("plane.klmdl");
    // Guards the reads below, the furthest of which covers bytes 148 to 151.
    ASSERT_GT(bytes.size(), 4u + 148u);
    // The first word holds the number of bytes that follow it, so a file of 200 bytes would start
    // with 196.
    EXPECT_EQ(wordAt(bytes, 0), bytes.size() - 4);
    EXPECT_EQ(wordAt(bytes, 4), 0xB0000020u);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "KLMD");
    EXPECT_EQ(wordAt(bytes, 4 + 144), 1u);
    EXPECT_EQ(klTest::readFileBytes("PLANE.KLMDL"), bytes);

    klModel* loaded = engine()->createModel(m_scene, "plane.klmdl", KL_MESH_LOAD_TEXTURES, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getParent(), m_scene->getRootObject());
    EXPECT_EQ(loaded->_getSceneId(), m_scene->getSceneId());
    ASSERT_EQ(loaded->getNumberOfChildren(), 1);
    EXPECT_EQ(firstMesh(loaded)->getNumberOfVertices(), vertices);

    // Saved because the model is destroyed before the scene is asked for it.
    const int id = loaded->getObjectId();
    engine()->destroyModel(m_scene, loaded);
    EXPECT_EQ(scenes()->getObjectById(id, m_scene), nullptr);
}

TEST_F(ModelServices, ModelsLoadFromABlockThatHoldsAllTheirBytes)
{
    klModel* original = planeModel();
    ASSERT_EQ(engine()->saveModel(original, "plane.klmdl", {}), 1);
    engine()->destroyModel(nullptr, original);
    klTest::Bytes bytes = klTest::readFileBytes("plane.klmdl");
    const int size = static_cast<int>(bytes.size());

    klModel* whole = engine()->createModelFromMemory(m_scene, bytes.data(), size, KL_MESH_LOAD_TEXTURES, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->getNumberOfChildren(), 1);
    EXPECT_EQ(whole->getParent(), m_scene->getRootObject());

    // A block cut short is refused, whatever its length word says, and the model stays as it was.
    EXPECT_EQ(engine()->loadModelFromMemory(whole, bytes.data(), size - 1, KL_MESH_LOAD_TEXTURES, 0), 0);
    // Three bytes cannot even hold the four-byte length word, so this case has to be caught before
    // that word is read.
    EXPECT_EQ(engine()->loadModelFromMemory(whole, bytes.data(), 3, KL_MESH_LOAD_TEXTURES, 0), 0);
    EXPECT_EQ(whole->getNumberOfChildren(), 1);
    EXPECT_EQ(
        engine()->createModelFromMemory(m_scene, bytes.data(), size - 1, KL_MESH_LOAD_TEXTURES, 0), nullptr);

    // A complete chunk that is not a model.
    const klTest::Bytes other = {4, 0, 0, 0, 'N', 'O', 'P', 'E'};
    // The length word says 4 and four bytes follow, 4 + 4 = 8 in all, so the size is right and the
    // refusal rests on the content.
    EXPECT_EQ(engine()->loadModelFromMemory(whole, other.data(), 8, KL_MESH_LOAD_TEXTURES, 0), 0);
    EXPECT_EQ(whole->getNumberOfChildren(), 1);
}

TEST_F(ModelServices, NamesThatNoReaderTakesGiveNoModel)
{
    // Compared at the end: a failed createModel must not leave its empty model behind in the
    // scene.
    const int objectsBefore = scenes()->getNumberOfObjects(m_scene);
    // A null line stands for a message whose exact wording is not fixed; the test then asks only
    // that the file name appears in it.
    const struct {
        const char* fileName;
        const char* line;
    } cases[] = {
        {"missing.klmdl", nullptr},
        {"mixed.Klmdl", "2 KelvaneEngine::loadModel(): File format [Klmdl] not supported."},
        {"mesh.obj", "2 KelvaneEngine::loadModel(): File format [obj] not supported."},
        {"no_extension", "2 KelvaneEngine::loadModel(): File format [] not supported."},
    };
    for (const auto& [fileName, line] : cases) {
        SCOPED_TRACE(fileName);
        markLog();
        EXPECT_EQ(engine()->createModel(m_scene, fileName, KL_MESH_LOAD_TEXTURES, 0), nullptr);
        if (line != nullptr)
            EXPECT_THAT(newLines(), Contains(line));
        else
            EXPECT_THAT(newLines(), Contains(testing::HasSubstr("missing.klmdl")));
    }
    EXPECT_EQ(scenes()->getNumberOfObjects(m_scene), objectsBefore);

    // Lies outside the scene, so it does not disturb the object count just compared.
    klModel* model = engine()->createModel(nullptr, nullptr, KL_MESH_LOAD_TEXTURES, 0);
    markLog();
    EXPECT_EQ(engine()->saveModel(model, "model.obj", {}), 0);
    EXPECT_EQ(engine()->saveModel(model, "model", {}), 0);
    EXPECT_THAT(newLines(),
        ElementsAre("2 KelvaneEngine::saveModel(): File format [obj] not supported.",
            "2 KelvaneEngine::saveModel(): File format [] not supported."));
    // The format is refused before a file is opened for writing, so not even an empty one appears.
    EXPECT_FALSE(std::filesystem::exists("model.obj"));
    engine()->destroyModel(nullptr, model);
}

TEST_F(ModelServices, OtherFormatsGoToTheLoaderPlugins)
{
    klModel* model = engine()->createModel(m_scene, "boat.t3d", KL_MESH_LOAD_TEXTURES, 0);
    ASSERT_NE(model, nullptr);
    // The test loader puts the file name behind a "t3d:" prefix, which shows that the model came
    // from the plug-in.
    EXPECT_STREQ(model->getName(), "t3d:boat.t3d");
    EXPECT_EQ(engine()->saveModel(model, "copy.t3d", {}), 1);
    EXPECT_EQ(readFileText("copy.t3d"), "t3d:boat.t3d");

    // klmdl is never handed to a plug-in, even when the model's own reader refuses it.
    klTest::writeFileBytes("fake.klmdl", {3, 0, 0, 0, 't', '3', 'd'});
    // The block is well formed in length, 3 bytes after a length word of 3, and spells the
    // loader's own extension. The choice of reader still depends on the file name alone.
    EXPECT_EQ(engine()->loadModel(model, "fake.klmdl", KL_MESH_LOAD_TEXTURES, 0), 0);
    // The earlier name is still there, so the refused load neither reached the loader nor altered
    // the model.
    EXPECT_STREQ(model->getName(), "t3d:boat.t3d");
}
