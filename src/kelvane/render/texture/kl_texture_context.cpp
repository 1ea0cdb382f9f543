/*
 * Takes, releases and duplicates the pixel memory of one texture record, either 2D buffers or six
 * cube faces. allocMemory checks sizes first, obtains new blocks next, and only then drops the old
 * ones and stores pointers, so a refusal changes nothing. Every release passes through the
 * ownership bit in m_flags and the memory policy in force, so both must still describe the held
 * blocks when freeMemory runs. copy validates its source up front, then moves parameters before
 * pixels, because the pixel step allocates from this context's own fields.
 */
#include <kelvane/render/texture/kl_texture_context.h>

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

// The pixel count of a width and height, or -1 when either is negative or the count overflows.
int pixelCount(int width, int height)
{
    if (width < 0 || height < 0)
        return -1;
    // The product is formed in 64 bits because two ints can overflow one: 50000 x 50000 is
    // 2,500,000,000, above INT_MAX (2,147,483,647), and yields -1.
    const std::int64_t count = std::int64_t {width} * height;
    return count > INT_MAX ? -1 : static_cast<int>(count);
}

// The message carries the pixel format because allocMemory also ends up here for a 2D format that
// _bytesPerPixel does not know, not just for a bad width or height.
void logRefusedSize(const klTextureContext& ctx)
{
    klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klTextureContext::allocMemory(): refused [%d x %d] pixels of pixel format [%d].", ctx.m_width,
        ctx.m_height, ctx.m_pixelFormat);
}

// Whether `allocMemory` would refuse the size of a context of these parameters (the byte count of
// the 2D pixmap, or of an RGB cube face, beyond an int, or a negative width or height).
bool sizeRefused(const klTextureContext& ctx)
{
    // These tests mirror the ones in allocMemory and allocCubeMap. A limit changed there must
    // change here too, or copy could take over parameters that allocMemory then refuses.
    if (pixelCount(ctx.m_width, ctx.m_height) < 0)
        return true;
    if (ctx.m_textureType == KL_TEXTURE_2D && ctx.m_compressedSize < 1)
        return klTextureContext::_pixmapBytes(ctx.m_pixelFormat, ctx.m_width, ctx.m_height) < 0;
    // The RGB size is checked even if the source's faces are compressed: copyParameters leaves the
    // face sizes behind, so the destination may need RGB faces.
    if (ctx.m_textureType == KL_TEXTURE_CUBE_MAP)
        return klTextureContext::_pixmapBytes(KL_RGB_BYTE_PIXEL_FORMAT, ctx.m_width, ctx.m_height) < 0;
    return false;
}

// Whether the pixels a context holds would no longer fit once it takes `src`'s parameters.
bool pixelShapeDiffers(const klTextureContext& ctx, const klTextureContext& src)
{
    // The compressed size counts as shape because for a 2D texture it decides whether allocMemory
    // fills m_pCompressedData or a format pixmap.
    return ctx.m_textureType != src.m_textureType || ctx.m_pixelFormat != src.m_pixelFormat
        || ctx.m_width != src.m_width || ctx.m_height != src.m_height || ctx.m_size != src.m_size
        || ctx.m_compressedSize != src.m_compressedSize;
}

void logOutOfMemory(int bytes)
{
    klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klTextureContext::allocMemory(): out of memory for [%d] bytes.", bytes);
}

} // namespace

// Width, height and compressed size start at 0, so allocMemory on a fresh context succeeds without
// taking a block.
klTextureContext::klTextureContext()
    : m_filename {}
    , m_fullFilename {}
    , m_textureName {}
    , m_pixelFormat(KL_RGBA_FLOAT_PIXEL_FORMAT)
    , m_compressionCode(KL_TEXTURE_COMPRESSION_NONE)
    , m_size(0)
    , m_width(0)
    , m_height(0)
    , m_coreWord262(0)
    , m_compressedSize(0)
    , m_coreWords264 {}
    , m_compressedWidth(0)
    , m_compressedHeight(0)
    , m_coreWord269(0)
    , m_tid(klGlobalIdGenerator())
    , m_coreWord271(0)
    , m_coreWord272(-1)
    , m_addressingMode(0)
    , m_filteringMode(1)
    , m_texCoordGenMode(0)
    , m_textureFunction(0)
    , m_anisotropy(1.0f)
    , m_loadedOnBoard(0)
    , m_mipmapLevels(0)
    , m_textureType(KL_TEXTURE_2D)
    , m_coreWord281(0)
    , m_envColor(1.0f, 1.0f, 1.0f, 1.0f)
    , m_texGenPlanes {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}
    , m_coreWord302(1)
    , m_updateHardwareTexture(0)
    , m_memAllocPolicy(KL_TEXTURE_MEMORY_HEAP)
    , m_pPixmap(nullptr)
    , m_pRgbBytePixmap(nullptr)
    , m_pRgbaBytePixmap(nullptr)
    , m_pRgbaFloatPixmap(nullptr)
    , m_pCompressedData(nullptr)
    , m_cubeMapSize(32)
    , m_compressedFaceSize {}
    , m_pRgbByteFace {}
    , m_pCompressedFace {}
    , m_cubeMapFace(0)
    , m_coreWords330 {}
    , m_useTextureMatrix(0)
{
    // Ownership is on from the start, while all pointers are still null; releasing such a context
    // is harmless because null blocks are ignored.
    m_flags.set(KL_TEXTURE_FLAG_OWNS_MEMORY);
}

klTextureContext::~klTextureContext()
{
    freeMemory();
}

// The 0 for an unknown format is what _pixmapBytes and copy test for. A new format also needs a
// case in _getFormatPixmap and _setFormatPixmap, and its pointer must be released in
// _freeTwoDMemory and cleared in forgetPixelPointers.
int klTextureContext::_bytesPerPixel(int pixelFormat)
{
    switch (pixelFormat) {
    case KL_RGBA_FLOAT_PIXEL_FORMAT:
        return 16;
    case KL_RGB_BYTE_PIXEL_FORMAT:
        return 3;
    case KL_RGBA_BYTE_PIXEL_FORMAT:
        return 4;
    default:
        return 0;
    }
}

int klTextureContext::_pixmapBytes(int pixelFormat, int width, int height)
{
    const int count = pixelCount(width, height);
    const int pixelBytes = _bytesPerPixel(pixelFormat);
    // Dividing the limit avoids overflowing the product, and the zero test must come before the
    // division. For example, 20000 x 20000 is 400,000,000 pixels: RGB bytes fit (limit
    // 715,827,882), but float RGBA does not (limit 134,217,727).
    if (count < 0 || pixelBytes == 0 || count > INT_MAX / pixelBytes)
        return -1;
    return count * pixelBytes;
}

void* klTextureContext::_allocPixelBlock(int bytes)
{
    if (m_memAllocPolicy == KL_TEXTURE_MEMORY_HEAP)
        return KL_HEAP_ALLOC(bytes);
    return klLLKMA::virtual_alloc(bytes, __FILE__, __LINE__);
}

void klTextureContext::_freePixelBlock(void* block)
{
    // This must be the same test as in _allocPixelBlock. The block itself does not record its
    // allocator, so changing m_memAllocPolicy while blocks are held would send them to the wrong
    // release function.
    if (m_memAllocPolicy == KL_TEXTURE_MEMORY_HEAP)
        KL_HEAP_FREE(block);
    else
        klLLKMA::virtual_free(block, __FILE__, __LINE__);
}

void* klTextureContext::_getFormatPixmap(int pixelFormat) const
{
    switch (pixelFormat) {
    case KL_RGBA_FLOAT_PIXEL_FORMAT:
        return m_pRgbaFloatPixmap;
    case KL_RGB_BYTE_PIXEL_FORMAT:
        return m_pRgbBytePixmap;
    case KL_RGBA_BYTE_PIXEL_FORMAT:
        return m_pRgbaBytePixmap;
    default:
        return nullptr;
    }
}

void klTextureContext::_setFormatPixmap(int pixelFormat, void* pixmap)
{
    switch (pixelFormat) {
    case KL_RGBA_FLOAT_PIXEL_FORMAT:
        m_pRgbaFloatPixmap = static_cast<float*>(pixmap);
        break;
    case KL_RGB_BYTE_PIXEL_FORMAT:
        m_pRgbBytePixmap = static_cast<klByte*>(pixmap);
        break;
    case KL_RGBA_BYTE_PIXEL_FORMAT:
        m_pRgbaBytePixmap = static_cast<klByte*>(pixmap);
        break;
    default:
        break;
    }
}

void klTextureContext::_freeTwoDMemory()
{
    if (!m_flags.isSet(KL_TEXTURE_FLAG_OWNS_MEMORY))
        return;
    // m_pPixmap is not released by itself: allocMemory makes it an alias of one of these four
    // buffers, so freeing it too would release the same block twice.
    _freePixelBlock(m_pRgbaFloatPixmap);
    _freePixelBlock(m_pRgbaBytePixmap);
    _freePixelBlock(m_pRgbBytePixmap);
    _freePixelBlock(m_pCompressedData);
    m_pRgbaFloatPixmap = nullptr;
    m_pRgbaBytePixmap = nullptr;
    m_pRgbBytePixmap = nullptr;
    m_pCompressedData = nullptr;
    m_pPixmap = nullptr;
}

void klTextureContext::freeMemory()
{
    if (!m_flags.isSet(KL_TEXTURE_FLAG_OWNS_MEMORY))
        return;
    _freeTwoDMemory();
    for (int face = 0; face < KL_TEXTURE_CUBE_FACES; ++face) {
        _freePixelBlock(m_pRgbByteFace[face]);
        _freePixelBlock(m_pCompressedFace[face]);
    }
    forgetPixelPointers();
}

// Clears pointers without releasing anything, so the blocks must already be released or belong to
// someone else.
void klTextureContext::forgetPixelPointers()
{
    m_pRgbaFloatPixmap = nullptr;
    m_pRgbaBytePixmap = nullptr;
    m_pRgbBytePixmap = nullptr;
    m_pCompressedData = nullptr;
    std::fill(std::begin(m_pRgbByteFace), std::end(m_pRgbByteFace), nullptr);
    std::fill(std::begin(m_pCompressedFace), std::end(m_pCompressedFace), nullptr);
    m_pPixmap = nullptr;
}

// The six face blocks of a cube map, all taken before anything is released so that a refusal
// leaves the old faces in place. Returns 1 (no face may be needed), or 0 when refused.
int klTextureContext::allocCubeMap(void* (&faces)[KL_TEXTURE_CUBE_FACES], bool& compressed)
{
    // One compressed face makes the whole cube compressed. With sizes {8192, 0, 0, 0, 0, 0}, face
    // 0 gets 8192 bytes and the other five stay null instead of becoming RGB faces.
    compressed = std::any_of(
        std::begin(m_compressedFaceSize), std::end(m_compressedFaceSize), [](int size) { return size > 0; });
    const int rgbBytes = _pixmapBytes(KL_RGB_BYTE_PIXEL_FORMAT, m_width, m_height);
    if (!compressed && rgbBytes < 0) {
        logRefusedSize(*this);
        return 0;
    }
    for (int face = 0; face < KL_TEXTURE_CUBE_FACES; ++face) {
        const int bytes = compressed ? m_compressedFaceSize[face] : rgbBytes;
        if (bytes <= 0)
            continue;
        faces[face] = _allocPixelBlock(bytes);
        if (faces[face] == nullptr) {
            logOutOfMemory(bytes);
            // Undoes the faces taken before the failure. The caller must pass an array of nulls,
            // since entries not reached yet go through the release as well.
            std::for_each(
                std::begin(faces), std::end(faces), [this](void* block) { _freePixelBlock(block); });
            return 0;
        }
    }
    return 1;
}

void klTextureContext::_dropPixelMemory()
{
    // freeMemory returns early when the buffers are not owned and leaves their pointers set, hence
    // the separate clearing afterwards.
    freeMemory();
    forgetPixelPointers();
}

int klTextureContext::allocMemory()
{
    const int size = pixelCount(m_width, m_height);
    if (size < 0) {
        logRefusedSize(*this);
        return 0;
    }

    if (m_textureType == KL_TEXTURE_2D) {
        const bool compressed = m_compressedSize >= 1;
        // A compressed size takes precedence, so the pixel format is not consulted at all in that
        // case. A 0 x 0 pixmap gives 0 bytes: no block is taken, yet the old memory is still
        // dropped below.
        const int bytes = compressed ? m_compressedSize : _pixmapBytes(m_pixelFormat, m_width, m_height);
        if (bytes < 0) {
            logRefusedSize(*this);
            return 0;
        }
        void* block = nullptr;
        if (bytes > 0) {
            // The new block is taken while the old one is still held. This keeps the old pixels on
            // failure, at the cost of both being in memory for a moment.
            block = _allocPixelBlock(bytes);
            if (block == nullptr) {
                logOutOfMemory(bytes);
                return 0;
            }
        }
        _dropPixelMemory();
        if (compressed)
            m_pCompressedData = static_cast<klByte*>(block);
        else
            _setFormatPixmap(m_pixelFormat, block);
        m_pPixmap = block;
    } else if (m_textureType == KL_TEXTURE_CUBE_MAP) {
        void* faces[KL_TEXTURE_CUBE_FACES] = {};
        bool compressed = false;
        if (!allocCubeMap(faces, compressed))
            return 0;
        _dropPixelMemory();
        // Just one of the two face arrays is filled; the other stays null after the drop above.
        for (int face = 0; face < KL_TEXTURE_CUBE_FACES; ++face)
            (compressed ? m_pCompressedFace : m_pRgbByteFace)[face] = static_cast<klByte*>(faces[face]);
    } else {
        _dropPixelMemory();
        m_size = size;
        return 1;
    }
    // Stored only after every refusal has been passed, so a failed call keeps the old m_size.
    m_size = size;
    // The buffers now come from this context's own policy, so it owns them even if the previous
    // ones were foreign.
    m_flags.set(KL_TEXTURE_FLAG_OWNS_MEMORY);
    return 1;
}

void klTextureContext::copy(const klTextureContext* src, int mask)
{
    // Copying onto itself has to stop here, because copyPixels releases this context's memory
    // before it reads the source.
    if (src == nullptr || src == this)
        return;
    if (_bytesPerPixel(src->m_pixelFormat) == 0) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureContext::copy(): unknown pixel format [%d]. Copy refused.", src->m_pixelFormat);
        return;
    }
    if (sizeRefused(*src)) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTextureContext::copy(): refused [%d x %d] pixels of pixel format [%d]. Copy refused.",
            src->m_width, src->m_height, src->m_pixelFormat);
        return;
    }
    if (mask & KL_TEXTURE_COPY_PARAMETERS) {
        // Pixels of the old type, format or size would be read at the new one: they go first,
        // by this context's own flag and policy, before the source's replace them.
        if (pixelShapeDiffers(*this, *src))
            freeMemory();
        copyParameters(*src);
    }
    // The bit is read after copyParameters, which has overwritten m_flags, so with both mask bits
    // set it is the source's ownership bit that decides.
    if ((mask & KL_TEXTURE_COPY_PIXELS) && m_flags.isSet(KL_TEXTURE_FLAG_OWNS_MEMORY))
        copyPixels(*src);
}

void klTextureContext::copyParameters(const klTextureContext& src)
{
    m_flags = src.m_flags;
    klCopyName(m_filename, src.m_filename);
    // Only the first 256 characters of the full name travel, always terminated.
    klCopyBounded(m_fullFilename, KL_TEXTURE_NAME_SIZE + 1, src.m_fullFilename);
    klCopyName(m_textureName, src.m_textureName);
    m_pixelFormat = src.m_pixelFormat;
    m_compressionCode = src.m_compressionCode;
    // m_memAllocPolicy is deliberately absent from this list: pixels of an unchanged shape stay
    // held and must go back by their own policy. copyPixels adopts the source's policy once they
    // are released.
    m_size = src.m_size;
    m_width = src.m_width;
    m_height = src.m_height;
    m_coreWord262 = src.m_coreWord262;
    m_compressedSize = src.m_compressedSize;
    std::copy(std::begin(src.m_coreWords264), std::end(src.m_coreWords264), m_coreWords264);
    m_coreWord271 = src.m_coreWord271;
    m_addressingMode = src.m_addressingMode;
    m_filteringMode = src.m_filteringMode;
    m_texCoordGenMode = src.m_texCoordGenMode;
    m_textureFunction = src.m_textureFunction;
    m_anisotropy = src.m_anisotropy;
    m_mipmapLevels = src.m_mipmapLevels;
    m_textureType = src.m_textureType;
    m_coreWord281 = src.m_coreWord281;
    m_envColor = src.m_envColor;
    std::memcpy(m_texGenPlanes, src.m_texGenPlanes, sizeof m_texGenPlanes);
    m_coreWord302 = src.m_coreWord302;
    m_updateHardwareTexture = src.m_updateHardwareTexture;
    m_cubeMapSize = src.m_cubeMapSize;
    m_textureMatrix = src.m_textureMatrix;
    m_useTextureMatrix = src.m_useTextureMatrix;
}

void klTextureContext::copyPixels(const klTextureContext& src)
{
    // The memory held so far goes back by the policy it came from, before the source's applies.
    freeMemory();
    m_memAllocPolicy = src.m_memAllocPolicy;
    // If allocation fails here the context stays without pixels, since the old ones are already
    // gone.
    if (!allocMemory() || m_textureType != KL_TEXTURE_2D)
        return;

    const void* from = nullptr;
    void* to = nullptr;
    int bytes = 0;
    if (src.m_pCompressedData != nullptr && src.m_compressedSize > 0) {
        from = src.m_pCompressedData;
        to = m_pCompressedData;
        bytes = src.m_compressedSize;
        // With only the pixel mask bit set, this context keeps its own compressed size, which may
        // differ. The new block then stays zero-filled rather than being overrun or partly filled.
        if (bytes != m_compressedSize)
            return;
    } else {
        from = src._getFormatPixmap(m_pixelFormat);
        to = _getFormatPixmap(m_pixelFormat);
        // Passing m_size as a width with height 1 gives the bytes of the whole pixmap: 4096 RGBA
        // byte pixels make 16384.
        bytes = _pixmapBytes(m_pixelFormat, m_size, 1);
        if (src.m_pixelFormat != m_pixelFormat || src.m_size != m_size)
            return;
    }
    // Either pointer can be null: the source may hold no pixmap, or this context may have
    // allocated compressed data instead of a format pixmap.
    if (from != nullptr && to != nullptr && bytes > 0)
        std::memcpy(to, from, static_cast<std::size_t>(bytes));
}
