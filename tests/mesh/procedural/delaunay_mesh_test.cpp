/*
 * Checks the incremental Delaunay mesh against a slow triangulation written here and against the
 * geometric rules such a triangulation keeps. Helpers project each vertex onto the tested plane as
 * a pair (p, q), so one set of formulas serves the three planes. The usual path is randomPoints()
 * or a grid, then triangulated() to build, then the faces read back and compared as sets, or
 * checked for facing, empty circles and full cover. Faces are compared as ordered lists only where
 * two builds must agree exactly. Some tests reuse one mesh, so leftovers of an earlier build would
 * show.
 */
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/procedural/kl_mesh_delaunay.h>
#include <mesh/procedural/procedural_mesh_fixture.h>
#include <support/debug_log.h>
#include <support/log_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using testing::Contains;
using testing::HasSubstr;

using Delaunay = klProceduralMeshTest;
using Face = std::array<std::uint32_t, 3>;

// A vertex as seen in the tested plane. Floats convert to double exactly, so rounding enters only
// through the checks' own arithmetic.
struct Point2 {
    double p;
    double q;
};

// The z-y plane puts z first, and this order decides which turn a face has there. A value that is
// neither x-z nor z-y falls through to x-y, which the case with plane 7 relies on.
Point2 inPlane(const klVector4& v, int plane)
{
    if (plane == KL_DELAUNAY_PLANE_XZ)
        return {v.x, v.z};
    if (plane == KL_DELAUNAY_PLANE_ZY)
        return {v.z, v.y};
    return {v.x, v.y};
}

// The inverse of inPlane(): projecting the result in the same plane gives (p, q) back. `other`
// lands on the axis the triangulation must ignore. In the z-y plane, p = 2 and q = 5 make the
// position (other, 5, 2).
klVertex pointAt(int plane, float p, float q, float other = 0.0f)
{
    klVertex v;
    if (plane == KL_DELAUNAY_PLANE_XZ)
        v.position = klVector4(p, other, q, 1.0f);
    else if (plane == KL_DELAUNAY_PLANE_ZY)
        v.position = klVector4(other, q, p, 1.0f);
    else
        v.position = klVector4(p, q, other, 1.0f);
    return v;
}

// The default extent keeps the points well inside the enclosing triangle, whose corners are (0,
// 10000) and (-10000, -10000), (10000, -10000): at q = 1000 that triangle is still (10000 - 1000)
// / 2 = 4500 wide on either side of p = 0.
std::vector<klVertex> randomPoints(int count, int plane, unsigned seed, float extent = 1000.0f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-extent, extent);
    std::vector<klVertex> points;
    for (int i = 0; i < count; ++i) {
        // Both are drawn into locals because the arguments of one call may be evaluated in any
        // order; the call below is left with a single draw. The third coordinate is random as
        // well, so code reading the wrong axis would give other triangles.
        const float p = coordinate(random);
        const float q = coordinate(random);
        points.push_back(pointAt(plane, p, q, coordinate(random)));
    }
    return points;
}

// Twice the signed area, positive for a counter-clockwise turn in (p, q). For (0, 0), (4, 1), (1,
// 3) it is 4 * 3 - 1 * 1 = 11, an area of 5.5.
double orient(Point2 a, Point2 b, Point2 c)
{
    return (b.p - a.p) * (c.q - a.q) - (b.q - a.q) * (c.p - a.p);
}

// The same triangle whichever corner it is given from, keeping its turn.
Face rotated(Face f)
{
    // {5, 2, 9} and {9, 5, 2} both become {2, 9, 5}, while the mirrored {5, 9, 2} becomes {2, 5,
    // 9} and stays a different face.
    std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
    return f;
}

// Drops the order of the faces but not their number: in a multiset a face that was emitted twice
// differs from one emitted once.
std::multiset<Face> faceSet(const std::vector<Face>& faces)
{
    std::multiset<Face> set;
    for (const Face& f : faces)
        set.insert(rotated(f));
    return set;
}

// Keeps the record's order and each face's first corner, so comparing two of these lists is
// stricter than comparing their face sets.
std::vector<Face> meshFaces(const klMesh& mesh)
{
    std::vector<Face> faces;
    for (int f = 0; f < mesh.getNumberOfFaces(); ++f) {
        const auto& index = mesh.m_pMeshData->m_pFaces[f].index;
        faces.push_back({index[0], index[1], index[2]});
    }
    return faces;
}

// The direct method: every live triangle tested against each new point, the cavity's corners
// gathered in list order, and every pair of them tried as a new triangle with the point, kept
// when no other corner lies within its circle (or 9e-8 beyond it). Circle centres are kept as
// floats, as the vertex record holds them. Faces are turned to face the positive third axis.
std::vector<Face> naiveTriangulation(const std::vector<klVertex>& host, std::size_t inserted, int plane)
{
    struct Triangle {
        int v[3];
        double centerP;
        double centerQ;
        double radius;
    };
    // Entries 0 to 2 are the enclosing triangle, so host point k is points[k + 3]. The whole host
    // array is stored, but only its first `inserted` points take part; `inserted` must not exceed
    // its size.
    std::vector<Point2> points = {{0.0, 10000.0}, {-10000.0, -10000.0}, {10000.0, -10000.0}};
    for (const klVertex& v : host)
        points.push_back(inPlane(v.position, plane));
    const auto circle = [&points](int a, int b, int c) {
        const Point2 A = points[a], B = points[b], C = points[c];
        const double d = (B.p - A.p) * (C.q - A.q) - (B.q - A.q) * (C.p - A.p);
        double cp = 1e9;
        double cq = 1e9;
        // Three corners on one line give d = 0 and have no circle; the far centre set above then
        // stands, and nothing is divided by zero.
        if (d != 0.0) {
            const double a2 = A.p * A.p + A.q * A.q;
            const double b2 = B.p * B.p + B.q * B.q;
            const double c2 = C.p * C.p + C.q * C.q;
            // For the enclosing triangle itself d = 4e8, which gives the centre (0, -2500) and,
            // below, the radius 12500.
            cp = ((B.q - C.q) * a2 + (A.q - B.q) * c2 + (C.q - A.q) * b2) / (2.0 * d);
            cq = ((A.p - C.p) * b2 + (C.p - B.p) * a2 + (B.p - A.p) * c2) / (2.0 * d);
        }
        // The radius comes from the centre before it is rounded to float, so a corner measured
        // from the stored centre may miss it by a little.
        const double r = std::sqrt((A.p - cp) * (A.p - cp) + (A.q - cq) * (A.q - cq));
        return Triangle {{a, b, c}, static_cast<float>(cp), static_cast<float>(cq), r};
    };
    const auto distance = [](double cp, double cq, Point2 x) {
        return std::sqrt((cp - x.p) * (cp - x.p) + (cq - x.q) * (cq - x.q));
    };

    std::vector<Triangle> list = {circle(0, 1, 2)};
    for (int i = 3; i < static_cast<int>(3 + inserted); ++i) {
        std::vector<int> cavity;
        std::vector<Triangle> kept;
        for (const Triangle& t : list) {
            // The comparison is strict: a triangle whose circle the new point merely touches stays
            // in the list.
            if (distance(t.centerP, t.centerQ, points[i]) < t.radius) {
                // A corner shared by several triangles is gathered once. Gathered twice, it would
                // count as another corner lying on a candidate's own circle and could reject that
                // candidate.
                for (const int v : t.v)
                    if (std::find(cavity.begin(), cavity.end(), v) == cavity.end())
                        cavity.push_back(v);
            } else {
                kept.push_back(t);
            }
        }
        list = kept;
        for (std::size_t m = 0; m < cavity.size(); ++m) {
            // Each unordered pair is tried once. A first point inside the enclosing triangle
            // gathers the corners 0, 1 and 2, and the pairs (0, 1), (0, 2) and (1, 2) give the
            // three triangles around it.
            for (std::size_t n = m + 1; n < cavity.size(); ++n) {
                const Triangle candidate = circle(i, cavity[m], cavity[n]);
                bool empty = true;
                for (std::size_t j = 0; j < cavity.size() && empty; ++j)
                    if (j != m && j != n
                        && distance(candidate.centerP, candidate.centerQ, points[cavity[j]]) - 9e-8
                            <= candidate.radius)
                        empty = false;
                if (empty)
                    list.push_back(candidate);
            }
        }
    }
    // x cross y is +z, but x cross z is -y and z cross y is -x. A face that looks along the
    // positive third axis therefore turns counter-clockwise in x-y and clockwise in the other two
    // planes.
    const bool counterClockwise = plane != KL_DELAUNAY_PLANE_XZ && plane != KL_DELAUNAY_PLANE_ZY;
    std::vector<Face> faces;
    for (const Triangle& t : list) {
        // Triangles that use a corner of the enclosing triangle are scaffolding and yield no face.
        // The rest are shifted back by 3 to host numbering.
        if (t.v[0] < 3 || t.v[1] < 3 || t.v[2] < 3)
            continue;
        Face f = {static_cast<std::uint32_t>(t.v[0] - 3), static_cast<std::uint32_t>(t.v[1] - 3),
            static_cast<std::uint32_t>(t.v[2] - 3)};
        if ((orient(points[t.v[0]], points[t.v[1]], points[t.v[2]]) > 0.0) != counterClockwise)
            std::swap(f[1], f[2]);
        faces.push_back(f);
    }
    return faces;
}

// The result is not normalised; its length is twice the face's area. For (0, 0), (4, 1), (1, 3) in
// x-y it is (-3, 2) x (-4, -1) = 3 + 8 = 11 along z, so a counter-clockwise face looks along +z.
klVector4 faceNormal(const klMesh& mesh, const Face& f)
{
    const klVertex* v = mesh.m_pMeshData->m_pVertices;
    // The mesh's own convention: (p2 - p1) x (p0 - p1).
    return (v[f[2]].position - v[f[1]].position) ^ (v[f[0]].position - v[f[1]].position);
}

float alongThirdAxis(const klVector4& n, int plane)
{
    if (plane == KL_DELAUNAY_PLANE_XZ)
        return n.y;
    if (plane == KL_DELAUNAY_PLANE_ZY)
        return n.x;
    return n.z;
}

// Every face looks along the positive third axis, and no vertex lies inside the circumcircle of
// a face by more than `tolerance` of its radius.
void expectDelaunayFaces(const klMesh& mesh, int plane, double tolerance)
{
    const klVertex* v = mesh.m_pMeshData->m_pVertices;
    const std::vector<Face> faces = meshFaces(mesh);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        // A face with a zero normal stops here, before its d is used as a divisor. ASSERT leaves
        // only this helper; the calling test goes on.
        ASSERT_GT(alongThirdAxis(faceNormal(mesh, face), plane), 0.0f) << "face " << f;
        const Point2 a = inPlane(v[face[0]].position, plane);
        const Point2 b = inPlane(v[face[1]].position, plane);
        const Point2 c = inPlane(v[face[2]].position, plane);
        // The circumcentre relative to a, so that large coordinates cost no precision.
        const double bp = b.p - a.p, bq = b.q - a.q, cp = c.p - a.p, cq = c.q - a.q;
        const double d = 2.0 * (bp * cq - bq * cp);
        const double ux = (cq * (bp * bp + bq * bq) - bq * (cp * cp + cq * cq)) / d;
        const double uy = (bp * (cp * cp + cq * cq) - cp * (bp * bp + bq * bq)) / d;
        const double radius = std::hypot(ux, uy);
        // The face's own corners are measured too. They lie on the circle, as does the fourth
        // corner of a grid cell, so rounding can put them slightly inside; the tolerance allows
        // for that.
        for (int k = 0; k < mesh.getNumberOfVertices(); ++k) {
            const Point2 x = inPlane(v[k].position, plane);
            ASSERT_GE(std::hypot(x.p - a.p - ux, x.q - a.q - uy), radius * (1.0 - tolerance))
                << "vertex " << k << " inside the circle of face " << f;
        }
    }
}

// The faces tile a region of `area` without holes or overlaps: all turn one way, no directed
// edge is used twice, and their areas add up to it.
void expectTiling(const klMesh& mesh, int plane, double area)
{
    const klVertex* v = mesh.m_pMeshData->m_pVertices;
    std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
    double sum = 0.0;
    for (const Face& f : meshFaces(mesh)) {
        const double twice = orient(inPlane(v[f[0]].position, plane), inPlane(v[f[1]].position, plane),
            inPlane(v[f[2]].position, plane));
        sum += std::abs(twice) / 2.0;
        EXPECT_GT(alongThirdAxis(faceNormal(mesh, f), plane), 0.0f);
        // Two neighbours turning the same way run along their shared edge in opposite directions,
        // so {1, 20} and {20, 1} may both occur. The same direction twice means that two faces lie
        // on one side of the edge.
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(edges.insert({f[k], f[(k + 1) % 3]}).second) << "an edge used twice";
    }
    EXPECT_NEAR(sum, area, area * 1e-9);
}

// The points and the plane must be handed over before the build that uses them. The same mesh is
// returned so that the call can wrap make() in one expression.
klMeshDelaunay& triangulated(klMeshDelaunay& mesh, const std::vector<klVertex>& points, int plane)
{
    mesh.initTriangulation(points.data(), static_cast<int>(points.size()), plane);
    mesh.processIncrementalTriangulation();
    return mesh;
}

TEST_F(Delaunay, TheFactoryMakesAnEmptyMeshOfItsType)
{
    auto& mesh = make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY");
    EXPECT_EQ(mesh._getObjectType(), KL_OBJECT_MESH_DELAUNAY);
    EXPECT_EQ(mesh._isTypeOf("KL_OBJECT_MESH"), 1);
    EXPECT_EQ(mesh.getName(), "klMesh_" + std::to_string(mesh.getObjectId()));
    // Nothing to triangulate yet.
    mesh.processIncrementalTriangulation();
    mesh._debugInitIncrementalTriangulation();
    mesh._debugProcessIncrementalTriangulation(3);
    EXPECT_EQ(mesh.isValid(), 0);
    EXPECT_EQ(mesh.getNumberOfFaces(), 0);
}

TEST_F(Delaunay, RandomPointsGiveTheTrianglesOfTheDirectMethodFacingTheThirdAxis)
{
    const struct {
        int plane;
        int count;
        int seeds;
    } cases[] = {
        {KL_DELAUNAY_PLANE_XY, 3, 5}, {KL_DELAUNAY_PLANE_XY, 4, 10}, {KL_DELAUNAY_PLANE_XY, 7, 10},
        {KL_DELAUNAY_PLANE_XY, 40, 10}, {KL_DELAUNAY_PLANE_XY, 1500, 1}, {KL_DELAUNAY_PLANE_XZ, 5, 10},
        {KL_DELAUNAY_PLANE_XZ, 200, 3}, {KL_DELAUNAY_PLANE_ZY, 6, 10}, {KL_DELAUNAY_PLANE_ZY, 200, 3},
        {7, 100, 2}, // any other plane value is x-y
    };
    // One mesh serves all the cases, so it has to shrink as well as grow, as from 1500 points down
    // to 5, without keeping faces of the larger build.
    auto& mesh = make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY");
    for (const auto& c : cases) {
        for (int seed = 0; seed < c.seeds; ++seed) {
            SCOPED_TRACE("plane " + std::to_string(c.plane) + ", " + std::to_string(c.count)
                + " points, seed " + std::to_string(seed));
            const std::vector<klVertex> points = randomPoints(c.count, c.plane, static_cast<unsigned>(seed));
            triangulated(mesh, points, c.plane);
            ASSERT_EQ(mesh.getNumberOfVertices(), c.count);
            EXPECT_EQ(faceSet(meshFaces(mesh)), faceSet(naiveTriangulation(points, points.size(), c.plane)));
            expectDelaunayFaces(mesh, c.plane == 7 ? KL_DELAUNAY_PLANE_XY : c.plane, 1e-9);
        }
    }
}

TEST_F(Delaunay, StepByStepEachMeshIsThatOfThePointsSoFarAndTheLastThatOfTheWhole)
{
    const std::vector<klVertex> points = randomPoints(40, KL_DELAUNAY_PLANE_XZ, 11);
    auto& whole = triangulated(make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY"), points, KL_DELAUNAY_PLANE_XZ);
    auto& steps = make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY");
    steps.initTriangulation(points.data(), static_cast<int>(points.size()), KL_DELAUNAY_PLANE_XZ);
    steps._debugInitIncrementalTriangulation();
    // Step indices count the three enclosing corners first: step i inserts host point i - 3, after
    // which i - 2 points are in. Step 3 gives no face, step 5 is the earliest that can, and step
    // 42 completes the 40 points.
    for (int i = 3; i < 43; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        steps._debugProcessIncrementalTriangulation(i);
        EXPECT_EQ(steps.getNumberOfVertices(), 40);
        EXPECT_EQ(faceSet(meshFaces(steps)),
            faceSet(naiveTriangulation(points, static_cast<std::size_t>(i - 2), KL_DELAUNAY_PLANE_XZ)));
    }
    // The same faces in the same order.
    EXPECT_EQ(meshFaces(steps), meshFaces(whole));
    // And again from the start.
    const std::vector<Face> first = meshFaces(whole);
    // A second build without a new initTriangulation() starts over from the stored points and must
    // not add to the faces already there.
    whole.processIncrementalTriangulation();
    EXPECT_EQ(meshFaces(whole), first);
}

TEST_F(Delaunay, GridsAndRepeatedPointsAreTiledWithoutHolesOrOverlaps)
{
    constexpr int ROWS = 9;
    constexpr int COLUMNS = 12;
    constexpr float STEP = 1.5f;
    // Copies of a grid point differ only in the third coordinate, so they coincide in the plane.
    // The coordinates are multiples of 0.5, which floats hold exactly, so the corners of each cell
    // lie on one circle.
    const auto grid = [](int plane, int copies, bool shuffled) {
        std::vector<klVertex> points;
        for (int r = 0; r <= ROWS; ++r)
            for (int c = 0; c <= COLUMNS; ++c)
                for (int k = 0; k < copies; ++k)
                    points.push_back(
                        pointAt(plane, 10.0f + c * STEP, -4.0f + r * STEP, static_cast<float>(k)));
        if (shuffled)
            std::shuffle(points.begin(), points.end(), std::mt19937(5));
        return points;
    };
    const struct {
        const char* name;
        int plane;
        int copies;
        bool shuffled;
    } cases[] = {
        {"grid in x-y, row by row", KL_DELAUNAY_PLANE_XY, 1, false},
        {"grid in x-z, shuffled", KL_DELAUNAY_PLANE_XZ, 1, true},
        {"grid in z-y, shuffled", KL_DELAUNAY_PLANE_ZY, 1, true},
        {"every grid point three times", KL_DELAUNAY_PLANE_XY, 3, false},
        {"every grid point twice, shuffled", KL_DELAUNAY_PLANE_XZ, 2, true},
    };
    auto& mesh = make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        triangulated(mesh, grid(c.plane, c.copies, c.shuffled), c.plane);
        // Either diagonal of a square cell is a valid choice, so the faces are not compared with
        // the direct method. What is fixed is the count, 2 * 9 * 12 = 216, and the area, 9 * 12 *
        // 1.5 * 1.5 = 243, with or without copies.
        EXPECT_EQ(mesh.getNumberOfFaces(), 2 * ROWS * COLUMNS);
        expectTiling(mesh, c.plane, ROWS * COLUMNS * STEP * STEP);
        expectDelaunayFaces(mesh, c.plane, 1e-9);
    }
}

TEST_F(Delaunay, RandomPointsWithRepeatsGiveTheTrianglesOfTheirFirstOccurrences)
{
    std::vector<klVertex> distinct = randomPoints(300, KL_DELAUNAY_PLANE_XY, 3);
    std::vector<klVertex> repeated = distinct;
    std::mt19937 random(8);
    // The repeats go after the 300 distinct points, so first occurrences keep their indices and
    // the two face sets can be compared directly. A face using an index of 300 or more would fail,
    // though all 400 vertices stay in the mesh.
    for (int k = 0; k < 100; ++k)
        repeated.push_back(distinct[random() % distinct.size()]);
    auto& once
        = triangulated(make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY"), distinct, KL_DELAUNAY_PLANE_XY);
    auto& twice
        = triangulated(make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY"), repeated, KL_DELAUNAY_PLANE_XY);
    EXPECT_EQ(twice.getNumberOfVertices(), 400);
    EXPECT_EQ(faceSet(meshFaces(twice)), faceSet(meshFaces(once)));
}

TEST_F(Delaunay, ThreePointsMakeOneFaceAndVerticesKeepEveryField)
{
    std::vector<klVertex> points = {pointAt(1, 0.0f, 0.0f), pointAt(1, 4.0f, 1.0f), pointAt(1, 1.0f, 3.0f)};
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].color = klRGBAFloatColor(0.1f * static_cast<float>(i), 0.5f, 0.25f, 0.75f);
        points[i].texCoord[0][0] = 0.5f + static_cast<float>(i);
        points[i].texCoord[7][1] = -2.0f * static_cast<float>(i);
        points[i].textureContext[3] = static_cast<std::uint32_t>(i + 9);
    }
    auto& mesh = triangulated(make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY"), points, KL_DELAUNAY_PLANE_XY);
    ASSERT_EQ(mesh.getNumberOfVertices(), 3);
    EXPECT_EQ(faceSet(meshFaces(mesh)), faceSet({{0, 1, 2}}));
    // The bytes are compared before any update(), which would bring the normals up to date. The
    // comparison is stricter than == on floats: texCoord[7][1] of point 0 is -0.0 and must not
    // come back as 0.0.
    EXPECT_EQ(std::memcmp(mesh.m_pMeshData->m_pVertices, points.data(), sizeof(klVertex) * 3), 0);

    // Fewer than three points change nothing: the old points are triangulated again.
    const std::vector<Face> faces = meshFaces(mesh);
    // The refused call also names another plane; taking over the plane alone would change the
    // faces of the next build.
    mesh.initTriangulation(points.data(), 2, KL_DELAUNAY_PLANE_XZ);
    mesh.processIncrementalTriangulation();
    EXPECT_EQ(mesh.getNumberOfVertices(), 3);
    EXPECT_EQ(meshFaces(mesh), faces);
}

TEST_F(Delaunay, TheXZPlaneIgnoresY)
{
    std::vector<klVertex> points = randomPoints(150, KL_DELAUNAY_PLANE_XZ, 21);
    auto& withY = triangulated(make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY"), points, KL_DELAUNAY_PLANE_XZ);
    for (klVertex& v : points)
        v.position.y = 0.0f;
    auto& flat = triangulated(make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY"), points, KL_DELAUNAY_PLANE_XZ);
    EXPECT_EQ(meshFaces(withY), meshFaces(flat));
}

TEST_F(Delaunay, InputBeyondTheLimitsIsRefusedWithAWarningLeavingTheMesh)
{
    const std::vector<klVertex> good = randomPoints(30, KL_DELAUNAY_PLANE_XY, 1);
    const std::vector<klVertex> tooMany
        = randomPoints(KL_DELAUNAY_MAX_HOST_POINTS + 1, KL_DELAUNAY_PLANE_XY, 2);
    // Works on a copy of the good points, so each case has exactly one bad point, at host index 7.
    // The warning is expected to name that index without the offset of 3 that step indices have.
    const auto with = [&good](klVertex bad) {
        std::vector<klVertex> points = good;
        points[7] = bad;
        return points;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<klVertex> points;
        bool null;
        const char* warning;
    } cases[] = {
        {"no array", good, true, "no point array"},
        {"one point too many", tooMany, false, "9998 points"},
        {"beyond the super triangle", with(pointAt(KL_DELAUNAY_PLANE_XZ, 0.0f, 20000.0f)), false,
            "point 7 of mesh"},
        {"on a super-triangle corner", with(pointAt(KL_DELAUNAY_PLANE_XZ, 10000.0f, -10000.0f)), false,
            "point 7 of mesh"},
        {"not a number", with(pointAt(KL_DELAUNAY_PLANE_XZ, nan, 1.0f)), false, "point 7 of mesh"},
        {"infinite", with(pointAt(KL_DELAUNAY_PLANE_XZ, 1.0f, std::numeric_limits<float>::infinity())), false,
            "point 7 of mesh"},
    };
    auto& mesh = triangulated(make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY"), good, KL_DELAUNAY_PLANE_XY);
    const std::vector<Face> faces = meshFaces(mesh);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        klTestLog::startWithEveryLevel();
        // Read in the x-z plane, where the other points lie inside as well.
        mesh.initTriangulation(
            c.null ? nullptr : c.points.data(), static_cast<int>(c.points.size()), KL_DELAUNAY_PLANE_XZ);
        EXPECT_THAT(klTestLog::lines(), Contains(HasSubstr(c.warning)));
        EXPECT_THAT(klTestLog::lines(), Contains(HasSubstr("2 klMeshDelaunay::initTriangulation()")));
        EXPECT_EQ(meshFaces(mesh), faces);
        // The old points in the old plane are triangulated again.
        mesh.processIncrementalTriangulation();
        EXPECT_EQ(mesh.getNumberOfVertices(), 30);
        EXPECT_EQ(meshFaces(mesh), faces);
    }

    // A step for a point that is not one of them.
    for (const int index : {2, 33, -1}) {
        klTestLog::startWithEveryLevel();
        mesh._debugInitIncrementalTriangulation();
        mesh._debugProcessIncrementalTriangulation(index);
        EXPECT_THAT(klTestLog::lines(),
            Contains(HasSubstr("2 klMeshDelaunay::_debugProcessIncrementalTriangulation(): point "
                + std::to_string(index))));
        EXPECT_EQ(meshFaces(mesh), faces);
    }
}

TEST_F(Delaunay, EveryBuildBringsNormalsAndTheBoundingVolumeUpToDate)
{
    auto& mesh = make<klMeshDelaunay>("KL_OBJECT_MESH_DELAUNAY");
    const struct {
        int plane;
        float low;
        float high;
        klVector4 normal;
    } cases[] = {
        {KL_DELAUNAY_PLANE_XY, 100.0f, 200.0f, klVector4(0.0f, 0.0f, 1.0f, 1.0f)},
        {KL_DELAUNAY_PLANE_XZ, -50.0f, -10.0f, klVector4(0.0f, 1.0f, 0.0f, 1.0f)},
        {KL_DELAUNAY_PLANE_ZY, 5.0f, 9.0f, klVector4(1.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plane);
        std::vector<klVertex> points;
        std::mt19937 random(4);
        std::uniform_real_distribution<float> coordinate(c.low, c.high);
        // These two corners fix the extent, and the random points stay between them, so the box
        // centre is known exactly: 150, -30 and 7 for the three cases.
        points.push_back(pointAt(c.plane, c.low, c.low));
        points.push_back(pointAt(c.plane, c.high, c.high));
        for (int i = 0; i < 50; ++i)
            points.push_back(pointAt(c.plane, coordinate(random), coordinate(random)));
        triangulated(mesh, points, c.plane);
        mesh.update();
        klBoundingVolume volume;
        mesh.getBoundingVolume(&volume);
        const Point2 center = inPlane(volume.m_box.m_localCenter, c.plane);
        EXPECT_FLOAT_EQ(static_cast<float>(center.p), (c.low + c.high) / 2.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(center.q), (c.low + c.high) / 2.0f);
        // All points lie flat in the plane, so the normal of each vertex must be the third axis
        // itself; a vertex that no face reached would show here.
        for (int v = 0; v < mesh.getNumberOfVertices(); ++v) {
            const klVector4& n = mesh.m_pMeshData->m_pVertices[v].normal;
            ASSERT_NEAR(n.x, c.normal.x, 1e-5f);
            ASSERT_NEAR(n.y, c.normal.y, 1e-5f);
            ASSERT_NEAR(n.z, c.normal.z, 1e-5f);
        }
    }
}

} // namespace
