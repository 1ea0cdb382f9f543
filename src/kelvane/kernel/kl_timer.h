#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/platform/kl_platform.h>

#include <atomic>
#include <cstdint>

/// Calls a host callback periodically on a thread of its own.
///
/// The callback runs concurrently with the host's thread and must guard whatever it shares.
/// The period counts from the end of one call to the first moment it is exceeded, so the time
/// the callback takes adds to the interval. Between polls the thread sleeps, waking shortly
/// before the period is over, so a timer does not keep a core busy.
///
/// Start, stop and the parameters belong to one controlling thread at a time; the callback may
/// also stop its own timer. A timer must not be destroyed from its own callback.
class KL_API klTimer {
public:
    using Callback = void (*)(void*);

    klTimer() = default;
    /// Runs `stopTimer`.
    ~klTimer();
    klTimer(const klTimer&) = delete;
    klTimer& operator=(const klTimer&) = delete;

    /// The period in microseconds, and the callback with its argument (a NULL callback makes the
    /// thread run without calling anything). A running timer keeps the parameters it was started
    /// with until it is stopped and started again.
    void setTimerParams(std::uint32_t periodMicroseconds, Callback callback, void* argument);

    /// Starts the timer thread when the parameters are set and no timer thread runs; otherwise
    /// does nothing. A timer stopped by its own callback is started afresh once its old thread
    /// has ended, which this call waits for; called from that callback itself, it does nothing,
    /// since the timer thread still runs. Logs whether the thread could be created.
    void startTimer();

    /// Ends the timer thread, waiting for it, so that no call of the callback is under way or
    /// still to come when this returns. Called from the timer's own callback, it only asks the
    /// thread to leave its loop once the callback returns, since a thread cannot wait for
    /// itself; the ended thread is then waited for and released by the next `startTimer` or
    /// `stopTimer` from another thread, or by the destructor. Without a thread it does nothing.
    void stopTimer();

private:
    static void* timerThread(void* timer);
    void runLoop();
    bool isOwnThread() const;
    void joinThread();

    klPlatform::klThreadHandle m_threadHandle = 0;
    Callback m_callback = nullptr;
    void* m_callbackArgument = nullptr;
    std::uint32_t m_period = 0;
    int m_paramsSet = 0;

    // What the running thread uses: copied from the parameters when it starts.
    Callback m_runCallback = nullptr;
    void* m_runArgument = nullptr;
    std::uint32_t m_runPeriod = 0;
    std::atomic<int> m_stopRequested {0};
};
