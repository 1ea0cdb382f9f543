// One heap_alloc and one heap_free per iteration while a fixed number of blocks stays live; the
// block freed is picked at random, so frees come in no particular order. The bare C heap runs
// the same pattern, to show which share of the time is the tracker's own.
//
// Arguments: the number of live blocks, then the largest block size; sizes are drawn evenly
// from 64 to that size (64 alone when it is 64).
#include <kelvane/kernel/kl_llkma.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct TrackedHeap {
    static void* alloc(int size) { return KL_HEAP_ALLOC(size); }
    static void release(void* block) { KL_HEAP_FREE(block); }
};

struct CHeap {
    static void* alloc(int size) { return std::calloc(static_cast<std::size_t>(size), 1); }
    static void release(void* block) { std::free(block); }
};

template <class Heap> void HeapAllocFreePair(benchmark::State& state)
{
    const auto live = static_cast<std::size_t>(state.range(0));
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> size(64, static_cast<int>(state.range(1)));

    // Drawn beforehand, so that the loop measures the heap and not the generator.
    constexpr std::size_t PLAN = 1 << 20;
    std::vector<std::size_t> victims(PLAN);
    std::vector<int> sizes(PLAN);
    std::uniform_int_distribution<std::size_t> victim(0, live - 1);
    for (std::size_t i = 0; i < PLAN; ++i) {
        victims[i] = victim(random);
        sizes[i] = size(random);
    }

    std::vector<void*> blocks(live);
    for (void*& block : blocks)
        block = Heap::alloc(size(random));

    std::size_t step = 0;
    for (auto _ : state) {
        void*& block = blocks[victims[step]];
        Heap::release(block);
        block = Heap::alloc(sizes[step]);
        benchmark::DoNotOptimize(block);
        step = (step + 1) & (PLAN - 1);
    }

    for (void* block : blocks)
        Heap::release(block);
}

void liveAndSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"live", "maxSize"});
    for (const int live : {1000, 200000})
        for (const int maxSize : {64, 256})
            benchmark->Args({live, maxSize});
}

} // namespace

BENCHMARK(HeapAllocFreePair<TrackedHeap>)->Apply(liveAndSizes);
BENCHMARK(HeapAllocFreePair<CHeap>)->Apply(liveAndSizes);
