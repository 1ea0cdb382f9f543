/*
 * Tests the drawing of a grid of control points with lines between neighbours. setCtrlPointsList
 * copies the points and drops the old lines, update builds the new ones, and render hands lines
 * and points to the core in two separate draws. Lines and points each have a colour of their own,
 * or show the points' true colours when asked to. GridCore stores copies of the drawn vertices, so
 * the tests can check positions and colours as they were at the draw.
 */
#include <objects/primitives/primitive_core.h>

#include <engine/scene/test_object.h>

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_face.h>
#include <kelvane/objects/curves/kl_bezier_surface_ctrl_points_renderer.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

using testing::ElementsAre;

namespace {

// Keeps what the grid's two draws are given: the lines as pairs of vertices, the points.
class GridCore : public klPrimitiveCore {
public:
    void _renderWireframeMesh(const klMeshData* mesh) override
    {
        // The base call keeps the draw in the recorded call list, which the tests read by name.
        klPrimitiveCore::_renderWireframeMesh(mesh);
        // Edges hold vertex indices; they are resolved to vertex copies at once, so later changes
        // to the grid do not alter what was recorded.
        for (int e = 0; e < mesh->m_numEdges; ++e)
            gridLines.emplace_back(
                mesh->m_pVertices[mesh->m_pEdges[e].index[0]], mesh->m_pVertices[mesh->m_pEdges[e].index[1]]);
    }
    void _renderVerticesList(const klVertex* vertices, int mode, int count) override
    {
        klPrimitiveCore::_renderVerticesList(vertices, mode, count);
        // Each draw replaces the points, whereas gridLines grows with every draw until a test
        // clears it.
        points.assign(vertices, vertices + count);
    }
    std::vector<std::pair<klVertex, klVertex>> gridLines;
    std::vector<klVertex> points;
};

class ControlGrid : public testing::Test {
protected:
    void SetUp() override { useTestShaderCreator(); }

    // rows x cols points, point k at (k, 10 k, 0) in the colour (0, 0, k / 100).
    static std::vector<klVertex> pointsOf(int rows, int cols)
    {
        std::vector<klVertex> points(static_cast<std::size_t>(rows * cols));
        for (int k = 0; k < rows * cols; ++k) {
            points[static_cast<std::size_t>(k)].position = klVector4(float(k), 10.0f * float(k), 0.0f, 1.0f);
            // The alpha of 0.5 tells a point's true colour from the grid's line colour, which is
            // drawn with alpha 1.
            points[static_cast<std::size_t>(k)].color.set(0.0f, 0.0f, float(k) / 100.0f, 0.5f);
        }
        return points;
    }

    // Declared before the scope that refers to it, so that it also outlives it.
    GridCore core;
    klPrimitiveCoreScope scope {core};
};

// Returns the pairs in stored order, so a comparison checks the sequence as well as the set of
// lines.
std::vector<std::pair<int, int>> edgesOf(const klBezierSurfaceCtrlPointsRenderer& grid)
{
    std::vector<std::pair<int, int>> edges;
    for (int e = 0; e < grid.getGrid().m_numEdges; ++e)
        edges.emplace_back(grid.getGrid().m_pEdges[e].index[0], grid.getGrid().m_pEdges[e].index[1]);
    return edges;
}

TEST_F(ControlGrid, ANewGridIsEmptyAndDrawsNothing)
{
    klBezierSurfaceCtrlPointsRenderer grid;
    EXPECT_EQ(grid.getRows(), 0);
    EXPECT_EQ(grid.getGrid().m_numVertices, 0);
    EXPECT_EQ(grid.getGrid().m_pVertices, nullptr);
    EXPECT_EQ(grid.getDisplayControlGridLinesState(), 1);
    EXPECT_EQ(grid.clone(), nullptr);
    // There are no vertices yet, and the call must not touch the null array.
    grid.setControlGridLinesColor(1, 1, 1); // nothing to colour
    grid.update();
    core.clearCalls();
    grid.render();
    EXPECT_TRUE(core.calls().empty());
}

TEST_F(ControlGrid, LinesRunAlongEachRowFirstThenAlongEachColumn)
{
    klBezierSurfaceCtrlPointsRenderer grid;
    const std::vector<klVertex> points = pointsOf(4, 4);
    grid.setCtrlPointsList(points.data(), 4, 4);
    EXPECT_EQ(grid.getGrid().m_numEdges, 0) << "the lines follow at the update";
    grid.update();
    const std::vector<std::pair<int, int>> edges = edgesOf(grid);
    // Four rows of 3 lines and four columns of 3 lines make 24. Row lines fill indices 0 to 11 and
    // column lines start at 12, three per column, so index 15 is the first line of the second
    // column, from point 1 to point 5.
    ASSERT_EQ(edges.size(), 24u);
    EXPECT_EQ(edges[0], std::make_pair(0, 1));
    EXPECT_EQ(edges[2], std::make_pair(2, 3));
    EXPECT_EQ(edges[3], std::make_pair(4, 5));
    EXPECT_EQ(edges[11], std::make_pair(14, 15));
    EXPECT_EQ(edges[12], std::make_pair(0, 4));
    EXPECT_EQ(edges[14], std::make_pair(8, 12));
    EXPECT_EQ(edges[15], std::make_pair(1, 5));
    EXPECT_EQ(edges[23], std::make_pair(11, 15));

    // Other shapes, each edge joining neighbours: one row, one column, one point, 2 x 3.
    const struct {
        int rows, cols;
        std::vector<std::pair<int, int>> edges;
    } cases[] = {
        {1, 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {3, 1, {{0, 1}, {1, 2}}},
        {1, 1, {}},
        {2, 3, {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {0, 3}, {1, 4}, {2, 5}}},
    };
    // One grid goes through all the shapes, so each update must also replace the lines of the
    // shape before. The 2 x 3 case has 2 * 2 row lines and 3 * 1 column lines, 7 in all.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols);
        const std::vector<klVertex> some = pointsOf(c.rows, c.cols);
        grid.setCtrlPointsList(some.data(), c.rows, c.cols);
        grid.update();
        EXPECT_EQ(grid.getGrid().m_numVertices, c.rows * c.cols);
        EXPECT_EQ(edgesOf(grid), c.edges);
    }
}

TEST_F(ControlGrid, YellowLinesAndRedPointsUnlessTheTrueColoursAreAskedFor)
{
    klBezierSurfaceCtrlPointsRenderer grid;
    // Here the node's position does count: it appears as the translation 5 in the model matrix
    // below.
    grid.getTripod()->setRelativePosition(5.0f, 0.0f, 0.0f);
    grid.updateTripod();
    std::vector<klVertex> points = pointsOf(2, 2);
    grid.setCtrlPointsList(points.data(), 2, 2);
    points[3].position.x = 77.0f; // the grid keeps its own copy
    grid.update();
    grid.render();
    // The material and rendering state calls are in the filter to show that they do not occur.
    // Line and point size are each set before their draw and put back to 1 after it, so that later
    // draws are not affected.
    EXPECT_THAT(
        core.callNames({"_activeCurrentViewMatrix", "_setModelMatrix", "_setLineSize", "_setPointSize",
            "_renderWireframeMesh", "_renderVerticesList", "_setMaterial", "_applyRenderingStates"}),
        ElementsAre("_activeCurrentViewMatrix", "_setModelMatrix", "_setLineSize", "_renderWireframeMesh",
            "_setLineSize", "_setPointSize", "_renderVerticesList", "_setPointSize"));
    EXPECT_THAT(core.callTexts({"_setLineSize", "_setPointSize"}),
        ElementsAre("_setLineSize(2)", "_setLineSize(1)", "_setPointSize(4)", "_setPointSize(1)"));
    EXPECT_EQ(core.lastCall("_renderVerticesList")->arguments[1], "0");
    EXPECT_EQ(core.lastCall("_setModelMatrix")->arguments[0], "[1 0 0 0 0 1 0 0 0 0 1 0 5 0 0 1]");

    ASSERT_EQ(core.gridLines.size(), 4u);
    ASSERT_EQ(core.points.size(), 4u);
    EXPECT_FLOAT_EQ(core.points[3].position.x, 3.0f);
    for (const auto& [from, to] : core.gridLines)
        for (const klVertex& end : {from, to}) {
            EXPECT_FLOAT_EQ(end.color.r, 1.0f);
            EXPECT_FLOAT_EQ(end.color.g, 1.0f);
            EXPECT_FLOAT_EQ(end.color.b, 0.0f);
            EXPECT_FLOAT_EQ(end.color.a, 1.0f);
        }
    for (const klVertex& point : core.points) {
        EXPECT_FLOAT_EQ(point.color.r, 1.0f);
        EXPECT_FLOAT_EQ(point.color.g, 0.0f);
    }

    grid.setUseTrueColorForControlLinesState(1);
    grid.setUseTrueColorForControlPointsState(1);
    core.gridLines.clear();
    grid.render();
    // The first line runs from point 0 to point 1, so its second end has blue 1 / 100 = 0.01.
    // Point 3 has 0.03 in the same way.
    EXPECT_FLOAT_EQ(core.gridLines[0].second.color.b, 0.01f);
    EXPECT_FLOAT_EQ(core.gridLines[0].second.color.a, 0.5f);
    EXPECT_FLOAT_EQ(core.points[3].color.b, 0.03f);

    // Colours of one's own; lines hidden.
    grid.setUseTrueColorForControlLinesState(0);
    // The true colours must be off again for the colours set below to show.
    grid.setUseTrueColorForControlPointsState(0);
    grid.setControlGridLinesColor(0.0f, 0.5f, 1.0f);
    grid.setControlGridPointsColor(0.25f, 0.0f, 0.0f);
    core.gridLines.clear();
    grid.render();
    EXPECT_FLOAT_EQ(core.gridLines[0].first.color.g, 0.5f);
    EXPECT_FLOAT_EQ(core.points[0].color.r, 0.25f);
    // Hides the lines only; the points are still drawn.
    grid.setDisplayControlGridLinesState(0);
    core.clearCalls();
    grid.render();
    EXPECT_EQ(core.countCalls("_renderWireframeMesh"), 0);
    EXPECT_EQ(core.countCalls("_renderVerticesList"), 1);
}

TEST_F(ControlGrid, ANewListKeepsNoLinesOfTheOldOneAndClearEmptiesAll)
{
    klBezierSurfaceCtrlPointsRenderer grid;
    const std::vector<klVertex> big = pointsOf(4, 4);
    grid.setCtrlPointsList(big.data(), 4, 4);
    grid.update();
    // A smaller list drawn before its update: no line of the 4 x 4 grid reaches past it.
    const std::vector<klVertex> small = pointsOf(1, 2);
    grid.setCtrlPointsList(small.data(), 1, 2);
    // The points come with the list itself, so both are drawn even without an update.
    grid.render();
    EXPECT_TRUE(core.gridLines.empty());
    EXPECT_EQ(core.points.size(), 2u);

    // Nothing to copy leaves the grid empty.
    for (const auto& [rows, cols] : {std::pair {0, 4}, std::pair {4, -1}}) {
        // A zero or negative count empties the grid instead of leaving the earlier points in it.
        grid.setCtrlPointsList(big.data(), rows, cols);
        EXPECT_EQ(grid.getGrid().m_numVertices, 0);
    }
    grid.setCtrlPointsList(nullptr, 4, 4);
    EXPECT_EQ(grid.getGrid().m_numVertices, 0);

    grid.setCtrlPointsList(big.data(), 4, 4);
    grid.update();
    // Changed from its default of 1, so that the last check can show that clear restores it.
    grid.setDisplayControlGridLinesState(0);
    grid.setUseTrueColorForControlPointsState(1);
    grid.clear();
    EXPECT_EQ(grid.getRows(), 0);
    EXPECT_EQ(grid.getColumns(), 0);
    EXPECT_EQ(grid.getGrid().m_numEdges, 0);
    EXPECT_EQ(grid.getGrid().m_pEdges, nullptr);
    EXPECT_EQ(grid.getGrid().m_pVertices, nullptr);
    EXPECT_EQ(grid.getDisplayControlGridLinesState(), 1);
}

TEST_F(ControlGrid, SixteenPointsTakeThreeTrackedBlocksOfSixteenVertices)
{
    klBezierSurfaceCtrlPointsRenderer grid;
    const std::vector<klVertex> points = pointsOf(4, 4);
    // Taken after the grid and the source points exist, so the differences below come from the
    // calls on the grid alone.
    const std::int32_t before = klLLKMA::getHeapInfo()->currentBytes;
    grid.setCtrlPointsList(points.data(), 4, 4);
    EXPECT_EQ(
        klLLKMA::getHeapInfo()->currentBytes - before, 3 * 16 * static_cast<std::int32_t>(sizeof(klVertex)));
    // The update adds one edge for each of the 24 lines and no further vertices.
    grid.update();
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes - before,
        3 * 16 * static_cast<std::int32_t>(sizeof(klVertex))
            + 24 * static_cast<std::int32_t>(sizeof(klEdge)));
    grid.setCtrlPointsList(points.data(), 4, 4); // the old blocks go
    grid.clear();
    // The grid is still alive here, so the memory was released by the second list and by clear,
    // not by the destructor.
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
}

} // namespace
