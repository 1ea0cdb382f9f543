/*
 * Draws a grid of control points and the lines between neighbours from private copies of the
 * points. setCtrlPointsList() makes the copies and raises m_rebuild, update() turns rows and
 * columns into an edge list, and render() draws both. m_grid owns nothing: its pointers borrow
 * from the tracked arrays, and render() aims its vertex pointer at the copy with the wanted
 * colours. One edge list serves all three copies because they keep the same point order.
 */
#include <kelvane/objects/curves/kl_bezier_surface_ctrl_points_renderer.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/math/kl_tripod.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr float LINE_SIZE = 2.0f;
constexpr float POINT_SIZE = 4.0f;
constexpr std::int64_t MAX_COUNT = std::numeric_limits<std::int32_t>::max();

std::int64_t edgeCount(std::int64_t rows, std::int64_t cols)
{
    // Lines down the columns plus lines along the rows. The arguments are 64-bit so that the
    // products can be compared with MAX_COUNT before they are narrowed to int.
    return (rows - 1) * cols + (cols - 1) * rows;
}

klTrackedArray<klVertex> copyOf(const klVertex* points, int count)
{
    klTrackedArray<klVertex> copy = KL_MAKE_TRACKED_ARRAY(klVertex, count);
    if (copy)
        std::copy(points, points + count, copy.begin());
    return copy;
}

void paint(klTrackedArray<klVertex>& vertices, float r, float g, float b)
{
    for (klVertex& vertex : vertices)
        vertex.color.set(r, g, b, 1.0f);
}

} // namespace

klBezierSurfaceCtrlPointsRenderer::~klBezierSurfaceCtrlPointsRenderer()
{
    klBezierSurfaceCtrlPointsRenderer::clear();
}

void klBezierSurfaceCtrlPointsRenderer::clear()
{
    releaseGrid();
    m_trueColorPoints = 0;
    m_trueColorLines = 0;
    m_displayLines = 1;
}

// Drops points and lines but keeps the display and true-colour choices, so a new set of points
// does not undo them; clear() resets those as well.
void klBezierSurfaceCtrlPointsRenderer::releaseGrid()
{
    m_edges.reset();
    m_plainCopy.reset();
    m_pointCopy.reset();
    m_lineCopy.reset();
    m_rows = 0;
    m_cols = 0;
    m_rebuild = 0;
    // The record points into the arrays released above, so it has to be emptied together with
    // them.
    m_grid.m_numEdges = 0;
    m_grid.m_pEdges = nullptr;
    m_grid.m_numVertices = 0;
    m_grid.m_pVertices = nullptr;
}

void klBezierSurfaceCtrlPointsRenderer::setCtrlPointsList(const klVertex* points, int rows, int cols)
{
    // The old lines index the old points: they go with them, so that no draw reads past the new
    // copies before the next update.
    releaseGrid();
    if (points == nullptr || rows < 1 || cols < 1)
        return;
    const std::int64_t count = static_cast<std::int64_t>(rows) * cols;
    // Both counts need the test, as a large grid has almost twice as many lines as points: 40000 x
    // 40000 gives 1,600,000,000 points, which fit, but 3,199,920,000 lines, which do not.
    if (count > MAX_COUNT || edgeCount(rows, cols) > MAX_COUNT)
        return;
    m_plainCopy = copyOf(points, static_cast<int>(count));
    m_pointCopy = copyOf(points, static_cast<int>(count));
    m_lineCopy = copyOf(points, static_cast<int>(count));
    // All three copies or none: render() tests only the vertex count and then picks a copy by the
    // colour states.
    if (!m_plainCopy || !m_pointCopy || !m_lineCopy) {
        releaseGrid();
        return;
    }
    m_rows = rows;
    m_cols = cols;
    m_grid.m_numVertices = static_cast<int>(count);
    m_grid.m_pVertices = m_plainCopy.get();
    m_rebuild = 1;
    setControlGridLinesColor(1.0f, 1.0f, 0.0f);
    setControlGridPointsColor(1.0f, 0.0f, 0.0f);
}

void klBezierSurfaceCtrlPointsRenderer::setControlGridLinesColor(float r, float g, float b)
{
    // The colour lives in the copy itself. setCtrlPointsList() makes new copies and paints them
    // with the defaults, so a colour of the host's has to be set again after each call.
    paint(m_lineCopy, r, g, b);
}

void klBezierSurfaceCtrlPointsRenderer::setControlGridPointsColor(float r, float g, float b)
{
    paint(m_pointCopy, r, g, b);
}

void klBezierSurfaceCtrlPointsRenderer::update()
{
    if (m_rebuild != 1)
        return;
    // Lowered before the allocation, so a failed one is not tried again until new points arrive;
    // the points are still drawn meanwhile.
    m_rebuild = 0;
    const int count = static_cast<int>(edgeCount(m_rows, m_cols));
    m_edges = KL_MAKE_TRACKED_ARRAY(klEdge, count);
    m_grid.m_pEdges = m_edges.get();
    m_grid.m_numEdges = m_edges.size();
    if (!m_edges)
        return;
    // Points lie row after row: with 4 columns, row 1 and column 2 give index 6.
    const auto index = [this](int row, int col) { return static_cast<std::uint32_t>(row * m_cols + col); };
    // The loops advance this pointer without a bound, so they must write exactly edgeCount()
    // entries. A 2 x 3 grid has 7: 0-1, 1-2, 3-4, 4-5 along the rows, then 0-3, 1-4, 2-5 down the
    // columns.
    klEdge* edge = m_edges.begin();
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c + 1 < m_cols; ++c)
            *edge++ = klEdge {{index(r, c), index(r, c + 1)}};
    for (int c = 0; c < m_cols; ++c)
        for (int r = 0; r + 1 < m_rows; ++r)
            *edge++ = klEdge {{index(r, c), index(r + 1, c)}};
}

void klBezierSurfaceCtrlPointsRenderer::render()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr || m_grid.m_numVertices < 1)
        return;
    core->_activeCurrentViewMatrix();
    core->_setModelMatrix(getTripod()->getAbsoluteTransformationMatrix());
    if (m_displayLines == 1) {
        m_grid.m_pVertices = m_trueColorLines == 1 ? m_plainCopy.get() : m_lineCopy.get();
        core->_setLineSize(LINE_SIZE);
        core->_renderWireframeMesh(&m_grid);
        // The size is set on the shared core, so it is put back to 1 for later draws.
        core->_setLineSize(1.0f);
    }
    m_grid.m_pVertices = m_trueColorPoints == 1 ? m_plainCopy.get() : m_pointCopy.get();
    core->_setPointSize(POINT_SIZE);
    core->_renderVerticesList(m_grid.m_pVertices, 0, m_grid.m_numVertices);
    core->_setPointSize(1.0f);
}
