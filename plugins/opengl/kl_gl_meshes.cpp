#include "kl_rendering_core_opengl.h"

#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/objects/primitives/kl_vector_field.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

// The units a draw hands texture coordinates to when it keeps the textures already bound: those
// that hold a texture.
std::uint32_t boundUnits(const klGLStateCache& state, int units)
{
    std::uint32_t mask = 0;
    for (int u = 0; u < units; ++u)
        if (state.boundTexture(u, GL_TEXTURE_2D) != 0 || state.boundTexture(u, GL_TEXTURE_CUBE_MAP) != 0)
            mask |= 1u << u;
    return mask;
}

std::uint32_t firstUnits(int count)
{
    count = std::clamp(count, 0, klGLStateCache::kMaxUnits);
    return count == klGLStateCache::kMaxUnits ? 0xFFu : (1u << count) - 1u;
}

// The vectors a program's attribute use states ask for, one bit each.
std::uint32_t attributesOf(const klMeshData& mesh)
{
    std::uint32_t mask = 0;
    for (int k = 0; k < static_cast<int>(std::size(mesh.m_vertexAttributeStates)); ++k)
        if (mesh.m_vertexAttributeStates[k] == 1)
            mask |= 1u << k;
    return mask;
}

klGLVertexLayout meshLayout(const klMeshData& mesh, std::uint32_t texCoordUnits)
{
    klGLVertexLayout layout;
    layout.colors = mesh.m_useVertexColor == 1;
    layout.texCoordUnits = texCoordUnits;
    layout.attributes = attributesOf(mesh);
    return layout;
}

// The draw range as an index into the face array; -1 when its first face lies outside it.
int drawRangeStart(const klMeshData& mesh)
{
    if (mesh.m_pFaces == nullptr || mesh.m_pDrawFirstFace < mesh.m_pFaces
        || mesh.m_pDrawFirstFace > mesh.m_pFaces + mesh.m_numFaces)
        return -1;
    return static_cast<int>(mesh.m_pDrawFirstFace - mesh.m_pFaces);
}

// The record's contexts drawn with on units 0 to `units` - 1, each as its context says; a unit
// below `units` without one keeps its texture. The units from `units` on are switched off: a
// texture left there by an earlier draw would otherwise tint this one.
void useContexts(klGLTextures& textures, klGLStateCache& state, const klMeshData& mesh, int units)
{
    for (int u = 0; u < units; ++u)
        if (mesh.m_pTextureContexts[u] != nullptr)
            textures.useOnUnit(state, u, mesh.m_pTextureContexts[u]);
    for (int u = units; u < klGLStateCache::kMaxUnits; ++u)
        textures.switchOffUnit(state, u);
}

// The driver refuses sizes that are not positive: those keep the size set before.
void setPointSize(klGLStateCache& state, float size)
{
    if (!(size > 0.0f))
        return;
    state.m_states.m_pointSize = size;
    state.sendSizes();
}

// One vertex of an immediate draw: its colour, normal, the coordinates of `units` and its
// position, with w where a point may lie at infinity.
void emitVertex(const klVertex& v, std::uint32_t units, bool homogeneous)
{
    glColor4fv(&v.color.r);
    glNormal3fv(&v.normal.x);
    for (int u = 0; units != 0; ++u, units >>= 1)
        if ((units & 1u) != 0)
            glMultiTexCoord2fv(GL_TEXTURE0 + static_cast<GLenum>(u), v.texCoord[u]);
    if (homogeneous)
        glVertex4fv(&v.position.x);
    else
        glVertex3fv(&v.position.x);
}

// A quad arrives in strip order: the corners 0 and 1 along one edge, 2 and 3 along the other.
void emitQuad(const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d, std::uint32_t units)
{
    glBegin(GL_TRIANGLE_STRIP);
    for (const klVertex* v : {a, b, c, d})
        emitVertex(*v, units, true);
    glEnd();
}

bool allPresent(const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d)
{
    return a != nullptr && b != nullptr && c != nullptr && d != nullptr;
}

// A circle of `segments` points about the y axis in the x-z plane, turned `turn` radians about
// the x axis: 0 gives a flat ring, a quarter turn a great circle through the poles.
void emitCircle(float radius, int segments, float turn, float yaw)
{
    constexpr float kTwoPi = 6.2831853f;
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < segments; ++k) {
        const float a = kTwoPi * static_cast<float>(k) / static_cast<float>(segments);
        const float x = radius * std::cos(a);
        const float z = radius * std::sin(a);
        const float y = -z * std::sin(turn);
        const float zt = z * std::cos(turn);
        glVertex3f(x * std::cos(yaw) + zt * std::sin(yaw), y, zt * std::cos(yaw) - x * std::sin(yaw));
    }
    glEnd();
}

constexpr int kCircleSegments = 24;

// The corners of an axis-aligned box come in the order - - -, - + -, + + -, + - -, + + +, - + +,
// - - +, + - +: four round the far face, four round the near one.
constexpr int kBoxEdges[12][2]
    = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {6, 5}, {5, 4}, {4, 7}, {7, 6}, {0, 6}, {1, 5}, {2, 4}, {3, 7}};

// The DOT3 draws: the normal map on unit 0, the normalization cube map on unit 1 reading the
// tangent-space light vector, and `decals` more textures on the units after them.
constexpr int kNormalMapUnit = 0;
constexpr int kCubeMapUnit = 1;

} // namespace

// Immediate draws -------------------------------------------------------------------------------

void klRenderingCoreOpenGL::_renderVertex(const klVertex* vertex)
{
    if (vertex == nullptr)
        return;
    glBegin(GL_POINTS);
    emitVertex(*vertex, boundUnits(m_state, m_meshes.texCoordUnits()), false);
    glEnd();
}

// Every mode draws the vertices as points.
void klRenderingCoreOpenGL::_renderVerticesList(const klVertex* vertices, int, int count)
{
    if (vertices == nullptr || count <= 0)
        return;
    klGLVertexLayout layout;
    layout.texCoordUnits = boundUnits(m_state, m_meshes.texCoordUnits());
    m_meshes.useVertices(m_state, 0, vertices, layout);
    glDrawArrays(GL_POINTS, 0, count);
}

// Sizes are render states: a record's size group sets them too.
void klRenderingCoreOpenGL::_setPointSize(float size)
{
    setPointSize(m_state, size);
}

void klRenderingCoreOpenGL::_renderPoint(const float* position, float size, const float* color)
{
    if (position == nullptr)
        return;
    setPointSize(m_state, size);
    if (color != nullptr)
        glColor4fv(color);
    glBegin(GL_POINTS);
    glVertex3fv(position);
    glEnd();
}

// A sprite takes unit 0's texture over its whole square; its size stays in pixels.
void klRenderingCoreOpenGL::_initPointSprite()
{
    m_state.setCapability(GL_POINT_SPRITE, true);
    m_state.activeTexture(0);
    glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
}

void klRenderingCoreOpenGL::_deinitPointSprite()
{
    m_state.activeTexture(0);
    glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_FALSE);
    m_state.setCapability(GL_POINT_SPRITE, false);
}

void klRenderingCoreOpenGL::_renderLine(const klVertex* start, const klVertex* end)
{
    if (start == nullptr || end == nullptr)
        return;
    glBegin(GL_LINES);
    emitVertex(*start, 0, false);
    emitVertex(*end, 0, false);
    glEnd();
}

// The elements pair up: each even one starts a segment that the next one ends. Without a colour
// each element keeps its own.
void klRenderingCoreOpenGL::_renderVectorField(
    const klVectorFieldVertex* vectors, int count, const klVector4* color, int)
{
    if (vectors == nullptr || count < 2)
        return;
    if (color != nullptr)
        glColor4f(color->x, color->y, color->z, color->w);
    glBegin(GL_LINES);
    for (int i = 0; i + 1 < count; i += 2)
        for (const klVectorFieldVertex* v : {&vectors[i], &vectors[i + 1]}) {
            if (color == nullptr)
                glColor4fv(&v->color.x);
            glVertex3fv(&v->position.x);
        }
    glEnd();
}

void klRenderingCoreOpenGL::_setLineSize(float size)
{
    if (!(size > 0.0f))
        return;
    m_state.m_states.m_lineSize = size;
    m_state.sendSizes();
}

void klRenderingCoreOpenGL::_renderTriangle(const klVertex* a, const klVertex* b, const klVertex* c)
{
    if (a == nullptr || b == nullptr || c == nullptr)
        return;
    m_textures.bindTextureWords(m_state, a->textureContext);
    const std::uint32_t units = boundUnits(m_state, m_meshes.texCoordUnits());
    glBegin(GL_TRIANGLES);
    for (const klVertex* v : {a, b, c})
        emitVertex(*v, units, false);
    glEnd();
}

// Three vertices in a row, with the textures already bound.
void klRenderingCoreOpenGL::_renderTriangleFast(const klVertex* vertices)
{
    if (vertices == nullptr)
        return;
    const std::uint32_t units = boundUnits(m_state, m_meshes.texCoordUnits());
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 3; ++k)
        emitVertex(vertices[k], units, false);
    glEnd();
}

void klRenderingCoreOpenGL::_renderQuad(
    const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d)
{
    if (!allPresent(a, b, c, d))
        return;
    m_textures.bindTextureWords(m_state, a->textureContext);
    emitQuad(a, b, c, d, boundUnits(m_state, m_meshes.texCoordUnits()));
}

// A side of a shadow volume: positions, two of them at infinity, and colours only.
void klRenderingCoreOpenGL::_renderQuad_v0(
    const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d)
{
    if (!allPresent(a, b, c, d))
        return;
    glBegin(GL_TRIANGLE_STRIP);
    for (const klVertex* v : {a, b, c, d}) {
        glColor4fv(&v->color.r);
        glVertex4fv(&v->position.x);
    }
    glEnd();
}

// The particle quad and the other fast quads draw with the textures already bound.
void klRenderingCoreOpenGL::_renderQuad_v1(
    const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d)
{
    if (!allPresent(a, b, c, d))
        return;
    emitQuad(a, b, c, d, boundUnits(m_state, m_meshes.texCoordUnits()));
}

void klRenderingCoreOpenGL::_renderQuad_v2(
    const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d)
{
    _renderQuad_v1(a, b, c, d);
}

void klRenderingCoreOpenGL::_renderQuad_v3(
    const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d)
{
    _renderQuad_v1(a, b, c, d);
}

void klRenderingCoreOpenGL::_renderCurve(int count, const klVector4* points, float r, float g, float b)
{
    if (points == nullptr || count < 2)
        return;
    glColor4f(r, g, b, 1.0f);
    glBegin(GL_LINE_STRIP);
    for (int k = 0; k < count; ++k)
        glVertex3fv(&points[k].x);
    glEnd();
}

void klRenderingCoreOpenGL::_renderBoundingBox(const klAxisAlignedBoundingBox* box, float r, float g, float b)
{
    if (box == nullptr)
        return;
    glColor4f(r, g, b, 1.0f);
    glBegin(GL_LINES);
    for (const auto& edge : kBoxEdges)
        for (const int corner : edge)
            glVertex3fv(&box->m_absoluteCorners[corner].x);
    glEnd();
}

// A ring of `slices` segments about the y axis in the x-z plane.
void klRenderingCoreOpenGL::_renderDisc(float radius, int slices, float r, float g, float b)
{
    if (slices < 3 || radius == 0.0f)
        return;
    glColor4f(r, g, b, 1.0f);
    emitCircle(radius, slices, 0.0f, 0.0f);
}

// `slices` great circles through the poles, spread over half a turn about the y axis, and the
// equator.
void klRenderingCoreOpenGL::_renderSphere(float radius, int slices, float r, float g, float b)
{
    if (slices <= 0 || radius == 0.0f)
        return;
    constexpr float kPi = 3.14159265f;
    glColor4f(r, g, b, 1.0f);
    emitCircle(radius, kCircleSegments, 0.0f, 0.0f);
    for (int k = 0; k < slices; ++k)
        emitCircle(
            radius, kCircleSegments, kPi / 2.0f, kPi * static_cast<float>(k) / static_cast<float>(slices));
}

// Hardware buffers -----------------------------------------------------------------------------

int klRenderingCoreOpenGL::_createVertexBuffer(klMeshData* mesh, int)
{
    return mesh != nullptr && m_meshes.reserveVertices(m_state, *mesh) ? 1 : 0;
}

void klRenderingCoreOpenGL::_destroyVertexBuffer(klMeshData* mesh, int)
{
    if (mesh != nullptr)
        m_meshes.releaseVertexBuffer(m_state, *mesh);
}

int klRenderingCoreOpenGL::_createIndexBuffer(klMeshData* mesh, int)
{
    return mesh != nullptr && m_meshes.reserveFaces(m_state, *mesh) ? 1 : 0;
}

void klRenderingCoreOpenGL::_destroyIndexBuffer(klMeshData* mesh, int)
{
    if (mesh != nullptr)
        m_meshes.releaseIndexBuffer(m_state, *mesh);
}

void klRenderingCoreOpenGL::_updateVertexBuffer(klMeshData* mesh, int)
{
    if (mesh != nullptr)
        m_meshes.uploadVertices(m_state, *mesh);
}

void klRenderingCoreOpenGL::_updateIndexBuffer(klMeshData* mesh, int)
{
    if (mesh != nullptr)
        m_meshes.uploadFaces(m_state, *mesh);
}

// Buffers follow the record's update flags at draw time, so a new record needs nothing here.
void klRenderingCoreOpenGL::_meshPreprocessing(klMeshData*) { }

// Mesh draws -----------------------------------------------------------------------------------

void klRenderingCoreOpenGL::_renderPointMesh(const klMeshData* mesh)
{
    if (mesh != nullptr)
        m_meshes.drawPoints(m_state, *mesh, meshLayout(*mesh, boundUnits(m_state, m_meshes.texCoordUnits())));
}

void klRenderingCoreOpenGL::_renderWireframeMesh(const klMeshData* mesh)
{
    if (mesh != nullptr)
        m_meshes.drawEdges(m_state, *mesh, meshLayout(*mesh, boundUnits(m_state, m_meshes.texCoordUnits())));
}

// The whole mesh, with the textures its shader bound.
void klRenderingCoreOpenGL::_renderMesh(const klMeshData* mesh)
{
    if (mesh != nullptr)
        m_meshes.drawFaces(m_state, *mesh, 0, mesh->m_numFaces,
            meshLayout(*mesh, boundUnits(m_state, m_meshes.texCoordUnits())));
}

void klRenderingCoreOpenGL::_renderIndexedTriangles(
    const klVertex* vertices, const klMeshFace* faces, int count, int first)
{
    if (vertices == nullptr || faces == nullptr || count <= 0 || first < 0)
        return;
    klGLVertexLayout layout;
    layout.positionSize = 4;
    layout.normals = false;
    m_meshes.useVertices(m_state, 0, vertices, layout);
    m_state.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDrawElements(GL_TRIANGLES, 3 * count, GL_UNSIGNED_INT, &faces[first]);
}

// Four indices a quad, in strip order.
void klRenderingCoreOpenGL::_renderIndexedQuads(
    const klVertex* vertices, const int* indices, int count, int first)
{
    if (vertices == nullptr || indices == nullptr || count <= 0 || first < 0)
        return;
    const std::uint32_t units = boundUnits(m_state, m_meshes.texCoordUnits());
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < count; ++k) {
        const int* corner = &indices[4 * (static_cast<std::size_t>(first) + static_cast<std::size_t>(k))];
        if (corner[0] < 0 || corner[1] < 0 || corner[2] < 0 || corner[3] < 0)
            continue;
        for (const int k : {0, 1, 2, 2, 1, 3})
            emitVertex(vertices[corner[k]], units, true);
    }
    glEnd();
}

void klRenderingCoreOpenGL::_renderNonTexturedMesh(const klMeshData* mesh)
{
    if (mesh != nullptr)
        m_meshes.drawFaces(m_state, *mesh, drawRangeStart(*mesh), mesh->m_drawNumFaces, meshLayout(*mesh, 0));
}

// A projector's pass: its render state has bound and set up the units, whatever the record holds.
void klRenderingCoreOpenGL::_renderMultitexturedMesh_v1(const klMeshData* mesh)
{
    if (mesh != nullptr)
        m_meshes.drawFaces(m_state, *mesh, drawRangeStart(*mesh), mesh->m_drawNumFaces,
            meshLayout(*mesh, boundUnits(m_state, m_meshes.texCoordUnits())));
}

// The record's first two, three or four texture contexts.
void klRenderingCoreOpenGL::_renderMultitexturedMesh_v2(const klMeshData* mesh)
{
    _renderMultitexturedMesh(mesh, 2);
}

void klRenderingCoreOpenGL::_renderMultitexturedMesh_v3(const klMeshData* mesh)
{
    _renderMultitexturedMesh(mesh, 3);
}

void klRenderingCoreOpenGL::_renderMultitexturedMesh_v4(const klMeshData* mesh)
{
    _renderMultitexturedMesh(mesh, 4);
}

void klRenderingCoreOpenGL::_renderMultitexturedMesh(const klMeshData* mesh, int units)
{
    if (mesh == nullptr)
        return;
    units = std::clamp(units, 0, m_meshes.texCoordUnits());
    useContexts(m_textures, m_state, *mesh, units);
    m_meshes.drawFaces(
        m_state, *mesh, drawRangeStart(*mesh), mesh->m_drawNumFaces, meshLayout(*mesh, firstUnits(units)));
}

// DOT3 bump mapping ----------------------------------------------------------------------------

namespace {

// Unit 1 takes the dot product of the normal map's texel (unit 0) and the light vector that the
// cube map normalizes.
void combineDot3(klGLStateCache& state)
{
    state.activeTexture(kNormalMapUnit);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    state.activeTexture(kCubeMapUnit);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
}

void modulateAgain(klGLStateCache& state)
{
    for (const int unit : {kNormalMapUnit, kCubeMapUnit}) {
        state.activeTexture(unit);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
}

// The kernel's tangent runs against u, while a normal map's red channel grows along u: the
// light vector's first component is turned round before the cube map looks it up, so that the
// dot product pairs like with like.
klMatrix4 lightVectorLookup(const klMatrix4& cubeMapMatrix)
{
    klMatrix4 alongU;
    alongU.createScaleMatrix(-1.0f, 1.0f, 1.0f);
    return cubeMapMatrix * alongU;
}

// The combiners are set here behind the texture units' own record, which then forgets what it
// set, so that the next texture on those units sets its function again.
void drawDot3(
    klGLTextures& textures, klGLStateCache& state, klGLMeshes& meshes, const klMeshData& mesh, int decals)
{
    const int units = std::min(2 + decals, meshes.texCoordUnits());
    useContexts(textures, state, mesh, units);
    combineDot3(state);
    const klMatrix4 cubeMapMatrix = state.textureMatrix(kCubeMapUnit);
    state.loadTextureMatrix(kCubeMapUnit, lightVectorLookup(cubeMapMatrix));
    klGLVertexLayout layout = meshLayout(mesh, firstUnits(units));
    layout.lightVectorUnit = kCubeMapUnit;
    meshes.drawFaces(state, mesh, drawRangeStart(mesh), mesh.m_drawNumFaces, layout);
    state.loadTextureMatrix(kCubeMapUnit, cubeMapMatrix);
    modulateAgain(state);
    textures.forgetUnits();
}

} // namespace

void klRenderingCoreOpenGL::_renderMeshDOT3BumpMapDiffuse_v0(const klMeshData* mesh, const klMaterial*)
{
    if (mesh != nullptr)
        drawDot3(m_textures, m_state, m_meshes, *mesh, 0);
}

void klRenderingCoreOpenGL::_renderMeshDOT3BumpMapDiffuse_v1(const klMeshData* mesh, const klMaterial*)
{
    if (mesh != nullptr)
        drawDot3(m_textures, m_state, m_meshes, *mesh, 1);
}

void klRenderingCoreOpenGL::_renderMeshDOT3BumpMapDiffuse_v2(const klMeshData* mesh, const klMaterial*)
{
    if (mesh != nullptr)
        drawDot3(m_textures, m_state, m_meshes, *mesh, 2);
}
