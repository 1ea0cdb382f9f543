#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/platform/kl_platform.h>

#include <atomic>

/// One slot of the thread table, and the handle that `klThreadManager::createThread` gives out.
/// It stays valid for the life of the process; once its thread has ended it may be handed out
/// again for another thread.
class KL_API klThread {
public:
    /// The system handle of the thread running in this slot, or 0 when the slot is free or its
    /// thread is still being started. The handle is detached: nobody can wait for it.
    klPlatform::klThreadHandle getHandle() const { return m_handle.load(std::memory_order_acquire); }

private:
    friend class klThreadManager;

    std::atomic<int> m_state {0};
    std::atomic<klPlatform::klThreadHandle> m_handle {0};
};

/// What a thread of the manager runs, and the slot it frees when it ends. Made on the tracked
/// heap by `createThread` and released by the thread itself once `function` has returned.
struct klThreadStartRecord {
    klPlatform::klThreadFunction function;
    void* argument;
    int slotIndex;
};

/// The worker threads of the kernel, drawn from a process-wide table of `MAX_THREADS` slots.
/// A thread holds its slot while its function runs and frees it when the function returns.
/// There is no join, wait or kill: a thread ends when its function does. Safe to call from any
/// thread.
class KL_API klThreadManager {
public:
    static constexpr int MAX_THREADS = 100;

    /// The process-wide manager, with an empty table on first use.
    static klThreadManager* getInstance();

    /// Runs `function(argument)` on a new thread; its result is ignored. Returns the thread's slot,
    /// or NULL when `function` is NULL or all slots are taken (nothing is logged), when the start
    /// record cannot be allocated or when the system refuses the thread (both logged). A failure
    /// leaves the table and the heap as they were.
    klThread* createThread(klPlatform::klThreadFunction function, void* argument);

    /// Gives up the rest of the calling thread's time slice.
    static void threadYield();
    /// Sleeps the calling thread for at least `milliseconds`.
    static void threadSleep(int milliseconds);

    klThreadManager(const klThreadManager&) = delete;
    klThreadManager& operator=(const klThreadManager&) = delete;

private:
    klThreadManager() = default;

    int claimFreeSlot();
    void releaseSlot(int index);
    void publishHandle(int index, klPlatform::klThreadHandle handle);
    void endOfThread(int index);
    static void* threadStart(void* startRecord);

    klThread m_slots[MAX_THREADS];
};
