/*
 * Drives the texture manager through its public calls and judges it by four things: what it
 * returns, what it writes to the trace, which calls reach the loaders and the rendering core, and
 * how many heap bytes it leaves behind. Scripted loaders stand in for image plugins and log each
 * request as a line of text, so a test can tell who was asked, in what order and for what. The
 * manager is reached through manager() and keeps its list, force flag and loader list between
 * calls, so a test has to start it, give it loaders and leave it stopped or to its fixture.
 * Textures come out of the entity factory, which needs a creator registered before anything is
 * made. Texts that describe a texture are taken while it is alive, because the checks on them
 * often run after it is destroyed.
 */
#include "texture_test_support.h"

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/plugin/kl_plugin_manager.h>
#include <kelvane/kernel/kl_exception.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <support/plugin_files.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace klTextureTest;

namespace {

// The manager with two loaders: the first knows nothing until a test teaches it, the second
// reads "stone.ppm" (4 x 2 RGB bytes of 7) and buffers that begin with 'P'.
class TextureManager : public TextureManagerTest {
protected:
    // The base SetUp has to come first, since the last step already talks to the manager. The list
    // order matters as well: "first" is asked before "second", and the tests read the call logs of
    // both on that assumption.
    void SetUp() override
    {
        TextureManagerTest::SetUp();
        loaders.addNode(&first);
        loaders.addNode(&second);
        // The last number fills the pixels, so this image is 4 * 2 * 3 = 24 bytes, all of them 7.
        // The tests compare against exactly that run of bytes.
        second.files["stone.ppm"] = {4, 2, KL_RGB_BYTE_PIXEL_FORMAT, 7};
        // Buffers are keyed by their first byte alone, so a single byte 'P' is enough to get this
        // 2 x 2 image of nines.
        second.buffers['P'] = {2, 2, KL_RGB_BYTE_PIXEL_FORMAT, 9};
        manager().setLoader2DPluginsList(&loaders);
    }

    // Gives the text under which the recording core logs this texture's context. Call it before
    // the texture is destroyed, as it reads the live context.
    std::string describe(klTexture* texture) { return klRecording::describe(texture->getContext()); }

    // The loaders and their list are members because the manager is handed the address of the list
    // and goes on asking the loaders during the test body. Members are destroyed in reverse order,
    // so the list goes before the loaders it points to.
    klScriptedLoader first {"first"};
    klScriptedLoader second {"second"};
    klLinkedList loaders;
};

// Ids are handed out at run time, so the expected log lines are built from the texture itself. For
// a texture that is about to be destroyed, keep the resulting string first.
std::string tidText(const klTexture* texture)
{
    return std::to_string(texture->getTextureID());
}

TEST(TextureManagerStates, StartAndStopAreLoggedAndGateTheManager)
{
    // Declared first and therefore destroyed last, after the manager has been stopped and its
    // textures are gone.
    const klKernelCreators creators;
    const klTraceLines started = klTraceLinesOf([] { manager()._startup(); });
    EXPECT_TRUE(wrote(started, KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klTextureManager::_startup(): texture manager started up ok."));
    // A second start changes nothing and says nothing.
    EXPECT_TRUE(klTraceLinesOf([] { manager()._startup(); }).file.empty());
    // The last two arguments of the create calls are the hardware compression request and the
    // memory policy. This texture gets no name, which is why the shutdown message below shows
    // empty brackets.
    klTexture* texture = manager().createTexture(4, 4, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(texture, nullptr);
    // The id is saved now because _shutdown() destroys the texture, and its pointer must not be
    // read after that.
    const int tid = texture->getTextureID();

    const klTraceLines stopped = klTraceLinesOf([] { manager()._shutdown(); });
    EXPECT_TRUE(wrote(stopped, KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klTextureManager::_shutdown(): texture manager shutted down ok."));
    EXPECT_TRUE(wrote(stopped, KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::_destroyAllTextures(): Texture [] with tid=" + std::to_string(tid)
            + " successfully destroyed."));

    // Stopped: nothing is made, found or destroyed.
    EXPECT_EQ(manager().createTexture(4, 4, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1), nullptr);
    EXPECT_EQ(manager().createEmptyCubeMapTexture(4, 4, 0, 1), nullptr);
    // Made directly through the macro, past the manager, because the stopped manager makes nothing
    // itself.
    klTexture* unlisted = KL_CREATE_TEXTURE_BLOCK();
    // Adding is not held back by the stopped state: the lookups below find nothing, yet after the
    // next _startup() this texture is at index 0.
    manager().addTexture(unlisted);
    EXPECT_EQ(manager().getTexture(unlisted->getTextureID()), nullptr);
    EXPECT_EQ(manager().getTextureByIndex(0), nullptr);
    // The type is set before the query so that the -1 comes from the stopped state and not from a
    // missing match. The same query finds this texture once the manager runs again.
    unlisted->setTextureType(KL_TEXTURE_NORMALIZATION_CUBE_MAP);
    EXPECT_EQ(manager().getNormalizedCubeMapTexture(), -1);
    // This must leave the texture alone. If it were destroyed here, the checks after the restart
    // would compare against a dead pointer.
    manager().destroyTexture(unlisted);
    manager()._startup();
    EXPECT_EQ(manager().getTextureByIndex(0), unlisted);
    EXPECT_EQ(manager().getNormalizedCubeMapTexture(), unlisted->getTextureID());
    // The texture has no references, so this shutdown also frees the one that was made outside the
    // manager.
    manager()._shutdown();
}

// After a shutdown the next run starts as the first did: counters count again and the loaders
// of the last run are forgotten.
TEST(TextureManagerStates, ShutdownForgetsTheForceFlagAndTheLoaders)
{
    const klKernelCreators creators;
    klScriptedLoader loader("loader");
    loader.files["stone.ppm"] = {1, 1, KL_RGB_BYTE_PIXEL_FORMAT, 1};
    klLinkedList loaders;
    loaders.addNode(&loader);

    manager()._startup();
    manager().setLoader2DPluginsList(&loaders);
    klTexture* used = manager().createTexture("stone.ppm", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(used, nullptr);
    // A reference makes the texture count as used. Without the force flag set next, the shutdown
    // would drop it from the list but not destroy it.
    used->_incReferenceCounter();
    manager()._setForceTextureDestroyingState(1);
    manager()._shutdown();

    manager()._startup();
    // Null here shows two things at once: the old loader list is gone, and so is the old texture,
    // which would otherwise have been returned for its file name.
    EXPECT_EQ(manager().createTexture("stone.ppm", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1), nullptr);
    klTexture* again = manager().createTexture(1, 1, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    // With one reference held, destroyTexture() succeeds only under the force flag. The texture
    // still being at index 0 afterwards proves that the shutdown cleared the flag.
    again->_incReferenceCounter();
    manager().destroyTexture(again);
    EXPECT_EQ(manager().getTextureByIndex(0), again);
    // Forced once more so that the shutdown frees the referenced texture instead of leaving it to
    // its user.
    manager()._setForceTextureDestroyingState(1);
    manager()._shutdown();
}

TEST_F(TextureManager, FilesAreReadOnceAndKeepTheirNames)
{
    // Declared outside the lambda and set by reference, so that the trace covers just the creating
    // call while the checks can still use the result.
    klTexture* stone = nullptr;
    const klTraceLines logged = klTraceLinesOf(
        [&] { stone = manager().createTexture("stone.ppm", KL_RGB_BYTE_PIXEL_FORMAT, 0, 2); });
    ASSERT_NE(stone, nullptr);
    EXPECT_TRUE(wrote(logged, KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klTextureManager::createTexture(): Texture [stone.ppm] with tid=" + tidText(stone)
            + " successfully added to textures list."));
    // The first loader does not know the file, so it is asked once and the manager moves on to the
    // second. A loader that can read the file ends the search.
    EXPECT_EQ(first.calls, std::vector<std::string> {"file stone.ppm"});
    EXPECT_EQ(second.calls, std::vector<std::string> {"file stone.ppm"});
    EXPECT_EQ(stone->getWidth(), 4);
    EXPECT_EQ(stone->getHeight(), 2);
    EXPECT_EQ(stone->getPixelFormat(), KL_RGB_BYTE_PIXEL_FORMAT);
    EXPECT_EQ(Bytes(stone->getRgbBytePixmap(), stone->getRgbBytePixmap() + 24), Bytes(24, 7));
    // A file gives three names: the full name and the file name keep the ending, while the texture
    // name drops it, so "stone.ppm" becomes "stone". The log lines use the file name.
    EXPECT_STREQ(stone->getTextureFullFilename(), "stone.ppm");
    EXPECT_STREQ(stone->getTextureFilename(), "stone.ppm");
    EXPECT_STREQ(stone->getTextureName(), "stone");
    // A decoded image always lives on the heap.
    EXPECT_EQ(stone->_getMemAllocPolicy(), KL_TEXTURE_MEMORY_HEAP);

    // The same file again is the same texture, with no new reference and no new read.
    EXPECT_EQ(manager().createTexture("stone.ppm", KL_RGBA_FLOAT_PIXEL_FORMAT, 1, 1), stone);
    // The repeated call asked for another format, compression flag and policy, and all three are
    // ignored because the file name alone decides. Whoever keeps the texture has to count its own
    // reference.
    EXPECT_EQ(stone->_getReferenceCounter(), 0);
    EXPECT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(manager().getTextureByIndex(1), nullptr);
}

TEST_F(TextureManager, DecodedImagesTakeTheAskedFormatAndCompressionRequest)
{
    klTexture* stone = manager().createTexture("stone.ppm", KL_RGBA_BYTE_PIXEL_FORMAT, 1, 1);
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->getPixelFormat(), KL_RGBA_BYTE_PIXEL_FORMAT);
    ASSERT_NE(stone->getRgbaBytePixmap(), nullptr);
    // The loader delivers RGB, so the manager has to convert: one pixel 7, 7, 7 becomes 7, 7, 7,
    // 255, and the byte at index 3 is the added opaque alpha.
    EXPECT_EQ(stone->getRgbaBytePixmap()[0], 7);
    EXPECT_EQ(stone->getRgbaBytePixmap()[3], 255);
    EXPECT_EQ(stone->getContext()->m_flags.isSet(KL_TEXTURE_FLAG_HW_COMPRESSION), 1);

    // Compressed data is never compressed again on upload.
    klTexture* dds
        = manager().createTexture(dataPath("dxt1_16x16.dds").c_str(), KL_RGB_BYTE_PIXEL_FORMAT, 1, 1);
    ASSERT_NE(dds, nullptr);
    EXPECT_EQ(dds->getContext()->m_flags.isSet(KL_TEXTURE_FLAG_HW_COMPRESSION), 0);
}

TEST_F(TextureManager, UnreadableFilesMakeNothing)
{
    // Taken before the failing calls and compared at the end: a texture that was made and then
    // found unreadable must be given back in full.
    const int heap = heapBytes();
    // A loader that reports success without pixels has read nothing.
    first.files["ghost.ppm"] = {4, 4, KL_RGB_BYTE_PIXEL_FORMAT, 0, true};
    const klTraceLines logged = klTraceLinesOf([] {
        EXPECT_EQ(manager().createTexture("ghost.ppm", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1), nullptr);
        // The cast picks the overload that takes a file name, since a bare nullptr would also fit
        // the one that takes a context.
        EXPECT_EQ(manager().createTexture(static_cast<const char*>(nullptr), KL_RGB_BYTE_PIXEL_FORMAT, 0, 1),
            nullptr);
    });
    EXPECT_TRUE(wrote(logged, KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klTextureManager::loadTexture(): could not find a suitable 2d loader plugin for file [ghost.ppm]. "
        "Loading failed."));
    EXPECT_TRUE(wrote(logged, KL_TRACE_WARNING, KL_TRACE_TO_FILE, "Loading texture [ghost.ppm] failed."));
    // One entry for two calls: the empty success of the first loader sent the search on to the
    // second, while the null file name was refused before any loader was asked.
    EXPECT_EQ(second.calls, std::vector<std::string> {"file ghost.ppm"});
    EXPECT_EQ(manager().getTextureByIndex(0), nullptr);
    EXPECT_EQ(heapBytes(), heap);

    // A null list is allowed and means there are no loaders. The file is one that the second
    // loader could read, so its unchanged call count shows it was not asked.
    manager().setLoader2DPluginsList(nullptr);
    EXPECT_EQ(manager().createTexture("stone.ppm", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1), nullptr);
    EXPECT_EQ(second.calls.size(), 1u);
}

// Compressed files are known by the last letters of their names in either case; when their own
// reader refuses them the loaders are asked about the same file.
TEST_F(TextureManager, CompressedFilesAreRecognisedByTheirEnding)
{
    // In a file the payload is wrapped by framed(), whereas the memory test below passes the
    // payload bare. The image is a single 4 x 4 DXT1 block, which takes 8 bytes.
    klTest::writeFileBytes("wall.KLTC", framed(kltcPayload({1, 2, 4, 4, 0, "w", pattern(8)})));
    klTest::writeFileBytes("floor.Dds", dataFile("dxt1_16x16.dds"));
    // The ending promises DDS but the content is a mere byte pattern, so the DDS reader refuses it
    // and the scripted answer of the second loader below comes into play.
    klTest::writeFileBytes("bad.dds", pattern(300));
    // A name without a dot: the check looks at the last letters of the name, not at a separate
    // extension, so plain "dds" counts as compressed too.
    klTest::writeFileBytes("dds", dataFile("dxt1_16x16.dds"));
    second.files["bad.dds"] = {1, 1, KL_RGB_BYTE_PIXEL_FORMAT, 3};

    klTexture* wall = manager().createTexture("wall.KLTC", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->getContext()->m_compressionCode, KL_TEXTURE_COMPRESSION_DXT1);
    EXPECT_EQ(wall->getContext()->m_compressedSize, 8);
    klTexture* floor = manager().createTexture("floor.Dds", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(floor, nullptr);
    // DXT1 stores 8 bytes per 4 x 4 block. A 16 x 16 image has 4 * 4 = 16 blocks, hence 128 bytes.
    EXPECT_EQ(floor->getContext()->m_compressedSize, 128);
    klTexture* bare = manager().createTexture("dds", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getContext()->m_compressedSize, 128);
    // The first loader is the first to be asked about anything, so its empty log shows that none
    // of the three compressed files got as far as the loaders.
    EXPECT_TRUE(first.calls.empty());

    klTexture* bad = manager().createTexture("bad.dds", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(bad, nullptr);
    // The flag must be clear because the pixels came from a loader. A trace of the failed DDS
    // attempt here would make a plain 1 x 1 image look like compressed data.
    EXPECT_EQ(bad->getContext()->m_flags.isSet(KL_TEXTURE_FLAG_COMPRESSED_DATA), 0);
    EXPECT_EQ(bad->getWidth(), 1);
    EXPECT_EQ(second.calls, std::vector<std::string> {"file bad.dds"});
}

TEST_F(TextureManager, MemoryLumpsKeepTheGivenName)
{
    const Bytes ppm = {'P', '6', ' '};
    const Bytes dds = dataFile("dxt5_16x16.dds");
    // The payload carries a name of its own, "inner", which must give way to the name passed by
    // the caller. The data is one DXT5 block of 16 bytes.
    const Bytes kltc = kltcPayload({4, 1, 4, 4, 0, "inner", pattern(16)});

    klTexture* picture = nullptr;
    const klTraceLines logged = klTraceLinesOf([&] {
        picture = manager().createTexture("picture", ppm.data(), static_cast<int>(ppm.size()), 2, 0, 1);
    });
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(wrote(logged, KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klTextureManager::createTexture(): Texture [picture] with tid=" + tidText(picture)
            + " successfully added to textures list."));
    // The entry holds the first byte and the size of the buffer, so "memory P 3" shows that the
    // lump arrived whole.
    EXPECT_EQ(second.calls, std::vector<std::string> {"memory P 3"});
    EXPECT_STREQ(picture->getTextureName(), "picture");
    // A lump has no file behind it, so both file names stay empty and the log shows the texture
    // name instead.
    EXPECT_STREQ(picture->getTextureFilename(), "");
    EXPECT_STREQ(picture->getTextureFullFilename(), "");
    EXPECT_EQ(picture->getWidth(), 2);
    // The name alone decides here too: the DDS bytes passed in are not looked at, and the earlier
    // picture comes back.
    EXPECT_EQ(manager().createTexture("picture", dds.data(), static_cast<int>(dds.size()), 2, 0, 1), picture);

    // The name "sky" has no ending to go by, so a compressed lump is recognised by its content.
    klTexture* fromDds = manager().createTexture("sky", dds.data(), static_cast<int>(dds.size()), 2, 0, 1);
    ASSERT_NE(fromDds, nullptr);
    EXPECT_EQ(fromDds->getContext()->m_compressionCode, KL_TEXTURE_COMPRESSION_DXT5);
    EXPECT_STREQ(fromDds->getTextureName(), "sky");
    klTexture* fromKltc = manager().createTexture("box", kltc.data(), static_cast<int>(kltc.size()), 2, 0, 1);
    ASSERT_NE(fromKltc, nullptr);
    EXPECT_EQ(fromKltc->getContext()->m_compressionCode, KL_TEXTURE_COMPRESSION_DXT5);
    EXPECT_STREQ(fromKltc->getTextureName(), "box");
    // Still the one request for "picture": neither compressed lump was shown to the loaders.
    EXPECT_EQ(second.calls.size(), 1u);

    // Without a name the texture stays unnamed, and no name reaches the log.
    klTexture* unnamed = manager().createTexture(nullptr, ppm.data(), static_cast<int>(ppm.size()), 2, 0, 1);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->getTextureName(), "");
    // Unnamed textures are never matched with each other. If the empty name were looked up, this
    // second call would wrongly return the first unnamed texture.
    EXPECT_NE(manager().createTexture(nullptr, ppm.data(), static_cast<int>(ppm.size()), 2, 0, 1), unnamed);
}

// Loading into a texture the caller holds: a decoded image takes the policy it is given, a file
// names the texture and a buffer leaves its names; a buffer that looks compressed but is not
// goes to the loaders like any other.
TEST_F(TextureManager, LoadingIntoATextureTakesTheGivenPolicy)
{
    klTestTexture texture;
    // A name set beforehand shows the difference between the two ways of loading: the file
    // replaces it, the lump further down does not.
    texture->setTextureName("kept");
    ASSERT_EQ(
        manager().loadTexture(&*texture, "stone.ppm", KL_RGB_BYTE_PIXEL_FORMAT, KL_TEXTURE_MEMORY_VIRTUAL),
        1);
    // Here the caller's policy is honoured, unlike in createTexture() with a file name, which put
    // the decoded image on the heap.
    EXPECT_EQ(texture->_getMemAllocPolicy(), KL_TEXTURE_MEMORY_VIRTUAL);
    EXPECT_STREQ(texture->getTextureName(), "stone");
    EXPECT_EQ(Bytes(texture->getRgbBytePixmap(), texture->getRgbBytePixmap() + 24), Bytes(24, 7));

    // Starts with the four letters of the compressed format but has nothing usable behind them.
    // The signature only makes the manager try its own reader first, and the failure must not end
    // the load.
    const Bytes notKltc = {'K', 'L', 'T', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    second.buffers['K'] = {1, 1, KL_RGB_BYTE_PIXEL_FORMAT, 5};
    // Set again because the file load above changed it to "stone".
    texture->setTextureName("kept");
    ASSERT_EQ(manager().loadTextureFromMemoryLump(&*texture, notKltc.data(), static_cast<int>(notKltc.size()),
                  KL_RGB_BYTE_PIXEL_FORMAT, KL_TEXTURE_MEMORY_HEAP),
        1);
    EXPECT_EQ(texture->_getMemAllocPolicy(), KL_TEXTURE_MEMORY_HEAP);
    EXPECT_STREQ(texture->getTextureName(), "kept");
    // The file name of the earlier load is still there: loading a lump replaces the pixels and the
    // policy but touches none of the three names.
    EXPECT_STREQ(texture->getTextureFullFilename(), "stone.ppm");
    EXPECT_EQ(texture->getRgbBytePixmap()[0], 5);
    EXPECT_EQ(second.calls.back(), "memory K 14");
}

TEST_F(TextureManager, UnreadableLumpsMakeNothing)
{
    // Neither loader has a buffer entry for 'Q', and the two bytes fit no compressed signature, so
    // every path to an image is closed.
    const Bytes unknown = {'Q', '1'};
    const int heap = heapBytes();
    const klTraceLines logged = klTraceLinesOf([&] {
        EXPECT_EQ(manager().createTexture("q", unknown.data(), 2, 2, 0, 1), nullptr);
        EXPECT_EQ(manager().createTexture(nullptr, unknown.data(), 2, 2, 0, 1), nullptr);
        // A null buffer and a size of zero are turned away before any loading starts. They get the
        // "invalid buffer" debug message and not the warning about a missing loader.
        EXPECT_EQ(manager().createTexture("q", nullptr, 2, 2, 0, 1), nullptr);
        EXPECT_EQ(manager().createTexture("q", unknown.data(), 0, 2, 0, 1), nullptr);
    });
    EXPECT_TRUE(wrote(logged, KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klTextureManager::loadTextureFromMemoryLump(): could not find a suitable 2d loader plugin for "
        "texture [q]. Loading failed."));
    EXPECT_TRUE(
        wrote(logged, KL_TRACE_WARNING, KL_TRACE_TO_FILE, "Loading texture [q] from memory lump failed."));
    // A null name is written as empty brackets, so the message is built without reading through
    // the null pointer.
    EXPECT_TRUE(
        wrote(logged, KL_TRACE_WARNING, KL_TRACE_TO_FILE, "Loading texture [] from memory lump failed."));
    EXPECT_TRUE(wrote(logged, KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klTextureManager::createTexture(): invalid buffer point or buffer size."));
    EXPECT_EQ(manager().getTextureByIndex(0), nullptr);
    EXPECT_EQ(heapBytes(), heap);
}

TEST_F(TextureManager, ImagesAndSizesBecomeTextures)
{
    // Width * height * 4 bytes for RGBA, so 32 bytes with varying values, where a shifted or
    // swapped copy would show.
    const Bytes pixels = pattern(4 * 2 * 4);
    // The cast is needed because the descriptor has a non-const pixel pointer. The bytes are
    // compared with the texture afterwards, so neither may have been altered.
    klMemoryTextureDescriptor image {const_cast<klByte*>(pixels.data()), KL_RGBA_BYTE_PIXEL_FORMAT, 4, 2};
    klTexture* fromImage = nullptr;
    klTexture* sized = nullptr;
    const klTraceLines logged = klTraceLinesOf([&] {
        fromImage = manager().createTextureFromMemory(&image, 1, 1);
        sized = manager().createTexture(3, 5, KL_RGBA_FLOAT_PIXEL_FORMAT, 1, KL_TEXTURE_MEMORY_VIRTUAL);
    });
    ASSERT_NE(fromImage, nullptr);
    ASSERT_NE(sized, nullptr);
    EXPECT_TRUE(wrote(logged, KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::createTextureFromMemory(): Texture with tid=" + tidText(fromImage)
            + " successfully added to textures list."));
    // This message carries the id in brackets where the others carry a name, because addTexture()
    // reports by id.
    EXPECT_TRUE(wrote(logged, KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::addTexture(): Texture [" + tidText(sized) + "] added in texture manager list."));
    EXPECT_EQ(Bytes(fromImage->getRgbaBytePixmap(), fromImage->getRgbaBytePixmap() + pixels.size()), pixels);
    EXPECT_EQ(fromImage->getContext()->m_flags.isSet(KL_TEXTURE_FLAG_HW_COMPRESSION), 1);

    EXPECT_EQ(sized->getWidth(), 3);
    EXPECT_EQ(sized->getHeight(), 5);
    EXPECT_EQ(sized->getPixelFormat(), KL_RGBA_FLOAT_PIXEL_FORMAT);
    EXPECT_EQ(sized->_getMemAllocPolicy(), KL_TEXTURE_MEMORY_VIRTUAL);
    EXPECT_EQ(sized->getContext()->m_flags.isSet(KL_TEXTURE_FLAG_HW_COMPRESSION), 1);
    // The size-only call must also allocate and clear the pixels. An RGBA float pixel is 4 * 4 =
    // 16 bytes, so 3 * 5 pixels give 240 zero bytes.
    ASSERT_NE(sized->getRgbaFloatPixmap(), nullptr);
    EXPECT_EQ(Bytes(reinterpret_cast<const klByte*>(sized->getRgbaFloatPixmap()),
                  reinterpret_cast<const klByte*>(sized->getRgbaFloatPixmap()) + 3 * 5 * 16),
        Bytes(3 * 5 * 16, 0));

    // A context's parameters and pixels make a texture of their own.
    klTexture* copy = manager().createTexture(fromImage->getContext());
    ASSERT_NE(copy, nullptr);
    // The copy goes into the list as a texture with its own id, even though its content equals
    // that of its source.
    EXPECT_NE(copy->getTextureID(), fromImage->getTextureID());
    EXPECT_EQ(Bytes(copy->getRgbaBytePixmap(), copy->getRgbaBytePixmap() + pixels.size()), pixels);

    klMemoryTextureDescriptor noPixels {nullptr, KL_RGB_BYTE_PIXEL_FORMAT, 4, 4};
    // From here on each call must be refused: no pixels, no descriptor, a negative width, an
    // oversized image and no context.
    EXPECT_EQ(manager().createTextureFromMemory(&noPixels, 0, 1), nullptr);
    EXPECT_EQ(manager().createTextureFromMemory(nullptr, 0, 1), nullptr);
    EXPECT_EQ(manager().createTexture(-1, 4, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1), nullptr);
    // 0x10000 * 0x10000 is 2 to the power of 32, which no longer fits in 32 bits and would wrap to
    // 0. The size must be rejected instead of leading to a tiny allocation for a huge image.
    EXPECT_EQ(manager().createTexture(0x10000, 0x10000, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1), nullptr);
    EXPECT_EQ(manager().createTexture(static_cast<const klTextureContext*>(nullptr)), nullptr);
    // Indices 0 to 2 are the three textures made above, so an empty index 3 proves that no refused
    // call left an entry.
    EXPECT_EQ(manager().getTextureByIndex(3), nullptr);
}

TEST_F(TextureManager, CubeMapsTakeSixFacesFromTheLoaderOfTheFirst)
{
    const char* faces[] = {"f0.ppm", "f1.ppm", "f2.ppm", "f3.ppm", "f4.ppm", "f5.ppm"};
    // Each face gets its own value, 10 to 15, so that swapped or repeated faces are noticed.
    for (int face = 0; face < 6; ++face)
        second.files[faces[face]] = {2, 2, KL_RGB_BYTE_PIXEL_FORMAT, static_cast<klByte>(10 + face)};
    // The first loader reads a later face but not face 0: only the loader of face 0 is asked for
    // the others.
    first.files["f3.ppm"] = {2, 2, KL_RGB_BYTE_PIXEL_FORMAT, 99};

    klTexture* cube = nullptr;
    const klTraceLines logged = klTraceLinesOf([&] { cube = manager().createCubeMapTexture(faces, 1, 1); });
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(wrote(logged, KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klTextureManager::createCubeMapTexture(): Cube map texture with tid=" + tidText(cube)
            + ". All cube map faces successfully loaded."));
    const klTextureContext& context = *cube->getContext();
    EXPECT_EQ(context.m_textureType, KL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(context.m_texCoordGenMode, 2);
    EXPECT_EQ(context.m_addressingMode, 2);
    EXPECT_EQ(context.m_flags.isSet(KL_TEXTURE_FLAG_HW_COMPRESSION), 1);
    for (int face = 0; face < 6; ++face) {
        ASSERT_NE(context.m_pRgbByteFace[face], nullptr);
        // A 2 x 2 RGB face has 12 bytes, so index 11 is the last one and shows that the face was
        // filled to its end. Face 3 must hold 13; a 99 would mean that the wrong loader was asked.
        EXPECT_EQ(context.m_pRgbByteFace[face][11], 10 + face);
    }
    // Face 0 settles the loader for the whole cube map. The first loader is asked for it once,
    // declines, and is left out from then on, while the second is asked six times.
    EXPECT_EQ(first.calls, std::vector<std::string> {"file f0.ppm"});
    EXPECT_EQ(second.calls.size(), 6u);

    // The same six faces from memory, through the loader that reads the first buffer.
    const Bytes buffer = {'P'};
    // The same single byte serves for all six faces. Sharing a buffer between faces is fine
    // because the loader only picks its image by it.
    const void* buffers[6]
        = {buffer.data(), buffer.data(), buffer.data(), buffer.data(), buffer.data(), buffer.data()};
    const int sizes[6] = {1, 1, 1, 1, 1, 1};
    klTexture* fromMemory = nullptr;
    const klTraceLines memory = klTraceLinesOf(
        [&] { fromMemory = manager().createCubeMapTextureFromMemory(buffers, sizes, 0, 1); });
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_TRUE(wrote(memory, KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::createCubeMapTextureFromMemory(): Cube map texture with tid=" + tidText(fromMemory)
            + ". All cube map faces successfully loaded."));
    EXPECT_EQ(fromMemory->getPixelFormat(), KL_RGB_BYTE_PIXEL_FORMAT);
    EXPECT_EQ(fromMemory->getContext()->m_pRgbByteFace[5][0], 9);
}

// A face that the chosen loader cannot read makes no cube map at all.
TEST_F(TextureManager, CubeMapWithAFailingFaceIsNotMade)
{
    const char* faces[] = {"f0.ppm", "f1.ppm", "f2.ppm", "f3.ppm", "f4.ppm", "f5.ppm"};
    // Starts at 1 because a missing face 0 is another case: then no loader is found at all and a
    // different message is written.
    for (int missing = 1; missing < 6; ++missing) {
        SCOPED_TRACE(missing);
        // The previous round left out another face, so the table is rebuilt from nothing each
        // time.
        second.files.clear();
        for (int face = 0; face < 6; ++face)
            if (face != missing)
                second.files[faces[face]] = {2, 2, KL_RGB_BYTE_PIXEL_FORMAT, 1};
        // Measured anew in each round. The faces loaded before the missing one have to be
        // released, and their number grows from 1 to 5 over the rounds.
        const int heap = heapBytes();
        const klTraceLines logged
            = klTraceLinesOf([&] { EXPECT_EQ(manager().createCubeMapTexture(faces, 0, 1), nullptr); });
        EXPECT_TRUE(wrote(logged, KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureManager::createCubeMapTexture(): could not load cube map face "
                + std::to_string(missing) + " from file [" + faces[missing] + "]."));
        EXPECT_EQ(heapBytes(), heap);
    }
    // A face of another size than the others is refused as well.
    second.files["f4.ppm"] = {4, 4, KL_RGB_BYTE_PIXEL_FORMAT, 1};
    // The last round of the loop left out face 5, so it is put back here. Otherwise the call would
    // fail for the missing face and not for the odd size of face 4.
    second.files["f5.ppm"] = {2, 2, KL_RGB_BYTE_PIXEL_FORMAT, 1};
    EXPECT_EQ(manager().createCubeMapTexture(faces, 0, 1), nullptr);

    const Bytes good = {'P'};
    const Bytes bad = {'X'};
    // Faces 0 and 1 load and face 2 does not, so the failure comes after some faces are already
    // held, and the message names index 2.
    const void* buffers[6] = {good.data(), good.data(), bad.data(), good.data(), good.data(), good.data()};
    const int sizes[6] = {1, 1, 1, 1, 1, 1};
    const klTraceLines memory = klTraceLinesOf(
        [&] { EXPECT_EQ(manager().createCubeMapTextureFromMemory(buffers, sizes, 0, 1), nullptr); });
    EXPECT_TRUE(wrote(memory, KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klTextureManager::createCubeMapTextureFromMemory(): could not load cube map face 2 from its memory "
        "buffer."));
    EXPECT_EQ(manager().getTextureByIndex(0), nullptr);
}

TEST_F(TextureManager, CubeMapRefusalsAreLogged)
{
    // The ending of face 0 is enough for the refusal, in capitals as well. The other names have no
    // ending, and no such file needs to exist.
    const char* compressed[] = {"sky.DDS", "f1", "f2", "f3", "f4", "f5"};
    const char* unknown[] = {"u0", "u1", "u2", "u3", "u4", "u5"};
    const char* holed[] = {"u0", "u1", nullptr, "u3", "u4", "u5"};
    const klTraceLines files = klTraceLinesOf([&] {
        EXPECT_EQ(manager().createCubeMapTexture(nullptr, 0, 1), nullptr);
        EXPECT_EQ(manager().createCubeMapTexture(holed, 0, 1), nullptr);
        EXPECT_EQ(manager().createCubeMapTexture(compressed, 0, 1), nullptr);
        EXPECT_EQ(manager().createCubeMapTexture(unknown, 0, 1), nullptr);
    });
    // Each refused cube map was first made by the factory.
    const auto made = [](int count) {
        return "<*>[DEBUG]#TIME#klEntityFactory::createEntity(): create [KL_ENTITY_TEXTURE] entity ok - "
               "NumEntities created=["
            + std::to_string(count) + "].#";
    };
    const std::vector<std::string> expected = {
        made(1),
        "<!>[WARNING]#TIME#klTextureManager::createCubeMapTexture(): could not create cube map texture. Bad "
        "faceFile pointer.#",
        made(2),
        "<!>[WARNING]#TIME#klTextureManager::createCubeMapTexture(): could not create cube map texture. Bad "
        "faceFile pointer.#",
        made(3),
        "<!>[WARNING]#TIME#klTextureManager::createCubeMapTexture(): compressed cubemaps are not supported.#",
        made(4),
        "<!>[WARNING]#TIME#klTextureManager::createCubeMapTexture(): could not create cube map texture from "
        "files faces: no suitable plugin found.#",
    };
    // The whole file log is compared and not just searched, so an extra line, a missing one or
    // another order fails too.
    EXPECT_EQ(files.file, expected);

    const Bytes kltc = {'K', 'L', 'T', 'C', 0};
    const Bytes dd = {'D', 'D'};
    const Bytes other = {'Y'};
    const void* compressedBuffers[6]
        = {kltc.data(), other.data(), other.data(), other.data(), other.data(), other.data()};
    const void* shortBuffers[6]
        = {dd.data(), other.data(), other.data(), other.data(), other.data(), other.data()};
    const int sizes[6] = {5, 1, 1, 1, 1, 1};
    const int shortSizes[6] = {2, 1, 1, 1, 1, 1};
    // One zero among the sizes, at face 2, is enough for the refusal. All buffers and sizes are
    // checked before the type of the first buffer is, so this ends in the "Bad faceBuffer" message
    // although face 0 looks compressed.
    const int emptySizes[6] = {5, 1, 0, 1, 1, 1};
    const klTraceLines memory = klTraceLinesOf([&] {
        EXPECT_EQ(manager().createCubeMapTextureFromMemory(nullptr, sizes, 0, 1), nullptr);
        EXPECT_EQ(manager().createCubeMapTextureFromMemory(compressedBuffers, nullptr, 0, 1), nullptr);
        EXPECT_EQ(manager().createCubeMapTextureFromMemory(compressedBuffers, emptySizes, 0, 1), nullptr);
        EXPECT_EQ(manager().createCubeMapTextureFromMemory(compressedBuffers, sizes, 0, 1), nullptr);
        // Two bytes "DD" cannot start a DDS file: the loaders are asked.
        EXPECT_EQ(manager().createCubeMapTextureFromMemory(shortBuffers, shortSizes, 0, 1), nullptr);
    });
    const std::string bad = "<!>[WARNING]#TIME#klTextureManager::createCubeMapTextureFromMemory(): could not "
                            "create cube map texture. Bad faceBuffer or faceBufferSize pointers.#";
    // A missing loader is a debug message here, while the file variant reports it as a warning.
    // Both texts are fixed by these lists.
    const std::vector<std::string> expectedMemory = {made(5), bad, made(6), bad, made(7), bad, made(8),
        "<!>[WARNING]#TIME#klTextureManager::createCubeMapTextureFromMemory(): compressed cubemaps are not "
        "supported.#",
        made(9),
        "<*>[DEBUG]#TIME#klTextureManager::createCubeMapTextureFromMemory(): could not create cube map "
        "texture from memory buffers: no suitable plugin found.#"};
    EXPECT_EQ(memory.file, expectedMemory);
    // The list above covers the file part of the trace. This adds that the same message also goes
    // to the debugger.
    EXPECT_TRUE(wrote(memory, KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::createCubeMapTextureFromMemory(): could not create cube map texture from memory "
        "buffers: no suitable plugin found."));
    EXPECT_EQ(manager().getTextureByIndex(0), nullptr);
}

TEST_F(TextureManager, EmptyCubeMapsHoldSixZeroedFaces)
{
    klTexture* cube = nullptr;
    const klTraceLines logged
        = klTraceLinesOf([&] { cube = manager().createEmptyCubeMapTexture(8, 4, 1, 1); });
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(wrote(logged, KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::createEmptyCubeMapTexture(): Cube map texture with tid=" + tidText(cube)
            + " successfully created."));
    const klTextureContext& context = *cube->getContext();
    EXPECT_EQ(context.m_textureType, KL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(context.m_width, 8);
    EXPECT_EQ(context.m_height, 4);
    // The size counts pixels and not bytes: 8 * 4 = 32. Each RGB face therefore takes 32 * 3 = 96
    // bytes, which is the length checked below.
    EXPECT_EQ(context.m_size, 32);
    EXPECT_EQ(context.m_pixelFormat, KL_RGB_BYTE_PIXEL_FORMAT);
    EXPECT_EQ(context.m_texCoordGenMode, 2);
    EXPECT_EQ(context.m_addressingMode, 2);
    EXPECT_EQ(context.m_flags.isSet(KL_TEXTURE_FLAG_HW_COMPRESSION), 1);
    EXPECT_STREQ(cube->getTextureName(), "");
    for (int face = 0; face < 6; ++face) {
        ASSERT_NE(context.m_pRgbByteFace[face], nullptr);
        EXPECT_EQ(Bytes(context.m_pRgbByteFace[face], context.m_pRgbByteFace[face] + 96), Bytes(96, 0));
    }
    EXPECT_EQ(manager().getTextureByIndex(0), cube);
    EXPECT_EQ(manager().createEmptyCubeMapTexture(-8, 4, 0, 1), nullptr);
    // As with flat textures, the product of the sides is 2 to the power of 32 and must be refused
    // before it can wrap.
    EXPECT_EQ(manager().createEmptyCubeMapTexture(0x10000, 0x10000, 0, 1), nullptr);
    EXPECT_EQ(manager().getTextureByIndex(1), nullptr);
}

TEST_F(TextureManager, TexturesAreFoundByIdNameAndPosition)
{
    klTexture* a = manager().createTexture(1, 1, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    klTexture* b = manager().createTexture(1, 1, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    klTexture* c = manager().createTexture(1, 1, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    // Textures made from sizes have no name, so b is the one entry here that a lookup by name can
    // find.
    b->setTextureName("b");
    EXPECT_EQ(manager().getTexture(a->getTextureID()), a);
    EXPECT_EQ(manager().getTexture(c->getTextureID()), c);
    EXPECT_EQ(manager().getTextureContext(b->getTextureID()), b->getContext());
    EXPECT_EQ(manager().getTexture("b"), b);
    // Names are compared with regard to case, unlike the file endings, which match in either case.
    EXPECT_EQ(manager().getTexture("B"), nullptr);
    EXPECT_EQ(manager().getTexture(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(manager().getTexture(-1), nullptr);
    EXPECT_EQ(manager().getTextureContext(-1), nullptr);
    EXPECT_EQ(manager().getTextureByIndex(0), a);
    EXPECT_EQ(manager().getTextureByIndex(2), c);
    EXPECT_EQ(manager().getTextureByIndex(-1), nullptr);
    // No texture in the list has the normalization type yet, and -1 is the answer for that.
    EXPECT_EQ(manager().getNormalizedCubeMapTexture(), -1);

    b->setTextureType(KL_TEXTURE_NORMALIZATION_CUBE_MAP);
    c->setTextureType(KL_TEXTURE_NORMALIZATION_CUBE_MAP);
    // With two candidates the earlier one in the list wins, so b is found and not c.
    EXPECT_EQ(manager().getNormalizedCubeMapTexture(), b->getTextureID());

    // Taken off the list, a texture is found no more and is the caller's.
    const std::string bid = tidText(b);
    // Six calls but five expected lines: removing b twice and adding it twice each report the
    // repeat, and adding null says nothing.
    const klTraceLines logged = klTraceLinesOf([&] {
        manager().removeTexture(b);
        manager().removeTexture(b);
        manager().removeTexture(c->getTextureID());
        manager().addTexture(b);
        manager().addTexture(b);
        manager().addTexture(nullptr);
    });
    const std::vector<std::string> expected = {
        "<*>[DEBUG]#TIME#klTextureManager::removeTexture(): Texture [" + bid
            + "] removed from texture manager list.#",
        "<*>[DEBUG]#TIME#klTextureManager::removeTexture(): Texture [" + bid
            + "] not found in texture manager list.#",
        "<*>[DEBUG]#TIME#klTextureManager::removeTexture(): Texture [" + tidText(c)
            + "] removed from texture manager list.#",
        "<*>[DEBUG]#TIME#klTextureManager::addTexture(): Texture [" + bid
            + "] added in texture manager list.#",
        "<*>[DEBUG]#TIME#klTextureManager::addTexture(): Texture [" + bid
            + "] already in texture manager list.#",
    };
    EXPECT_EQ(logged.file, expected);
    EXPECT_EQ(manager().getTexture(c->getTextureID()), nullptr);
    EXPECT_EQ(manager().getTextureByIndex(0), a);
    // b came back at the end of the list. Positions follow the order of adding, so an index does
    // not stay with a texture across removals.
    EXPECT_EQ(manager().getTextureByIndex(1), b);
    EXPECT_EQ(manager().getTextureByIndex(2), nullptr);
    EXPECT_EQ(manager().getNormalizedCubeMapTexture(), b->getTextureID());
    // c was taken off the list and never put back, so the manager no longer frees it and the test
    // has to.
    KL_DESTROY_TEXTURE_BLOCK(c);
}

TEST_F(TextureManager, ReferencedTexturesAreKeptUnlessDestructionIsForced)
{
    klTexture* used = manager().createTexture("stone.ppm", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    klTexture* free = manager().createTexture(1, 1, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    used->_incReferenceCounter();
    used->_incReferenceCounter();
    // Ids and context texts are collected up front, because the expected strings are needed after
    // the textures have been destroyed.
    const std::string usedId = tidText(used);
    const std::string freeId = tidText(free);
    const std::string usedContext = describe(used);
    const std::string freeContext = describe(free);

    // Drops what creation and earlier steps may have logged, so that the core's list holds the
    // calls of the next step alone.
    core.clearCalls();
    const klTraceLines kept = klTraceLinesOf([&] { manager().destroyTexture(used); });
    EXPECT_TRUE(wrote(kept, KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::_destroyTexture(): Texture [stone.ppm] with tid=" + usedId
            + " is still used by 2 objects. Destroyinf failed "));
    EXPECT_EQ(manager().getTexture(used->getTextureID()), used);
    // A refused destroy must stop before the core is told anything. An unload at this point would
    // take the image from the two users that still hold the texture.
    EXPECT_TRUE(core.calls().empty());

    const klTraceLines destroyed = klTraceLinesOf([&] { manager().destroyTexture(free); });
    EXPECT_TRUE(wrote(destroyed, KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::_destroyTexture(): Texture [] with tid=" + freeId + " successfully destroyed."));
    // Destroying a texture unloads it from the core exactly once. The context text in the call
    // ties the unload to the right texture.
    EXPECT_EQ(core.callTexts(), std::vector<std::string> {"_unloadTexture(" + freeContext + ")"});
    EXPECT_EQ(manager().getTextureByIndex(1), nullptr);
    // Unlisted textures are not the manager's to destroy.
    manager().destroyTexture(nullptr);
    // This texture was never added, so the manager must not free it; its holder still owns it and
    // would be left with a dead object.
    klTestTexture stranger;
    manager().destroyTexture(&*stranger);

    // The reference count is still 2. The flag overrides the count without changing it, so the
    // same call that was refused above now goes through.
    manager()._setForceTextureDestroyingState(1);
    core.clearCalls();
    const klTraceLines forced = klTraceLinesOf([&] { manager().destroyTexture(used); });
    EXPECT_TRUE(wrote(forced, KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klTextureManager::_destroyTexture(): Texture [stone.ppm] with tid=" + usedId
            + " successfully destroyed."));
    EXPECT_EQ(core.callTexts(), std::vector<std::string> {"_unloadTexture(" + usedContext + ")"});
    EXPECT_EQ(manager().getTextureByIndex(0), nullptr);
}

TEST_F(TextureManager, DestroyingAllEmptiesTheList)
{
    // The referenced texture comes first in the list, so the test also shows that a texture which
    // cannot be destroyed does not stop the walk over the rest.
    klTexture* used = manager().createTexture(1, 1, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    klTexture* a = manager().createTexture("stone.ppm", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    klTexture* b = manager().createTexture(2, 2, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    used->_incReferenceCounter();
    // Only a and b are expected here: the texture still in use must not be unloaded.
    const std::vector<std::string> unloads
        = {"_unloadTexture(" + describe(a) + ")", "_unloadTexture(" + describe(b) + ")"};
    const std::string usedId = tidText(used);
    const std::string aId = tidText(a);
    const std::string bId = tidText(b);

    core.clearCalls();
    const klTraceLines logged = klTraceLinesOf([] { manager()._destroyAllTextures(); });
    const std::vector<std::string> expected = {
        "<*>[DEBUG]#TIME#klTextureManager::_destroyAllTextures(): Texture [] with tid=" + usedId
            + " is still used by 1 objects. Destroying failed #",
        "<*>[DEBUG]#TIME#klTextureManager::_destroyAllTextures(): Texture [stone.ppm] with tid=" + aId
            + " successfully destroyed.#",
        "<*>[DEBUG]#TIME#klTextureManager::_destroyAllTextures(): Texture [] with tid=" + bId
            + " successfully destroyed.#",
    };
    EXPECT_EQ(logged.file, expected);
    EXPECT_EQ(core.callTexts(), unloads);
    // The texture still used is no longer listed: its users own it now.
    EXPECT_EQ(manager().getTextureByIndex(0), nullptr);
    EXPECT_EQ(manager().getTexture(used->getTextureID()), nullptr);
    // Reading the width shows that the object itself is still alive although the manager has let
    // go of it.
    EXPECT_EQ(used->getWidth(), 1);
    // Nobody else will free it now. Leaving it to a later shutdown would not work, as it is no
    // longer in the list.
    KL_DESTROY_TEXTURE_BLOCK(used);
}

TEST_F(TextureManager, TexturesReachTheCoreBoundAndLoaded)
{
    klTexture* plain = manager().createTexture(2, 2, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    klTexture* cube = manager().createEmptyCubeMapTexture(2, 2, 0, 1);
    // Both texts are taken before any call, so they stand for the state in which the textures were
    // first handed to the core.
    const std::string p = describe(plain);
    const std::string c = describe(cube);
    core.clearCalls();
    // Activating binds the texture to the given unit and then loads it, as it is not on the board
    // yet. The plain texture and the cube map use different load calls.
    manager().activeTexture2D(plain, 3);
    manager().activeTextureCubeMap(cube->getContext(), 1);
    manager()._loadTextureOnBoard(plain->getTextureID());
    // The flag is what keeps a texture from being loaded again. It is still clear for the call
    // above, which therefore binds and loads a second time, and it makes the next call do nothing.
    plain->_setTextureLoadedOnBoardFlag(1);
    manager()._loadTextureOnBoard(plain);
    manager()._unloadTextureFromBoard(cube->getTextureID());
    // A null texture and an unknown id are both ignored, which is why the list below has no entry
    // for them.
    manager().activeTexture2D(static_cast<klTexture*>(nullptr), 0);
    manager()._loadTextureOnBoard(-1);
    // Seven entries from eight calls: two each for the two activations and the load by id, none
    // for the texture already marked as loaded, one for the unload, and none for the null texture
    // and the unknown id.
    const std::vector<std::string> expected = {"_bindTexture(" + p + ", 3)", "_loadTexture(" + p + ")",
        "_bindTexture(" + c + ", 1)", "_loadTextureCubeMap(" + c + ")", "_bindTexture(" + p + ", 0)",
        "_loadTexture(" + p + ")", "_unloadTexture(" + c + ")"};
    EXPECT_EQ(core.callTexts(), expected);
    // Loading by id bound the texture to unit 0, and that must leave the binding of unit 3 as it
    // was.
    EXPECT_EQ(core.boundTexture(3), plain->getContext());

    core.setAnswer("_getTextureMemoryOccupation", 123456);
    EXPECT_EQ(manager().getGraphicsCardTextureMemoryOccupation(), 123456);
}

TEST_F(TextureManager, TexturesAreSavedThroughTheFirstLoaderThatCan)
{
    klTexture* stone = manager().createTexture("stone.ppm", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    // The first loader keeps its refusal, so the manager has to go on to the second, just as it
    // does when reading.
    second.saveResult = 1;
    EXPECT_EQ(manager().saveTexture(stone, "copy.ppm"), 1);
    // Both entries are alike: a refusal must not change the image or the options that the next
    // loader gets.
    EXPECT_EQ(first.calls.back(), "save copy.ppm 4x2 2 option 0");
    EXPECT_EQ(second.calls.back(), "save copy.ppm 4x2 2 option 0");
    EXPECT_EQ(second.savedPixels, Bytes(24, 7));

    second.saveResult = 0;
    // Saving hands the loaders a description of the image. When all of them refuse, nothing that
    // was allocated for the attempt may remain.
    const int heap = heapBytes();
    const klTraceLines logged
        = klTraceLinesOf([&] { EXPECT_EQ(manager().saveTexture(stone, "copy.ppm"), 0); });
    EXPECT_TRUE(wrote(logged, KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klTextureManager::saveTexture(): could not find a suitable 2d loader plugin for file [copy.ppm]. "
        "Saving failed."));
    EXPECT_EQ(heapBytes(), heap);

    // A loader is never handed an image without pixels; a cube map has no 2D image to give.
    const std::size_t asked = second.calls.size();
    // A 0 x 0 texture can be made but has no pixels. It must be refused by the manager itself, as
    // the unchanged call count shows.
    klTexture* empty = manager().createTexture(0, 0, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    klTexture* cube = manager().createEmptyCubeMapTexture(2, 2, 0, 1);
    EXPECT_EQ(manager().saveTexture(empty, "empty.ppm"), 0);
    EXPECT_EQ(manager().saveTexture(cube, "cube.ppm"), 0);
    EXPECT_EQ(second.calls.size(), asked);
    EXPECT_EQ(manager().saveTexture(nullptr, "x.ppm"), 0);
    EXPECT_EQ(manager().saveTexture(stone, nullptr), 0);
    manager().setLoader2DPluginsList(nullptr);
    EXPECT_EQ(manager().saveTexture(stone, "copy.ppm"), 0);
}

// A real loader library, loaded and started as the engine does: its images come through the
// manager's descriptor exchange in both directions.
TEST_F(TextureManagerTest, ALoaderLibraryReadsAndWritesImages)
{
    klPluginManager& plugins = *klPluginManager::getInstance();
    // The library is copied under the working directory first and loaded from there by its
    // relative path.
    klTestPlugins::copy("loader_2d", "plugins/loader_2d.klp");
    ASSERT_GE(plugins.loadPlugin("plugins/loader_2d.klp"), 0);
    klLinkedList loaders;
    // Starting the plugins of this type fills the list, so it has to happen before the manager is
    // given the list.
    ASSERT_EQ(plugins.startupPlugins(&loaders, KL_PLUGIN_TYPE_DATA_LOADER_2D, 1), 1);
    manager().setLoader2DPluginsList(&loaders);

    // 2 x 1 pixels: red then a grey, laid out as the format stores them.
    const Bytes brick = {'P', '6', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 255, 0, 0, 9, 8, 7};
    // The header takes 11 bytes and the two RGB pixels take 6, so the last 6 bytes are the image
    // itself.
    const Bytes pixels(brick.end() - 6, brick.end());
    klTest::writeFileBytes("brick.ppm", brick);
    // One byte short, 16 of 17: the header is valid and promises two pixels, but the last one is
    // incomplete, so the loader has to notice the end of the data.
    klTest::writeFileBytes("cut.ppm", prefix(brick, brick.size() - 1));

    klTexture* fromFile = manager().createTexture("brick.ppm", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->getWidth(), 2);
    EXPECT_EQ(fromFile->getHeight(), 1);
    EXPECT_EQ(Bytes(fromFile->getRgbBytePixmap(), fromFile->getRgbBytePixmap() + 6), pixels);
    EXPECT_STREQ(fromFile->getTextureName(), "brick");
    EXPECT_EQ(manager().saveTexture(fromFile, "copy.ppm"), 1);
    // Reading and saving again yields the same 17 bytes, so size, channel order and header survive
    // the way through the manager in both directions.
    EXPECT_EQ(klTest::readFileBytes("copy.ppm"), brick);

    // Asked for RGBA bytes, the decoded image is converted and gains an opaque alpha.
    klTexture* fromLump = manager().createTexture(
        "lump", brick.data(), static_cast<int>(brick.size()), KL_RGBA_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(fromLump, nullptr);
    EXPECT_EQ(Bytes(fromLump->getRgbaBytePixmap(), fromLump->getRgbaBytePixmap() + 8),
        (Bytes {255, 0, 0, 255, 9, 8, 7, 255}));
    EXPECT_STREQ(fromLump->getTextureName(), "lump");

    // Using the same file six times is allowed, and every face still gets pixels of its own in the
    // cube map.
    const char* faces[] = {"brick.ppm", "brick.ppm", "brick.ppm", "brick.ppm", "brick.ppm", "brick.ppm"};
    klTexture* cube = manager().createCubeMapTexture(faces, 0, 1);
    ASSERT_NE(cube, nullptr);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(
            Bytes(cube->getContext()->m_pRgbByteFace[face], cube->getContext()->m_pRgbByteFace[face] + 6),
            pixels);
    // Face 4 fails after four faces have loaded, so a real loader also has to bring the whole cube
    // map down.
    faces[4] = "cut.ppm";
    EXPECT_EQ(manager().createCubeMapTexture(faces, 0, 1), nullptr);
    EXPECT_EQ(manager().createTexture("cut.ppm", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1), nullptr);

    // The loaders go before their library does.
    manager()._setForceTextureDestroyingState(1);
    // The manager still points at loaders whose code lives in the library. Unregistering the
    // plugins first would leave it with pointers into code that may be gone.
    manager()._shutdown();
    plugins.unregisterPlugins();
}

// With no rendering core at all, textures are still made and destroyed; compressed files then
// cannot be read.
TEST(TextureManagerWithoutCore, MakesAndDestroysTextures)
{
    const klKernelCreators creators;
    // A precondition and not a result: a core left over from another test would make everything
    // below meaningless.
    ASSERT_EQ(klRenderingCore::getInstance(), nullptr);
    manager()._startup();
    klTexture* plain = manager().createTexture(2, 2, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(plain, nullptr);
    // Activating and loading must quietly do nothing when there is no core to pass the texture to.
    manager().activeTexture2D(plain, 0);
    manager()._loadTextureOnBoard(plain);
    // With no core to ask, the answer is 0.
    EXPECT_EQ(manager().getGraphicsCardTextureMemoryOccupation(), 0);
    klTexture* dds
        = manager().createTexture(dataPath("dxt1_16x16.dds").c_str(), KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    // The DDS file still yields a texture without a core. It is the .kltc format that does not:
    // the same payload loads in the test that has a core and is refused below.
    ASSERT_NE(dds, nullptr);
    klTest::writeFileBytes("wall.kltc", framed(kltcPayload({1, 2, 4, 4, 0, "w", pattern(8)})));
    EXPECT_EQ(manager().createTexture("wall.kltc", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1), nullptr);
    // Saving to .kltc fails as well, although the texture itself is there.
    EXPECT_EQ(manager().saveTexture(dds, "dds.kltc"), 0);
    manager().destroyTexture(plain);
    // The list held the plain texture and the DDS one. With the first destroyed and the .kltc file
    // never listed, the DDS texture has moved to index 0 and index 1 is empty.
    EXPECT_EQ(manager().getTextureByIndex(1), nullptr);
    manager()._shutdown();
    EXPECT_EQ(manager().getTextureByIndex(0), nullptr);
}

// A host that serves the key with its own creator gets every texture the manager makes made
// there; with no creator at all the factory's refusal reaches the caller and nothing is listed.
TEST_F(TextureManager, TexturesComeFromTheCreatorOfTheirKey)
{
    klEntityFactory* factory = klEntityFactory::getInstance();
    klCountingCreator<klTextureCreator> host;
    // The key already has a creator from the fixture, so that one is taken out before the host's
    // own is registered in its place.
    factory->unregisterCreator("KL_ENTITY_TEXTURE");
    factory->registerCreator("KL_ENTITY_TEXTURE", &host);
    klTextureContext context;
    context.m_width = 2;
    context.m_height = 2;
    context.m_pixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    // Three ways into the manager under one signature: by size, from a context and as an empty
    // cube map. The same list is run again further down without a creator.
    const std::vector<std::function<klTexture*()>> makers = {
        [] { return manager().createTexture(2, 2, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1); },
        [&context] { return manager().createTexture(&context); },
        [] { return manager().createEmptyCubeMapTexture(2, 2, 0, 1); },
    };
    for (std::size_t i = 0; i < makers.size(); ++i) {
        klTexture* texture = makers[i]();
        // The count must rise by exactly one per call, so no path may make a texture elsewhere or
        // make a spare one on the way.
        EXPECT_EQ(host.made, static_cast<int>(i) + 1);
        EXPECT_EQ(host.last, texture);
        EXPECT_EQ(manager().getTextureByIndex(static_cast<int>(i)), texture);
    }

    // This also ends the factory's use of the host creator, which is a local and goes away when
    // the test returns.
    factory->unregisterCreator("KL_ENTITY_TEXTURE");
    for (const auto& make : makers)
        klExpectNoCreatorFor("KL_ENTITY_TEXTURE", [&make] { make(); });
    // Indices 0 to 2 hold the textures from the first round. The three calls without a creator
    // must not add a null entry behind them.
    EXPECT_EQ(manager().getTextureByIndex(3), nullptr);
}

} // namespace
