/*
 * Models a flat rectangle that lies in XZ or XY and is drawn either as a textured quad or as grid,
 * outline and axis lines. The size setters go through `setSizes`, which rebuilds corners, grid
 * lines and texture coordinates and marks the bounding volume for recomputing; colouring and
 * texture edits then work on those stored vertices. `render` sets the matrices, with a special
 * view for billboarding, and picks the solid or wire path from the shader's polygon mode. Export
 * and import carry sizes, colours and display flags in a fixed header around the base object's
 * chunk.
 */
#include <kelvane/objects/primitives/kl_plane.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_exception.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/primitives/kl_corner_mapping.h>
#include <kelvane/objects/primitives/kl_material_texture_files.h>
#include <kelvane/objects/primitives/kl_nested_object_chunk.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr float GRID_STEP = 0.05f;

// The fields of the plane chunk header after type, header size, version and name.
struct klPlaneHeader {
    // The record is written and read as raw memory, so the order and types of these fields are the
    // stored format.
    float width, height, depth;
    float color[4];
    std::int32_t billboarding, displayOutlines, displayGrid, displayAxes, orientation;
    float axisLinesSize, gridLinesSize, outlinesSize;
};
// The three words take 12 bytes, the name 128 and this record 60, which makes a header size of
// 200. A field added without changing the constant stops the build here.
static_assert(sizeof(klPlaneHeader)
    == KL_PLANE_CHUNK_HEADER_SIZE - sizeof(klNestedChunkWords) - KL_NESTED_CHUNK_NAME_SIZE);

// Grid positions from -half in steps of 5% of the size, kept to `MAX_GRID_LINES` whatever
// rounding or odd sizes (zero, negative, NaN) would give.
int gridPositions(float size, float (&out)[klPlane::MAX_GRID_LINES])
{
    const float half = size / 2.0f;
    // Size 100 gives half 50 and step 5: positions -50, -45 and so on to 45, 20 in all if the cap
    // allows. The edge at +50 is left to the outline. For zero, negative or NaN sizes the loop
    // condition fails at once and the count is 0.
    const float step = GRID_STEP * size;
    int count = 0;
    for (float x = -half; x < half && count < klPlane::MAX_GRID_LINES; x += step)
        out[count++] = x;
    return count;
}

} // namespace

klPlane::klPlane()
{
    klPlane::create();
}

klPlane::~klPlane()
{
    klPlane::destroy();
}

void klPlane::create()
{
    m_displayOutlines = m_displayGrid = m_displayAxes = 1;
    if (klShader* shader = getShader())
        shader->setPolygonRenderingMode(KL_POLYGON_WIREFRAME);
    // `setXZSize` then replaces width and depth with 100, so only the height keeps 2.
    m_width = m_height = m_depth = 2.0f;
    setXZSize(100.0f, 100.0f);
    m_axisLinesSize = 3.0f;
    m_gridLinesSize = 1.0f;
    m_outlinesSize = 3.0f;
    m_billboarding = 0;
    setFrustumCullingTestState(0);
    _setObjectType(KL_OBJECT_PLANE, "KL_OBJECT_PLANE");
    nameAfterId("klPlane_%d");
}

void klPlane::update()
{
    refreshBoundingVolume();
}

void klPlane::computeBoundingVolume()
{
    // The flat axis gets a thickness of 1: an XZ plane of 100 x 40 has the volume 100 x 1 x 40.
    // The orientation decides which of height and depth counts, as the other may hold a value from
    // an earlier layout.
    if (m_orientation == KL_PLANE_ORIENTATION_XZ)
        recomputeBoundingVolumeAboutOrigin(klVector4(m_width, 1.0f, m_depth, 1.0f));
    else
        recomputeBoundingVolumeAboutOrigin(klVector4(m_width, m_height, 1.0f, 1.0f));
}

void klPlane::setXZSize(float w, float d)
{
    m_depth = d;
    m_halfDepth = d / 2.0f;
    setSizes(w, d, false);
}

void klPlane::setXYSize(float w, float h)
{
    m_height = h;
    m_halfHeight = h / 2.0f;
    setSizes(w, h, true);
}

// `second` is the size along Z (XZ) or Y (XY). Corners 0-1 lie at z = +d/2 in XZ but at
// y = -h/2 in XY, so that 2-3 is the far edge in either layout; the grid lines are laid along
// the axes alike in both.
void klPlane::setSizes(float w, float second, bool xy)
{
    m_width = w;
    m_halfWidth = w / 2.0f;
    const float hw = w / 2.0f;
    const float hs = second / 2.0f;
    const auto point = [xy](float x, float along) {
        return xy ? klVector4(x, along, 0.0f, 1.0f) : klVector4(x, 0.0f, along, 1.0f);
    };
    // For a depth of 40 in XZ corners 0 and 1 lie at z = 20 and corners 2 and 3 at z = -20; for a
    // height of 40 in XY corners 0 and 1 lie at y = -20 and corners 2 and 3 at y = 20.
    const float nearEdge = xy ? -hs : hs;
    m_corners[0].position = point(-hw, nearEdge);
    m_corners[1].position = point(hw, nearEdge);
    m_corners[2].position = point(-hw, -nearEdge);
    m_corners[3].position = point(hw, -nearEdge);
    // Every resize puts the default mapping back on all units, so tiling, offsets and single
    // coordinates have to be applied after the size is set.
    resetAllTextureCoordinates(1);

    float positions[MAX_GRID_LINES];
    m_secondLineCount = gridPositions(w, positions);
    for (int k = 0; k < m_secondLineCount; ++k) {
        m_secondStarts[k].position = point(positions[k], hs);
        m_secondEnds[k].position = point(positions[k], -hs);
    }
    m_xLineCount = gridPositions(second, positions);
    for (int k = 0; k < m_xLineCount; ++k) {
        m_xStarts[k].position = point(hw, positions[k]);
        m_xEnds[k].position = point(-hw, positions[k]);
    }
    m_orientation = xy ? KL_PLANE_ORIENTATION_XY : KL_PLANE_ORIENTATION_XZ;
    // `computeBoundingVolume` depends on the size and orientation just stored, so the flag must be
    // raised with each change.
    setComputeBoundingVolumeState(1);
}

void klPlane::setWireFrameColor(float r, float g, float b, float a)
{
    m_wireColor.set(r, g, b, a);
    // The corners take the wire colour too, which overwrites colours given through
    // `setVertexColor`.
    for (klVertex& v : m_corners)
        v.color.set(r, g, b, a);
    // Only the lines in use are coloured. Lines that a later resize adds keep the colour their
    // vertices had before.
    for (int k = 0; k < m_xLineCount; ++k) {
        m_xStarts[k].color.set(r, g, b, a);
        m_xEnds[k].color.set(r, g, b, a);
    }
    for (int k = 0; k < m_secondLineCount; ++k) {
        m_secondStarts[k].color.set(r, g, b, a);
        m_secondEnds[k].color.set(r, g, b, a);
    }
}

void klPlane::setDoBillboardingState(int s)
{
    m_billboarding = s;
    // The depth serves as the height here. Because `setXYSize` leaves `m_depth` alone, switching
    // back restores the same XZ plane: 100 x 40 becomes XY 100 x 40 and then XZ 100 x 40 again. A
    // height set earlier through `setXYSize` is replaced.
    if (s == 1)
        setXYSize(m_width, m_depth);
    else
        setXZSize(m_width, m_depth);
}

void klPlane::setVertexColor(int i, float r, float g, float b, float a)
{
    if (inRange(i))
        m_corners[i].color.set(r, g, b, a);
}

void klPlane::setVertexTextureCoord(int i, float u, float v, int unit)
{
    if (!inRange(i) || !unitInRange(unit))
        return;
    m_corners[i].texCoord[unit][0] = u;
    m_corners[i].texCoord[unit][1] = v;
}

void klPlane::resetAllTextureCoordinates(int mode)
{
    klResetCornerTextureCoordinates(m_corners, mode);
}

void klPlane::setTextureUVTiling(float su, float sv, int unit)
{
    if (!unitInRange(unit))
        return;
    // Scales the current coordinates, so calls multiply: 2 and then 3 tile six times. An earlier
    // offset is scaled as well: u = 0 moved by 0.5 and then tiled by 2 ends at 1, in the other
    // order at 0.5.
    for (klVertex& v : m_corners) {
        v.texCoord[unit][0] *= su;
        v.texCoord[unit][1] *= sv;
    }
}

void klPlane::setTextureUVOffset(float du, float dv, int unit)
{
    if (!unitInRange(unit))
        return;
    // Offsets add up over calls and are not wrapped into 0 to 1; this is what makes the two
    // `moveTexture` methods scroll step by step.
    for (klVertex& v : m_corners) {
        v.texCoord[unit][0] += du;
        v.texCoord[unit][1] += dv;
    }
}

void klPlane::moveTextureUCoordinate(float du, int unit)
{
    setTextureUVOffset(du, 0.0f, unit);
}

void klPlane::moveTextureVCoordinate(float dv, int unit)
{
    setTextureUVOffset(0.0f, dv, unit);
}

void klPlane::getPlaneNormal(klVector4* out)
{
    // Brings the absolute matrix up to date first, so that a transform changed since the last
    // frame counts.
    updateTripod();
    const klMatrix4& m = *getTripod()->getAbsoluteTransformationMatrix();
    const klVector4 p0 = m * m_corners[0].position;
    const klVector4 p1 = m * m_corners[1].position;
    const klVector4 p2 = m * m_corners[2].position;
    // Edges from corner 0 to 1 and from 0 to 2, both in world space. With an identity transform
    // and positive sizes their cross product points along +Y in XZ and along +Z in XY.
    const klVector4 a(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z, 1.0f);
    const klVector4 b(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z, 1.0f);
    *out = a.cross(b);
    out->normalize();
}

void klPlane::render()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    const klMatrix4& transform = *getTripod()->getAbsoluteTransformationMatrix();
    if (m_billboarding == 1) {
        core->_getViewMatrix(&m_savedView);
        // The model transform is folded into the view matrix, so this branch sets no model matrix.
        // Overwriting the upper 3 x 3 part with the identity then drops rotation and scale, while
        // the translation in elements 12 to 14 keeps the plane in its place.
        m_billboardView = m_savedView * transform;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                m_billboardView.m[c * 4 + r] = c == r ? 1.0f : 0.0f;
        core->_setViewMatrix(&m_billboardView);
    } else {
        core->_activeCurrentViewMatrix();
        core->_setModelMatrix(&transform);
    }
    {
        // `CALLER` is used because the matrices were set above. The inner block closes the scope
        // before the saved view matrix is put back.
        const klDrawScope draw(*this, klDrawMatrices::CALLER);
        const klShader* shader = draw.shader();
        if (shader != nullptr && shader->getPolygonRenderingMode() == KL_POLYGON_FILLED)
            _draw_solid_plane();
        else
            _draw_wire_plane();
    }
    if (m_billboarding == 1)
        core->_setViewMatrix(&m_savedView);
}

void klPlane::renderLine(klRenderingCore& core, klVertex& a, klVertex& b)
{
    core._renderLine(&a, &b);
}

void klPlane::_draw_wire_plane()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    // The grid and outline vertices carry texture coordinates or stale texture words, so texturing
    // is off for the whole wire path.
    core->_disable(KL_RENDER_STATE_TEXTURING);
    if (m_displayGrid == 1) {
        core->_setLineSize(m_gridLinesSize);
        for (int k = 0; k < m_xLineCount; ++k)
            renderLine(*core, m_xStarts[k], m_xEnds[k]);
        for (int k = 0; k < m_secondLineCount; ++k)
            renderLine(*core, m_secondStarts[k], m_secondEnds[k]);
    }
    if (m_displayOutlines == 1) {
        core->_setLineSize(m_outlinesSize);
        // The corners are laid out in two rows, 0-1 and 2-3, so the way round is 0, 1, 3, 2;
        // taking them in number order would draw diagonals.
        renderLine(*core, m_corners[0], m_corners[1]);
        renderLine(*core, m_corners[1], m_corners[3]);
        renderLine(*core, m_corners[3], m_corners[2]);
        renderLine(*core, m_corners[2], m_corners[0]);
    }
    if (m_displayAxes != 1)
        return;
    core->_setLineSize(m_axisLinesSize);
    // The two axis vertices are shared scratch storage, rewritten before each line. Their colour
    // is taken from the wire colour at every draw, so `setWireFrameColor` need not touch them.
    m_axis[0].color = m_wireColor;
    m_axis[1].color = m_wireColor;
    const auto xAxis = [this, core] {
        m_axis[0].position = klVector4(-m_halfWidth, 0.0f, 0.0f, 1.0f);
        m_axis[1].position = klVector4(m_halfWidth, 0.0f, 0.0f, 1.0f);
        renderLine(*core, m_axis[0], m_axis[1]);
    };
    xAxis();
    if (m_orientation == KL_PLANE_ORIENTATION_XZ) {
        m_axis[0].position = klVector4(0.0f, 0.0f, -m_halfDepth, 1.0f);
        m_axis[1].position = klVector4(0.0f, 0.0f, m_halfDepth, 1.0f);
        renderLine(*core, m_axis[0], m_axis[1]);
    } else if (m_orientation == KL_PLANE_ORIENTATION_XY) {
        m_axis[0].position = klVector4(0.0f, -m_halfHeight, 0.0f, 1.0f);
        m_axis[1].position = klVector4(0.0f, m_halfHeight, 0.0f, 1.0f);
        renderLine(*core, m_axis[0], m_axis[1]);
    } else {
        xAxis();
    }
}

void klPlane::_draw_solid_plane()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    // The words are looked up at every draw and written to corner 0 only.
    for (int unit = 0; unit < KL_VERTEX_TEXTURE_UNITS; ++unit)
        m_corners[0].textureContext[unit] = klTextureWordOf(getShader(), unit);
    core->_renderQuad(&m_corners[0], &m_corners[1], &m_corners[2], &m_corners[3]);
}

void* klPlane::clone()
{
    auto* copy = KL_TRACKED_NEW(klPlane);
    if (copy->getShader() != nullptr && getShader() != nullptr)
        copy->getShader()->copy(getShader(), KL_SHADER_COPY_ALL);
    for (int i = 0; i < CORNERS; ++i)
        copy->m_corners[i] = m_corners[i];
    copy->m_unused[0] = m_unused[0];
    copy->m_unused[1] = m_unused[1];
    copy->m_displayOutlines = m_displayOutlines;
    copy->m_displayGrid = m_displayGrid;
    copy->m_displayAxes = m_displayAxes;
    copy->m_width = m_width;
    copy->m_height = m_height;
    copy->m_depth = m_depth;
    // Grid lines are not copied one by one: this call lays them anew from the size, and the colour
    // call has to follow because it reaches only the lines counted here.
    copy->setXZSize(m_width, m_depth);
    copy->setWireFrameColor(m_wireColor.r, m_wireColor.g, m_wireColor.b, m_wireColor.a);
    copy->m_billboarding = m_billboarding;
    return copy;
}

void klPlane::exportChunk(klChunkManipulator* chunk, const char* fileName)
{
    // The values are matched to `klPlaneHeader` by position, so a change in the field order there
    // must be repeated here.
    const klPlaneHeader header {m_width, m_height, m_depth,
        {m_wireColor.r, m_wireColor.g, m_wireColor.b, m_wireColor.a}, m_billboarding, m_displayOutlines,
        m_displayGrid, m_displayAxes, m_orientation, m_axisLinesSize, m_gridLinesSize, m_outlinesSize};
    klExportNestedObjectChunk(chunk, *this,
        {KL_PLANE_CHUNK_TYPE, KL_PLANE_CHUNK_HEADER_SIZE, KL_PLANE_CHUNK_VERSION}, &header, sizeof header,
        fileName);
}

void klPlane::importChunk(klChunkManipulator* chunk, const char* fileName)
{
    // A file that cannot be read leaves whatever the chunk already held to be imported.
    if (fileName != nullptr)
        chunk->load(fileName, nullptr);
    if (chunk->getChunk() == nullptr || chunk->getChunkSize() == 0)
        return;
    char name[KL_NESTED_CHUNK_NAME_SIZE];
    klPlaneHeader header;
    klChunkManipulator object;
    // The whole chunk is checked before the first field is applied, so a refused one leaves the
    // plane unchanged.
    if (!klReadNestedObjectChunk(*chunk, *this,
            "klPlane::importChunk(): damaged plane chunk of [%u] bytes ignored for object [%s].", name,
            header, object))
        return;
    setName(name);
    setWireFrameColor(header.color[0], header.color[1], header.color[2], header.color[3]);
    // Assigned directly, as `setDoBillboardingState` would also resize the plane from its depth.
    m_billboarding = header.billboarding;
    m_displayOutlines = header.displayOutlines;
    m_displayGrid = header.displayGrid;
    m_displayAxes = header.displayAxes;
    m_axisLinesSize = header.axisLinesSize;
    m_gridLinesSize = header.gridLinesSize;
    m_outlinesSize = header.outlinesSize;
    // Both are stored by hand because the size setter chosen below updates just one of them.
    m_depth = header.depth;
    m_height = header.height;
    if (header.orientation == KL_PLANE_ORIENTATION_XZ)
        setXZSize(header.width, header.depth);
    else
        setXYSize(header.width, header.height);
    // Qualified so that the nested chunk goes to the base reader and not back into this override.
    if (object.getChunkSize() != 0)
        klObject::importChunk(&object, nullptr);
    // Runs last because the file names are read from the material as it stands after the base
    // import.
    loadTextures(fileName);
}

bool klPlane::_isPlaneChunkReadable(const klChunkManipulator& chunk)
{
    return klIsNestedObjectChunkReadable<klPlaneHeader>(chunk);
}

void klPlane::_setTextureDirectory(const char* directory)
{
    klCopyName(m_textureDirectory, directory);
}

void klPlane::loadTextures(const char* fileName)
{
    // The first format is filled with path, unit and reason, the second with path and unit; their
    // placeholders must keep that order.
    klLoadMaterialTextureFiles(*this, fileName, m_textureDirectory,
        {"klPlane::import(): unable to load texture [%s] for texturing unit %d - %s",
            "klPlane::import(): loading texture [%s] and bound it to texturing unit %d"});
}
