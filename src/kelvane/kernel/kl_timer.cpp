#include <kelvane/kernel/kl_timer.h>

#include <kelvane/kernel/kl_trace_manager.h>

#include <algorithm>

namespace {

// The system's sleep overshoots by some tens of microseconds, so the thread wakes this long
// before the period is over and yields from poll to poll for the rest of it.
constexpr std::int64_t WAKE_AHEAD_MICROSECONDS = 100;
// The longest sleep between polls: how soon a stop request is seen during a long period.
constexpr std::int64_t LONGEST_SLEEP_MICROSECONDS = 1000;

// The timer whose callback the current thread runs; a thread cannot wait for itself.
thread_local const klTimer* t_timerOfThisThread = nullptr;

// Whole microseconds between two counts, truncated, without overflowing on long intervals.
std::int64_t elapsedMicroseconds(std::int64_t from, std::int64_t to, std::int64_t frequency)
{
    const std::int64_t ticks = to - from;
    return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

void waitForNextPoll(std::int64_t microsecondsToGo)
{
    if (microsecondsToGo <= WAKE_AHEAD_MICROSECONDS) {
        klPlatform::threadYield();
        return;
    }
    klPlatform::threadSleepMicroseconds(
        std::min(microsecondsToGo - WAKE_AHEAD_MICROSECONDS, LONGEST_SLEEP_MICROSECONDS));
}

} // namespace

klTimer::~klTimer()
{
    stopTimer();
}

void klTimer::setTimerParams(std::uint32_t periodMicroseconds, Callback callback, void* argument)
{
    m_period = periodMicroseconds;
    m_callback = callback;
    m_callbackArgument = argument;
    m_paramsSet = 1;
}

void klTimer::startTimer()
{
    if (isOwnThread() || m_paramsSet == 0)
        return;
    if (m_threadHandle != 0) {
        if (m_stopRequested.load(std::memory_order_acquire) == 0)
            return;
        joinThread(); // stopped by its own callback: its thread is ending or has ended
    }

    m_runCallback = m_callback;
    m_runArgument = m_callbackArgument;
    m_runPeriod = m_period;
    m_stopRequested.store(0, std::memory_order_release);
    m_threadHandle = klPlatform::threadCreate(&klTimer::timerThread, this);
    if (m_threadHandle == 0) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klTimer::startTimer(): timer thread creation failed.");
        return;
    }
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTimer::startTimer(): timer thread creation success.");
}

void klTimer::stopTimer()
{
    if (isOwnThread()) {
        m_stopRequested.store(1, std::memory_order_release);
        return;
    }
    if (m_threadHandle == 0)
        return;
    m_stopRequested.store(1, std::memory_order_release);
    joinThread();
}

void* klTimer::timerThread(void* timer)
{
    auto* self = static_cast<klTimer*>(timer);
    t_timerOfThisThread = self;
    self->runLoop();
    t_timerOfThisThread = nullptr;
    return nullptr;
}

void klTimer::runLoop()
{
    const std::int64_t frequency = klPlatform::performanceFrequency();
    std::int64_t intervalStart = klPlatform::performanceCounter();
    const auto period = static_cast<std::int64_t>(m_runPeriod);

    while (m_stopRequested.load(std::memory_order_acquire) == 0) {
        const std::int64_t elapsed
            = elapsedMicroseconds(intervalStart, klPlatform::performanceCounter(), frequency);
        if (elapsed > period) {
            if (m_runCallback != nullptr)
                m_runCallback(m_runArgument);
            intervalStart = klPlatform::performanceCounter();
        }
        waitForNextPoll(period + 1 - elapsed);
    }
}

bool klTimer::isOwnThread() const
{
    return t_timerOfThisThread == this;
}

void klTimer::joinThread()
{
    klPlatform::threadJoin(m_threadHandle);
    m_threadHandle = 0;
}
