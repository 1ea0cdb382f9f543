#pragma once

#include <kelvane/render/texture/kl_compressed_image.h>

#include <cstddef>
#include <cstdint>
#include <optional>

// The texture manager's own kltc reader and header writer; none of it is exported to hosts.

class klTextureContext;

/// The kltc format: a framed chunk whose payload is this header, the chunk header at
/// `chunkHeaderOffset` and the level data at `dataOffset` from the chunk header, levels 0, 1, ...
/// one after the other, each as the rendering core hands it out. All numbers little-endian.
struct kl_TC_Header {
    char magic[4];
    std::uint32_t chunkHeaderOffset;
    std::uint32_t version;
};
static_assert(sizeof(kl_TC_Header) == 12, "the chunk header follows at payload offset 12");

struct kl_TC_ChunkHeader {
    std::uint32_t dataOffset;
    std::uint32_t chunkVersion;
    /// Bytes of all levels together.
    std::uint32_t dataSize;
    std::uint32_t pixelFormat;
    /// 1 DXT1, 2 DXT3, 4 DXT5.
    std::uint32_t compressionCode;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t reserved1;
    /// 0 when the data holds level 0 alone.
    std::uint32_t mipmapLevels;
    char name[128];
    std::uint32_t reserved2;
};
static_assert(sizeof(kl_TC_ChunkHeader) == 168, "the level data follows at chunk-header offset 168");

inline constexpr char KL_KLTC_MAGIC[4] = {'K', 'L', 'T', 'C'};
inline constexpr std::uint32_t KL_KLTC_VERSION = 1;
inline constexpr std::uint32_t KL_KLTC_CHUNK_VERSION = 2;
/// Bytes of both headers as the writer lays them out, before the level data.
inline constexpr std::uint32_t KL_KLTC_HEADERS_SIZE = sizeof(kl_TC_Header) + sizeof(kl_TC_ChunkHeader);

/// The image of a kltc payload of `size` bytes at `bytes` (the chunk without its length word).
/// None for a NULL payload, one of 12 bytes or fewer, another magic or chunk version, a chunk
/// header or level data that lies past the payload, a size beyond the int range, or level data
/// shorter than the blocks of the width, height and levels it states (a level count of 0 stands
/// for level 0 alone).
std::optional<klCompressedImage> klReadKltcImage(const void* bytes, std::size_t size);

/// Both headers of a kltc file for `context` whose levels hold `dataSize` bytes together: the
/// width and height are the compressed ones that the core stored in the context, then its
/// compression code, pixel format, level count and at most 127 characters of its texture name.
kl_TC_Header klKltcHeader();
kl_TC_ChunkHeader klKltcChunkHeader(const klTextureContext& context, std::uint32_t dataSize);
