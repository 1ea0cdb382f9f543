#pragma once

#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_perlin_noise.h>
#include <kelvane/render/texture/kl_texture_context.h>

struct klMemoryTextureDescriptor;
class klMatrix4;

/// Bit numbers of `klTexture::m_creationFlags`: the alpha made when the pixel format changes
/// out of RGB bytes (the opacity map wins when both are set).
inline constexpr int KL_TEXTURE_CREATE_OPACITY_MAP = 0;
inline constexpr int KL_TEXTURE_CREATE_BINARY_ALPHA_MAP = 1;

/// The one resampling mode of `klTexture::resize`: nearest neighbour.
inline constexpr int KL_TEXTURE_RESIZE_NEAREST = 1;

/// A texture as the engine holds it: the context the rendering core reads (its first member, so
/// a texture's address is its context's), the pixel operations, and a reference counter.
///
/// Textures belong to the texture manager, which makes, counts and destroys them. A texture lives
/// in a block of the tracked heap rather than in memory of `new`: it is made with
/// `_createInTrackedBlock` and destroyed with `_destroyTrackedBlock` (or the macros below), which
/// is what the entity factory's texture creator and the manager use. It has no virtual
/// operations, and is not copyable by value. Nothing here calls the rendering core: the texture
/// manager hands textures to it, so textures are made, changed and destroyed with no core at all.
///
/// Pixel operations work on the pixmap of the current format (for a 2D texture: `m_size` pixels
/// of `m_pixelFormat`) and leave a texture without that pixmap, or with an unknown format, as it
/// is. Those that change pixels ask the rendering core for a new upload
/// (`m_updateHardwareTexture` = 1) unless said otherwise. Float channels become bytes by
/// truncating the channel x 255, the channel first clamped to 0..1; bytes become floats by
/// dividing by 255.
class KL_API klTexture {
public:
    klTextureContext m_texture_context;
    klBitset32 m_creationFlags; ///< `KL_TEXTURE_CREATE_*`; both clear
    int m_ownerSceneId; ///< -1 for none
    /// The key colour of the binary alpha map, with the tolerance in alpha; (0, 0, 0, 0).
    klRGBAFloatColor m_binaryAlphaMapColor;
    klPerlinNoise m_perlinNoise; ///< the noise of `fillPixmapWithPerlinNoise`, with its own defaults
    int m_refCounter;
    int m_checkerMask; ///< 8

    /// An empty texture (no pixel memory, RGBA float, 2D) through `constructObject`.
    klTexture();
    /// `destroyObject`.
    ~klTexture();
    klTexture(const klTexture&) = delete;
    klTexture& operator=(const klTexture&) = delete;

    /// Makes a texture inside a zero-filled block of the tracked heap; NULL when the heap refuses.
    /// The file and line name the caller, as for `klLLKMA::heap_alloc`.
    static klTexture* _createInTrackedBlock(const char* file, int line);
    /// Runs the destructor of a texture of `_createInTrackedBlock` and gives its block back to the
    /// tracked heap. NULL is ignored. The texture must be off every list that names it.
    static void _destroyTrackedBlock(klTexture* texture, const char* file, int line);

    /// Owner scene -1, counter 0, both creation flags clear, key colour (0, 0, 0, 0), the name
    /// "klTexture_<id>", the heap policy (releasing any pixel memory) and checker mask 8.
    void constructObject();
    /// `_destroy`.
    void destroyObject() { _destroy(); }
    /// Releases the pixel memory and sets the reference counter to 0.
    void _destroy();

    /// The context's `allocMemory` and `freeMemory`.
    int allocPixmap() { return m_texture_context.allocMemory(); }
    void freePixmap() { m_texture_context.freeMemory(); }
    /// Releases all pixel memory, then stores the policy (`KL_TEXTURE_MEMORY_*`).
    void _setMemAllocPolicy(int policy);
    int _getMemAllocPolicy() const { return m_texture_context.m_memAllocPolicy; }
    /// The context's `copy(src, KL_TEXTURE_COPY_PARAMETERS | KL_TEXTURE_COPY_PIXELS)`.
    void _create(const klTextureContext* src);

    // Names --------------------------------------------------------------------------------------

    /// From a path: the full file name (drive, folder, name, extension; '/' and '\' both
    /// separate), the file name (name and extension) and the texture name (the name alone).
    /// NULL clears all three.
    void updateTextureContextFilename(const char* path);
    /// Replaces the texture name with at most 255 characters of `name`; NULL is ignored.
    void setTextureName(const char* name);
    const char* getTextureName() const { return m_texture_context.m_textureName; }
    const char* getTextureFilename() const { return m_texture_context.m_filename; }
    const char* getTextureFullFilename() const { return m_texture_context.m_fullFilename; }

    // Pixels in and out --------------------------------------------------------------------------

    /// Makes the descriptor's image this 2D texture's pixels: its width, height and pixel format,
    /// new pixel memory with a copy of the pixmap, no compressed data, and all three names
    /// cleared. The descriptor keeps its pixmap. Returns 1, or 0 leaving the texture unchanged for
    /// a NULL descriptor or pixmap, an unknown format, a negative size, a byte count beyond an
    /// int, or memory that runs out.
    int loadFromMemory(const klMemoryTextureDescriptor* mtd);
    /// Makes the descriptor's image face `face` (0 to 5) of this cube map: pixel format RGB byte,
    /// the descriptor's size, the face's RGB pixels (converted from the descriptor's format), the
    /// names cleared. A texture that is not yet a cube map gives up its other pixel memory first;
    /// one that is gives up any 2D pixmap or 2D compressed data it still holds.
    /// Returns 1, or 0 leaving the texture unchanged for a face outside 0 to 5, a NULL pixmap, an
    /// unknown format, a bad size (as for `loadFromMemory`), a size other than that of the faces
    /// the cube map already holds, or memory that runs out.
    /// Throws `klException` `KL_EXCEPTION_NO_TEXTURE_DESCRIPTOR` for a NULL descriptor.
    int loadCubeMapFaceFromMemory(const klMemoryTextureDescriptor* mtd, int face);
    /// Writes the width, height and pixel format of this 2D texture into `mtd` and, when the
    /// texture has a pixmap of its format, a copy of it as a new tracked-heap block that the
    /// caller releases with `klLLKMA::heap_free`; without that pixmap the descriptor's pixmap is
    /// left as it was. Returns 1, or 0 leaving the descriptor untouched for NULL, a texture that
    /// is not 2D, an unknown format, or memory that runs out.
    int fillMTD(klMemoryTextureDescriptor* mtd) const;

    /// No longer served (files go through the texture manager): each logs so and returns 0.
    int load(const char* fileName, int pixelFormat);
    int save(const char* fileName);
    int saveBufferToFile(const char* fileName, const unsigned char* buffer, int width, int height);
    int copy(const klTexture* src, int mask);

    // Reference counter --------------------------------------------------------------------------

    void _incReferenceCounter() { ++m_refCounter; }
    /// Never below 0.
    void _decReferenceCounter();
    int _getReferenceCounter() const { return m_refCounter; }
    /// 1 while the counter is above 0.
    int _isTextureUsed() const { return m_refCounter > 0 ? 1 : 0; }

    // Accessors: each reads or stores one field as given ------------------------------------------

    int getWidth() const { return m_texture_context.m_width; }
    int getHeight() const { return m_texture_context.m_height; }
    int getPixelFormat() const { return m_texture_context.m_pixelFormat; }
    int getTextureID() const { return m_texture_context.m_tid; }
    void setTextureID(int tid) { m_texture_context.m_tid = tid; }
    void* getPixmap() const { return m_texture_context.m_pPixmap; }
    klByte* getRgbBytePixmap() const { return m_texture_context.m_pRgbBytePixmap; }
    klByte* getRgbaBytePixmap() const { return m_texture_context.m_pRgbaBytePixmap; }
    float* getRgbaFloatPixmap() const { return m_texture_context.m_pRgbaFloatPixmap; }
    klTextureContext* getContext() { return &m_texture_context; }
    const klTextureContext* getContext() const { return &m_texture_context; }
    void setTextureAddressingMode(int mode) { m_texture_context.m_addressingMode = mode; }
    int getTextureAddressingMode() const { return m_texture_context.m_addressingMode; }
    void setTextureFilteringMode(int mode) { m_texture_context.m_filteringMode = mode; }
    int getTextureFilteringMode() const { return m_texture_context.m_filteringMode; }
    void setTextureCoordGenMode(int mode) { m_texture_context.m_texCoordGenMode = mode; }
    int getTextureCoordGenMode() const { return m_texture_context.m_texCoordGenMode; }
    void setTextureFunction(int function) { m_texture_context.m_textureFunction = function; }
    int getTextureFunction() const { return m_texture_context.m_textureFunction; }
    void setTextureFilteringAnisotropicValue(float value) { m_texture_context.m_anisotropy = value; }
    float getTextureFilteringAnisotropicValue() const { return m_texture_context.m_anisotropy; }
    /// Plane 0 S, 1 T, 2 R, 3 Q; any other index is ignored.
    void setTexGenPlaneEquation(int plane, float a, float b, float c, float d);
    void setTextureFuctionEnvColor(float r, float g, float b, float a)
    {
        m_texture_context.m_envColor.set(r, g, b, a);
    }
    void setTextureMipMapsLevel(int levels) { m_texture_context.m_mipmapLevels = levels; }
    void setTextureType(int type) { m_texture_context.m_textureType = type; }
    int getTextureType() const { return m_texture_context.m_textureType; }
    void setTextureCubeMapSize(int size) { m_texture_context.m_cubeMapSize = size; }
    int _isTextureLoadedOnBoard() const { return m_texture_context.m_loadedOnBoard; }
    void _setTextureLoadedOnBoardFlag(int state) { m_texture_context.m_loadedOnBoard = state; }
    void setUpdateHardwareTextureState(int state) { m_texture_context.m_updateHardwareTexture = state; }
    void setOwnerSceneId(int sceneId) { m_ownerSceneId = sceneId; }
    int getOwnerSceneId() const { return m_ownerSceneId; }
    /// Copied in and out; NULL is ignored.
    void setTransformationMatrix(const klMatrix4* matrix);
    void getTransformationMatrix(klMatrix4* out) const;
    void setUseTransformationMatrixState(int state) { m_texture_context.m_useTextureMatrix = state; }
    int getUseTransformationMatrixState() const { return m_texture_context.m_useTextureMatrix; }
    void setGenCheckerTextureParams(int mask) { m_checkerMask = mask; }
    void setBinaryAlphaMapColor(float r, float g, float b, float tolerance)
    {
        m_binaryAlphaMapColor.set(r, g, b, tolerance);
    }

    /// Flag setters: 1 sets the bit, any other value clears it. Hardware compression and the
    /// release of the pixmaps after upload are bits 1 and 3 of the context's flags; the opacity
    /// and binary alpha maps are the creation flags.
    void useHardwareCompressionState(int state);
    void destroyPixmapBuffersAfterUploadState(int state);
    void setOpacityMapCreationState(int state);
    void setBinaryAlphaMapCreationState(int state);

    // Pixel operations ---------------------------------------------------------------------------

    /// Converts the 2D pixmap to `pixelFormat` (2 RGB byte, 3 RGBA byte, any other value RGBA
    /// float) with the matching `_convert_from_*` below. Nothing while the texture does not own
    /// its memory or already has that format; a texture that is not 2D is warned about and left.
    void _changePixelFormat(int pixelFormat);
    /// The six conversions between the formats (3b RGB byte, 4b RGBA byte, 4f RGBA float): each
    /// fills a new pixmap of the target format from the source one, which it releases; the new
    /// pixmap becomes the current one and the format the target, with an upload request. A
    /// missing alpha becomes opaque; out of RGB bytes the opacity map or else the binary alpha
    /// map is made when its creation flag is set. Each returns 1, or 0 changing nothing while the
    /// texture does not own its memory, or (logged) when the source pixmap is missing.
    int _convert_from_3b_to_4f();
    int _convert_from_3b_to_4b();
    int _convert_from_4f_to_4b();
    int _convert_from_4f_to_3b();
    int _convert_from_4b_to_4f();
    int _convert_from_4b_to_3b();

    /// Alpha = the mean of R, G and B (in integers, rounded down, for bytes). RGB bytes: nothing.
    void updateOpacityMap();
    /// Alpha = transparent (0) where R, G and B each lie within the tolerance of the key colour,
    /// opaque elsewhere. For bytes the key and tolerance are taken to bytes first and the range is
    /// kept within 0..255. RGB bytes: nothing.
    void updateBinaryAlphaMap();
    /// Alpha of this texture = the mean of `src`'s R, G, B, which must be an RGB byte texture of
    /// this texture's size with its pixmap, and not this texture itself. An RGB byte texture is
    /// first made RGBA float; an RGBA byte texture takes the mean in integers. Returns 1, or 0
    /// changing nothing otherwise.
    int injectOpacityMap(const klTexture* src);
    /// Every pixel one colour (bytes clamped as above).
    void fillWithColor(float r, float g, float b, float a);
    /// Swap row y with row height - 1 - y (upside down) / column x with column width - 1 - x
    /// (mirrored), on the 2D pixmap whatever the type; no upload request.
    void horizontalReverse();
    void verticalReverse();
    /// The same on a 2D texture, or on the RGB face `face` (0 to 5) of a cube map, then the upload
    /// request. A face outside 0 to 5, a face without pixels or another type: nothing.
    void flipHorizontal(int face);
    void flipVertical(int face);
    /// The texture's noise at the texture's size, copied into the pixmap; the same image every
    /// time for one size and the same noise settings. Reseeds the calling thread's `klRand`. No
    /// upload request.
    void fillPixmapWithPerlinNoise();
    /// v = ((x XOR y) AND checker mask) x 255 in every channel: v / 255 for floats, the low 8
    /// bits of v for bytes. No upload request.
    void generateCheckerTexture();
    /// The mean of the pixel's R, G and B in 0..1. A negative coordinate counts as 0, one past the
    /// size wraps around. 0.0 without a pixmap.
    float getPixelValue(int x, int y) const;
    /// A new RGBA float normal map of the same size and memory policy: for heights
    /// h = `getPixelValue`, dx = scale x (h(x + 1, y) - h(x - 1, y)) and dy likewise, the pixel is
    /// (-dx, -dy, 1) normalised, alpha 1. The caller owns the context (made with
    /// `KL_TRACKED_NEW`, destroyed with `KL_TRACKED_DELETE`). NULL for a texture that is not 2D
    /// (warned) or has no pixmap, or when memory runs out.
    klTextureContext* createNormalMap(float scale) const;
    /// A new grey image of the same format, size and policy: grey = 0.3 R + 0.59 G + 0.11 B,
    /// alpha opaque; owned and refused as for `createNormalMap`.
    klTextureContext* createHeightMap() const;
    /// Nearest-neighbour resize (mode `KL_TEXTURE_RESIZE_NEAREST`; any other mode changes
    /// nothing): the first and last rows and columns map onto the source's, a size of 1 takes
    /// the first. Nothing while the texture does not own its memory; a texture that is not 2D is
    /// warned about. A width or height below 1, a byte count beyond an int or a missing pixmap
    /// changes nothing.
    void resize(int width, int height, int mode);
    /// Swaps the first and third channel of every pixel of a 2D texture (the others are warned
    /// about). No upload request.
    void convertFrom_RGB_To_BGR();

private:
    // Converts `count` pixels between two known formats into a pixmap that holds them.
    static void _convertPixels(const void* src, int srcFormat, void* dst, int dstFormat, int count);
    int convertPixmap(int from, int to, const char* missingSourceMessage);
    void* currentPixmap() const;
    klTextureContext* newMapContext(int pixelFormat, const char* notTwoDMessage) const;
    void reverse(bool rows);
    void flip(int face, bool rows);
    void requestUpload() { m_texture_context.m_updateHardwareTexture = 1; }
};

/// A texture in its tracked-heap block, naming the calling line.
#define KL_CREATE_TEXTURE_BLOCK() klTexture::_createInTrackedBlock(__FILE__, __LINE__)
#define KL_DESTROY_TEXTURE_BLOCK(texture) klTexture::_destroyTrackedBlock((texture), __FILE__, __LINE__)
