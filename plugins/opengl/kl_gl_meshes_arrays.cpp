#include "kl_gl_meshes.h"

#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_data.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Where the core words of a record keep what its buffers were filled from.
constexpr int kUploadedVertices = 0;
constexpr int kUploadedFaces = 1;
constexpr int kUploadedIndexBound = 2;
constexpr int kVertexBufferHandle = 0;
constexpr int kIndexBufferHandle = 1;

// The record's data usage types.
constexpr int KL_MESH_DATA_STREAM_USAGE = 1;
constexpr int KL_MESH_DATA_DYNAMIC_USAGE = 2;

GLenum usageHint(int usage)
{
    if (usage == KL_MESH_DATA_STREAM_USAGE)
        return GL_STREAM_DRAW;
    if (usage == KL_MESH_DATA_DYNAMIC_USAGE)
        return GL_DYNAMIC_DRAW;
    return GL_STATIC_DRAW;
}

// The byte offsets of the vectors that generic attributes 1 to 5 read.
constexpr std::size_t kAttributeOffsets[] = {
    offsetof(klVertex, tangent),
    offsetof(klVertex, binormal),
    offsetof(klVertex, lightVector),
    offsetof(klVertex, viewVector),
    offsetof(klVertex, halfVector),
};

// One more than the highest vertex index of `count` index words; faces and edges are both
// laid out as plain 32-bit indices.
std::uint32_t indexBound(const std::uint32_t* indices, std::size_t count)
{
    std::uint32_t highest = 0;
    for (std::size_t i = 0; i < count; ++i)
        highest = std::max(highest, indices[i]);
    return count == 0 ? 0 : highest + 1;
}

} // namespace

void klGLMeshes::catchUp(const klGLStateCache& state)
{
    if (m_known && m_generation == state.generation())
        return;
    for (klGLArray& array : m_arrays)
        array = klGLArray {};
    m_clientUnit = -1;
    m_generation = state.generation();
    m_known = true;
}

int klGLMeshes::texCoordUnits()
{
    if (m_texCoordUnits < 0) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_COORDS, &units);
        m_texCoordUnits = std::clamp(static_cast<int>(units), 1, klGLStateCache::kMaxUnits);
    }
    return m_texCoordUnits;
}

void klGLMeshes::clientUnit(int unit)
{
    if (unit == m_clientUnit)
        return;
    glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    m_clientUnit = unit;
}

void klGLMeshes::switchArray(klGLStateCache&, int slot, bool on)
{
    klGLArray& array = m_arrays[slot];
    if (array.known && array.on == on)
        return;
    if (slot >= kAttributeSlot) {
        const auto index = static_cast<GLuint>(slot - kAttributeSlot + 1);
        if (on)
            glEnableVertexAttribArray(index);
        else
            glDisableVertexAttribArray(index);
    } else {
        GLenum client = GL_VERTEX_ARRAY;
        if (slot == 1)
            client = GL_NORMAL_ARRAY;
        else if (slot == 2)
            client = GL_COLOR_ARRAY;
        else if (slot >= kTexCoordSlot) {
            client = GL_TEXTURE_COORD_ARRAY;
            clientUnit(slot - kTexCoordSlot);
        }
        if (on)
            glEnableClientState(client);
        else
            glDisableClientState(client);
    }
    array.on = on;
    if (!array.known) {
        array.pointer = nullptr;
        array.size = 0;
    }
    array.known = true;
}

void klGLMeshes::pointArray(klGLStateCache& state, int slot, GLuint buffer, const void* pointer, GLint size)
{
    klGLArray& array = m_arrays[slot];
    if (array.pointer == pointer && array.buffer == buffer && array.size == size && array.pointer != nullptr)
        return;
    state.bindBuffer(GL_ARRAY_BUFFER, buffer);
    constexpr auto stride = static_cast<GLsizei>(sizeof(klVertex));
    if (slot == 0)
        glVertexPointer(size, GL_FLOAT, stride, pointer);
    else if (slot == 1)
        glNormalPointer(GL_FLOAT, stride, pointer);
    else if (slot == 2)
        glColorPointer(size, GL_FLOAT, stride, pointer);
    else if (slot < kAttributeSlot) {
        clientUnit(slot - kTexCoordSlot);
        glTexCoordPointer(size, GL_FLOAT, stride, pointer);
    } else
        glVertexAttribPointer(
            static_cast<GLuint>(slot - kAttributeSlot + 1), size, GL_FLOAT, GL_FALSE, stride, pointer);
    array.buffer = buffer;
    array.pointer = pointer;
    array.size = size;
}

void klGLMeshes::useVertices(
    klGLStateCache& state, GLuint buffer, const klVertex* vertices, const klGLVertexLayout& layout)
{
    catchUp(state);
    // Inside a buffer the pointers are offsets from its start.
    const char* base = buffer != 0 ? nullptr : reinterpret_cast<const char*>(vertices);
    auto use = [&](int slot, bool on, std::size_t offset, GLint size) {
        switchArray(state, slot, on);
        if (on)
            pointArray(state, slot, buffer, base + offset, size);
    };
    use(0, true, offsetof(klVertex, position), layout.positionSize);
    use(1, layout.normals, offsetof(klVertex, normal), 3);
    use(2, layout.colors, offsetof(klVertex, color), 4);
    const int units = texCoordUnits();
    for (int u = 0; u < klGLStateCache::kMaxUnits; ++u) {
        const bool on = u < units && (layout.texCoordUnits & (1u << u)) != 0;
        if (u == layout.lightVectorUnit)
            use(kTexCoordSlot + u, on, offsetof(klVertex, lightVector), 3);
        else
            use(kTexCoordSlot + u, on,
                offsetof(klVertex, texCoord) + sizeof(float[2]) * static_cast<std::size_t>(u), 2);
    }
    for (int k = 0; k < kAttributes; ++k)
        use(kAttributeSlot + k, (layout.attributes & (1u << k)) != 0, kAttributeOffsets[k], 4);
}

// An array pointing into a buffer keeps the buffer's object even once its name is released and
// made again: an array named after a released buffer must be pointed anew.
void klGLMeshes::forgetBuffer(GLuint buffer)
{
    for (klGLArray& array : m_arrays)
        if (array.buffer == buffer)
            array.pointer = nullptr;
}

bool klGLMeshes::vertexBufferCurrent(const klMeshData& mesh) const
{
    return mesh.m_useHardwareBuffers == 1 && mesh.m_vertexBufferUpdate == 0
        && mesh.m_coreHandles[kVertexBufferHandle] != 0
        && mesh.m_coreWords284[kUploadedVertices] == mesh.m_numVertices;
}

bool klGLMeshes::indexBufferCurrent(const klMeshData& mesh) const
{
    return mesh.m_useHardwareBuffers == 1 && mesh.m_indexBufferUpdate == 0
        && mesh.m_coreHandles[kIndexBufferHandle] != 0
        && mesh.m_coreWords284[kUploadedFaces] == mesh.m_numFaces
        && mesh.m_coreWords284[kUploadedIndexBound] <= mesh.m_numVertices;
}

void klGLMeshes::drawFaces(
    klGLStateCache& state, const klMeshData& mesh, int first, int count, const klGLVertexLayout& layout)
{
    if (mesh.m_pVertices == nullptr || mesh.m_pFaces == nullptr || mesh.m_numVertices <= 0 || count <= 0
        || first < 0 || first > mesh.m_numFaces - count)
        return;
    const bool indexBuffer = indexBufferCurrent(mesh);
    if (!indexBuffer
        && indexBound(mesh.m_pFaces[first].index, 3 * static_cast<std::size_t>(count))
            > static_cast<std::uint32_t>(mesh.m_numVertices))
        return;
    useVertices(state, vertexBufferCurrent(mesh) ? mesh.m_coreHandles[kVertexBufferHandle] : 0,
        mesh.m_pVertices, layout);
    const void* indices = &mesh.m_pFaces[first];
    if (indexBuffer)
        indices = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * sizeof(klMeshFace));
    state.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer ? mesh.m_coreHandles[kIndexBufferHandle] : 0);
    glDrawRangeElements(
        GL_TRIANGLES, 0, static_cast<GLuint>(mesh.m_numVertices - 1), 3 * count, GL_UNSIGNED_INT, indices);
}

void klGLMeshes::drawEdges(klGLStateCache& state, const klMeshData& mesh, const klGLVertexLayout& layout)
{
    if (mesh.m_numEdges <= 0 || mesh.m_pEdges == nullptr) {
        // The outlines of the faces, in the polygon mode the caller had set before.
        GLint modes[2] = {GL_FILL, GL_FILL};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        drawFaces(state, mesh, 0, mesh.m_numFaces, layout);
        glPolygonMode(GL_FRONT, static_cast<GLenum>(modes[0]));
        glPolygonMode(GL_BACK, static_cast<GLenum>(modes[1]));
        return;
    }
    if (mesh.m_pVertices == nullptr || mesh.m_numVertices <= 0
        || indexBound(mesh.m_pEdges[0].index, 2 * static_cast<std::size_t>(mesh.m_numEdges))
            > static_cast<std::uint32_t>(mesh.m_numVertices))
        return;
    useVertices(state, vertexBufferCurrent(mesh) ? mesh.m_coreHandles[kVertexBufferHandle] : 0,
        mesh.m_pVertices, layout);
    state.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDrawRangeElements(GL_LINES, 0, static_cast<GLuint>(mesh.m_numVertices - 1), 2 * mesh.m_numEdges,
        GL_UNSIGNED_INT, mesh.m_pEdges);
}

void klGLMeshes::drawPoints(klGLStateCache& state, const klMeshData& mesh, const klGLVertexLayout& layout)
{
    if (mesh.m_pVertices == nullptr || mesh.m_numVertices <= 0)
        return;
    useVertices(state, vertexBufferCurrent(mesh) ? mesh.m_coreHandles[kVertexBufferHandle] : 0,
        mesh.m_pVertices, layout);
    glDrawArrays(GL_POINTS, 0, mesh.m_numVertices);
}

void klGLMeshes::uploadVertices(klGLStateCache& state, klMeshData& mesh)
{
    if (mesh.m_pVertices == nullptr || mesh.m_numVertices <= 0)
        return;
    GLuint& buffer = mesh.m_coreHandles[kVertexBufferHandle];
    if (buffer == 0)
        glGenBuffers(1, &buffer);
    if (buffer == 0)
        return;
    forgetBuffer(buffer);
    state.bindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(klVertex)) * mesh.m_numVertices,
        mesh.m_pVertices, usageHint(mesh.m_vertexDataUsage));
    mesh.m_coreWords284[kUploadedVertices] = mesh.m_numVertices;
    mesh.m_vertexBufferUpdate = 0;
}

void klGLMeshes::uploadFaces(klGLStateCache& state, klMeshData& mesh)
{
    if (mesh.m_pFaces == nullptr || mesh.m_numFaces <= 0)
        return;
    GLuint& buffer = mesh.m_coreHandles[kIndexBufferHandle];
    if (buffer == 0)
        glGenBuffers(1, &buffer);
    if (buffer == 0)
        return;
    state.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(klMeshFace)) * mesh.m_numFaces,
        mesh.m_pFaces, usageHint(mesh.m_indexDataUsage));
    mesh.m_coreWords284[kUploadedFaces] = mesh.m_numFaces;
    mesh.m_coreWords284[kUploadedIndexBound]
        = static_cast<int>(indexBound(mesh.m_pFaces[0].index, 3 * static_cast<std::size_t>(mesh.m_numFaces)));
    mesh.m_indexBufferUpdate = 0;
}

// The cache must not think a released name still bound: the driver unbinds it, and a buffer
// made later may get the same name.
void klGLMeshes::releaseVertexBuffer(klGLStateCache& state, klMeshData& mesh)
{
    GLuint& buffer = mesh.m_coreHandles[kVertexBufferHandle];
    if (buffer == 0)
        return;
    state.bindBuffer(GL_ARRAY_BUFFER, 0);
    forgetBuffer(buffer);
    glDeleteBuffers(1, &buffer);
    buffer = 0;
    mesh.m_coreWords284[kUploadedVertices] = 0;
}

void klGLMeshes::releaseIndexBuffer(klGLStateCache& state, klMeshData& mesh)
{
    GLuint& buffer = mesh.m_coreHandles[kIndexBufferHandle];
    if (buffer == 0)
        return;
    state.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    buffer = 0;
    mesh.m_coreWords284[kUploadedFaces] = 0;
    mesh.m_coreWords284[kUploadedIndexBound] = 0;
}
