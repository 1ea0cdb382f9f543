#pragma once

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
