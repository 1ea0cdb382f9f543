#include "image_loader_fixture.h"

#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <support/file_bytes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace klTestImages;

// A red ramp: column x holds red 50x, so its height is 0.3 x 50x / 255 and, across the ramp,
// the normal leans against +x. Both maps are written in RGB order: a red and blue swap would
// show as a normal leaning the other way, or as a blue ramp.
TEST_F(ImageLoader, HeightAndNormalMapsOfAnImageAreWrittenInRgbOrder)
{
    Pixmap ramp {5, 3, 3, {}};
    for (int y = 0; y < ramp.height; ++y)
        for (int x = 0; x < ramp.width; ++x)
            ramp.bytes.insert(ramp.bytes.end(), {static_cast<unsigned char>(50 * x), 0, 0});
    klTest::writeFileBytes("ramp.tga", tga(ramp));

    KelvaneEngine::getInstance()->createHeightAndNormalMapFromImage("ramp.tga", "height.tga", "normal.png");

    klTextureManager* textures = klTextureManager::getInstance();
    klTexture* height = textures->createTexture("height.tga", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    klTexture* normal = textures->createTexture("normal.png", KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
    ASSERT_NE(height, nullptr);
    ASSERT_NE(normal, nullptr);
    ASSERT_EQ(normal->getWidth(), 5);
    ASSERT_EQ(normal->getHeight(), 3);
    const klByte* heights = height->getRgbBytePixmap();
    const klByte* normals = normal->getRgbBytePixmap();
    const float rise = 2.0f * 0.3f * 50.0f / 255.0f;
    const float length = std::sqrt(rise * rise + 1.0f);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const klByte* h = heights + (y * 5 + x) * 3;
            EXPECT_NEAR(h[0], 15.0 * x, 1.0);
            EXPECT_NEAR(h[2], 15.0 * x, 1.0);
            if (x == 0 || x == 4)
                continue; // the edges wrap or clamp
            const klByte* n = normals + (y * 5 + x) * 3;
            EXPECT_NEAR(n[0], (1.0f - rise / length) * 0.5f * 255.0f, 1.5);
            EXPECT_NEAR(n[1], 127.5, 1.0);
            EXPECT_NEAR(n[2], (1.0f + 1.0f / length) * 0.5f * 255.0f, 1.5);
        }
    }
}

TEST_F(ImageLoader, HeightMapsStopAtAnImageThatCannotBeRead)
{
    KelvaneEngine::getInstance()->createHeightAndNormalMapFromImage("absent.tga", "height.tga", "normal.tga");
    EXPECT_FALSE(std::filesystem::exists("height.tga"));
    EXPECT_FALSE(std::filesystem::exists("normal.tga"));
}
