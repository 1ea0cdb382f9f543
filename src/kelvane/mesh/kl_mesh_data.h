#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/mesh/kl_mesh_face.h>

#include <cstddef>
#include <cstdint>

class klTextureContext;
class klVector4;
class klVertex;
struct klMeshSubset;
struct klVertexAmbientOcclusionTerm;

/// One per-face entry of the shadow-volume arrays: room the rendering core may use; the kernel
/// makes the entries and never fills them.
struct klMeshShadowFaceEntry {
    std::uint32_t words[6];
};
static_assert(sizeof(klMeshShadowFaceEntry) == 24, "a shadow-volume face entry is 24 bytes");

/// The bits of `klMeshData::copy`.
inline constexpr int KL_MESH_DATA_COPY_ALL = 1; ///< the whole record, deep
inline constexpr int KL_MESH_DATA_COPY_GEOMETRY = 2; ///< vertices, faces and usage types
inline constexpr int KL_MESH_DATA_DROP_FACE_ATTRIBUTS = 4; ///< only releases the face attribute list

/// Usage types of the vertex and index data, as the rendering core reads them; 3 is the default.
inline constexpr int KL_MESH_DATA_DEFAULT_USAGE = 3;

/// The geometry record of a mesh. The rendering core reads it by pointer, field by field, so the
/// fields keep their order and types; with 32-bit pointers they are 79 consecutive 32-bit words
/// (316 bytes), with wider pointers the offsets follow the pointers' alignment.
///
/// Arrays: every per-vertex array holds `m_numVertices` elements and every per-face array
/// `m_numFaces`. They are made with `KL_TRACKED_NEW_ARRAY` (registered with the allocation
/// tracker), except the ambient-occlusion terms, a zero-filled tracked-heap block, and the core's
/// buffer, a tracked-heap block of the rendering core's. Whoever replaces an array releases the
/// old one first. The record itself owns nothing it can release on its own: the destructor does
/// nothing, because records share arrays after assignment; the mesh that owns a record releases
/// its arrays with `_releaseArrays`.
///
/// Face pointers (a subset's first face, the draw range's first face, the first transparent face)
/// point into this record's own face array, at their start indices.
///
/// The core words are the rendering core's own: the kernel only gives them their defaults and
/// copies them as `copy` says.
class KL_API klMeshData {
public:
    int m_numVertices;
    klVertex* m_pVertices;
    int m_numFaces;
    klMeshFace* m_pFaces;

    // Shadow volumes: positions welded together, the extruded volume's vertices (twice the
    // vertex count), the welded faces, the cap faces and one entry per face.
    klVector4* m_pShadowVolumeWeldedPositions;
    klVertex* m_pShadowVolumeVertices;
    klMeshFace* m_pShadowVolumeWeldedFaces;
    klMeshFace* m_pShadowVolumeCapFaces;
    klMeshShadowFaceEntry* m_pShadowVolumeFaceEntries;

    /// One per vertex; a zero-filled block of the tracked heap.
    klVertexAmbientOcclusionTerm* m_pAmbientOcclusionTerms;

    /// The vertex-attribute use states of the GPU program being drawn, written for one draw.
    int m_vertexAttributeStates[5];
    int m_coreUnitWords[8]; ///< the core's, one per texture unit; -1 each
    /// The texture contexts of the material being drawn, units 0 to 7; not owned.
    klTextureContext* m_pTextureContexts[8];
    int m_coreUnitStates[8]; ///< the core's, one per texture unit; 0 each

    klVertex* m_pSavedVertices; ///< a copy of the vertices, one per vertex
    klVector4* m_pAbsolutePositions; ///< one per vertex
    klVector4* m_pFaceNormals; ///< one per face
    klFaceAttributs* m_pFaceAttributsList; ///< one per face

    int m_numSubsets; ///< 1 in a new record, which has no subset array
    klMeshSubset* m_pSubsets;

    // The range of faces the next draw hands to the core.
    klMeshFace* m_pDrawFirstFace;
    int m_drawNumFaces;
    int m_drawStartFace;

    // Transparent faces: the sort buffer (one entry per transparent face) and where they start.
    klMeshTransparentFaceEntry* m_pTransparentFaceSortBuffer;
    klMeshFace* m_pFirstTransparentFace;
    int m_numTransparentFaces;
    int m_firstTransparentFaceIndex;

    int m_coreWord208; ///< the core's; 1
    int m_vertexBufferUpdate; ///< 1 when the core must upload the vertices again
    int m_indexBufferUpdate; ///< 1 when the core must upload the faces again
    int m_coreWords220[3]; ///< the core's; 0
    int m_coreWord232; ///< the core's; -1
    int m_coreWord236; ///< the core's; 0
    int m_useDisplayList; ///< 1 when the core may draw the mesh from a display list

    /// The core's handles of its vertex and index buffers, and a tracked-heap block of its own
    /// that the owning mesh releases with `klLLKMA::heap_free` when it clears the record.
    std::uint32_t m_coreHandles[2];
    void* m_pCoreBuffer;
    std::uint32_t m_coreWords256[2]; ///< the core's

    int m_numEdges;
    klEdge* m_pEdges;

    int m_hasTransparentFaces;
    int m_hasOpaqueFaces;

    int m_coreWord280; ///< the core's; 1
    int m_coreWords284[3]; ///< the core's; 0

    int m_vertexDataUsage; ///< `KL_MESH_DATA_DEFAULT_USAGE` in a new record
    int m_indexDataUsage; ///< the same
    int m_useHardwareBuffers; ///< 1: draw from the core's vertex and index buffers
    int m_dot3ViewState; ///< 1 when the mesh's per-pixel lighting has a view object
    int m_useVertexColor; ///< 1 in a new record

    /// An empty record: no vertices, faces or arrays, one subset, the core words' defaults.
    klMeshData();
    /// Does nothing: the arrays belong to whoever owns the record (see above).
    ~klMeshData() = default;
    /// Copies every field, pointers included, so both records then share the arrays.
    klMeshData(const klMeshData&) = default;
    klMeshData& operator=(const klMeshData&) = default;

    /// Deep copy from `src`, driven by the `KL_MESH_DATA_*` bits of `flags`:
    /// - `COPY_ALL` or `COPY_GEOMETRY`: the counts, the vertices (and the saved vertex list, from
    ///   `src`'s own or else from its vertices), the faces and both usage types. An array of `src`
    ///   that is NULL is not copied.
    /// - `COPY_ALL` or `DROP_FACE_ATTRIBUTS`: the face attribute list is released.
    /// - `COPY_ALL`: also edges, absolute positions, face normals, face attributes, subsets, the
    ///   draw range, the transparent faces and their sort buffer, the flags and the core words;
    ///   the core's handles and buffer become 0 and NULL (the old ones are not released: they
    ///   are the core's). Every array this copies mirrors `src`: it is NULL where `src`'s is.
    /// Never copied: the shadow-volume arrays, the ambient-occlusion terms, both buffer update
    /// flags and the core words at 220 to 228 and 280 to 292.
    ///
    /// Every face pointer afterwards points into this record's face array, at the same index as
    /// before (or as in `src` for what was copied), and is NULL when that index lies outside it.
    /// Any array that was kept although its vertex or face count changed is released, so every
    /// array still matches its count. A NULL `src`, or this record itself, changes nothing.
    void copy(const klMeshData* src, int flags);

    /// Releases every array of the record, the core's buffer included, and leaves it empty:
    /// every pointer NULL, the vertex, face, edge, transparent-face and draw counts 0, both
    /// has-faces flags 0. The subset count and the settings stay.
    void _releaseArrays();

private:
    void copyGeometry(const klMeshData& src);
    void copyEverythingElse(const klMeshData& src);
    void releaseArraysOfChangedCounts(const klMeshData& src);
    void rebaseFacePointers(std::uintptr_t oldFaces, int oldNumFaces);
};

// The record's layout, as the rendering core reads it.
KL_FIELD_AT(klMeshData, m_numVertices, 0, 0);
KL_FIELD_AT(klMeshData, m_pVertices, 4, 8);
KL_FIELD_AT(klMeshData, m_numFaces, 8, 16);
KL_FIELD_AT(klMeshData, m_pFaces, 12, 24);
KL_FIELD_AT(klMeshData, m_pShadowVolumeWeldedPositions, 16, 32);
KL_FIELD_AT(klMeshData, m_pShadowVolumeVertices, 20, 40);
KL_FIELD_AT(klMeshData, m_pShadowVolumeWeldedFaces, 24, 48);
KL_FIELD_AT(klMeshData, m_pShadowVolumeCapFaces, 28, 56);
KL_FIELD_AT(klMeshData, m_pShadowVolumeFaceEntries, 32, 64);
KL_FIELD_AT(klMeshData, m_pAmbientOcclusionTerms, 36, 72);
KL_FIELD_AT(klMeshData, m_vertexAttributeStates, 40, 80);
KL_FIELD_AT(klMeshData, m_coreUnitWords, 60, 100);
KL_FIELD_AT(klMeshData, m_pTextureContexts, 92, 136);
KL_FIELD_AT(klMeshData, m_coreUnitStates, 124, 200);
KL_FIELD_AT(klMeshData, m_pSavedVertices, 156, 232);
KL_FIELD_AT(klMeshData, m_pAbsolutePositions, 160, 240);
KL_FIELD_AT(klMeshData, m_pFaceNormals, 164, 248);
KL_FIELD_AT(klMeshData, m_pFaceAttributsList, 168, 256);
KL_FIELD_AT(klMeshData, m_numSubsets, 172, 264);
KL_FIELD_AT(klMeshData, m_pSubsets, 176, 272);
KL_FIELD_AT(klMeshData, m_pDrawFirstFace, 180, 280);
KL_FIELD_AT(klMeshData, m_drawNumFaces, 184, 288);
KL_FIELD_AT(klMeshData, m_drawStartFace, 188, 292);
KL_FIELD_AT(klMeshData, m_pTransparentFaceSortBuffer, 192, 296);
KL_FIELD_AT(klMeshData, m_pFirstTransparentFace, 196, 304);
KL_FIELD_AT(klMeshData, m_numTransparentFaces, 200, 312);
KL_FIELD_AT(klMeshData, m_firstTransparentFaceIndex, 204, 316);
KL_FIELD_AT(klMeshData, m_coreWord208, 208, 320);
KL_FIELD_AT(klMeshData, m_vertexBufferUpdate, 212, 324);
KL_FIELD_AT(klMeshData, m_indexBufferUpdate, 216, 328);
KL_FIELD_AT(klMeshData, m_coreWords220, 220, 332);
KL_FIELD_AT(klMeshData, m_coreWord232, 232, 344);
KL_FIELD_AT(klMeshData, m_coreWord236, 236, 348);
KL_FIELD_AT(klMeshData, m_useDisplayList, 240, 352);
KL_FIELD_AT(klMeshData, m_coreHandles, 244, 356);
KL_FIELD_AT(klMeshData, m_pCoreBuffer, 252, 368);
KL_FIELD_AT(klMeshData, m_coreWords256, 256, 376);
KL_FIELD_AT(klMeshData, m_numEdges, 264, 384);
KL_FIELD_AT(klMeshData, m_pEdges, 268, 392);
KL_FIELD_AT(klMeshData, m_hasTransparentFaces, 272, 400);
KL_FIELD_AT(klMeshData, m_hasOpaqueFaces, 276, 404);
KL_FIELD_AT(klMeshData, m_coreWord280, 280, 408);
KL_FIELD_AT(klMeshData, m_coreWords284, 284, 412);
KL_FIELD_AT(klMeshData, m_vertexDataUsage, 296, 424);
KL_FIELD_AT(klMeshData, m_indexDataUsage, 300, 428);
KL_FIELD_AT(klMeshData, m_useHardwareBuffers, 304, 432);
KL_FIELD_AT(klMeshData, m_dot3ViewState, 308, 436);
KL_FIELD_AT(klMeshData, m_useVertexColor, 312, 440);
static_assert(sizeof(klMeshData) == (sizeof(void*) == 4 ? 316 : 448), "the record ends after its last word");
