/*
 * Builds a flat disc or sector as a fan of triangles around a centre vertex with rings of quads
 * outside it, plus matching wireframe edges. create() only sets parameters and the rebuild flag;
 * fillGeometry() turns them into vertices and faces. buildEdgesList() relies on the same index
 * layout, so it first asks holdsDisc() whether the record still fits the parameters.
 */
#include <kelvane/mesh/procedural/kl_mesh_disc.h>

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/render/material/kl_shader.h>

#include <algorithm>
#include <cmath>
#include <numbers>

klMeshDisc::klMeshDisc()
{
    klMeshDisc::create();
}

klMeshDisc::~klMeshDisc() = default;

void klMeshDisc::create()
{
    _setObjectType(KL_OBJECT_MESH_DISC, "KL_OBJECT_MESH_DISC");
    m_discRadius = 20.0f;
    m_openingAngle = 360.0f;
    m_slices = 20;
    m_radiusDensity = 3;
    m_quadWireframe = 1;
    m_rebuild = 1;
    if (getShader() != nullptr)
        getShader()->setBackFaceCullingState(0);
}

void klMeshDisc::fillGeometry()
{
    // The clamped values are written back, so holdsDisc() and buildEdgesList() later work with the
    // counts that were built.
    m_slices = std::max(m_slices, 3);
    m_radiusDensity = std::max(m_radiusDensity, 2);
    const std::int64_t S = m_slices;
    const std::int64_t D = m_radiusDensity;
    klVertex* vertices = startGeometry((S + 1) * D + 1, S * (2 * D - 1));
    if (vertices == nullptr)
        return;

    vertices[0].position = klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    setTextureCoordinates(vertices[0], 0.5f, 0.5f);
    // s = S is included because the last slice takes its far side from ray S; at 360 degrees that
    // ray repeats ray 0's positions, up to rounding, under its own indices.
    for (std::int64_t s = 0; s <= S; ++s) {
        const double degrees = static_cast<double>(s) * m_openingAngle / static_cast<double>(S);
        const auto cosA = static_cast<float>(std::cos(degrees * std::numbers::pi / 180.0));
        const auto sinA = static_cast<float>(std::sin(degrees * std::numbers::pi / 180.0));
        for (std::int64_t m = 1; m <= D; ++m) {
            const float d = static_cast<float>(m) * m_discRadius / static_cast<float>(D);
            klVertex& vertex = vertices[1 + s * D + (m - 1)];
            vertex.position = klVector4(cosA * d, 0.0f, sinA * d, 1.0f);
            vertex.color = klRGBAFloatColor(1.0f, 1.0f, 1.0f, 1.0f);
            setTextureCoordinates(vertex, cosA + 0.5f, sinA + 0.5f);
        }
    }

    // With D = 3 the first slice gets (0, 1, 4), then (1, 5, 4) and (1, 2, 5) for its first ring
    // cell, and 2 * D - 1 = 5 faces in all.
    int f = 0;
    for (std::int64_t s = 0; s < S; ++s) {
        setFace(f++, 0, D * s + 1, D * (s + 1) + 1);
        for (std::int64_t m = 1; m < D; ++m) {
            setFace(f++, D * s + m, D * (s + 1) + 1 + m, D * (s + 1) + m);
            setFace(f++, D * s + m, D * s + 1 + m, D * (s + 1) + 1 + m);
        }
    }
}

bool klMeshDisc::holdsDisc() const
{
    // The counts alone cannot tell a grid built from other parameters with the same counts.
    if (m_rebuild != 0 || m_pMeshData == nullptr || m_slices < 3 || m_radiusDensity < 2)
        return false;
    const std::int64_t S = m_slices;
    const std::int64_t D = m_radiusDensity;
    return m_pMeshData->m_numVertices == (S + 1) * D + 1 && m_pMeshData->m_numFaces == S * (2 * D - 1);
}

void klMeshDisc::buildEdgesList()
{
    if (m_quadWireframe != 1 || _ownsMeshData() != 1 || !holdsDisc()) {
        klMesh::buildEdgesList();
        return;
    }
    const std::int64_t S = m_slices;
    const std::int64_t D = m_radiusDensity;
    klEdge* edges = replaceEdges((4 * D - 1) * S);
    if (edges == nullptr)
        return;
    const auto edge = [](std::int64_t a, std::int64_t b) {
        return klEdge {{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)}};
    };
    // Neighbouring slices both write the ray between them, and neighbouring ring cells the arc
    // between them. These repeats are counted in the 4 * D - 1 edges per slice requested above, so
    // the two must change together.
    for (std::int64_t s = 0; s < S; ++s) {
        const std::int64_t ray = D * s;
        const std::int64_t next = D * (s + 1);
        *edges++ = edge(0, ray + 1);
        *edges++ = edge(0, next + 1);
        *edges++ = edge(ray + 1, next + 1);
        for (std::int64_t m = 1; m < D; ++m) {
            *edges++ = edge(ray + m, next + m);
            *edges++ = edge(next + m, next + m + 1);
            *edges++ = edge(ray + m, ray + m + 1);
            *edges++ = edge(ray + m + 1, next + m + 1);
        }
    }
}
