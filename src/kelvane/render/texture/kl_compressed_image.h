#pragma once

#include <kelvane/kl_api.h>

#include <cstddef>
#include <cstdint>
#include <span>

// The texture manager's own steps for compressed images; none of it is exported to hosts.

class klTexture;

/// Bytes of one 4 x 4 block of a compressed image: 8 for DXT1 (compression code 1), 16 for every
/// other code (DXT3, DXT5).
int klCompressedBlockBytes(int compressionCode);

/// Bytes of `levels` mipmap levels of a block-compressed image of `width` x `height` pixels,
/// level 0 first: each level holds ceil(w / 4) x ceil(h / 4) blocks, both sides halve from one
/// level to the next, a side that reaches 0 counts as 1, and the walk stops once both sides are
/// 0, so any level count gives a finite sum.
std::uint64_t klCompressedLevelsBytes(
    std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t blockBytes);

/// A compressed 2D image that a file reader has parsed and checked against the bytes it was
/// given, ready to become a texture's contents. `data` points into the reader's input, which
/// must outlive the record.
struct klCompressedImage {
    int compressionCode = 0;
    int pixelFormat = 0;
    int width = 0;
    int height = 0;
    /// The level count as the file states it.
    int mipmapLevels = 0;
    /// Bytes the texture will hold, at least 1.
    int compressedSize = 0;
    /// The first bytes of the texture's data; any bytes of `compressedSize` past them are zero.
    std::span<const klByte> data;
    /// Several levels: flag bit 4 and `levelFlagBit` are set, else both cleared.
    bool severalLevels = false;
    /// The flag bit that tells which reader found the levels (5 for DDS files, 6 for kltc).
    int levelFlagBit = 0;
};

/// Makes `texture` the 2D compressed image: type, compression code, pixel format, size, level
/// count and level flags are set, one block of `compressedSize` bytes (by the texture's memory
/// policy) replaces all its pixel memory and is filled, and flag bit 2 is set. The names stay.
/// False, with the texture as it was, when the block cannot be allocated.
bool klApplyCompressedImage(klTexture& texture, const klCompressedImage& image);
