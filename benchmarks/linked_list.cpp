// Appending to a list and erasing during a walk should cost the same per node whatever the
// length of the list. Compare the per-node figures of the two sizes within one run.
#include <kelvane/kernel/kl_linked_list.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void fill(klLinkedList& list, int count)
{
    for (int i = 0; i < count; ++i)
        list.addNode(reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1)));
}

void reportPerNode(benchmark::State& state, int nodes)
{
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(nodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void appendNodes(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    klLinkedList list;
    for (auto _ : state) {
        fill(list, count);
        state.PauseTiming();
        list.eraseList();
        state.ResumeTiming();
    }
    reportPerNode(state, count);
}

// Walks the whole list and erases every second node, so each step is half erasures.
void eraseDuringWalk(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    klLinkedList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.eraseList();
        fill(list, count);
        state.ResumeTiming();
        bool erase = false;
        for (list.setIterator(0); list.getIterator() != nullptr; erase = !erase) {
            if (erase)
                list.eraseIteratorNode();
            else
                list.incIterator();
        }
        benchmark::DoNotOptimize(list.getLastNode());
    }
    reportPerNode(state, count);
}

// The same walk without erasing: what following the nodes alone costs once the list outgrows
// the caches.
void walkOnly(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    klLinkedList list;
    fill(list, count);
    for (auto _ : state) {
        for (list.setIterator(0); list.getIterator() != nullptr; list.incIterator())
            benchmark::DoNotOptimize(list.getIteratorData());
    }
    reportPerNode(state, count);
}

} // namespace

BENCHMARK(appendNodes)->Arg(1000)->Arg(100000);
BENCHMARK(eraseDuringWalk)->Arg(1000)->Arg(100000);
BENCHMARK(walkOnly)->Arg(1000)->Arg(100000);
