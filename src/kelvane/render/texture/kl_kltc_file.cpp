/*
 * Turns a kltc payload in memory into a klCompressedImage and fills in the two headers that
 * precede the level data when one is written. Reading runs in one direction: readHeaders finds the
 * chunk header and the start of the data, klReadKltcImage checks the stated sizes against the int
 * range and the block count, and the image is filled in last. Any failed check gives an empty
 * optional, so a caller sees a whole image or none.
 */
#include <kelvane/render/texture/kl_kltc_file.h>

#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/render/texture/kl_texture_context.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

bool fitsInt(std::uint64_t value)
{
    return value <= static_cast<std::uint64_t>(INT_MAX);
}

// The headers name their own positions: each offset is followed rather than assumed, and
// checked by the reader that cannot pass the payload's end.
bool readHeaders(const void* bytes, std::size_t size, kl_TC_ChunkHeader& chunkHeader, std::size_t& dataStart)
{
    // `ok()` is tested before the magic, so the fields of a read that ran short are not relied on.
    klByteReader in(bytes, size);
    const auto header = in.read<kl_TC_Header>();
    if (!in.ok() || std::memcmp(header.magic, KL_KLTC_MAGIC, sizeof KL_KLTC_MAGIC) != 0)
        return false;
    klByteReader atChunkHeader(bytes, size);
    atChunkHeader.skip(header.chunkHeaderOffset);
    chunkHeader = atChunkHeader.read<kl_TC_ChunkHeader>();
    if (!atChunkHeader.ok() || chunkHeader.chunkVersion != KL_KLTC_CHUNK_VERSION)
        return false;
    // Both offsets add up because dataOffset counts from the chunk header, not from the payload.
    // With the writer's headers that is 12 + 168 = 180.
    dataStart = static_cast<std::size_t>(header.chunkHeaderOffset) + chunkHeader.dataOffset;
    return true;
}

} // namespace

std::optional<klCompressedImage> klReadKltcImage(const void* bytes, std::size_t size)
{
    if (bytes == nullptr || size <= sizeof(kl_TC_Header))
        return std::nullopt;
    kl_TC_ChunkHeader header {};
    std::size_t dataStart = 0;
    if (!readHeaders(bytes, size, header, dataStart))
        return std::nullopt;
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass, while
    // here it is refused.
    if (!fitsInt(header.dataSize) || !fitsInt(header.width) || !fitsInt(header.height)
        || !fitsInt(header.mipmapLevels)
        || !fitsInt(static_cast<std::uint64_t>(header.width) * header.height))
        return std::nullopt;

    const auto blockBytes
        = static_cast<std::uint32_t>(klCompressedBlockBytes(static_cast<int>(header.compressionCode)));
    // A stated count of 0 still means one level of blocks to check. An 8 x 8 DXT1 image is then
    // four blocks of 8 bytes, so a dataSize below 32 is refused.
    const std::uint32_t levels = std::max<std::uint32_t>(header.mipmapLevels, 1);
    if (header.dataSize < klCompressedLevelsBytes(header.width, header.height, levels, blockBytes))
        return std::nullopt;

    // dataSize has so far been compared only with other header fields; this read proves that the
    // payload really holds that many bytes from dataStart on.
    klByteReader in(bytes, size);
    in.skip(dataStart);
    const auto data = in.readBytes(header.dataSize);
    if (!in.ok() || header.dataSize < 1)
        return std::nullopt;

    klCompressedImage image;
    image.compressionCode = static_cast<int>(header.compressionCode);
    // As for DDS files: DXT1 reads as RGB bytes, the codes with alpha as RGBA floats.
    image.pixelFormat = header.compressionCode == KL_TEXTURE_COMPRESSION_DXT1 ? KL_RGB_BYTE_PIXEL_FORMAT
                                                                              : KL_RGBA_FLOAT_PIXEL_FORMAT;
    // The casts of width, height, level count and data size keep their values, since fitsInt has
    // passed each of them.
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.mipmapLevels = static_cast<int>(header.mipmapLevels);
    image.compressedSize = static_cast<int>(header.dataSize);
    image.data = data;
    // A stated count of 1 also makes this true; only 0 marks data without a level chain.
    image.severalLevels = header.mipmapLevels > 0;
    image.levelFlagBit = KL_TEXTURE_FLAG_KLTC_MIPMAPS;
    return image;
}

kl_TC_Header klKltcHeader()
{
    kl_TC_Header header {};
    std::memcpy(header.magic, KL_KLTC_MAGIC, sizeof header.magic);
    header.chunkHeaderOffset = sizeof(kl_TC_Header);
    header.version = KL_KLTC_VERSION;
    return header;
}

kl_TC_ChunkHeader klKltcChunkHeader(const klTextureContext& context, std::uint32_t dataSize)
{
    // Zero-initialised so that the reserved words go out as 0.
    kl_TC_ChunkHeader header {};
    header.dataOffset = sizeof(kl_TC_ChunkHeader);
    header.chunkVersion = KL_KLTC_CHUNK_VERSION;
    header.dataSize = dataSize;
    // klReadKltcImage does not read this field back: it derives the pixel format from the
    // compression code.
    header.pixelFormat = static_cast<std::uint32_t>(context.m_pixelFormat);
    header.compressionCode = static_cast<std::uint32_t>(context.m_compressionCode);
    header.width = static_cast<std::uint32_t>(context.m_compressedWidth);
    header.height = static_cast<std::uint32_t>(context.m_compressedHeight);
    header.mipmapLevels = static_cast<std::uint32_t>(context.m_mipmapLevels);
    klCopyName(header.name, context.m_textureName);
    return header;
}
