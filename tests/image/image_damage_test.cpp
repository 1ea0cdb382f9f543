/*
 * Feeds the image loader broken, cut, foreign or absent input and checks that it returns 0 and
 * leaves the caller's descriptor as it was. Valid images are built in memory, or saved as JPEG by
 * the loader itself, then shortened or overwritten at known offsets and loaded again. The tests
 * that check messages read them back from a shared log, so the log has to be restarted before the
 * loads whose lines are examined. Files are written under relative names, and a later write to the
 * same name replaces the earlier one.
 */
#include "image_loader_fixture.h"

#include <support/debug_log.h>
#include <support/file_bytes.h>
#include <support/log_lines.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace klTestImages;

namespace {

// A descriptor with values no load would leave, to show that a failed load touched nothing.
klMemoryTextureDescriptor untouched()
{
    return {nullptr, 99, -7, -9};
}

void expectUntouched(const klMemoryTextureDescriptor& image)
{
    EXPECT_EQ(image.pixmap, nullptr);
    EXPECT_EQ(image.pixelFormat, 99);
    EXPECT_EQ(image.width, -7);
    EXPECT_EQ(image.height, -9);
}

// `keep` must not exceed the size: the end iterator is formed without a check.
Bytes cut(const Bytes& bytes, std::size_t keep)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
}

// Works on its own copy, so one good image can serve several cases. The length stays the same and
// checksums are not recomputed, which is how a changed PNG byte comes to fail its CRC. `at` plus
// the number of new bytes must stay within the image.
Bytes patched(Bytes bytes, std::size_t at, std::initializer_list<unsigned char> with)
{
    for (const unsigned char byte : with)
        bytes[at++] = byte;
    return bytes;
}

// Where the size fields of a JPEG's first frame header lie: height, then width, big-endian.
std::size_t jpegFrameSize(const Bytes& jpeg)
{
    // Starts after the two-byte start marker. The size lies 5 bytes past the frame marker: 2 for
    // the marker, 2 for the segment length, 1 for the sample precision. The bound keeps all four
    // size bytes, at + 5 to at + 8, inside the data.
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == 0xff && (jpeg[at + 1] == 0xc0 || jpeg[at + 1] == 0xc2))
            return at + 5;
    ADD_FAILURE() << "no frame header";
    return 0;
}

// Where the code counts of a JPEG's first Huffman table lie: 16 bytes.
std::size_t jpegHuffmanCounts(const Bytes& jpeg)
{
    // The counts follow 2 marker bytes, 2 length bytes and 1 byte of table class and id, so they
    // fill at + 5 to at + 20.
    for (std::size_t at = 2; at + 21 < jpeg.size(); ++at)
        if (jpeg[at] == 0xff && jpeg[at + 1] == 0xc4)
            return at + 5;
    ADD_FAILURE() << "no Huffman table";
    return 0;
}

Bytes savedJpeg(klPluginDataLoader2dInterface& loader)
{
    const Pixmap picture = pattern(16, 16, 3);
    const klMemoryTextureDescriptor image = klTestDescriptorOf(picture);
    EXPECT_EQ(loader.saveToFile(&image, "source.jpg", 0), 1);
    return klTest::readFileBytes("source.jpg");
}

// Whether the loader warned, since the log was last started, on a line that starts with
// `operation` (such as "loadFromFile(): [name]") and holds `why`.
bool warned(const std::string& operation, const std::string& why)
{
    const std::string start = "2 klDataLoader2dStb::" + operation;
    // An empty `why` is found in any string, so such a case asks only for a warning from that
    // operation, whatever its reason.
    for (const std::string& line : klTestLog::lines())
        if (line.rfind(start, 0) == 0 && line.find(why) != std::string::npos)
            return true;
    return false;
}

bool anyWarning()
{
    for (const std::string& line : klTestLog::lines())
        if (line.rfind("2 klDataLoader2dStb::", 0) == 0)
            return true;
    return false;
}

} // namespace

TEST_F(ImageLoader, DamagedTruncatedOrOversizedImagesGiveZeroAndSayWhy)
{
    const Bytes goodPng = png(pattern(8, 8, 3));
    const Bytes goodBmp = bmp(pattern(5, 4, 3));
    const Bytes goodTga = tga(pattern(5, 4, 3));
    const Bytes rleTga = tga(runs(12, 4, 4), TgaLayout(true));
    const Bytes jpeg = savedJpeg(loader());
    // Stops the test here if the save gave nothing usable, before offsets are searched for in it.
    ASSERT_GT(jpeg.size(), 100u);
    const std::size_t frame = jpegFrameSize(jpeg);
    const std::size_t huffman = jpegHuffmanCounts(jpeg);
    // 33 is the 8-byte signature plus the 25-byte IHDR chunk (length 4, type 4, data 13, CRC 4); 8
    // more skip the IDAT length and type.
    const std::size_t idat = 33 + 8; // the first byte of the IDAT chunk's data
    const Bytes outgrowing(2 << 20, 0); // far more pixel bytes than 1 x 1 pixels need

    // The cuts follow from the layouts: IEND is 12 bytes, a BMP row of 5 pixels is 15 bytes padded
    // to 16, and the last run-length packet is 5 bytes, so losing 3 leaves its header and one
    // colour byte. Of the oversized PNGs, 100,000 squared at 3 bytes a pixel overflows 32 bits,
    // while 16,384 squared needs 805,306,368 bytes and still fits a signed int.
    const struct {
        const char* fault;
        Bytes bytes;
        const char* why;
    } cases[] = {
        {"PNG cut inside its pixels", cut(goodPng, goodPng.size() / 2), "truncated"},
        {"PNG without its IEND chunk", cut(goodPng, goodPng.size() - 12), "truncated"},
        {"PNG of a header alone", cut(goodPng, 33), "truncated"},
        {"PNG with a damaged pixel byte", patched(goodPng, idat + 20, {0x5a}), "fails its CRC"},
        {"PNG claiming 100,000 x 100,000 pixels", pngOf(100000, 100000, PNG_RGB, Bytes(4, 0)), "too large"},
        {"PNG claiming 16,384 x 16,384 pixels", pngOf(16384, 16384, PNG_RGB, Bytes(4, 0)), "too large"},
        {"PNG whose pixels outgrow its size", pngOf(1, 1, PNG_RGB, outgrowing), "damaged"},
        {"BMP without its last row", cut(goodBmp, goodBmp.size() - 16), "truncated"},
        {"BMP cut inside its header", cut(goodBmp, 20), "truncated"},
        {"BMP claiming 2^31 - 1 columns", patched(goodBmp, 18, {0xff, 0xff, 0xff, 0x7f}), "too large"},
        {"BMP claiming -2^31 rows", patched(goodBmp, 22, {0x00, 0x00, 0x00, 0x80}), "too large"},
        {"TGA without its last byte", cut(goodTga, goodTga.size() - 1), "truncated"},
        {"TGA of run-length packets cut short", cut(rleTga, rleTga.size() - 3), "truncated"},
        {"TGA claiming 65,535 x 65,535 pixels", patched(cut(goodTga, 18), 12, {0xff, 0xff, 0xff, 0xff}),
            "too large"},
        {"JPEG cut in half", cut(jpeg, jpeg.size() / 2), ""},
        {"JPEG without its end marker", cut(jpeg, jpeg.size() - 2), "truncated"},
        {"JPEG claiming 65,500 x 65,500 pixels", patched(jpeg, frame, {0xff, 0xdc, 0xff, 0xdc}), "too large"},
        {"JPEG whose Huffman table counts 512 codes",
            patched(jpeg, huffman,
                std::initializer_list<unsigned char>(
                    {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32})),
            "more than 256"},
        {"garbage", Bytes {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, ""},
    };
    for (const auto& [fault, bytes, why] : cases) {
        SCOPED_TRACE(fault);
        // A fresh log for each case keeps an earlier case's warning from satisfying this one.
        klTestLog::startWithEveryLevel();
        klMemoryTextureDescriptor fromMemory = untouched();
        EXPECT_EQ(loader().loadFromMemory(&fromMemory, bytes.data(), static_cast<int>(bytes.size())), 0);
        expectUntouched(fromMemory);

        klTest::writeFileBytes("damaged.img", bytes);
        klMemoryTextureDescriptor fromFile = untouched();
        EXPECT_EQ(loader().loadFromFile(&fromFile, "damaged.img"), 0);
        expectUntouched(fromFile);

        if (std::string(fault) == "garbage")
            continue; // not an image of these formats: left to other loaders without a warning
        EXPECT_TRUE(warned("loadFromMemory(): ", why)) << klTestLog::text();
        EXPECT_TRUE(warned("loadFromFile(): [damaged.img] ", why)) << klTestLog::text();
    }
}

TEST_F(ImageLoader, EveryTruncationOfAnImageGivesZero)
{
    // Padding matters here because a cut that removed only padding would still leave all the
    // pixels present.
    const struct {
        const char* image;
        Bytes bytes;
    } cases[] = {
        {"PNG", png(pattern(4, 3, 4))},
        {"BMP", bmp(pattern(4, 3, 3))}, // rows of 12 bytes: no padding after the last
        {"TGA", tga(pattern(4, 3, 3))},
        {"TGA of run-length packets", tga(runs(9, 3, 4), TgaLayout(true))},
        {"JPEG", savedJpeg(loader())},
    };
    for (const auto& [image, bytes] : cases) {
        SCOPED_TRACE(image);
        klTestDescriptor whole;
        // The whole image must load first, or a 0 for its shorter parts would prove nothing about
        // truncation.
        ASSERT_EQ(loadBytes(whole, bytes), 1);
        // Only the stated length shrinks; the buffer stays the same. Length 0 is covered with the
        // missing arguments.
        for (std::size_t keep = 1; keep < bytes.size(); ++keep) {
            klMemoryTextureDescriptor part = untouched();
            ASSERT_EQ(loader().loadFromMemory(&part, bytes.data(), static_cast<int>(keep)), 0)
                << keep << " bytes";
            expectUntouched(part);
        }
    }
}

TEST_F(ImageLoader, BytesOfAnotherFormatAreNotedWithoutAWarning)
{
    const Bytes gif {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    klTestLog::startWithEveryLevel();
    klMemoryTextureDescriptor image = untouched();
    EXPECT_EQ(loader().loadFromMemory(&image, gif.data(), static_cast<int>(gif.size())), 0);
    expectUntouched(image);
    EXPECT_FALSE(anyWarning());
    // The refusal is still logged, but not as a warning, so the whole text is searched instead of
    // using `warned`.
    EXPECT_NE(
        klTestLog::text().find("loadFromMemory(): not a PNG, JPEG, TGA or BMP image."), std::string::npos);
}

TEST_F(ImageLoader, MissingArgumentsAndFilesGiveZero)
{
    // A valid PNG, so that a 0 from the memory loads below can only come from the argument being
    // tested.
    const Bytes good = png(pattern(2, 2, 3));
    const klMemoryTextureDescriptor picture = klTestDescriptorOf(pattern(2, 2, 3));
    klTest::writeFileBytes("empty.png", {});
    klMemoryTextureDescriptor image = untouched();
    const int size = static_cast<int>(good.size());
    klTestLog::startWithEveryLevel();

    EXPECT_EQ(loader().loadFromMemory(nullptr, good.data(), size), 0);
    EXPECT_EQ(loader().loadFromMemory(&image, nullptr, size), 0);
    EXPECT_EQ(loader().loadFromMemory(&image, good.data(), 0), 0);
    EXPECT_EQ(loader().loadFromMemory(&image, good.data(), -1), 0);
    EXPECT_EQ(loader().loadFromFile(nullptr, "empty.png"), 0);
    EXPECT_EQ(loader().loadFromFile(&image, nullptr), 0);
    EXPECT_EQ(loader().loadFromFile(&image, "no-such-file.png"), 0);
    EXPECT_EQ(loader().loadFromFile(&image, "empty.png"), 0);
    EXPECT_EQ(loader().saveToFile(nullptr, "shot.png", 0), 0);
    EXPECT_EQ(loader().saveToFile(&picture, nullptr, 0), 0);
    // One descriptor went through all the loads that were given one, so a single check at the end
    // covers them.
    expectUntouched(image);

    EXPECT_TRUE(warned("loadFromFile(): [no-such-file.png] ", "cannot be opened."));
    EXPECT_TRUE(warned("saveToFile(): ", "no image or no file name."));
}
