/*
 * Drives the texture manager with images that only a working loader plug-in can decode or write.
 * Pixels go from a test pixmap through an encoded image into a texture, then out through
 * saveTexture and back in again. The formats used are lossless, so the bytes must match exactly at
 * the end.
 */
#include "image_loader_fixture.h"

#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <support/file_bytes.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace klTestImages;

namespace {

// A texture without byte pixels gives an empty result, so the comparison fails instead of reading
// through a null pointer.
Bytes rgbPixels(const klTexture& texture)
{
    const klByte* pixels = texture.getRgbBytePixmap();
    if (pixels == nullptr)
        return {};
    return Bytes(pixels, pixels + static_cast<std::size_t>(texture.getWidth()) * texture.getHeight() * 3);
}

} // namespace

TEST_F(ImageLoader, TheTextureManagerReadsAndWritesImageFilesThroughIt)
{
    const Pixmap wall = pattern(5, 3, 3);
    klTest::writeFileBytes("wall.tga", tga(wall));
    klTextureManager* textures = klTextureManager::getInstance();

    klTexture* texture = textures->createTexture("wall.tga", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 5);
    EXPECT_EQ(texture->getHeight(), 3);
    EXPECT_EQ(texture->getPixelFormat(), KL_RGB_BYTE_PIXEL_FORMAT);
    EXPECT_EQ(rgbPixels(*texture), wall.bytes);

    ASSERT_EQ(textures->saveTexture(texture, "wall.png"), 1);
    klTexture* copy = textures->createTexture("wall.png", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(copy, nullptr);
    // A different file name must give a texture of its own; getting the first one back would make
    // the pixel check below meaningless.
    EXPECT_NE(copy, texture);
    EXPECT_EQ(rgbPixels(*copy), wall.bytes);
}

TEST_F(ImageLoader, TheTextureManagerTakesImagesFromMemoryAndSavesFloatTextures)
{
    const Pixmap decal = pattern(4, 2, 4);
    const Bytes bytes = png(decal);
    klTextureManager* textures = klTextureManager::getInstance();

    klTexture* texture = textures->createTexture(
        "decal", bytes.data(), static_cast<int>(bytes.size()), KL_RGBA_FLOAT_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->getPixelFormat(), KL_RGBA_FLOAT_PIXEL_FORMAT);
    ASSERT_NE(texture->getRgbaFloatPixmap(), nullptr);
    // Byte values arrive as fractions of 255, so 51 is held as 0.2.
    for (std::size_t i = 0; i < decal.bytes.size(); ++i)
        ASSERT_NEAR(texture->getRgbaFloatPixmap()[i] * 255.0f, decal.bytes[i], 1e-3) << "value " << i;

    // Saving turns the floats back into bytes. The error allowed above is far below half a step,
    // so rounding restores each byte, alpha included.
    ASSERT_EQ(textures->saveTexture(texture, "decal.bmp"), 1);
    klTestDescriptor saved;
    ASSERT_EQ(loader().loadFromFile(saved.get(), "decal.bmp"), 1);
    EXPECT_EQ(saved->pixelFormat, KL_RGBA_BYTE_PIXEL_FORMAT);
    EXPECT_EQ(saved.pixmap().bytes, decal.bytes);
}
