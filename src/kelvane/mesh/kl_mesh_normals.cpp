/*
 * Derives face normals, vertex normals and the bounding volume from a mesh's positions and faces.
 * Both computations are lazy: a state flag asks for the work, and finishing it lowers the flag.
 * Vertex normals also mark the vertex buffer for update, since they change vertex data.
 */
#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_vectors.h>

#include <algorithm>
#include <vector>

void klMesh::computeAllNormals()
{
    computeVerticesNormals();
    computeVerticesTangentSpace();
}

// Does not test the indices; computeVerticesNormals calls _isFaceInRange first.
klVector4 klMesh::_faceNormal(const klMeshFace& face) const
{
    const klVertex* vertices = m_pMeshData->m_pVertices;
    const klVector4& p0 = vertices[face.index[0]].position;
    const klVector4& p1 = vertices[face.index[1]].position;
    const klVector4& p2 = vertices[face.index[2]].position;
    return klUnitOrZero((p2 - p1) ^ (p0 - p1));
}

void klMesh::computeVerticesNormals()
{
    if (isValid() != 1)
        return;
    klMeshData& data = *m_pMeshData;
    const int faces = faceCount();
    // A record that lost its face normals (a cleared and rebuilt mesh) gets them anew, so that
    // no reader meets the missing array and the vertex normals follow the new faces.
    const bool missing = m_ownsMeshData == 1 && faces > 0 && data.m_pFaceNormals == nullptr;
    if (m_updateNormals != 1 && !missing)
        return;

    KL_TRACKED_DELETE_ARRAY(data.m_pFaceNormals);
    data.m_pFaceNormals = KL_TRACKED_NEW_ARRAY(klVector4, faces);
    // Counts how many face corners add to each vertex, so that the sum can be averaged.
    std::vector<int> uses(static_cast<std::size_t>(data.m_numVertices), 0);
    for (int v = 0; v < data.m_numVertices; ++v)
        data.m_pVertices[v].normal = klVector4(0.0f, 0.0f, 0.0f, 1.0f);

    for (int f = 0; f < faces; ++f) {
        const klMeshFace& face = data.m_pFaces[f];
        // An out-of-range face is left out entirely and adds nothing to its valid corners.
        if (_isFaceInRange(face) != 1)
            continue;
        const klVector4 n = _faceNormal(face);
        data.m_pFaceNormals[f] = n;
        for (const std::uint32_t corner : face.index) {
            klVector4& normal = data.m_pVertices[corner].normal;
            normal += n;
            normal.w = 1.0f;
            ++uses[corner];
        }
    }

    for (int v = 0; v < data.m_numVertices; ++v) {
        const int count = uses[static_cast<std::size_t>(v)];
        // A vertex without faces keeps the zero normal set above; dividing by its count would
        // divide by zero.
        if (count == 0)
            continue;
        klVector4& normal = data.m_pVertices[v].normal;
        // Two faces with normals (0,0,1) and (1,0,0) sum to (1,0,1), average to (0.5,0,0.5) and
        // normalise to about (0.707,0,0.707).
        normal *= 1.0f / static_cast<float>(count);
        normal.w = 1.0f;
        normal.normalize();
    }
    m_updateNormals = 0;
    _setVertexBufferUpdateState(1);
}

void klMesh::computeBoundingVolume()
{
    if (getComputeBoundingVolumeState() != 1 || isValid() != 1)
        return;
    boundVertices(m_pMeshData->m_numVertices);
}

// Needs a count of at least 1, because vertex 0 seeds both corners of the box.
void klMesh::boundVertices(int count)
{
    const klMeshData& data = *m_pMeshData;
    klVector4 low = data.m_pVertices[0].position;
    klVector4 high = low;
    for (int v = 1; v < count; ++v) {
        const klVector4& p = data.m_pVertices[v].position;
        low = klVector4(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z), 1.0f);
        high = klVector4(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z), 1.0f);
    }
    const klVector4 size(high.x - low.x, high.y - low.y, high.z - low.z, 1.0f);
    // With x running from -1 to 3, size.x is 4 and the centre is -1 + 4 * 0.5 = 1.
    const klVector4 centre(low.x + size.x * 0.5f, low.y + size.y * 0.5f, low.z + size.z * 0.5f, 1.0f);
    klBoundingVolume volume;
    getBoundingVolume(&volume);
    volume.set(&centre, &size);
    setBoundingVolume(&volume);
    setComputeBoundingVolumeState(0);
}
