#include <kelvane/render/texture/kl_dds_file.h>

#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/render/texture/kl_texture_context.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

struct klDdsFormat {
    char fourCC[4];
    int compressionCode;
    int pixelFormat;
};

// DXT1 keeps no alpha worth a float channel, so it is read as RGB bytes.
constexpr klDdsFormat DDS_FORMATS[] = {
    {{'D', 'X', 'T', '1'}, KL_TEXTURE_COMPRESSION_DXT1, KL_RGB_BYTE_PIXEL_FORMAT},
    {{'D', 'X', 'T', '3'}, KL_TEXTURE_COMPRESSION_DXT3, KL_RGBA_FLOAT_PIXEL_FORMAT},
    {{'D', 'X', 'T', '5'}, KL_TEXTURE_COMPRESSION_DXT5, KL_RGBA_FLOAT_PIXEL_FORMAT},
};

const klDdsFormat* formatOf(const klDdsHeader& header)
{
    for (const klDdsFormat& format : DDS_FORMATS)
        if (std::memcmp(format.fourCC, header.fourCC, sizeof format.fourCC) == 0)
            return &format;
    return nullptr;
}

// Bytes the texture holds for a header of at most one level. A linear size of 0 is common in
// files whose writer left the field out; width x height then stands in, raised to the blocks of
// level 0 so that an upload never reads past the texture's data.
std::uint64_t oneLevelBytes(const klDdsHeader& header, std::uint64_t levelZeroBytes)
{
    const std::uint64_t stated = header.pitchOrLinearSize != 0
        ? header.pitchOrLinearSize
        : static_cast<std::uint64_t>(header.width) * header.height;
    return std::max(stated, levelZeroBytes);
}

} // namespace

std::optional<klCompressedImage> klReadDdsImage(const void* bytes, std::size_t size)
{
    klByteReader in(bytes, size);
    const auto header = in.read<klDdsHeader>();
    if (!in.ok() || std::memcmp(header.magic, "DDS ", 4) != 0)
        return std::nullopt;
    const klDdsFormat* format = formatOf(header);
    if (format == nullptr || header.width > INT_MAX || header.height > INT_MAX || header.mipmapCount > INT_MAX
        || static_cast<std::uint64_t>(header.width) * header.height > INT_MAX)
        return std::nullopt;

    const auto blockBytes = static_cast<std::uint32_t>(klCompressedBlockBytes(format->compressionCode));
    const bool severalLevels = header.mipmapCount > 1;
    const std::uint64_t needed = klCompressedLevelsBytes(
        header.width, header.height, severalLevels ? header.mipmapCount : 1, blockBytes);
    const std::uint64_t held = severalLevels ? needed : oneLevelBytes(header, needed);
    const std::size_t available = in.remaining();
    if (held < 1 || held > INT_MAX || needed > available)
        return std::nullopt;
    if (!severalLevels && header.pitchOrLinearSize > available)
        return std::nullopt;

    klCompressedImage image;
    image.compressionCode = format->compressionCode;
    image.pixelFormat = format->pixelFormat;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.mipmapLevels = static_cast<int>(header.mipmapCount);
    image.compressedSize = static_cast<int>(held);
    image.data = in.readBytes(std::min<std::uint64_t>(held, available));
    image.severalLevels = severalLevels;
    image.levelFlagBit = KL_TEXTURE_FLAG_DDS_MIPMAPS;
    return image;
}
