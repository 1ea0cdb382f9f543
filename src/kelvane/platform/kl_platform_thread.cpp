/*
 * Wraps POSIX threads in handles where 0 means no thread: threadCreate returns it on failure, and
 * join and detach skip it. A created thread is either joined or detached, once.
 */
#include <kelvane/platform/kl_platform.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>

namespace klPlatform {

static_assert(sizeof(pthread_t) <= sizeof(klThreadHandle), "a thread id must fit its handle");

klThreadHandle threadCreate(klThreadFunction function, void* argument)
{
    pthread_t thread {};
    if (pthread_create(&thread, nullptr, function, argument) != 0)
        return 0;
    return static_cast<klThreadHandle>(thread);
}

void threadJoin(klThreadHandle thread)
{
    if (thread != 0)
        pthread_join(static_cast<pthread_t>(thread), nullptr);
}

void threadJoinAll(const klThreadHandle* threads, int count)
{
    for (int i = 0; i < count; ++i)
        threadJoin(threads[i]);
}

void threadDetach(klThreadHandle thread)
{
    if (thread != 0)
        pthread_detach(static_cast<pthread_t>(thread));
}

void threadYield()
{
    sched_yield();
}

void threadSleepMicroseconds(std::int64_t microseconds)
{
    if (microseconds <= 0) {
        sched_yield();
        return;
    }
    // 1500000 microseconds become 1 second and 500000000 nanoseconds; the remainder keeps the
    // second field below one billion, as nanosleep requires.
    timespec rest {
        static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
    // A signal interrupts the sleep and leaves the unslept time in rest, so the next round sleeps
    // only that.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) { }
}

void threadSleep(int milliseconds)
{
    // Widened before the multiplication: 3000000 ms times 1000 exceeds a 32-bit int.
    threadSleepMicroseconds(static_cast<std::int64_t>(milliseconds) * 1000);
}

} // namespace klPlatform
