/*
 * Checks how a klTextureContext looks when new, how it takes and releases pixel memory, and what
 * copy() carries from one context to another. Most tests set the shape fields by hand, call
 * allocMemory() or copy(), then look at the result from two sides: the pointers in the context and
 * the byte counts kept by the tracked heap and the virtual memory allocator. Those counters are
 * shared by the whole process, so heap checks compare against a figure read earlier in the same
 * test. Refused calls are checked the same way, by showing that pointers, sizes and counters
 * stayed put.
 */
#include <kelvane/render/texture/kl_texture_context.h>

#include <kelvane/kernel/kl_string.h>

#include <render/texture/texture_fixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Looks at raw bytes, so a float block passes only if each float is +0.0, whose bit pattern is all
// zeros. A length of 0 gives true without reading the block.
bool allZero(const void* block, int bytes)
{
    const auto* b = static_cast<const klByte*>(block);
    return std::all_of(b, b + bytes, [](klByte v) { return v == 0; });
}

// Every pixel pointer of a context, for checking that none moved.
std::vector<const void*> pointersOf(const klTextureContext& ctx)
{
    // The order is fixed because callers compare two of these lists element by element. m_pPixmap
    // is listed beside the typed pointers although it repeats one of them, so a stale alias shows
    // up as well.
    std::vector<const void*> pointers {ctx.m_pPixmap, ctx.m_pRgbBytePixmap, ctx.m_pRgbaBytePixmap,
        ctx.m_pRgbaFloatPixmap, ctx.m_pCompressedData};
    pointers.insert(pointers.end(), std::begin(ctx.m_pRgbByteFace), std::end(ctx.m_pRgbByteFace));
    pointers.insert(pointers.end(), std::begin(ctx.m_pCompressedFace), std::end(ctx.m_pCompressedFace));
    return pointers;
}

// What a context's pixel memory is laid out by, for the tables of cases below.
struct klShapeCase {
    const char* what;
    int type;
    int pixelFormat;
    int width;
    int height;
};

// Writes only the four fields and takes no memory. Until allocMemory() succeeds, m_size and the
// pointers still belong to the previous shape.
void setShape(klTextureContext& ctx, const klShapeCase& shape)
{
    ctx.m_textureType = shape.type;
    ctx.m_pixelFormat = shape.pixelFormat;
    ctx.m_width = shape.width;
    ctx.m_height = shape.height;
}

} // namespace

TEST(TextureContext, NewContextHoldsTheDefaultsAndAFreshId)
{
    const klTextureContext a;
    const klTextureContext b;
    // Only the order of the ids is checked, not their values, because contexts built by earlier
    // tests may already have used up some numbers.
    EXPECT_GT(b.m_tid, a.m_tid);
    EXPECT_GT(a.m_tid, 0);

    EXPECT_STREQ(a.m_filename, "");
    EXPECT_STREQ(a.m_fullFilename, "");
    EXPECT_STREQ(a.m_textureName, "");
    // Compares with exactly 1 or 0, so isSet() has to return a plain 1 for a set bit and not the
    // bit's mask.
    for (int bit = 0; bit < 32; ++bit)
        EXPECT_EQ(a.m_flags.isSet(bit), bit == KL_TEXTURE_FLAG_OWNS_MEMORY ? 1 : 0) << "flag bit " << bit;
    EXPECT_EQ(a.m_pixelFormat, KL_RGBA_FLOAT_PIXEL_FORMAT);
    EXPECT_EQ(a.m_textureType, KL_TEXTURE_2D);
    EXPECT_EQ(a.m_filteringMode, 1);
    EXPECT_EQ(a.m_anisotropy, 1.0f);
    EXPECT_EQ(a.m_cubeMapSize, 32);
    EXPECT_EQ(a.m_memAllocPolicy, KL_TEXTURE_MEMORY_HEAP);
    EXPECT_EQ(a.m_coreWord272, -1);
    EXPECT_EQ(a.m_coreWord302, 1);
    EXPECT_EQ(
        a.m_size + a.m_width + a.m_height + a.m_compressedSize + a.m_mipmapLevels + a.m_loadedOnBoard, 0);
    EXPECT_EQ(a.m_envColor.r + a.m_envColor.g + a.m_envColor.b + a.m_envColor.a, 4.0f);
    // The default planes form an identity matrix: plane 2, for example, is 0, 0, 1, 0.
    for (int plane = 0; plane < 4; ++plane) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a.m_texGenPlanes[plane][i], plane == i ? 1.0f : 0.0f) << plane << ", " << i;
    }
    EXPECT_EQ(a.m_textureMatrix, klMatrix4());
    EXPECT_EQ(a.m_useTextureMatrix, 0);
    for (const void* pointer : pointersOf(a))
        EXPECT_EQ(pointer, nullptr);
}

TEST(TextureContext, AllocMemoryTakesTheZeroedBlocksItsParametersCallFor)
{
    // The last column is the exact heap growth expected. A 4 x 2 float image needs 4 * 2 * 16 =
    // 128 bytes, while a compressed one takes its stated size whatever its width and height. Face
    // sizes given as {} are all zero. The compressed cube map needs 10 + 20 + 5 = 35 bytes, with
    // no RGB faces beside them.
    const struct {
        const char* what;
        int type;
        int pixelFormat;
        int width;
        int height;
        int compressedSize;
        int faceSizes[6];
        int bytes;
    } cases[] = {
        {"2D RGBA float", KL_TEXTURE_2D, KL_RGBA_FLOAT_PIXEL_FORMAT, 4, 2, 0, {}, 4 * 2 * 16},
        {"2D RGB byte", KL_TEXTURE_2D, KL_RGB_BYTE_PIXEL_FORMAT, 4, 2, 0, {}, 4 * 2 * 3},
        {"2D RGBA byte", KL_TEXTURE_2D, KL_RGBA_BYTE_PIXEL_FORMAT, 4, 2, 0, {}, 4 * 2 * 4},
        {"2D compressed, whatever the format", KL_TEXTURE_2D, KL_RGBA_BYTE_PIXEL_FORMAT, 64, 64, 1000, {},
            1000},
        {"2D of no pixels", KL_TEXTURE_2D, KL_RGB_BYTE_PIXEL_FORMAT, 0, 5, 0, {}, 0},
        {"cube map", KL_TEXTURE_CUBE_MAP, KL_RGB_BYTE_PIXEL_FORMAT, 4, 2, 0, {}, 6 * 4 * 2 * 3},
        {"compressed cube map", KL_TEXTURE_CUBE_MAP, KL_RGB_BYTE_PIXEL_FORMAT, 4, 2, 0, {10, 0, 20, 0, 0, 5},
            35},
        {"normalization cube map", KL_TEXTURE_NORMALIZATION_CUBE_MAP, KL_RGB_BYTE_PIXEL_FORMAT, 4, 2, 0, {},
            0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = heapBytes();
        {
            klTextureContext ctx;
            ctx.m_textureType = c.type;
            ctx.m_pixelFormat = c.pixelFormat;
            ctx.m_width = c.width;
            ctx.m_height = c.height;
            ctx.m_compressedSize = c.compressedSize;
            std::copy(std::begin(c.faceSizes), std::end(c.faceSizes), ctx.m_compressedFaceSize);
            ASSERT_EQ(ctx.allocMemory(), 1);
            EXPECT_EQ(heapBytes() - before, c.bytes);
            // m_size counts pixels, not bytes. It is set even where the memory differs: 64 * 64 =
            // 4096 for the 1000 compressed bytes, and 8 for the normalization cube map, which
            // takes no memory.
            EXPECT_EQ(ctx.m_size, c.width * c.height);

            if (c.type == KL_TEXTURE_2D && c.compressedSize > 0) {
                EXPECT_EQ(ctx.m_pPixmap, ctx.m_pCompressedData);
                EXPECT_TRUE(allZero(ctx.m_pCompressedData, c.compressedSize));
            } else if (c.type == KL_TEXTURE_2D) {
                EXPECT_EQ(ctx.m_pPixmap, ctx._getFormatPixmap(c.pixelFormat));
                // A width of 0 is a success without a block: allocMemory() returns 1 and the
                // pixmap stays null, so a return of 1 alone does not promise readable pixels.
                EXPECT_EQ(ctx.m_pPixmap != nullptr, c.bytes > 0);
                if (c.bytes > 0) {
                    EXPECT_TRUE(allZero(ctx.m_pPixmap, c.bytes));
                }
            }
            for (int face = 0; face < 6; ++face) {
                // The first face size stands for the whole cube map here, which suits this table
                // because its compressed cube map starts with 10. Faces 1, 3 and 4 of that case
                // have size 0 and must stay null.
                const bool rgbFace = c.type == KL_TEXTURE_CUBE_MAP && c.faceSizes[0] == 0;
                EXPECT_EQ(ctx.m_pRgbByteFace[face] != nullptr, rgbFace) << face;
                EXPECT_EQ(ctx.m_pCompressedFace[face] != nullptr, c.faceSizes[face] > 0) << face;
            }

            ctx.freeMemory();
            EXPECT_EQ(heapBytes(), before);
            for (const void* pointer : pointersOf(ctx))
                EXPECT_EQ(pointer, nullptr);
            EXPECT_EQ(ctx.m_flags.isSet(KL_TEXTURE_FLAG_OWNS_MEMORY), 1);
        }
        // Read after the inner scope has ended, so the destructor has also run, on a context whose
        // memory was already released. A second release of the same block would be counted here.
        EXPECT_EQ(heapBadFrees(), 0);
    }
}

TEST(TextureContext, AllocMemoryRefusesBadSizesAndFormatsAndChangesNothing)
{
    // The sizes overflow at different steps. 65536 * 65536 is 2^32, which cut to 32 bits is 0 and
    // would pass for an empty image. 20000 * 20000 = 400,000,000 pixels fit an int, but 16 bytes
    // each make 6,400,000,000. For the cube map 900,000,000 pixels fit, yet three bytes each
    // already exceed an int for a single face.
    const klShapeCase cases[] = {
        {"negative width", KL_TEXTURE_2D, KL_RGB_BYTE_PIXEL_FORMAT, -1, 4},
        {"negative height", KL_TEXTURE_2D, KL_RGB_BYTE_PIXEL_FORMAT, 4, -4},
        {"pixel count beyond an int", KL_TEXTURE_2D, KL_RGB_BYTE_PIXEL_FORMAT, 65536, 65536},
        {"byte count beyond an int", KL_TEXTURE_2D, KL_RGBA_FLOAT_PIXEL_FORMAT, 20000, 20000},
        {"unknown pixel format 0", KL_TEXTURE_2D, 0, 2, 2},
        {"unknown pixel format 4", KL_TEXTURE_2D, 4, 2, 2},
        {"cube faces beyond an int", KL_TEXTURE_CUBE_MAP, KL_RGB_BYTE_PIXEL_FORMAT, 30000, 30000},
    };
    klTextureContext ctx;
    ctx.m_pixelFormat = KL_RGBA_BYTE_PIXEL_FORMAT;
    ctx.m_width = 2;
    ctx.m_height = 2;
    ASSERT_EQ(ctx.allocMemory(), 1);
    // Fresh memory comes zeroed, so a nonzero fill tells the old block from a new one that
    // happened to land at the same address.
    std::memset(ctx.m_pPixmap, 0x5a, 16);
    const std::vector<const void*> pointers = pointersOf(ctx);
    const int bytes = heapBytes();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setShape(ctx, c);
        EXPECT_EQ(ctx.allocMemory(), 0);
        EXPECT_EQ(pointersOf(ctx), pointers);
        // Still 2 * 2 from the allocation that succeeded, although width and height now hold the
        // refused shape. The requested fields and the held memory disagree after a refusal.
        EXPECT_EQ(ctx.m_size, 4);
        EXPECT_EQ(heapBytes(), bytes);
    }
    ctx.m_textureType = KL_TEXTURE_2D;
    ctx.m_pixelFormat = KL_RGBA_BYTE_PIXEL_FORMAT;
    EXPECT_EQ(static_cast<const klByte*>(ctx.m_pPixmap)[15], 0x5a);
}

TEST(TextureContext, VirtualPolicyTakesPagesAndGivesThemBack)
{
    const int heap = heapBytes();
    klTextureContext ctx;
    ctx.m_memAllocPolicy = KL_TEXTURE_MEMORY_VIRTUAL;
    ctx.m_pixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    ctx.m_width = 4;
    ctx.m_height = 2;
    ASSERT_EQ(ctx.allocMemory(), 1);
    // The image needs only 24 bytes, but virtual memory is handed out in whole pages, so the test
    // asks for more than zero and not for an exact figure.
    EXPECT_GT(virtualBytes(), 0);
    EXPECT_EQ(heapBytes(), heap);
    EXPECT_TRUE(allZero(ctx.m_pPixmap, 24));

    ctx.freeMemory();
    // An absolute zero, not a difference: it holds only if nothing else in the process keeps
    // virtual memory at this point.
    EXPECT_EQ(virtualBytes(), 0);
    EXPECT_EQ(heapBadFrees(), 0);
}

TEST(TextureContext, MemoryItDoesNotOwnIsNeitherReleasedNorKept)
{
    klByte foreign[12] = {};
    klTextureContext ctx;
    // A new context owns its memory by default. With the flag left set, freeMemory() would try to
    // release this stack array.
    ctx.m_flags.clear(KL_TEXTURE_FLAG_OWNS_MEMORY);
    ctx.m_pRgbByteFace[0] = foreign;
    ctx.freeMemory();
    EXPECT_EQ(ctx.m_pRgbByteFace[0], foreign);

    // New memory becomes the context's own; the foreign pointer must not stay beside it, or a
    // later release would hand it to the heap.
    ctx.m_pixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    ctx.m_width = 2;
    ctx.m_height = 2;
    ASSERT_EQ(ctx.allocMemory(), 1);
    EXPECT_EQ(ctx.m_pRgbByteFace[0], nullptr);
    EXPECT_EQ(ctx.m_flags.isSet(KL_TEXTURE_FLAG_OWNS_MEMORY), 1);
    ctx.freeMemory();
    EXPECT_EQ(heapBadFrees(), 0);
}

TEST(TextureContext, CopyOfParametersLeavesIdentityAndPixelsAlone)
{
    klTextureContext src;
    src.m_flags.set(KL_TEXTURE_FLAG_HW_COMPRESSION);
    klCopyName(src.m_filename, "stone.tga");
    const std::string longName(300, 'a');
    klCopyName(src.m_fullFilename, longName.c_str());
    klCopyName(src.m_textureName, "stone");
    src.m_pixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    src.m_compressionCode = KL_TEXTURE_COMPRESSION_DXT5;
    src.m_size = 12;
    src.m_width = 4;
    src.m_height = 3;
    // Values that repeat the number in the field's name, such as 266 for element 2 of the array at
    // 264, make two swapped fields visible in the checks below.
    src.m_coreWord262 = 262;
    src.m_compressedSize = 77;
    src.m_coreWords264[2] = 266;
    // This field and others below, such as m_coreWord272 and m_loadedOnBoard, are changed from
    // their defaults precisely because copy() must skip them. Left at the default, a wrongly
    // copied value would look the same.
    src.m_compressedWidth = 8;
    src.m_compressedHeight = 9;
    src.m_coreWord271 = 271;
    src.m_coreWord272 = 272;
    src.m_addressingMode = 2;
    src.m_filteringMode = 3;
    src.m_texCoordGenMode = 4;
    src.m_textureFunction = 5;
    src.m_anisotropy = 8.0f;
    src.m_loadedOnBoard = 1;
    src.m_mipmapLevels = 6;
    src.m_textureType = KL_TEXTURE_CUBE_MAP;
    src.m_coreWord281 = 281;
    src.m_envColor.set(0.1f, 0.2f, 0.3f, 0.4f);
    src.m_texGenPlanes[2][3] = 7.0f;
    src.m_coreWord302 = 302;
    src.m_updateHardwareTexture = 1;
    src.m_memAllocPolicy = KL_TEXTURE_MEMORY_VIRTUAL;
    src.m_cubeMapSize = 128;
    src.m_compressedFaceSize[1] = 33;
    src.m_cubeMapFace = 4;
    src.m_textureMatrix.m[12] = 5.0f;
    src.m_useTextureMatrix = 1;

    klTextureContext dst;
    // The target starts with a longer name of another letter, so any remainder of it behind the
    // copied text would show. The result must be 256 characters of 'a' and then the terminator.
    const std::string longerName(400, 'b');
    klCopyName(dst.m_fullFilename, longerName.c_str());
    const int tid = dst.m_tid;
    dst.copy(&src, KL_TEXTURE_COPY_PARAMETERS);

    EXPECT_EQ(dst.m_flags.isSet(KL_TEXTURE_FLAG_HW_COMPRESSION), 1);
    EXPECT_STREQ(dst.m_filename, "stone.tga");
    EXPECT_EQ(std::string(dst.m_fullFilename), std::string(256, 'a'));
    EXPECT_STREQ(dst.m_textureName, "stone");
    EXPECT_EQ(dst.m_pixelFormat, KL_RGB_BYTE_PIXEL_FORMAT);
    EXPECT_EQ(dst.m_compressionCode, KL_TEXTURE_COMPRESSION_DXT5);
    EXPECT_EQ(dst.m_size, 12);
    EXPECT_EQ(dst.m_width, 4);
    EXPECT_EQ(dst.m_height, 3);
    EXPECT_EQ(dst.m_coreWord262, 262);
    // The size comes across while m_pCompressedData stays null. After a copy of parameters alone,
    // the fields can describe pixels the context does not hold.
    EXPECT_EQ(dst.m_compressedSize, 77);
    EXPECT_EQ(dst.m_coreWords264[2], 266);
    EXPECT_EQ(dst.m_coreWord271, 271);
    EXPECT_EQ(dst.m_addressingMode, 2);
    EXPECT_EQ(dst.m_filteringMode, 3);
    EXPECT_EQ(dst.m_texCoordGenMode, 4);
    EXPECT_EQ(dst.m_textureFunction, 5);
    EXPECT_EQ(dst.m_anisotropy, 8.0f);
    EXPECT_EQ(dst.m_mipmapLevels, 6);
    EXPECT_EQ(dst.m_textureType, KL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(dst.m_coreWord281, 281);
    EXPECT_EQ(dst.m_envColor.b, 0.3f);
    EXPECT_EQ(dst.m_texGenPlanes[2][3], 7.0f);
    EXPECT_EQ(dst.m_coreWord302, 302);
    EXPECT_EQ(dst.m_updateHardwareTexture, 1);
    EXPECT_EQ(dst.m_cubeMapSize, 128);
    EXPECT_EQ(dst.m_textureMatrix, src.m_textureMatrix);
    EXPECT_EQ(dst.m_useTextureMatrix, 1);

    // Who the texture is, what the core did with it, and where its pixels live stay its own.
    EXPECT_EQ(dst.m_tid, tid);
    EXPECT_EQ(dst.m_compressedWidth, 0);
    EXPECT_EQ(dst.m_compressedHeight, 0);
    EXPECT_EQ(dst.m_coreWord272, -1);
    EXPECT_EQ(dst.m_loadedOnBoard, 0);
    EXPECT_EQ(dst.m_memAllocPolicy, KL_TEXTURE_MEMORY_HEAP);
    EXPECT_EQ(dst.m_compressedFaceSize[1], 0);
    EXPECT_EQ(dst.m_cubeMapFace, 0);
    for (const void* pointer : pointersOf(dst))
        EXPECT_EQ(pointer, nullptr);
}

TEST(TextureContext, CopyOfPixelsDuplicatesA2DImageUnderTheSourcePolicy)
{
    klTextureContext src;
    src.m_memAllocPolicy = KL_TEXTURE_MEMORY_VIRTUAL;
    src.m_pixelFormat = KL_RGBA_BYTE_PIXEL_FORMAT;
    src.m_width = 2;
    src.m_height = 2;
    ASSERT_EQ(src.allocMemory(), 1);
    for (int i = 0; i < 16; ++i)
        static_cast<klByte*>(src.m_pPixmap)[i] = static_cast<klByte>(i * 7);
    const int srcPages = virtualBytes();

    const int heap = heapBytes();
    klTextureContext dst;
    dst.m_pixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    dst.m_width = 3;
    dst.m_height = 3;
    // Takes 3 * 3 * 3 = 27 bytes from the heap under the target's own policy. copy() then switches
    // the policy to virtual, so the old block has to be released before the policy that says where
    // it came from is overwritten.
    ASSERT_EQ(dst.allocMemory(), 1);
    dst.copy(&src, KL_TEXTURE_COPY_PARAMETERS | KL_TEXTURE_COPY_PIXELS);

    // The policy travels only when pixels are copied too; the parameters-only copy tested above
    // leaves the target's policy as it was.
    EXPECT_EQ(dst.m_memAllocPolicy, KL_TEXTURE_MEMORY_VIRTUAL);
    ASSERT_NE(dst.m_pRgbaBytePixmap, nullptr);
    EXPECT_NE(dst.m_pRgbaBytePixmap, src.m_pRgbaBytePixmap);
    EXPECT_EQ(dst.m_pPixmap, dst.m_pRgbaBytePixmap);
    EXPECT_EQ(std::memcmp(dst.m_pRgbaBytePixmap, src.m_pRgbaBytePixmap, 16), 0);
    EXPECT_EQ(dst.m_pRgbBytePixmap, nullptr);
    // The heap block it held went back to the heap, the new pixels are pages.
    EXPECT_EQ(heapBytes(), heap);
    EXPECT_EQ(virtualBytes(), 2 * srcPages);
    EXPECT_EQ(heapBadFrees(), 0);
}

TEST(TextureContext, CopyOfPixelsTakesCompressedDataAndLeavesCubeFacesZero)
{
    klTextureContext compressed;
    // Width and height stay 0: the compressed size alone is enough to get the block and to have it
    // copied.
    compressed.m_compressedSize = 40;
    ASSERT_EQ(compressed.allocMemory(), 1);
    for (int i = 0; i < 40; ++i)
        compressed.m_pCompressedData[i] = static_cast<klByte>(200 - i);
    klTextureContext dst;
    dst.copy(&compressed, KL_TEXTURE_COPY_PARAMETERS | KL_TEXTURE_COPY_PIXELS);
    ASSERT_NE(dst.m_pCompressedData, nullptr);
    EXPECT_EQ(dst.m_pPixmap, dst.m_pCompressedData);
    EXPECT_EQ(std::memcmp(dst.m_pCompressedData, compressed.m_pCompressedData, 40), 0);

    klTextureContext cube;
    cube.m_textureType = KL_TEXTURE_CUBE_MAP;
    cube.m_width = 2;
    cube.m_height = 2;
    ASSERT_EQ(cube.allocMemory(), 1);
    // 2 * 2 pixels of three bytes. Cube faces are RGB bytes even though this context still has the
    // default RGBA float format. The fill must not reach the copy, which gets faces of its own but
    // not their content.
    std::memset(cube.m_pRgbByteFace[3], 0xff, 12);
    klTextureContext cubeCopy;
    cubeCopy.copy(&cube, KL_TEXTURE_COPY_PARAMETERS | KL_TEXTURE_COPY_PIXELS);
    for (int face = 0; face < 6; ++face) {
        ASSERT_NE(cubeCopy.m_pRgbByteFace[face], nullptr);
        EXPECT_TRUE(allZero(cubeCopy.m_pRgbByteFace[face], 12)) << face;
    }

    // Pixels alone into a context of another size: new zero memory of its own size, nothing
    // read past the source's buffer.
    klTextureContext small;
    small.m_pixelFormat = KL_RGBA_BYTE_PIXEL_FORMAT;
    small.m_width = 1;
    small.m_height = 1;
    klTextureContext big;
    big.m_pixelFormat = KL_RGBA_BYTE_PIXEL_FORMAT;
    big.m_width = 8;
    big.m_height = 8;
    ASSERT_EQ(small.allocMemory(), 1);
    // Without the parameters flag, small remains a 1 x 1 2D image. The cube map differs from it in
    // type and size, so its faces cannot serve as the source.
    small.copy(&cube, KL_TEXTURE_COPY_PIXELS);
    ASSERT_EQ(big.allocMemory(), 1);
    std::memset(big.m_pPixmap, 0x11, 8 * 8 * 4);
    small.copy(&big, KL_TEXTURE_COPY_PIXELS);
    ASSERT_NE(small.m_pPixmap, nullptr);
    EXPECT_TRUE(allZero(small.m_pPixmap, 4));
}

TEST(TextureContext, CopyFromNothingItselfOrAnUnknownFormatChangesNothing)
{
    klTextureContext dst;
    dst.m_width = 3;
    dst.m_height = 1;
    ASSERT_EQ(dst.allocMemory(), 1);
    const void* pixmap = dst.m_pPixmap;
    klCopyName(dst.m_textureName, "kept");
    const auto unchanged = [&] {
        EXPECT_EQ(dst.m_width, 3);
        EXPECT_EQ(dst.m_size, 3);
        EXPECT_EQ(dst.m_pixelFormat, KL_RGBA_FLOAT_PIXEL_FORMAT);
        EXPECT_EQ(dst.m_pPixmap, pixmap);
        EXPECT_STREQ(dst.m_textureName, "kept");
    };

    dst.copy(nullptr, KL_TEXTURE_COPY_PARAMETERS | KL_TEXTURE_COPY_PIXELS);
    // With source and target the same, releasing the target's pixels first would destroy the very
    // data to be copied, so this has to return before anything is released.
    dst.copy(&dst, KL_TEXTURE_COPY_PARAMETERS | KL_TEXTURE_COPY_PIXELS);
    unchanged();

    // Sources whose pixels could not be allocated.
    const klShapeCase refused[] = {
        {"unknown pixel format", KL_TEXTURE_2D, 9, 5, 0},
        {"negative size", KL_TEXTURE_2D, KL_RGBA_FLOAT_PIXEL_FORMAT, -2, -3},
        {"pixel count beyond an int", KL_TEXTURE_2D, KL_RGB_BYTE_PIXEL_FORMAT, 65536, 65536},
        {"bytes beyond an int", KL_TEXTURE_2D, KL_RGBA_FLOAT_PIXEL_FORMAT, 20000, 20000},
        {"cube faces beyond an int", KL_TEXTURE_CUBE_MAP, KL_RGB_BYTE_PIXEL_FORMAT, 30000, 30000},
    };
    // The negative case multiplies to -2 * -3 = 6, a plausible pixel count, so each dimension must
    // be checked by itself. The unknown format comes with a height of 0 and is refused even though
    // no pixels would be needed.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        klTextureContext src;
        setShape(src, c);
        src.m_size = 6;
        klCopyName(src.m_textureName, "other");
        // Both parts are requested, and the refusal covers both: the name and sizes must not be
        // taken over before it is known that the pixels can be allocated.
        dst.copy(&src, KL_TEXTURE_COPY_PARAMETERS | KL_TEXTURE_COPY_PIXELS);
        unchanged();
    }
}

TEST(TextureContext, CopyOfParametersReleasesPixelsThatNoLongerFit)
{
    const klShapeCase twoByTwo = {"2 x 2 RGBA bytes", KL_TEXTURE_2D, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 2};
    klTextureContext dst;
    setShape(dst, twoByTwo);
    ASSERT_EQ(dst.allocMemory(), 1);
    std::memset(dst.m_pPixmap, 0x5a, 16);
    const int heap = heapBytes();

    // Another sampling setup of the same image: the pixels stay.
    klTextureContext sameShape;
    setShape(sameShape, twoByTwo);
    // Set by hand because this context never allocates, and copy() carries m_size over as a
    // parameter.
    sameShape.m_size = 4;
    sameShape.m_filteringMode = 3;
    dst.copy(&sameShape, KL_TEXTURE_COPY_PARAMETERS);
    EXPECT_EQ(dst.m_filteringMode, 3);
    ASSERT_NE(dst.m_pRgbaBytePixmap, nullptr);
    EXPECT_EQ(dst.m_pRgbaBytePixmap[15], 0x5a);
    EXPECT_EQ(heapBytes(), heap);

    // A larger image, another format or another type: 16 bytes cannot be read as what the
    // parameters now describe.
    const klShapeCase cases[] = {
        {"larger", KL_TEXTURE_2D, KL_RGBA_BYTE_PIXEL_FORMAT, 8, 8},
        {"floats", KL_TEXTURE_2D, KL_RGBA_FLOAT_PIXEL_FORMAT, 2, 2},
        {"cube map", KL_TEXTURE_CUBE_MAP, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 2},
    };
    // No single field decides whether the pixels still fit. The float case keeps 2 x 2 and m_size
    // 4 but would need 64 bytes, and the cube map keeps both size and format.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        klTextureContext target;
        setShape(target, twoByTwo);
        ASSERT_EQ(target.allocMemory(), 1);
        const int withPixels = heapBytes();
        klTextureContext src;
        setShape(src, c);
        src.m_size = c.width * c.height;
        target.copy(&src, KL_TEXTURE_COPY_PARAMETERS);
        EXPECT_EQ(target.m_width, c.width);
        for (const void* pointer : pointersOf(target))
            EXPECT_EQ(pointer, nullptr);
        // Exactly the 2 * 2 * 4 bytes of the target are gone, and nothing was taken in their
        // place: a copy of parameters releases but does not allocate.
        EXPECT_EQ(heapBytes(), withPixels - 16);
    }
    EXPECT_EQ(heapBadFrees(), 0);
}
