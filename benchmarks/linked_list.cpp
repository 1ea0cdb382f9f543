// Appending to a list and erasing during a walk should cost the same per node whatever the
// length of the list. Compare the per-node figures of the two sizes within one run.
//
// The list's own steps are O(1) per node: an append goes after the last node, and the cursor
// knows the node before it. What grows with the length is memory, which two more runs show:
// - <PlainList>: the same nodes and steps on a bare list from the C heap, without the tracker.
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

// The kernel's list, with the steps the runs time.
class TrackedList {
public:
    void append(void* data) { m_list.addNode(data); }

    // The walk that erases every second node, so each step is half erasures.
    void eraseEverySecond()
    {
        bool erase = false;
        for (m_list.setIterator(0); m_list.getIterator() != nullptr; erase = !erase) {
            if (erase)
                m_list.eraseIteratorNode();
            else
                m_list.incIterator();
        }
        benchmark::DoNotOptimize(m_list.getLastNode());
    }

    void clear() { m_list.eraseList(); }

    klLinkedList& list() { return m_list; }

private:
    klLinkedList m_list;
};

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

template <class List> void fill(List& list, int count)
{
    for (int i = 0; i < count; ++i)
        list.append(itemOf(i));
}

void reportPerNode(benchmark::State& state, int nodes)
{
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(nodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class List> void appendNodes(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    List list;
    for (auto _ : state) {
        fill(list, count);
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    reportPerNode(state, count);
}

template <class List> void timeEraseDuringWalk(benchmark::State& state, int count)
{
    List list;
    for (auto _ : state) {
        state.PauseTiming();
        list.clear();
        fill(list, count);
        state.ResumeTiming();
        list.eraseEverySecond();
    }
    reportPerNode(state, count);
}

template <class List> void eraseDuringWalk(benchmark::State& state)
{
    timeEraseDuringWalk<List>(state, static_cast<int>(state.range(0)));
}

// The erasing walk of a short list while tracked blocks of a node's size make up the rest of
// the long list's count.
void eraseDuringWalkBesideLiveBlocks(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<void*> others(static_cast<std::size_t>(LONG_LIST - count));
    for (void*& block : others)
        block = KL_HEAP_ALLOC(sizeof(klLinkedListNode));
    timeEraseDuringWalk<TrackedList>(state, count);
    for (void* block : others)
        KL_HEAP_FREE(block);
}

// The same walk without erasing: what following the nodes alone costs once the list outgrows
// the caches.
void walkOnly(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TrackedList tracked;
    fill(tracked, count);
    klLinkedList& list = tracked.list();
    for (auto _ : state) {
        for (list.setIterator(0); list.getIterator() != nullptr; list.incIterator())
            benchmark::DoNotOptimize(list.getIteratorData());
    }
    reportPerNode(state, count);
}

} // namespace

BENCHMARK(appendNodes<TrackedList>)->Arg(1000)->Arg(LONG_LIST);
BENCHMARK(eraseDuringWalk<TrackedList>)->Arg(1000)->Arg(LONG_LIST);
BENCHMARK(walkOnly)->Arg(1000)->Arg(LONG_LIST);
BENCHMARK(eraseDuringWalkBesideLiveBlocks)->Arg(1000);
BENCHMARK(appendNodes<PlainList>)->Arg(1000)->Arg(LONG_LIST);
BENCHMARK(eraseDuringWalk<PlainList>)->Arg(1000)->Arg(LONG_LIST);
