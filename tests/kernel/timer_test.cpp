#include <kelvane/kernel/kl_timer.h>

#include <support/debug_log.h>
#include <support/file_text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Records when each call of the callback began; written only by the timer thread.
struct CallLog {
    static constexpr int CAPACITY = 100000;
    std::vector<Clock::time_point> at = std::vector<Clock::time_point>(CAPACITY);
    std::atomic<int> count {0};
    klTimer* stopOnCall = nullptr; // the timer to stop from inside the first call
};

void record(void* log)
{
    auto* calls = static_cast<CallLog*>(log);
    const int n = calls->count.load();
    if (n < CallLog::CAPACITY)
        calls->at[n] = Clock::now();
    calls->count.store(n + 1);
    if (n == 0 && calls->stopOnCall != nullptr)
        calls->stopOnCall->stopTimer();
}

bool waitForCalls(const CallLog& calls, int atLeast)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (calls.count.load() < atLeast) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// The count a stopped timer keeps: unchanged a while later.
bool staysAt(const CallLog& calls, int count)
{
    std::this_thread::sleep_for(milliseconds(30));
    return calls.count.load() == count;
}

// Starts `timer` with a callback that stops it from inside its first call.
void startStoppingItself(klTimer& timer, CallLog& calls)
{
    calls.stopOnCall = &timer;
    timer.setTimerParams(500, &record, &calls);
    timer.startTimer();
}

} // namespace

TEST(TimerThreaded, CallsNoSoonerThanItsPeriodAndWithoutKeepingACoreBusy)
{
    const struct {
        std::uint32_t period;
        milliseconds run;
        double largestCpuShare; // of the wall time, for the whole process
    } cases[] = {
        {0, milliseconds(50), 1.5}, // a call on every poll past one microsecond: it may spin
        {2000, milliseconds(300), 0.5},
        {20000, milliseconds(400), 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        CallLog calls;
        klTimer timer;
        timer.setTimerParams(c.period, &record, &calls);

        const std::clock_t cpuBefore = std::clock();
        const auto started = Clock::now();
        timer.startTimer();
        std::this_thread::sleep_for(c.run);
        timer.stopTimer();
        const double wall = std::chrono::duration<double>(Clock::now() - started).count();
        const double cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;

        const int count = std::min(calls.count.load(), CallLog::CAPACITY);
        ASSERT_GE(count, 3);
        std::vector<Clock::duration> intervals;
        for (int i = 1; i < count; ++i)
            intervals.push_back(calls.at[i] - calls.at[i - 1]);
        std::sort(intervals.begin(), intervals.end());
        EXPECT_GE(intervals.front(), microseconds(std::max<std::uint32_t>(c.period, 1)));
        if (c.period > 0) {
            // A noisy machine delays calls now and then, but never brings one forward.
            EXPECT_LE(count, wall * 1e6 / c.period + 1);
            EXPECT_LT(intervals[intervals.size() / 2], 3 * microseconds(c.period) + milliseconds(5));
        }
        EXPECT_LT(cpu, c.largestCpuShare * wall);
    }
}

TEST(TimerThreaded, StopEndsTheCallsAndStartBeginsThemAgain)
{
    klTestLog::startWithEveryLevel();
    CallLog calls;
    klTimer timer;
    timer.setTimerParams(1000, &record, &calls);

    testing::internal::CaptureStderr();
    timer.startTimer();
    timer.startTimer(); // already running: no second thread
    const std::string debugger = testing::internal::GetCapturedStderr();
    // A debug-level line, to the file and to the debugger output.
    const std::string line = "<*>[DEBUG]#TIME#klTimer::startTimer(): timer thread creation success.#\n";
    EXPECT_EQ(maskLogTimes(klTestLog::text()), line);
    EXPECT_EQ(maskLogTimes(debugger), line);
    ASSERT_TRUE(waitForCalls(calls, 3));
    timer.stopTimer();
    const int afterFirstRun = calls.count.load();
    EXPECT_TRUE(staysAt(calls, afterFirstRun));
    timer.stopTimer();

    timer.startTimer();
    ASSERT_TRUE(waitForCalls(calls, afterFirstRun + 3));
    timer.stopTimer();
    EXPECT_TRUE(staysAt(calls, calls.count.load()));

    // Reading the log closed its file; the next line started it again.
    EXPECT_EQ(maskLogTimes(klTestLog::text()), line);
}

TEST(TimerThreaded, CallbackCanStopItsOwnTimer)
{
    CallLog calls;
    klTimer timer;
    startStoppingItself(timer, calls);
    ASSERT_TRUE(waitForCalls(calls, 1));
    EXPECT_TRUE(staysAt(calls, 1));

    // Started again from outside, it runs on until stopped, then stops as usual.
    timer.startTimer();
    ASSERT_TRUE(waitForCalls(calls, 4));
    timer.stopTimer();
    EXPECT_TRUE(staysAt(calls, calls.count.load()));

    // Stopped by its callback and never touched again: the destructor still ends it.
    CallLog second;
    {
        klTimer other;
        startStoppingItself(other, second);
        ASSERT_TRUE(waitForCalls(second, 1));
    }
    EXPECT_EQ(second.count.load(), 1);
}

TEST(Timer, WithoutParamsOrThreadNothingHappens)
{
    klTestLog::startWithEveryLevel();
    {
        klTimer neverStarted;
        neverStarted.stopTimer();
        neverStarted.stopTimer();
    }
    {
        klTimer withoutParams;
        withoutParams.startTimer();
        withoutParams.stopTimer();
    }
    EXPECT_EQ(klTestLog::text(), "");
}
