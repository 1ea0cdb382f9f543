#pragma once

#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/mesh/kl_mesh_face.h>

/// The control grid of a Bezier surface: lines between neighbouring control points and the
/// points themselves, in the node's space. A mesh that shows its control net makes one, as its
/// child, and hands it its points; it has no factory key and keeps the base name.
///
/// The renderer keeps three copies of the points it was given (as they came, coloured for the
/// points, coloured for the lines), so the caller's array may change or go away at once; a
/// change reaches the display only through a new `setCtrlPointsList`. Lines are drawn 2 pixels
/// wide, points 4 pixels; by default lines are yellow and points red. The shader's render state
/// is not applied. Host thread only.
class KL_API klBezierSurfaceCtrlPointsRenderer : public klObject {
public:
    klBezierSurfaceCtrlPointsRenderer() = default;
    /// `clear()`.
    ~klBezierSurfaceCtrlPointsRenderer() override;

    void create() override { }
    /// `clear()`.
    void destroy() override { clear(); }
    /// Releases the copies and the grid lines; rows, columns and counts 0, both true-colour
    /// states off, grid lines shown.
    void clear() override;
    /// Builds the grid lines after a new set of points: the lines along each row first, then
    /// those along each column.
    void update() override;
    /// The lines (when shown), then the points; nothing without points or without a core.
    void render() override;
    /// NULL: a control grid is not cloned.
    void* clone() override { return nullptr; }

    /// Takes a copy of `rows` x `cols` points laid out row after row; the lines follow at the
    /// next `update()` (until then none are drawn). Lines become yellow (1, 1, 0) and points red
    /// (1, 0, 0). NULL points, fewer than one row or column, or a grid too large for 32-bit
    /// counts leave the renderer without points.
    void setCtrlPointsList(const klVertex* points, int rows, int cols);

    /// 1 shows the grid lines (the default).
    void setDisplayControlGridLinesState(int state) { m_displayLines = state; }
    int getDisplayControlGridLinesState() const { return m_displayLines; }
    /// The colour (r, g, b, 1) of every line or every point; nothing without points.
    void setControlGridLinesColor(float r, float g, float b);
    void setControlGridPointsColor(float r, float g, float b);
    /// 1 draws the points, or the lines, in the colours the points came with.
    void setUseTrueColorForControlPointsState(int state) { m_trueColorPoints = state; }
    void setUseTrueColorForControlLinesState(int state) { m_trueColorLines = state; }

    int getRows() const { return m_rows; }
    int getColumns() const { return m_cols; }
    /// The grid record: vertex count rows x columns, the lines as its edges (pairs of point
    /// indices). Its vertex pointer names one of the copies.
    const klMeshData& getGrid() const { return m_grid; }

private:
    void releaseGrid();

    klMeshData m_grid;
    klTrackedArray<klVertex> m_plainCopy;
    klTrackedArray<klVertex> m_pointCopy;
    klTrackedArray<klVertex> m_lineCopy;
    klTrackedArray<klEdge> m_edges;
    int m_rows = 0;
    int m_cols = 0;
    int m_displayLines = 1;
    int m_trueColorPoints = 0;
    int m_trueColorLines = 0;
    int m_rebuild = 0;
};
