#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_thread_manager.h>

#include <support/debug_log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Holds its thread, and so its slot, until it is opened.
struct Gate {
    std::atomic<bool> open {false};
    std::atomic<bool> passed {false};
};

void* waitAtGate(void* gate)
{
    auto* g = static_cast<Gate*>(gate);
    while (!g->open.load())
        klThreadManager::threadSleep(1);
    g->passed = true;
    return nullptr;
}

void* countAndEnd(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
    return nullptr;
}

// A slot freed by an ending thread is free again only a moment after its function returned.
klThread* createWithin(Clock::duration limit, klPlatform::klThreadFunction function, void* argument)
{
    const auto deadline = Clock::now() + limit;
    klThread* thread = nullptr;
    while ((thread = klThreadManager::getInstance()->createThread(function, argument)) == nullptr
        && Clock::now() < deadline)
        std::this_thread::yield();
    return thread;
}

template <class Done> bool waitFor(Done done, Clock::duration limit = std::chrono::seconds(10))
{
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Threads that each hold their slot until released; whatever is still held is released and
// waited for at the end, so that no thread outlives the gates it reads.
class GatedThreads {
public:
    explicit GatedThreads(int capacity)
        : m_gates(capacity)
    {
    }
    // Latest first: a slot given back and handed out again is last in the list.
    ~GatedThreads()
    {
        for (int i = static_cast<int>(m_slots.size()) - 1; i >= 0; --i)
            release(i);
    }

    // Starts the next thread, retrying for up to `limit`; NULL when no slot came free.
    klThread* start(Clock::duration limit = Clock::duration::zero())
    {
        Gate& gate = m_gates.at(m_slots.size());
        klThread* slot = createWithin(limit, &waitAtGate, &gate);
        if (slot != nullptr)
            m_slots.push_back(slot);
        return slot;
    }

    // Opens the gate of thread `i` and waits until it has given its slot back.
    bool release(int i)
    {
        Gate& gate = m_gates[i];
        gate.open = true;
        return waitFor([&] { return gate.passed.load() && m_slots[i]->getHandle() == 0; });
    }

    const std::vector<klThread*>& slots() const { return m_slots; }

private:
    std::vector<Gate> m_gates;
    std::vector<klThread*> m_slots;
};

} // namespace

TEST(ThreadManagerThreaded, FullTableRefusesSilentlyUntilAThreadEnds)
{
    klTestLog::startWithEveryLevel();
    const int bytesBefore = klLLKMA::getHeapInfo()->currentBytes;
    {
        GatedThreads threads(klThreadManager::MAX_THREADS + 1);
        EXPECT_EQ(klThreadManager::getInstance()->createThread(nullptr, nullptr), nullptr);
        for (int i = 0; i < klThreadManager::MAX_THREADS; ++i)
            ASSERT_NE(threads.start(), nullptr) << "thread " << i;

        const std::set<klThread*> distinct(threads.slots().begin(), threads.slots().end());
        EXPECT_EQ(distinct.size(), threads.slots().size());
        for (const klThread* slot : threads.slots())
            EXPECT_NE(slot->getHandle(), 0u);
        // Each running thread holds its start record on the tracked heap.
        EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes - bytesBefore,
            static_cast<int>(klThreadManager::MAX_THREADS * sizeof(klThreadStartRecord)));

        EXPECT_EQ(threads.start(), nullptr);
        EXPECT_EQ(klTestLog::text(), "");

        // The one slot given back is the one the next thread gets.
        const int freed = 37;
        ASSERT_TRUE(threads.release(freed));
        EXPECT_EQ(threads.start(std::chrono::seconds(5)), threads.slots()[freed]);
    }
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, bytesBefore);
}

TEST(ThreadManagerThreaded, ThreadsThatEndAtOnceStillFreeTheirSlots)
{
    // Threads that end at once often end before their creator is back from `createThread`, and
    // several creators at a time make that likelier still. Any slot lost that way would stay
    // taken for good, so the whole table must be free again afterwards.
    constexpr int creators = 4;
    constexpr int threadsPerCreator = 2000;
    std::atomic<int> ended {0};
    std::atomic<int> refused {0};
    std::vector<std::thread> creating;
    for (int c = 0; c < creators; ++c)
        creating.emplace_back([&] {
            for (int i = 0; i < threadsPerCreator; ++i)
                if (createWithin(std::chrono::seconds(10), &countAndEnd, &ended) == nullptr)
                    ++refused;
        });
    for (std::thread& creator : creating)
        creator.join();
    ASSERT_EQ(refused.load(), 0);
    ASSERT_TRUE(waitFor([&] { return ended.load() == creators * threadsPerCreator; }));

    GatedThreads threads(klThreadManager::MAX_THREADS);
    for (int i = 0; i < klThreadManager::MAX_THREADS; ++i)
        ASSERT_NE(threads.start(std::chrono::seconds(5)), nullptr) << "slot lost after " << i << " threads";
}
