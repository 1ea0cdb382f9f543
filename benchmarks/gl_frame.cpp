// Whole frames drawn by the OpenGL core, off-screen at 640 x 480: one scene of lit meshes of 24
// vertices and 12 faces (boxes whose sides each have their own 4 vertices), each with its own
// geometry in hardware buffers and turned every frame, under one point light. A frame
// ends with glFinish, so the time counts the rasterizing too; the software rasterizer runs on
// the calling thread alone (LP_NUM_THREADS=0, set before the core starts).
//
// Argument: the number of meshes. Without usable OpenGL the benchmark is skipped.
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>
#include <kelvane/render/view/kl_light.h>
#include <kelvane/render/view/kl_light_manager.h>

#include "box_mesh.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPointLight = 1;

// Boxes on a grid of rows 3 units apart, all in front of the camera.
klVector4 placeOf(int k, int side)
{
    // With 2,000 meshes side is 45, so mesh 0 lands at (-66, -66) and mesh 1999, in column 19 of
    // row 44, at (-9, 66). The halving is an integer division, so an even side leaves the grid off
    // centre by half a step.
    const float x = static_cast<float>(k % side - side / 2) * 3.0f;
    const float y = static_cast<float>(k / side - side / 2) * 3.0f;
    return klVector4(x, y, 0.0f, 1.0f);
}

// Ties the engine's lifetime to one object: the constructor starts it and builds the scene, the
// destructor shuts it down. Call turnAndRender only once ready() has returned true, since before
// that m_scene may still be null.
class klGLFrameScene {
public:
    explicit klGLFrameScene(int meshCount)
    {
        // The last argument replaces a value already set in the environment, so the thread count
        // does not depend on the shell that runs the benchmark.
        setenv("LP_NUM_THREADS", "0", 1);
        KelvaneEngine* engine = KelvaneEngine::getInstance();
        // The core is created only if startup returned 1. An early return still leaves a fully
        // constructed object, so the destructor runs shutdown on this path too.
        if (engine->startup(KL_RENDERING_CORE_TYPE_OPENGL, KELVANE_PLUGIN_BUILD_FOLDER) != 1
            || engine->createRenderingCore() != 1)
            return;
        const int context = engine->createWindowRenderingContext(kWidth, kHeight, 32, nullptr);
        if (context < 0)
            return;
        m_scene = klSceneManager::getInstance()->createScene(nullptr);
        m_scene->setWindowRenderingContext(engine->getWRC(context));
        m_scene->setClearColorBufferState(1);
        m_scene->setClearDepthBufferState(1);
        m_scene->setBackgroundColor(0.1f, 0.1f, 0.2f, 1.0f);
        // The smallest side whose square holds every mesh: 45 for 2,000, as 44 * 44 is only 1,936.
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(meshCount))));
        makeCamera(side);
        makeLight();
        const int material = klMaterialManager::getInstance()->createMaterial("gl_frame");
        klMaterialManager::getInstance()->getMaterial(material)->setDiffuse(0.8f, 0.6f, 0.3f, 1.0f);
        for (int k = 0; k < meshCount; ++k)
            m_meshes.push_back(makeMesh(placeOf(k, side), material));
        // Set last, so that each early return above leaves it false.
        m_ready = true;
    }
    ~klGLFrameScene() { KelvaneEngine::getInstance()->shutdown(); }
    // A copy would shut the one shared engine down a second time when destroyed.
    klGLFrameScene(const klGLFrameScene&) = delete;
    klGLFrameScene& operator=(const klGLFrameScene&) = delete;

    bool ready() const { return m_ready; }

    void turnAndRender()
    {
        // The angle is kept here and handed over whole each frame, so every mesh gets a new
        // orientation and all of them turn alike.
        m_angle += 1.0f;
        for (klMesh* mesh : m_meshes)
            mesh->getTripod()->setRelativeOrientation(m_angle, 0.3f, 1.0f, 0.0f);
        KelvaneEngine::getInstance()->renderFrame(m_scene);
        glFinish();
    }

private:
    void makeCamera(int side)
    {
        // For side 45 the half width is 69.5. The outermost box centres lie 66 from the middle and
        // a turning box reaches at most 1.74 further, so the grid fits with a little to spare.
        const float halfWidth = static_cast<float>(side) * 1.5f + 2.0f;
        const float distance = 10.0f + halfWidth * 1.5f;
        klViewport viewport;
        viewport.m_width = kWidth;
        viewport.m_height = kHeight;
        const klVector4 position(0.0f, 0.0f, distance, 1.0f);
        const klVector4 lookAt(0.0f, 0.0f, 0.0f, 1.0f);
        klVector4 up(0.0f, 1.0f, 0.0f, 1.0f);
        // Opens the view to exactly halfWidth at the grid's plane, with the factor turning radians
        // into degrees: 69.5 at a distance of 114.25 gives about 62.6. The far distance below is
        // twice the camera's, which puts the grid midway.
        const float fov = 2.0f * std::atan(halfWidth / distance) * 57.29578f;
        klCamera* camera
            = klCameraManager::getInstance()->createPerspectiveCamera(&viewport, &position, &lookAt, &up, fov,
                static_cast<float>(kWidth) / static_cast<float>(kHeight), 1.0f, 2.0f * distance);
        m_scene->addCamera(camera->getObjectId());
        m_scene->setActiveCamera(camera->getObjectId());
    }

    void makeLight()
    {
        klLight* light = klLightManager::getInstance()->createLight(nullptr);
        light->setType(kPointLight);
        light->setDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
        light->getTripod()->setRelativePosition(10.0f, 20.0f, 30.0f);
        light->setRenderState(0);
        m_scene->addLight(light->getObjectId());
    }

    // All meshes share the material passed in but get their own vertex and face arrays. The mesh
    // is hung under the scene's root object, and the pointer returned serves to turn it later.
    klMesh* makeMesh(const klVector4& place, int materialId)
    {
        auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        mesh->getShader()->delKLDefaultMaterial();
        mesh->getShader()->addMaterial(materialId);
        mesh->getShader()->setLightingState(1);
        fillBox(*mesh);
        mesh->setUseHardwareVertexBufferState(1);
        mesh->getTripod()->setRelativePosition(place.x, place.y, place.z);
        mesh->setUpdateTripodState(1);
        m_scene->getRootObject()->addChild(mesh);
        return mesh;
    }

    klScene* m_scene = nullptr;
    // Plain pointers used to turn the meshes; this class does not delete them.
    std::vector<klMesh*> m_meshes;
    float m_angle = 0.0f;
    bool m_ready = false;
};

void GLFrame(benchmark::State& state)
{
    klGLFrameScene scene(static_cast<int>(state.range(0)));
    if (!scene.ready()) {
        state.SkipWithError("no usable OpenGL here");
        // SkipWithError does not leave the function, so without this return the frame below would
        // be rendered with a scene that was never finished.
        return;
    }
    // One frame before timing starts, so work that only a first frame does stays out of the
    // figures.
    scene.turnAndRender();
    for (auto _ : state)
        scene.turnAndRender();
}

} // namespace

BENCHMARK(GLFrame)->Arg(2000)->Unit(benchmark::kMillisecond);
