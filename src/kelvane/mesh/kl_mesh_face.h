#pragma once

#include <cstdint>

/// One triangle of a mesh: the indices of its three vertices in the mesh's vertex array. Face
/// arrays are handed to the rendering core as they lie in memory, so the record is exactly the
/// three indices.
struct klMeshFace {
    std::uint32_t index[3];
};
static_assert(sizeof(klMeshFace) == 12, "a face is three 32-bit indices");

/// What a mesh keeps for each face besides its vertices: the id of the face's material.
struct klFaceAttributs {
    int materialId;
};
static_assert(sizeof(klFaceAttributs) == 4, "a face attribute is one 32-bit material id");
