/*
 * Reads DDS images into textures, from disk and from memory, and checks the sizes, formats, flags
 * and bytes that result. Accepted images are compared through expectImage() and compressedData().
 * For refused ones a texture is loaded first, its snapshot taken, and the same snapshot demanded
 * after each failed read. Files come either from the test data or from ddsFile(), which builds one
 * from header values and a block of data.
 */
#include "texture_test_support.h"

#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace klTextureTest;

namespace {

using DdsFile = TextureManagerTest;

// What a reader leaves in a texture, for one table row.
struct klExpectedImage {
    int width;
    int height;
    // The count as the header states it: 0 stays 0, and a count larger than the size allows is
    // kept too.
    int mipmapLevels;
    // 1 for DXT1, 2 for DXT3 and 4 for DXT5, as the tables below pair them.
    int compressionCode;
    // 2 goes with DXT1 and 1 with DXT3 and DXT5.
    int pixelFormat;
    // Bytes of all levels together, without the file header.
    int compressedSize;
};

void expectImage(const klTexture& texture, const klExpectedImage& expected)
{
    const klTextureContext& context = *texture.getContext();
    EXPECT_EQ(context.m_textureType, KL_TEXTURE_2D);
    EXPECT_EQ(context.m_width, expected.width);
    EXPECT_EQ(context.m_height, expected.height);
    EXPECT_EQ(context.m_mipmapLevels, expected.mipmapLevels);
    EXPECT_EQ(context.m_compressionCode, expected.compressionCode);
    EXPECT_EQ(context.m_pixelFormat, expected.pixelFormat);
    EXPECT_EQ(context.m_compressedSize, expected.compressedSize);
    EXPECT_EQ(context.m_flags.isSet(KL_TEXTURE_FLAG_COMPRESSED_DATA), 1);
    // Only a count above one makes a mipmap chain; 0 and 1 both leave the level flags off.
    const int severalLevels = expected.mipmapLevels > 1 ? 1 : 0;
    EXPECT_EQ(context.m_flags.isSet(KL_TEXTURE_FLAG_COMPRESSED_MIPMAPS), severalLevels);
    EXPECT_EQ(context.m_flags.isSet(KL_TEXTURE_FLAG_DDS_MIPMAPS), severalLevels);
    EXPECT_EQ(context.m_flags.isSet(KL_TEXTURE_FLAG_KLTC_MIPMAPS), 0);
    EXPECT_NE(context.m_pCompressedData, nullptr);
    // Both pointers name one block of memory, so the image must not be treated as two separate
    // allocations.
    EXPECT_EQ(context.m_pPixmap, context.m_pCompressedData);
}

// Files written by an outside tool: the level sizes follow from the dimensions alone (a 32 x 16
// image has six levels of 32, 8, 2, 1, 1 and 1 blocks).
TEST_F(DdsFile, FilesOfAnotherWriterLoadWithTheirSizesLevelsAndFormats)
{
    const struct {
        const char* file;
        klExpectedImage expected;
    } cases[] = {
        {"dxt1_16x16.dds", {16, 16, 1, 1, 2, 16 * 8}},
        {"dxt1_32x16_mipmaps.dds", {32, 16, 6, 1, 2, 45 * 8}},
        {"dxt5_16x16.dds", {16, 16, 1, 4, 1, 16 * 16}},
        {"dxt5_32x16_mipmaps.dds", {32, 16, 6, 4, 1, 45 * 16}},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        const Bytes bytes = dataFile(file);
        // The magic and the header take 128 bytes and the blocks follow directly. A 16 x 16 DXT1
        // image is 4 x 4 blocks of 8 bytes, so its file has 128 + 128 = 256 bytes.
        ASSERT_EQ(bytes.size(), 128u + static_cast<std::size_t>(expected.compressedSize));
        const Bytes blocks(bytes.begin() + 128, bytes.end());

        // The pixel format handed in does not decide the result: the same argument gives 2 for the
        // DXT1 files and 1 for the DXT5 files.
        klTexture* fromFile = manager().createTexture(dataPath(file).c_str(), KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
        ASSERT_NE(fromFile, nullptr);
        expectImage(*fromFile, expected);
        EXPECT_EQ(compressedData(*fromFile), blocks);
        // The texture keeps the bare file name, not the path it was opened with.
        EXPECT_STREQ(fromFile->getTextureFilename(), file);

        // The same bytes go through the memory reader, which has to give the same image as the
        // file route.
        klTestTexture fromMemory;
        EXPECT_EQ(
            manager().readCompressedDDSFromMemory(&*fromMemory, bytes.data(), static_cast<int>(bytes.size())),
            1);
        expectImage(*fromMemory, expected);
        EXPECT_EQ(compressedData(*fromMemory), blocks);
    }
    // DDS files are read by the kernel itself: the core is not asked.
    EXPECT_EQ(core.countCalls("_isS3TCSupported"), 0);
}

TEST_F(DdsFile, LevelSumsFollowTheDimensions)
{
    // Each row gives header values, the bytes that follow the header and the image they must
    // yield. Three DXT5 levels of 256 x 256 take 4,096 + 1,024 + 256 = 5,376 blocks of 16 bytes,
    // which is 86,016.
    const struct {
        const char* fault;
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t mipmapCount;
        // 0 stands for a header that states no linear size.
        std::uint32_t linearSize;
        const char* fourCC;
        // May be smaller than the compressed size, as long as the blocks themselves are covered:
        // 64 x 64 in DXT1 needs 256 x 8 = 2,048 bytes, although 64 x 64 = 4,096 are reserved.
        std::size_t dataBytes;
        klExpectedImage expected;
    } cases[] = {
        // 4,096 + 1,024 + 256 + 64 + 16 + 4 + 1 + 1 + 1 blocks of 8 bytes.
        {"nine DXT1 levels", 256, 256, 9, 32768, "DXT1", 43704, {256, 256, 9, 1, 2, 43704}},
        {"three of the nine DXT5 levels", 256, 256, 3, 65536, "DXT5", 86016, {256, 256, 3, 4, 1, 86016}},
        // Ten levels where nine exist: the walk ends once both sides are 0.
        {"more levels than the size has", 256, 256, 10, 0, "DXT1", 43704, {256, 256, 10, 1, 2, 43704}},
        // Sides that are not multiples of 4 take whole blocks: 3 x 2, then 2 x 1, then 1 x 1.
        {"partial blocks", 10, 5, 3, 0, "DXT3", (6 + 2 + 1) * 16, {10, 5, 3, 2, 1, 144}},
        {"stated linear size", 16, 16, 1, 128, "DXT1", 128, {16, 16, 1, 1, 2, 128}},
        // Without a linear size one level holds width x height bytes, and at least its blocks.
        {"no linear size", 64, 64, 1, 0, "DXT1", 2048, {64, 64, 1, 1, 2, 4096}},
        {"no linear size, no level count", 64, 64, 0, 0, "DXT5", 4096, {64, 64, 0, 4, 1, 4096}},
        {"blocks larger than width x height", 2, 2, 1, 0, "DXT5", 16, {2, 2, 1, 4, 1, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const Bytes data = pattern(c.dataBytes);
        const Bytes file = ddsFile(c.width, c.height, c.mipmapCount, c.linearSize, c.fourCC, data);
        klTestTexture texture;
        ASSERT_EQ(
            manager().readCompressedDDSFromMemory(&*texture, file.data(), static_cast<int>(file.size())), 1);
        expectImage(*texture, c.expected);
        // Bytes the file does not hold are zero.
        Bytes expectedData = data;
        // Only the 64 x 64 DXT1 row grows here, from 2,048 to 4,096 bytes; in the other rows both
        // sizes agree.
        expectedData.resize(static_cast<std::size_t>(c.expected.compressedSize), 0);
        EXPECT_EQ(compressedData(*texture), expectedData);
    }
}

// The texture every refusal must leave as it was: a compressed image with memory of its own.
void loadDds(klTexture& texture)
{
    const Bytes before = dataFile("dxt5_16x16.dds");
    EXPECT_EQ(
        manager().readCompressedDDSFromMemory(&texture, before.data(), static_cast<int>(before.size())), 1);
}

// Cuts each file at every length short of its full size and offers the piece to both readers, so a
// cut inside the magic, the header or any level is covered.
TEST_F(DdsFile, EveryTruncationIsRefusedAndChangesNothing)
{
    for (const char* file : {"dxt1_32x16_mipmaps.dds", "dxt5_16x16.dds"}) {
        SCOPED_TRACE(file);
        const Bytes whole = dataFile(file);
        klTestTexture texture;
        loadDds(*texture);
        const Bytes before = snapshot(*texture);
        // Measured once the texture holds its image, so memory kept by a refused read shows up as
        // a difference.
        const int heap = heapBytes();
        for (std::size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(length);
            const Bytes cut = prefix(whole, length);
            EXPECT_EQ(
                manager().readCompressedDDSFromMemory(&*texture, cut.data(), static_cast<int>(length)), 0);
            klTest::writeFileBytes("cut.dds", cut);
            EXPECT_EQ(manager().readCompressedDDSFile("cut.dds", &*texture), 0);
            // These two checks stop at the first length that leaves a trace, because later lengths
            // would only repeat the failure.
            ASSERT_EQ(snapshot(*texture), before);
            ASSERT_EQ(heapBytes(), heap);
        }
    }
}

TEST_F(DdsFile, DamagedHeadersAreRefusedAndChangeNothing)
{
    // 128 bytes are exactly one 16 x 16 DXT1 level. That puts several rows just over the edge: a
    // linear size of 129, 16 x 20 pixels with 20 x 8 = 160 bytes, and two levels with 128 + 32 =
    // 160 bytes.
    const Bytes blocks = pattern(128);
    const struct {
        const char* fault;
        Bytes file;
    } cases[] = {
        {"lower-case magic",
            [&] {
                // The file is valid until its first four bytes are overwritten, so the magic alone
                // is the reason for refusal.
                Bytes file = ddsFile(16, 16, 1, 128, "DXT1", blocks);
                putText(file, 0, "dds ");
                return file;
            }()},
        {"another FourCC", ddsFile(16, 16, 1, 128, "DXT2", blocks)},
        {"uncompressed", ddsFile(16, 16, 1, 128, "\0\0\0\0", blocks)},
        {"linear size past the data", ddsFile(16, 16, 1, 129, "DXT1", blocks)},
        {"blocks past the data", ddsFile(16, 20, 1, 0, "DXT1", blocks)},
        {"levels past the data", ddsFile(16, 16, 2, 128, "DXT1", blocks)},
        {"no pixels", ddsFile(0, 0, 1, 0, "DXT1", blocks)},
        {"width beyond an int", ddsFile(0x80000000u, 1, 1, 128, "DXT1", blocks)},
        {"width x height beyond an int", ddsFile(0x10000, 0x10000, 1, 128, "DXT1", blocks)},
        {"level count beyond an int", ddsFile(4, 4, 0x80000000u, 8, "DXT1", blocks)},
        {"huge mipmap chain", ddsFile(0x7fffffff, 0x7fffffff, 31, 0, "DXT5", blocks)},
    };
    klTestTexture texture;
    // One loaded texture serves all rows, which works because every refusal must leave it
    // untouched.
    loadDds(*texture);
    const Bytes before = snapshot(*texture);
    for (const auto& [fault, file] : cases) {
        SCOPED_TRACE(fault);
        EXPECT_EQ(
            manager().readCompressedDDSFromMemory(&*texture, file.data(), static_cast<int>(file.size())), 0);
        EXPECT_EQ(snapshot(*texture), before);
    }
    // Null data, a null texture, an absent file and a null file name are failures to report by
    // returning 0; one snapshot after all four covers them together.
    EXPECT_EQ(manager().readCompressedDDSFromMemory(&*texture, nullptr, 200), 0);
    EXPECT_EQ(manager().readCompressedDDSFromMemory(nullptr, blocks.data(), 128), 0);
    EXPECT_EQ(manager().readCompressedDDSFile("missing.dds", &*texture), 0);
    EXPECT_EQ(manager().readCompressedDDSFile(nullptr, &*texture), 0);
    EXPECT_EQ(snapshot(*texture), before);
}

} // namespace
