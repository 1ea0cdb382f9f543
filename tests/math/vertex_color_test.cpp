/*
 * Pins the values, packing and byte layout of the colour and vertex types. Colours are checked
 * through their fields and through the 32-bit word that getRGBAValue builds. Vertex fields are
 * written by name, copied into a raw byte buffer and read back with floatAt and wordAt at literal
 * offsets, so a moved or resized field shows up as a wrong value. The last tests cover default
 * state, copying and the two comparison methods.
 */
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_vertex.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// Copying with memcpy avoids the alignment and aliasing rules that a cast to float* would break.
// The caller must leave four readable bytes at offset.
float floatAt(const unsigned char* bytes, std::size_t offset)
{
    float f;
    std::memcpy(&f, bytes + offset, sizeof f);
    return f;
}

std::uint32_t wordAt(const unsigned char* bytes, std::size_t offset)
{
    std::uint32_t u;
    std::memcpy(&u, bytes + offset, sizeof u);
    return u;
}

} // namespace

TEST(Color, DefaultsAreOpaqueWhiteAndSetCopies)
{
    const klRGBByteColor rgb;
    EXPECT_EQ(rgb.r + rgb.g + rgb.b, 3 * 255);
    const klRGBAByteColor rgba;
    EXPECT_EQ(rgba.a, 255);
    const klRGBAFloatColor f;
    EXPECT_EQ(f.r + f.g + f.b + f.a, 4.0f);

    klRGBAByteColor c;
    c.set(1, 2, 3, 4);
    klRGBAByteColor d;
    d.set(&c);
    EXPECT_EQ(std::memcmp(&c, &d, sizeof c), 0);
    klRGBAFloatColor g;
    g.set(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(g.b, 0.3f);
}

TEST(Color, RGBAValuePacksRedIntoTheLowByte)
{
    // As a pixel sits in memory: the RGBA byte colour's bytes read as one little-endian word.
    const klRGBAByteColor pixel(0x11, 0x22, 0x33, 0x44);
    std::uint32_t memoryWord;
    std::memcpy(&memoryWord, &pixel, sizeof memoryWord);
    if constexpr (std::endian::native == std::endian::little) {
        EXPECT_EQ(pixel.getRGBAValue(), memoryWord);
    }
    EXPECT_EQ(pixel.getRGBAValue(), 0x44332211u);
    EXPECT_EQ(klRGBByteColor(0x11, 0x22, 0x33).getRGBAValue(), 0xFF332211u);
    // Float channels are clamped and scaled to a byte: alpha 2.0 gives FF and green 0.5 gives 80,
    // so 127.5 must not be cut down to 7F.
    EXPECT_EQ(klRGBAFloatColor(1.0f, 0.5f, 0.0f, 2.0f).getRGBAValue(), 0xFF0080FFu);
    EXPECT_EQ(klRGBAFloatColor(-1.0f, 0.0f, 1.0f, 0.0f).getRGBAValue(), 0x00FF0000u);
}

TEST(Vertex, LayoutIsTheFixedRecord)
{
    static_assert(std::is_trivially_copyable_v<klVertex>);
    klVertex v;
    v.position.set(1, 2, 3, 4);
    v.normal.set(5, 6, 7, 8);
    v.color.set(0.25f, 0.5f, 0.75f, 1.5f);
    for (int unit = 0; unit < KL_VERTEX_TEXTURE_UNITS; ++unit) {
        v.texCoord[unit][0] = 10.0f + unit;
        v.texCoord[unit][1] = 20.0f + unit;
        v.textureContext[unit] = 100u + unit;
    }
    v.tangent.set(31, 0, 0, 0);
    v.binormal.set(32, 0, 0, 0);
    v.lightVector.set(33, 0, 0, 0.5f);
    v.viewVector.set(34, 0, 0, 0);
    v.halfVector.set(35, 0, 0, 0);

    unsigned char bytes[sizeof(klVertex)];
    // The total follows from the offsets below: 48 bytes for position, normal and colour, 64 for
    // eight texture coordinate pairs, 32 for eight contexts and 80 for the last five vectors.
    // ASSERT ends the test on a mismatch, before the reads that rely on this size.
    ASSERT_EQ(sizeof bytes, 224u);
    std::memcpy(bytes, &v, sizeof bytes);
    EXPECT_EQ(floatAt(bytes, 0), 1);
    EXPECT_EQ(floatAt(bytes, 12), 4);
    EXPECT_EQ(floatAt(bytes, 16), 5);
    EXPECT_EQ(floatAt(bytes, 32), 0.25f);
    EXPECT_EQ(floatAt(bytes, 44), 1.5f);
    for (int unit = 0; unit < KL_VERTEX_TEXTURE_UNITS; ++unit) {
        EXPECT_EQ(floatAt(bytes, 48 + unit * 8), 10.0f + unit);
        EXPECT_EQ(floatAt(bytes, 52 + unit * 8), 20.0f + unit);
        EXPECT_EQ(wordAt(bytes, 112 + unit * 4), 100u + unit);
    }
    EXPECT_EQ(floatAt(bytes, 144), 31);
    EXPECT_EQ(floatAt(bytes, 160), 32);
    EXPECT_EQ(floatAt(bytes, 176), 33);
    EXPECT_EQ(floatAt(bytes, 188), 0.5f);
    EXPECT_EQ(floatAt(bytes, 192), 34);
    EXPECT_EQ(floatAt(bytes, 208), 35);
}

TEST(Vertex, DefaultsAndCopy)
{
    const klVertex v;
    unsigned char bytes[sizeof(klVertex)];
    std::memcpy(bytes, &v, sizeof bytes);
    // Every vector (0, 0, 0, 1), the colour (1, 1, 1, 1), then zeros.
    for (std::size_t offset : {0u, 16u, 144u, 160u, 176u, 192u, 208u}) {
        EXPECT_EQ(floatAt(bytes, offset), 0);
        EXPECT_EQ(floatAt(bytes, offset + 4), 0);
        EXPECT_EQ(floatAt(bytes, offset + 8), 0);
        EXPECT_EQ(floatAt(bytes, offset + 12), 1);
    }
    for (std::size_t offset = 32; offset < 48; offset += 4)
        EXPECT_EQ(floatAt(bytes, offset), 1);
    // Compared as words, so the bits themselves must be zero: -0.0f would pass a float comparison
    // but not this one.
    for (std::size_t offset = 48; offset < 144; offset += 4)
        EXPECT_EQ(wordAt(bytes, offset), 0u);

    klVertex source;
    source.texCoord[7][1] = 0.5f;
    source.textureContext[3] = 42;
    source.halfVector.w = 9;
    klVertex copy;
    copy.copy(&source);
    EXPECT_EQ(std::memcmp(&copy, &source, sizeof copy), 0);
}

TEST(Vertex, PositionWithinToleranceAndExactNormal)
{
    klVertex a, b;
    a.position.set(1, 2, 3, 1);
    b.position.set(1.5f, 1.5f, 3.5f, 0);
    EXPECT_EQ(a.isPositionEqual(&b, 0.5f), 1); // bounds included, w ignored
    EXPECT_EQ(a.isPositionEqual(&b, 0.4f), 0);
    // The z difference becomes 0.75 while x and y still differ by 0.5, so one axis out of range is
    // enough to fail.
    b.position.z = 3.75f;
    EXPECT_EQ(a.isPositionEqual(&b, 0.5f), 0);

    a.normal.set(0, 1, 0, 1);
    b.normal.set(0, 1, 0, 0);
    EXPECT_EQ(a.isNormalEqual(&b), 1);
    b.normal.y = 0.9999999f;
    EXPECT_EQ(a.isNormalEqual(&b), 0);
}
