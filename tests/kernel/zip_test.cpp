/*
 * Runs klOpenZIP, klGetDataFromZIP and klCloseZIP on real archives that the fixture builds with
 * the external zip program in the current directory. Entry wraps a single read and gives its block
 * back to the tracked heap. The damage tests copy an archive, patch bytes at offsets found by the
 * small helpers, and open the copy. Because the tests use the same file names, two of them running
 * at once in one directory would overwrite each other's archives.
 */
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_zip.h>

#include <support/file_bytes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using klTest::Bytes;
using klTest::readFileBytes;
using klTest::writeFileBytes;

std::uint32_t get32(const Bytes& bytes, std::size_t at)
{
    // Zip fields are little-endian: the bytes 50 4B 01 02 read as 0x02014B50. The top byte is
    // widened to unsigned first, since as a promoted int a value of 0x80 or more would not fit
    // after the shift by 24.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16
        | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t get16(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    // Lowest byte first, the inverse of get32: 0x0A0B0C0D is written as 0D 0C 0B 0A.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<klByte>(value >> (8 * i));
}

// Offsets in the archive's first entry: its local header is at 0, its central header is the
// first one after the data.
constexpr std::size_t kLocalUncompressedSize = 22;
// Two more than in the local header, because a central header has an extra 16-bit version field
// near its start.
constexpr std::size_t kCentralUncompressedSize = 24;

std::size_t dataOffset(const Bytes& archive)
{
    // The fixed part of a local header is 30 bytes, followed by the name and the extra field,
    // whose lengths are at 26 and 28. For a.txt without an extra field the data starts at 30 + 5 +
    // 0 = 35.
    return 30 + get16(archive, 26) + get16(archive, 28);
}

std::size_t centralHeader(const Bytes& archive)
{
    // Written as a sum so that get32 stays inside the buffer; with fewer than four bytes the loop
    // does not run at all, whereas size() - 4 would wrap round.
    for (std::size_t at = 0; at + 4 <= archive.size(); ++at) {
        if (get32(archive, at) == 0x02014B50u)
            return at;
    }
    return 0;
}

// One read of one entry, owning the block it got. size starts at -1, so a test that expects 0 also
// proves that the call wrote it.
struct Entry {
    klByte* data = nullptr;
    int size = -1;

    Entry(int archive, const char* name) { klGetDataFromZIP(archive, name, &data, &size); }
    ~Entry()
    {
        if (data != nullptr)
            KL_HEAP_FREE(data);
    }
    // Two copies would free the same block twice.
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // After a failed read, with null data and size 0, this is an empty range, so a comparison with
    // expected contents fails without touching memory.
    Bytes bytes() const { return Bytes(data, data + size); }
};

// Archives written by the zip program at test time, from files made here.
class Zip : public testing::Test {
protected:
    void SetUp() override
    {
        std::string text;
        for (int line = 0; line < 400; ++line)
            text += "line " + std::to_string(line) + " of a text that compresses well\n";
        m_text.assign(text.begin(), text.end());
        m_binary.resize(70000);
        // A fixed seed makes the same bytes on every run, and unsigned overflow wraps as the
        // generator needs. The top eight bits are taken because the low bits of such a generator
        // repeat after short periods.
        std::uint32_t seed = 12345;
        for (auto& byte : m_binary) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<klByte>(seed >> 24);
        }
        writeFileBytes("a.txt", m_text);
        // Returns false without an error if the directory is already there, so the fixture can run
        // repeatedly in one place.
        std::filesystem::create_directory("dir");
        writeFileBytes("dir/b.bin", m_binary);
        writeFileBytes("empty.txt", {});
        // a.txt is named first in every archive; the offset helpers depend on that, as they only
        // look at the first entry.
        ASSERT_EQ(std::system("zip -q -X all.zip a.txt dir/b.bin empty.txt"), 0)
            << "the zip program is needed";
        ASSERT_EQ(std::system("zip -q -X deflated.zip a.txt dir/b.bin"), 0);
        // -0 stores without compressing, so flipped bytes reach the reader with no decompressor to
        // object to them.
        ASSERT_EQ(std::system("zip -q -X -0 stored.zip a.txt dir/b.bin"), 0);
    }

    // A copy of `source` changed by `damage`, opened.
    template <class Damage> int openDamaged(const char* source, const char* target, Damage damage)
    {
        // The source archive stays untouched for later cases. The result is klOpenZIP's handle, 0
        // if the copy was refused, and a valid one is the caller's to close.
        Bytes archive = readFileBytes(source);
        damage(archive);
        writeFileBytes(target, archive);
        return klOpenZIP(target);
    }

    Bytes m_text;
    Bytes m_binary;
};

TEST_F(Zip, ReadsWholeEntriesByNameInAnyCapitals)
{
    const int archive = klOpenZIP("all.zip");
    ASSERT_GT(archive, 0);

    const char* const textNames[] = {"a.txt", "A.TXT"};
    for (const char* name : textNames) {
        SCOPED_TRACE(name);
        const Entry entry(archive, name);
        ASSERT_NE(entry.data, nullptr);
        EXPECT_EQ(entry.bytes(), m_text);
    }
    const char* const binaryNames[] = {"dir/b.bin", "Dir/B.Bin", "DIR\\B.BIN"};
    for (const char* name : binaryNames) {
        SCOPED_TRACE(name);
        const Entry entry(archive, name);
        ASSERT_NE(entry.data, nullptr);
        EXPECT_EQ(entry.bytes(), m_binary);
    }

    {
        // Found, unlike a missing entry: a block of 0 bytes.
        const Entry empty(archive, "empty.txt");
        EXPECT_NE(empty.data, nullptr);
        EXPECT_EQ(empty.size, 0);
    }
    // Every block handed out went back to the tracked heap it came from.
    EXPECT_EQ(klLLKMA::getHeapInfo()->numBadFrees, 0);

    // Near misses: a prefix, a longer name and a file name without its directory. A lookup by
    // prefix or by last component would wrongly find one of these.
    const char* const missing[] = {"missing.txt", "a.tx", "a.txt2", "b.bin", "", nullptr};
    for (const char* name : missing) {
        SCOPED_TRACE(name == nullptr ? "NULL" : name);
        const Entry entry(archive, name);
        EXPECT_EQ(entry.data, nullptr);
        EXPECT_EQ(entry.size, 0);
    }
    // Closed before the rename, which some platforms refuse for an open file.
    klCloseZIP(archive);

    // Either separator reaches the archive itself as well.
    std::filesystem::rename("all.zip", "dir/all.zip");
    const int moved = klOpenZIP("dir\\all.zip");
    EXPECT_GT(moved, 0);
    klCloseZIP(moved);
}

TEST_F(Zip, NoArchiveFromAMissingOrTruncatedFile)
{
    EXPECT_EQ(klOpenZIP("missing.zip"), 0);
    EXPECT_EQ(klOpenZIP(nullptr), 0);
    EXPECT_EQ(klOpenZIP("a.txt"), 0);
    // The central directory is at the end of a zip file, so half the file has lost it. Cutting
    // only five bytes, as below, breaks the 22-byte end record instead.
    EXPECT_EQ(
        openDamaged("all.zip", "half.zip", [](Bytes& archive) { archive.resize(archive.size() / 2); }), 0);
    EXPECT_EQ(
        openDamaged("all.zip", "cut.zip", [](Bytes& archive) { archive.resize(archive.size() - 5); }), 0);
}

TEST_F(Zip, DamagedEntriesGiveNothing)
{
    const auto flipMiddleOfData = [](Bytes& archive) {
        // Counted from the end of the local header, so only entry data changes and both headers
        // stay valid.
        const std::size_t middle = dataOffset(archive) + 40;
        for (std::size_t i = middle; i < middle + 4; ++i)
            archive[i] ^= 0x5A;
    };
    // The header claims more bytes than the entry holds: the read ends early, before the CRC
    // check could run.
    const auto claimMore = [](Bytes& archive) {
        // Both headers get the same new size. If they disagreed, the entry could be refused for
        // that alone and the intended failure would not be reached.
        const std::uint32_t size = get32(archive, kLocalUncompressedSize);
        put32(archive, kLocalUncompressedSize, size + 100);
        put32(archive, centralHeader(archive) + kCentralUncompressedSize, size + 100);
    };
    // The header claims fewer bytes: what is read fails the CRC check.
    const auto claimLess = [](Bytes& archive) {
        const std::uint32_t size = get32(archive, kLocalUncompressedSize);
        put32(archive, kLocalUncompressedSize, size - 10);
        put32(archive, centralHeader(archive) + kCentralUncompressedSize, size - 10);
    };

    // The entry cannot even be opened.
    const auto breakLocalHeader = [](Bytes& archive) { archive[0] ^= 0xFF; };

    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // in this table.
    const struct {
        const char* fault;
        const char* source;
        void (*damage)(Bytes&);
    } cases[] = {
        {"flipped compressed bytes", "deflated.zip", flipMiddleOfData},
        {"flipped stored bytes", "stored.zip", flipMiddleOfData},
        {"stored entry claims more", "stored.zip", claimMore},
        {"deflated entry claims more", "deflated.zip", claimMore},
        {"stored entry claims less", "stored.zip", claimLess},
        {"broken local header", "deflated.zip", breakLocalHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const int archive = openDamaged(c.source, "damaged.zip", c.damage);
        // Opening must succeed for every case, even the broken local header: the damage may only
        // show when the entry is read.
        ASSERT_GT(archive, 0);
        // Taken after opening, so memory held by the open archive is not mistaken for a leak of
        // the read.
        const std::int32_t heapBytes = klLLKMA::getHeapInfo()->currentBytes;
        {
            const Entry entry(archive, "a.txt");
            EXPECT_EQ(entry.data, nullptr);
            EXPECT_EQ(entry.size, 0);
        }
        EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, heapBytes) << "nothing stays allocated";
        // The failed read leaves the archive ready for its other entries.
        EXPECT_EQ(Entry(archive, "dir/b.bin").bytes(), m_binary);
        EXPECT_EQ(Entry(archive, "a.txt").data, nullptr);
        klCloseZIP(archive);
    }

    // The undamaged archives read well, so the damage is what failed above.
    for (const char* source : {"deflated.zip", "stored.zip"}) {
        const int archive = klOpenZIP(source);
        const Entry entry(archive, "a.txt");
        EXPECT_EQ(entry.bytes(), m_text);
        // entry still holds its block here; the block is the caller's and is freed after the
        // archive has closed.
        klCloseZIP(archive);
    }
}

TEST_F(Zip, HandlesAreSmallAndNeverReusedForAnotherArchive)
{
    const int first = klOpenZIP("all.zip");
    const int second = klOpenZIP("stored.zip");
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);

    // The second close of the same handle must do nothing, and so must the closes in the loop;
    // second is still read further down.
    klCloseZIP(first);
    klCloseZIP(first);
    for (const int handle : {first, 0, -1, second + 1, second + 1000}) {
        SCOPED_TRACE(handle);
        klCloseZIP(handle);
        const Entry entry(handle, "a.txt");
        EXPECT_EQ(entry.data, nullptr);
        EXPECT_EQ(entry.size, 0);
    }

    // A stale handle must not reach the archive opened after it was closed.
    const int third = klOpenZIP("deflated.zip");
    EXPECT_NE(third, first);
    EXPECT_EQ(Entry(first, "a.txt").data, nullptr);
    EXPECT_EQ(Entry(second, "a.txt").bytes(), m_text);
    EXPECT_EQ(Entry(third, "a.txt").bytes(), m_text);

    klByte* data = nullptr;
    // Without a place for the size nothing is delivered, although the entry exists.
    klGetDataFromZIP(second, "a.txt", &data, nullptr);
    EXPECT_EQ(data, nullptr);
    klCloseZIP(second);
    klCloseZIP(third);
}

// Readers on several threads share one archive.
class ZipThreaded : public Zip { };

TEST_F(ZipThreaded, ReadsOfOneArchiveNeverMix)
{
    const int archive = klOpenZIP("all.zip");
    ASSERT_GT(archive, 0);
    // Each thread writes only its own element, and the main thread reads them after the joins, so
    // no lock is needed.
    std::vector<int> good(4, 0);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < good.size(); ++t) {
        // t is copied because the loop changes it while the thread runs; the rest is captured by
        // reference and outlives the joins.
        readers.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Neighbouring threads ask for different entries at the same step: at i = 0 thread
                // 0 reads a.txt and thread 1 dir/b.bin. Reads that shared a file position or
                // buffer would give wrong contents.
                const Entry entry(archive, (i + t) % 2 == 0 ? "a.txt" : "dir/b.bin");
                // The comparison binds tighter than the conditional, so each matching read adds 1
                // and a thread without errors ends at 20.
                good[t] += entry.bytes() == ((i + t) % 2 == 0 ? m_text : m_binary) ? 1 : 0;
            }
        });
    }
    for (auto& reader : readers)
        reader.join();
    klCloseZIP(archive);
    for (const int count : good)
        EXPECT_EQ(count, 20);
}

} // namespace
