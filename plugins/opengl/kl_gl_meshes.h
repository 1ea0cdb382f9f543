#pragma once

#include "kl_gl_state.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

class klMeshData;
class klVertex;

/// Which fields of the vertex records a draw hands to the driver.
struct klGLVertexLayout {
    /// 3, or 4 where w may be 0 (points at infinity).
    GLint positionSize = 3;
    bool normals = true;
    bool colors = true;
    /// Bit u: the texture coordinates of unit u.
    std::uint32_t texCoordUnits = 0;
    /// The unit whose coordinates are the tangent-space light vector (x, y, z) rather than its
    /// own pair; -1 for none.
    int lightVectorUnit = -1;
    /// Bit k: generic attribute k + 1 reads the k-th of the tangent, binormal, light, view and
    /// half vectors (what a program's attribute use states ask for).
    std::uint32_t attributes = 0;

    bool operator==(const klGLVertexLayout&) const = default;
};

/// What the core keeps for its meshes: where the driver's vertex arrays point and which are
/// on, so that the draws of one vertex array in a row (the subsets of a mesh) send nothing
/// again.
///
/// Hardware buffers: the vertices of many meshes share one buffer object, their faces another,
/// each mesh in a range of its own, so that draws of one mesh after another leave the arrays'
/// pointers where they are and only move the first vertex. A record's core handles name the
/// buffers its ranges lie in (0: none); `m_coreWords220` hold its first vertex, its vertex count
/// and its first face, `m_coreWords284` its face count and one more than the highest index of
/// those faces. A draw uses a range only while it holds the record's current arrays (its update
/// flag is 0 and the counts match); otherwise it reads the arrays themselves.
///
/// Every operation needs a current OpenGL context; all contexts share the buffers.
class klGLMeshes {
public:
    /// Points the vertex arrays at `vertices` (client memory when `buffer` is 0, else the same
    /// layout inside `buffer`) as `layout` asks, and switches off every array it leaves out.
    void useVertices(
        klGLStateCache& state, GLuint buffer, const klVertex* vertices, const klGLVertexLayout& layout);

    /// Draws `count` faces of `mesh` from face `first` on. Nothing for a range outside the face
    /// array, or when a face of it names a vertex the record lacks.
    void drawFaces(
        klGLStateCache& state, const klMeshData& mesh, int first, int count, const klGLVertexLayout& layout);
    /// The record's edges as lines; without edges, the outlines of all its faces.
    void drawEdges(klGLStateCache& state, const klMeshData& mesh, const klGLVertexLayout& layout);
    /// Every vertex of the record as a point.
    void drawPoints(klGLStateCache& state, const klMeshData& mesh, const klGLVertexLayout& layout);

    /// Gives `mesh` a vertex or face range of its current size, keeping one of that size. False
    /// for a record without vertices or faces, or when the driver gives no buffer.
    bool reserveVertices(klGLStateCache& state, klMeshData& mesh);
    bool reserveFaces(klGLStateCache& state, klMeshData& mesh);
    /// Fills the record's range (reserved first when it has none of its size) from its arrays
    /// and clears its update flag. Nothing for a record without vertices or faces.
    void uploadVertices(klGLStateCache& state, klMeshData& mesh);
    void uploadFaces(klGLStateCache& state, klMeshData& mesh);
    /// Gives the range back and forgets what it held; nothing when the record has none.
    void releaseVertexBuffer(klGLStateCache& state, klMeshData& mesh);
    void releaseIndexBuffer(klGLStateCache& state, klMeshData& mesh);

    /// The number of texture units the driver takes coordinates for, at most 8.
    int texCoordUnits();

    /// The buffer objects that hold the meshes' vertex and face ranges, and their bytes.
    int bufferCount() const { return static_cast<int>(m_vertexArenas.size() + m_indexArenas.size()); }
    std::int64_t bufferBytes() const;

private:
    // Array slots: position, normal, colour, the texture coordinates of units 0 to 7, generic
    // attributes 1 to 5.
    static constexpr int kTexCoordSlot = 3;
    static constexpr int kAttributeSlot = kTexCoordSlot + klGLStateCache::kMaxUnits;
    static constexpr int kAttributes = 5;
    static constexpr int kSlots = kAttributeSlot + kAttributes;

    // One buffer object shared by the ranges of many meshes; sizes count vertices or faces.
    struct klGLRange {
        std::uint32_t first;
        std::uint32_t count;
    };
    struct klGLArena {
        GLuint buffer = 0;
        std::uint32_t capacity = 0;
        std::uint32_t used = 0;
        std::vector<klGLRange> free; // by first, never touching
    };

    struct klGLArray {
        bool known = false;
        bool on = false;
        GLuint buffer = 0;
        bool pointed = false; // the pointer below reached the driver
        const void* pointer = nullptr;
        GLint size = 0;
    };

    void catchUp(const klGLStateCache& state);
    void switchArray(klGLStateCache& state, int slot, bool on);
    void pointArray(klGLStateCache& state, int slot, GLuint buffer, const void* pointer, GLint size);
    void clientUnit(int unit);
    void forgetBuffer(GLuint buffer);
    bool vertexBufferCurrent(const klMeshData& mesh) const;
    bool indexBufferCurrent(const klMeshData& mesh) const;
    bool reserve(klGLStateCache& state, std::vector<klGLArena>& arenas, GLenum target, std::uint32_t unit,
        std::uint32_t count, GLuint& buffer, std::uint32_t& first);
    void release(
        klGLStateCache& state, std::vector<klGLArena>& arenas, GLenum target, GLuint buffer, klGLRange range);

    std::vector<klGLArena> m_vertexArenas;
    std::vector<klGLArena> m_indexArenas;

    klGLArray m_arrays[kSlots];
    // The last call of `useVertices`, which a call the same in every way need not repeat.
    bool m_lastKnown = false;
    GLuint m_lastBuffer = 0;
    const void* m_lastBase = nullptr;
    klGLVertexLayout m_lastLayout;
    int m_clientUnit = -1;
    std::uint32_t m_generation = 0;
    bool m_known = false;
    int m_texCoordUnits = -1;
};
