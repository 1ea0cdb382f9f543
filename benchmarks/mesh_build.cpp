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

#include "box_mesh.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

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
