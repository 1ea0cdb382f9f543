#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/mesh/procedural/kl_procedural_mesh.h>

/// A ring torus about the y axis of its own space, centred on the origin (type
/// "KL_OBJECT_MESH_TORUS", id 12, the mesh's default name). With precision P, ring 0 is the
/// section circle of radius `sectionRadius` about (radius, 0, 0) in the x-y plane, vertex i at
/// i / P turns about z; ring j is ring 0 turned j / P turns about y. Vertex i of ring j has index
/// j * (P + 1) + i and texture coordinates (2 j / P, i / P) in every unit: u runs from 0 to 2
/// around the torus. The first ring and the first vertex of each ring are repeated as seams. The
/// normals come from the faces. A precision below 1 gives no geometry (the mesh stays empty and
/// inactive). See `klProceduralMesh` for when it is built.
class KL_API klMeshTorus : public klProceduralMesh {
public:
    klMeshTorus();
    ~klMeshTorus() override;

    /// Type, precision 32, radius 50, section radius 15, rebuild flag set; no geometry yet.
    void create() override;

    /// The distance from the axis to the centre of the section.
    void setRadius(float radius) override { setParameter(m_torusRadius, radius); }
    void setSectionRadius(float radius) { setParameter(m_sectionRadius, radius); }
    /// Steps both around the torus and around its section.
    void setPrecision(int precision) { setParameter(m_precision, precision); }

    float getRadius() const override { return m_torusRadius; }
    float getSectionRadius() const { return m_sectionRadius; }
    int getPrecision() const { return m_precision; }

protected:
    void fillGeometry() override;

private:
    int m_precision = 32;
    float m_torusRadius = 50.0f;
    float m_sectionRadius = 15.0f;
};
