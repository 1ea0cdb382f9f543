#include <kelvane/math/kl_color.h>

#include <algorithm>
#include <cmath>

namespace {

std::uint32_t packChannels(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

std::uint32_t channelByte(float value)
{
    // NaN fails both comparisons of the clamp; treat it as 0 rather than pass it on.
    if (!(value > 0.0f))
        return 0;
    return static_cast<std::uint32_t>(std::lround(std::min(value, 1.0f) * 255.0f));
}

} // namespace

std::uint32_t klRGBByteColor::getRGBAValue() const
{
    return packChannels(r, g, b, 255);
}

std::uint32_t klRGBAByteColor::getRGBAValue() const
{
    return packChannels(r, g, b, a);
}

std::uint32_t klRGBAFloatColor::getRGBAValue() const
{
    return packChannels(channelByte(r), channelByte(g), channelByte(b), channelByte(a));
}
