#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/mesh/procedural/kl_procedural_mesh.h>

/// A flat disc or disc sector in the x-z plane of its own space, centred on the origin (type
/// "KL_OBJECT_MESH_DISC", id 13, the mesh's default name). Vertex 0 is the centre; slice ray
/// s = 0..S at s * opening angle / S degrees carries one vertex on each of D rings, at index
/// 1 + s * D + (ring - 1), ring m at m * radius / D from the centre. A full turn (360 degrees)
/// closes the disc with a last ray on the first. Every vertex of a ray at angle a has the texture
/// coordinates (cos a + 0.5, sin a + 0.5), in every unit, and the centre (0.5, 0.5). Back-face
/// culling is off; the normals come from the faces, which turn towards -y. See
/// `klProceduralMesh` for when it is built.
class KL_API klMeshDisc : public klProceduralMesh {
public:
    klMeshDisc();
    ~klMeshDisc() override;

    /// Type, radius 20, opening angle 360, 20 slices, radius density 3, quad wireframe on,
    /// back-face culling off, rebuild flag set; no geometry yet.
    void create() override;

    /// Wireframe drawing shows the ring cells without their diagonals: per slice the centre
    /// triangle's three edges, then four per ring cell (inner arc, radial edge along the next ray,
    /// radial edge along the slice's own ray, outer arc). With quad wireframe off, a record not
    /// its own, or a record that does not hold the disc of the current parameters (not built since a
    /// parameter changed, or edited since), the mesh's
    /// three edges per face.
    void buildEdgesList() override;

    void setRadius(float radius) override { setParameter(m_discRadius, radius); }
    /// Degrees.
    void setOpeningAngle(float degrees) { setParameter(m_openingAngle, degrees); }
    /// At least 3 when built.
    void setSlices(int slices) { setParameter(m_slices, slices); }
    /// The number of rings, at least 2 when built.
    void setRadiusDensity(int density) { setParameter(m_radiusDensity, density); }
    /// 1 draws wireframes as quads; needs no rebuild, only new edges.
    void setQuadWireframeModeState(int state) { m_quadWireframe = state; }

    float getRadius() const override { return m_discRadius; }
    float getOpeningAngle() const { return m_openingAngle; }
    int getSlices() const { return m_slices; }
    int getRadiusDensity() const { return m_radiusDensity; }

protected:
    void fillGeometry() override;

private:
    bool holdsDisc() const;

    float m_discRadius = 20.0f;
    float m_openingAngle = 360.0f;
    int m_slices = 20;
    int m_radiusDensity = 3;
    int m_quadWireframe = 1;
};
