// Finding a material by id should cost the same with 10,000 materials as with 10. The walk of a
// list holding the same materials is the search the manager's index spares; compare the figures
// of the two sizes within one run.
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>

#include <support/kernel_creators.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace {

// Fills the manager with `count` materials and returns their ids in creation order.
std::vector<int> makeMaterials(int count)
{
    static const klKernelCreators creators;
    klMaterialManager* manager = klMaterialManager::getInstance();
    manager->destroyAllMaterials();
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(manager->createMaterial(nullptr));
    return ids;
}

// Visits the ids in a scattered order, so that lookups do not follow creation order.
std::size_t nextIndex(std::size_t index, std::size_t count)
{
    return (index + 7919) % count;
}

void lookupById(benchmark::State& state)
{
    const std::vector<int> ids = makeMaterials(static_cast<int>(state.range(0)));
    klMaterialManager* manager = klMaterialManager::getInstance();
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->getMaterial(ids[index]));
        index = nextIndex(index, ids.size());
    }
    manager->destroyAllMaterials();
}

void walkListById(benchmark::State& state)
{
    const std::vector<int> ids = makeMaterials(static_cast<int>(state.range(0)));
    klMaterialManager* manager = klMaterialManager::getInstance();
    klLinkedList list;
    for (const int id : ids)
        list.addNode(manager->getMaterial(id));
    std::size_t index = 0;
    for (auto _ : state) {
        const int id = ids[index];
        benchmark::DoNotOptimize(
            klFindListItem<klMaterial>(list, [id](const klMaterial* m) { return m->getMaterialId() == id; }));
        index = nextIndex(index, ids.size());
    }
    manager->destroyAllMaterials();
}

} // namespace

BENCHMARK(lookupById)->Arg(10)->Arg(10000);
BENCHMARK(walkListById)->Arg(10)->Arg(10000);
