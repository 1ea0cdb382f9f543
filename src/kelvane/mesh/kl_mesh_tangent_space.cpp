#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_vectors.h>

#include <vector>

namespace {

struct FaceFrame {
    klVector4 tangent;
    klVector4 binormal;
};

// The tangent follows u and the binormal v across the face (a, b, c), each up to the sign that
// the orientation of the face's texture triangle gives; a face without texture extent has none.
FaceFrame faceFrame(const klVertex& a, const klVertex& b, const klVertex& c)
{
    const klVector4 e1 = a.position - b.position;
    const klVector4 e2 = c.position - b.position;
    const float du1 = a.texCoord[0][0] - b.texCoord[0][0];
    const float du2 = c.texCoord[0][0] - b.texCoord[0][0];
    const float dv1 = a.texCoord[0][1] - b.texCoord[0][1];
    const float dv2 = c.texCoord[0][1] - b.texCoord[0][1];
    FaceFrame frame {klUnitOrZero(dv2 * e1 - dv1 * e2), klUnitOrZero(du2 * e1 - du1 * e2)};

    // The same face normal as computeVerticesNormals gives, taken from the positions so that a
    // record without its face-normal array is never read through it.
    const klVector4 normal = klUnitOrZero((c.position - b.position) ^ (a.position - b.position));
    if (((frame.binormal ^ frame.tangent) * normal) < 0.0f) {
        frame.tangent = -frame.tangent;
        frame.binormal = -frame.binormal;
    }
    return frame;
}

void accumulate(klVector4& sum, const klVector4& v)
{
    sum += v;
    sum.w = 1.0f;
}

klVector4 mean(const klVector4& sum, int count)
{
    if (count == 0)
        return klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    return klUnitOrZero(sum * (1.0f / static_cast<float>(count)));
}

} // namespace

void klMesh::computeVerticesTangentSpace()
{
    if (m_updateTangentSpace != 1 || isValid() != 1)
        return;
    computeVerticesNormals();

    klMeshData& data = *m_pMeshData;
    std::vector<int> uses(static_cast<std::size_t>(data.m_numVertices), 0);
    for (int v = 0; v < data.m_numVertices; ++v) {
        data.m_pVertices[v].tangent = klVector4(0.0f, 0.0f, 0.0f, 1.0f);
        data.m_pVertices[v].binormal = klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    }

    const int faces = faceCount();
    for (int f = 0; f < faces; ++f) {
        const klMeshFace& face = data.m_pFaces[f];
        if (_isFaceInRange(face) != 1)
            continue;
        klVertex* vertices = data.m_pVertices;
        const FaceFrame frame
            = faceFrame(vertices[face.index[0]], vertices[face.index[1]], vertices[face.index[2]]);
        for (const std::uint32_t corner : face.index) {
            accumulate(vertices[corner].tangent, frame.tangent);
            accumulate(vertices[corner].binormal, frame.binormal);
            ++uses[corner];
        }
    }

    for (int v = 0; v < data.m_numVertices; ++v) {
        klVertex& vertex = data.m_pVertices[v];
        vertex.tangent = mean(vertex.tangent, uses[static_cast<std::size_t>(v)]);
        vertex.binormal = mean(vertex.binormal, uses[static_cast<std::size_t>(v)]);
    }
    m_updateTangentSpace = 0;
    _setVertexBufferUpdateState(1);
    // The saved light and view vectors were expressed in the frames just replaced.
    forceUpdateAllDOT3BumpMappingLightInfo();
    forceUpdateDOT3BumpMappingViewInfo();
}
