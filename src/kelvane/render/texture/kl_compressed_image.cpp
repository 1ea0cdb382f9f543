/*
 * Computes the size of block-compressed images and makes a parsed image the contents of a texture.
 * allocMemory takes no arguments, so klApplyCompressedImage writes the image's fields into the
 * context before calling it, and keeps a copy of the old ones to put back on failure.
 */
#include <kelvane/render/texture/kl_compressed_image.h>

#include <kelvane/render/texture/kl_texture.h>

#include <cstring>

namespace {

constexpr int BLOCK_SIDE = 4;
constexpr int DXT1_BLOCK_BYTES = 8;
constexpr int DXT3_DXT5_BLOCK_BYTES = 16;

// Rounds up to whole blocks: a side of 5 gives (5 + 3) / 4 = 2, and 0 counts as 1. The sum is
// 64-bit so that a side near the 32-bit limit does not wrap.
std::uint64_t blocksAcross(std::uint32_t side)
{
    const std::uint32_t counted = side == 0 ? 1 : side;
    return (static_cast<std::uint64_t>(counted) + BLOCK_SIDE - 1) / BLOCK_SIDE;
}

// What applying an image changes in a context besides its memory.
struct klCompressedImageFields {
    int textureType;
    int compressionCode;
    int pixelFormat;
    int width;
    int height;
    int mipmapLevels;
    int compressedSize;
    klBitset32 flags;
};

klCompressedImageFields fieldsOf(const klTextureContext& context)
{
    return {context.m_textureType, context.m_compressionCode, context.m_pixelFormat, context.m_width,
        context.m_height, context.m_mipmapLevels, context.m_compressedSize, context.m_flags};
}

// The flags come in by value, and only the two level bits change; the others pass through.
klCompressedImageFields fieldsFrom(const klCompressedImage& image, klBitset32 flags)
{
    if (image.severalLevels) {
        flags.set(KL_TEXTURE_FLAG_COMPRESSED_MIPMAPS);
        flags.set(image.levelFlagBit);
    } else {
        flags.clear(KL_TEXTURE_FLAG_COMPRESSED_MIPMAPS);
        flags.clear(image.levelFlagBit);
    }
    return {KL_TEXTURE_2D, image.compressionCode, image.pixelFormat, image.width, image.height,
        image.mipmapLevels, image.compressedSize, flags};
}

void setFields(klTextureContext& context, const klCompressedImageFields& fields)
{
    context.m_textureType = fields.textureType;
    context.m_compressionCode = fields.compressionCode;
    context.m_pixelFormat = fields.pixelFormat;
    context.m_width = fields.width;
    context.m_height = fields.height;
    context.m_mipmapLevels = fields.mipmapLevels;
    context.m_compressedSize = fields.compressedSize;
    context.m_flags = fields.flags;
}

} // namespace

int klCompressedBlockBytes(int compressionCode)
{
    return compressionCode == KL_TEXTURE_COMPRESSION_DXT1 ? DXT1_BLOCK_BYTES : DXT3_DXT5_BLOCK_BYTES;
}

std::uint64_t klCompressedLevelsBytes(
    std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t blockBytes)
{
    std::uint64_t bytes = 0;
    for (std::uint32_t level = 0; level < levels; ++level) {
        // For 8 x 2 pixels and 8-byte blocks the levels take 16, 8, 8 and 8 bytes. Both sides are
        // then 0, so any count from 4 up gives 40.
        if (width == 0 && height == 0)
            break;
        bytes += blocksAcross(width) * blocksAcross(height) * blockBytes;
        width /= 2;
        height /= 2;
    }
    return bytes;
}

bool klApplyCompressedImage(klTexture& texture, const klCompressedImage& image)
{
    klTextureContext& context = *texture.getContext();
    // The new memory replaces the old only once it is there: until then every field can go back.
    const klCompressedImageFields before = fieldsOf(context);
    setFields(context, fieldsFrom(image, context.m_flags));
    if (context.allocMemory() == 0 || context.m_pCompressedData == nullptr) {
        setFields(context, before);
        return false;
    }
    // An empty span may hold a null pointer, which memcpy must not be given. The image's data must
    // not be longer than its compressedSize.
    if (!image.data.empty())
        std::memcpy(context.m_pCompressedData, image.data.data(), image.data.size());
    // Set last, once the bytes are in place.
    context.m_flags.set(KL_TEXTURE_FLAG_COMPRESSED_DATA);
    return true;
}
