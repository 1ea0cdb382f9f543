#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/mesh/kl_mesh_face.h>

/// The faces of a mesh that share one material: faces [m_startFace, m_startFace + m_numFaces) of
/// the mesh's face array, which `m_pFirstFace` addresses at `m_startFace`. The rendering core
/// draws a mesh one subset at a time. Copying copies every field, the face pointer included.
struct klMeshSubset {
    klMeshFace* m_pFirstFace = nullptr; ///< not owned: it points into the mesh's own face array
    int m_startFace = 0;
    int m_numFaces = 0;
    /// 1 when the material's opacity is at least 1.0, else 0.
    int m_opaque = 1;
    /// -1 for none.
    int m_materialId = -1;
};

// The record's layout, as the rendering core reads it from a mesh's subset array.
KL_FIELD_AT(klMeshSubset, m_pFirstFace, 0, 0);
KL_FIELD_AT(klMeshSubset, m_startFace, 4, 8);
KL_FIELD_AT(klMeshSubset, m_numFaces, 8, 12);
KL_FIELD_AT(klMeshSubset, m_opaque, 12, 16);
KL_FIELD_AT(klMeshSubset, m_materialId, 16, 20);
static_assert(sizeof(klMeshSubset) == (sizeof(void*) == 4 ? 20 : 24), "a pointer and four words");
