/*
 * Holds a box as eight shared corner vertices and draws it as six faces of two triangles. Setters
 * change the corners and, where the shape is concerned, ask for a new bounding volume, which
 * update() then refreshes. During render() the texture words are set once for the corners, while
 * texture coordinates and normals are written again for each face.
 */
#include <kelvane/objects/primitives/kl_box.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/render/material/kl_shader.h>

namespace {

// Which side of the centre each corner lies on, along x, y and z.
constexpr float CORNER_SIGNS[klBox::VERTICES][3]
    = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};

// Each face's corners a, b, c, d, counter-clockwise seen from outside.
constexpr int FACES[6][4]
    = {{0, 1, 2, 3}, {5, 4, 7, 6}, {1, 0, 4, 5}, {3, 2, 6, 7}, {4, 0, 3, 7}, {1, 5, 6, 2}};

constexpr float FACE_TEX_COORDS[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// About 1 / sqrt(3), so that a normal with this amount on each axis has a length close to 1.
constexpr float CORNER_NORMAL = 0.577f;

constexpr float CORNER_COLORS[klBox::VERTICES][3]
    = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};

} // namespace

klBox::klBox()
{
    klBox::create();
}

klBox::~klBox()
{
    klBox::destroy();
}

void klBox::create()
{
    setBoxSize(10.0f, 10.0f, 10.0f);
    for (int i = 0; i < VERTICES; ++i)
        setVertexColor(i, CORNER_COLORS[i][0], CORNER_COLORS[i][1], CORNER_COLORS[i][2]);
    m_pushed = 0;
    _setObjectType(KL_OBJECT_BOX, "KL_OBJECT_BOX");
    nameAfterId("klBox_%d");
}

void klBox::update()
{
    refreshBoundingVolume();
}

void klBox::computeBoundingVolume()
{
    recomputeBoundingVolumeAboutOrigin(m_size);
}

// Corners lie half a size from the centre: with 10, 10, 10 corner 0 goes to (-5, -5, 5). Positions
// set one by one before are overwritten.
void klBox::setBoxSize(float w, float h, float d)
{
    setSize(w, h, d);
    for (int i = 0; i < VERTICES; ++i)
        m_vertices[i].position = klVector4(CORNER_SIGNS[i][0] * w / 2.0f, CORNER_SIGNS[i][1] * h / 2.0f,
            CORNER_SIGNS[i][2] * d / 2.0f, 1.0f);
    setComputeBoundingVolumeState(1);
}

void klBox::setBoxColor(float r, float g, float b, float a)
{
    setColor(r, g, b, a);
    for (klVertex& v : m_vertices)
        v.color.set(r, g, b, a);
}

void klBox::setVertex(int i, const klVertex* vertex)
{
    if (!inRange(i))
        return;
    m_vertices[i] = *vertex;
    setComputeBoundingVolumeState(1);
}

void klBox::setVertexPosition(int i, const klVector4* position)
{
    if (!inRange(i))
        return;
    m_vertices[i].position = *position;
    setComputeBoundingVolumeState(1);
}

void klBox::setVertexColor(int i, float r, float g, float b)
{
    if (inRange(i))
        m_vertices[i].color.set(r, g, b, 1.0f);
}

const klVertex* klBox::getVertex(int i) const
{
    return inRange(i) ? &m_vertices[i] : nullptr;
}

// There is one saved set, not a stack: a second push before a pop is ignored and the first saved
// corners stay.
void klBox::pushVertices()
{
    if (m_pushed == 1)
        return;
    for (int i = 0; i < VERTICES; ++i)
        m_savedVertices[i] = m_vertices[i];
    m_pushed = 1;
}

void klBox::popVertices()
{
    if (m_pushed != 1)
        return;
    for (int i = 0; i < VERTICES; ++i)
        m_vertices[i] = m_savedVertices[i];
    m_pushed = 0;
}

void klBox::render()
{
    const klDrawScope draw(*this);
    if (!draw)
        return;
    nameTextures(draw);
    for (const auto& face : FACES)
        renderFace(draw.core(), face);
}

void klBox::nameTextures(const klDrawScope& draw)
{
    for (int unit = 0; unit < KL_VERTEX_TEXTURE_UNITS; ++unit) {
        const std::uint32_t word = draw.textureWord(unit);
        for (klVertex& v : m_vertices)
            v.textureContext[unit] = word;
        // The first unit without a texture still gets its 0 written to the corners; the units
        // after it are not visited.
        if (word == 0)
            break;
    }
}

// Each corner belongs to three faces and needs different texture coordinates in each, so they are
// filled in just before the face is drawn. The next face overwrites them, which is why both
// triangles are submitted here.
void klBox::renderFace(klRenderingCore& core, const int (&corners)[4])
{
    for (int k = 0; k < 4; ++k) {
        const int c = corners[k];
        klVertex& v = m_vertices[c];
        for (auto& coord : v.texCoord) {
            coord[0] = FACE_TEX_COORDS[k][0];
            coord[1] = FACE_TEX_COORDS[k][1];
        }
        // The normal points from the centre out through the corner, the same for the three faces
        // that meet there; corner 0 gets (-0.577, -0.577, 0.577).
        v.normal = klVector4(CORNER_SIGNS[c][0] * CORNER_NORMAL, CORNER_SIGNS[c][1] * CORNER_NORMAL,
            CORNER_SIGNS[c][2] * CORNER_NORMAL, 1.0f);
    }
    klVertex* a = &m_vertices[corners[0]];
    klVertex* b = &m_vertices[corners[1]];
    klVertex* c = &m_vertices[corners[2]];
    klVertex* d = &m_vertices[corners[3]];
    // The quad is split along the diagonal from a to c, and both halves keep its winding: corners
    // {0, 1, 2, 3} give 0, 1, 2 and 2, 3, 0.
    core._renderTriangle(a, b, c);
    core._renderTriangle(c, d, a);
}

void* klBox::clone()
{
    // Nothing here keeps hold of the copy, so it is the caller's to delete.
    auto* copy = KL_TRACKED_NEW(klBox);
    copy->getTripod()->set(getTripod());
    copy->getShader()->copy(getShader(), KL_SHADER_COPY_ALL);
    copy->setBoxSize(m_size.x, m_size.y, m_size.z);
    copy->setBoxColor(m_color.r, m_color.g, m_color.b, m_color.a);
    return copy;
}
