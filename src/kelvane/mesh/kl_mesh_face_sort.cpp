#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/kernel/kl_quicksort.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <kelvane/render/view/kl_camera.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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
    // Each subset's faces are sorted among themselves and stay in its range: the run holds the
    // faces of every transparent material, and a face moved into another material's range would
    // be drawn with that material, and given it at the next regrouping.
    const bool increasing = m_transparentFacesSortingMode == KL_MESH_SORT_INCREASING_DEPTH;
    bool sorted = false;
    for (int s = 0; data.m_pSubsets != nullptr && s < data.m_numSubsets; ++s) {
        const klMeshSubset& subset = data.m_pSubsets[s];
        const int low = std::max(subset.m_startFace, first) - first;
        const auto end
            = std::min<std::int64_t>(std::int64_t {subset.m_startFace} + subset.m_numFaces, first + n);
        const int high = static_cast<int>(end) - first - 1;
        if (high < low)
            continue;
        sortRange(low, high, increasing);
        sorted = true;
    }
    if (!sorted)
        sortRange(0, n - 1, increasing);
    _setIndexBufferUpdateState(1);
}

void klMesh::sortRange(int low, int high, bool increasing)
{
    klMeshData& data = *m_pMeshData;
    const klMeshTransparentFaceEntry* entries = data.m_pTransparentFaceSortBuffer;
    const int first = data.m_firstTransparentFaceIndex;
    const int count = high - low + 1;
    // The face normals move with their faces. The quicksort's moves depend on its comparisons
    // alone, so sorting the places on the same keys moves them as the entries move.
    klVector4* faceNormals = data.m_pFaceNormals;
    std::vector<int> order;
    std::vector<klVector4> normals;
    if (faceNormals != nullptr) {
        std::vector<float> depths(static_cast<std::size_t>(count));
        order.resize(static_cast<std::size_t>(count));
        for (int j = 0; j < count; ++j) {
            depths[static_cast<std::size_t>(j)] = entries[low + j].depth;
            order[static_cast<std::size_t>(j)] = j;
        }
        klQuickSort(order.data(), count, [&depths](int a, int b) {
            return depths[static_cast<std::size_t>(a)] < depths[static_cast<std::size_t>(b)];
        });
        normals.assign(faceNormals + first + low, faceNormals + first + high + 1);
    }
    _sortTransparentFaces(high, low);
    for (int k = low; k <= high; ++k) {
        const int source = increasing ? k : high - (k - low);
        const klMeshTransparentFaceEntry& entry = entries[source];
        data.m_pFaces[first + k] = klMeshFace {{entry.index[0], entry.index[1], entry.index[2]}};
        if (faceNormals != nullptr)
            faceNormals[first + k]
                = normals[static_cast<std::size_t>(order[static_cast<std::size_t>(source - low)])];
    }
}

void klMesh::_sortTransparentFaces(int high, int low)
{
    if (m_pMeshData == nullptr || m_pMeshData->m_pTransparentFaceSortBuffer == nullptr || low < 0
        || low >= high || high >= m_pMeshData->m_numTransparentFaces)
        return;
    klQuickSort(m_pMeshData->m_pTransparentFaceSortBuffer + low, high - low + 1, shallowerFirst);
}
