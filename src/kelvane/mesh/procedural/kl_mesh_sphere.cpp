/*
 * Generates a sphere as a grid of stacks and slices, writing analytic normals along with positions
 * and texture coordinates. The setters only store parameters; the limits on them are applied when
 * the geometry is filled.
 */
#include <kelvane/mesh/procedural/kl_mesh_sphere.h>

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/math/kl_vertex.h>

#include <algorithm>
#include <cmath>

klMeshSphere::klMeshSphere()
{
    klMeshSphere::create();
}

klMeshSphere::~klMeshSphere() = default;

void klMeshSphere::create()
{
    _setObjectType(KL_OBJECT_MESH_SPHERE, "KL_OBJECT_MESH_SPHERE");
    m_stacks = 10;
    m_slices = 10;
    m_sphereRadius = 50.0f;
    m_rebuild = 1;
}

void klMeshSphere::fillGeometry()
{
    // The raised values are written back, so after a build the getters report the counts really
    // used: 1 stack becomes 2.
    m_stacks = std::max(m_stacks, 2);
    m_slices = std::max(m_slices, 3);
    const std::int64_t T = m_stacks;
    const std::int64_t S = m_slices;
    // The default 10 by 10 sphere takes 11 * 11 = 121 vertices and 200 faces, counting the
    // degenerate ones at the poles.
    klVertex* vertices = startGeometry((T + 1) * (S + 1), 2 * S * T);
    if (vertices == nullptr)
        return;

    const std::int64_t row = S + 1;
    for (std::int64_t t = 0; t <= T; ++t) {
        const float phi = KL_PI * static_cast<float>(t) / static_cast<float>(T);
        // The sine of a rounded pi is not 0: the south pole row would be a tiny ring whose
        // faces, meant to be degenerate, get full-size normals pointing into the sphere.
        const float sinPhi = t == T ? 0.0f : std::sin(phi);
        const float cosPhi = t == T ? -1.0f : std::cos(phi);
        for (std::int64_t k = 0; k <= S; ++k) {
            const float theta = 2.0f * KL_PI * static_cast<float>(k) / static_cast<float>(S);
            // Taken before the radius is applied, so its length is 1 whatever the radius; the
            // position is this direction scaled.
            const klVector4 normal(std::sin(theta) * sinPhi, std::cos(theta) * sinPhi, cosPhi, 1.0f);
            klVertex& vertex = vertices[t * row + k];
            vertex.position = klVector4(
                normal.x * m_sphereRadius, normal.y * m_sphereRadius, normal.z * m_sphereRadius, 1.0f);
            vertex.normal = normal;
            setTextureCoordinates(vertex, static_cast<float>(k) / static_cast<float>(S),
                static_cast<float>(t) / static_cast<float>(T));
        }
    }

    setGridFaces(T, S, false);
}
