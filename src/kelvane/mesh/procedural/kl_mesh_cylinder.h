#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/mesh/procedural/kl_procedural_mesh.h>

/// An open tube about the z axis of its own space, centred on the origin (type
/// "KL_OBJECT_MESH_CYLINDER", id 10, the mesh's default name). Vertex (stack t, slice k) has
/// index t * (S + 1) + k and lies at angle a = 2 pi k / S at (sin a * radius, cos a * radius,
/// height / T * t - height / 2), texture coordinates (k / S, t / T) in every unit; the last
/// slice repeats the first as a seam. The faces wind outwards. See `klProceduralMesh` for when
/// it is built.
class KL_API klMeshCylinder : public klProceduralMesh {
public:
    klMeshCylinder();
    ~klMeshCylinder() override;

    /// Type, 10 stacks, 10 slices, radius 20, height 100, rebuild flag set; no geometry yet.
    void create() override;

    void setRadius(float radius) override { setParameter(m_cylinderRadius, radius); }
    void setHeight(float height) { setParameter(m_height, height); }
    /// At least 1 when built.
    void setStacks(int stacks) { setParameter(m_stacks, stacks); }
    /// At least 3 when built.
    void setSlices(int slices) { setParameter(m_slices, slices); }

    float getRadius() const override { return m_cylinderRadius; }
    float getHeight() const { return m_height; }
    int getStacks() const { return m_stacks; }
    int getSlices() const { return m_slices; }

protected:
    void fillGeometry() override;

private:
    int m_stacks = 10;
    int m_slices = 10;
    float m_cylinderRadius = 20.0f;
    float m_height = 100.0f;
};
