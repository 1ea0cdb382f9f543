#pragma once

#include <kelvane/kl_api.h>

#include <cstdint>

/// The colour records; they are also the pixel types of pixmaps, so they hold exactly their
/// channels and nothing else. Default: opaque white.
///
/// `getRGBAValue` packs the channels into one word with red in the lowest byte, then green, blue
/// and alpha (the byte order of `klRGBAByteColor` in memory on a little-endian machine). Colours
/// without alpha pack it as 255; float channels are clamped to [0, 1] and rounded to the nearest
/// of 256 steps.
class KL_API klRGBByteColor {
public:
    unsigned char r, g, b;

    constexpr klRGBByteColor()
        : r(255)
        , g(255)
        , b(255)
    {
    }
    constexpr klRGBByteColor(unsigned char red, unsigned char green, unsigned char blue)
        : r(red)
        , g(green)
        , b(blue)
    {
    }
    void set(const klRGBByteColor* c) { *this = *c; }
    void set(unsigned char red, unsigned char green, unsigned char blue)
    {
        r = red;
        g = green;
        b = blue;
    }
    std::uint32_t getRGBAValue() const;
};

class KL_API klRGBAByteColor {
public:
    unsigned char r, g, b, a;

    constexpr klRGBAByteColor()
        : r(255)
        , g(255)
        , b(255)
        , a(255)
    {
    }
    constexpr klRGBAByteColor(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha)
        : r(red)
        , g(green)
        , b(blue)
        , a(alpha)
    {
    }
    void set(const klRGBAByteColor* c) { *this = *c; }
    void set(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha)
    {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }
    std::uint32_t getRGBAValue() const;
};

class KL_API klRGBAFloatColor {
public:
    float r, g, b, a;

    constexpr klRGBAFloatColor()
        : r(1.0f)
        , g(1.0f)
        , b(1.0f)
        , a(1.0f)
    {
    }
    constexpr klRGBAFloatColor(float red, float green, float blue, float alpha)
        : r(red)
        , g(green)
        , b(blue)
        , a(alpha)
    {
    }
    void set(float red, float green, float blue, float alpha)
    {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }
    void set(const klRGBAFloatColor* c) { *this = *c; }
    std::uint32_t getRGBAValue() const;
};

static_assert(sizeof(klRGBByteColor) == 3, "an RGB pixel is three bytes");
static_assert(sizeof(klRGBAByteColor) == 4, "an RGBA pixel is four bytes");
static_assert(sizeof(klRGBAFloatColor) == 16, "a float colour is four floats");
