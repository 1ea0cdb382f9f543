#include <kelvane/math/kl_perlin_noise.h>

#include <benchmark/benchmark.h>

// One image of side state.range(0) with state.range(1) octaves: octaves past the one whose blocks
// shrink to a single cell must cost next to nothing.
static void BM_MakeNoise(benchmark::State& state)
{
    klPerlinNoise noise;
    const int side = static_cast<int>(state.range(0));
    noise.SetSize(side, side);
    noise.SetDetail(static_cast<int>(state.range(1)));
    for (auto _ : state)
        noise.MakeNoise();
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_MakeNoise)->Args({256, 5})->Args({256, 10})->Args({256, 20})->Args({1024, 10});
