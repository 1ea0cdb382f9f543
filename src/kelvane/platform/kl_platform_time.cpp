#include <kelvane/platform/kl_platform.h>

#include <time.h>

#include <cstdio>
#include <cstring>

namespace klPlatform {

namespace {

std::int64_t nanoseconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// ctime's layout "Www Mmm dd hh:mm:ss yyyy" with its English names whatever locale the host
// chose: strftime's names follow the locale and change the length of the text. False when the
// year does not take four digits.
bool formatCtimeLayout(const tm& moment, char (&text)[26])
{
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[]
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int length = std::snprintf(text, sizeof text, "%s %s %2d %.2d:%.2d:%.2d %d",
        days[moment.tm_wday % 7], months[moment.tm_mon % 12], moment.tm_mday, moment.tm_hour, moment.tm_min,
        moment.tm_sec, moment.tm_year + 1900);
    return length == 24;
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
    // ctime itself is not thread-safe.
    const time_t now = time(nullptr);
    tm local {};
    if (localtime_r(&now, &local) == nullptr || !formatCtimeLayout(local, text))
        std::memcpy(text, "Thu Jan  1 00:00:00 1970", 25);
}

} // namespace klPlatform
