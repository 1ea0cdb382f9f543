/*
 * Fills the mesh's data with a box two units wide around the origin, each side in turn placing
 * four corners and joining them into two triangles, in arrays allocated through the tracker.
 */
#pragma once

#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>

#include <cstdint>

// Gives `mesh` a box of 24 vertices and 12 faces (each side has its own 4 vertices), as a host
// fills a mesh's geometry.
inline void fillBox(klMesh& mesh)
{
    klMeshData& data = *mesh.m_pMeshData;
    data.m_numVertices = 24;
    // The old pointer is overwritten, not freed, so the mesh must come in without geometry.
    data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, 24);
    data.m_numFaces = 12;
    data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 12);
    for (int side = 0; side < 6; ++side) {
        // Side 3, for example, gives axis 1 and sign -1: p[1] is -1, while corner bit 0 picks p[2]
        // and bit 1 picks p[0].
        const int axis = side / 2;
        const float sign = side % 2 == 0 ? 1.0f : -1.0f;
        for (int corner = 0; corner < 4; ++corner) {
            float p[3];
            p[axis] = sign;
            p[(axis + 1) % 3] = corner & 1 ? 1.0f : -1.0f;
            p[(axis + 2) % 3] = corner & 2 ? 1.0f : -1.0f;
            data.m_pVertices[side * 4 + corner].position = klVector4(p[0], p[1], p[2], 1.0f);
        }
        const auto base = static_cast<std::uint32_t>(side * 4);
        data.m_pFaces[side * 2] = klMeshFace {{base, base + 1, base + 2}};
        data.m_pFaces[side * 2 + 1] = klMeshFace {{base + 2, base + 1, base + 3}};
    }
}
