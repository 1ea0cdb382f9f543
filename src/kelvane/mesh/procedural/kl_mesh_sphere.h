#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/mesh/procedural/kl_procedural_mesh.h>

/// A UV sphere about the origin of its own space with its poles on the z axis (type
/// "KL_OBJECT_MESH_SPHERE", id 16, the mesh's default name). Vertex (stack t, slice k) has index
/// t * (S + 1) + k and lies at phi = pi t / T from +z, theta = 2 pi k / S about it:
/// (sin theta sin phi, cos theta sin phi, cos phi) * radius, texture coordinates (k / S, t / T)
/// in every unit. Each pole is a row of coincident vertices; the last slice repeats the first as
/// a seam. The faces wind outwards. See `klProceduralMesh` for when it is built.
class KL_API klMeshSphere : public klProceduralMesh {
public:
    klMeshSphere();
    ~klMeshSphere() override;

    /// Type, 10 stacks, 10 slices, radius 50, rebuild flag set; no geometry yet.
    void create() override;

    void setRadius(float radius) override { setParameter(m_sphereRadius, radius); }
    /// At least 2 when built.
    void setStacks(int stacks) { setParameter(m_stacks, stacks); }
    /// At least 3 when built.
    void setSlices(int slices) { setParameter(m_slices, slices); }

    float getRadius() const override { return m_sphereRadius; }
    int getStacks() const { return m_stacks; }
    int getSlices() const { return m_slices; }

protected:
    void fillGeometry() override;

private:
    int m_stacks = 10;
    int m_slices = 10;
    float m_sphereRadius = 50.0f;
};
