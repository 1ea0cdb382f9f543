#include <kelvane/platform/kl_platform.h>

#include <time.h>

#include <cstring>

namespace klPlatform {

namespace {

std::int64_t nanoseconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

std::uint64_t milliseconds()
{
    return static_cast<std::uint64_t>(nanoseconds(CLOCK_MONOTONIC) / 1000000);
}

std::uint64_t tickCount()
{
    // CLOCK_BOOTTIME counts from the system's start, suspended time included.
    return static_cast<std::uint64_t>(nanoseconds(CLOCK_BOOTTIME) / 1000000);
}

std::int64_t performanceCounter()
{
    return nanoseconds(CLOCK_MONOTONIC);
}

std::int64_t performanceFrequency()
{
    return 1000000000;
}

void localTimeText(char (&text)[26])
{
    const time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    // The layout of ctime, which is not thread-safe: "Www Mmm dd hh:mm:ss yyyy".
    if (strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local) != 24)
        std::memcpy(text, "Thu Jan  1 00:00:00 1970", 25);
}

} // namespace klPlatform
