/*
 * Shows a textured rectangle under an orthographic view, saving the projection and view matrices
 * beforehand and putting them back afterwards. render() does this in one call; _preRender(),
 * _fastRender() and _postRender() split it so that the middle step can be repeated, and must run
 * in that order. The texture belongs either to the surface or to the texture manager, and
 * m_ownsTexture decides how releaseTexture() lets go of it. Size, corner colours, background value
 * and nested object data can be written to a chunk and read back.
 */
#include <kelvane/objects/primitives/kl_surface.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/objects/primitives/kl_corner_mapping.h>
#include <kelvane/objects/primitives/kl_material_texture_files.h>
#include <kelvane/objects/primitives/kl_nested_object_chunk.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int FILLED_POLYGONS = 2;
constexpr int IMPORT_PIXEL_FORMAT = 1;
constexpr int IMPORT_TEXTURE_UNIT = 0;
constexpr float CORNER_SIGNS[klSurface::CORNERS][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// The fields of the surface chunk header after type, header size, version and name.
struct klSurfaceHeader {
    // These fields go into the chunk as raw bytes, so their order and sizes are the stored format.
    // Each element is four bytes wide, which leaves no padding: 8 + 64 + 4 = 76 bytes.
    float width, height;
    float colors[klSurface::CORNERS][4];
    std::int32_t background;
};
static_assert(sizeof(klSurfaceHeader)
    == KL_SURFACE_CHUNK_HEADER_SIZE - sizeof(klNestedChunkWords) - KL_NESTED_CHUNK_NAME_SIZE);

klTextureManager* textures()
{
    return klTextureManager::getInstance();
}

// A stored size truncated toward zero; a damaged chunk may hold a NaN or a value no int holds,
// whose conversion would be undefined.
int storedSize(float value)
{
    // Tested first because both comparisons below are false for a NaN, which would then reach the
    // cast.
    if (std::isnan(value))
        return 0;
    // INT_MAX has no exact float and rounds up to 2147483648, hence the >=: that value no longer
    // fits an int, while the next float below it, 2147483520, does.
    if (value >= static_cast<float>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<float>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

klSurface::klSurface()
{
    klSurface::create();
}

klSurface::~klSurface()
{
    klSurface::destroy();
}

void klSurface::create()
{
    m_texture = nullptr;
    m_textureUnit = -1;
    setVerticesColor(1.0f, 1.0f, 1.0f, 1.0f);
    _setObjectType(KL_OBJECT_SURFACE, "KL_OBJECT_SURFACE");
    setFrustumCullingTestState(0);
    m_unused = 0;
    m_ownsTexture = 0;
    m_background = 0;
    std::fill(std::begin(m_textureDirectory), std::end(m_textureDirectory), '\0');
    setReflectionState(0);
    m_pushed = 0;
}

void klSurface::destroy()
{
    releaseTexture();
}

void klSurface::releaseTexture()
{
    if (m_texture == nullptr)
        return;
    klTexture* texture = m_texture;
    m_texture = nullptr;
    texture->_decReferenceCounter();
    // Only a texture the surface created itself is taken off the manager's list and destroyed
    // here; one that came from createTexture() merely loses the reference added in makeTexture().
    if (m_ownsTexture == 1) {
        textures()->removeTexture(texture);
        KL_DESTROY_TEXTURE_BLOCK(texture);
    }
    m_ownsTexture = 0;
}

void klSurface::initialize(
    int width, int height, int createTexture, int pixelFormat, int textureUnit, int useTextureManager)
{
    setSize(width, height);
    resetAllTextureCoordinates(1);
    m_savedProjection.identity();
    m_savedView.identity();
    if (klShader* shader = getShader()) {
        shader->setPolygonRenderingMode(FILLED_POLYGONS);
        shader->setLightingState(0);
        shader->setTexturingState(1);
        shader->setBackFaceCullingState(0);
        shader->setDepthTestState(0);
    }
    // For any other value the present texture and its unit stay as they are and the remaining
    // arguments go unread. importChunk() passes 0 and so resizes the surface without touching its
    // texture.
    if (createTexture != 1)
        return;
    // A texture of the manager is given back to it; the manager destroys it once nothing else
    // counts it.
    klTexture* previous = m_ownsTexture == 1 ? nullptr : m_texture;
    // The pointer is read before this call, which clears both m_texture and m_ownsTexture. It is
    // null for an owned texture, since releaseTexture() destroys that one itself and the pointer
    // would dangle below.
    releaseTexture();
    if (previous != nullptr)
        textures()->destroyTexture(previous);
    makeTexture(pixelFormat, useTextureManager);
    // An out-of-range unit becomes -1, which matches no unit in textureWord(): the texture exists
    // and the pixmap getters still reach it, but no unit shows it.
    m_textureUnit = unitInRange(textureUnit) ? textureUnit : -1;
}

void klSurface::makeTexture(int pixelFormat, int useTextureManager)
{
    klTextureContext context;
    context.m_width = m_width;
    context.m_height = m_height;
    context.m_pixelFormat = pixelFormat;
    if (useTextureManager == 1) {
        m_texture = textures()->createTexture(&context);
        if (m_texture != nullptr)
            m_texture->fillWithColor(0.0f, 0.0f, 0.0f, 1.0f);
        m_ownsTexture = 0;
    } else {
        m_texture = KL_CREATE_TEXTURE_BLOCK();
        if (m_texture != nullptr) {
            m_texture->_create(&context);
            m_texture->setTextureID(klGlobalIdGenerator());
            // Listed so that the core finds it by id like any other texture; the reference
            // keeps the manager from destroying it while the surface shows it.
            textures()->addTexture(m_texture);
        }
        m_ownsTexture = m_texture != nullptr ? 1 : 0;
    }
    if (m_texture != nullptr)
        m_texture->_incReferenceCounter();
}

void klSurface::setSize(int width, int height)
{
    m_width = width;
    m_height = height;
    // Halved as integers: an odd size loses its last pixel, as pixel rectangles do.
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    // For 641 by 480 the halves are 320 and 240, so the quad spans 640 by 480 while m_width keeps
    // 641 for the texture.
    const float halves[2] = {static_cast<float>(halfWidth), static_cast<float>(halfHeight)};
    for (int i = 0; i < CORNERS; ++i)
        m_corners[i].position
            = klVector4(CORNER_SIGNS[i][0] * halves[0], CORNER_SIGNS[i][1] * halves[1], 0.0f, 1.0f);
}

void klSurface::setVertexColor(int i, float r, float g, float b, float a)
{
    if (inRange(i))
        m_corners[i].color.set(r, g, b, a);
}

void klSurface::setVerticesColor(float r, float g, float b, float a)
{
    for (int i = 0; i < CORNERS; ++i)
        setVertexColor(i, r, g, b, a);
}

void klSurface::setVertexTextureCoord(int i, float u, float v, int unit)
{
    if (!inRange(i) || !unitInRange(unit))
        return;
    m_corners[i].texCoord[unit][0] = u;
    m_corners[i].texCoord[unit][1] = v;
}

void klSurface::setTextureUVTiling(int i, float su, float sv, int unit)
{
    if (!inRange(i) || !unitInRange(unit))
        return;
    // Multiplies what is there, so repeated calls build up and their order against the offset
    // counts: u = 1 moved by 0.5 and then tiled by 2 gives 3, but tiled first and then moved gives
    // 2.5.
    m_corners[i].texCoord[unit][0] *= su;
    m_corners[i].texCoord[unit][1] *= sv;
}

void klSurface::setTextureUVOffset(int i, float du, float dv, int unit)
{
    if (!inRange(i) || !unitInRange(unit))
        return;
    m_corners[i].texCoord[unit][0] += du;
    m_corners[i].texCoord[unit][1] += dv;
}

void klSurface::moveTextureUCoordinate(float du, int unit)
{
    for (int i = 0; i < CORNERS; ++i)
        setTextureUVOffset(i, du, 0.0f, unit);
}

void klSurface::moveTextureVCoordinate(float dv, int unit)
{
    for (int i = 0; i < CORNERS; ++i)
        setTextureUVOffset(i, 0.0f, dv, unit);
}

void klSurface::resetAllTextureCoordinates(int mode)
{
    klResetCornerTextureCoordinates(m_corners, mode);
}

void* klSurface::getPixmap() const
{
    return m_texture != nullptr ? m_texture->getPixmap() : nullptr;
}

klByte* klSurface::getRgbBytePixmap() const
{
    return m_texture != nullptr ? m_texture->getRgbBytePixmap() : nullptr;
}

float* klSurface::getRgbaFloatPixmap() const
{
    return m_texture != nullptr ? m_texture->getRgbaFloatPixmap() : nullptr;
}

void klSurface::pushVertices()
{
    // A second push before a pop is ignored, which keeps the first saved corners from being
    // overwritten. Whole vertices are saved, so colours, texture coordinates and texture ids come
    // back too.
    if (m_pushed == 1)
        return;
    std::copy(std::begin(m_corners), std::end(m_corners), std::begin(m_savedCorners));
    m_pushed = 1;
}

void klSurface::popVertices()
{
    if (m_pushed != 1)
        return;
    std::copy(std::begin(m_savedCorners), std::end(m_savedCorners), std::begin(m_corners));
    m_pushed = 0;
}

void klSurface::setTextureDirectory(const char* directory)
{
    if (directory != nullptr)
        klCopyName(m_textureDirectory, directory);
}

// The surface's own texture takes its unit's place; every other unit shows the first material's.
std::uint32_t klSurface::textureWord(int unit, std::uint32_t materialWord) const
{
    if (m_texture != nullptr && unit == m_textureUnit)
        return static_cast<std::uint32_t>(m_texture->getTextureID());
    return materialWord;
}

void klSurface::nameTextures(const klShader* shader, bool stopAtFirstGap)
{
    std::uint32_t* words = m_corners[0].textureContext;
    // Cleared first, so that ids left from an earlier draw do not survive in units that now have
    // none.
    std::fill(words, words + KL_VERTEX_TEXTURE_UNITS, 0u);
    for (int unit = 0; unit < KL_VERTEX_TEXTURE_UNITS; ++unit) {
        const klTextureContext* context
            = shader != nullptr ? shader->getTextureContextByMaterialIndex(0, unit) : nullptr;
        const std::uint32_t word
            = textureWord(unit, context != nullptr ? static_cast<std::uint32_t>(context->m_tid) : 0u);
        // With material ids 5, 0, 7 the stop leaves 5, 0, 0, while without it the words are 5, 0,
        // 7. A surface texture with id 9 at unit 1 fills the gap and gives 5, 9, 7 either way.
        if (word == 0 && stopAtFirstGap)
            return;
        words[unit] = word;
    }
}

void klSurface::saveMatrices(klRenderingCore& core)
{
    // There is one saved pair per surface: a render() between _preRender() and _postRender() would
    // overwrite the matrices that _postRender() is to put back.
    core._getProjectionMatrix(&m_savedProjection);
    core._getViewMatrix(&m_savedView);
}

void klSurface::restoreMatrices(klRenderingCore& core)
{
    core._setProjectionMatrix(&m_savedProjection);
    core._setViewMatrix(&m_savedView);
}

void klSurface::render()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    saveMatrices(*core);
    core->_setViewOrtho();
    core->_setModelMatrix(getTripod()->getAbsoluteTransformationMatrix());
    {
        // The inner block ends the draw scope, and with it whatever its destructor does, before
        // the saved matrices return.
        const klDrawScope draw(*this, klDrawMatrices::CALLER);
        const klShader* shader = draw.shader();
        if (shader != nullptr && shader->getTexturingState() == 1)
            nameTextures(shader, true);
        draw.core()._renderQuad(&m_corners[0], &m_corners[1], &m_corners[2], &m_corners[3]);
    }
    restoreMatrices(*core);
}

void klSurface::_preRender()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    saveMatrices(*core);
    klShader* shader = getShader();
    if (shader != nullptr)
        shader->_preRendering(nullptr, nullptr);
    // _fastRender() draws with the ids written here and does not look at the materials again, so a
    // texture swapped in between shows up only after another _preRender().
    nameTextures(shader, false);
}

void klSurface::_fastRender()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    core->_setViewOrtho();
    core->_setModelMatrix(getTripod()->getAbsoluteTransformationMatrix());
    core->_renderQuad_v3(&m_corners[0], &m_corners[1], &m_corners[2], &m_corners[3]);
}

void klSurface::_postRender()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    if (klShader* shader = getShader())
        shader->_postRendering(nullptr, nullptr);
    restoreMatrices(*core);
}

void klSurface::exportChunk(klChunkManipulator* chunk, const char* fileName)
{
    // Sizes are stored as floats, exact for whole numbers up to 16777216; storedSize() turns them
    // back into ints on import.
    klSurfaceHeader header {static_cast<float>(m_width), static_cast<float>(m_height), {}, m_background};
    for (int i = 0; i < CORNERS; ++i) {
        const klRGBAFloatColor& c = m_corners[i].color;
        header.colors[i][0] = c.r;
        header.colors[i][1] = c.g;
        header.colors[i][2] = c.b;
        header.colors[i][3] = c.a;
    }
    klExportNestedObjectChunk(chunk, *this,
        {KL_SURFACE_CHUNK_TYPE, KL_SURFACE_CHUNK_HEADER_SIZE, KL_SURFACE_CHUNK_VERSION}, &header,
        sizeof header, fileName);
}

void klSurface::importChunk(klChunkManipulator* chunk, const char* fileName)
{
    // A file that cannot be read leaves whatever the chunk already held to be imported.
    if (fileName != nullptr)
        chunk->load(fileName, nullptr);
    if (chunk->getChunk() == nullptr || chunk->getChunkSize() == 0)
        return;
    char name[KL_NESTED_CHUNK_NAME_SIZE];
    klSurfaceHeader header;
    klChunkManipulator object;
    // Reads into locals first, so a damaged chunk returns before any of the changes below are
    // made.
    if (!klReadNestedObjectChunk(*chunk, *this,
            "klSurface::importChunk(): damaged surface chunk of [%u] bytes ignored for object [%s].", name,
            header, object))
        return;
    setName(name);
    initialize(
        storedSize(header.width), storedSize(header.height), 0, IMPORT_PIXEL_FORMAT, IMPORT_TEXTURE_UNIT, 1);
    for (int i = 0; i < CORNERS; ++i)
        setVertexColor(i, header.colors[i][0], header.colors[i][1], header.colors[i][2], header.colors[i][3]);
    m_background = header.background;
    // The base version is named because a virtual call would come back to this method. It runs
    // after initialize(), so whatever shader states it restores are not overwritten by the ones
    // set there.
    if (object.getChunkSize() != 0)
        klObject::importChunk(&object, nullptr);
    klLoadMaterialTextureFiles(*this, fileName, m_textureDirectory,
        {"klSurface::import(): unable to load texture [%s] for texturing unit %d - %s",
            "klSurface::import(): loading texture [%s] and bound it to texturing unit %d"});
}

klSurfaceInfos::klSurfaceInfos()
{
    klSurfaceInfos::create();
}

void klSurfaceInfos::create()
{
    // Changes the type alone; the texture fields, colours and flags were set by
    // klSurface::create(), which the base constructor has already run.
    _setObjectType(KL_OBJECT_SURFACE_INFOS, "KL_OBJECT_SURFACE_INFOS");
}

void klSurfaceInfos::constructObject()
{
    klSurface::constructObject();
    // Comes after the base call so that this type replaces any that klSurface::constructObject()
    // may have set.
    create();
}

void klSurfaceInfos::destroyObject()
{
    destroy();
    klSurface::destroyObject();
}
