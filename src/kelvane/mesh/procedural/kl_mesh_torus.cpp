/*
 * Sweeps a circular section around the y axis to make a torus, storing it as a grid of rings. Only
 * positions, texture coordinates and faces are written here.
 */
#include <kelvane/mesh/procedural/kl_mesh_torus.h>

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_vertex.h>

klMeshTorus::klMeshTorus()
{
    klMeshTorus::create();
}

klMeshTorus::~klMeshTorus() = default;

void klMeshTorus::create()
{
    _setObjectType(KL_OBJECT_MESH_TORUS, "KL_OBJECT_MESH_TORUS");
    m_precision = 32;
    m_torusRadius = 50.0f;
    m_sectionRadius = 15.0f;
    m_rebuild = 1;
}

void klMeshTorus::fillGeometry()
{
    // No minimum applies; a precision without a single step has no surface to build.
    if (m_precision < 1)
        return;
    const std::int64_t P = m_precision;
    klVertex* vertices = startGeometry((P + 1) * (P + 1), 2 * P * P);
    if (vertices == nullptr)
        return;

    const std::int64_t row = P + 1;
    const float steps = static_cast<float>(P);
    for (std::int64_t i = 0; i <= P; ++i) {
        // Turned about the origin first and shifted afterwards; the other order would swing the
        // whole section about z. With the defaults, i = 0 lands at x = 65 and i = 16 at x = 35.
        klVector4 point(m_sectionRadius, 0.0f, 0.0f, 1.0f);
        point.rotateZ(static_cast<float>(i) / steps * 360.0f);
        point += klVector4(m_torusRadius, 0.0f, 0.0f, 1.0f);
        vertices[i].position = point;
        setTextureCoordinates(vertices[i], 0.0f, static_cast<float>(i) / steps);
    }
    // Starts at 1 because each further ring is rotated from the finished ring 0, which keeps
    // rounding errors from building up.
    for (std::int64_t j = 1; j <= P; ++j) {
        const float degrees = static_cast<float>(j) / steps * 360.0f;
        for (std::int64_t i = 0; i <= P; ++i) {
            klVertex& vertex = vertices[j * row + i];
            vertices[i].position.getRotatedY(degrees, vertex.position);
            setTextureCoordinates(
                vertex, 2.0f * static_cast<float>(j) / steps, static_cast<float>(i) / steps);
        }
    }

    int f = 0;
    for (std::int64_t j = 0; j < P; ++j) {
        for (std::int64_t i = 0; i < P; ++i) {
            // Both triangles share the edge between the next ring's vertex i and this ring's
            // vertex i + 1.
            setFace(f++, j * row + i, (j + 1) * row + i, j * row + 1 + i);
            setFace(f++, j * row + 1 + i, (j + 1) * row + i, (j + 1) * row + 1 + i);
        }
    }
}
