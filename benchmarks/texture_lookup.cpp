// Finding a texture by id should cost the same with 10,000 textures as with 10. The walk of a
// list holding the same textures is the search the manager's index spares; compare the figures
// of the two sizes within one run.
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <support/kernel_creators.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace {

klTextureManager& manager()
{
    return *klTextureManager::getInstance();
}

// Fills a fresh manager with `count` empty textures and returns their ids in creation order.
std::vector<int> makeTextures(int count)
{
    static const klKernelCreators creators;
    manager()._startup();
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(manager()
                          .createTexture(0, 0, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP)
                          ->getTextureID());
    return ids;
}

void destroyTextures()
{
    manager()._setForceTextureDestroyingState(1);
    manager()._shutdown();
}

// Visits the ids in a scattered order, so that lookups do not follow creation order.
std::size_t nextIndex(std::size_t index, std::size_t count)
{
    return (index + 7919) % count;
}

void lookupById(benchmark::State& state)
{
    const std::vector<int> ids = makeTextures(static_cast<int>(state.range(0)));
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager().getTexture(ids[index]));
        index = nextIndex(index, ids.size());
    }
    destroyTextures();
}

void walkListById(benchmark::State& state)
{
    const std::vector<int> ids = makeTextures(static_cast<int>(state.range(0)));
    klLinkedList list;
    for (const int id : ids)
        list.addNode(manager().getTexture(id));
    std::size_t index = 0;
    for (auto _ : state) {
        const int id = ids[index];
        benchmark::DoNotOptimize(
            klFindListItem<klTexture>(list, [id](const klTexture* t) { return t->getTextureID() == id; }));
        index = nextIndex(index, ids.size());
    }
    destroyTextures();
}

} // namespace

BENCHMARK(lookupById)->Arg(10)->Arg(10000);
BENCHMARK(walkListById)->Arg(10)->Arg(10000);
