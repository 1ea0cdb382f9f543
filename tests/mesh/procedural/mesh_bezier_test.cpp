/*
 * Tests a patch mesh that update() builds as a square grid of vertices and evaluates from up to 4
 * x 4 control points. Expected positions come from surfaceAt(), a plain double-precision sum, and
 * expected frames from finite differences of it. Evaluation is driven by requests: a setter raises
 * one, the next update() serves and clears it, and a new patch starts with the full one pending.
 * Changing the size asks for a rebuild, which has to happen before a request can be served.
 * Orders, sizes and control point indices outside their range must change nothing.
 */
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/procedural/kl_mesh_bezier.h>
#include <kelvane/objects/curves/kl_bezier_surface_ctrl_points_renderer.h>
#include <mesh/procedural/procedural_mesh_fixture.h>
#include <support/log_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace {

using testing::Contains;
using testing::HasSubstr;

class MeshBezier : public klProceduralMeshTest {
protected:
    klMeshBezier& makePatch() { return make<klMeshBezier>("KL_OBJECT_MESH_BEZIER"); }
};

// Vertices run row by row: with n per side, row j and column i are at j * n + i. The reference
// points into the mesh's record, so a value needed after another update() has to be copied.
const klVertex& vertexOf(const klMesh& mesh, int v)
{
    return mesh.m_pMeshData->m_pVertices[v];
}

struct Point {
    double x, y, z;
};

// The patch straight from its definition, in double precision: the sum over the control points
// (a, b) of the orders of Ba(u) Bb(v) P(a, b).
Point surfaceAt(klMeshBezier& mesh, double u, double v)
{
    const auto bernstein = [](int k, double t) {
        // The weights are cubic whatever the orders; a lower order only leaves terms out. With
        // order 2 at t = 0.5 the remaining weights are 1/8 + 3/8 = 0.5, so the patch is drawn
        // towards the origin.
        const double s = 1.0 - t;
        const double weights[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
        return weights[k];
    };
    Point sum {0, 0, 0};
    for (int a = 0; a < mesh.getUOrder(); ++a)
        for (int b = 0; b < mesh.getVOrder(); ++b) {
            // Control points are packed by the current orders, with the v order as the stride: in
            // a 2 x 3 patch the point (1, 2) is number 1 * 3 + 2 = 5.
            const klVector4& p = mesh.getControlPoint(a * mesh.getVOrder() + b)->position;
            const double w = bernstein(a, u) * bernstein(b, v);
            sum.x += w * p.x;
            sum.y += w * p.y;
            sum.z += w * p.z;
        }
    return sum;
}

// The length must not be zero. The caller uses it only for 4 x 4 patches, where both derivatives
// are expected to be non-zero.
Point unit(const Point& p)
{
    const double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return {p.x / length, p.y / length, p.z / length};
}

void expectNear(const klVector4& actual, const Point& expected, double eps)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// A curved patch: the flat reset grid with heights that differ from point to point.
void bend(klMeshBezier& mesh)
{
    mesh.resetControlPoints();
    // The heights start -20, 0, 20, -10, 10 and repeat every five points, while a row has four, so
    // neighbouring rows differ. Call this while the orders are still 4 x 4: with lower orders
    // getControlPoint() returns null for the higher indices.
    for (int k = 0; k < KL_MESH_BEZIER_CONTROL_POINTS; ++k)
        mesh.getControlPoint(k)->position.y = static_cast<float>((k * 7) % 5) * 10.0f - 20.0f;
}

TEST_F(MeshBezier, TheFirstUpdateBuildsTheDefaultPatchAndEvaluatesIt)
{
    klMeshBezier& mesh = makePatch();
    EXPECT_EQ(mesh._getObjectType(), KL_OBJECT_MESH_BEZIER);
    EXPECT_EQ(mesh.getName(), "klMesh_" + std::to_string(mesh.getObjectId()));
    ASSERT_NE(mesh.getControlGrid(), nullptr);
    EXPECT_EQ(mesh.getControlGrid()->getParent(), &mesh);
    EXPECT_EQ(mesh.getControlGrid()->isRenderable(), 0);
    // Showing the mesh does not show its control grid.
    mesh.setRenderState(1);
    EXPECT_EQ(mesh.getControlGrid()->isRenderable(), 0);

    // Control points never set: every patch vertex at the origin.
    mesh.update();
    // 20 x 20 vertices enclose 19 x 19 cells of two faces each, hence 722.
    ASSERT_EQ(mesh.getNumberOfVertices(), 400);
    ASSERT_EQ(mesh.getNumberOfFaces(), 722);
    for (int v = 0; v < 400; ++v)
        ASSERT_EQ(vertexOf(mesh, v).position.x * vertexOf(mesh, v).position.x
                + vertexOf(mesh, v).position.y * vertexOf(mesh, v).position.y
                + vertexOf(mesh, v).position.z * vertexOf(mesh, v).position.z,
            0.0f)
            << v;
    // The texture step is 1 / 20: the last vertex stops at 0.95, in every unit.
    for (const auto& pair : vertexOf(mesh, 399).texCoord) {
        EXPECT_FLOAT_EQ(pair[0], 0.95f);
        EXPECT_FLOAT_EQ(pair[1], 0.95f);
    }
    EXPECT_FLOAT_EQ(vertexOf(mesh, 21).texCoord[0][0], 0.05f);
    EXPECT_FLOAT_EQ(vertexOf(mesh, 21).texCoord[0][1], 0.05f);
    // Two faces a cell, the second sharing the cell's diagonal with the first.
    const klMeshFace* faces = mesh.m_pMeshData->m_pFaces;
    EXPECT_EQ(faces[0].index[0], 0u);
    EXPECT_EQ(faces[0].index[1], 1u);
    EXPECT_EQ(faces[0].index[2], 20u);
    EXPECT_EQ(faces[1].index[0], 21u);
    EXPECT_EQ(faces[1].index[1], 20u);
    EXPECT_EQ(faces[1].index[2], 1u);
    // The last cell starts at vertex 18 * 20 + 18 = 378, and its second face begins at the
    // opposite corner, 378 + 21 = 399.
    EXPECT_EQ(faces[721].index[0], 399u);
    EXPECT_EQ(mesh.getUpdateVerticesPositionNormalState(), 0);
    EXPECT_EQ(mesh._getRebuildState(), 0);
    EXPECT_EQ(mesh.getNeedPreprocessingState(), 0);
}

TEST_F(MeshBezier, TheResetGridEvaluatesToAFlatSquareWithItsTangentFrame)
{
    klMeshBezier& mesh = makePatch();
    mesh.resetControlPoints();
    // This is the request a new patch starts with, not one raised by the reset: once it has been
    // served, resetting the points evaluates nothing, as the test of one-shot requests shows.
    EXPECT_EQ(mesh.getUpdateVerticesPositionNormalState(), 1);
    mesh.update();
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i) {
            SCOPED_TRACE(testing::Message() << "row " << j << " column " << i);
            const klVertex& v = vertexOf(mesh, j * 20 + i);
            // The parameter is i / 19, unlike the texture step of 1 / 20, so the last column does
            // reach -50. x and z both fall as the indices rise, which gives the tangent -x, the
            // binormal -z and their cross product -y.
            expectNear(v.position, {50.0 - 100.0 * i / 19, 0, 50.0 - 100.0 * j / 19}, 1e-3);
            expectNear(v.tangent, {-1, 0, 0}, 1e-5);
            expectNear(v.binormal, {0, 0, -1}, 1e-5);
            expectNear(v.normal, {0, -1, 0}, 1e-5);
            EXPECT_NEAR(v.color.r, 1.0f, 1e-5);
            if (HasFailure())
                return;
        }
}

TEST_F(MeshBezier, EvaluationFollowsTheBernsteinSumForEveryOrder)
{
    // Against the surface in double precision, and its frame against finite differences of it.
    // Below order 4 the weights vanish with their slopes at t = 1, so only positions compare.
    const struct {
        int u, v;
    } orders[] = {{4, 4}, {2, 3}, {1, 4}, {3, 1}};
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::Message() << order.u << " x " << order.v);
        // A fresh patch for each order brings its own pending request, so the single update()
        // below both builds the 7 x 7 grid and evaluates it.
        klMeshBezier& mesh = makePatch();
        bend(mesh);
        mesh.setUOrder(order.u);
        mesh.setVOrder(order.v);
        mesh.setPatchVertices(7);
        mesh.update();
        // The step moves a point by roughly 100 * 1e-6 = 1e-4. Floats near 50 are about 4e-6
        // apart, too coarse for the tolerance of 1e-3, so the differences need double precision.
        // At u = 1 the sum is taken slightly past the edge, where the polynomials still continue.
        const double h = 1e-6;
        for (int j = 0; j < 7; ++j)
            for (int i = 0; i < 7; ++i) {
                const klVertex& vertex = vertexOf(mesh, j * 7 + i);
                const double u = i / 6.0;
                const double v = j / 6.0;
                const Point p = surfaceAt(mesh, u, v);
                expectNear(vertex.position, p, 1e-3);
                if (order.u < 4 || order.v < 4)
                    continue;
                const Point du = surfaceAt(mesh, u + h, v);
                const Point dv = surfaceAt(mesh, u, v + h);
                const Point t = unit({du.x - p.x, du.y - p.y, du.z - p.z});
                const Point b = unit({dv.x - p.x, dv.y - p.y, dv.z - p.z});
                expectNear(vertex.tangent, t, 1e-3);
                expectNear(vertex.binormal, b, 1e-3);
                // The evaluated normal stands, not one averaged from the faces.
                const Point n = unit({t.y * b.z - t.z * b.y, t.z * b.x - t.x * b.z, t.x * b.y - t.y * b.x});
                expectNear(vertex.normal, n, 1e-3);
                if (HasFailure())
                    return;
            }
    }
}

TEST_F(MeshBezier, EvaluationRequestsAreOneShotAndTheFullOneWithdrawsThePositionOnlyOne)
{
    klMeshBezier& mesh = makePatch();
    mesh.update();
    bend(mesh);
    // Moving control points evaluates nothing by itself.
    mesh.update();
    EXPECT_EQ(vertexOf(mesh, 0).position.y, 0.0f);

    mesh.setUpdateVerticesPositionState(1);
    mesh.setUpdateVerticesPositionNormalState(0);
    EXPECT_EQ(mesh.getUpdateVerticesPositionState(), 1) << "0 withdraws nothing";
    mesh.setUpdateVerticesPositionNormalState(1);
    EXPECT_EQ(mesh.getUpdateVerticesPositionState(), 0);
    // 0 withdraws the full request itself, so from here nothing is pending until the next setter
    // call.
    mesh.setUpdateVerticesPositionNormalState(0);

    // Positions only: the frame stays as it was.
    const klVector4 normalBefore = vertexOf(mesh, 8 * 20 + 8).normal;
    mesh.setUpdateVerticesPositionState(1);
    mesh.update();
    EXPECT_EQ(mesh.getUpdateVerticesPositionState(), 0);
    expectNear(vertexOf(mesh, 8 * 20 + 8).position, surfaceAt(mesh, 8 / 19.0, 8 / 19.0), 1e-3);
    EXPECT_EQ(vertexOf(mesh, 8 * 20 + 8).normal.y, normalBefore.y);
    // At u = v = 0 all the weight lies on control point 0, so an evaluation would put vertex 0 at
    // exactly 500.
    mesh.getControlPoint(0)->position.y = 500.0f;
    mesh.update();
    EXPECT_NE(vertexOf(mesh, 0).position.y, 500.0f) << "a cleared request evaluates nothing";
}

TEST_F(MeshBezier, OrdersAndSizesOutsideTheirRangeAreRefusedWithAWarning)
{
    klMeshBezier& mesh = makePatch();
    mesh.update();
    const struct {
        const char* call;
        std::function<void()> set;
    } refused[] = {
        {"setUOrder", [&] { mesh.setUOrder(0); }},
        {"setUOrder", [&] { mesh.setUOrder(5); }},
        {"setVOrder", [&] { mesh.setVOrder(-1); }},
        {"setVOrder", [&] { mesh.setVOrder(5); }},
        {"setPatchVertices", [&] { mesh.setPatchVertices(1); }},
        {"setPatchVertices", [&] { mesh.setPatchVertices(0); }},
    };
    for (const auto& [call, set] : refused) {
        SCOPED_TRACE(call);
        set();
        EXPECT_EQ(mesh.getUOrder(), 4);
        EXPECT_EQ(mesh.getVOrder(), 4);
        EXPECT_EQ(mesh.getPatchVertices(), 20);
        // The first update() left no rebuild pending, so a 1 here could only come from the refused
        // call.
        EXPECT_EQ(mesh._getRebuildState(), 0);
        EXPECT_THAT(klTestLog::lines(), Contains(HasSubstr(std::string("2 klMeshBezier::") + call + "()")));
    }
    mesh.update();
    EXPECT_EQ(mesh.getNumberOfVertices(), 400);

    // The ends of the ranges are taken.
    mesh.setUOrder(1);
    mesh.setVOrder(4);
    mesh.setPatchVertices(2);
    EXPECT_EQ(mesh._getRebuildState(), 1);
    mesh.update();
    EXPECT_EQ(mesh.getNumberOfVertices(), 4);
    EXPECT_EQ(mesh.getNumberOfFaces(), 2);
}

TEST_F(MeshBezier, ControlPointsOutsideTheOrdersAreIgnored)
{
    klMeshBezier& mesh = makePatch();
    klVertex moved;
    moved.position = klVector4(1, 2, 3, 1);
    for (const int index : {16, -1}) {
        SCOPED_TRACE(index);
        mesh.setControlPoint(index, &moved);
        EXPECT_EQ(mesh.getControlPoint(index), nullptr);
        // Every point is checked, so an index moved to the nearest valid one, 15 or 0, would be
        // noticed as well.
        for (int k = 0; k < KL_MESH_BEZIER_CONTROL_POINTS; ++k)
            EXPECT_EQ(mesh.getControlPoint(k)->position.x, 0.0f);
    }
    mesh.setControlPoint(15, &moved);
    EXPECT_EQ(mesh.getControlPoint(15)->position.z, 3.0f);
    // The range follows the orders: 2 x 2 points are 0 to 3.
    mesh.setUOrder(2);
    mesh.setVOrder(2);
    EXPECT_EQ(mesh.getControlPoint(4), nullptr);
    EXPECT_NE(mesh.getControlPoint(3), nullptr);
}

TEST_F(MeshBezier, TheBoundingVolumeFollowsEveryEvaluation)
{
    klMeshBezier& mesh = makePatch();
    mesh.resetControlPoints();
    mesh.update();
    klBoundingVolume volume;
    mesh.getBoundingVolume(&volume);
    EXPECT_NEAR(volume.m_box.m_width, 100.0f, 1e-3);
    EXPECT_NEAR(volume.m_box.m_depth, 100.0f, 1e-3);
    EXPECT_NEAR(volume.m_box.m_localCenter.y, 0.0f, 1e-4);

    // Lifted by 300 and evaluated by either request, the volume goes with the patch.
    const std::array<std::function<void()>, 2> requests = {[&] { mesh.setUpdateVerticesPositionState(1); },
        [&] { mesh.setUpdateVerticesPositionNormalState(1); }};
    float lift = 0.0f;
    for (const auto& request : requests) {
        // The lift grows from 300 to 600, so the second request cannot pass on the volume left by
        // the first. The weights of a 4 x 4 patch add up to 1, which puts the whole patch at the
        // lift.
        lift += 300.0f;
        for (int k = 0; k < KL_MESH_BEZIER_CONTROL_POINTS; ++k)
            mesh.getControlPoint(k)->position.y = lift;
        request();
        mesh.update();
        mesh.getBoundingVolume(&volume);
        EXPECT_NEAR(volume.m_box.m_localCenter.y, lift, 1e-2);
        EXPECT_NEAR(volume.m_box.m_absoluteCenter.y, lift, 1e-2);
    }

    // A new size is built and evaluated at once, with its own volume: one corner brought down
    // to 0 makes the patch span 0 to the lift.
    mesh.setPatchVertices(3);
    mesh.setUpdateVerticesPositionNormalState(1);
    // Only the vertex at u = v = 0 comes down to 0. The middle one of the 3 x 3 stays at 600 - 600
    // / 64 = 590.625 and the far corner at 600, so the height is 600 and the centre 300.
    mesh.getControlPoint(0)->position.y = 0.0f;
    mesh.update();
    mesh.getBoundingVolume(&volume);
    EXPECT_EQ(mesh.getNumberOfVertices(), 9);
    EXPECT_NEAR(volume.m_box.m_height, lift, 1e-2);
    EXPECT_NEAR(volume.m_box.m_localCenter.y, lift / 2, 1e-2);
}

TEST_F(MeshBezier, ARequestBeforeTheNewSizeIsBuiltWaitsForIt)
{
    klMeshBezier& mesh = makePatch();
    mesh.update();
    mesh.resetControlPoints();
    mesh.setPatchVertices(30);
    mesh.setUpdateVerticesPositionNormalState(1);
    // The record still holds the 20 x 20 grid, about to be replaced: the request waits.
    mesh._updatePatch();
    EXPECT_EQ(mesh.getUpdateVerticesPositionNormalState(), 1);
    // The first update() left this vertex at the origin. Had the request been served on the old
    // grid, x would now be 50.
    EXPECT_EQ(vertexOf(mesh, 0).position.x, 0.0f);
    mesh.update();
    ASSERT_EQ(mesh.getNumberOfVertices(), 900);
    expectNear(vertexOf(mesh, 899).position, {-50, 0, -50}, 1e-3);
}

TEST_F(MeshBezier, EachEvaluationHandsTheControlGridItsSixteenPoints)
{
    klMeshBezier& mesh = makePatch();
    mesh.resetControlPoints();
    mesh.setUOrder(2); // the grid shows all 16 points whatever the orders
    mesh.update();
    const klBezierSurfaceCtrlPointsRenderer& grid = *mesh.getControlGrid();
    EXPECT_EQ(grid.getRows(), 4);
    EXPECT_EQ(grid.getColumns(), 4);
    ASSERT_EQ(grid.getGrid().m_numVertices, 16);
    // Four rows of 3 edges and four columns of 3 edges make 24.
    EXPECT_EQ(grid.getGrid().m_numEdges, 24) << "the mesh's update updates its grid";
    EXPECT_FLOAT_EQ(grid.getGrid().m_pVertices[15].position.x, -50.0f);
    EXPECT_NE(grid.getGrid().m_pVertices, mesh.getControlPoint(0)) << "the grid keeps its own copy";

    mesh.displayControlGrid(1);
    EXPECT_EQ(grid.isRenderable(), 1);
}

} // namespace
