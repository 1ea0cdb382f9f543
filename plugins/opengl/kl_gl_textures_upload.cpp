/*
 * Moves texture images into the driver and keeps one entry per kernel texture id of what was sent.
 * bindAndLoad and reload get the entry from entryFor, bind its driver texture and call upload,
 * which picks a loader by texture type and by whether compressed data is present. For 2D textures
 * and ordinary cube maps, applyParameters then chooses filters from the level count the loader
 * stored, and afterUpload marks the entry and may free the pixels, so the order of these steps
 * matters. The other operations read, refill, measure or delete what the entries describe.
 */
#include "kl_gl_textures.h"

#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/render/texture/kl_texture_context.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kUnits = klGLStateCache::kMaxUnits;

void logRefused(const char* method, const klTextureContext& texture, const char* why)
{
    klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klRenderingCoreOpenGL::%s(): texture [%d] not uploaded: %s.", method, texture.m_tid, why);
}

bool isCubeType(int type)
{
    return type == KL_TEXTURE_CUBE_MAP || type == KL_TEXTURE_NORMALIZATION_CUBE_MAP;
}

int blockBytes(int compressionCode)
{
    // Every code but DXT1 counts as 16 bytes a block, so a code taken from a context has to pass
    // compressedFormatOf before its size means anything.
    return compressionCode == KL_TEXTURE_COMPRESSION_DXT1 ? 8 : 16;
}

GLenum compressedFormatOf(int compressionCode)
{
    switch (compressionCode) {
    case KL_TEXTURE_COMPRESSION_DXT1:
        return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    case KL_TEXTURE_COMPRESSION_DXT3:
        return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case KL_TEXTURE_COMPRESSION_DXT5:
        return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    default:
        // 0 stands for a code without a driver format; the compressed loaders test for it before
        // they send anything.
        return 0;
    }
}

std::uint32_t compressedLevelBytes(int width, int height, int compressionCode)
{
    // Sides are rounded up to whole blocks of 4 x 4 texels: 5 x 3 takes 2 x 1 blocks, 16 bytes in
    // DXT1 and 32 in DXT5. Even a 1 x 1 level fills one block.
    const auto blocks = static_cast<std::uint32_t>((std::max(width, 1) + 3) / 4)
        * static_cast<std::uint32_t>((std::max(height, 1) + 3) / 4);
    return blocks * static_cast<std::uint32_t>(blockBytes(compressionCode));
}

int fullChainLevels(int width, int height)
{
    int levels = 1;
    // The longer side decides: 256 x 64 runs 256, 128 and so on to 1, which is 9 levels; 5 x 3
    // runs 5, 2, 1, which is 3.
    for (int side = std::max(width, height); side > 1; side /= 2)
        ++levels;
    return levels;
}

// The levels an upload makes: as many as the context names, else the whole chain when mipmaps
// filter it, else level 0 alone.
int wantedLevels(const klTextureContext& texture, int width, int height)
{
    const int chain = fullChainLevels(width, height);
    // A stated count beyond the chain is cut to it: 20 for a 256 x 256 texture becomes 9.
    if (texture.m_mipmapLevels > 0)
        return std::min(texture.m_mipmapLevels, chain);
    return texture.m_filteringMode == KL_GL_FILTERING_MIPMAPS ? chain : 1;
}

// One level of pixels as bytes, 3 or 4 to a texel, row 0 the bottom row.
struct Image {
    // Filled only when pixels were converted or scaled here; otherwise `pixels` points at memory
    // held elsewhere, which has to last until the upload ends. Moving an Image takes the buffer
    // along and the pointer stays right. A copy still points into its source's buffer, so the
    // source has to outlive it.
    std::vector<klByte> owned;
    const klByte* pixels = nullptr;
    int width = 0;
    int height = 0;
    int channels = 0;
};

// The 2D pixmap of the context as bytes; float pixels are clamped to 0..1 and rounded.
bool pixmapImage(const klTextureContext& texture, Image& image)
{
    image.width = texture.m_width;
    image.height = texture.m_height;
    // Null pixels are not a failure: size and channels are still filled in, so that the caller can
    // make an empty texture. Only an unknown pixel format gives false.
    const void* pixmap = texture.m_pPixmap;
    switch (texture.m_pixelFormat) {
    case KL_RGB_BYTE_PIXEL_FORMAT:
        image.channels = 3;
        image.pixels = static_cast<const klByte*>(pixmap);
        return true;
    case KL_RGBA_BYTE_PIXEL_FORMAT:
        image.channels = 4;
        image.pixels = static_cast<const klByte*>(pixmap);
        return true;
    case KL_RGBA_FLOAT_PIXEL_FORMAT: {
        image.channels = 4;
        if (pixmap == nullptr)
            return true;
        const auto* floats = static_cast<const float*>(pixmap);
        const std::size_t count
            = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
        image.owned.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            // 1.5 is clamped to 1 and gives 255; 0.5 gives 127.5, which rounds to 128.
            const float value = std::clamp(floats[i], 0.0f, 1.0f);
            image.owned[i] = static_cast<klByte>(std::lround(value * 255.0f));
        }
        image.pixels = image.owned.data();
        return true;
    }
    default:
        return false;
    }
}

// The next mipmap level: each texel the mean of the 2 x 2 texels above it (the last row or
// column counting twice on odd sides).
Image halve(const Image& level)
{
    Image next;
    // A side of 1 stays 1, so 4 x 1 goes on to 2 x 1 and then 1 x 1.
    next.width = std::max(level.width / 2, 1);
    next.height = std::max(level.height / 2, 1);
    next.channels = level.channels;
    next.owned.resize(static_cast<std::size_t>(next.width) * static_cast<std::size_t>(next.height)
        * static_cast<std::size_t>(next.channels));
    const auto at = [&level](int x, int y, int c) {
        // The clamp keeps reads inside the level when a side is 1: the neighbour of column 0 would
        // be column 1, and column 0 is read again instead.
        x = std::min(x, level.width - 1);
        y = std::min(y, level.height - 1);
        return static_cast<int>(
            level.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(level.width)
                             + static_cast<std::size_t>(x))
                    * static_cast<std::size_t>(level.channels)
                + static_cast<std::size_t>(c)]);
    };
    klByte* out = next.owned.data();
    for (int y = 0; y < next.height; ++y)
        for (int x = 0; x < next.width; ++x)
            for (int c = 0; c < next.channels; ++c) {
                // Adding 2 before the division rounds to the nearest value: 10, 10, 11 and 11 sum
                // to 42, and 44 / 4 gives 11, where 42 / 4 would be cut to 10.
                const int sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c)
                    + at(2 * x + 1, 2 * y + 1, c);
                *out++ = static_cast<klByte>((sum + 2) / 4);
            }
    next.pixels = next.owned.data();
    return next;
}

GLenum pixelFormatOf(int channels)
{
    return channels == 3 ? GL_RGB : GL_RGBA;
}

GLenum plainFormatOf(int channels)
{
    return channels == 3 ? GL_RGB8 : GL_RGBA8;
}

// The compressed format and code an upload with compression uses for pixels of `channels`.
GLenum compressingFormatOf(int channels, int& code)
{
    code = channels == 3 ? KL_TEXTURE_COMPRESSION_DXT1 : KL_TEXTURE_COMPRESSION_DXT5;
    return compressedFormatOf(code);
}

// Uploads `levels` levels of `image` to `target` (a 2D target or one cube face); the bytes the
// driver keeps for them.
std::uint32_t uploadLevels(GLenum target, Image image, int levels, bool compress)
{
    // `image` is this function's own copy: the scaled levels replace it here, while the caller's
    // Image keeps the size of level 0 for its entry.
    int code = KL_TEXTURE_COMPRESSION_NONE;
    const GLenum internalFormat
        = compress ? compressingFormatOf(image.channels, code) : plainFormatOf(image.channels);
    std::uint32_t bytes = 0;
    for (int level = 0; level < levels; ++level) {
        // Each level is made from the one before it. halve has finished reading the old pixels
        // before the assignment lets them go.
        if (level > 0 && image.pixels != nullptr)
            image = halve(image);
        else if (level > 0) {
            // Without pixels only the sizes shrink; glTexImage2D with a null pointer then reserves
            // the level's storage and leaves its contents undefined.
            image.width = std::max(image.width / 2, 1);
            image.height = std::max(image.height / 2, 1);
        }
        glTexImage2D(target, level, static_cast<GLint>(internalFormat), image.width, image.height, 0,
            pixelFormatOf(image.channels), GL_UNSIGNED_BYTE, image.pixels);
        // Worked out from sizes and not asked of the driver: a plain texel counts 3 or 4 bytes,
        // compressed levels count whole blocks.
        bytes += compress ? compressedLevelBytes(image.width, image.height, code)
                          : static_cast<std::uint32_t>(image.width) * static_cast<std::uint32_t>(image.height)
                * static_cast<std::uint32_t>(image.channels);
    }
    return bytes;
}

// Pixel rows are packed without padding, whatever their width.
class TightUnpacking {
public:
    // A row of 5 RGB texels is 15 bytes. At GL's default alignment of 4 the driver would step 16
    // bytes a row, skewing the image and reading past its end.
    TightUnpacking() { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }
    // Sets GL's default of 4, not the value found before, so when two of these are nested the end
    // of the inner one also ends tight packing for the outer.
    ~TightUnpacking() { glPixelStorei(GL_UNPACK_ALIGNMENT, 4); }
    // A copy would run the destructor once more and could reset the alignment while rows are still
    // being sent.
    TightUnpacking(const TightUnpacking&) = delete;
    TightUnpacking& operator=(const TightUnpacking&) = delete;
};

GLint maxTextureSize()
{
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

GLint maxCubeMapSize()
{
    GLint size = 0;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &size);
    return size;
}

bool holdsCompressedTwoD(const klTextureContext& texture)
{
    return texture.m_pCompressedData != nullptr && texture.m_compressedSize > 0;
}

bool holdsCompressedFaces(const klTextureContext& texture)
{
    // One filled face is enough to choose the compressed loader, which then wants all six.
    for (int face = 0; face < KL_TEXTURE_CUBE_FACES; ++face)
        if (texture.m_pCompressedFace[face] != nullptr && texture.m_compressedFaceSize[face] > 0)
            return true;
    return false;
}

// The unit vector from the centre of the unit cube through (s, t) in -1..1 of face `face`,
// faces in the driver's order +X, -X, +Y, -Y, +Z, -Z.
void faceDirection(int face, float s, float t, float out[3])
{
    // The signs and axes mirror the way GL turns a direction into a face and (s, t), so that
    // looking up a vector lands on the texel holding that vector's unit form.
    switch (face) {
    case 0:
        out[0] = 1.0f, out[1] = -t, out[2] = -s;
        break;
    case 1:
        out[0] = -1.0f, out[1] = -t, out[2] = s;
        break;
    case 2:
        out[0] = s, out[1] = 1.0f, out[2] = t;
        break;
    case 3:
        out[0] = s, out[1] = -1.0f, out[2] = -t;
        break;
    case 4:
        out[0] = s, out[1] = -t, out[2] = 1.0f;
        break;
    default:
        out[0] = -s, out[1] = -t, out[2] = -1.0f;
        break;
    }
    // One component is 1 or -1, so the length is at least 1 and the division cannot meet zero.
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (int i = 0; i < 3; ++i)
        out[i] /= length;
}

std::vector<klByte> normalisationFace(int face, int size)
{
    std::vector<klByte> texels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3);
    klByte* out = texels.data();
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            float direction[3];
            // Taken at texel centres: with size 2 the columns lie at s = -0.5 and 0.5, and the
            // face's edges at -1 and 1 are not reached.
            const float s = (static_cast<float>(column) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
            const float t = (static_cast<float>(row) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
            faceDirection(face, s, t, direction);
            // Maps -1..1 to 0..255. With size 1, face 0 has the direction (1, 0, 0) and stores
            // 255, 128, 128, since 127.5 rounds up.
            for (float component : direction)
                *out++ = static_cast<klByte>(std::lround((component + 1.0f) * 0.5f * 255.0f));
        }
    return texels;
}

GLenum faceTarget(int face)
{
    // GL numbers the six face targets consecutively, starting with +X, so the index can be added.
    return GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face);
}

// With a cube map bound: the six faces of the normalization cube map, linear, clamped at the
// edges so that no vector wraps round to the opposite face. The bytes they take.
std::uint32_t uploadNormalisationFaces(int size)
{
    {
        const TightUnpacking unpacking;
        for (int face = 0; face < KL_TEXTURE_CUBE_FACES; ++face) {
            const std::vector<klByte> texels = normalisationFace(face, size);
            glTexImage2D(
                faceTarget(face), 0, GL_RGB8, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        }
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, 0);
    // With level 0 as the last one, the cube map is complete without mipmaps.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A side of 64 gives 64 x 64 x 3 x 6 = 73728 bytes.
    return static_cast<std::uint32_t>(size) * static_cast<std::uint32_t>(size) * 3 * KL_TEXTURE_CUBE_FACES;
}

// Bytes of `levels` plain levels from `width` x `height` down.
std::uint32_t plainChainBytes(int width, int height, int channels, int levels)
{
    // For example, 4 x 4 with 4 channels and 3 levels gives 64 + 16 + 4 = 84 bytes.
    std::uint32_t bytes = 0;
    for (int level = 0; level < levels; ++level) {
        bytes += static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height)
            * static_cast<std::uint32_t>(channels);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return bytes;
}

} // namespace

klGLTextures::Texture* klGLTextures::find(const klTextureContext* texture)
{
    if (texture == nullptr)
        return nullptr;
    // The search goes by id alone, so an entry may belong to another context with the same id;
    // callers for which that matters compare entry->context as well.
    const auto known = m_textures.find(texture->m_tid);
    return known != m_textures.end() ? &known->second : nullptr;
}

const klGLTextures::Texture* klGLTextures::find(const klTextureContext* texture) const
{
    if (texture == nullptr)
        return nullptr;
    const auto known = m_textures.find(texture->m_tid);
    return known != m_textures.end() ? &known->second : nullptr;
}

klGLTextures::Texture& klGLTextures::entryFor(klGLStateCache& state, klTextureContext* texture)
{
    // A new id gets a blank entry. References into an unordered_map survive later insertions, so
    // the caller can hold this one throughout the upload.
    Texture& entry = m_textures[texture->m_tid];
    const GLenum target = isCubeType(texture->m_textureType) ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    // A context that changed its type needs a driver texture of the other target.
    if (entry.name != 0 && entry.target != target) {
        const GLuint name = entry.name;
        glDeleteTextures(1, &name);
        // GL unbinds a deleted texture and may hand out its name again, so the cache has to be
        // told; a new texture under the old name must not pass for one already bound.
        state.textureDeleted(name);
        // Upload state, sizes and sent parameters belonged to the deleted texture, so all return
        // to their starting values.
        entry = Texture {};
    }
    if (entry.name == 0) {
        glGenTextures(1, &entry.name);
        entry.target = target;
    }
    // The loaders read pixels and settings through this pointer, so it has to name the present
    // context before upload runs.
    entry.context = texture;
    return entry;
}

GLuint klGLTextures::bindAndLoad(klGLStateCache& state, int unit, klTextureContext* texture)
{
    if (texture == nullptr || unit < 0 || unit >= kUnits)
        return 0;
    Texture* known = find(texture);
    // A failed upload is not repeated on every use; it waits for m_updateHardwareTexture. Another
    // context under the same id uploads at once. The null test has to stay first, as the tests
    // after it read through `known`.
    const bool needsUpload = known == nullptr || (!known->uploaded && !known->failed)
        || known->context != texture || texture->m_updateHardwareTexture == 1;
    // An earlier failure without a new request: nothing is bound, and useOnUnit switches the unit
    // off on this 0.
    if (!needsUpload && !known->uploaded)
        return 0;
    if (!needsUpload) {
        // Bound first, because applyParameters changes whichever texture the target has bound.
        state.bindTexture(unit, known->target, known->name);
        if (parametersChanged(*known))
            applyParameters(*known);
        return known->name;
    }
    Texture& entry = entryFor(state, texture);
    state.bindTexture(unit, entry.target, entry.name);
    // When a repeated upload fails, the earlier image is still there and its name is returned; 0
    // is left for a texture that has no image.
    if (!upload(entry) && !entry.uploaded)
        return 0;
    return entry.name;
}

GLuint klGLTextures::reload(klGLStateCache& state, int unit, klTextureContext* texture)
{
    if (texture == nullptr || unit < 0 || unit >= kUnits)
        return 0;
    // No test for need here, unlike in bindAndLoad: an upload that failed before is tried again as
    // well.
    Texture& entry = entryFor(state, texture);
    state.bindTexture(unit, entry.target, entry.name);
    if (!upload(entry) && !entry.uploaded)
        return 0;
    return entry.name;
}

// With the driver texture bound on `unit`: its image from the context.
bool klGLTextures::upload(Texture& entry)
{
    klTextureContext& texture = *entry.context;
    bool done = false;
    {
        const TightUnpacking unpacking;
        switch (texture.m_textureType) {
        case KL_TEXTURE_2D:
            // Compressed data takes precedence when the context holds a pixmap too.
            done = holdsCompressedTwoD(texture) ? uploadCompressedTwoD(entry) : uploadTwoD(entry);
            break;
        case KL_TEXTURE_CUBE_MAP:
            done = holdsCompressedFaces(texture) ? uploadCompressedCubeMap(entry) : uploadCubeMap(entry);
            break;
        case KL_TEXTURE_NORMALIZATION_CUBE_MAP:
            // This type returns from here: filling marks the entry and the context itself, and
            // skipping applyParameters leaves the map's linear, edge-clamped settings in place.
            entry.failed = !fillNormalisationCubeMap(entry, texture.m_cubeMapSize);
            return !entry.failed;
        default:
            logRefused("_loadTexture", texture, "unknown texture type");
            break;
        }
    }
    // Nothing to send again: the request is served by what the driver holds.
    texture.m_updateHardwareTexture = 0;
    // Set even when an earlier image survives; bindAndLoad looks at `uploaded` as well, so that
    // image stays in use.
    entry.failed = !done;
    if (!done)
        return false;
    // Comes after the loader because the minifying filter depends on entry.levels, and before
    // afterUpload, so that during a first upload entry.uploaded is still false and no mipmaps are
    // generated.
    applyParameters(entry);
    afterUpload(entry);
    return true;
}

bool klGLTextures::uploadTwoD(Texture& entry)
{
    klTextureContext& texture = *entry.context;
    Image image;
    if (!pixmapImage(texture, image)) {
        logRefused("_loadTexture2D", texture, "unknown pixel format");
        return false;
    }
    if (image.width < 1 || image.height < 1 || image.width > maxTextureSize()
        || image.height > maxTextureSize()) {
        logRefused("_loadTexture2D", texture, "size out of range");
        return false;
    }
    // Pixels released after an earlier upload cannot be sent again.
    if (image.pixels == nullptr && entry.uploaded)
        return false;
    // An empty texture has nothing to compress and is made plain, so copyFrameBuffer can write
    // into it directly.
    const bool compress
        = texture.m_flags.isSet(KL_TEXTURE_FLAG_HW_COMPRESSION) != 0 && image.pixels != nullptr;
    const int levels = wantedLevels(texture, image.width, image.height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Names the last level sent. Under GL's default maximum, a chain that stops early would count
    // as incomplete with mipmapped filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    entry.bytes = uploadLevels(GL_TEXTURE_2D, image, levels, compress);
    entry.levels = levels;
    entry.width = image.width;
    entry.height = image.height;
    entry.channels = image.channels;
    entry.compressed = compress;
    if (compress) {
        int code = KL_TEXTURE_COMPRESSION_NONE;
        // Called for the code alone; uploadLevels made the same choice from the same channel
        // count.
        compressingFormatOf(image.channels, code);
        // The texture now holds compressed levels on board, which the kltc writer can save.
        texture.m_compressionCode = code;
        texture.m_flags.set(KL_TEXTURE_FLAG_COMPRESSED_DATA);
        texture.m_compressedWidth = image.width;
        texture.m_compressedHeight = image.height;
    }
    return true;
}

bool klGLTextures::uploadCompressedTwoD(Texture& entry)
{
    klTextureContext& texture = *entry.context;
    const GLenum format = compressedFormatOf(texture.m_compressionCode);
    if (format == 0) {
        logRefused("_loadCompressedTexture2D", texture, "unknown compression code");
        return false;
    }
    int width = texture.m_width;
    int height = texture.m_height;
    if (width < 1 || height < 1 || width > maxTextureSize() || height > maxTextureSize()) {
        logRefused("_loadCompressedTexture2D", texture, "size out of range");
        return false;
    }
    // The context's level count is used only when the flag says that mipmaps are in the data;
    // otherwise the data is taken as level 0 alone.
    const int stated
        = texture.m_flags.isSet(KL_TEXTURE_FLAG_COMPRESSED_MIPMAPS) != 0 ? texture.m_mipmapLevels : 1;
    const int chain = fullChainLevels(width, height);
    const auto available = static_cast<std::uint32_t>(texture.m_compressedSize);
    // With level 0 known to fit, the loop below sends at least one level, so levels - 1 cannot
    // fall below 0.
    if (compressedLevelBytes(width, height, texture.m_compressionCode) > available) {
        logRefused("_loadCompressedTexture2D", texture, "data shorter than level 0");
        return false;
    }
    const klByte* data = texture.m_pCompressedData;
    std::uint32_t offset = 0;
    int levels = 0;
    // Levels past what the data holds, or past a 1 x 1 level, are left out.
    while (levels < std::clamp(stated, 1, chain)) {
        // An 8 x 8 DXT1 texture takes 32, 8, 8 and 8 bytes. With 40 bytes and 4 stated levels the
        // first two are sent, the third finds 0 bytes left, and the maximum level becomes 1.
        const std::uint32_t bytes = compressedLevelBytes(width, height, texture.m_compressionCode);
        // offset does not pass `available`, so the unsigned subtraction cannot wrap round.
        if (bytes > available - offset)
            break;
        glCompressedTexImage2D(
            GL_TEXTURE_2D, levels, format, width, height, 0, static_cast<GLsizei>(bytes), data + offset);
        offset += bytes;
        ++levels;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    entry.bytes = offset;
    entry.levels = levels;
    // Taken from the context, because the loop has shrunk the local width and height.
    entry.width = texture.m_width;
    entry.height = texture.m_height;
    entry.compressed = true;
    texture.m_compressedWidth = texture.m_width;
    texture.m_compressedHeight = texture.m_height;
    return true;
}

bool klGLTextures::uploadCubeMap(Texture& entry)
{
    klTextureContext& texture = *entry.context;
    const int side = texture.m_width;
    // GL wants square cube faces and has a separate size limit for them.
    if (side < 1 || texture.m_height != side || side > maxCubeMapSize()) {
        logRefused("_loadTextureCubeMap", texture, "faces not square or out of range");
        return false;
    }
    const bool anyFace = std::any_of(std::begin(texture.m_pRgbByteFace), std::end(texture.m_pRgbByteFace),
        [](const klByte* face) { return face != nullptr; });
    // With every face gone after an earlier upload, the driver's image is kept. Before a first
    // upload, six empty faces are made instead, which copyFrameBuffer can fill.
    if (!anyFace && entry.uploaded)
        return false;
    const bool compress = texture.m_flags.isSet(KL_TEXTURE_FLAG_HW_COMPRESSION) != 0 && anyFace;
    const int levels = wantedLevels(texture, side, side);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, levels - 1);
    std::uint32_t bytes = 0;
    for (int face = 0; face < KL_TEXTURE_CUBE_FACES; ++face) {
        Image image;
        image.pixels = texture.m_pRgbByteFace[face];
        image.width = image.height = side;
        image.channels = 3;
        std::vector<klByte> black;
        // With compression a missing face is sent as black pixels; without it the face only gets
        // storage. `black` is declared outside this test so that it lasts until uploadLevels has
        // read it.
        if (image.pixels == nullptr && compress) {
            black.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3, 0);
            image.pixels = black.data();
        }
        bytes += uploadLevels(faceTarget(face), image, levels, compress);
    }
    entry.bytes = bytes;
    entry.levels = levels;
    entry.width = entry.height = side;
    entry.channels = 3;
    entry.compressed = compress;
    return true;
}

bool klGLTextures::uploadCompressedCubeMap(Texture& entry)
{
    klTextureContext& texture = *entry.context;
    const GLenum format = compressedFormatOf(texture.m_compressionCode);
    const int side = texture.m_width;
    if (format == 0 || side < 1 || texture.m_height != side || side > maxCubeMapSize()) {
        logRefused("_loadCompressedTextureCubeMap", texture, "unknown compression or faces not square");
        return false;
    }
    const std::uint32_t bytes = compressedLevelBytes(side, side, texture.m_compressionCode);
    // All six faces are checked before the first is sent, so a refusal leaves an image from an
    // earlier upload as it was.
    for (int face = 0; face < KL_TEXTURE_CUBE_FACES; ++face)
        if (texture.m_pCompressedFace[face] == nullptr
            || static_cast<std::uint32_t>(texture.m_compressedFaceSize[face]) < bytes) {
            logRefused("_loadCompressedTextureCubeMap", texture, "a face shorter than its blocks");
            return false;
        }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
    for (int face = 0; face < KL_TEXTURE_CUBE_FACES; ++face)
        glCompressedTexImage2D(faceTarget(face), 0, format, side, side, 0, static_cast<GLsizei>(bytes),
            texture.m_pCompressedFace[face]);
    entry.bytes = bytes * KL_TEXTURE_CUBE_FACES;
    entry.levels = 1;
    entry.width = entry.height = side;
    entry.compressed = true;
    texture.m_compressedWidth = side;
    texture.m_compressedHeight = side;
    return true;
}

bool klGLTextures::parametersChanged(const Texture& entry) const
{
    // Compared with what was last sent, not with the driver's state, so settings made elsewhere go
    // unnoticed. The normalization cube map does not count as changed.
    const klTextureContext& texture = *entry.context;
    return !entry.ownParameters
        && (entry.addressing != texture.m_addressingMode || entry.filtering != texture.m_filteringMode
            || entry.anisotropy != texture.m_anisotropy);
}

// With the driver texture bound: the context's addressing, filtering and anisotropy.
void klGLTextures::applyParameters(Texture& entry)
{
    if (entry.ownParameters)
        return;
    const klTextureContext& texture = *entry.context;
    const GLenum target = entry.target;
    const GLint wrap = texture.m_addressingMode == KL_GL_ADDRESSING_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    if (target == GL_TEXTURE_CUBE_MAP)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);

    bool mipmaps = texture.m_filteringMode == KL_GL_FILTERING_MIPMAPS;
    // Compressed textures are left out, and so is a first upload, whose loader has just settled
    // the levels. For example, a plain 256 x 256 texture with 1 level gets a chain of 9 and a new
    // byte count.
    if (mipmaps && entry.levels < 2 && !entry.compressed && entry.uploaded) {
        // Filtering asked for mipmaps after a plain upload: the driver makes them from level 0.
        const int levels = fullChainLevels(entry.width, entry.height);
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
        glGenerateMipmap(target);
        const int faces = target == GL_TEXTURE_CUBE_MAP ? KL_TEXTURE_CUBE_FACES : 1;
        entry.bytes = plainChainBytes(entry.width, entry.height, entry.channels, levels)
            * static_cast<std::uint32_t>(faces);
        entry.levels = levels;
    }
    // Without levels mipmapped filtering would leave the texture incomplete, drawing black.
    mipmaps = mipmaps && entry.levels > 1;
    const bool nearest = texture.m_filteringMode == KL_GL_FILTERING_NEAREST;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
        mipmaps       ? GL_LINEAR_MIPMAP_LINEAR
            : nearest ? GL_NEAREST
                      : GL_LINEAR);
    // Mipmaps serve only minification, so the magnifying filter is either nearest or linear.
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);

    // The driver is asked once. Without the extension the maximum stays 0 and the test below skips
    // the parameter.
    if (!m_anisotropyKnown) {
        if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")
            || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_maxAnisotropy);
        m_anisotropyKnown = true;
    }
    // Also keeps std::clamp's lower bound from exceeding its upper one. With a maximum of 16, a
    // request of 0 becomes 1 and one of 32 becomes 16.
    if (m_maxAnisotropy >= 1.0f)
        glTexParameterf(
            target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::clamp(texture.m_anisotropy, 1.0f, m_maxAnisotropy));

    // These are the context's own values, not the clamped ones: with 16 stored for a requested 32,
    // parametersChanged would report a change on every use.
    entry.addressing = texture.m_addressingMode;
    entry.filtering = texture.m_filteringMode;
    entry.anisotropy = texture.m_anisotropy;
}

void klGLTextures::afterUpload(Texture& entry)
{
    klTextureContext& texture = *entry.context;
    entry.uploaded = true;
    texture.m_loadedOnBoard = 1;
    texture.m_updateHardwareTexture = 0;
    // The pixels can go because glTexImage2D has copied them by the time it returns. A later
    // upload may then meet null pixels, a case the plain loaders handle by keeping the driver's
    // image.
    if (texture.m_flags.isSet(KL_TEXTURE_FLAG_RELEASE_AFTER_UPLOAD) != 0)
        texture.freeMemory();
}

GLuint klGLTextures::makeNormalisationCubeMap(klGLStateCache& state, klTextureContext* texture, int size)
{
    if (size < 1 || size > maxCubeMapSize())
        return 0;
    // Without a context there is no id to file an entry under: the caller gets the bare name, and
    // the bytes are counted in m_looseBytes.
    if (texture == nullptr) {
        GLuint name = 0;
        glGenTextures(1, &name);
        state.bindTexture(m_selectedUnit, GL_TEXTURE_CUBE_MAP, name);
        m_looseBytes += uploadNormalisationFaces(size);
        return name;
    }
    Texture& entry = entryFor(state, texture);
    state.bindTexture(m_selectedUnit, entry.target, entry.name);
    fillNormalisationCubeMap(entry, size);
    return entry.name;
}

bool klGLTextures::fillNormalisationCubeMap(Texture& entry, int size)
{
    // Tested here too, because upload passes the context's m_cubeMapSize straight through.
    if (size < 1 || size > maxCubeMapSize()) {
        logRefused("_initTextureNormalisationCubeMap", *entry.context, "size out of range");
        return false;
    }
    entry.bytes = uploadNormalisationFaces(size);
    entry.levels = 1;
    entry.width = entry.height = size;
    entry.channels = 3;
    entry.compressed = false;
    // From here on parametersChanged and applyParameters leave this entry alone.
    entry.ownParameters = true;
    entry.uploaded = true;
    entry.failed = false;
    entry.context->m_loadedOnBoard = 1;
    entry.context->m_updateHardwareTexture = 0;
    return true;
}

void klGLTextures::unload(klGLStateCache& state, klTextureContext* texture)
{
    if (texture == nullptr)
        return;
    // Cleared even when the core holds no entry for the id.
    texture->m_loadedOnBoard = 0;
    const auto known = m_textures.find(texture->m_tid);
    if (known == m_textures.end())
        return;
    // Copied out first, as erase destroys the entry that holds the name.
    const GLuint name = known->second.name;
    m_textures.erase(known);
    glDeleteTextures(1, &name);
    state.textureDeleted(name);
}

void klGLTextures::syncParameters(klGLStateCache& state, klTextureContext* texture)
{
    Texture* entry = find(texture);
    // applyParameters reads entry->context, so with another context's entry it would send settings
    // that are not those of `texture`.
    if (entry == nullptr || !entry->uploaded || entry->context != texture)
        return;
    const int unit = m_selectedUnit;
    const GLuint previous = state.boundTexture(unit, entry->target);
    state.bindTexture(unit, entry->target, entry->name);
    applyParameters(*entry);
    state.bindTexture(unit, entry->target, previous);
}

void klGLTextures::copyFrameBuffer(klGLStateCache& state, int unit, klTextureContext* texture)
{
    if (texture == nullptr || unit < 0 || unit >= kUnits)
        return;
    Texture* known = find(texture);
    if (known == nullptr || !known->uploaded || known->context != texture) {
        if (bindAndLoad(state, unit, texture) == 0)
            return;
        // Looked up again, because bindAndLoad may have created the entry.
        known = find(texture);
    }
    Texture& entry = *known;
    state.bindTexture(unit, entry.target, entry.name);
    if (entry.compressed) {
        // The frame buffer cannot be copied into compressed blocks: the texture becomes plain.
        const GLenum internalFormat
            = texture->m_pixelFormat == KL_RGB_BYTE_PIXEL_FORMAT || entry.target == GL_TEXTURE_CUBE_MAP
            ? GL_RGB8
            : GL_RGBA8;
        const int faces = entry.target == GL_TEXTURE_CUBE_MAP ? KL_TEXTURE_CUBE_FACES : 1;
        for (int face = 0; face < faces; ++face)
            glTexImage2D(entry.target == GL_TEXTURE_CUBE_MAP ? faceTarget(face) : GL_TEXTURE_2D, 0,
                static_cast<GLint>(internalFormat), entry.width, entry.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                nullptr);
        // Only level 0 was made anew, so the old compressed levels are shut out. applyParameters
        // below may then build a new chain, and for that it needs the updated levels, channels and
        // compressed flag.
        glTexParameteri(entry.target, GL_TEXTURE_MAX_LEVEL, 0);
        entry.levels = 1;
        entry.compressed = false;
        entry.channels = internalFormat == GL_RGB8 ? 3 : 4;
        entry.bytes = plainChainBytes(entry.width, entry.height, entry.channels, 1)
            * static_cast<std::uint32_t>(faces);
        applyParameters(entry);
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The copy starts at the viewport's lower-left corner and is cut to the texture: from an 800 x
    // 600 viewport, a 512 x 512 texture gets the lower-left 512 x 512 pixels.
    const int width = std::min(viewport[2], entry.width);
    const int height = std::min(viewport[3], entry.height);
    if (width < 1 || height < 1)
        return;
    // Clamped so that faceTarget stays within the six faces; a 2D texture does not use it.
    const int face = std::clamp(texture->m_cubeMapFace, 0, KL_TEXTURE_CUBE_FACES - 1);
    const GLenum target = entry.target == GL_TEXTURE_CUBE_MAP ? faceTarget(face) : GL_TEXTURE_2D;
    glCopyTexSubImage2D(target, 0, 0, 0, viewport[0], viewport[1], width, height);
    // The copy changed level 0 alone, so the smaller levels are made again from it.
    if (entry.levels > 1)
        glGenerateMipmap(entry.target);
}

std::uint32_t klGLTextures::compressedLevel(
    klGLStateCache& state, klTextureContext* texture, unsigned char* pixels, int level, int face)
{
    Texture* entry = find(texture);
    // entry->levels bounds `level`, so the driver is not asked for a level that the upload did not
    // make.
    if (entry == nullptr || !entry->uploaded || !entry->compressed || entry->context != texture || level < 0
        || level >= entry->levels)
        return 0;
    GLenum target = GL_TEXTURE_2D;
    if (entry->target == GL_TEXTURE_CUBE_MAP) {
        if (face < 0 || face >= KL_TEXTURE_CUBE_FACES)
            return 0;
        target = faceTarget(face);
    }
    const int unit = m_selectedUnit;
    const GLuint previous = state.boundTexture(unit, entry->target);
    state.bindTexture(unit, entry->target, entry->name);
    GLint bytes = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &bytes);
    // GL writes the whole level, so `pixels` has to have room for the size that a call with NULL
    // returns.
    if (pixels != nullptr && bytes > 0)
        glGetCompressedTexImage(target, level, pixels);
    state.bindTexture(unit, entry->target, previous);
    texture->m_compressedWidth = entry->width;
    texture->m_compressedHeight = entry->height;
    return bytes > 0 ? static_cast<std::uint32_t>(bytes) : 0;
}

std::uint32_t klGLTextures::bytesOf(const klTextureContext* texture) const
{
    const Texture* entry = find(texture);
    // Goes by id alone, whereas isResident also wants the entry to belong to this very context.
    return entry != nullptr && entry->uploaded ? entry->bytes : 0;
}

std::uint32_t klGLTextures::totalBytes() const
{
    // Entries whose upload failed stay in the map without an image, so only those marked uploaded
    // are added.
    std::uint32_t total = m_looseBytes;
    for (const auto& [tid, entry] : m_textures)
        if (entry.uploaded)
            total += entry.bytes;
    return total;
}

int klGLTextures::isResident(const klTextureContext* texture) const
{
    const Texture* entry = find(texture);
    return entry != nullptr && entry->uploaded && entry->context == texture ? 1 : 0;
}
