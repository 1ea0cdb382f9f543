/*
 * Builds a flat rectangular grid in the x-z plane, centred on the origin, and answers height and
 * normal queries on it. fillGeometry() lays the vertices out row by row, and the edge list and
 * getElevation() depend on that layout, so both check holdsGrid() first. getPlaneNormal() works
 * from whatever vertices the record holds and needs no matching grid.
 */
#include <kelvane/mesh/procedural/kl_mesh_plane.h>

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_vectors.h>
#include <kelvane/render/material/kl_shader.h>

#include <algorithm>
#include <cmath>

klMeshPlane::klMeshPlane()
{
    klMeshPlane::create();
}

klMeshPlane::~klMeshPlane() = default;

void klMeshPlane::create()
{
    _setObjectType(KL_OBJECT_MESH_PLANE, "KL_OBJECT_MESH_PLANE");
    m_width = 100;
    m_height = 100;
    m_widthSegments = 10;
    m_heightSegments = 10;
    m_quadWireframe = 1;
    m_rebuild = 1;
    // With culling off the flat surface is drawn from both sides.
    if (getShader() != nullptr)
        getShader()->setBackFaceCullingState(0);
}

void klMeshPlane::fillGeometry()
{
    m_widthSegments = std::max(m_widthSegments, 1);
    m_heightSegments = std::max(m_heightSegments, 1);
    const std::int64_t W = m_widthSegments;
    const std::int64_t H = m_heightSegments;
    klVertex* vertices = startGeometry((H + 1) * (W + 1), 2 * W * H);
    if (vertices == nullptr)
        return;

    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    const float cellWidth = w / static_cast<float>(W);
    const float cellHeight = h / static_cast<float>(H);
    // Vertex (r, c) sits at index r * (W + 1) + c. With the defaults, column 3 lies at x = 10 * 3
    // - 50 = -20. The second texture coordinate runs against z: 1 in row 0, 0 in row H.
    for (std::int64_t r = 0; r <= H; ++r) {
        for (std::int64_t c = 0; c <= W; ++c) {
            klVertex& vertex = vertices[r * (W + 1) + c];
            vertex.position = klVector4(cellWidth * static_cast<float>(c) - w / 2.0f, 0.0f,
                cellHeight * static_cast<float>(r) - h / 2.0f, 1.0f);
            vertex.color = klRGBAFloatColor {1.0f, 1.0f, 1.0f, 1.0f};
            setTextureCoordinates(vertex, static_cast<float>(c) / static_cast<float>(W),
                static_cast<float>(H - r) / static_cast<float>(H));
        }
    }

    // Both triangles of a cell share the diagonal from i + 1 to i + W + 1 and turn towards +y;
    // with W = 10 the first cell gives (0, 11, 1) and (1, 11, 12).
    int f = 0;
    for (std::int64_t r = 0; r < H; ++r) {
        for (std::int64_t c = 0; c < W; ++c) {
            const std::int64_t i = r * (W + 1) + c;
            setFace(f++, i, i + W + 1, i + 1);
            setFace(f++, i + 1, i + W + 1, i + W + 2);
        }
    }
}

// For example, 2 by 3 and 3 by 2 segments both give 12 vertices and 12 faces, so the rebuild flag
// has to be clear as well.
bool klMeshPlane::holdsGrid() const
{
    // The counts alone cannot tell a grid built from other parameters with the same counts.
    if (m_rebuild != 0 || m_pMeshData == nullptr || m_widthSegments < 1 || m_heightSegments < 1)
        return false;
    const std::int64_t W = m_widthSegments;
    const std::int64_t H = m_heightSegments;
    return m_pMeshData->m_numVertices == (H + 1) * (W + 1) && m_pMeshData->m_numFaces == 2 * W * H;
}

void klMeshPlane::buildEdgesList()
{
    if (m_quadWireframe != 1 || _ownsMeshData() != 1 || !holdsGrid()) {
        klMesh::buildEdgesList();
        return;
    }
    const std::int64_t W = m_widthSegments;
    const std::int64_t H = m_heightSegments;
    // Two faces per cell make this four edges per cell: its outline without the diagonal. An edge
    // between two cells is written by both.
    klEdge* edges = replaceEdges(2 * static_cast<std::int64_t>(m_pMeshData->m_numFaces));
    if (edges == nullptr)
        return;
    const auto edge = [](std::int64_t a, std::int64_t b) {
        return klEdge {{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)}};
    };
    for (std::int64_t r = 0; r < H; ++r) {
        for (std::int64_t c = 0; c < W; ++c) {
            const std::int64_t i = r * (W + 1) + c;
            *edges++ = edge(i, i + W + 1);
            *edges++ = edge(i, i + 1);
            *edges++ = edge(i + 1, i + W + 2);
            *edges++ = edge(i + W + 2, i + W + 1);
        }
    }
}

// Takes x and z in the mesh's own space. The result is 0 on or beyond the border and while the
// grid is not built, so a caller cannot tell these cases from a real height of 0.
float klMeshPlane::getElevation(float x, float z) const
{
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    // Written so that NaN, too, lies outside.
    if (!(std::fabs(x) < w / 2.0f) || !(std::fabs(z) < h / 2.0f) || !holdsGrid())
        return 0.0f;
    // Position in cell units: with the defaults x = 12.5 gives 62.5 * 10 / 100 = 6.25, a quarter
    // of the way into column 6. The test above has already ruled out a zero or negative width or
    // height.
    const float fx = (x + w / 2.0f) * static_cast<float>(m_widthSegments) / w;
    const float fz = (z + h / 2.0f) * static_cast<float>(m_heightSegments) / h;
    return gridHeightAt(m_heightSegments, m_widthSegments, fx, fz);
}

// Uses the transformed first, second and last vertices, so the result follows the object's
// placement. With fewer than three vertices *normal is left untouched, so the caller should set it
// beforehand.
void klMeshPlane::getPlaneNormal(klVector4* normal)
{
    if (m_pMeshData == nullptr || m_pMeshData->m_numVertices < 3 || m_pMeshData->m_pVertices == nullptr)
        return;
    // Only the pointer is taken here; the matrix is read in the products below, after
    // updateTripod().
    const klMatrix4* matrix = getTripod()->getAbsoluteTransformationMatrix();
    updateTripod();
    const klVertex* vertices = m_pMeshData->m_pVertices;
    const klVector4 p0 = *matrix * vertices[0].position;
    const klVector4 p1 = *matrix * vertices[1].position;
    const klVector4 pn = *matrix * vertices[m_pMeshData->m_numVertices - 1].position;
    // Unit length however small the grid, as for the face normals.
    *normal = klUnitOrZero((p1 - p0) ^ (pn - p0));
}
