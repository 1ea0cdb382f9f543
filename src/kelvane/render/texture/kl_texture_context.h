#pragma once

#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_matrix4.h>

#include <cstddef>

/// Pixel formats: the value of `klTextureContext::m_pixelFormat` and of a descriptor's
/// `pixelFormat`. Pixmaps are laid out row after row from the top, without padding.
inline constexpr int KL_RGBA_FLOAT_PIXEL_FORMAT = 1; ///< four floats R, G, B, A in 0..1 (16 bytes)
inline constexpr int KL_RGB_BYTE_PIXEL_FORMAT = 2; ///< three bytes R, G, B
inline constexpr int KL_RGBA_BYTE_PIXEL_FORMAT = 3; ///< four bytes R, G, B, A

/// Texture types: the value of `m_textureType`.
inline constexpr int KL_TEXTURE_2D = 1;
/// Six faces, each an RGB byte pixmap or compressed data.
inline constexpr int KL_TEXTURE_CUBE_MAP = 2;
/// The cube map of DOT3 bump mapping; the rendering core fills it, the kernel holds no pixels.
inline constexpr int KL_TEXTURE_NORMALIZATION_CUBE_MAP = 3;

/// Memory policies: the value of `m_memAllocPolicy`. 1 takes every pixel buffer from the tracked
/// heap; any other value takes page-granular virtual memory.
inline constexpr int KL_TEXTURE_MEMORY_HEAP = 1;
inline constexpr int KL_TEXTURE_MEMORY_VIRTUAL = 2;

/// Compression codes: the value of `m_compressionCode`.
inline constexpr int KL_TEXTURE_COMPRESSION_NONE = 0;
inline constexpr int KL_TEXTURE_COMPRESSION_DXT1 = 1;
inline constexpr int KL_TEXTURE_COMPRESSION_DXT3 = 2;
inline constexpr int KL_TEXTURE_COMPRESSION_DXT5 = 4;

/// Bit numbers of `m_flags`.
inline constexpr int KL_TEXTURE_FLAG_OWNS_MEMORY = 0; ///< the context holds its pixel memory
inline constexpr int KL_TEXTURE_FLAG_HW_COMPRESSION = 1; ///< compress when the core uploads
inline constexpr int KL_TEXTURE_FLAG_COMPRESSED_DATA = 2; ///< the context holds compressed data
inline constexpr int KL_TEXTURE_FLAG_RELEASE_AFTER_UPLOAD = 3; ///< the core may drop the pixmaps
inline constexpr int KL_TEXTURE_FLAG_COMPRESSED_MIPMAPS = 4; ///< compressed data of several levels
inline constexpr int KL_TEXTURE_FLAG_DDS_MIPMAPS = 5; ///< set with bit 4 by the DDS readers
inline constexpr int KL_TEXTURE_FLAG_KLTC_MIPMAPS = 6; ///< set with bit 4 by the kltc readers

/// Mask bits of `klTextureContext::copy`.
inline constexpr int KL_TEXTURE_COPY_PARAMETERS = 1;
inline constexpr int KL_TEXTURE_COPY_PIXELS = 2;

/// Sizes of the name fields, terminator included, and the number of cube faces.
inline constexpr int KL_TEXTURE_NAME_SIZE = 256;
inline constexpr int KL_TEXTURE_FULL_FILENAME_SIZE = 512;
inline constexpr int KL_TEXTURE_CUBE_FACES = 6;

/// Everything the rendering core needs to sample one texture: its parameters and its pixels.
///
/// The rendering core reads the record by pointer, field by field, so the fields keep their order
/// and types and the class has no virtual operations. The words named `m_coreWord...` after their
/// 32-bit word number are the core's own; the kernel sets their defaults, copies some of them and
/// gives them no meaning. The context is not copyable by value: its pixel buffers are owned, and
/// `copy` is the way to duplicate one.
///
/// Pixel memory: while bit 0 of `m_flags` is set, the context owns every buffer it points to, each
/// a zero-filled block taken and given back by the memory policy in force (`_setMemAllocPolicy`
/// of the texture changes it only after releasing everything). For a 2D texture the pixmap of the
/// current format holds `m_size` = `m_width` x `m_height` pixels and `m_pPixmap` points at it
/// (or at the compressed data); the cube faces hold `m_size` RGB pixels each.
class KL_API klTextureContext {
public:
    char m_filename[KL_TEXTURE_NAME_SIZE]; ///< base name and extension of the source file
    char m_fullFilename[KL_TEXTURE_FULL_FILENAME_SIZE]; ///< drive, folder, base name and extension
    char m_textureName[KL_TEXTURE_NAME_SIZE];
    klBitset32 m_flags; ///< `KL_TEXTURE_FLAG_*`; only bit 0 set by default
    int m_pixelFormat; ///< `KL_*_PIXEL_FORMAT`; 1
    int m_compressionCode; ///< `KL_TEXTURE_COMPRESSION_*`; 0
    int m_size; ///< `m_width` x `m_height`, set by `allocMemory`
    int m_width;
    int m_height;
    int m_coreWord262;
    int m_compressedSize; ///< bytes of the compressed data, all levels
    int m_coreWords264[3];
    int m_compressedWidth; ///< set by the rendering core, stored by the kltc writer
    int m_compressedHeight;
    int m_coreWord269;
    int m_tid; ///< the texture id, a new one from `klGlobalIdGenerator` at construction
    int m_coreWord271;
    int m_coreWord272; ///< -1; never copied
    int m_addressingMode; ///< 0
    int m_filteringMode; ///< 1
    int m_texCoordGenMode; ///< 0
    int m_textureFunction; ///< 0
    float m_anisotropy; ///< 1.0
    int m_loadedOnBoard; ///< 1 once the rendering core holds the texture; the core sets it
    int m_mipmapLevels;
    int m_textureType; ///< `KL_TEXTURE_2D` by default
    int m_coreWord281;
    klRGBAFloatColor m_envColor; ///< (1, 1, 1, 1)
    float m_texGenPlanes[4][4]; ///< planes S, T, R, Q as (a, b, c, d); the identity rows
    int m_coreWord302; ///< 1
    int m_updateHardwareTexture; ///< 1 when the core must upload the pixels again
    int m_memAllocPolicy; ///< `KL_TEXTURE_MEMORY_HEAP` by default
    void* m_pPixmap; ///< the pixmap of the current format, or the compressed data
    klByte* m_pRgbBytePixmap;
    klByte* m_pRgbaBytePixmap;
    float* m_pRgbaFloatPixmap;
    klByte* m_pCompressedData; ///< of a 2D texture, level 0 first
    int m_cubeMapSize; ///< the cube-map edge size; 32
    int m_compressedFaceSize[KL_TEXTURE_CUBE_FACES];
    klByte* m_pRgbByteFace[KL_TEXTURE_CUBE_FACES];
    klByte* m_pCompressedFace[KL_TEXTURE_CUBE_FACES];
    /// The face that the next render into the cube map fills, set by the cube-map updates.
    int m_cubeMapFace;
    int m_coreWords330[6];
    klMatrix4 m_textureMatrix; ///< identity
    int m_useTextureMatrix; ///< 1 when the texture matrix is used

    /// The defaults above, no pixel memory, and a new id.
    klTextureContext();
    /// Releases the pixel memory the context owns (see `freeMemory`).
    ~klTextureContext();
    klTextureContext(const klTextureContext&) = delete;
    klTextureContext& operator=(const klTextureContext&) = delete;

    /// Gives the context the zero-filled pixel memory its parameters call for, replacing what it
    /// had, and sets bit 0 of `m_flags`. `m_size` becomes `m_width` x `m_height`.
    /// - 2D: with `m_compressedSize` of 1 or more, one block of that many bytes becomes
    ///   `m_pCompressedData` and `m_pPixmap`; otherwise, for a size above 0, the pixmap of the
    ///   current format and `m_pPixmap`.
    /// - Cube map: a block of `m_compressedFaceSize[f]` bytes for each face with a size above 0
    ///   when any has one; otherwise, for a size above 0, six RGB faces of `m_size` pixels.
    /// - Any other type: only releases the old memory (the core fills a normalization cube map).
    /// Returns 1, or 0 leaving the context exactly as it was when a width or height is negative,
    /// the byte count does not fit an int, a 2D pixel format is unknown, or memory runs out.
    int allocMemory();
    /// While bit 0 of `m_flags` is set, releases every pixel buffer by the current policy and sets
    /// its pointer and `m_pPixmap` to NULL; bit 0 stays set. Otherwise nothing: the buffers are
    /// not the context's.
    void freeMemory();

    /// `freeMemory` of the 2D buffers only (the three format pixmaps and the compressed data,
    /// with `m_pPixmap`); the cube faces stay.
    void _freeTwoDMemory();
    /// Before the context takes new memory as its own: `freeMemory`, then every pixel pointer
    /// set to NULL even when the buffers were not the context's, so none stays beside the new.
    void _dropPixelMemory();

    /// Copies from `src` by `mask`:
    /// - `KL_TEXTURE_COPY_PARAMETERS`: every field but the id, the compressed width and height,
    ///   the on-board flag, word 272, the pixel pointers and the cube faces; of the full file name
    ///   at most the first 256 characters. Pixels this context holds of another type, pixel
    ///   format or size than the source's are released first: they would be read at the wrong
    ///   size.
    /// - `KL_TEXTURE_COPY_PIXELS`, when this context owns its memory (bit 0, as it stands after
    ///   the parameters): releases its memory, takes the source's policy, runs `allocMemory` and,
    ///   for a 2D texture, copies the source's compressed data when it has any, else its pixmap
    ///   of the current format, when the source's buffer is the size of the new one. Cube faces
    ///   are not copied (the new ones stay zero).
    /// NULL, the context itself, or a source of an unknown pixel format or a negative or
    /// overflowing size changes nothing.
    void copy(const klTextureContext* src, int mask);

    /// Bytes of one pixel of a format: 16, 3 or 4; 0 for an unknown format.
    static int _bytesPerPixel(int pixelFormat);
    /// Bytes of a pixmap of `width` x `height` pixels of a format; -1 for a negative size, an
    /// unknown format or a count that does not fit an int.
    static int _pixmapBytes(int pixelFormat, int width, int height);

    /// A zero-filled block of `bytes` bytes (above 0) by the current policy; NULL when refused.
    void* _allocPixelBlock(int bytes);
    /// Releases a block of `_allocPixelBlock` by the current policy; NULL is ignored.
    void _freePixelBlock(void* block);
    /// The pixmap pointer of a format (NULL for an unknown format), and its setter, which ignores
    /// an unknown format. Neither allocates nor releases.
    void* _getFormatPixmap(int pixelFormat) const;
    void _setFormatPixmap(int pixelFormat, void* pixmap);

private:
    void forgetPixelPointers();
    int allocCubeMap(void* (&faces)[KL_TEXTURE_CUBE_FACES], bool& compressed);
    void copyParameters(const klTextureContext& src);
    void copyPixels(const klTextureContext& src);
};

// The record's layout, as the rendering core reads it.
KL_FIELD_AT(klTextureContext, m_fullFilename, 256, 256);
KL_FIELD_AT(klTextureContext, m_textureName, 768, 768);
KL_FIELD_AT(klTextureContext, m_flags, 1024, 1024);
KL_FIELD_AT(klTextureContext, m_width, 1040, 1040);
KL_FIELD_AT(klTextureContext, m_compressedSize, 1052, 1052);
KL_FIELD_AT(klTextureContext, m_compressedWidth, 1068, 1068);
KL_FIELD_AT(klTextureContext, m_tid, 1080, 1080);
KL_FIELD_AT(klTextureContext, m_addressingMode, 1092, 1092);
KL_FIELD_AT(klTextureContext, m_anisotropy, 1108, 1108);
KL_FIELD_AT(klTextureContext, m_textureType, 1120, 1120);
KL_FIELD_AT(klTextureContext, m_envColor, 1128, 1128);
KL_FIELD_AT(klTextureContext, m_texGenPlanes, 1144, 1144);
KL_FIELD_AT(klTextureContext, m_coreWord302, 1208, 1208);
KL_FIELD_AT(klTextureContext, m_memAllocPolicy, 1216, 1216);
KL_FIELD_AT(klTextureContext, m_pPixmap, 1220, 1224);
KL_FIELD_AT(klTextureContext, m_pCompressedData, 1236, 1256);
KL_FIELD_AT(klTextureContext, m_cubeMapSize, 1240, 1264);
KL_FIELD_AT(klTextureContext, m_compressedFaceSize, 1244, 1268);
KL_FIELD_AT(klTextureContext, m_pRgbByteFace, 1268, 1296);
KL_FIELD_AT(klTextureContext, m_pCompressedFace, 1292, 1344);
KL_FIELD_AT(klTextureContext, m_cubeMapFace, 1316, 1392);
KL_FIELD_AT(klTextureContext, m_textureMatrix, 1344, 1420);
KL_FIELD_AT(klTextureContext, m_useTextureMatrix, 1408, 1484);
static_assert(
    sizeof(klTextureContext) == (sizeof(void*) == 4 ? 1412 : 1488), "the record ends after its last word");
