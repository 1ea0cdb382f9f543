/*
 * Checks the kernel's small helpers: id sequences, powers of two, path handling, random numbers,
 * clocks, a file checksum and word-wise fill and copy. Many tests run a table of inputs with
 * expected results and use SCOPED_TRACE to name the failing row. The id and clock tests expect
 * counters that nothing has touched yet, so they rely on a fresh process. Random sequences are
 * checked by seeding, recording the draws and seeding again.
 */
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/platform/kl_random.h>

#include <support/file_bytes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Misc, IdSequencesStartWhereTheKernelTypesEnd)
{
    // Every test runs in a fresh process, so these are the first ids of the process.
    EXPECT_EQ(klGlobalIdGenerator(), 1);
    EXPECT_EQ(klGlobalIdGenerator(), 2);
    EXPECT_EQ(klGlobalIdGenerator(), 3);
    // Object types have a sequence of their own: the three ids drawn above do not move it, and it
    // starts at KL_OBJECT_FIRST_HOST_TYPE, above the built-in types.
    EXPECT_EQ(klGenNewObjectType(), 51);
    EXPECT_EQ(klGenNewObjectType(), KL_OBJECT_TYPE {52});
    static_assert(KL_OBJECT_MESH == 9 && KL_OBJECT_GRID_STRING == 49);
    static_assert(KL_OBJECT_GRID_STRING < KL_OBJECT_FIRST_HOST_TYPE);
}

TEST(MiscThreaded, IdsFromManyThreadsAreAllDistinct)
{
    constexpr int threads = 8;
    constexpr int perThread = 5000;
    std::vector<std::vector<int>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&ids, t] {
            for (int i = 0; i < perThread; ++i) {
                // Each worker appends only to its own inner vector, and the outer one has its full
                // size before the threads start, so no lock is needed.
                ids[t].push_back(klGlobalIdGenerator());
                klGenNewObjectType();
            }
        });
    }
    for (auto& worker : workers)
        worker.join();

    // A set drops duplicates, so 40000 entries mean distinct ids. With 1 as the smallest and 40000
    // as the largest there are no gaps either.
    std::set<int> all;
    for (const auto& list : ids)
        all.insert(list.begin(), list.end());
    ASSERT_EQ(all.size(), std::size_t {threads * perThread});
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), threads * perThread);
    // The object types were not collected, but a lost or doubled step among the 40000 draws would
    // shift this next value.
    EXPECT_EQ(klGenNewObjectType(), KL_OBJECT_FIRST_HOST_TYPE + threads * perThread);
}

TEST(Misc, PowersOfTwo)
{
    // A power here is a value with at most one bit set, so 0 and INT_MIN count too. "Greater" may
    // be n itself (8 gives 8), while "smaller" lies strictly below n (8 gives 4) but never goes
    // under 1. For 5 the distances are 3 to 8 and 1 to 4, so the nearest is 4. A greater power
    // that does not fit is given as 0, and the nearest then falls back to the smaller one.
    const struct {
        int n;
        int isPower;
        int greater;
        int smaller;
        int nearest;
    } cases[] = {
        {-5, 0, 1, 1, 1},
        {0, 1, 1, 1, 1},
        {1, 1, 1, 1, 1},
        {2, 1, 2, 1, 2},
        {3, 0, 4, 2, 4},
        {5, 0, 8, 4, 4},
        {6, 0, 8, 4, 8}, // a tie goes to the greater
        {7, 0, 8, 4, 8},
        {8, 1, 8, 4, 8},
        {9, 0, 16, 8, 8},
        {1000, 0, 1024, 512, 1024},
        {1 << 30, 1, 1 << 30, 1 << 29, 1 << 30},
        {(1 << 30) + 1, 0, 0, 1 << 30, 1 << 30}, // no greater power fits an int
        {INT_MAX, 0, 0, 1 << 30, 1 << 30},
        {INT_MIN, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(klIsPowerOf2(c.n), c.isPower);
        EXPECT_EQ(klGetNearestGreaterPowerOf2(c.n), c.greater);
        EXPECT_EQ(klGetNearestSmallerPowerOf2(c.n), c.smaller);
        EXPECT_EQ(klGetNearestPowerOf2(c.n), c.nearest);
    }
}

TEST(Misc, FilenameExtension)
{
    char name[] = "models/ship.v2.klmsh";
    // The result points into the string passed in, just past the last dot. That dot is at index
    // 14, so the extension starts at 15.
    EXPECT_EQ(klGetFilenameExtension(name), name + 15);
    // A dot at the end gives an empty extension, which differs from the null for a name without a
    // dot.
    EXPECT_STREQ(klGetFilenameExtension("trailing."), "");
    EXPECT_EQ(klGetFilenameExtension("noext"), nullptr);
    EXPECT_EQ(klGetFilenameExtension(""), nullptr);
    EXPECT_EQ(klGetFilenameExtension(static_cast<const char*>(nullptr)), nullptr);
}

TEST(Misc, CheckFileExtensionAppendsUnlessExactlyEqual)
{
    // The comparison is case-sensitive and covers the whole extension, so both "KLMSH" and the
    // shorter "klm" get the new one appended rather than replaced.
    const struct {
        const char* name;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"ship.klmsh", "klmsh", "ship.klmsh"},
        {"ship.KLMSH", "klmsh", "ship.KLMSH.klmsh"},
        {"ship", "klmsh", "ship.klmsh"},
        {"ship.klm", "klmsh", "ship.klm.klmsh"},
        {"", "klmsh", ".klmsh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This overload is not told the buffer size, so the caller must leave room. The longest
        // result, "ship.KLMSH.klmsh", needs 17 bytes.
        char unbounded[64] = {};
        std::strcpy(unbounded, c.name);
        klCheckFileExtension(unbounded, c.ext);
        EXPECT_STREQ(unbounded, c.expected);

        char bounded[64] = {};
        std::strcpy(bounded, c.name);
        // The bounded overload returns 1 when the name ends up with the extension, even if nothing
        // had to be added, as in the first row.
        EXPECT_EQ(klCheckFileExtension(bounded, sizeof bounded, c.ext), 1);
        EXPECT_STREQ(bounded, c.expected);
    }

    char name[8] = "abc";
    // A null extension or a null name makes the call do nothing.
    klCheckFileExtension(name, nullptr);
    klCheckFileExtension(nullptr, "txt");
    EXPECT_STREQ(name, "abc");

    // "abc.txt" needs 8 bytes with its terminator, "abcd.txt" would need 9.
    EXPECT_EQ(klCheckFileExtension(name, sizeof name, "txt"), 1);
    EXPECT_STREQ(name, "abc.txt");
    char tight[8] = "abcd";
    // When the result does not fit, the name is left as it was, not cut short.
    EXPECT_EQ(klCheckFileExtension(tight, sizeof tight, "txt"), 0);
    EXPECT_STREQ(tight, "abcd");
}

TEST(Misc, SplitPathTakesBothSeparators)
{
    // A drive is a letter and a colon, so "1:" stays in the directory. The directory runs up to
    // and including the last separator of either kind. The extension starts at the last dot after
    // it and keeps the dot, so ".hidden" is all extension and the dot in "dir.v2/" does not count.
    const struct {
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    } cases[] = {
        {"C:\\data\\models/ship.klmsh", "C:", "\\data\\models/", "ship", ".klmsh"},
        {"d:ship.klmsh", "d:", "", "ship", ".klmsh"},
        {"/usr/share/tex.v2.png", "", "/usr/share/", "tex.v2", ".png"},
        {"textures\\stone", "", "textures\\", "stone", ""},
        {"dir.v2/file", "", "dir.v2/", "file", ""},
        {"folder/", "", "folder/", "", ""},
        {".hidden", "", "", "", ".hidden"},
        {"plain", "", "", "plain", ""},
        {"", "", "", "", ""},
        {"1:/x", "", "1:/", "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char drive[KL_MAX_DRIVE], dir[KL_MAX_DIR], fname[KL_MAX_FNAME], ext[KL_MAX_EXT];
        // Filling the buffer first makes a missing terminator or an untouched part show up, above
        // all in rows whose directory is empty.
        std::memset(dir, 'x', sizeof dir);
        klSplitPath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(fname, c.fname);
        EXPECT_STREQ(ext, c.ext);
    }
}

TEST(Misc, SplitPathSkipsNullPartsAndCutsLongOnes)
{
    char fname[KL_MAX_FNAME];
    klSplitPath("a/b/name.ext", nullptr, nullptr, fname, nullptr);
    EXPECT_STREQ(fname, "name");

    char dir[KL_MAX_DIR], ext[KL_MAX_EXT];
    const std::string longPath
        = std::string(400, 'd') + "/" + std::string(300, 'f') + "." + std::string(300, 'e');
    klSplitPath(longPath.c_str(), nullptr, dir, fname, ext);
    // Each part is cut to its buffer size less one for the terminator. The dot counts towards the
    // length of the extension.
    EXPECT_EQ(std::strlen(dir), KL_MAX_DIR - 1);
    EXPECT_EQ(std::strlen(fname), KL_MAX_FNAME - 1);
    EXPECT_EQ(std::strlen(ext), KL_MAX_EXT - 1);
    EXPECT_EQ(ext[0], '.');

    // The buffers still hold the long parts from above, so the empty strings show that a null path
    // clears them.
    klSplitPath(nullptr, nullptr, dir, fname, ext);
    EXPECT_STREQ(dir, "");
    EXPECT_STREQ(fname, "");
}

TEST(Misc, IntRandomNumberCoversItsRangeInEitherOrder)
{
    EXPECT_EQ(klIntRandomNumber(5, 5), 5);
    std::set<int> seen;
    // Both ends are included, so 5 to 10 has six values. With 2000 draws, missing one of them is
    // practically impossible.
    for (int i = 0; i < 2000; ++i) {
        const int value = klIntRandomNumber(10, 5);
        ASSERT_GE(value, 5);
        ASSERT_LE(value, 10);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 6u);

    // The widest span may not overflow; rand()'s 15 bits only reach its start.
    for (int i = 0; i < 100; ++i) {
        // This range has 2^32 values, a count that does not fit 32 bits.
        const int value = klIntRandomNumber(INT_MIN, INT_MAX);
        ASSERT_GE(value, INT_MIN);
        ASSERT_LE(value, INT_MIN + KL_RAND_MAX);
    }
}

TEST(Misc, RandomNumbersTakeOneDrawEach)
{
    // Seeded sequences repeat only while every call maps exactly one draw the same way.
    for (const unsigned int seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        klSRand(seed);
        // A braced list is evaluated from left to right, so draws[0] really is the first draw
        // after the seed.
        const int draws[3] = {klRand(), klRand(), klRand()};
        klSRand(seed);
        // Integers are counted up from the lower bound: 5 to 10 has 6 values and -3 to 1000 has
        // 1004. The float version does not sort its bounds but goes from the first argument
        // towards the second, so a draw of 0 gives the first.
        EXPECT_EQ(klIntRandomNumber(10, 5), 5 + draws[0] % 6);
        EXPECT_EQ(klIntRandomNumber(-3, 1000), -3 + draws[1] % 1004);
        EXPECT_FLOAT_EQ(
            klFloatRandomNumber(2.0f, -2.0f), 2.0f - 4.0f * static_cast<float>(draws[2]) / 32767.0f);
    }
}

TEST(Misc, FloatRandomNumberStaysBetweenItsBounds)
{
    // Besides a plain range, these cover reversed bounds, a very wide span and a span of zero.
    const struct {
        float a;
        float b;
    } ranges[] = {{0.0f, 1.0f}, {0.1f, 0.3f}, {5.0f, -2.5f}, {-1e30f, 1e30f}, {3.0f, 3.0f}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.a);
        float low = r.b, high = r.a;
        for (int i = 0; i < 40000; ++i) {
            const float value = klFloatRandomNumber(r.a, r.b);
            ASSERT_GE(value, std::min(r.a, r.b));
            ASSERT_LE(value, std::max(r.a, r.b));
            low = std::min(low, value);
            high = std::max(high, value);
        }
        // 40,000 draws of 32,768 values come close to both ends.
        const float span = std::max(r.a, r.b) - std::min(r.a, r.b);
        // The draws lie 1/32767 of the span apart, so the tolerance of 0.001 is about 32 steps
        // wide. For equal bounds it is 0, and the values must match exactly.
        EXPECT_LE(low - std::min(r.a, r.b), span * 0.001f);
        EXPECT_LE(std::max(r.a, r.b) - high, span * 0.001f);
    }
}

TEST(Misc, FloatRandomNumberTopDrawMeetsTheBound)
{
    // A seed whose first draw is the largest value.
    unsigned int seed = 0;
    // The search has no limit of its own; it ends once a seed yields the top value as its first
    // draw.
    for (;; ++seed) {
        klSRand(seed);
        if (klRand() == KL_RAND_MAX)
            break;
    }
    // Pairs where (b - a) * 32767 * (1 / 32767) + a rounds one unit past b.
    const struct {
        float a;
        float b;
    } ranges[] = {{-1.0f, 0.7f}, {0.5f, 0.1f}, {-1.0f, 3.3f}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.a);
        klSRand(seed);
        // The comparison is exact on purpose: EXPECT_FLOAT_EQ allows a few units of rounding and
        // would accept a result one unit past the bound.
        EXPECT_EQ(klFloatRandomNumber(r.a, r.b), r.b);
    }
}

TEST(Misc, MillisecondClockStartsAtZero)
{
    EXPECT_EQ(klGetMilliseconds(), 0u);
    const std::uint32_t stamp = klGetTimeStamp();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint32_t later = klGetMilliseconds();
    EXPECT_GE(later, 20u);
    // The wide upper limit leaves room for a busy machine and still catches a wrong unit: 20 ms
    // counted in microseconds would read at least 20000.
    EXPECT_LT(later, 10000u);
    // The tick count counts milliseconds too (its origin is the system's start, so unsigned
    // differences stay right across its wrap).
    EXPECT_GE(klGetTimeStamp() - stamp, 20u);
    EXPECT_LT(klGetTimeStamp() - stamp, 10000u);
}

TEST(Misc, HighPrecisionTimerMeasuresMilliseconds)
{
    klInitHighPrecisionTimer();
    klStartHighPrecisionTimer();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double first = klGetHighPrecisionTimerDeltaTime();
    // One millisecond less than the sleep leaves some slack between the two clocks.
    EXPECT_GE(first, 19.0);
    EXPECT_LT(first, 10000.0);
    // The delta also stops the timer; the start stays where it was.
    EXPECT_GE(klGetHighPrecisionTimerDeltaTime(), first);
}

TEST(Misc, CheckSumIsTheWrappingByteSum)
{
    klTest::Bytes bytes(300000);
    std::uint64_t wide = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps the low byte, which gives a varied pattern: 13 for i = 0 and 252 for i =
        // 1, from 7932.
        bytes[i] = static_cast<unsigned char>(i * 7919 + 13);
        wide += bytes[i];
    }
    // Enough 0xFF bytes to pass 2^32.
    bytes.resize(bytes.size() + 17000000, 0xFF);
    wide += 17000000ull * 0xFF;
    klTest::writeFileBytes("sum.bin", bytes);

    // Makes sure the sum really wraps: the 0xFF bytes alone add 4,335,000,000, more than 2^32. The
    // checksum must then equal the low 32 bits of the wide sum.
    ASSERT_GT(wide, 0xFFFFFFFFull);
    EXPECT_EQ(klGetCheckSum("sum.bin"), static_cast<std::uint32_t>(wide));
    // A missing file and a null name give 0, which is also the sum of a file of zero bytes.
    EXPECT_EQ(klGetCheckSum("missing.bin"), 0u);
    EXPECT_EQ(klGetCheckSum(nullptr), 0u);
}

TEST(Misc, QuadFillAndCopyTouchOnlyTheirWords)
{
    // Offsets of one byte check that unaligned words work too.
    std::vector<unsigned char> target(4 * 10 + 2, 0xAA);
    // The count is in 32-bit words, so 10 fills 40 bytes. The first and last of the 42 bytes are
    // guards that must keep 0xAA.
    klFastMemsetQUAD(target.data() + 1, 0x11223344u, 10);
    EXPECT_EQ(target.front(), 0xAA);
    EXPECT_EQ(target.back(), 0xAA);
    for (int i = 0; i < 10; ++i) {
        std::uint32_t word = 0;
        // The words start at odd offsets, so they are copied out instead of being read through a
        // word pointer.
        std::memcpy(&word, target.data() + 1 + 4 * i, 4);
        EXPECT_EQ(word, 0x11223344u);
    }

    std::vector<unsigned char> source(41);
    // Distinct byte values make a copy shifted by even one byte visible.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i);
    std::vector<unsigned char> copy(42, 0xAA);
    klFastMemcpyQUAD(copy.data() + 1, source.data() + 1, 10);
    EXPECT_EQ(copy.front(), 0xAA);
    EXPECT_EQ(copy.back(), 0xAA);
    EXPECT_TRUE(std::equal(copy.begin() + 1, copy.end() - 1, source.begin() + 1));

    // Counts of zero or less must do nothing; a negative count taken as unsigned would run far
    // past the buffer.
    klFastMemsetQUAD(copy.data(), 0, 0);
    klFastMemsetQUAD(copy.data(), 0, -3);
    klFastMemcpyQUAD(copy.data(), source.data(), -1);
    EXPECT_EQ(copy.front(), 0xAA);
}

} // namespace
