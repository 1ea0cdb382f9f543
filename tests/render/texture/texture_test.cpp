/*
 * Exercises klTexture without a renderer: creation and release, naming, loading 2D images and cube
 * map faces from memory, handing out pixel copies, flags, reference counting and memory policy.
 * The tests share one pattern: build a texture through the klTestTexture fixture, load a small
 * image with loadBytes, act, then compare the public getters with the raw context reached through
 * ctx(). Ownership is checked by arithmetic on heapBytes() taken before and after a step, so where
 * that baseline is read matters as much as the expected difference. Tests that look at messages
 * start klTestLog before the call that writes them.
 */
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/kernel/kl_exception.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>
#include <kelvane/render/texture/kl_texture.h>

#include <render/texture/texture_fixture.h>
#include <support/debug_log.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

// 2 x 2 pixels of 4 bytes make 16 bytes, the figure that recurs in the heap checks below. All
// values differ, so a shifted or reordered copy can't compare equal.
const std::vector<klByte> RGBA_2X2 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

} // namespace

TEST(Texture, NewTextureIsEmptyAndNamedAfterItsId)
{
    klTestTexture texture;
    EXPECT_EQ(texture->getTextureName(), "klTexture_" + std::to_string(texture->getTextureID()));
    EXPECT_EQ(texture->getPixelFormat(), KL_RGBA_FLOAT_PIXEL_FORMAT);
    EXPECT_EQ(texture->getTextureType(), KL_TEXTURE_2D);
    EXPECT_EQ(texture.ctx().m_cubeMapSize, 32);
    EXPECT_EQ(texture->getTextureFilteringAnisotropicValue(), 1.0f);
    EXPECT_EQ(texture->getTextureFilteringMode(), 1);
    EXPECT_EQ(texture->_getReferenceCounter(), 0);
    EXPECT_EQ(texture->getOwnerSceneId(), -1);
    EXPECT_EQ(texture->m_checkerMask, 8);
    EXPECT_EQ(texture->m_creationFlags.isSet(KL_TEXTURE_CREATE_OPACITY_MAP), 0);
    EXPECT_EQ(texture->m_creationFlags.isSet(KL_TEXTURE_CREATE_BINARY_ALPHA_MAP), 0);
    EXPECT_EQ(texture->m_binaryAlphaMapColor.r + texture->m_binaryAlphaMapColor.a, 0.0f);
    EXPECT_EQ(texture->_getMemAllocPolicy(), KL_TEXTURE_MEMORY_HEAP);
    EXPECT_EQ(texture->getPixmap(), nullptr);
    // The texture and its context share one address. The casts to void* compare bare addresses of
    // two different types.
    EXPECT_EQ(static_cast<void*>(&*texture), static_cast<void*>(texture->getContext()));
}

TEST(Texture, LivesInATrackedHeapBlockThatGoesBackWhole)
{
    // Everything below runs without a rendering core, as before the host creates one.
    ASSERT_EQ(klRenderingCore::getInstance(), nullptr);
    // Later checks use differences from this value, so whatever the process already holds on the
    // heap doesn't matter.
    const int before = heapBytes();
    klTexture* texture = KL_CREATE_TEXTURE_BLOCK();
    ASSERT_NE(texture, nullptr);
    // Creation costs exactly one object's worth of bytes: a new texture has no separate buffer of
    // its own yet.
    EXPECT_EQ(heapBytes() - before, static_cast<int>(sizeof(klTexture)));

    loadBytes(*texture, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 2, RGBA_2X2);
    texture->_incReferenceCounter();
    // The pixmap is a second block: 2 x 2 x 4 = 16 bytes on top of the object.
    EXPECT_EQ(heapBytes() - before, static_cast<int>(sizeof(klTexture)) + 16);
    // destroyObject() drops the pixels and resets the reference counter even though one reference
    // was still held. The block itself stays allocated and usable, which is why the same pointer
    // can be loaded again below.
    texture->destroyObject();
    EXPECT_EQ(texture->_getReferenceCounter(), 0);
    EXPECT_EQ(texture->getPixmap(), nullptr);

    loadBytes(*texture, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 2, RGBA_2X2);
    // The texture still holds 16 bytes of pixels here, so returning to the starting byte count
    // needs both the pixmap and the object's block to be released. The null call after it must do
    // nothing.
    KL_DESTROY_TEXTURE_BLOCK(texture);
    KL_DESTROY_TEXTURE_BLOCK(nullptr);
    EXPECT_EQ(heapBytes(), before);
    // Unlike the byte figures, these two counts are compared without a starting value, so
    // allocations and frees have to balance outright at this point.
    EXPECT_EQ(klLLKMA::getHeapInfo()->numAllocs, klLLKMA::getHeapInfo()->numFrees);
    EXPECT_EQ(heapBadFrees(), 0);
}

// The full name is kept as given, the file name is what follows the last slash or backslash, and
// the short name loses only the last extension: "wall.final.png" gives "wall.final". Without a
// separator or a dot all three are the same.
TEST(Texture, FileNameGivesTheThreeNames)
{
    const struct {
        const char* path;
        const char* full;
        const char* file;
        const char* name;
    } cases[] = {
        {"C:\\maps\\stone.tga", "C:\\maps\\stone.tga", "stone.tga", "stone"},
        {"data/textures/wall.final.png", "data/textures/wall.final.png", "wall.final.png", "wall.final"},
        {"plain", "plain", "plain", "plain"},
    };
    // One texture serves every case, so each call must also fully overwrite the longer or shorter
    // names left by the one before.
    klTestTexture texture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        texture->updateTextureContextFilename(c.path);
        EXPECT_STREQ(texture->getTextureFullFilename(), c.full);
        EXPECT_STREQ(texture->getTextureFilename(), c.file);
        EXPECT_STREQ(texture->getTextureName(), c.name);
    }
    // A null path is a valid request to clear all three names.
    texture->updateTextureContextFilename(nullptr);
    EXPECT_STREQ(texture->getTextureFullFilename(), "");
    EXPECT_STREQ(texture->getTextureFilename(), "");
    EXPECT_STREQ(texture->getTextureName(), "");

    // setTextureName() treats null differently from the call above: it keeps the present name
    // instead of clearing it.
    texture->setTextureName("brick");
    texture->setTextureName(nullptr);
    EXPECT_STREQ(texture->getTextureName(), "brick");
    // Names are cut to 255 characters, so 300 letters leave 255 and the result is still
    // terminated.
    texture->setTextureName(std::string(300, 'n').c_str());
    EXPECT_EQ(std::string(texture->getTextureName()), std::string(255, 'n'));
}

TEST(Texture, LoadFromMemoryCopiesTheImageInEachFormat)
{
    // Two RGBA pixels of four floats each: 8 x 4 = 32 bytes, the count the first case compares.
    const std::vector<float> floats = {0.0f, 0.25f, 0.5f, 1.0f, 1.0f, 0.75f, 0.5f, 0.0f};
    const std::vector<klByte> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    std::vector<klByte> rgba(32);
    for (int i = 0; i < 32; ++i)
        rgba[i] = static_cast<klByte>(255 - i);
    const struct {
        int pixelFormat;
        int width;
        int height;
        const void* pixels;
        int bytes;
    } cases[] = {
        {KL_RGBA_FLOAT_PIXEL_FORMAT, 2, 1, floats.data(), 32},
        {KL_RGB_BYTE_PIXEL_FORMAT, 2, 2, rgb.data(), 12},
        {KL_RGBA_BYTE_PIXEL_FORMAT, 4, 2, rgba.data(), 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        klTestTexture texture;
        // Names are set first so that the empty names checked at the end prove that loading
        // cleared them, not that they were never set.
        texture->updateTextureContextFilename("maps/old.png");
        klMemoryTextureDescriptor mtd {const_cast<void*>(c.pixels), c.pixelFormat, c.width, c.height};
        ASSERT_EQ(texture->loadFromMemory(&mtd), 1);
        // The descriptor still points at the caller's pixels, and the texture's pixmap lies
        // elsewhere: the image is copied and the caller keeps ownership of its buffer.
        EXPECT_EQ(mtd.pixmap, c.pixels);
        EXPECT_EQ(texture->getWidth(), c.width);
        EXPECT_EQ(texture->getHeight(), c.height);
        // m_size counts pixels, not bytes: the 4 x 2 RGBA case gives 8 here while 32 bytes are
        // copied.
        EXPECT_EQ(texture.ctx().m_size, c.width * c.height);
        EXPECT_EQ(texture->getPixelFormat(), c.pixelFormat);
        EXPECT_EQ(texture->getTextureType(), KL_TEXTURE_2D);
        ASSERT_NE(texture->getPixmap(), nullptr);
        EXPECT_NE(texture->getPixmap(), c.pixels);
        // The context keeps a pointer per pixel format, and getPixmap() must pick the one that
        // belongs to the current format.
        EXPECT_EQ(texture->getPixmap(), texture.ctx()._getFormatPixmap(c.pixelFormat));
        EXPECT_EQ(std::memcmp(texture->getPixmap(), c.pixels, c.bytes), 0);
        EXPECT_STREQ(texture->getTextureName(), "");
        EXPECT_STREQ(texture->getTextureFilename(), "");
        EXPECT_STREQ(texture->getTextureFullFilename(), "");
    }
}

TEST(Texture, LoadFromMemoryReplacesACompressedImage)
{
    klTestTexture texture;
    // The compressed state is written straight into the context. Size and flags have to be in
    // place before allocPixmap(), which works from them to allocate the compressed buffer.
    klTextureContext& ctx = texture.ctx();
    ctx.m_compressedSize = 1000;
    ctx.m_compressionCode = KL_TEXTURE_COMPRESSION_DXT1;
    for (int bit :
        {KL_TEXTURE_FLAG_COMPRESSED_DATA, KL_TEXTURE_FLAG_COMPRESSED_MIPMAPS, KL_TEXTURE_FLAG_KLTC_MIPMAPS})
        ctx.m_flags.set(bit);
    ASSERT_EQ(texture->allocPixmap(), 1);
    // Read while the 1000 compressed bytes are still held, so the later difference is negative: 16
    // new bytes minus 1000 released ones, or -984.
    const int before = heapBytes();

    loadBytes(*texture, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 2, RGBA_2X2);
    // Pointer, size, code and all three flags must be reset together. A flag left set would make
    // later code take the plain RGBA pixels for compressed data.
    EXPECT_EQ(ctx.m_pCompressedData, nullptr);
    EXPECT_EQ(ctx.m_compressedSize, 0);
    EXPECT_EQ(ctx.m_compressionCode, KL_TEXTURE_COMPRESSION_NONE);
    for (int bit :
        {KL_TEXTURE_FLAG_COMPRESSED_DATA, KL_TEXTURE_FLAG_COMPRESSED_MIPMAPS, KL_TEXTURE_FLAG_KLTC_MIPMAPS})
        EXPECT_EQ(ctx.m_flags.isSet(bit), 0) << bit;
    EXPECT_EQ(bytesOf(ctx), RGBA_2X2);
    EXPECT_EQ(heapBytes() - before, 16 - 1000);
}

TEST(Texture, LoadFromMemoryRefusesBadDescriptorsAndChangesNothing)
{
    klByte pixels[64] = {};
    // In the last case 50000 x 50000 pixels of 16 bytes come to 40,000,000,000 bytes, far past the
    // 2,147,483,647 an int holds. The buffer has only 64 bytes, so the refusal has to come before
    // any pixel is read.
    const struct {
        const char* what;
        // The table holds descriptors by value, so this flag stands for passing a null pointer in
        // place of the descriptor.
        bool null;
        klMemoryTextureDescriptor mtd;
        const char* logged;
    } cases[] = {
        {"no descriptor", true, {}, "Invalid MTD pointer or invalid MTD pixmap pointer."},
        {"no pixmap", false, {nullptr, KL_RGB_BYTE_PIXEL_FORMAT, 2, 2},
            "Invalid MTD pointer or invalid MTD pixmap pointer."},
        {"pixel format 0", false, {pixels, 0, 2, 2}, "refused MTD of [2 x 2] pixels of pixel format [0]"},
        {"pixel format 4", false, {pixels, 4, 2, 2}, "refused MTD"},
        {"negative width", false, {pixels, KL_RGB_BYTE_PIXEL_FORMAT, -1, 2}, "refused MTD"},
        {"negative height", false, {pixels, KL_RGB_BYTE_PIXEL_FORMAT, 2, -3}, "refused MTD"},
        {"bytes beyond an int", false, {pixels, KL_RGBA_FLOAT_PIXEL_FORMAT, 50000, 50000}, "refused MTD"},
    };
    klTestLog::startWithEveryLevel();
    klTestTexture texture;
    loadBytes(*texture, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 2, RGBA_2X2);
    texture->setTextureName("kept");
    // Both the address and the contents are compared later: an equal image in a new buffer would
    // still mean that the refused load had replaced something.
    const void* pixmap = texture->getPixmap();
    const int bytes = heapBytes();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texture->loadFromMemory(c.null ? nullptr : &c.mtd), 0);
        EXPECT_EQ(texture->getPixmap(), pixmap);
        EXPECT_EQ(bytesOf(texture.ctx()), RGBA_2X2);
        EXPECT_EQ(texture->getWidth(), 2);
        EXPECT_EQ(texture->getPixelFormat(), KL_RGBA_BYTE_PIXEL_FORMAT);
        EXPECT_STREQ(texture->getTextureName(), "kept");
        EXPECT_EQ(heapBytes(), bytes);
        EXPECT_THAT(klTestLog::text(), HasSubstr(std::string("#klTexture::loadFromMemory(): ") + c.logged));
    }
}

TEST(Texture, CubeMapFacesAreRgbBytesConvertedFromAnyFormat)
{
    // NaN fails every ordered comparison, so it can slip through a plain range clamp, and
    // converting it to an integer is undefined in C++. The expected byte for it is 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<klByte> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<klByte> rgba = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99};
    const std::vector<float> floats
        = {-0.5f, 1.5f, nan, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.2f, 0.999f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // Faces are stored as three bytes per pixel. RGBA input loses its alpha, the 99s here. Floats
    // are clamped to 0..1, multiplied by 255 and truncated: 0.5 gives 127.5 and so 127, 0.999
    // gives 254.7 and so 254, while -0.5 becomes 0 and 2.0 becomes 255.
    const struct {
        int face;
        int pixelFormat;
        const void* pixels;
        std::vector<klByte> expected;
    } faces[] = {
        {0, KL_RGB_BYTE_PIXEL_FORMAT, rgb.data(), rgb},
        {4, KL_RGBA_BYTE_PIXEL_FORMAT, rgba.data(), rgb},
        {5, KL_RGBA_FLOAT_PIXEL_FORMAT, floats.data(), {0, 255, 0, 127, 255, 0, 51, 254, 255, 0, 0, 0}},
    };
    klTestTexture texture;
    loadBytes(*texture, KL_RGBA_BYTE_PIXEL_FORMAT, 4, 4, std::vector<klByte>(64, 1));
    texture->setTextureName("old");
    // Subtracting the 4 x 4 x 4 = 64 bytes of the 2D image gives the heap as it would be without
    // it, so the later total of 36 bytes holds only if that image was released.
    const int before = heapBytes() - 64;

    for (const auto& f : faces) {
        SCOPED_TRACE(f.face);
        klMemoryTextureDescriptor mtd {const_cast<void*>(f.pixels), f.pixelFormat, 2, 2};
        ASSERT_EQ(texture->loadCubeMapFaceFromMemory(&mtd, f.face), 1);
        // Each face has its own buffer, here 2 x 2 x 3 = 12 bytes, indexed by face number.
        const klByte* face = texture.ctx().m_pRgbByteFace[f.face];
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(std::vector<klByte>(face, face + 12), f.expected);
    }
    EXPECT_EQ(texture->getTextureType(), KL_TEXTURE_CUBE_MAP);
    // The format describes the stored faces, so it stays RGB bytes although the last face came in
    // as floats.
    EXPECT_EQ(texture->getPixelFormat(), KL_RGB_BYTE_PIXEL_FORMAT);
    EXPECT_EQ(texture->getWidth(), 2);
    // The pixel count is that of one face, not the sum over the loaded faces.
    EXPECT_EQ(texture.ctx().m_size, 4);
    EXPECT_STREQ(texture->getTextureName(), "");
    // The 4 x 4 image of the 2D texture it was went; only the three faces remain.
    EXPECT_EQ(texture.ctx().m_pRgbaBytePixmap, nullptr);
    EXPECT_EQ(heapBytes() - before, 3 * 12);

    // Loading a face again replaces it in place of adding to it.
    klMemoryTextureDescriptor again {const_cast<klByte*>(rgb.data()), KL_RGB_BYTE_PIXEL_FORMAT, 2, 2};
    ASSERT_EQ(texture->loadCubeMapFaceFromMemory(&again, 5), 1);
    EXPECT_EQ(heapBytes() - before, 3 * 12);
    EXPECT_EQ(heapBadFrees(), 0);
}

TEST(Texture, FirstFaceOfATextureMarkedCubeMapReleasesIts2DPixels)
{
    klTestTexture texture;
    loadBytes(*texture, KL_RGB_BYTE_PIXEL_FORMAT, 1, 1, {1, 2, 3});
    // This changes the type but leaves the 3-byte RGB image in place, so the face load can't rely
    // on the type alone to tell whether 2D pixels are still there to release.
    texture->setTextureType(KL_TEXTURE_CUBE_MAP);
    const int before = heapBytes() - 3;
    const std::vector<klByte> face(4 * 4 * 3, 9);
    klMemoryTextureDescriptor mtd {const_cast<klByte*>(face.data()), KL_RGB_BYTE_PIXEL_FORMAT, 4, 4};
    ASSERT_EQ(texture->loadCubeMapFaceFromMemory(&mtd, 0), 1);

    // The 1 x 1 pixmap must not be read as 4 x 4 by the operations on the 2D pixmap.
    EXPECT_EQ(texture->getRgbBytePixmap(), nullptr);
    EXPECT_EQ(texture->getPixmap(), nullptr);
    EXPECT_EQ(heapBytes() - before, 4 * 4 * 3);
    // With no 2D pixmap left, both reversals must pass without touching memory. The texture now
    // says 4 x 4, which is 48 bytes, where the old image had 3.
    texture->horizontalReverse();
    texture->verticalReverse();
    EXPECT_EQ(heapBadFrees(), 0);
}

TEST(Texture, CubeMapFaceLoadRefusesBadInputAndChangesNothing)
{
    klTestLog::startWithEveryLevel();
    klTestTexture texture;
    // 27 bytes cover 3 x 3 x 3, the largest image below that is described with a plausible size.
    // The leading 9s identify the face that must survive.
    klByte rgb[27] = {9, 9, 9};
    klMemoryTextureDescriptor first {rgb, KL_RGB_BYTE_PIXEL_FORMAT, 2, 2};
    // The first face fixes the cube map's size at 2 x 2, which later faces have to match.
    ASSERT_EQ(texture->loadCubeMapFaceFromMemory(&first, 1), 1);
    const klByte* face = texture.ctx().m_pRgbByteFace[1];

    // A null descriptor throws here, whereas loadFromMemory() returns 0 for it. Catching the
    // exception by hand gives access to its code and message, and the failure line is reached only
    // if nothing was thrown.
    try {
        texture->loadCubeMapFaceFromMemory(nullptr, 0);
        ADD_FAILURE() << "no exception";
    } catch (const klException& e) {
        EXPECT_EQ(e.getCode(), KL_EXCEPTION_NO_TEXTURE_DESCRIPTOR);
        EXPECT_STREQ(e.getMessage(), "klTexture::loadCubeMapFaceFromMemory(): Invalid MTD pointer.");
    }
    EXPECT_THAT(klTestLog::text(), HasSubstr("<*>[DEBUG]#"));
    EXPECT_THAT(
        klTestLog::text(), HasSubstr("#klTexture::loadCubeMapFaceFromMemory(): Invalid MTD pointer.#"));

    // Valid faces are 0 to 5. In the overflow case 40000 x 40000 is 1.6 billion pixels, which
    // still fits an int, but at 16 bytes each it is 25.6 billion bytes, so the limit has to be
    // applied to the byte count.
    const struct {
        const char* what;
        klMemoryTextureDescriptor mtd;
        int face;
    } cases[] = {
        {"face -1", {rgb, KL_RGB_BYTE_PIXEL_FORMAT, 2, 2}, -1},
        {"face 6", {rgb, KL_RGB_BYTE_PIXEL_FORMAT, 2, 2}, 6},
        {"no pixmap", {nullptr, KL_RGB_BYTE_PIXEL_FORMAT, 2, 2}, 1},
        {"pixel format 7", {rgb, 7, 2, 2}, 1},
        {"negative width", {rgb, KL_RGB_BYTE_PIXEL_FORMAT, -2, 2}, 1},
        {"bytes beyond an int", {rgb, KL_RGBA_FLOAT_PIXEL_FORMAT, 40000, 40000}, 1},
        {"another size than the cube map's", {rgb, KL_RGB_BYTE_PIXEL_FORMAT, 3, 3}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texture->loadCubeMapFaceFromMemory(&c.mtd, c.face), 0);
        EXPECT_EQ(texture.ctx().m_pRgbByteFace[1], face);
        // Face 2 is the target of the 3 x 3 case, so it staying null shows that a refused face
        // leaves no buffer behind.
        EXPECT_EQ(texture.ctx().m_pRgbByteFace[2], nullptr);
        EXPECT_EQ(face[0], 9);
        EXPECT_EQ(texture->getWidth(), 2);
        EXPECT_EQ(texture.ctx().m_size, 4);
    }
}

TEST(Texture, FillMTDHandsOutACopyOfThe2DPixels)
{
    klTestLog::startWithEveryLevel();
    klTestTexture texture;
    loadBytes(*texture, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 2, RGBA_2X2);
    const int before = heapBytes();

    klMemoryTextureDescriptor mtd {};
    ASSERT_EQ(texture->fillMTD(&mtd), 1);
    EXPECT_EQ(mtd.pixelFormat, KL_RGBA_BYTE_PIXEL_FORMAT);
    EXPECT_EQ(mtd.width, 2);
    EXPECT_EQ(mtd.height, 2);
    ASSERT_NE(mtd.pixmap, nullptr);
    EXPECT_NE(mtd.pixmap, texture->getPixmap());
    EXPECT_EQ(std::memcmp(mtd.pixmap, RGBA_2X2.data(), 16), 0);
    EXPECT_EQ(heapBytes() - before, 16);
    // The copy belongs to the caller, who has to give it back through the kernel heap. The byte
    // count then returns to its starting value while the texture keeps its own pixels.
    klLLKMA::heap_free(mtd.pixmap, __FILE__, __LINE__);
    EXPECT_EQ(heapBytes(), before);

    EXPECT_EQ(texture->fillMTD(nullptr), 0);
    // maskLogTimes() puts TIME where the line carries its time, which makes the rest comparable as
    // fixed text.
    EXPECT_THAT(maskLogTimes(klTestLog::text()),
        HasSubstr("<!>[WARNING]#TIME#klTexture::fillMTD(): Invalid MTD pointer.#"));

    // Without pixels the size and format are written and the pixmap is left as it was.
    klByte sentinel = 0;
    klTestTexture empty;
    // Setting the width directly gives a texture that has a size but no pixels. fillMTD() still
    // counts that as success, so a caller can't take a return of 1 as proof of a new pixmap.
    empty.ctx().m_width = 5;
    klMemoryTextureDescriptor untouchedPixmap {&sentinel, 0, 0, 0};
    ASSERT_EQ(empty->fillMTD(&untouchedPixmap), 1);
    EXPECT_EQ(untouchedPixmap.pixmap, &sentinel);
    EXPECT_EQ(untouchedPixmap.width, 5);
    EXPECT_EQ(untouchedPixmap.pixelFormat, KL_RGBA_FLOAT_PIXEL_FORMAT);

    // For a cube map the call fails before writing anything: the descriptor's 7, 8 and 9 still add
    // up to 24.
    empty->setTextureType(KL_TEXTURE_CUBE_MAP);
    klMemoryTextureDescriptor untouched {&sentinel, 7, 8, 9};
    EXPECT_EQ(empty->fillMTD(&untouched), 0);
    EXPECT_EQ(untouched.pixmap, &sentinel);
    EXPECT_EQ(untouched.pixelFormat + untouched.width + untouched.height, 24);
    EXPECT_THAT(maskLogTimes(klTestLog::text()),
        HasSubstr("<!>[WARNING]#TIME#klTexture::fillMTD(): works with KL_TEXTURE_2D only.#"));
}

TEST(Texture, ReferenceCounterNeverGoesBelowZero)
{
    klTestTexture texture;
    // A release without a matching reference stays at 0. If it went to -1, the next reference
    // would bring the counter to 0 and a texture in use would count as unused.
    texture->_decReferenceCounter();
    EXPECT_EQ(texture->_getReferenceCounter(), 0);
    EXPECT_EQ(texture->_isTextureUsed(), 0);
    texture->_incReferenceCounter();
    texture->_incReferenceCounter();
    EXPECT_EQ(texture->_isTextureUsed(), 1);
    texture->_decReferenceCounter();
    texture->_decReferenceCounter();
    texture->_decReferenceCounter();
    EXPECT_EQ(texture->_getReferenceCounter(), 0);
    EXPECT_EQ(texture->_isTextureUsed(), 0);
}

TEST(Texture, SettersThatChooseTheirTarget)
{
    klTestTexture texture;
    // Planes are numbered 0 to 3. The calls with 4 and -1 must be ignored, and comparing the whole
    // 4 x 4 array shows that their 9s landed in none of the planes. Rows 0 to 2 keep their initial
    // values.
    texture->setTexGenPlaneEquation(3, 1.0f, 2.0f, 3.0f, 4.0f);
    texture->setTexGenPlaneEquation(4, 9.0f, 9.0f, 9.0f, 9.0f);
    texture->setTexGenPlaneEquation(-1, 9.0f, 9.0f, 9.0f, 9.0f);
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 4}};
    EXPECT_EQ(std::memcmp(texture.ctx().m_texGenPlanes, expected, sizeof expected), 0);

    const struct {
        const char* what;
        std::function<void(int)> set;
        // A reference, so that each check reads the live bits after the setter has run and not a
        // copy made when the table was built.
        const klBitset32& flags;
        int bit;
    } flags[] = {
        {"hardware compression", [&](int s) { texture->useHardwareCompressionState(s); },
            texture.ctx().m_flags, KL_TEXTURE_FLAG_HW_COMPRESSION},
        {"release after upload", [&](int s) { texture->destroyPixmapBuffersAfterUploadState(s); },
            texture.ctx().m_flags, KL_TEXTURE_FLAG_RELEASE_AFTER_UPLOAD},
        {"opacity map", [&](int s) { texture->setOpacityMapCreationState(s); }, texture->m_creationFlags,
            KL_TEXTURE_CREATE_OPACITY_MAP},
        {"binary alpha map", [&](int s) { texture->setBinaryAlphaMapCreationState(s); },
            texture->m_creationFlags, KL_TEXTURE_CREATE_BINARY_ALPHA_MAP},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.what);
        f.set(1);
        EXPECT_EQ(f.flags.isSet(f.bit), 1);
        // Only 1 switches a state on: 2 is nonzero and still clears the bit. The bit was set just
        // before, so the clearing is visible.
        f.set(2);
        EXPECT_EQ(f.flags.isSet(f.bit), 0);
    }
    // The setters share this word with the ownership flag, which must come through their changes
    // untouched.
    EXPECT_EQ(texture.ctx().m_flags.isSet(KL_TEXTURE_FLAG_OWNS_MEMORY), 1);

    klMatrix4 matrix;
    matrix.m[13] = 3.0f;
    texture->setTransformationMatrix(&matrix);
    // Null is ignored by the setter, so the matrix stored just before remains.
    texture->setTransformationMatrix(nullptr);
    // Starts as all zeros, so it can equal the stored matrix only if the getter filled it in.
    klMatrix4 out(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    texture->getTransformationMatrix(&out);
    texture->getTransformationMatrix(nullptr);
    EXPECT_EQ(out, matrix);
}

// These four calls remain callable but do no work: each returns 0 and writes one warning, checked
// here as a complete log line up to its newline.
TEST(Texture, RetiredFileOperationsOnlyLog)
{
    klTestLog::startWithEveryLevel();
    klTestTexture texture;
    const unsigned char buffer[3] = {};
    EXPECT_EQ(texture->load("a.png", 1), 0);
    EXPECT_EQ(texture->save("a.png"), 0);
    EXPECT_EQ(texture->saveBufferToFile("a.png", buffer, 1, 1), 0);
    EXPECT_EQ(texture->copy(&*texture, 1), 0);
    const std::string log = maskLogTimes(klTestLog::text());
    for (const char* line : {
             "klTexture::load(): not available anymore. Use klTexture::loadFromMemory() or klTextureManager "
             "instead.",
             "klTexture::save(): not available anymore. Use the klTextureManager instead.",
             "klTexture::saveBufferToFile(): not available anymore. Use the klTextureManager instead.",
             "klTexture::copy(): not available anymore.",
         })
        EXPECT_THAT(log, HasSubstr(std::string("<!>[WARNING]#TIME#") + line + "#\n"));
}

TEST(Texture, MemoryPolicyChangeReleasesThePixelsFirst)
{
    klTestTexture texture;
    loadBytes(*texture, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 2, RGBA_2X2);
    const int withPixels = heapBytes();
    // The policy decides where pixel memory comes from and goes back to. Pixels taken from the
    // heap must therefore be released before the switch, or they would later be returned to the
    // wrong allocator.
    texture->_setMemAllocPolicy(KL_TEXTURE_MEMORY_VIRTUAL);
    EXPECT_EQ(texture->getPixmap(), nullptr);
    EXPECT_EQ(heapBytes(), withPixels - 16);

    ASSERT_EQ(texture->allocPixmap(), 1);
    // Virtual memory is handed out in whole pages, so the check asks for more than zero instead of
    // the 16 bytes the image needs.
    EXPECT_GT(virtualBytes(), 0);
    texture->freePixmap();
    EXPECT_EQ(virtualBytes(), 0);
    EXPECT_EQ(heapBadFrees(), 0);
}

TEST(Texture, CreateTakesParametersNamesAndPixelsOfAContext)
{
    klTestTexture src;
    loadBytes(*src, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 2, RGBA_2X2);
    // The names have to be set after loadBytes(), because loading from memory clears them.
    src->updateTextureContextFilename("maps/grass.tga");
    // A value other than the initial 1, so finding it in the new texture proves that it was
    // copied.
    src->setTextureFilteringMode(4);

    klTestTexture texture;
    texture->_create(src->getContext());
    EXPECT_STREQ(texture->getTextureName(), "grass");
    EXPECT_STREQ(texture->getTextureFullFilename(), "maps/grass.tga");
    EXPECT_EQ(texture->getTextureFilteringMode(), 4);
    // The ID is not taken over from the source, and the pixels are duplicated and not shared, so
    // each texture can release its own.
    EXPECT_NE(texture->getTextureID(), src->getTextureID());
    EXPECT_NE(texture->getPixmap(), src->getPixmap());
    EXPECT_EQ(bytesOf(texture.ctx()), RGBA_2X2);
}
