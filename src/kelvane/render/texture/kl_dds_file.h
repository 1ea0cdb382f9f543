#pragma once

#include <kelvane/render/texture/kl_compressed_image.h>

#include <cstddef>
#include <cstdint>
#include <optional>

// The texture manager's own DDS reader; none of it is exported to hosts.

/// The DDS header: the magic "DDS " and the standard 124-byte surface description. Only the
/// size, the linear size, the level count and the FourCC of the pixel format are read.
struct klDdsHeader {
    char magic[4];
    std::uint32_t headerSize;
    std::uint32_t flags;
    std::uint32_t height;
    std::uint32_t width;
    std::uint32_t pitchOrLinearSize;
    std::uint32_t depth;
    std::uint32_t mipmapCount;
    std::uint32_t reserved1[11];
    std::uint32_t pixelFormatSize;
    std::uint32_t pixelFormatFlags;
    char fourCC[4];
    std::uint32_t rgbBitCount;
    std::uint32_t bitMasks[4];
    std::uint32_t caps[4];
    std::uint32_t reserved2;
};
static_assert(sizeof(klDdsHeader) == 128, "the image data follows the 128-byte header");
static_assert(offsetof(klDdsHeader, height) == 12 && offsetof(klDdsHeader, width) == 16);
static_assert(offsetof(klDdsHeader, pitchOrLinearSize) == 20 && offsetof(klDdsHeader, mipmapCount) == 28);
static_assert(offsetof(klDdsHeader, fourCC) == 84);

/// The image of a DDS file of DXT1, DXT3 or DXT5 data held whole in `size` bytes at `bytes`.
/// None for a NULL block, a block shorter than the header, another magic or FourCC, a size or a
/// byte count beyond the int range, or data shorter than the levels the header states (with
/// one level: the blocks of level 0). One level holds the linear size, or width x height when
/// that is 0, and never fewer bytes than its blocks; a stated linear size must lie within the
/// block.
std::optional<klCompressedImage> klReadDdsImage(const void* bytes, std::size_t size);
