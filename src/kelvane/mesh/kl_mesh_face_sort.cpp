#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/kernel/kl_quicksort.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/render/view/kl_camera.h>

namespace {

bool shallowerFirst(const klMeshTransparentFaceEntry& a, const klMeshTransparentFaceEntry& b)
{
    return a.depth < b.depth;
}

} // namespace

void klMesh::_sortTransparentFacesInCameraSpace()
{
    if (m_pMeshData == nullptr || m_pSortingCamera == nullptr)
        return;
    klMeshData& data = *m_pMeshData;
    const int n = data.m_numTransparentFaces;
    const int first = data.m_firstTransparentFaceIndex;
    if (n < 2 || data.m_pTransparentFaceSortBuffer == nullptr || data.m_pFaces == nullptr || first < 0
        || first > data.m_numFaces - n)
        return;

    const klMatrix4& toWorld = *getTripod()->getAbsoluteTransformationMatrix();
    const klMatrix4& view = *m_pSortingCamera->getViewMatrix();
    klMeshTransparentFaceEntry* entries = data.m_pTransparentFaceSortBuffer;
    klMeshFace* faces = data.m_pFaces + first;
    for (int k = 0; k < n; ++k) {
        const klMeshFace& face = faces[k];
        klMeshTransparentFaceEntry& entry = entries[k];
        entry = klMeshTransparentFaceEntry {{face.index[0], face.index[1], face.index[2]}, 0.0f};
        if (_isFaceInRange(face) != 1)
            continue;
        // The corners' sum with w = 1, like the engine's per-face keys: it orders the faces as
        // their centres would.
        const klVector4& p0 = data.m_pVertices[face.index[0]].position;
        const klVector4& p1 = data.m_pVertices[face.index[1]].position;
        const klVector4& p2 = data.m_pVertices[face.index[2]].position;
        m_sortWorkVector.set(p0.x + p1.x + p2.x, p0.y + p1.y + p2.y, p0.z + p1.z + p2.z, 1.0f);
        m_sortWorkVector = view * (toWorld * m_sortWorkVector);
        entry.depth = m_sortWorkVector.z;
    }
    _sortTransparentFaces(n - 1, 0);

    const bool increasing = m_transparentFacesSortingMode == KL_MESH_SORT_INCREASING_DEPTH;
    for (int k = 0; k < n; ++k) {
        const klMeshTransparentFaceEntry& entry = entries[increasing ? k : n - 1 - k];
        faces[k] = klMeshFace {{entry.index[0], entry.index[1], entry.index[2]}};
    }
    _setIndexBufferUpdateState(1);
}

void klMesh::_sortTransparentFaces(int high, int low)
{
    if (m_pMeshData == nullptr || m_pMeshData->m_pTransparentFaceSortBuffer == nullptr || low < 0
        || low >= high || high >= m_pMeshData->m_numTransparentFaces)
        return;
    klQuickSort(m_pMeshData->m_pTransparentFaceSortBuffer + low, high - low + 1, shallowerFirst);
}
