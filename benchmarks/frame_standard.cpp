// Whole frames of one scene drawn by the standard engine with the NULL core: meshes of 24
// vertices and 12 faces (boxes whose sides each have their own 4 vertices), each with its own
// geometry and turned every frame, nine in ten of them in front of the camera and the rest
// behind it. Each mesh's shader holds one material, taken in turn from the materials made.
//
// Arguments: the number of meshes, the number of materials. The counters count, per measured
// frame, the calls of operator new ("allocations_per_frame") and the blocks the allocation
// tracker recorded ("tracked_allocations_per_frame"); the first frame, which sizes the lists,
// runs before them.
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/pipeline/kl_rendering_engine.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>

#include "box_mesh.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<long long> g_allocations {0};

} // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size != 0 ? size : 1);
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

void fillBoxOfMaterial(klMesh& mesh, int materialId)
{
    fillBox(mesh);
    klMeshData& data = *mesh.m_pMeshData;
    data.m_pFaceAttributsList = KL_TRACKED_NEW_ARRAY(klFaceAttributs, data.m_numFaces);
    for (int f = 0; f < data.m_numFaces; ++f)
        data.m_pFaceAttributsList[f].materialId = materialId;
}

// Boxes on a square grid of rows 4 units apart: the first nine in ten in front of the camera,
// inside its view, the others behind it.
klVector4 placeOf(int k, int count)
{
    const int inFront = count - count / 10;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(inFront))));
    const int index = k < inFront ? k : k - inFront;
    const float x = static_cast<float>(index % side - side / 2) * 4.0f;
    const float y = static_cast<float>(index / side % side - side / 2) * 4.0f;
    const float distance = 20.0f + static_cast<float>(side) * 4.0f;
    return klVector4(x, y, k < inFront ? -distance : distance, 1.0f);
}

class klFrameScene {
public:
    klFrameScene(int meshCount, int materialCount)
    {
        KelvaneEngine::getInstance()->startup(0, nullptr);
        m_core = new klRenderingCoreNULL();
        KelvaneEngine::getInstance()->createRenderingCore();
        m_scene = klSceneManager::getInstance()->createScene(nullptr);
        makeCamera(meshCount);
        std::vector<int> materials;
        for (int m = 0; m < materialCount; ++m)
            materials.push_back(
                klMaterialManager::getInstance()->createMaterial(("frame_" + std::to_string(m)).c_str()));
        for (int k = 0; k < meshCount; ++k)
            m_meshes.push_back(
                makeMesh(placeOf(k, meshCount), materials[static_cast<std::size_t>(k % materialCount)]));
    }
    ~klFrameScene()
    {
        KelvaneEngine::getInstance()->shutdown();
        delete m_core;
    }
    klFrameScene(const klFrameScene&) = delete;
    klFrameScene& operator=(const klFrameScene&) = delete;

    void turnAndRender()
    {
        m_angle += 1.0f;
        for (klMesh* mesh : m_meshes)
            mesh->getTripod()->setRelativeOrientation(m_angle, 0.0f, 1.0f, 0.0f);
        KelvaneEngine::getInstance()->renderFrame(m_scene);
    }

    int meshesListed() const
    {
        return klSceneManager::getInstance()
            ->getRenderingEngine(m_scene)
            ->getNumberOfMeshesRenderedPerFrame();
    }

private:
    void makeCamera(int meshCount)
    {
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(meshCount))));
        const float halfWidth = static_cast<float>(side) * 2.0f + 2.0f;
        const float distance = 20.0f + static_cast<float>(side) * 4.0f;
        // Wide enough that the whole grid in front lies inside the view.
        const float fov = 2.0f * std::atan(halfWidth / (distance - 2.0f)) * 57.29578f + 2.0f;
        klViewport viewport;
        viewport.m_width = 640;
        viewport.m_height = 640;
        const klVector4 position(0.0f, 0.0f, 0.0f, 1.0f);
        const klVector4 lookAt(0.0f, 0.0f, -1.0f, 1.0f);
        klVector4 up(0.0f, 1.0f, 0.0f, 1.0f);
        klCamera* camera = klCameraManager::getInstance()->createPerspectiveCamera(
            &viewport, &position, &lookAt, &up, fov, 1.0f, 1.0f, 2.0f * distance);
        m_scene->addCamera(camera->getObjectId());
        m_scene->setActiveCamera(camera->getObjectId());
    }

    klMesh* makeMesh(const klVector4& place, int materialId)
    {
        auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        mesh->getShader()->delKLDefaultMaterial();
        mesh->getShader()->addMaterial(materialId);
        fillBoxOfMaterial(*mesh, materialId);
        mesh->getTripod()->setRelativePosition(place.x, place.y, place.z);
        mesh->setUpdateTripodState(1);
        m_scene->getRootObject()->addChild(mesh);
        return mesh;
    }

    klRenderingCoreNULL* m_core = nullptr;
    klScene* m_scene = nullptr;
    std::vector<klMesh*> m_meshes;
    float m_angle = 0.0f;
};

void FrameStandard(benchmark::State& state)
{
    const auto meshCount = static_cast<int>(state.range(0));
    klFrameScene scene(meshCount, static_cast<int>(state.range(1)));
    scene.turnAndRender();
    const long long before = g_allocations.load();
    const int trackedBefore = klLLKMA::getHeapInfo()->numAllocs;
    long long frames = 0;
    for (auto _ : state) {
        scene.turnAndRender();
        ++frames;
    }
    state.counters["allocations_per_frame"]
        = static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames);
    state.counters["tracked_allocations_per_frame"]
        = static_cast<double>(klLLKMA::getHeapInfo()->numAllocs - trackedBefore)
        / static_cast<double>(frames);
    state.counters["meshes_listed"] = scene.meshesListed();
}

} // namespace

BENCHMARK(FrameStandard)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({10000, 1000})
    ->Unit(benchmark::kMillisecond);
