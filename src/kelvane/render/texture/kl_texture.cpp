/*
 * Manages a texture's lifetime, names, pixel transfer and settings, nearly all of it as changes to
 * the one m_texture_context. Images enter through loadFromMemory or loadCubeMapFaceFromMemory,
 * which check the descriptor first and give up the texture's old description only once the new
 * memory is there, and they leave through fillMTD as a copy. The order of steps in the loaders
 * matters, because a refused load must leave the texture as it was.
 */
#include <kelvane/render/texture/kl_texture.h>

#include <kelvane/kernel/kl_exception.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

namespace {

klTraceManager* trace()
{
    return klTraceManager::getInstance();
}

void setFlag(klBitset32& flags, int bit, int state)
{
    if (state == 1)
        flags.set(bit);
    else
        flags.clear(bit);
}

// Appends `part` to the terminated text in `target`, cut to the field.
template <std::size_t N> void appendName(char (&target)[N], const char* part)
{
    // The target must already hold a terminated string, which is why clearNames runs before the
    // first append. The room passed on counts the terminator: 10 characters in a field of 256
    // leave 246.
    const std::size_t length = std::strlen(target);
    klCopyBounded(target + length, N - length, part);
}

void clearNames(klTextureContext& ctx)
{
    ctx.m_filename[0] = '\0';
    ctx.m_fullFilename[0] = '\0';
    ctx.m_textureName[0] = '\0';
}

// The bytes of the descriptor's pixmap, or -1 when its format or size is refused.
int descriptorBytes(const klMemoryTextureDescriptor& mtd)
{
    return klTextureContext::_pixmapBytes(mtd.pixelFormat, mtd.width, mtd.height);
}

// Returns true, after logging under the caller's method name, when the image must not be used.
// Once it returns false, descriptorBytes is known not to be negative, so loadFromMemory can cast
// it to size_t; a cast -1 would become a huge copy length.
bool refuseDescriptor(const klMemoryTextureDescriptor& mtd, const char* method)
{
    if (descriptorBytes(mtd) >= 0)
        return false;
    trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klTexture::%s(): refused MTD of [%d x %d] pixels of pixel format [%d].", method, mtd.width,
        mtd.height, mtd.pixelFormat);
    return true;
}

// What a 2D load changes in the context before it may need undoing.
struct klPixelShape {
    int type;
    int pixelFormat;
    int width;
    int height;
    int compressedSize;
};

klPixelShape shapeOf(const klTextureContext& ctx)
{
    return {ctx.m_textureType, ctx.m_pixelFormat, ctx.m_width, ctx.m_height, ctx.m_compressedSize};
}

// Restores these five fields and nothing else. The names, the compression code and the flags are
// not covered, so loadFromMemory touches those only after the allocation has succeeded.
void setShape(klTextureContext& ctx, const klPixelShape& shape)
{
    ctx.m_textureType = shape.type;
    ctx.m_pixelFormat = shape.pixelFormat;
    ctx.m_width = shape.width;
    ctx.m_height = shape.height;
    ctx.m_compressedSize = shape.compressedSize;
}

bool holdsAnyFace(const klTextureContext& ctx)
{
    return std::any_of(std::begin(ctx.m_pRgbByteFace), std::end(ctx.m_pRgbByteFace),
        [](const klByte* face) { return face != nullptr; });
}

} // namespace

// Construction and lifetime --------------------------------------------------------------------

klTexture::klTexture()
    : m_ownerSceneId(-1)
    , m_binaryAlphaMapColor(0.0f, 0.0f, 0.0f, 0.0f)
    , m_refCounter(0)
    , m_checkerMask(8)
{
    constructObject();
}

klTexture::~klTexture()
{
    destroyObject();
}

klTexture* klTexture::_createInTrackedBlock(const char* file, int line)
{
    void* block = klLLKMA::heap_alloc(static_cast<int>(sizeof(klTexture)), file, line);
    if (block == nullptr)
        return nullptr;
    try {
        // Constructs in place, so the object must never meet a plain `delete`;
        // _destroyTrackedBlock is its counterpart.
        return new (block) klTexture();
    } catch (const std::bad_alloc&) {
        // The noise allocates its tables; failing memory gives no texture, not an exception.
        klLLKMA::heap_free(block, file, line);
        return nullptr;
    }
}

void klTexture::_destroyTrackedBlock(klTexture* texture, const char* file, int line)
{
    if (texture == nullptr)
        return;
    // The destructor has to run first: it releases the pixel memory through pointers that live
    // inside the block freed next.
    texture->~klTexture();
    klLLKMA::heap_free(texture, file, line);
}

void klTexture::constructObject()
{
    m_ownerSceneId = -1;
    m_refCounter = 0;
    m_creationFlags.clearAll();
    m_binaryAlphaMapColor.set(0.0f, 0.0f, 0.0f, 0.0f);
    // The context's constructor must have set m_tid by now, as the name is built from it: id 7
    // gives "klTexture_7".
    std::snprintf(m_texture_context.m_textureName, sizeof m_texture_context.m_textureName, "klTexture_%d",
        m_texture_context.m_tid);
    // This also frees any pixels, so calling constructObject on a texture in use drops its image.
    _setMemAllocPolicy(KL_TEXTURE_MEMORY_HEAP);
    m_checkerMask = 8;
}

void klTexture::_destroy()
{
    // The counter is not consulted: the pixels go even while references are counted, so holders
    // must have let go beforehand.
    m_texture_context.freeMemory();
    m_refCounter = 0;
}

void klTexture::_setMemAllocPolicy(int policy)
{
    // Freed before the policy changes, so that freeMemory still sees the policy under which the
    // pixels were allocated.
    m_texture_context.freeMemory();
    m_texture_context.m_memAllocPolicy = policy;
}

void klTexture::_create(const klTextureContext* src)
{
    m_texture_context.copy(src, KL_TEXTURE_COPY_PARAMETERS | KL_TEXTURE_COPY_PIXELS);
}

// Names ----------------------------------------------------------------------------------------

void klTexture::updateTextureContextFilename(const char* path)
{
    klTextureContext& ctx = m_texture_context;
    clearNames(ctx);
    if (path == nullptr)
        return;
    char drive[KL_MAX_DRIVE];
    char dir[KL_MAX_DIR];
    char name[KL_MAX_FNAME];
    char ext[KL_MAX_EXT];
    klSplitPath(path, drive, dir, name, ext);
    // The parts are joined without adding separators, since the folder keeps its slashes and the
    // extension its dot. "C:\tex\brick.png" gives itself as full name, "brick.png" as file name
    // and "brick" as texture name.
    for (const char* part : {drive, dir, name, ext})
        appendName(ctx.m_fullFilename, part);
    appendName(ctx.m_filename, name);
    appendName(ctx.m_filename, ext);
    klCopyName(ctx.m_textureName, name);
}

void klTexture::setTextureName(const char* name)
{
    if (name != nullptr)
        klCopyName(m_texture_context.m_textureName, name);
}

// Pixels in and out ----------------------------------------------------------------------------

int klTexture::loadFromMemory(const klMemoryTextureDescriptor* mtd)
{
    if (mtd == nullptr || mtd->pixmap == nullptr) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTexture::loadFromMemory(): Invalid MTD pointer or invalid MTD pixmap pointer.");
        return 0;
    }
    if (refuseDescriptor(*mtd, "loadFromMemory"))
        return 0;

    klTextureContext& ctx = m_texture_context;
    // allocMemory takes no arguments and works from the context, so the new shape has to be stored
    // before the call; this copy is what a failed allocation puts back.
    const klPixelShape before = shapeOf(ctx);
    // Loaded pixels replace any compressed image the texture held.
    setShape(ctx, {KL_TEXTURE_2D, mtd->pixelFormat, mtd->width, mtd->height, 0});
    if (!ctx.allocMemory()) {
        setShape(ctx, before);
        return 0;
    }
    // From here on the load cannot fail, so the marks of the old compressed image may go.
    ctx.m_compressionCode = KL_TEXTURE_COMPRESSION_NONE;
    for (int bit : {KL_TEXTURE_FLAG_COMPRESSED_DATA, KL_TEXTURE_FLAG_COMPRESSED_MIPMAPS,
             KL_TEXTURE_FLAG_DDS_MIPMAPS, KL_TEXTURE_FLAG_KLTC_MIPMAPS})
        ctx.m_flags.clear(bit);
    // An allocation may succeed without giving a pixmap, hence the test. A 4 x 2 image copies 24
    // bytes as RGB bytes and 128 as RGBA floats.
    if (ctx.m_pPixmap != nullptr)
        std::memcpy(ctx.m_pPixmap, mtd->pixmap, static_cast<std::size_t>(descriptorBytes(*mtd)));
    clearNames(ctx);
    return 1;
}

int klTexture::loadCubeMapFaceFromMemory(const klMemoryTextureDescriptor* mtd, int face)
{
    if (mtd == nullptr) {
        static constexpr const char* message = "klTexture::loadCubeMapFaceFromMemory(): Invalid MTD pointer.";
        trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "%s", message);
        throw klException(message, KL_EXCEPTION_NO_TEXTURE_DESCRIPTOR, __FILE__, __LINE__);
    }
    if (face < 0 || face >= KL_TEXTURE_CUBE_FACES || mtd->pixmap == nullptr) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTexture::loadCubeMapFaceFromMemory(): Invalid cube map face [%d] or invalid MTD pixmap "
            "pointer.",
            face);
        return 0;
    }
    if (refuseDescriptor(*mtd, "loadCubeMapFaceFromMemory"))
        return 0;

    klTextureContext& ctx = m_texture_context;
    // The first face fixes the size for the rest: after a 64 x 64 face, one of 32 x 32 is refused,
    // even for the same face index. A cube map without faces yet takes any size.
    const bool isCubeMap = ctx.m_textureType == KL_TEXTURE_CUBE_MAP;
    // The rendering core reads every face at the texture's one size.
    if (isCubeMap && holdsAnyFace(ctx) && (mtd->width != ctx.m_width || mtd->height != ctx.m_height)) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klTexture::loadCubeMapFaceFromMemory(): face [%d] of [%d x %d] pixels does not match the "
            "cube map's [%d x %d].",
            face, mtd->width, mtd->height, ctx.m_width, ctx.m_height);
        return 0;
    }

    // Cannot overflow, nor can count x 3 below: refuseDescriptor has accepted the image's byte
    // count as an int, and every known format takes at least 3 bytes a pixel.
    const int count = mtd->width * mtd->height;
    klByte* pixels = nullptr;
    if (count > 0) {
        // Allocated and filled before anything old is released, so running out of memory leaves
        // the texture intact. Zero pixels skip this and store a NULL face.
        pixels = static_cast<klByte*>(ctx._allocPixelBlock(count * 3));
        if (pixels == nullptr)
            return 0;
        _convertPixels(mtd->pixmap, mtd->pixelFormat, pixels, KL_RGB_BYTE_PIXEL_FORMAT, count);
    }
    // A cube map samples only its faces; 2D pixels left beside them would keep their old size
    // while the width and height become the faces'.
    if (!isCubeMap || !ctx.m_flags.isSet(KL_TEXTURE_FLAG_OWNS_MEMORY))
        ctx._dropPixelMemory();
    else
        ctx._freeTwoDMemory();
    // Loading a face again replaces it; its earlier block must be freed before the pointer is
    // overwritten.
    ctx._freePixelBlock(ctx.m_pRgbByteFace[face]);
    ctx.m_pRgbByteFace[face] = pixels;
    ctx.m_width = mtd->width;
    ctx.m_height = mtd->height;
    // Counts the pixels of one face, not of all six: 4096 for faces of 64 x 64.
    ctx.m_size = count;
    ctx.m_pixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    ctx.m_textureType = KL_TEXTURE_CUBE_MAP;
    // Together with the cube map type, this bit makes the next face load take the _freeTwoDMemory
    // branch and keep the faces loaded so far. Without it, each load would drop the others.
    ctx.m_flags.set(KL_TEXTURE_FLAG_OWNS_MEMORY);
    clearNames(ctx);
    return 1;
}

int klTexture::fillMTD(klMemoryTextureDescriptor* mtd) const
{
    const klTextureContext& ctx = m_texture_context;
    if (mtd == nullptr) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE, "klTexture::fillMTD(): Invalid MTD pointer.");
        return 0;
    }
    if (ctx.m_textureType != KL_TEXTURE_2D) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE | KL_TRACE_TO_MSG_BOX,
            "klTexture::fillMTD(): works with KL_TEXTURE_2D only.");
        return 0;
    }
    // m_size is already the pixel count, so it is passed as a single row: 8 pixels of RGB bytes
    // give 24. An unknown format gives a negative result.
    const int bytes = klTextureContext::_pixmapBytes(ctx.m_pixelFormat, ctx.m_size, 1);
    if (bytes < 0)
        return 0;
    const void* pixmap = currentPixmap();
    void* copy = nullptr;
    // The descriptor is first written after the copy exists, which keeps it untouched on failure.
    // Success without a pixmap leaves the old pointer in place, so a caller that must tell the two
    // apart sets it to NULL beforehand.
    if (pixmap != nullptr) {
        copy = KL_HEAP_ALLOC(bytes);
        if (copy == nullptr)
            return 0;
        std::memcpy(copy, pixmap, static_cast<std::size_t>(bytes));
        mtd->pixmap = copy;
    }
    mtd->width = ctx.m_width;
    mtd->height = ctx.m_height;
    mtd->pixelFormat = ctx.m_pixelFormat;
    return 1;
}

int klTexture::load(const char*, int)
{
    trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE | KL_TRACE_TO_MSG_BOX,
        "klTexture::load(): not available anymore. Use klTexture::loadFromMemory() or klTextureManager "
        "instead.");
    return 0;
}

int klTexture::save(const char*)
{
    trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE | KL_TRACE_TO_MSG_BOX,
        "klTexture::save(): not available anymore. Use the klTextureManager instead.");
    return 0;
}

int klTexture::saveBufferToFile(const char*, const unsigned char*, int, int)
{
    trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE | KL_TRACE_TO_MSG_BOX,
        "klTexture::saveBufferToFile(): not available anymore. Use the klTextureManager instead.");
    return 0;
}

int klTexture::copy(const klTexture*, int)
{
    trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE | KL_TRACE_TO_MSG_BOX,
        "klTexture::copy(): not available anymore.");
    return 0;
}

// Counter, accessors and flags -----------------------------------------------------------------

void klTexture::_decReferenceCounter()
{
    // An unmatched release stays at 0 instead of going negative. Reaching 0 destroys nothing here;
    // it only makes _isTextureUsed return 0.
    if (m_refCounter > 0)
        --m_refCounter;
}

void klTexture::setTexGenPlaneEquation(int plane, float a, float b, float c, float d)
{
    if (plane < 0 || plane > 3)
        return;
    float* equation = m_texture_context.m_texGenPlanes[plane];
    equation[0] = a;
    equation[1] = b;
    equation[2] = c;
    equation[3] = d;
}

void klTexture::setTransformationMatrix(const klMatrix4* matrix)
{
    // Storing a matrix does not switch it on; setUseTransformationMatrixState does that
    // separately.
    if (matrix != nullptr)
        m_texture_context.m_textureMatrix = *matrix;
}

void klTexture::getTransformationMatrix(klMatrix4* out) const
{
    if (out != nullptr)
        *out = m_texture_context.m_textureMatrix;
}

void klTexture::useHardwareCompressionState(int state)
{
    // Only the flag changes: this call makes no upload request.
    setFlag(m_texture_context.m_flags, KL_TEXTURE_FLAG_HW_COMPRESSION, state);
}

void klTexture::destroyPixmapBuffersAfterUploadState(int state)
{
    setFlag(m_texture_context.m_flags, KL_TEXTURE_FLAG_RELEASE_AFTER_UPLOAD, state);
}

void klTexture::setOpacityMapCreationState(int state)
{
    setFlag(m_creationFlags, KL_TEXTURE_CREATE_OPACITY_MAP, state);
}

void klTexture::setBinaryAlphaMapCreationState(int state)
{
    // This bit lives in m_creationFlags, not in the context's flags, where the same number 1 means
    // hardware compression. Setting it does not clear the opacity map bit, and alpha already in
    // the pixmap stays as it is.
    setFlag(m_creationFlags, KL_TEXTURE_CREATE_BINARY_ALPHA_MAP, state);
}
