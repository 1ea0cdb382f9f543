// Making meshes of 24 vertices and 12 faces (a box whose sides each have their own 4 vertices),
// each with its own geometry, preprocessing them through their first update, and deleting them,
// on a started engine with the NULL core: one by one, and as the objects of a scene that the
// scene's update phase updates and whose destruction deletes them. The counter "bytes_per_mesh"
// is the tracked heap a mesh holds once updated.
//
// Argument: the number of meshes.
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void fillBox(klMesh& mesh)
{
    klMeshData& data = *mesh.m_pMeshData;
    data.m_numVertices = 24;
    data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, 24);
    data.m_numFaces = 12;
    data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 12);
    for (int side = 0; side < 6; ++side) {
        const int axis = side / 2;
        const float sign = side % 2 == 0 ? 1.0f : -1.0f;
        for (int corner = 0; corner < 4; ++corner) {
            float p[3];
            p[axis] = sign;
            p[(axis + 1) % 3] = corner & 1 ? 1.0f : -1.0f;
            p[(axis + 2) % 3] = corner & 2 ? 1.0f : -1.0f;
            data.m_pVertices[side * 4 + corner].position = klVector4(p[0], p[1], p[2], 1.0f);
        }
        const auto base = static_cast<std::uint32_t>(side * 4);
        data.m_pFaces[side * 2] = klMeshFace {{base, base + 1, base + 2}};
        data.m_pFaces[side * 2 + 1] = klMeshFace {{base + 2, base + 1, base + 3}};
    }
}

void MeshBuildUpdateDelete(benchmark::State& state)
{
    KelvaneEngine::getInstance()->startup(0, nullptr);
    klRenderingCoreNULL core;
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<klMesh*> meshes(count);
    double bytesPerMesh = 0.0;
    for (auto _ : state) {
        const int before = klLLKMA::getHeapInfo()->currentBytes;
        for (klMesh*& mesh : meshes) {
            mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
            fillBox(*mesh);
            mesh->update();
        }
        bytesPerMesh
            = static_cast<double>(klLLKMA::getHeapInfo()->currentBytes - before) / static_cast<double>(count);
        for (klMesh* mesh : meshes)
            KL_TRACKED_DELETE(mesh);
    }
    state.counters["bytes_per_mesh"] = bytesPerMesh;
    KelvaneEngine::getInstance()->shutdown();
}

void MeshSceneBuildUpdateDestroy(benchmark::State& state)
{
    KelvaneEngine::getInstance()->startup(0, nullptr);
    klRenderingCoreNULL core;
    klSceneManager& scenes = *klSceneManager::getInstance();
    const auto count = state.range(0);
    double bytesPerMesh = 0.0;
    for (auto _ : state) {
        const int before = klLLKMA::getHeapInfo()->currentBytes;
        klScene* scene = scenes.createScene(nullptr);
        const int empty = klLLKMA::getHeapInfo()->currentBytes;
        for (std::int64_t m = 0; m < count; ++m) {
            auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
            fillBox(*mesh);
            scenes.addObject(mesh, nullptr, scene);
        }
        scenes._buildScene(scene, KL_SCENE_PHASE_UPDATE);
        bytesPerMesh
            = static_cast<double>(klLLKMA::getHeapInfo()->currentBytes - empty) / static_cast<double>(count);
        scenes.destroyScene(scene);
        if (klLLKMA::getHeapInfo()->currentBytes != before)
            state.SkipWithError("the scene's destruction left tracked memory behind");
    }
    state.counters["bytes_per_mesh"] = bytesPerMesh;
    KelvaneEngine::getInstance()->shutdown();
}

} // namespace

BENCHMARK(MeshBuildUpdateDelete)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(MeshSceneBuildUpdateDestroy)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
