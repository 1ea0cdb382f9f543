/*
 * Runs the image loader plug-in over byte images built in memory and over files it saved itself,
 * and compares the pixels that come back. The ImageLoader fixture starts the engine before a test
 * and shuts it down afterwards, so loader() is valid only inside a test body. Decoded pixels are
 * owned by klTestDescriptor, which frees them, while the descriptors handed to saveToFile only
 * borrow pixels the test keeps alive. Pixmaps on both sides hold the bottom row first, so a loader
 * that kept a file's top-down order would fail the comparisons.
 */
#include "image_loader_fixture.h"

#include <support/file_bytes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>

using namespace klTestImages;

namespace {

// Equal size, pixel format and pixels, each channel within `tolerance`; compares the first
// `expected.channels` channels when the decoded image has more.
void expectPixels(const klTestDescriptor& decoded, const Pixmap& expected, int channels, int tolerance = 0)
{
    // `channels` is both the count the decoded image must have and the number compared. An RGBA
    // picture read back from JPEG passes 3, which leaves the fourth value of the saved pixels out.
    const Pixmap actual = decoded.pixmap();
    // The size checks come first because the loops index both images by the expected size. A
    // failed ASSERT leaves only this helper, so the calling loop goes on to its next case.
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    ASSERT_EQ(actual.channels, channels);
    // Keeping the largest difference gives one failure per image instead of one for each wrong
    // value.
    int worst = 0;
    for (int row = 0; row < expected.height; ++row)
        for (int x = 0; x < expected.width; ++x)
            for (int c = 0; c < channels; ++c)
                worst = std::max(worst, std::abs(actual.pixel(x, row)[c] - expected.pixel(x, row)[c]));
    EXPECT_LE(worst, tolerance);
}

// A smooth picture, darker at the bottom, as JPEG keeps it best.
Pixmap gradient(int width, int height, int channels)
{
    // The sum must stay within a byte. At the largest size used, 32 x 16, the last value is 10 +
    // 15 * 8 + 31 * 3 + 2 * 10 = 243; a larger picture could wrap and break the smoothness.
    Pixmap image {width, height, channels, {}};
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                image.bytes.push_back(
                    static_cast<unsigned char>(c == 3 ? 200 : 10 + row * 8 + x * 3 + c * 10));
    return image;
}

std::uint32_t littleEndian32(const Bytes& bytes, std::size_t at)
{
    // The top byte is widened before its shift because 255 << 24 does not fit a signed int; the
    // other three fit after the usual promotion.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t {bytes[at + 3]} << 24);
}

} // namespace

TEST_F(ImageLoader, IsAStarted2dLoader)
{
    EXPECT_STREQ(loader().getName(), KL_TEST_IMAGE_LOADER_NAME);
    EXPECT_EQ(loader().getType(), KL_PLUGIN_TYPE_DATA_LOADER_2D);
    EXPECT_EQ(loader().getMajorVersion(), 1);
    EXPECT_STRNE(loader().getDescription(), "");
    EXPECT_STRNE(loader().getBuildDate(), "");
    EXPECT_EQ(loader().startup(), 1);
    EXPECT_EQ(loader().shutdown(), 1);
}

TEST_F(ImageLoader, ReadsEachFormatFromMemoryAndFromFiles)
{
    // Files that differ only in layout share one expected pixmap, so row order, ids and packets
    // must leave no trace in the result. A width of 5 at 24 bits makes 15 bytes a row, which BMP
    // pads to 16, so a reader that ignored the padding would skew the rows.
    const struct {
        const char* image;
        Bytes bytes;
        Pixmap expected;
    } cases[] = {
        {"PNG, RGB", png(pattern(5, 3, 3)), pattern(5, 3, 3)},
        {"PNG, RGBA", png(pattern(4, 3, 4)), pattern(4, 3, 4)},
        {"PNG, grey", png(greyPattern(3, 2), true), greyPattern(3, 2)},
        {"BMP, 24 bits, rows bottom-up", bmp(pattern(5, 3, 3)), pattern(5, 3, 3)},
        {"BMP, 24 bits, rows top-down", bmp(pattern(5, 3, 3), true), pattern(5, 3, 3)},
        {"BMP, 32 bits", bmp(pattern(3, 2, 4)), pattern(3, 2, 4)},
        {"TGA, 24 bits", tga(pattern(5, 3, 3)), pattern(5, 3, 3)},
        {"TGA, 32 bits, rows top-down, with an id", tga(pattern(4, 3, 4), TgaLayout(false, true, "kelvane")),
            pattern(4, 3, 4)},
        {"TGA, 24 bits, run-length packets", tga(runs(9, 4, 3), TgaLayout(true)), runs(9, 4, 3)},
        {"TGA, 32 bits, run-length packets, top-down", tga(runs(7, 3, 4), TgaLayout(true, true)),
            runs(7, 3, 4)},
    };
    for (const auto& [image, bytes, expected] : cases) {
        SCOPED_TRACE(image);
        klTestDescriptor fromMemory;
        ASSERT_EQ(loadBytes(fromMemory, bytes), 1);
        expectPixels(fromMemory, expected, expected.channels);

        // The name image.bin says nothing about the format, so the loader has only the content to
        // go by.
        klTest::writeFileBytes("image.bin", bytes);
        klTestDescriptor fromFile;
        ASSERT_EQ(loader().loadFromFile(fromFile.get(), "image.bin"), 1);
        expectPixels(fromFile, expected, expected.channels);
    }
}

TEST_F(ImageLoader, RowZeroOfThePixmapIsTheBottomRow)
{
    // One column of two pixels, stored top row first as PNG does: red above blue.
    const Bytes raw {0, 255, 0, 0, 0, 0, 0, 255};
    // Each row in raw is a PNG filter byte of 0 followed by one RGB pixel, hence eight bytes for
    // two pixels.
    klTestDescriptor image;
    ASSERT_EQ(loadBytes(image, pngOf(1, 2, PNG_RGB, raw)), 1);
    const auto* pixels = static_cast<const unsigned char*>(image->pixmap);
    EXPECT_EQ(Bytes(pixels, pixels + 6), (Bytes {0, 0, 255, 255, 0, 0}));
}

TEST_F(ImageLoader, SavedImagesLoadBackWithTheirPixels)
{
    // The folder has to exist before the loop, since saving into a missing folder is refused.
    std::filesystem::create_directory("shots");
    // JPEG stores no alpha and is lossy, so its rows expect three channels and allow a difference
    // of 6; the other formats must return exact bytes. The upper-case names check that the
    // extension is matched without regard to case.
    const struct {
        const char* file;
        Pixmap saved;
        int channelsRead;
        int tolerance;
    } cases[] = {
        {"rgb.png", pattern(7, 5, 3), 3, 0},
        {"rgba.png", pattern(6, 4, 4), 4, 0},
        {"rgb.bmp", pattern(7, 5, 3), 3, 0},
        {"rgba.bmp", pattern(6, 4, 4), 4, 0},
        {"rgb.tga", pattern(7, 5, 3), 3, 0},
        {"rgba.tga", pattern(6, 4, 4), 4, 0},
        {"UPPER.PNG", pattern(3, 3, 3), 3, 0},
        {"shots\\folder.png", pattern(3, 2, 3), 3, 0},
        {"rgb.jpg", gradient(32, 16, 3), 3, 6},
        {"rgba.JPEG", gradient(32, 16, 4), 3, 6},
    };
    for (const auto& [file, saved, channelsRead, tolerance] : cases) {
        SCOPED_TRACE(file);
        const klMemoryTextureDescriptor image = klTestDescriptorOf(saved);
        ASSERT_EQ(loader().saveToFile(&image, file, 0), 1);
        klTestDescriptor loaded;
        ASSERT_EQ(loader().loadFromFile(loaded.get(), file), 1);
        expectPixels(loaded, saved, channelsRead, tolerance);
    }
    // Loading through the same backslash name would also succeed if the backslash had become part
    // of a file name, so the folder is checked separately.
    EXPECT_TRUE(std::filesystem::exists("shots/folder.png"));
}

TEST_F(ImageLoader, SavedBmpStoresTheBottomRowFirst)
{
    const Pixmap saved = pattern(2, 2, 3);
    const klMemoryTextureDescriptor image = klTestDescriptorOf(saved);
    ASSERT_EQ(loader().saveToFile(&image, "rows.bmp", 0), 1);
    const Bytes file = klTest::readFileBytes("rows.bmp");
    // 54 bytes are the 14-byte file header and the 40-byte info header, which cover the fields
    // read at offsets 10 and 22.
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(littleEndian32(file, 22), 2u) << "a positive height: rows run bottom-up";
    const std::size_t pixels = littleEndian32(file, 10);
    ASSERT_GE(file.size(), pixels + 3);
    // The first stored pixel must be row 0 of the pixmap, with its channels in BMP's blue, green,
    // red order.
    const unsigned char* bottomLeft = saved.pixel(0, 0);
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(pixels),
                  file.begin() + static_cast<std::ptrdiff_t>(pixels + 3)),
        (Bytes {bottomLeft[2], bottomLeft[1], bottomLeft[0]}));
}

TEST_F(ImageLoader, SavesFloatPixelsClampedAndRoundedToBytes)
{
    // Scaled by 255, 0.5 gives 127.5 and is stored as 128, and 0.2 gives 51. Values of -1 and 2
    // clamp to 0 and 255, and NaN becomes 0.
    float pixels[] = {0.0f, 0.5f, 1.0f, 1.0f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), 0.2f};
    const klMemoryTextureDescriptor image {pixels, KL_RGBA_FLOAT_PIXEL_FORMAT, 2, 1};
    ASSERT_EQ(loader().saveToFile(&image, "floats.png", 0), 1);
    klTestDescriptor loaded;
    ASSERT_EQ(loader().loadFromFile(loaded.get(), "floats.png"), 1);
    EXPECT_EQ(loaded->pixelFormat, KL_RGBA_BYTE_PIXEL_FORMAT);
    EXPECT_EQ(loaded.pixmap().bytes, (Bytes {0, 128, 255, 255, 0, 255, 0, 51}));
}

TEST_F(ImageLoader, RefusesToSaveWhatItCannotWrite)
{
    // With this folder in place, "dotted.png/shot" can fail only for its missing extension and not
    // for a missing folder.
    std::filesystem::create_directory("dotted.png");
    const Pixmap saved = pattern(2, 2, 3);
    const klMemoryTextureDescriptor good = klTestDescriptorOf(saved);
    const auto with = [&good](void* pixmap, int pixelFormat, int width, int height) {
        klMemoryTextureDescriptor image = good;
        image.pixmap = pixmap;
        image.pixelFormat = pixelFormat;
        image.width = width;
        image.height = height;
        return image;
    };
    // The pixmap holds just 2 x 2 x 3 = 12 bytes, so bad sizes and formats have to be refused
    // before any pixel is read.
    const struct {
        const char* fault;
        klMemoryTextureDescriptor image;
        const char* file;
    } cases[] = {
        {"an extension of no format it writes", good, "shot.gif"},
        {"no extension", good, "shot"},
        {"a dot in a folder name only", good, "dotted.png/shot"},
        {"no pixels", with(nullptr, KL_RGB_BYTE_PIXEL_FORMAT, 2, 2), "shot.png"},
        {"an unknown pixel format", with(good.pixmap, 4, 2, 2), "shot.png"},
        {"no width", with(good.pixmap, KL_RGB_BYTE_PIXEL_FORMAT, 0, 2), "shot.png"},
        {"a negative height", with(good.pixmap, KL_RGB_BYTE_PIXEL_FORMAT, 2, -2), "shot.png"},
        {"too wide", with(good.pixmap, KL_RGB_BYTE_PIXEL_FORMAT, 100000, 1), "shot.png"},
        {"a missing folder", good, "missing/shot.png"},
    };
    for (const auto& [fault, image, file] : cases) {
        SCOPED_TRACE(fault);
        EXPECT_EQ(loader().saveToFile(&image, file, 0), 0);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}
