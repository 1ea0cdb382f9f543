/*
 * Checks klCrc32 against zlib as an independent reference: over memory in one go and in two parts,
 * over files, and from several threads at once. The input comes from noise, which gives the same
 * bytes for the same size and seed, so a failure can be repeated.
 */
#include <kelvane/kernel/kl_crc32.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::uint32_t zlibCrc(const std::string& bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string noise(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        // A linear congruential step modulo 2^32. The top byte is used because the low bits of
        // such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

TEST(Crc32, PublishedCheckValue)
{
    EXPECT_EQ(klCrc32::getCRC32("123456789"), 0xCBF43926u);
    EXPECT_EQ(klCrc32::getCRC32("123456789", 9, KL_CRC32_START), 0xCBF43926u);
    EXPECT_EQ(klCrc32::getCRC32("", 0, KL_CRC32_START), 0u);
    EXPECT_EQ(klCrc32::getCRC32(""), 0u);
    EXPECT_EQ(klCrc32::getCRC32(nullptr), 0u);
}

TEST(Crc32, AgreesWithZlib)
{
    // Size 1 gives a half of 0, so the first part is empty and the second call does all the work.
    for (const std::size_t size : {1u, 2u, 3u, 7u, 8u, 255u, 256u, 4097u, 100000u}) {
        SCOPED_TRACE(size);
        const std::string bytes = noise(size, static_cast<std::uint32_t>(size));
        const std::uint32_t expected = zlibCrc(bytes);
        EXPECT_EQ(klCrc32::getCRC32(bytes.data(), static_cast<int>(size), KL_CRC32_START), expected);

        // Continuing from the complement of the CRC of the first part.
        const int half = static_cast<int>(size / 2);
        // The result is the complement of the running value, so ~first restores that value for the
        // second part. For size 7 the parts are 3 and 4 bytes.
        const std::uint32_t first = klCrc32::getCRC32(bytes.data(), half, KL_CRC32_START);
        EXPECT_EQ(klCrc32::getCRC32(bytes.data() + half, static_cast<int>(size) - half, ~first), expected);
    }
}

TEST(Crc32, FileCrcCoversTheWholeFile)
{
    // Larger than one read block, and not a multiple of it.
    const std::string bytes = noise(200001, 42);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is read.
    std::ofstream("data.bin", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream("empty.bin", std::ios::binary).close();
    EXPECT_EQ(klCrc32::getFileCRC32("data.bin"), zlibCrc(bytes));
    EXPECT_EQ(klCrc32::getFileCRC32("empty.bin"), 0u);
    // A missing file and a null name give 0, just as an empty file does, so 0 alone does not
    // signal an error.
    EXPECT_EQ(klCrc32::getFileCRC32("missing.bin"), 0u);
    EXPECT_EQ(klCrc32::getFileCRC32(nullptr), 0u);
}

TEST(Crc32Threaded, FirstCallsFromManyThreadsAgree)
{
    // The table is built by whichever thread comes first; all must see it whole.
    const std::string bytes = noise(5000, 3);
    // Taken from zlib, so this test does not build the table before its threads start.
    const std::uint32_t expected = zlibCrc(bytes);
    std::vector<std::uint32_t> results(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        // Each thread writes its own element of a vector that is already full size, so no lock is
        // needed; t is captured by value because the loop goes on changing it.
        threads.emplace_back([&results, &bytes, t] {
            results[t] = klCrc32::getCRC32(bytes.data(), static_cast<int>(bytes.size()), KL_CRC32_START);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const std::uint32_t result : results)
        EXPECT_EQ(result, expected);
}

} // namespace
