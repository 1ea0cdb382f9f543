/*
 * Tests klChunkManipulator, a byte buffer that can be filled by writes, from raw memory, or from a
 * frame made of a 32-bit length word and its payload. Frames are built by hand and compared with
 * what save() writes and load() accepts, which pins the layout from both directions. Failure cases
 * start from a filled chunk and check that buffer, contents and heap count are unchanged. The heap
 * figures are shared by the whole process, so they are taken right before the call under test.
 */
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_trace_manager.h>

#include <support/debug_log.h>
#include <support/file_bytes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using klTest::Bytes;
using klTest::readFileBytes;
using klTest::writeFileBytes;

// 31 is odd, so 256 bytes pass before a value repeats; a copy shifted by a few bytes cannot match.
// Different seeds keep old and new contents apart.
Bytes pattern(std::size_t size, int seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<klByte>(i * 31 + seed);
    return bytes;
}

// A framed chunk laid out by hand: the little-endian length word, then the payload.
Bytes framed(std::uint32_t length, const Bytes& payload)
{
    // The length is passed separately from the payload so that a test can state a wrong one, such
    // as 100 over 50 bytes.
    Bytes bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<klByte>(length >> (8 * i)));
    for (const klByte byte : payload)
        bytes.push_back(byte);
    return bytes;
}

// Takes a copy, so the result can still be compared after the chunk has changed.
Bytes contents(const klChunkManipulator& chunk)
{
    return Bytes(chunk.getChunk(), chunk.getChunk() + chunk.getChunkSize());
}

// A chunk that already holds something, to see whether a failed load leaves it alone.
void fill(klChunkManipulator& chunk, const Bytes& bytes)
{
    // Allocating first also puts the write position back to the front; a write alone would
    // continue behind earlier bytes.
    chunk.allocChunk(static_cast<std::uint32_t>(bytes.size()));
    chunk.writeToChunk(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::int32_t heapAllocations()
{
    return klLLKMA::getHeapInfo()->numAllocs;
}

std::int32_t heapBytes()
{
    return klLLKMA::getHeapInfo()->currentBytes;
}

TEST(ChunkManipulator, WritesStopAtTheEndOfTheBuffer)
{
    klChunkManipulator chunk;
    EXPECT_EQ(chunk.getChunk(), nullptr);
    EXPECT_EQ(chunk.allocChunk(0), nullptr);

    const Bytes source = pattern(15, 1);
    klByte* buffer = chunk.allocChunk(10);
    ASSERT_NE(buffer, nullptr);
    // A new buffer is zeroed before anything is written to it.
    EXPECT_EQ(contents(chunk), Bytes(10, 0));
    // Writes continue where the last one ended. The first stores 10 of its 15 bytes and the second
    // finds no room, so the contents stay the first 10 source bytes.
    chunk.writeToChunk(source.data(), 15);
    chunk.writeToChunk(source.data(), 15);
    EXPECT_EQ(contents(chunk), Bytes(source.begin(), source.begin() + 10));

    // Size 0 keeps the buffer; a new allocation starts writing from the front again.
    EXPECT_EQ(chunk.allocChunk(0), nullptr);
    EXPECT_EQ(chunk.getChunkSize(), 10u);
    chunk.allocChunk(4);
    chunk.writeToChunk(source.data() + 5, 4);
    EXPECT_EQ(contents(chunk), Bytes(source.begin() + 5, source.begin() + 9));

    chunk.freeChunk();
    EXPECT_EQ(chunk.getChunk(), nullptr);
    EXPECT_EQ(chunk.getChunkSize(), 0u);
    // Without a buffer a write does nothing and must not allocate one.
    chunk.writeToChunk(source.data(), 15);
    EXPECT_EQ(chunk.getChunk(), nullptr);
}

TEST(ChunkManipulator, SaveWritesTheFrameAndLoadReadsItBack)
{
    const Bytes payload = pattern(100, 7);
    klChunkManipulator chunk;
    fill(chunk, payload);
    ASSERT_EQ(chunk.save("chunk.bin"), 1);
    // The file holds 4 + 100 bytes, the length word counting the payload only.
    EXPECT_EQ(readFileBytes("chunk.bin"), framed(100, payload));

    klChunkManipulator loaded;
    std::uint32_t size = 0;
    const klByte* data = loaded.load("chunk.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data, loaded.getChunk());
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(contents(loaded), payload);

    // Either separator names the same folder; bytes past the stated length are not read.
    std::filesystem::create_directory("sub");
    writeFileBytes("sub/long.bin", framed(3, {1, 2, 3, 4, 5}));
    // The size pointer is optional.
    EXPECT_NE(loaded.load("sub\\long.bin", nullptr), nullptr);
    EXPECT_EQ(contents(loaded), (Bytes {1, 2, 3}));
    EXPECT_EQ(chunk.save("sub\\copy.bin"), 1);
    EXPECT_EQ(readFileBytes("sub/copy.bin"), framed(100, payload));
}

TEST(ChunkManipulator, FileLoadFailuresLeaveTheChunkAsItWas)
{
    // In turn: a length beyond the file's 50 bytes, a length of zero, a file too small for the
    // length word, and a length near 4 GiB over 8 bytes.
    writeFileBytes("short.bin", framed(100, pattern(50, 3)));
    writeFileBytes("zero.bin", framed(0, {9, 9}));
    writeFileBytes("word.bin", {1, 0});
    writeFileBytes("huge.bin", framed(0xFFFFFFF0u, pattern(8, 1)));
    std::filesystem::create_directory("folder");

    const Bytes before = pattern(20, 5);
    const char* const files[] = {"short.bin", "zero.bin", "word.bin", "huge.bin", "missing.bin", "folder"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        klChunkManipulator chunk;
        fill(chunk, before);
        const klByte* buffer = chunk.getChunk();
        // 77 is neither the old size nor a valid result, so the zero expected below must have been
        // written by the failed load.
        std::uint32_t size = 77;
        const std::int32_t allocations = heapAllocations();
        EXPECT_EQ(chunk.load(file, &size), nullptr);
        EXPECT_EQ(heapAllocations(), allocations) << "checked before anything is allocated";
        EXPECT_EQ(size, 0u);
        // The same address shows that the buffer was kept, not replaced by one with equal
        // contents.
        EXPECT_EQ(chunk.getChunk(), buffer);
        EXPECT_EQ(contents(chunk), before);
    }
    klChunkManipulator chunk;
    // The cast selects the file name overload; a bare nullptr would fit the memory overload
    // equally well.
    EXPECT_EQ(chunk.load(static_cast<const char*>(nullptr), nullptr), nullptr);
}

TEST(ChunkManipulator, MemoryLoadWithSizeRefusesALengthBeyondTheBlock)
{
    const Bytes payload = pattern(12, 9);
    const Bytes block = framed(12, payload);
    const Bytes before = pattern(6, 2);

    // The valid block is 4 + 12 = 16 bytes, so a stated size of 15 cuts off the last one. For the
    // last case, 0xFFFFFFFF + 4 wraps to 3 in 32 bits, which would pass a check against 16.
    const struct {
        const char* fault;
        Bytes block;
        std::size_t blockSize;
    } refused[] = {
        {"length one past the block", block, block.size() - 1},
        {"no room for the length word", block, 3},
        {"length word near 2^32", framed(0xFFFFFFFFu, payload), block.size()},
    };
    for (const auto& [fault, bytes, blockSize] : refused) {
        SCOPED_TRACE(fault);
        klChunkManipulator chunk;
        fill(chunk, before);
        std::uint32_t size = 77;
        const std::int32_t allocations = heapAllocations();
        EXPECT_EQ(chunk.load(bytes.data(), blockSize, &size), nullptr);
        EXPECT_EQ(heapAllocations(), allocations);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(contents(chunk), before);
    }

    klChunkManipulator chunk;
    fill(chunk, before);
    std::uint32_t size = 0;
    EXPECT_EQ(chunk.load(static_cast<const klByte*>(nullptr), 100, &size), nullptr);
    // The earlier refusal must not stop a later valid load, which then replaces the 6 old bytes.
    ASSERT_NE(chunk.load(block.data(), block.size(), &size), nullptr);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(contents(chunk), payload);

    // The form without a size trusts the length word.
    klChunkManipulator unsized;
    ASSERT_NE(unsized.load(block.data(), &size), nullptr);
    EXPECT_EQ(contents(unsized), payload);
    EXPECT_EQ(unsized.load(static_cast<const klByte*>(nullptr), &size), nullptr);
}

TEST(ChunkManipulator, ZeroLengthEmptiesFromMemoryButNotFromAFile)
{
    const Bytes zero = framed(0, {});
    const Bytes before = pattern(8, 4);

    // The previous buffer goes back to the heap; a block of 0 bytes takes its place.
    klChunkManipulator sized;
    fill(sized, before);
    // Measured after filling, so the 8 bytes of the old buffer are included and must be gone after
    // the load.
    const std::int32_t filled = heapBytes();
    std::uint32_t size = 5;
    EXPECT_NE(sized.load(zero.data(), zero.size(), &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_NE(sized.getChunk(), nullptr);
    EXPECT_EQ(sized.getChunkSize(), 0u);
    EXPECT_EQ(heapBytes(), filled - static_cast<std::int32_t>(before.size()));

    klChunkManipulator unsized;
    fill(unsized, before);
    EXPECT_NE(unsized.load(zero.data(), &size), nullptr);
    EXPECT_EQ(unsized.getChunkSize(), 0u);
    // `filled` still serves here: the first chunk now counts for 0 bytes, so filling the second
    // brought the heap back to that figure.
    EXPECT_EQ(heapBytes(), filled - static_cast<std::int32_t>(before.size()));

    writeFileBytes("zero.bin", zero);
    klChunkManipulator fromFile;
    fill(fromFile, before);
    size = 5;
    // The same frame that empties a chunk from memory is an error from a file, and the old
    // contents stay.
    EXPECT_EQ(fromFile.load("zero.bin", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(contents(fromFile), before);
}

TEST(ChunkManipulator, LoadFromMemoryCopiesRawBytes)
{
    const Bytes raw = pattern(9, 6);
    klChunkManipulator chunk;
    // The bytes are taken as they are, with no length word in front: all 9 become the contents.
    ASSERT_NE(chunk.loadFromMemory(raw.data(), 9), nullptr);
    EXPECT_EQ(contents(chunk), raw);
    // The size is a signed int, so negative values are refused along with zero. None of the three
    // refusals may touch the bytes loaded before.
    EXPECT_EQ(chunk.loadFromMemory(raw.data(), 0), nullptr);
    EXPECT_EQ(chunk.loadFromMemory(raw.data(), -4), nullptr);
    EXPECT_EQ(chunk.loadFromMemory(nullptr, 9), nullptr);
    EXPECT_EQ(contents(chunk), raw);
}

TEST(ChunkManipulator, CryptIsItsOwnInverse)
{
    const Bytes plain = pattern(37, 11);
    const klByte key[] = {0x5A, 0xC3, 0x0F, 0x81};
    klChunkManipulator chunk;
    fill(chunk, plain);

    chunk.cryptChunk(key, 4);
    const Bytes crypted = contents(chunk);
    // The key repeats every four bytes: with length 4 the index mask is 3, so byte 5 is combined
    // with key[1].
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(crypted[i], plain[i] ^ key[i & 3]) << i;

    chunk.cryptChunk(key, 4);
    EXPECT_EQ(contents(chunk), plain);

    // A key length that is not a power of two uses only the key bytes its mask reaches.
    chunk.cryptChunk(key, 3);
    // With length 3 the mask is 2, so the key index is 0 or 2 and never 1: byte 1 takes key[0] and
    // byte 2 takes key[2].
    EXPECT_EQ(chunk.getChunk()[1], plain[1] ^ key[0]);
    EXPECT_EQ(chunk.getChunk()[2], plain[2] ^ key[2]);
    // The second pass undoes the first. The calls with a null key and with length 0 must then
    // change nothing, or the comparison with the plain bytes would fail.
    chunk.cryptChunk(key, 3);
    chunk.cryptChunk(nullptr, 4);
    chunk.cryptChunk(key, 0);
    EXPECT_EQ(contents(chunk), plain);
}

TEST(ChunkManipulator, SaveReportsEveryFailure)
{
    // The log has to be running before the first save, since its lines are compared as a whole at
    // the end.
    klTestLog::startWithEveryLevel();
    testing::internal::CaptureStderr();

    klChunkManipulator empty;
    // A chunk without a buffer is refused before the file is created, so no empty file is left
    // behind.
    EXPECT_EQ(empty.save("empty.bin"), 0);
    EXPECT_FALSE(std::filesystem::exists("empty.bin"));
    EXPECT_EQ(empty.save(nullptr), 0);

    klChunkManipulator chunk;
    fill(chunk, pattern(64, 1));
    EXPECT_EQ(chunk.save(nullptr), 0);
    std::filesystem::create_directory("folder");
    // A folder cannot be opened for writing as a file, and save() does not create missing folders.
    EXPECT_EQ(chunk.save("folder"), 0);
    EXPECT_EQ(chunk.save("no/such/folder/chunk.bin"), 0);
    // A full device takes the open and the buffered write; only flushing shows the failure.
    const bool fullDevice = std::filesystem::exists("/dev/full");
    // Systems without this device skip the case, and the expected log below leaves out its line
    // under the same condition.
    if (fullDevice) {
        EXPECT_EQ(chunk.save("/dev/full"), 0);
    }
    EXPECT_EQ(chunk.save("good.bin"), 1);

    // Both outputs are collected before the comparisons, which ends the capture, so messages of a
    // failing check reach the real error stream.
    const std::string debugger = testing::internal::GetCapturedStderr();
    const std::string file = klTestLog::text();
    klTraceManager::getInstance()->_shutdown();

    // Debug lines, to the file and the debugger output; a NULL name writes none.
    std::string expected = "<*>[DEBUG]#TIME#Unable to save [empty.bin].#\n"
                           "<*>[DEBUG]#TIME#Unable to save [folder].#\n"
                           "<*>[DEBUG]#TIME#Unable to save [no/such/folder/chunk.bin].#\n";
    if (fullDevice)
        expected += "<*>[DEBUG]#TIME#Unable to save [/dev/full].#\n";
    expected += "<*>[DEBUG]#TIME#klChunkManipulator::save(): saving [good.bin] ok#\n";
    // The times differ from run to run, so they are masked before the comparison. The order of
    // lines must follow the order of the saves.
    EXPECT_EQ(maskLogTimes(file), expected);
    EXPECT_EQ(maskLogTimes(debugger), expected);
}

} // namespace
