// One frame of the mesh render path: meshes of 24 vertices and 12 faces, each with its own
// geometry, each turned and drawn as the standard engine's opaque pass draws it (the subset of
// its material, between setting and clearing its active light), on a started engine with the
// NULL core. The counter "allocations" is the number of tracked-heap allocations of the last
// frame, which must be 0.
//
// Arguments: the number of meshes; the number of materials they share out.
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>

#include "box_mesh.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void MeshRenderSubsetFrame(benchmark::State& state)
{
    KelvaneEngine::getInstance()->startup(0, nullptr);
    klRenderingCoreNULL core;
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<int> materials;
    for (int k = 0; k < state.range(1); ++k)
        materials.push_back(
            klMaterialManager::getInstance()->createMaterial(("material_" + std::to_string(k)).c_str()));
    std::vector<klMesh*> meshes(count);
    std::vector<int> materialOf(count);
    for (std::size_t k = 0; k < count; ++k) {
        klMesh*& mesh = meshes[k];
        mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        fillBox(*mesh);
        materialOf[k] = materials[k % materials.size()];
        mesh->getShader()->clearMaterialsList();
        mesh->getShader()->addMaterial(materialOf[k]);
        mesh->getTripod()->setRelativePosition(
            static_cast<float>(k % 100), static_cast<float>(k / 100), 0.0f);
        mesh->update();
    }
    int allocations = 0;
    for (auto _ : state) {
        const int before = klLLKMA::getHeapInfo()->numAllocs;
        for (std::size_t k = 0; k < count; ++k) {
            klMesh& mesh = *meshes[k];
            mesh.getTripod()->rotate(1.0f, 0.0f, 1.0f, 0.0f, KL_TRIPOD_SPACE_LOCAL);
            mesh.getTripod()->update(nullptr);
            mesh.setCurrentActiveLightObject(nullptr);
            mesh.renderSubset(materialOf[k], nullptr, 0);
            mesh.setCurrentActiveLightObject(nullptr);
        }
        allocations = klLLKMA::getHeapInfo()->numAllocs - before;
    }
    state.counters["allocations"] = allocations;
    for (klMesh* mesh : meshes)
        KL_TRACKED_DELETE(mesh);
    KelvaneEngine::getInstance()->shutdown();
}

} // namespace

BENCHMARK(MeshRenderSubsetFrame)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({10000, 1000})
    ->Unit(benchmark::kMillisecond);
