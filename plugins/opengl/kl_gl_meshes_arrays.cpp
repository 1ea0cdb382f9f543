/*
 * Feeds klVertex arrays to the fixed-function and generic vertex arrays, and packs the vertices
 * and faces of many meshes into shared buffer objects. A draw checks its range and indices, picks
 * between a mesh's buffer range and its client arrays, then goes through useVertices, which sends
 * just the switches and pointers that differ from what m_arrays remembers. Ranges are handed out
 * by reserve and taken back by release, and the record itself carries the handle, start and size
 * of each. An upload has to follow any change to a record's arrays before a draw reads the buffer:
 * until the update flag is 0 and the counts match, draws read client memory.
 */
#include "kl_gl_meshes.h"

#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_data.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr int kVertexBufferHandle = 0;
constexpr int kIndexBufferHandle = 1;

// Where a record keeps its ranges: its first vertex, vertex count and first face, then its face
// count and the bound of its indices.
template <typename Record> auto& firstVertex(Record& mesh)
{
    // The return type follows the record's constness, so draws can read these words from a const
    // record while reserving and releasing write them through the same helpers.
    return mesh.m_coreWords220[0];
}
// Holds the count the range was reserved with, which can differ from the record's present
// m_numVertices; comparing the two shows whether the range still fits.
template <typename Record> auto& vertexCount(Record& mesh)
{
    return mesh.m_coreWords220[1];
}
// Counted in faces from the start of the index buffer, so a byte offset needs a factor of
// sizeof(klMeshFace).
template <typename Record> auto& firstFace(Record& mesh)
{
    return mesh.m_coreWords220[2];
}
template <typename Record> auto& faceCount(Record& mesh)
{
    return mesh.m_coreWords284[0];
}
// Taken over all faces of the record at upload, so a buffered draw of any part of them can skip
// scanning its indices.
template <typename Record> auto& uploadedIndexBound(Record& mesh)
{
    return mesh.m_coreWords284[1];
}

// A shared buffer holds this many vertices or faces; a mesh larger than that gets one of its own
// size.
constexpr std::uint32_t kArenaVertices = 16384;
constexpr std::uint32_t kArenaFaces = 65536;

// The byte offsets of the vectors that generic attributes 1 to 5 read.
constexpr std::size_t kAttributeOffsets[] = {
    offsetof(klVertex, tangent),
    offsetof(klVertex, binormal),
    offsetof(klVertex, lightVector),
    offsetof(klVertex, viewVector),
    offsetof(klVertex, halfVector),
};

// One more than the highest vertex index of `count` index words; faces and edges are both
// laid out as plain 32-bit indices. In 64 bits, since the highest index there is must not
// wrap to a bound of 0.
std::int64_t indexBound(const std::uint32_t* indices, std::size_t count)
{
    // Indices 0, 5 and 2 give a bound of 6, so a record needs at least 6 vertices to draw them; an
    // empty list gives 0, which any record satisfies.
    std::uint32_t highest = 0;
    for (std::size_t i = 0; i < count; ++i)
        highest = std::max(highest, indices[i]);
    return count == 0 ? 0 : std::int64_t {highest} + 1;
}

} // namespace

// Compares the state cache's generation with the one seen last and, when it moved on, drops
// everything remembered about the arrays, so that the next draw sends each switch and pointer
// anew. The arenas and the unit count stay, as they do not depend on array state.
void klGLMeshes::catchUp(const klGLStateCache& state)
{
    if (m_known && m_generation == state.generation())
        return;
    for (klGLArray& array : m_arrays)
        array = klGLArray {};
    // No unit has the number -1, so the next texture coordinate array selects its unit again.
    m_clientUnit = -1;
    m_lastKnown = false;
    m_generation = state.generation();
    m_known = true;
}

// Asks the driver on the first call and keeps the answer, so that call needs a current context.
// The clamp to at least 1 also covers a query that leaves `units` at 0.
int klGLMeshes::texCoordUnits()
{
    if (m_texCoordUnits < 0) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_COORDS, &units);
        m_texCoordUnits = std::clamp(static_cast<int>(units), 1, klGLStateCache::kMaxUnits);
    }
    return m_texCoordUnits;
}

// The client active unit decides which texture coordinate array the enable and pointer calls
// address. It is separate from the active unit used for binding textures, so it is tracked here.
void klGLMeshes::clientUnit(int unit)
{
    if (unit == m_clientUnit)
        return;
    glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    m_clientUnit = unit;
}

// Turns one array on or off, and sends nothing when the slot is already known to be in that state.
// A slot not yet known is sent even when it is to be off, since the driver may have it on.
void klGLMeshes::switchArray(klGLStateCache&, int slot, bool on)
{
    klGLArray& array = m_arrays[slot];
    if (array.known && array.on == on)
        return;
    // Slot 11 is generic attribute 1 and slot 15 attribute 5. Attribute 0 has no slot, as it
    // shares its role with the fixed-function position.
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
            // Must come before the enable or disable below, which acts on the client active unit.
            clientUnit(slot - kTexCoordSlot);
        }
        if (on)
            glEnableClientState(client);
        else
            glDisableClientState(client);
    }
    array.on = on;
    // On first contact with a slot, a pointer noted earlier says nothing about the driver, so
    // pointArray has to send it.
    if (!array.known)
        array.pointed = false;
    array.known = true;
}

// Sets one array's source unless buffer, pointer and size all match the last one sent. An array
// that was switched off keeps its entry, so switching it on again with the same source costs no
// pointer call.
void klGLMeshes::pointArray(klGLStateCache& state, int slot, GLuint buffer, const void* pointer, GLint size)
{
    klGLArray& array = m_arrays[slot];
    if (array.pointed && array.pointer == pointer && array.buffer == buffer && array.size == size)
        return;
    // The pointer calls capture the buffer bound to GL_ARRAY_BUFFER at that moment: binding later
    // would leave the array reading from the previous buffer, or treat an offset as a client
    // address.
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
    array.pointed = true;
    array.buffer = buffer;
    array.pointer = pointer;
    array.size = size;
}

// Brings all array slots in line with `layout`. For a buffer the pointers start at its beginning
// and not at the mesh's range, so meshes sharing one buffer and layout compare equal here and need
// no array calls between their draws; the draw itself has to add the first vertex.
void klGLMeshes::useVertices(
    klGLStateCache& state, GLuint buffer, const klVertex* vertices, const klGLVertexLayout& layout)
{
    // Has to run before the comparison with the last call, which it may invalidate.
    catchUp(state);
    // Inside a buffer the pointers are offsets from its start.
    const char* base = buffer != 0 ? nullptr : reinterpret_cast<const char*>(vertices);
    if (m_lastKnown && buffer == m_lastBuffer && base == m_lastBase && layout == m_lastLayout)
        return;
    // Switches first and points second, and leaves the pointer of an array that is off alone.
    auto use = [&](int slot, bool on, std::size_t offset, GLint size) {
        switchArray(state, slot, on);
        if (on)
            pointArray(state, slot, buffer, base + offset, size);
    };
    use(0, true, offsetof(klVertex, position), layout.positionSize);
    use(1, layout.normals, offsetof(klVertex, normal), 3);
    use(2, layout.colors, offsetof(klVertex, color), 4);
    const int units = texCoordUnits();
    // Units past the driver's have no coordinate arrays to switch.
    for (int u = 0; u < units; ++u) {
        const bool on = (layout.texCoordUnits & (1u << u)) != 0;
        // The light vector takes three components in place of the unit's own pair, and still needs
        // the unit's bit in texCoordUnits to be on. Otherwise unit 2, for example, reads its pair
        // 16 bytes past the start of texCoord.
        if (u == layout.lightVectorUnit)
            use(kTexCoordSlot + u, on, offsetof(klVertex, lightVector), 3);
        else
            use(kTexCoordSlot + u, on,
                offsetof(klVertex, texCoord) + sizeof(float[2]) * static_cast<std::size_t>(u), 2);
    }
    for (int k = 0; k < kAttributes; ++k)
        use(kAttributeSlot + k, (layout.attributes & (1u << k)) != 0, kAttributeOffsets[k], 4);
    m_lastKnown = true;
    m_lastBuffer = buffer;
    m_lastBase = base;
    m_lastLayout = layout;
}

// An array pointing into a buffer keeps the buffer's object even once its name is released and
// made again: an array named after a released buffer must be pointed anew.
void klGLMeshes::forgetBuffer(GLuint buffer)
{
    // The shortcut in useVertices compares buffer names, so it would otherwise accept a new buffer
    // that got the old name.
    m_lastKnown = false;
    for (klGLArray& array : m_arrays)
        if (array.buffer == buffer)
            array.pointed = false;
}

// Tests whether a draw may read the record's vertex range; it uploads nothing. A set update flag
// or a changed vertex count sends the draw back to the client array.
bool klGLMeshes::vertexBufferCurrent(const klMeshData& mesh) const
{
    return mesh.m_useHardwareBuffers == 1 && mesh.m_vertexBufferUpdate == 0
        && mesh.m_coreHandles[kVertexBufferHandle] != 0 && vertexCount(mesh) == mesh.m_numVertices;
}

// Also compares the stored index bound with the present vertex count, so a record that has lost
// vertices since its upload falls back to the client path, where the indices are scanned again.
bool klGLMeshes::indexBufferCurrent(const klMeshData& mesh) const
{
    return mesh.m_useHardwareBuffers == 1 && mesh.m_indexBufferUpdate == 0
        && mesh.m_coreHandles[kIndexBufferHandle] != 0 && faceCount(mesh) == mesh.m_numFaces
        && uploadedIndexBound(mesh) <= mesh.m_numVertices;
}

// Vertices and indices choose their source independently, so buffered faces can be drawn with
// client vertices and the other way round. This works because the uploaded indices stay relative
// to the record's first vertex.
void klGLMeshes::drawFaces(
    klGLStateCache& state, const klMeshData& mesh, int first, int count, const klGLVertexLayout& layout)
{
    // Subtracting keeps a large `first` from overflowing a sum. With 10 faces and a count of 4,
    // `first` may be at most 6; a count above 10 makes the right side negative and refuses any
    // start.
    if (mesh.m_pVertices == nullptr || mesh.m_pFaces == nullptr || mesh.m_numVertices <= 0 || count <= 0
        || first < 0 || first > mesh.m_numFaces - count)
        return;
    const bool indexBuffer = indexBufferCurrent(mesh);
    // Scans just the faces to be drawn, so a bad index elsewhere in the record does not stop this
    // range.
    if (!indexBuffer
        && indexBound(mesh.m_pFaces[first].index, 3 * static_cast<std::size_t>(count)) > mesh.m_numVertices)
        return;
    const bool vertexBuffer = vertexBufferCurrent(mesh);
    useVertices(state, vertexBuffer ? mesh.m_coreHandles[kVertexBufferHandle] : 0, mesh.m_pVertices, layout);
    // With an index buffer bound, this argument is a byte offset: a record whose range starts at
    // face 100, drawn from its face 20, starts at face 120 of the buffer.
    const void* indices = &mesh.m_pFaces[first];
    if (indexBuffer)
        indices = reinterpret_cast<const void*>(
            static_cast<std::uintptr_t>(firstFace(mesh) + first) * sizeof(klMeshFace));
    state.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer ? mesh.m_coreHandles[kIndexBufferHandle] : 0);
    // The driver adds the last argument to each index: with a range starting at vertex 1000, index
    // 5 reads vertex 1005. The bounds 0 and m_numVertices - 1 apply to the indices before that
    // addition.
    glDrawRangeElementsBaseVertex(GL_TRIANGLES, 0, static_cast<GLuint>(mesh.m_numVertices - 1), 3 * count,
        GL_UNSIGNED_INT, indices, vertexBuffer ? firstVertex(mesh) : 0);
}

void klGLMeshes::drawEdges(klGLStateCache& state, const klMeshData& mesh, const klGLVertexLayout& layout)
{
    if (mesh.m_numEdges <= 0 || mesh.m_pEdges == nullptr) {
        // The outlines of the faces, then the polygon mode the caller had set, both through the
        // cache: a mesh drawn in wireframe mode already sends nothing.
        const int mode = state.m_states.m_polygonMode;
        // drawFaces may return without drawing, but it comes back here in either case, so the
        // caller's mode is restored.
        state.m_states.m_polygonMode = KL_POLYGON_WIREFRAME;
        state.sendPolygonMode();
        drawFaces(state, mesh, 0, mesh.m_numFaces, layout);
        state.m_states.m_polygonMode = mode;
        state.sendPolygonMode();
        return;
    }
    if (mesh.m_pVertices == nullptr || mesh.m_numVertices <= 0
        || indexBound(mesh.m_pEdges[0].index, 2 * static_cast<std::size_t>(mesh.m_numEdges))
            > mesh.m_numVertices)
        return;
    useVertices(state, vertexBufferCurrent(mesh) ? mesh.m_coreHandles[kVertexBufferHandle] : 0,
        mesh.m_pVertices, layout);
    // Edges have no range in the index buffers; with a buffer still bound, m_pEdges would be taken
    // as an offset into it.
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

// Counts whole arenas, free ranges included, so it tells what was asked of the driver and not what
// the meshes fill.
std::int64_t klGLMeshes::bufferBytes() const
{
    std::int64_t bytes = 0;
    for (const klGLArena& arena : m_vertexArenas)
        bytes += static_cast<std::int64_t>(arena.capacity) * static_cast<std::int64_t>(sizeof(klVertex));
    for (const klGLArena& arena : m_indexArenas)
        bytes += static_cast<std::int64_t>(arena.capacity) * static_cast<std::int64_t>(sizeof(klMeshFace));
    return bytes;
}

// First fit over the free ranges of the arenas, in the order they were made; a new arena when
// none has room.
bool klGLMeshes::reserve(klGLStateCache& state, std::vector<klGLArena>& arenas, GLenum target,
    std::uint32_t unit, std::uint32_t count, GLuint& buffer, std::uint32_t& first)
{
    for (klGLArena& arena : arenas)
        for (auto range = arena.free.begin(); range != arena.free.end(); ++range) {
            // Taking from the front of a range keeps the free list sorted by `first`. In a fresh
            // vertex arena where one mesh took 1000 vertices, the free range is {1000, 15384}; a
            // mesh of 500 then gets first vertex 1000 and leaves {1500, 14884}.
            if (range->count < count)
                continue;
            buffer = arena.buffer;
            first = range->first;
            range->first += count;
            range->count -= count;
            // An empty range must not stay in the list. The erase ends the iterator's validity,
            // which is fine as the function returns without stepping it again.
            if (range->count == 0)
                arena.free.erase(range);
            arena.used += count;
            return true;
        }
    const std::uint32_t standard = target == GL_ARRAY_BUFFER ? kArenaVertices : kArenaFaces;
    klGLArena arena;
    // A mesh of 20000 vertices gets an arena of exactly 20000, which has no free range until that
    // mesh gives its own back.
    arena.capacity = std::max(count, standard);
    glGenBuffers(1, &arena.buffer);
    if (arena.buffer == 0)
        return false;
    state.bindBuffer(target, arena.buffer);
    // Allocates storage without contents; the upload functions fill each mesh's part later.
    glBufferData(target, static_cast<GLsizeiptr>(unit) * arena.capacity, nullptr, GL_STATIC_DRAW);
    if (arena.capacity > count)
        arena.free.push_back({count, arena.capacity - count});
    arena.used = count;
    buffer = arena.buffer;
    first = 0;
    arenas.push_back(std::move(arena));
    return true;
}

// The range goes back among the free ones, joined with its neighbours. An arena left empty is
// released unless it is the last of its kind, which the next mesh will use.
void klGLMeshes::release(
    klGLStateCache& state, std::vector<klGLArena>& arenas, GLenum target, GLuint buffer, klGLRange range)
{
    // Callers pass the start and count noted when the range was reserved. An unknown buffer or an
    // empty range changes nothing.
    const auto arena = std::find_if(
        arenas.begin(), arenas.end(), [buffer](const klGLArena& a) { return a.buffer == buffer; });
    if (arena == arenas.end() || range.count == 0)
        return;
    // Finds the sorted place for the range. With {0, 100} and {300, 50} free, giving back {100,
    // 200} inserts it between them, grows it to {100, 250} and then folds it into the first as {0,
    // 350}.
    auto next = std::lower_bound(arena->free.begin(), arena->free.end(), range.first,
        [](const klGLRange& r, std::uint32_t first) { return r.first < first; });
    next = arena->free.insert(next, range);
    // The following range is joined first, because joining with the preceding one erases `next`
    // itself.
    if (next + 1 != arena->free.end() && next->first + next->count == (next + 1)->first) {
        next->count += (next + 1)->count;
        arena->free.erase(next + 1);
    }
    if (next != arena->free.begin() && (next - 1)->first + (next - 1)->count == next->first) {
        (next - 1)->count += next->count;
        arena->free.erase(next);
    }
    arena->used -= std::min(arena->used, range.count);
    if (arena->used != 0 || arenas.size() == 1)
        return;
    // The cache must not think a released name still bound: the driver unbinds it, and a buffer
    // made later may get the same name.
    state.bindBuffer(target, 0);
    // Comes before the erase, while the arena's buffer name can still be read.
    forgetBuffer(arena->buffer);
    glDeleteBuffers(1, &arena->buffer);
    arenas.erase(arena);
}

// Keeps a range that already has the right size, whatever it contains. Otherwise the old range
// goes back first, so that its space can serve the new request, and a failure leaves the record
// with handle 0 and thus on its client array.
bool klGLMeshes::reserveVertices(klGLStateCache& state, klMeshData& mesh)
{
    if (mesh.m_pVertices == nullptr || mesh.m_numVertices <= 0)
        return false;
    if (mesh.m_coreHandles[kVertexBufferHandle] != 0 && vertexCount(mesh) == mesh.m_numVertices)
        return true;
    releaseVertexBuffer(state, mesh);
    std::uint32_t first = 0;
    if (!reserve(state, m_vertexArenas, GL_ARRAY_BUFFER, sizeof(klVertex),
            static_cast<std::uint32_t>(mesh.m_numVertices), mesh.m_coreHandles[kVertexBufferHandle], first))
        return false;
    firstVertex(mesh) = static_cast<int>(first);
    vertexCount(mesh) = mesh.m_numVertices;
    return true;
}

// Works as reserveVertices does, for the index arenas, and in addition marks the new range as
// unfilled through the index bound.
bool klGLMeshes::reserveFaces(klGLStateCache& state, klMeshData& mesh)
{
    if (mesh.m_pFaces == nullptr || mesh.m_numFaces <= 0)
        return false;
    if (mesh.m_coreHandles[kIndexBufferHandle] != 0 && faceCount(mesh) == mesh.m_numFaces)
        return true;
    releaseIndexBuffer(state, mesh);
    std::uint32_t first = 0;
    if (!reserve(state, m_indexArenas, GL_ELEMENT_ARRAY_BUFFER, sizeof(klMeshFace),
            static_cast<std::uint32_t>(mesh.m_numFaces), mesh.m_coreHandles[kIndexBufferHandle], first))
        return false;
    firstFace(mesh) = static_cast<int>(first);
    faceCount(mesh) = mesh.m_numFaces;
    // Nothing uploaded yet: no draw may take the range until it is filled.
    uploadedIndexBound(mesh) = mesh.m_numVertices + 1;
    return true;
}

// Copies the whole vertex array into the record's range. When no range can be had, the update flag
// stays as it was.
void klGLMeshes::uploadVertices(klGLStateCache& state, klMeshData& mesh)
{
    if (!reserveVertices(state, mesh))
        return;
    state.bindBuffer(GL_ARRAY_BUFFER, mesh.m_coreHandles[kVertexBufferHandle]);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(sizeof(klVertex)) * firstVertex(mesh),
        static_cast<GLsizeiptr>(sizeof(klVertex)) * mesh.m_numVertices, mesh.m_pVertices);
    // Cleared after the copy, since a flag of 0 is what lets vertexBufferCurrent accept the range.
    mesh.m_vertexBufferUpdate = 0;
}

// Copies the faces unchanged, without adding the first vertex, so the vertex range can move to
// another place or buffer while the faces stay as uploaded.
void klGLMeshes::uploadFaces(klGLStateCache& state, klMeshData& mesh)
{
    if (!reserveFaces(state, mesh))
        return;
    state.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.m_coreHandles[kIndexBufferHandle]);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(sizeof(klMeshFace)) * firstFace(mesh),
        static_cast<GLsizeiptr>(sizeof(klMeshFace)) * mesh.m_numFaces, mesh.m_pFaces);
    // A bound past any vertex count keeps every draw off the range.
    uploadedIndexBound(mesh) = static_cast<int>(std::min<std::int64_t>(
        indexBound(mesh.m_pFaces[0].index, 3 * static_cast<std::size_t>(mesh.m_numFaces)), INT32_MAX));
    mesh.m_indexBufferUpdate = 0;
}

// Gives back the count noted at reservation and not m_numVertices, which may have changed since;
// the words are therefore cleared after the release. A second call finds handle 0 and does
// nothing.
void klGLMeshes::releaseVertexBuffer(klGLStateCache& state, klMeshData& mesh)
{
    GLuint& buffer = mesh.m_coreHandles[kVertexBufferHandle];
    if (buffer == 0)
        return;
    release(state, m_vertexArenas, GL_ARRAY_BUFFER, buffer,
        {static_cast<std::uint32_t>(firstVertex(mesh)), static_cast<std::uint32_t>(vertexCount(mesh))});
    buffer = 0;
    firstVertex(mesh) = 0;
    vertexCount(mesh) = 0;
}

// The same order as for vertices: release with the noted start and count, then clear them,
// together with the index bound that described the old contents.
void klGLMeshes::releaseIndexBuffer(klGLStateCache& state, klMeshData& mesh)
{
    GLuint& buffer = mesh.m_coreHandles[kIndexBufferHandle];
    if (buffer == 0)
        return;
    release(state, m_indexArenas, GL_ELEMENT_ARRAY_BUFFER, buffer,
        {static_cast<std::uint32_t>(firstFace(mesh)), static_cast<std::uint32_t>(faceCount(mesh))});
    buffer = 0;
    firstFace(mesh) = 0;
    faceCount(mesh) = 0;
    uploadedIndexBound(mesh) = 0;
}
