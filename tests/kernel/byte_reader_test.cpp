/*
 * Exercises klByteReader, a cursor over memory that it reads but does not copy first. Most tests
 * run it over one hand-built 36-byte file, a 12-byte header followed by two 12-byte faces. A read
 * that does not fit puts the reader into a failed state, where results are empty or zero and ok()
 * stays false, so a caller can make several reads and check once at the end.
 */
#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace {

struct Header {
    char magic[4];
    std::uint32_t count;
    float scale;
};
// Records are read by their size in memory, so padding in Header would shift everything after it
// away from the hand-made bytes.
static_assert(sizeof(Header) == 12);

struct Face {
    std::uint32_t a, b, c;
};

using Bytes = std::vector<klByte>;

// Appends the low byte first: 2 becomes 2, 0, 0, 0.
void put32(Bytes& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<klByte>(value >> (8 * i)));
}

// "KLMH", count 2, scale 1.5, two faces, laid out by hand.
Bytes sampleFile()
{
    Bytes bytes = {'K', 'L', 'M', 'H'};
    put32(bytes, 2);
    put32(bytes, 0x3FC00000u); // 1.5f
    // Gives the faces {10, 11, 12} and {13, 14, 15}.
    for (std::uint32_t index = 10; index < 16; ++index)
        put32(bytes, index);
    return bytes;
}

TEST(ByteReader, ReadsRecordsAsLaidOut)
{
    const Bytes file = sampleFile();
    // One byte of offset, so the records lie unaligned.
    Bytes shifted(1, 0);
    shifted.insert(shifted.end(), file.begin(), file.end());
    // The reader starts after the extra byte and gets the size of the file alone, so reaching the
    // end exactly proves that no byte too many was taken.
    klByteReader in(shifted.data() + 1, file.size());

    const auto header = in.read<Header>();
    const auto faces = in.readArray<Face>(header.count);
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(std::string(header.magic, 4), "KLMH");
    EXPECT_EQ(header.scale, 1.5f);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].a, 10u);
    EXPECT_EQ(faces[1].c, 15u);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(in.position(), file.size());
    // Reading no records is valid even at the very end and must not set the failure.
    EXPECT_TRUE(in.readArray<Face>(0).empty());
    EXPECT_TRUE(in.ok());
}

TEST(ByteReader, AReadPastTheEndFailsForGood)
{
    const Bytes file = sampleFile();
    klByteReader in(file.data(), 10);
    EXPECT_EQ(in.read<std::uint32_t>(), 0x484D4C4Bu); // "KLMH" as a little-endian word

    // Six bytes remain; an eight-byte read takes none of them.
    EXPECT_EQ(in.read<std::uint64_t>(), 0u);
    EXPECT_FALSE(in.ok());
    // The six unread bytes are given up together with the failure, so a loop driven by remaining()
    // ends as well.
    EXPECT_EQ(in.remaining(), 0u);
    // Later reads that would fit the bytes left before the failure still give nothing.
    EXPECT_EQ(in.read<std::uint16_t>(), 0u);
    EXPECT_EQ(in.read<klByte>(), 0u);
    EXPECT_TRUE(in.readArray<klByte>(1).empty());
    EXPECT_TRUE(in.readBytes(1).empty());
    EXPECT_EQ(in.readText(2), "");
    EXPECT_FALSE(in.ok());
}

TEST(ByteReader, CountsAreCheckedBeforeAnythingIsAllocated)
{
    const Bytes file = sampleFile();
    // After the header 24 bytes remain, so three faces of 12 bytes are one too many. With a 64-bit
    // size_t the last count times 12 wraps to 20, which would seem to fit if the product were
    // checked instead of the count.
    const struct {
        const char* fault;
        std::int64_t count;
    } cases[] = {
        {"one record too many", 3},
        {"negative", -1},
        {"near the largest count", std::numeric_limits<std::int64_t>::max()},
        {"a size that overflows",
            static_cast<std::int64_t>(std::numeric_limits<std::size_t>::max() / 12 + 2)},
    };
    for (const auto& [fault, count] : cases) {
        SCOPED_TRACE(fault);
        klByteReader in(file.data(), file.size());
        in.skip(sizeof(Header));
        // Allocating first would throw or exhaust memory for the large counts.
        EXPECT_TRUE(in.readArray<Face>(count).empty());
        EXPECT_FALSE(in.ok());
    }
    klByteReader in(file.data(), file.size());
    // This unsigned count would turn into -1 if it were forced into a signed 64-bit value.
    EXPECT_TRUE(in.readArray<std::uint32_t>(std::numeric_limits<std::uint64_t>::max()).empty());
    EXPECT_FALSE(in.ok());
}

TEST(ByteReader, RawBytesAndSkips)
{
    const Bytes file = sampleFile();
    klByteReader in(file.data(), file.size());
    const auto magic = in.readBytes(4);
    ASSERT_EQ(magic.size(), 4u);
    // The result points into the source instead of holding a copy, so the source must outlive it.
    EXPECT_EQ(magic.data(), file.data());
    in.skip(8);
    std::uint32_t indices[6] = {};
    EXPECT_TRUE(in.readBytes(indices, sizeof indices));
    EXPECT_EQ(indices[5], 15u);

    klByteReader nested(magic);
    EXPECT_EQ(nested.readText(4), "KLMH");

    // Eight bytes are asked for and six exist. The target is zeroed as a whole, neither left at 7
    // nor filled in part.
    klByteReader shortRead(file.data(), 6);
    std::uint32_t target[2] = {7, 7};
    EXPECT_FALSE(shortRead.readBytes(target, sizeof target));
    EXPECT_EQ(target[0], 0u);
    EXPECT_EQ(target[1], 0u);

    klByteReader skipper(file.data(), file.size());
    skipper.skip(file.size() + 1);
    EXPECT_FALSE(skipper.ok());

    // A null source counts as empty whatever size is stated with it.
    klByteReader empty(nullptr, 100);
    EXPECT_EQ(empty.remaining(), 0u);
    EXPECT_TRUE(empty.readBytes(0).empty());
    // Nothing to copy needs neither a source nor a target.
    EXPECT_TRUE(empty.readBytes(nullptr, 0));
    EXPECT_TRUE(empty.ok());
    EXPECT_EQ(empty.read<int>(), 0);
    EXPECT_FALSE(empty.ok());
}

TEST(ByteReader, ReadsAChunksPayload)
{
    const Bytes file = sampleFile();
    klChunkManipulator chunk;
    ASSERT_NE(chunk.loadFromMemory(file.data(), static_cast<int>(file.size())), nullptr);
    klByteReader in(chunk);
    EXPECT_EQ(in.remaining(), file.size());
    EXPECT_EQ(in.read<Header>().count, 2u);

    // A chunk that never allocated has a null buffer, and a reader over it is simply at its end.
    klChunkManipulator empty;
    klByteReader none(empty);
    EXPECT_EQ(none.remaining(), 0u);
    EXPECT_EQ(none.read<klByte>(), 0u);
    EXPECT_FALSE(none.ok());

    // A chunk that dies with the statement cannot be read.
    static_assert(std::is_constructible_v<klByteReader, klChunkManipulator&>);
    static_assert(!std::is_constructible_v<klByteReader, klChunkManipulator&&>);
}

TEST(ByteReader, TextFieldsEndAtTheirTerminatorOrTheirSize)
{
    const Bytes fields = {'s', 'h', 'i', 'p', 0, 'x', 'x', 'x', // terminated
        'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', // full, no terminator
        'n', 'a', 'm', 'e', 0, 0, 0, 0};
    klByteReader in(fields.data(), fields.size());
    EXPECT_EQ(in.readText(8), "ship");
    EXPECT_EQ(in.readText(8), "abcdefgh");
    // Each call consumed its whole 8-byte field, including the "xxx" behind the terminator of
    // "ship".
    EXPECT_EQ(in.position(), 16u);

    klByteReader names(fields.data(), fields.size());
    // With an array as target, the field size is the array size, so these buffers must match the
    // 8-byte fields.
    char first[8], second[8], third[8];
    names.readText(first);
    names.readText(second);
    names.readText(third);
    EXPECT_TRUE(names.ok());
    EXPECT_STREQ(first, "ship");
    EXPECT_EQ(std::memcmp(first, "ship\0\0\0", sizeof first), 0) << "nothing of the field follows the name";
    EXPECT_STREQ(second, "abcdefg"); // the name buffer keeps room for its terminator
    EXPECT_STREQ(third, "name");

    // The three names used up all 24 bytes. A failed read must clear the buffer, or the old text
    // would pass for a name from the file.
    char missing[8] = "old";
    names.readText(missing);
    EXPECT_FALSE(names.ok());
    EXPECT_STREQ(missing, "");
}

} // namespace
