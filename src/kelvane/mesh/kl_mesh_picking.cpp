/*
 * Finds where a world-space ray first meets a mesh by testing its triangles one after another,
 * with their corners taken to world space, and keeping the smallest positive distance.
 */
#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/math/kl_math.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_picking.h>

namespace {

// Farther than any hit a scene can give: the distance of a ray that hit nothing.
constexpr float KL_MESH_PICKING_NO_HIT = 1.0e13f;

} // namespace

int klMesh::doPicking(klMeshPicking* rec)
{
    if (rec == nullptr)
        return 0;
    // Cleared first so that a hit from an earlier mesh or call cannot pass for one of this mesh.
    rec->m_faceIndex = -1;
    float nearest = KL_MESH_PICKING_NO_HIT;
    if (isValid() == 1 && m_pMeshData->m_pFaces != nullptr) {
        const klMatrix4& toWorld = *getTripod()->getAbsoluteTransform();
        const klMeshData& data = *m_pMeshData;
        for (int f = 0; f < data.m_numFaces; ++f) {
            const klMeshFace& face = data.m_pFaces[f];
            // Such a face would read past the vertex array.
            if (_isFaceInRange(face) != 1)
                continue;
            const klVector4 a = toWorld * data.m_pVertices[face.index[0]].position;
            const klVector4 b = toWorld * data.m_pVertices[face.index[1]].position;
            const klVector4 c = toWorld * data.m_pVertices[face.index[2]].position;
            float t = 0.0f;
            if (klMathTools::doesRayIntersectTriangle(&rec->m_rayOrigin, &rec->m_rayDirection, &a, &b, &c, &t)
                != 1)
                continue;
            // Strictly nearer: of two hits at one distance the first face keeps it.
            if (t > 0.0f && t < nearest) {
                nearest = t;
                rec->m_faceIndex = f;
            }
        }
    }
    // A miss stores the no-hit distance and leaves the hit point as it was.
    rec->m_distance = nearest;
    if (rec->m_faceIndex < 0)
        return 0;
    // From origin (0, 0, 0) along (0, 0, 1), a distance of 5 gives (0, 0, 5).
    rec->m_hitPoint.x = rec->m_rayOrigin.x + rec->m_rayDirection.x * nearest;
    rec->m_hitPoint.y = rec->m_rayOrigin.y + rec->m_rayDirection.y * nearest;
    rec->m_hitPoint.z = rec->m_rayOrigin.z + rec->m_rayDirection.z * nearest;
    return 1;
}
