/*
 * Builds an open tube as a grid of stacks and slices whenever the base class asks for geometry.
 * The setters store parameters, and fillGeometry() clamps them and turns them into vertices and
 * faces.
 */
#include <kelvane/mesh/procedural/kl_mesh_cylinder.h>

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/math/kl_vertex.h>

#include <algorithm>
#include <cmath>

klMeshCylinder::klMeshCylinder()
{
    klMeshCylinder::create();
}

klMeshCylinder::~klMeshCylinder() = default;

void klMeshCylinder::create()
{
    _setObjectType(KL_OBJECT_MESH_CYLINDER, "KL_OBJECT_MESH_CYLINDER");
    m_stacks = 10;
    m_slices = 10;
    m_cylinderRadius = 20.0f;
    m_height = 100.0f;
    m_rebuild = 1;
}

void klMeshCylinder::fillGeometry()
{
    // The clamped values are written back, so the getters report what was built.
    m_stacks = std::max(m_stacks, 1);
    m_slices = std::max(m_slices, 3);
    const std::int64_t T = m_stacks;
    const std::int64_t S = m_slices;
    // Ten stacks and ten slices give 11 * 11 = 121 vertices and 200 faces.
    klVertex* vertices = startGeometry((T + 1) * (S + 1), 2 * S * T);
    if (vertices == nullptr)
        return;

    const std::int64_t row = S + 1;
    for (std::int64_t t = 0; t <= T; ++t) {
        const float z = m_height / static_cast<float>(T) * static_cast<float>(t) - m_height / 2.0f;
        // Running to S inclusive gives the seam its own vertices, with texture coordinate 1 where
        // slice 0 has 0.
        for (std::int64_t k = 0; k <= S; ++k) {
            const float a = 2.0f * KL_PI * static_cast<float>(k) / static_cast<float>(S);
            klVertex& vertex = vertices[t * row + k];
            vertex.position
                = klVector4(std::sin(a) * m_cylinderRadius, std::cos(a) * m_cylinderRadius, z, 1.0f);
            vertex.normal = klVector4(std::sin(a), std::cos(a), 0.0f, 1.0f);
            setTextureCoordinates(vertex, static_cast<float>(k) / static_cast<float>(S),
                static_cast<float>(t) / static_cast<float>(T));
        }
    }

    setGridFaces(T, S, true);
}
