#include <kelvane/kernel/kl_thread_manager.h>

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_trace_manager.h>

#include <new>
#include <type_traits>

namespace {

// A slot passes through these states. Only its creator and its own thread move it away from
// STARTING or RUNNING, and a slot is claimed only while FREE, so a thread that ends while its
// creator is still inside `createThread` can never free a slot that someone else has claimed.
constexpr int SLOT_FREE = 0;
constexpr int SLOT_STARTING = 1; // claimed; the handle is not known yet
constexpr int SLOT_RUNNING = 2; // the handle is published
constexpr int SLOT_ENDED_WHILE_STARTING = 3; // the thread ended first; the creator frees the slot

} // namespace

// The manager lives in static storage and must outlast any detached thread that is still on
// its way out at process exit, so it has nothing to destroy.
static_assert(std::is_trivially_destructible_v<klThread>);

klThreadManager* klThreadManager::getInstance()
{
    static klThreadManager instance;
    return &instance;
}

klThread* klThreadManager::createThread(klPlatform::klThreadFunction function, void* argument)
{
    if (function == nullptr)
        return nullptr;
    const int index = claimFreeSlot();
    if (index < 0)
        return nullptr;

    void* block = KL_HEAP_ALLOC(sizeof(klThreadStartRecord));
    if (block == nullptr) {
        releaseSlot(index);
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klThreadManager::createThread(): create thread failed - Out of memory.");
        return nullptr;
    }
    auto* record = new (block) klThreadStartRecord {function, argument, index};

    const klPlatform::klThreadHandle handle = klPlatform::threadCreate(&klThreadManager::threadStart, record);
    if (handle == 0) {
        KL_HEAP_FREE(block);
        releaseSlot(index);
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klThreadManager::createThread(): create thread failed - System error.");
        return nullptr;
    }

    // Nobody joins a manager thread, so its resources go back to the system when it ends.
    klPlatform::threadDetach(handle);
    publishHandle(index, handle);
    return &m_slots[index];
}

void klThreadManager::threadYield()
{
    klPlatform::threadYield();
}

void klThreadManager::threadSleep(int milliseconds)
{
    klPlatform::threadSleep(milliseconds);
}

int klThreadManager::claimFreeSlot()
{
    for (int index = 0; index < MAX_THREADS; ++index) {
        int expected = SLOT_FREE;
        if (m_slots[index].m_state.compare_exchange_strong(
                expected, SLOT_STARTING, std::memory_order_acq_rel))
            return index;
    }
    return -1;
}

void klThreadManager::releaseSlot(int index)
{
    m_slots[index].m_handle.store(0, std::memory_order_relaxed);
    m_slots[index].m_state.store(SLOT_FREE, std::memory_order_release);
}

void klThreadManager::publishHandle(int index, klPlatform::klThreadHandle handle)
{
    klThread& slot = m_slots[index];
    slot.m_handle.store(handle, std::memory_order_release);
    int expected = SLOT_STARTING;
    if (!slot.m_state.compare_exchange_strong(expected, SLOT_RUNNING, std::memory_order_acq_rel))
        releaseSlot(index); // the thread has already ended and left the slot to us
}

void klThreadManager::endOfThread(int index)
{
    int expected = SLOT_STARTING;
    if (m_slots[index].m_state.compare_exchange_strong(
            expected, SLOT_ENDED_WHILE_STARTING, std::memory_order_acq_rel))
        return; // the creator has not published the handle yet and frees the slot itself
    releaseSlot(index);
}

void* klThreadManager::threadStart(void* startRecord)
{
    auto* record = static_cast<klThreadStartRecord*>(startRecord);
    const klThreadStartRecord run = *record;
    run.function(run.argument);
    // The record goes first, so that a free slot means its thread has given back all it took.
    KL_HEAP_FREE(record);
    getInstance()->endOfThread(run.slotIndex);
    return nullptr;
}
