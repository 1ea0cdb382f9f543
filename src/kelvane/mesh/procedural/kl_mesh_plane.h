#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/mesh/procedural/kl_procedural_mesh.h>

class klVector4;

/// A flat grid mesh in the x-z plane of its own space, centred on the origin (type
/// "KL_OBJECT_MESH_PLANE", id 11, the mesh's default name). Width and height are whole units;
/// vertex (row r, column c) has index r * (width segments + 1) + c, lies at x = width / W * c -
/// width / 2, z = height / H * r - height / 2, and carries texture coordinates (c / W, (H - r) / H)
/// in every unit. Two faces per cell. Back-face culling is off; its normals come from the faces
/// and point along +y. See `klProceduralMesh` for when the grid is built.
class KL_API klMeshPlane : public klProceduralMesh {
public:
    klMeshPlane();
    ~klMeshPlane() override;

    /// Type, width and height 100, 10 by 10 segments, quad wireframe on, back-face culling off,
    /// rebuild flag set; no geometry yet.
    void create() override;

    /// Wireframe drawing shows the grid's cells without their diagonals: four edges per cell,
    /// those shared by two cells twice. With quad wireframe off, a record not its own, or a
    /// record that does not hold the grid of the current parameters (not built since a parameter
    /// changed, or edited since), the mesh's three edges per face.
    void buildEdgesList() override;

    /// Truncated towards zero.
    void setWidth(float width) { setParameter(m_width, klTruncateToInt(width)); }
    void setHeight(float height) { setParameter(m_height, klTruncateToInt(height)); }
    /// At least 1 when built.
    void setWidthSegments(int segments) { setParameter(m_widthSegments, segments); }
    void setHeightSegments(int segments) { setParameter(m_heightSegments, segments); }
    /// 1 draws wireframes as quads; needs no rebuild, only new edges.
    void setQuadWireframeModeState(int state) { m_quadWireframe = state; }

    float getWidth() const { return static_cast<float>(m_width); }
    float getHeight() const { return static_cast<float>(m_height); }
    int getWidthSegments() const { return m_widthSegments; }
    int getHeightSegments() const { return m_heightSegments; }

    /// The height (y) of the grid's surface at (x, z) of the mesh's own space, interpolated
    /// bilinearly between the four corners of the cell; 0 outside the open rectangle
    /// |x| < width / 2, |z| < height / 2, and 0 while the record does not hold the grid of the
    /// current parameters (as for `buildEdgesList`).
    float getElevation(float x, float z) const;
    /// The unit normal of the plane through vertex 0, vertex 1 and the last vertex after the
    /// node's transform (refreshed first): (0, -1, 0) for an untransformed grid. `normal` is left
    /// alone with fewer than 3 vertices.
    void getPlaneNormal(klVector4* normal);

protected:
    void fillGeometry() override;

private:
    bool holdsGrid() const;

    int m_width = 100;
    int m_height = 100;
    int m_widthSegments = 10;
    int m_heightSegments = 10;
    int m_quadWireframe = 1;
};
