#include <engine/scene/frame_fixture.h>

#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/mesh/kl_octree.h>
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

constexpr const char* REMINDER = "2 Call KelvaneEngine::startup() method to initialize the engine.";

class Services : public klFrameTest {
protected:
    static klCameraManager* cameras() { return klCameraManager::getInstance(); }
    static klTextureManager* textures() { return klTextureManager::getInstance(); }

    // The lines logged from here on.
    std::vector<std::string> newLines() const
    {
        const std::vector<std::string> all = klTestLog::lines();
        return {all.begin() + static_cast<std::ptrdiff_t>(m_linesBefore), all.end()};
    }
    void markLog() { m_linesBefore = klTestLog::lines().size(); }

private:
    std::size_t m_linesBefore = 0;
};

} // namespace

TEST(ServicesOutsideARun, EveryCheckedServiceRefusesWithTheReminder)
{
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    klVector4 position;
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
    const std::vector<std::string> reminders(10, REMINDER);
    EXPECT_THAT(klTestLog::lines(), ElementsAreArray(reminders));

    // These run without a run, and do nothing for what they lack.
    engine->setSceneBackgroundColor(nullptr, 1, 1, 1, 1);
    engine->setGlobalAmbientLight(nullptr, 1, 1, 1);
    engine->updateCubeMapTexture(nullptr, nullptr, &position, nullptr, 0, nullptr);
    EXPECT_EQ(klTestLog::lines().size(), reminders.size());
}

TEST_F(Services, CreateSceneMakesTheCurrentMainSceneOfAContext)
{
    klWindowRenderingContext* wrc = engine()->getWRC(engine()->createWindowRenderingContext(64, 64, 32, this));
    klScene* scene = engine()->createScene(wrc, nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getWindowRenderingContext(), wrc);
    EXPECT_EQ(scene->getType(), 1);
    EXPECT_EQ(scenes()->getCurrentScene(), scene);
    EXPECT_EQ(scenes()->getRenderingEngine(scene), scenes()->getRenderingEngine(nullptr));

    engine()->setSceneBackgroundColor(scene, 0.1f, 0.2f, 0.3f, 0.4f);
    engine()->setGlobalAmbientLight(scene, 0.5f, 0.6f, 0.7f);
    const klRGBAFloatColor* ambient = scene->getGlobalAmbientLightColor();
    EXPECT_FLOAT_EQ(ambient->r, 0.5f);
    EXPECT_FLOAT_EQ(ambient->g, 0.6f);
    EXPECT_FLOAT_EQ(ambient->b, 0.7f);
    EXPECT_FLOAT_EQ(ambient->a, 1.0f);
}

TEST_F(Services, CamerasAreListedAndActivatedOnlyWithAScene)
{
    klScene* scene = scenes()->createScene(nullptr);
    klVector4 position(0, 0, 5, 1), lookAt(0, 0, 0, 1), up(0, 1, 0, 1);
    klViewport viewport;
    viewport.set(0, 0, 320, 200, 0.0f, 1.0f);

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

    klCamera* loose = engine()->createPerspectiveCamera(
        &position, &lookAt, &up, 60.0f, 1.0f, 1.0f, 100.0f, &viewport, nullptr, 1);
    EXPECT_NE(loose, nullptr);
    EXPECT_EQ(scene->getNumberOfCameras(), 2);

    const int camerasBefore = cameras()->getNumberOfCameras();
    EXPECT_EQ(engine()->createOrthographicCamera(
                  &position, &lookAt, &up, -1, 1, -1, 1, 1, 100, &viewport, nullptr, 1),
        nullptr);
    EXPECT_EQ(cameras()->getNumberOfCameras(), camerasBefore);
    klCamera* ortho = engine()->createOrthographicCamera(
        &position, &lookAt, &up, -1, 1, -1, 1, 1, 100, &viewport, scene, 1);
    ASSERT_NE(ortho, nullptr);
    EXPECT_EQ(scene->getActiveCamera(), ortho);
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
    EXPECT_EQ(lights->getNumberOfLights(), 2);

    const int sun = light->getObjectId();
    engine()->destroyLight(light, scene);
    EXPECT_EQ(lights->getLight("sun"), nullptr);
    EXPECT_EQ(scene->removeLight(sun), 0);
    EXPECT_EQ(lights->getNumberOfLights(), 1);
}

TEST_F(Services, RemovingAnObjectLeavesItAlive)
{
    klScene* scene = scenes()->createScene(nullptr);
    klTestObject parent;
    klTestObject child;
    engine()->addObject(&parent, nullptr, scene);
    engine()->addObject(&child, &parent, scene);
    EXPECT_EQ(parent.getParent(), scene->getRootObject());
    EXPECT_EQ(child.getParent(), &parent);

    engine()->removeObject(&parent, scene);
    EXPECT_EQ(parent.getParent(), nullptr);
    EXPECT_EQ(child.getParent(), &parent);
    EXPECT_EQ(parent.m_destroyCalls, 0);

    engine()->addObject(&parent, nullptr, scene);
    engine()->removeObject(&child, nullptr);
    EXPECT_EQ(child.getParent(), nullptr);
    engine()->removeObject(&parent, nullptr);
}

namespace {

// An object whose shader holds two materials, "first" and "second", and two textures of the
// manager, one of them named after a file.
class TextureServices : public Services {
protected:
    TextureServices()
    {
        klMaterialManager* materials = klMaterialManager::getInstance();
        m_first = materials->getMaterial(materials->createMaterial("first"));
        m_second = materials->getMaterial(materials->createMaterial("second"));
        shader()->addMaterial("first");
        shader()->addMaterial("second");
        m_brick = textures()->createTexture(2, 2, 2, 0, 1);
        m_brick->updateTextureContextFilename("brick.png");
        m_stone = textures()->createTexture(2, 2, 2, 0, 1);
        m_object.setName("wall");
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
    EXPECT_EQ(engine()->attachTextureToObjectByMaterialIndex(&m_object, brick, 2, 1), 1);
    EXPECT_EQ(m_second->getTextureId(2), brick);
    EXPECT_STREQ(m_second->getTextureMapFilename(2), "brick.png");
    EXPECT_EQ(engine()->attachTextureToObject(&m_object, brick, 3, m_first->getMaterialId()), 1);
    EXPECT_EQ(m_first->getTextureId(3), brick);
    EXPECT_EQ(engine()->attachTextureToObject(&m_object, brick, 0, "first"), 1);
    EXPECT_EQ(m_first->getTextureId(0), brick);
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
    EXPECT_EQ(engine()->attachTextureToObjectByMaterialIndex(&m_object, brick, 2, 1), 0);
    EXPECT_THAT(newLines(), IsEmpty());
    EXPECT_EQ(m_brick->_getReferenceCounter(), before + 3);

    // Replacing the unit's texture leaves the old one's count alone.
    EXPECT_EQ(engine()->attachTextureToObject(&m_object, m_stone->getTextureID(), 0, "first"), 1);
    EXPECT_EQ(m_first->getTextureId(0), m_stone->getTextureID());
    EXPECT_EQ(m_brick->_getReferenceCounter(), before + 3);
}

TEST_F(TextureServices, UnknownTexturesAndMaterialsAreOnlyReported)
{
    const int brick = m_brick->getTextureID();
    const struct {
        const char* what;
        int result;
        std::string line;
    } cases[] = {
        {"texture by index", engine()->attachTextureToObjectByMaterialIndex(&m_object, 99999, 0, 0),
            "5 KelvaneEngine::attachTextureToObjectByMaterialIndex(): [99999] is an invalid texture id. Texture "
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
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(cases[i].result, 0);
        EXPECT_EQ(lines[i], cases[i].line);
    }
    EXPECT_EQ(m_first->getTextureId(0), -1);
    EXPECT_EQ(m_brick->_getReferenceCounter(), 0);

    markLog();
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
    engine()->attachTextureToObject(&m_object, stone, 1, "second");
    engine()->attachTextureToObject(&m_object, brick, 0, "first");
    engine()->attachTextureToObject(&m_object, brick, 4, m_first->getMaterialId());
    markLog();

    // The unit holds the stone; the brick's count goes down all the same.
    engine()->detachTextureFromObjectByMaterialIndex(&m_object, brick, 1, 1);
    EXPECT_EQ(m_second->getTextureId(1), -1);
    EXPECT_EQ(m_second->getTextureMapFilename(1), nullptr);
    EXPECT_EQ(m_stone->_getReferenceCounter(), 1);
    EXPECT_EQ(m_brick->_getReferenceCounter(), 1);

    engine()->detachTextureFromObject(&m_object, brick, 0, "first");
    engine()->detachTextureFromObject(&m_object, stone, 4, m_first->getMaterialId());
    EXPECT_EQ(m_first->getTextureId(0), -1);
    EXPECT_EQ(m_first->getTextureId(4), -1);
    EXPECT_EQ(m_brick->_getReferenceCounter(), 0);
    EXPECT_EQ(m_stone->_getReferenceCounter(), 0);
    const std::string b = std::to_string(brick);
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
    const int surfaceId = surface->getObjectId();
    engine()->destroySurface(surface);
    EXPECT_EQ(scenes()->getObjectById(surfaceId, scene), nullptr);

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

class CubeMaps : public Services {
protected:
    CubeMaps()
    {
        m_scene = makeScene("room");
        m_camera = m_scene->getActiveCamera();
        m_cubeMap = textures()->createEmptyCubeMapTexture(16, 16, 0, 1);
        core().clearCalls();
    }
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

const std::vector<std::string> ONE_FACE = {"_clearColorBuffer", "_clearDepthBuffer", "_resetTexturingUnits",
    "_bindTexture", "_loadTextureCubeMap", "_renderToTexture"};

} // namespace

TEST_F(CubeMaps, EachFaceIsRenderedFromThePositionAndTheCameraComesBack)
{
    klTestObject ball;
    placeAt(&ball, -5.0f);
    scenes()->addObject(&ball, nullptr, m_scene);
    std::vector<int> faces;
    std::vector<klVector4> looks;
    klCheckingObject probe;
    probe.setFrustumCullingTestState(0);
    scenes()->addObject(&probe, nullptr, m_scene);
    probe.check = [&] {
        klCamera* capture = m_scene->getActiveCamera();
        faces.push_back(m_cubeMap->getContext()->m_cubeMapFace);
        looks.push_back(capture->getView());
        EXPECT_NE(capture, m_camera);
        EXPECT_EQ(ball.isRenderable(), 0);
        EXPECT_EQ(capture->getViewport()->m_width, 16);
    };
    engine()->updateCubeMapTexture(m_scene, m_cubeMap, &m_position, &ball, 5, nullptr);

    std::vector<std::string> expected;
    for (int face = 0; face < 6; ++face)
        expected.insert(expected.end(), ONE_FACE.begin(), ONE_FACE.end());
    EXPECT_EQ(captureCalls(), expected);
    const std::string ctx = klRecording::describe(m_cubeMap->getContext());
    EXPECT_EQ(core().lastCall("_renderToTexture")->text(), "_renderToTexture(" + ctx + ", 5)");
    EXPECT_EQ(core().lastCall("_bindTexture")->text(), "_bindTexture(" + ctx + ", 5)");
    EXPECT_EQ(m_cubeMap->getContext()->m_cubeMapFace, 5);
    // The face word is set for the copy, after the face has been drawn.
    EXPECT_THAT(faces, ElementsAre(0, 0, 1, 2, 3, 4));
    ASSERT_EQ(looks.size(), 6u);
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        EXPECT_FLOAT_EQ(looks[face].x, directions[face][0]);
        EXPECT_FLOAT_EQ(looks[face].y, directions[face][1]);
        EXPECT_FLOAT_EQ(looks[face].z, directions[face][2]);
    }
    EXPECT_EQ(m_scene->getActiveCamera(), m_camera);
    EXPECT_EQ(ball.isRenderable(), 1);

    // One capture camera serves every update.
    const int camerasAfterFirst = cameras()->getNumberOfCameras();
    engine()->updateCubeMapTexture(m_scene, m_cubeMap, &m_position, nullptr, 0, nullptr);
    EXPECT_EQ(cameras()->getNumberOfCameras(), camerasAfterFirst);
    scenes()->removeObject(&ball);
    scenes()->removeObject(&probe);
}

TEST_F(CubeMaps, AnUnseenObjectSkipsTheUpdateAndNoObjectSkipsTheTest)
{
    klTestObject behind;
    placeAt(&behind, 50.0f);
    scenes()->addObject(&behind, nullptr, m_scene);
    const int facesBefore = m_cubeMap->getContext()->m_cubeMapFace;
    engine()->updateCubeMapTexture(m_scene, m_cubeMap, &m_position, &behind, 0, nullptr);
    EXPECT_THAT(captureCalls(), IsEmpty());
    EXPECT_EQ(m_scene->getActiveCamera(), m_camera);
    EXPECT_EQ(behind.isRenderable(), 1);
    EXPECT_EQ(m_cubeMap->getContext()->m_cubeMapFace, facesBefore);

    engine()->updateCubeMapTexture(m_scene, m_cubeMap, &m_position, nullptr, 0, nullptr);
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
    engine()->shutdown();
    engine()->startup(0, "no_plugins");
    klScene* scene = makeScene("again");
    scene->getActiveCamera()->setName("again");
    klTexture* cubeMap = textures()->createEmptyCubeMapTexture(8, 8, 0, 1);
    engine()->updateCubeMapTexture(scene, cubeMap, &m_position, nullptr, 0, nullptr);
    EXPECT_NE(cameras()->getCamera("updateCubeMapTexture_Camera"), nullptr);
    EXPECT_EQ(scene->getActiveCamera()->getName(), std::string("again"));
    scenes()->_destroyAllScenes();
}
