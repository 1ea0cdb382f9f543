/*
 * Gathers small helpers that hold little state between calls: two atomic counters that hand out
 * ids, the origin of the frame clock and the three values of one stopwatch. The stopwatch needs
 * its calls in order: a start stores a count, and the delta call stores the stop itself before
 * subtracting. The power-of-two and file-name helpers build on one another, so a change to the
 * smaller or greater search also moves the nearest one, and the extension lookup decides whether
 * an extension gets appended.
 */
#include <kelvane/kernel/kl_misc.h>

#include <kelvane/kernel/kl_file.h>
#include <kelvane/platform/kl_platform.h>
#include <kelvane/platform/kl_random.h>

#include <algorithm>
#include <atomic>
#include <cstring>

// Ids ------------------------------------------------------------------------------------------

namespace {

std::atomic<int> g_nextGlobalId {1};
// Holds the last id given out, not the next one, so it begins one below the first host id.
std::atomic<int> g_lastObjectType {KL_OBJECT_FIRST_HOST_TYPE - 1};

} // namespace

int klGlobalIdGenerator()
{
    // Relaxed order is enough because only the uniqueness of the number matters; no other data is
    // published through the counter.
    return g_nextGlobalId.fetch_add(1, std::memory_order_relaxed);
}

KL_OBJECT_TYPE klGenNewObjectType()
{
    // fetch_add gives the value before the addition, hence the + 1: the first call reads 50,
    // stores 51 and returns 51.
    return static_cast<KL_OBJECT_TYPE>(g_lastObjectType.fetch_add(1, std::memory_order_relaxed) + 1);
}

// Clocks ---------------------------------------------------------------------------------------

std::uint32_t klGetMilliseconds()
{
    const std::uint64_t now = klPlatform::milliseconds();
    // The origin is the first reading itself, so the first call gives exactly 0.
    static const std::uint64_t origin = now;
    // The subtraction is done in 64 bits and only its result is cut to 32, which gives the wrap at
    // 2^32.
    return static_cast<std::uint32_t>(now - origin);
}

std::uint32_t klGetTimeStamp()
{
    return static_cast<std::uint32_t>(klPlatform::tickCount());
}

namespace {

// Read at load time as well, so that a delta taken before the first init divides by a real
// frequency.
std::int64_t g_timerFrequency = klPlatform::performanceFrequency();
std::int64_t g_timerStart = 0;
std::int64_t g_timerStop = 0;

} // namespace

void klInitHighPrecisionTimer()
{
    g_timerFrequency = klPlatform::performanceFrequency();
    g_timerStart = 0;
    g_timerStop = 0;
}

void klStartHighPrecisionTimer()
{
    g_timerStart = klPlatform::performanceCounter();
}

void klStopHighPrecisionTimer()
{
    g_timerStop = klPlatform::performanceCounter();
}

double klGetHighPrecisionTimerDeltaTime()
{
    klStopHighPrecisionTimer();
    // The counts are subtracted as integers before the conversion, so large counter values lose no
    // precision. With 10,000,000 counts per second, a difference of 25,000 gives 2.5 ms.
    return static_cast<double>(g_timerStop - g_timerStart) * 1000.0 / static_cast<double>(g_timerFrequency);
}

// Random numbers -------------------------------------------------------------------------------

int klIntRandomNumber(int a, int b)
{
    if (a == b)
        return a;
    const std::int64_t low = std::min(a, b);
    // Worked out in 64 bits, since the distance between two ints can exceed an int. For 5 and 2,
    // low is 2 and span is 4, so a draw of 7 gives 2 + 7 % 4 = 5.
    const std::int64_t span = static_cast<std::int64_t>(std::max(a, b)) - low + 1;
    return static_cast<int>(low + klRand() % span);
}

float klFloatRandomNumber(float a, float b)
{
    constexpr float inverseRandMax = 1.0f / static_cast<float>(KL_RAND_MAX);
    const float value = a + (b - a) * static_cast<float>(klRand()) * inverseRandMax;
    // Rounding at the top of the range can step one unit past the bound.
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

// Powers of two --------------------------------------------------------------------------------

namespace {

constexpr int kLargestIntPowerOf2 = 1 << 30;

} // namespace

int klIsPowerOf2(int n)
{
    // Unsigned, so that the lowest int wraps as the bit pattern does instead of overflowing.
    const auto bits = static_cast<std::uint32_t>(n);
    // Subtracting 1 flips the lowest set bit and the zeros below it, so the AND is zero only if no
    // higher bit is set: 8 & 7 is 0, but 6 & 5 is 4.
    return ((bits - 1) & bits) == 0 ? 1 : 0;
}

int klGetNearestGreaterPowerOf2(int n)
{
    if (n < 2)
        return 1;
    // Without this exit the loop would shift past 2^30, the largest power of two an int can hold.
    if (n > kLargestIntPowerOf2)
        return 0;
    int power = 1;
    while (power < n)
        power <<= 1;
    return power;
}

int klGetNearestSmallerPowerOf2(int n)
{
    if (n < 2)
        return 1;
    int power = 1;
    // For 8 the steps are 1 < 7, 2 < 6, then 4 < 4 fails, leaving 4; for 9, 4 < 5 still holds and
    // gives 8.
    while (power < n - power) // 2 * power < n, without overflowing
        power <<= 1;
    return power;
}

int klGetNearestPowerOf2(int n)
{
    if (n < 2)
        return 1;
    const int smaller = klGetNearestSmallerPowerOf2(n);
    const int greater = klGetNearestGreaterPowerOf2(n);
    if (greater == 0)
        return smaller;
    // The strict comparison sends ties upward: 6 lies 2 from both 4 and 8 and gives 8, while 5
    // gives 4.
    return n - smaller < greater - n ? smaller : greater;
}

// File names -----------------------------------------------------------------------------------

const char* klGetFilenameExtension(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const char* dot = std::strrchr(name, '.');
    return dot == nullptr ? nullptr : dot + 1;
}

char* klGetFilenameExtension(char* name)
{
    return const_cast<char*>(klGetFilenameExtension(static_cast<const char*>(name)));
}

namespace {

bool hasExtension(const char* name, const char* ext)
{
    const char* current = klGetFilenameExtension(name);
    return current != nullptr && std::strcmp(current, ext) == 0;
}

} // namespace

void klCheckFileExtension(char* name, const char* ext)
{
    if (name == nullptr || ext == nullptr || hasExtension(name, ext))
        return;
    std::strcat(name, ".");
    std::strcat(name, ext);
}

int klCheckFileExtension(char* name, std::size_t capacity, const char* ext)
{
    if (name == nullptr || ext == nullptr)
        return 0;
    if (hasExtension(name, ext))
        return 1;
    const std::size_t length = std::strlen(name);
    const std::size_t added = 1 + std::strlen(ext);
    // `added` counts the dot and the extension, and the last 1 is the terminator: "wall" with
    // "png" needs 4 + 4 + 1 = 9 bytes.
    if (length + added + 1 > capacity)
        return 0;
    name[length] = '.';
    // Copying `added` bytes takes the extension plus its terminator, because the dot is already
    // written.
    std::memcpy(name + length + 1, ext, added);
    return 1;
}

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool isDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void copyPart(char* target, std::size_t capacity, const char* begin, const char* end)
{
    if (target == nullptr)
        return;
    // Cuts the part to leave room for the terminator, so `capacity` must be at least 1.
    const std::size_t length = std::min(static_cast<std::size_t>(end - begin), capacity - 1);
    std::memcpy(target, begin, length);
    target[length] = '\0';
}

} // namespace

void klSplitPath(const char* path, char* drive, char* dir, char* fname, char* ext)
{
    if (path == nullptr)
        path = "";
    const char* const end = path + std::strlen(path);

    const char* dirBegin = path;
    if (isDriveLetter(path[0]) && path[1] == ':')
        dirBegin = path + 2;

    const char* nameBegin = dirBegin;
    for (const char* c = dirBegin; c != end; ++c) {
        if (isSeparator(*c))
            nameBegin = c + 1;
    }

    // Searching from the name onward keeps a dot in a folder from counting as the extension.
    // "C:/art.v2/wall.old.png" splits into "C:", "/art.v2/", "wall.old" and ".png"; without a dot
    // the extension is empty.
    const char* extBegin = end;
    for (const char* c = nameBegin; c != end; ++c) {
        if (*c == '.')
            extBegin = c;
    }

    copyPart(drive, KL_MAX_DRIVE, path, dirBegin);
    copyPart(dir, KL_MAX_DIR, dirBegin, nameBegin);
    copyPart(fname, KL_MAX_FNAME, nameBegin, extBegin);
    copyPart(ext, KL_MAX_EXT, extBegin, end);
}

std::uint32_t klGetCheckSum(const char* fileName)
{
    std::uint32_t sum = 0;
    const bool read = klReadFileBlocks(fileName, [&sum](const unsigned char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            sum += bytes[i];
    });
    // A read that fails midway may already have added bytes, so the partial sum is dropped.
    return read ? sum : 0;
}

// Memory ---------------------------------------------------------------------------------------

void klFastMemsetQUAD(void* dst, std::uint32_t value, int count)
{
    if (dst == nullptr || count < 1)
        return;
    auto* bytes = static_cast<unsigned char*>(dst);
    // Word by word through memcpy, which stays defined at any alignment and compiles to stores.
    for (int i = 0; i < count; ++i)
        std::memcpy(bytes + static_cast<std::size_t>(i) * sizeof value, &value, sizeof value);
}

void klFastMemcpyQUAD(void* dst, const void* src, int count)
{
    if (dst == nullptr || src == nullptr || count < 1)
        return;
    // memmove rather than memcpy, because the two ranges may overlap.
    std::memmove(dst, src, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
}
