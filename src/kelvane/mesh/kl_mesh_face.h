#pragma once

#include <cstdint>

/// The small per-face records of a mesh. Their arrays are handed to the rendering core as they lie
/// in memory, so each record holds exactly its fields, with no padding.

/// One triangle of a mesh: the indices of its three vertices in the mesh's vertex array.
struct klMeshFace {
    std::uint32_t index[3];
};
static_assert(sizeof(klMeshFace) == 12, "a face is three 32-bit indices");

/// What a mesh keeps for each face besides its vertices: the id of the face's material.
struct klFaceAttributs {
    int materialId;
};
static_assert(sizeof(klFaceAttributs) == 4, "a face attribute is one 32-bit material id");

/// One edge of a mesh: the indices of its two vertices. Copying copies both.
struct klEdge {
    std::uint32_t index[2];
};
static_assert(sizeof(klEdge) == 8, "an edge is two 32-bit indices");

/// One transparent face in a mesh's sort buffer: the face's three vertex indices and its sort key,
/// the depth at which the camera sees it.
struct klMeshTransparentFaceEntry {
    std::uint32_t index[3];
    float depth;
};
static_assert(sizeof(klMeshTransparentFaceEntry) == 16, "three indices and a float depth");
