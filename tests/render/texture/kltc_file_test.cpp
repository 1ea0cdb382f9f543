/*
 * Reads and writes kltc files and checks that images survive the trip byte for byte, while damaged
 * input is refused with a warning and no change to the texture. wallFields() describes a small
 * image, kltcPayload() lays it out and framed() wraps the payload as it stands on disk; tests
 * alter one of these stages to get their input. Saving takes the level data from the core, so
 * those tests put a klCompressingCore with prepared levels in place first. Refusal tests load the
 * image beforehand and compare snapshots or log lines.
 */
#include "texture_test_support.h"

#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace klTextureTest;

namespace {

using KltcFile = TextureManagerTest;

// An 8 x 4 DXT1 image of three levels: 2 x 1 blocks, then 1 x 1 and 1 x 1, of 8 bytes each.
const std::vector<Bytes>& wallLevels()
{
    // The list is static because callers receive a reference to it. Each level has its own pattern
    // argument, so levels that change places are noticed.
    static const std::vector<Bytes> levels = {pattern(16, 1), pattern(8, 2), pattern(8, 3)};
    return levels;
}

// Puts the levels one after another without gaps, level 0 first, which is the order in which the
// file holds them. The three wall levels give 16 + 8 + 8 = 32 bytes.
Bytes joined(const std::vector<Bytes>& levels)
{
    Bytes bytes;
    for (const Bytes& level : levels)
        bytes.insert(bytes.end(), level.begin(), level.end());
    return bytes;
}

// The valid starting point for the other tests, which take a copy and change single fields. A
// change of format or level count needs matching data, as the block sizes follow from both.
klKltcFields wallFields()
{
    klKltcFields fields;
    fields.compressionCode = 1;
    fields.pixelFormat = 2;
    fields.width = 8;
    fields.height = 4;
    fields.mipmapLevels = 3;
    fields.name = "wall";
    fields.data = joined(wallLevels());
    return fields;
}

// Compares everything a kltc reader sets, including the exact bytes. The compressed size must
// equal the data given, so no padding is accepted.
void expectCompressed(
    const klTexture& texture, int code, int format, int width, int height, int levels, const Bytes& data)
{
    const klTextureContext& context = *texture.getContext();
    EXPECT_EQ(context.m_textureType, KL_TEXTURE_2D);
    EXPECT_EQ(context.m_compressionCode, code);
    EXPECT_EQ(context.m_pixelFormat, format);
    EXPECT_EQ(context.m_width, width);
    EXPECT_EQ(context.m_height, height);
    EXPECT_EQ(context.m_mipmapLevels, levels);
    EXPECT_EQ(context.m_compressedSize, static_cast<int>(data.size()));
    EXPECT_EQ(context.m_flags.isSet(KL_TEXTURE_FLAG_COMPRESSED_DATA), 1);
    // Any level count above 0 sets the mipmap flags here, so a single level has them too; only a
    // count of 0 leaves them off.
    EXPECT_EQ(context.m_flags.isSet(KL_TEXTURE_FLAG_COMPRESSED_MIPMAPS), levels > 0 ? 1 : 0);
    // A mipmap image carries the flag of the format it was read from, and here that is the kltc
    // one even if the data once came from a DDS file.
    EXPECT_EQ(context.m_flags.isSet(KL_TEXTURE_FLAG_KLTC_MIPMAPS), levels > 0 ? 1 : 0);
    EXPECT_EQ(context.m_flags.isSet(KL_TEXTURE_FLAG_DDS_MIPMAPS), 0);
    EXPECT_EQ(compressedData(texture), data);
}

// The file laid out by hand is read into a texture, and the texture written back gives the same
// bytes.
TEST_F(KltcFile, RoundTripKeepsEveryByteAsLaidOut)
{
    const Bytes file = framed(kltcPayload(wallFields()));
    // Four bytes of frame, 180 bytes of headers and 32 bytes of level data.
    ASSERT_EQ(file.size(), 4u + 180u + 32u);
    klTest::writeFileBytes("wall.kltc", file);

    klTestTexture texture;
    // The name goes into the file header on saving, so it has to be "wall" for the written bytes
    // to match the hand-made ones.
    texture->setTextureName("wall");
    ASSERT_EQ(manager().loadCompressedTexture("wall.kltc", &*texture), 1);
    expectCompressed(*texture, 1, 2, 8, 4, 3, joined(wallLevels()));
    EXPECT_STREQ(texture->getTextureName(), "wall");
    // The file reader asks, and so does the payload reader it hands on to.
    EXPECT_EQ(core.callNames(), std::vector<std::string>(2, "_isS3TCSupported"));

    // Once uploaded, the core knows the compressed size and hands the levels out.
    klTextureContext* context = texture->getContext();
    // Loading into memory does not fill in these two, so the test sets them by hand to imitate an
    // uploaded texture before it saves.
    context->m_compressedWidth = 8;
    context->m_compressedHeight = 4;
    {
        klCompressingCore compressing(wallLevels());
        ASSERT_EQ(manager().saveCompressedTexture("again.kltc", context), 1);
        std::vector<std::string> asked;
        // Argument 2 of a data request is the level, and a NULL in argument 1 marks a request for
        // the size alone. Each call becomes a short text such as "level 0 size". The calls are
        // read inside the block, since the recording core ends with it.
        for (const klRecordedCall& call : compressing.calls())
            asked.push_back(call.name == "_getCompressedTextureRawData"
                    ? "level " + call.arguments[2] + (call.arguments[1] == "NULL" ? " size" : " bytes")
                    : call.name);
        // All sizes are asked for before the first bytes are fetched. Level 0 is asked for its
        // size twice. The list fixes the exact sequence, so any additional request to the core
        // fails the test.
        const std::vector<std::string> expected = {"_isS3TCSupported", "level 0 size", "level 0 size",
            "level 1 size", "level 2 size", "level 0 bytes", "level 1 bytes", "level 2 bytes"};
        EXPECT_EQ(asked, expected);
    }
    EXPECT_EQ(klTest::readFileBytes("again.kltc"), file);
}

// A DDS image taken through a kltc file keeps its data; the level flag tells the reader.
TEST_F(KltcFile, ImageOfADdsFileRoundTrips)
{
    klTexture* dds = manager().createTexture(dataPath("dxt5_32x16_mipmaps.dds").c_str(), 1, 0, 1);
    ASSERT_NE(dds, nullptr);
    const Bytes data = compressedData(*dds);
    std::vector<Bytes> levels;
    std::size_t at = 0;
    // Cuts the flat data back into its levels for the core to hand out. The block counts are those
    // of a 32 x 16 image; at 16 bytes each they give 512, 128, 32, 16, 16 and 16 bytes, 720 in
    // all.
    for (const std::size_t blocks : {32, 8, 2, 1, 1, 1}) {
        levels.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
            data.begin() + static_cast<std::ptrdiff_t>(at + blocks * 16));
        at += blocks * 16;
    }
    // Shows that the cuts used up the whole image, with no bytes left over or counted twice.
    ASSERT_EQ(at, data.size());
    dds->getContext()->m_compressedWidth = 32;
    dds->getContext()->m_compressedHeight = 16;
    {
        klCompressingCore compressing(levels);
        ASSERT_EQ(manager().saveTexture(dds, "sky.kltc"), 1);
    }
    // The format argument is 2, yet the texture ends up with format 1, which belongs to
    // compression code 4.
    klTexture* kltc = manager().createTexture("sky.kltc", 2, 0, 1);
    ASSERT_NE(kltc, nullptr);
    expectCompressed(*kltc, 4, 1, 32, 16, 6, data);
    // The name is that of the new file without its extension, not that of the DDS file.
    EXPECT_STREQ(kltc->getTextureName(), "sky");
}

TEST_F(KltcFile, PixelFormatFollowsTheCompressionCode)
{
    for (const auto& [code, format] : {std::pair {1, 2}, {2, 1}, {4, 1}}) {
        SCOPED_TRACE(code);
        klKltcFields fields = wallFields();
        fields.compressionCode = static_cast<std::uint32_t>(code);
        // The stored pixel format is not read.
        fields.pixelFormat = 3;
        fields.mipmapLevels = 1;
        // One 8 x 4 level is two blocks: 2 x 8 = 16 bytes for code 1 and 2 x 16 = 32 bytes for
        // codes 2 and 4.
        fields.data = pattern(code == 1 ? 16 : 32);
        const Bytes payload = kltcPayload(fields);
        klTestTexture texture;
        ASSERT_EQ(manager().loadCompressedTextureFromMemory(
                      &*texture, payload.data(), static_cast<int>(payload.size())),
            1);
        expectCompressed(*texture, code, format, 8, 4, 1, fields.data);
    }
}

// A texture without a level count still holds level 0, which is written alone and read back
// as one level.
TEST_F(KltcFile, TextureWithoutLevelCountWritesLevelZero)
{
    klKltcFields fields = wallFields();
    fields.mipmapLevels = 0;
    // The data shrinks to the 16 bytes of level 0 along with the count, so the payload has no
    // bytes beyond what is read.
    fields.data = wallLevels()[0];
    const Bytes payload = kltcPayload(fields);
    klTestTexture texture;
    texture->setTextureName("wall");
    ASSERT_EQ(manager().loadCompressedTextureFromMemory(
                  &*texture, payload.data(), static_cast<int>(payload.size())),
        1);
    // With a count of 0 the compressed-data flag is still set, but the mipmap flags are not.
    expectCompressed(*texture, 1, 2, 8, 4, 0, wallLevels()[0]);

    texture->getContext()->m_compressedWidth = 8;
    texture->getContext()->m_compressedHeight = 4;
    {
        // The core offers three levels, yet only level 0 may reach the file.
        klCompressingCore compressing(wallLevels());
        ASSERT_EQ(manager().saveCompressedTexture("level0.kltc", texture->getContext()), 1);
        // A name longer than the header's field keeps its first 127 characters and a terminator.
        texture->setTextureName(std::string(200, 'n').c_str());
        ASSERT_EQ(manager().saveCompressedTexture("long.kltc", texture->getContext()), 1);
    }
    // Equality with the original payload also shows that the count is written back as 0 and not
    // raised to 1.
    EXPECT_EQ(klTest::readFileBytes("level0.kltc"), framed(payload));
    // The 200 characters are cut to 127, which leaves the last byte of a 128-byte field for the
    // terminator.
    fields.name = std::string(127, 'n');
    EXPECT_EQ(klTest::readFileBytes("long.kltc"), framed(kltcPayload(fields)));
}

// Gives refusal tests a texture with real content, so that a failed read which clears or
// overwrites it is noticed.
void loadWall(klTexture& texture)
{
    const Bytes payload = kltcPayload(wallFields());
    EXPECT_EQ(
        manager().loadCompressedTextureFromMemory(&texture, payload.data(), static_cast<int>(payload.size())),
        1);
}

TEST_F(KltcFile, EveryTruncationIsRefusedAndChangesNothing)
{
    const Bytes payload = kltcPayload(wallFields());
    const Bytes file = framed(payload);
    klTestTexture texture;
    loadWall(*texture);
    const Bytes before = snapshot(*texture);
    const int heap = heapBytes();
    // The frame is four bytes longer than the payload, so lengths run from 0 to 215 while the
    // inner block stops at 211. The full length is left out because it would load.
    for (std::size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        klTest::writeFileBytes("cut.kltc", prefix(file, length));
        EXPECT_EQ(manager().loadCompressedTexture("cut.kltc", &*texture), 0);
        // The payload alone, cut anywhere, and a whole frame around a cut payload.
        if (length < payload.size()) {
            const Bytes cut = prefix(payload, length);
            EXPECT_EQ(
                manager().loadCompressedTextureFromMemory(&*texture, cut.data(), static_cast<int>(length)),
                0);
            // Here the frame is complete and only its content is short, so the refusal has to come
            // from reading the payload.
            klTest::writeFileBytes("framed.kltc", framed(cut));
            EXPECT_EQ(manager().loadCompressedTexture("framed.kltc", &*texture), 0);
        }
        ASSERT_EQ(snapshot(*texture), before);
        ASSERT_EQ(heapBytes(), heap);
    }
}

TEST_F(KltcFile, DamagedHeadersAreRefusedAndChangeNothing)
{
    // Changes one 32-bit value in an otherwise valid payload. Offsets count from the start of the
    // payload, not from the frame.
    const auto damaged = [](std::size_t offset, std::uint32_t value) {
        Bytes payload = kltcPayload(wallFields());
        putU32(payload, offset, value);
        return payload;
    };
    // Keeps the size and the three levels of the wall image and changes only how many data bytes
    // come with them.
    const auto withData = [](std::size_t bytes) {
        klKltcFields fields = wallFields();
        fields.data = pattern(bytes);
        return kltcPayload(fields);
    };
    // The payload has 212 bytes: 12 of leading header, 168 of chunk header and 32 of data. A chunk
    // header at 60 would end at 228, past the end. A data size of 33 is one byte too many, and 24
    // bytes of data fall short of the 32 that the three levels need.
    const struct {
        const char* fault;
        Bytes payload;
    } cases[] = {
        {"lower-case magic", damaged(0, 0x63746c6b)},
        {"chunk version 1", damaged(16, 1)},
        {"chunk header past the end", damaged(4, 212)},
        {"chunk header cut by the end", damaged(4, 60)},
        {"level data past the end", damaged(12, 200)},
        {"level data offset wrapping", damaged(12, 0xfffffff8u)},
        {"data size past the end", damaged(20, 33)},
        {"data size beyond an int", damaged(20, 0x80000000u)},
        {"fewer bytes than the levels' blocks", withData(24)},
        {"width beyond an int", damaged(32, 0x80000000u)},
        {"level count beyond an int", damaged(44, 0x80000000u)},
        {"width x height beyond an int",
            [] {
                // Each side fits an int, but 65,536 x 65,536 is 2^32 and does not.
                Bytes payload = kltcPayload(wallFields());
                putU32(payload, 32, 0x10000);
                putU32(payload, 36, 0x10000);
                return payload;
            }()},
        {"no data", withData(0)},
    };
    klTestTexture texture;
    loadWall(*texture);
    const Bytes before = snapshot(*texture);
    for (const auto& [fault, payload] : cases) {
        SCOPED_TRACE(fault);
        // Every row must give the same warning whatever field is damaged, so the log does not tell
        // the faults apart.
        const klTraceLines logged = klTraceLinesOf([&] {
            EXPECT_EQ(manager().loadCompressedTextureFromMemory(
                          &*texture, payload.data(), static_cast<int>(payload.size())),
                0);
        });
        EXPECT_TRUE(wrote(logged, KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::loadCompressedTextureFromMemory(): invalid memory chunk! Loading failed."));
        EXPECT_EQ(snapshot(*texture), before);
    }
    // The header's own offsets are followed: a chunk header elsewhere is found there.
    Bytes moved = kltcPayload(wallFields());
    // The chunk header moves from offset 12 to 16 and the four inserted bytes fill the gap. The
    // level data offset stored in the chunk is left alone and still leads to the right bytes, so
    // it counts from within the chunk and not from the start of the payload.
    putU32(moved, 4, 16);
    moved.insert(moved.begin() + 12, {0, 0, 0, 0});
    EXPECT_EQ(
        manager().loadCompressedTextureFromMemory(&*texture, moved.data(), static_cast<int>(moved.size())),
        1);
    expectCompressed(*texture, 1, 2, 8, 4, 3, joined(wallLevels()));
}

TEST_F(KltcFile, RefusalsAreLoggedAsWarnings)
{
    klTestTexture texture;
    loadWall(*texture);
    // Twelve bytes hold the leading header and nothing of the chunk it points to.
    const Bytes twelve = prefix(kltcPayload(wallFields()), 12);
    // The frame is whole, but its payload ends after 168 of the 180 header bytes, so the chunk
    // header is cut.
    klTest::writeFileBytes("short.kltc", framed(prefix(kltcPayload(wallFields()), 168)));

    klTraceLines logged = klTraceLinesOf([&] {
        EXPECT_EQ(manager().loadCompressedTextureFromMemory(&*texture, twelve.data(), 12), 0);
        EXPECT_EQ(manager().loadCompressedTextureFromMemory(&*texture, nullptr, 100), 0);
    });
    // Comparing the whole list also rules out additional lines. #TIME# takes the place of the
    // time, which changes from run to run.
    EXPECT_EQ(logged.file,
        std::vector<std::string>(2,
            "<!>[WARNING]#TIME#klTextureManager::loadCompressedTextureFromMemory(): invalid memory chunk! "
            "Loading failed.#"));

    logged = klTraceLinesOf([&] {
        EXPECT_EQ(manager().loadCompressedTexture("short.kltc", &*texture), 0);
        EXPECT_EQ(manager().loadCompressedTexture("missing.kltc", &*texture), 0);
        EXPECT_EQ(manager().loadCompressedTexture(nullptr, &*texture), 0);
    });
    EXPECT_TRUE(wrote(logged, KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klTextureManager::loadCompressedTexture(): [short.kltc] is not a valid kltc file! Loading failed."));
    EXPECT_TRUE(wrote(logged, KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klTextureManager::loadCompressedTexture(): [missing.kltc] is not a valid kltc file! Loading "
        "failed."));
    // Three loads fail but two lines appear: the null file name is refused without a warning.
    EXPECT_EQ(logged.file.size(), 2u);

    // From here on the core reports no support for compressed textures. The file and payload used
    // below are valid, so this answer alone makes the calls fail.
    core.setAnswer("_isS3TCSupported", 0);
    klTest::writeFileBytes("wall.kltc", framed(kltcPayload(wallFields())));
    const Bytes payload = kltcPayload(wallFields());
    logged = klTraceLinesOf([&] {
        EXPECT_EQ(manager().loadCompressedTexture("wall.kltc", &*texture), 0);
        EXPECT_EQ(manager().loadCompressedTextureFromMemory(
                      &*texture, payload.data(), static_cast<int>(payload.size())),
            0);
        EXPECT_EQ(manager().saveCompressedTexture("out.kltc", texture->getContext()), 0);
    });
    // One line for each call, in the order of the calls. Only the load from a file names its file,
    // and the texts are compared in full.
    const std::vector<std::string> expected = {
        "<!>[WARNING]#TIME#klTextureManager::loadCompressedTextureFromMemory(): The graphics hardware does "
        "not support compressed textures. Loading [wall.kltc] failed.#",
        "<!>[WARNING]#TIME#klTextureManager::loadCompressedTextureFromMemory(): The graphics hardware does "
        "not support compressed textures. Loading failed.#",
        "<!>[WARNING]#TIME#klTextureManager::saveCompressedTexture(): The graphics hardware does not support "
        "compressed textures. Saving failed.#",
    };
    EXPECT_EQ(logged.file, expected);
    // The warnings go to the log file only; nothing may reach the debugger output.
    EXPECT_TRUE(logged.debugger.empty());
}

TEST_F(KltcFile, SavingFailsWithoutCompressedDataOrAWritableFile)
{
    klTestTexture wall;
    loadWall(*wall);
    // Never loaded, so it has no compressed data to write.
    klTestTexture plain;
    klTestTexture cube;
    loadWall(*cube);
    // Holds the same data as "wall" and differs from it in the texture type only.
    cube->setTextureType(KL_TEXTURE_CUBE_MAP);
    klCompressingCore compressing(wallLevels());
    const klTraceLines logged = klTraceLinesOf([&] {
        EXPECT_EQ(manager().saveCompressedTexture("plain.kltc", plain->getContext()), 0);
        EXPECT_EQ(manager().saveCompressedTexture("cube.kltc", cube->getContext()), 0);
        EXPECT_EQ(manager().saveCompressedTexture("none.kltc", nullptr), 0);
        EXPECT_EQ(manager().saveCompressedTexture("no/such/folder/wall.kltc", wall->getContext()), 0);
        EXPECT_EQ(manager().saveCompressedTexture(nullptr, wall->getContext()), 0);
    });
    // Four of the five calls have a warning to check, each with its file name. The call with a
    // null name is checked for its return value alone.
    for (const char* file : {"plain.kltc", "cube.kltc", "none.kltc", "no/such/folder/wall.kltc"})
        EXPECT_TRUE(wrote(logged, KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::saveCompressedTexture(): could not save texture to file [" + std::string(file)
                + "]."));
    // A refused save must leave no bytes behind under the requested name.
    EXPECT_TRUE(klTest::readFileBytes("plain.kltc").empty());

    // A core that has no data for level 0 gives nothing to save.
    klCompressingCore empty({});
    EXPECT_EQ(manager().saveCompressedTexture("empty.kltc", wall->getContext()), 0);
    EXPECT_TRUE(klTest::readFileBytes("empty.kltc").empty());
}

} // namespace
