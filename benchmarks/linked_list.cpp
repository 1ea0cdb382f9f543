// Appending to a list and erasing during a walk should cost the same per node whatever the
// length of the list. Compare the per-node figures of the two sizes within one run.
//
// The list's own steps are O(1) per node: an append goes after the last node, and the cursor
// knows the node before it. What grows with the length is memory, which two more runs show:
// - plainHeap*: the same nodes and steps on a bare list from the C heap, without the tracker.
//   Its erasing walk grows from the short list to the long one as well: the nodes and the
//   heap's own bookkeeping outgrow the caches.
// - eraseDuringWalkBesideLiveBlocks: a short list while other tracked blocks make up the long
//   list's count, so the tracker's buckets hold as many records as under the long list. Were
//   the search through a bucket the cost, this would be as slow per node as the long list; it
//   stays with the short one, whose nodes and buckets still fit the caches.
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_llkma.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int LONG_LIST = 100000;

void* itemOf(int i)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1));
}

void fill(klLinkedList& list, int count)
{
    for (int i = 0; i < count; ++i)
        list.addNode(itemOf(i));
}

void reportPerNode(benchmark::State& state, int nodes)
{
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(nodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The walk that erases every second node, so each step is half erasures.
void eraseEverySecond(klLinkedList& list)
{
    bool erase = false;
    for (list.setIterator(0); list.getIterator() != nullptr; erase = !erase) {
        if (erase)
            list.eraseIteratorNode();
        else
            list.incIterator();
    }
    benchmark::DoNotOptimize(list.getLastNode());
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

void eraseDuringWalk(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    klLinkedList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.eraseList();
        fill(list, count);
        state.ResumeTiming();
        eraseEverySecond(list);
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

// The erasing walk of a short list while tracked blocks of a node's size make up the rest of
// the long list's count.
void eraseDuringWalkBesideLiveBlocks(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<void*> others(static_cast<std::size_t>(LONG_LIST - count));
    for (void*& block : others)
        block = KL_HEAP_ALLOC(sizeof(klLinkedListNode));
    klLinkedList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.eraseList();
        fill(list, count);
        state.ResumeTiming();
        eraseEverySecond(list);
    }
    list.eraseList();
    for (void* block : others)
        KL_HEAP_FREE(block);
    reportPerNode(state, count);
}

// A bare list of the same nodes on the C heap, taking the same steps as `klLinkedList`: append
// after the last node, and erase at a cursor that knows the node before it.
class PlainList {
public:
    PlainList() = default;
    PlainList(const PlainList&) = delete;
    PlainList& operator=(const PlainList&) = delete;
    ~PlainList() { clear(); }

    void append(void* data)
    {
        auto* node = static_cast<klLinkedListNode*>(std::calloc(1, sizeof(klLinkedListNode)));
        if (node == nullptr)
            return;
        node->data = data;
        (m_last != nullptr ? m_last->next : m_head) = node;
        m_last = node;
    }

    void eraseEverySecond()
    {
        klLinkedListNode* before = nullptr;
        klLinkedListNode* cursor = m_head;
        for (bool erase = false; cursor != nullptr; erase = !erase) {
            if (!erase) {
                before = cursor;
                cursor = cursor->next;
                continue;
            }
            klLinkedListNode* next = cursor->next;
            (before != nullptr ? before->next : m_head) = next;
            if (m_last == cursor)
                m_last = before;
            std::free(cursor);
            cursor = next;
        }
        benchmark::DoNotOptimize(m_last);
    }

    void clear()
    {
        while (m_head != nullptr) {
            klLinkedListNode* next = m_head->next;
            std::free(m_head);
            m_head = next;
        }
        m_last = nullptr;
    }

private:
    klLinkedListNode* m_head = nullptr;
    klLinkedListNode* m_last = nullptr;
};

void plainHeapAppendNodes(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    PlainList list;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            list.append(itemOf(i));
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    reportPerNode(state, count);
}

void plainHeapEraseDuringWalk(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    PlainList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.clear();
        for (int i = 0; i < count; ++i)
            list.append(itemOf(i));
        state.ResumeTiming();
        list.eraseEverySecond();
    }
    reportPerNode(state, count);
}

} // namespace

BENCHMARK(appendNodes)->Arg(1000)->Arg(LONG_LIST);
BENCHMARK(eraseDuringWalk)->Arg(1000)->Arg(LONG_LIST);
BENCHMARK(walkOnly)->Arg(1000)->Arg(LONG_LIST);
BENCHMARK(eraseDuringWalkBesideLiveBlocks)->Arg(1000);
BENCHMARK(plainHeapAppendNodes)->Arg(1000)->Arg(LONG_LIST);
BENCHMARK(plainHeapEraseDuringWalk)->Arg(1000)->Arg(LONG_LIST);
