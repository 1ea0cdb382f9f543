#pragma once

#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/procedural/kl_procedural_mesh.h>

class klBezierSurfaceCtrlPointsRenderer;

/// The number of control points a Bezier patch holds, whatever its orders.
inline constexpr int KL_MESH_BEZIER_CONTROL_POINTS = 16;

/// One bicubic Bezier surface patch evaluated on a square grid of P x P vertices (type
/// "KL_OBJECT_MESH_BEZIER", id 18, the mesh's default name); P is 20 at first.
///
/// Control points. The patch holds 16 control points, (a, b) being entry a x (v order) + b for
/// a below the u order and b below the v order (both 4 at first, each 1 to 4). Patch vertex
/// (row j, column i) lies at u = i / (P - 1), v = j / (P - 1) and is the sum over the control
/// points of Ba(u) Bb(v) times their position and colour (x, y, z and r, g, b), B0 to B3 being
/// the cubic Bernstein weights. Texture coordinates are (i / P, j / P) in every unit, so the
/// last row and column stop at (P - 1) / P.
///
/// Building and evaluating. Changing the orders or P asks for a rebuild: the next `update()`
/// makes new vertices (at the origin) and faces, two per cell. Positions come only from the two
/// one-shot evaluation requests, each cleared by the evaluation it asks for: positions and
/// colours alone, or also the tangent frame (tangent dP/du, binormal dP/dv, normal tangent x
/// binormal, each of unit length). A new patch asks for the full evaluation. Moving control
/// points evaluates nothing by itself. Every evaluation brings the bounding volume up to date.
///
/// The control grid is a child object (hidden at first) that the mesh owns; each evaluation
/// hands it the 16 control points as a 4 x 4 grid. Showing or hiding the mesh does not reach it.
/// Host thread only.
class KL_API klMeshBezier : public klProceduralMesh {
public:
    klMeshBezier();
    ~klMeshBezier() override;

    /// Type, orders 4 x 4, P 20, 16 control points at the origin, the hidden control grid as a
    /// child, a rebuild and a full evaluation asked for.
    void create() override;
    /// Deletes the control grid and the control points; safe to run twice.
    void destroy() override;
    /// `_buildPatch()`, `_updatePatch()`, `_updateControlGrid()`, then the mesh's update.
    void update() override;

    /// 1 to 4; any other value is refused with a warning and changes nothing.
    void setUOrder(int order);
    void setVOrder(int order);
    int getUOrder() const { return m_uOrder; }
    int getVOrder() const { return m_vOrder; }
    /// At least 2; a smaller value is refused with a warning and changes nothing.
    void setPatchVertices(int count);
    int getPatchVertices() const { return m_patchVertices; }

    /// Copies `v` (not NULL) into control point `index`; ignored unless 0 <= index < u order x
    /// v order.
    void setControlPoint(int index, const klVertex* v);
    /// Control point `index`, NULL outside the same range.
    klVertex* getControlPoint(int index);
    /// Orders 4 x 4 and a flat 100 x 100 grid in the x-z plane: control point (a, b) at
    /// (50 - 100 a / 3, 0, 50 - 100 b / 3), opaque white. Asks for neither rebuild nor evaluation.
    void resetControlPoints();

    /// Stored for the host; nothing else reads it.
    void setDisplayControlState(int state) { m_displayControlState = state; }
    int getDisplayControlState() const { return m_displayControlState; }
    /// The control grid's render state.
    void displayControlGrid(int state);
    /// The control grid; NULL after `destroy()`.
    klBezierSurfaceCtrlPointsRenderer* getControlGrid() const { return m_pControlGrid; }

    /// Asks for the rebuild and builds at once.
    void buildGeometry();
    /// The position-only evaluation request.
    void setUpdateVerticesPositionState(int state) { m_updatePosition = state; }
    int getUpdateVerticesPositionState() const { return m_updatePosition; }
    /// The full evaluation request; 1 also withdraws a pending position-only request.
    void setUpdateVerticesPositionNormalState(int state);
    int getUpdateVerticesPositionNormalState() const { return m_updatePositionNormal; }

    /// The steps of `update()`: the rebuild when asked for; the two evaluations when asked for
    /// (positions first), each waiting while a rebuild is pending; the control grid's update.
    void _buildPatch();
    void _updatePatch();
    void _updateVerticesPosition();
    void _updateVerticesPositionNormal();
    void _updateControlGrid();

protected:
    void fillGeometry() override;

private:
    bool holdsPatch() const;
    void evaluate(bool withFrame);
    void refreshFaceNormals();
    void afterEvaluation();
    bool acceptOrder(int order, const char* operation) const;

    int m_uOrder = 4;
    int m_vOrder = 4;
    int m_patchVertices = 20;
    // The P of the grid the record holds: evaluations follow it until the next build.
    int m_builtPatchVertices = 0;
    klTrackedArray<klVertex> m_controlPoints;
    klBezierSurfaceCtrlPointsRenderer* m_pControlGrid = nullptr; ///< tracked, a child
    int m_displayControlState = 0;
    int m_updatePosition = 0;
    int m_updatePositionNormal = 1;
};
