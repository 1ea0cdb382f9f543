#include "demo_textures.h"

#include <kelvane/kelvane.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Filtering mode 2 samples mipmaps, which keeps a far checkerboard from shimmering.
constexpr int kMipmappedFiltering = 2;
constexpr int kLinearFiltering = 1;
constexpr float kTwoPi = 6.2831853f;

std::uint8_t toByte(float channel)
{
    return static_cast<std::uint8_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f);
}

DemoColor mix(DemoColor a, DemoColor b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Paints each pixel with `paint(u, v)` (u, v in 0..1) and hands the image to the texture
// manager, which copies it: the buffer is ours to drop afterwards.
klTexture* paintTexture(int size, const std::function<DemoColor(float, float)>& paint)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const DemoColor c = paint((x + 0.5f) / size, (y + 0.5f) / size);
            std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * size + x) * 3];
            pixel[0] = toByte(c.r);
            pixel[1] = toByte(c.g);
            pixel[2] = toByte(c.b);
        }
    }
    klMemoryTextureDescriptor image {pixels.data(), KL_RGB_BYTE_PIXEL_FORMAT, size, size};
    klTexture* texture
        = klTextureManager::getInstance()->createTextureFromMemory(&image, 0, KL_TEXTURE_MEMORY_HEAP);
    if (texture != nullptr)
        texture->setTextureFilteringMode(kMipmappedFiltering);
    return texture;
}

} // namespace

klTexture* makeCheckerTexture(int size, int tiles, DemoColor light, DemoColor dark)
{
    return paintTexture(size, [=](float u, float v) {
        const bool odd = (static_cast<int>(u * tiles) + static_cast<int>(v * tiles)) % 2 != 0;
        return odd ? dark : light;
    });
}

klTexture* makeBandedGradientTexture(int size, DemoColor left, DemoColor right, int bands)
{
    return paintTexture(size, [=](float u, float v) {
        // There and back across u, so that the seam where u wraps round a mesh does not show.
        const DemoColor base = mix(left, right, 0.5f - 0.5f * std::cos(u * kTwoPi));
        const float band = 0.5f + 0.5f * std::cos(v * bands * kTwoPi);
        return mix(base, DemoColor {1.0f, 1.0f, 1.0f}, 0.35f * band * band * band * band);
    });
}

klTexture* makeGreyTexture(int size, const std::function<float(float, float)>& level)
{
    return paintTexture(size, [&](float u, float v) {
        const float grey = std::clamp(level(u, v), 0.0f, 1.0f);
        return DemoColor {grey, grey, grey};
    });
}

klTexture* makeTileHeightTexture(int size, int tiles)
{
    constexpr float kBevel = 0.18f; // of a tile, from its edge to its flat top
    constexpr float kBoss = 0.28f; // radius, of a tile
    return makeGreyTexture(size, [=](float u, float v) {
        const float x = u * tiles - std::floor(u * tiles);
        const float y = v * tiles - std::floor(v * tiles);
        const float edge = std::min(std::min(x, 1.0f - x), std::min(y, 1.0f - y));
        float height = 0.55f * std::min(edge / kBevel, 1.0f);
        const float r = std::hypot(x - 0.5f, y - 0.5f) / kBoss;
        if (r < 1.0f)
            height += 0.45f * std::sqrt(1.0f - r * r);
        return height;
    });
}

klTexture* makeColorWheelSlide(int size)
{
    klTexture* slide = paintTexture(size, [](float u, float v) {
        const float x = u - 0.5f;
        const float y = v - 0.5f;
        const float radius = std::sqrt(x * x + y * y);
        if (radius > 0.42f)
            return DemoColor {0.0f, 0.0f, 0.0f};
        // Three colour lobes a third of a turn apart, brighter toward the rim.
        const float angle = std::atan2(y, x);
        const float glow = 0.35f + 0.65f * radius / 0.42f;
        auto lobe = [&](float offset) { return glow * (0.5f + 0.5f * std::cos(angle - offset)); };
        return DemoColor {lobe(0.0f), lobe(kTwoPi / 3.0f), lobe(2.0f * kTwoPi / 3.0f)};
    });
    // Without mipmaps: far away, where the projected image shrinks to nothing, its smallest
    // levels would lay the wheel's average colour on everything the projector's cone leaves out.
    if (slide != nullptr)
        slide->setTextureFilteringMode(kLinearFiltering);
    return slide;
}
