/*
 * Checks the plane, disc, cylinder, sphere and torus meshes against geometry worked out
 * independently: closed-form positions, hand-written face lists and counted edges. A test makes a
 * mesh through the factory by its key, changes parameters with setters, then builds it with
 * buildGeometry() or update() and reads the arrays of m_pMeshData directly. Setters only request a
 * rebuild, so the counts and vertices keep their old values until a build runs. buildGeometry()
 * leaves the analytic normals in place, while update() goes on to preprocess and replaces them
 * with normals derived from the faces, which is why the tolerances differ between the two.
 */
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/procedural/kl_mesh_cylinder.h>
#include <kelvane/mesh/procedural/kl_mesh_disc.h>
#include <kelvane/mesh/procedural/kl_mesh_plane.h>
#include <kelvane/mesh/procedural/kl_mesh_sphere.h>
#include <kelvane/mesh/procedural/kl_mesh_torus.h>
#include <kelvane/render/material/kl_shader.h>
#include <mesh/procedural/procedural_mesh_fixture.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using ProceduralMesh = klProceduralMeshTest;

// Reads through m_pMeshData without a check, so the mesh must hold a record; after destroyObject()
// the pointer is null and this must not be called.
int vertexCount(const klMesh& mesh)
{
    return mesh.m_pMeshData->m_numVertices;
}

int faceCount(const klMesh& mesh)
{
    return mesh.m_pMeshData->m_numFaces;
}

// The index is not checked: callers keep v below vertexCount(). The reference points into the
// mesh's own array, so read it before anything rebuilds the mesh.
const klVertex& vertex(const klMesh& mesh, int v)
{
    return mesh.m_pMeshData->m_pVertices[v];
}

// Takes x, y and z only. Positions and normals here carry w = 1, which would otherwise lengthen
// every result.
float length(const klVector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A failed ASSERT in a helper returns from the helper alone, so the calling test carries on with
// its next statement. A mesh without faces passes.
void expectEveryFaceInRange(const klMesh& mesh)
{
    // Made unsigned to match the index type, so the comparison below does not mix signedness.
    const auto count = static_cast<std::uint32_t>(vertexCount(mesh));
    for (int f = 0; f < faceCount(mesh); ++f)
        for (const std::uint32_t index : mesh.m_pMeshData->m_pFaces[f].index)
            ASSERT_LT(index, count) << "face " << f;
}

// Every texture unit carries the coordinates of unit 0.
void expectSameCoordinatesInEveryUnit(const klMesh& mesh)
{
    // The expected pair is unit 0 of the same vertex, so this shows that the units agree, not that
    // the values are right; the shape tests check unit 0 itself.
    for (int v = 0; v < vertexCount(mesh); ++v)
        for (const auto& pair : vertex(mesh, v).texCoord) {
            ASSERT_EQ(pair[0], vertex(mesh, v).texCoord[0][0]);
            ASSERT_EQ(pair[1], vertex(mesh, v).texCoord[0][1]);
        }
}

TEST_F(ProceduralMesh, TheFactoryMakesEachShapeUnbuiltWithItsDefaults)
{
    const struct {
        const char* key;
        int type;
        int culling; // back-face culling after create() on a shader that had it on
    } cases[] = {
        {"KL_OBJECT_MESH_PLANE", KL_OBJECT_MESH_PLANE, 0},
        {"KL_OBJECT_MESH_DISC", KL_OBJECT_MESH_DISC, 0},
        {"KL_OBJECT_MESH_CYLINDER", KL_OBJECT_MESH_CYLINDER, 1},
        {"KL_OBJECT_MESH_SPHERE", KL_OBJECT_MESH_SPHERE, 1},
        {"KL_OBJECT_MESH_TORUS", KL_OBJECT_MESH_TORUS, 1},
    };
    // The type query must answer for the shape's own key and for the base key KL_OBJECT_MESH, and
    // a mesh starts with a rebuild pending and no valid geometry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto& mesh = make<klProceduralMesh>(c.key);
        EXPECT_EQ(mesh._getObjectType(), c.type);
        EXPECT_EQ(mesh._isTypeOf(c.key), 1);
        EXPECT_EQ(mesh._isTypeOf("KL_OBJECT_MESH"), 1);
        EXPECT_EQ(mesh.getName(), "klMesh_" + std::to_string(mesh.getObjectId()));
        EXPECT_EQ(mesh._getRebuildState(), 1);
        EXPECT_EQ(mesh.isValid(), 0);
        // Culling is switched on before create() so that the two outcomes can be told apart: the
        // flat plane and disc must switch it off, and the closed-round shapes must leave it on.
        // Starting from off would hide a shape that never touched it.
        mesh.getShader()->setBackFaceCullingState(1);
        mesh.create();
        EXPECT_EQ(mesh.getShader()->getBackFaceCullingState(), c.culling == 0 ? 0 : 1);
    }

    // These are new meshes, not the ones from the loop, so the getters show the defaults of
    // objects on which create() was not called.
    const auto& plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    EXPECT_EQ(plane.getWidth(), 100.0f);
    EXPECT_EQ(plane.getHeight(), 100.0f);
    EXPECT_EQ(plane.getWidthSegments(), 10);
    EXPECT_EQ(plane.getHeightSegments(), 10);
    const auto& disc = make<klMeshDisc>("KL_OBJECT_MESH_DISC");
    EXPECT_EQ(disc.getRadius(), 20.0f);
    EXPECT_EQ(disc.getOpeningAngle(), 360.0f);
    EXPECT_EQ(disc.getSlices(), 20);
    EXPECT_EQ(disc.getRadiusDensity(), 3);
    const auto& cylinder = make<klMeshCylinder>("KL_OBJECT_MESH_CYLINDER");
    EXPECT_EQ(cylinder.getStacks(), 10);
    EXPECT_EQ(cylinder.getSlices(), 10);
    EXPECT_EQ(cylinder.getRadius(), 20.0f);
    EXPECT_EQ(cylinder.getHeight(), 100.0f);
    const auto& sphere = make<klMeshSphere>("KL_OBJECT_MESH_SPHERE");
    EXPECT_EQ(sphere.getStacks(), 10);
    EXPECT_EQ(sphere.getSlices(), 10);
    EXPECT_EQ(sphere.getRadius(), 50.0f);
    const auto& torus = make<klMeshTorus>("KL_OBJECT_MESH_TORUS");
    EXPECT_EQ(torus.getPrecision(), 32);
    EXPECT_EQ(torus.getRadius(), 50.0f);
    EXPECT_EQ(torus.getSectionRadius(), 15.0f);
}

TEST_F(ProceduralMesh, UpdateBuildsAndPreprocessesTheDefaultGrids)
{
    // A grid of n segments needs n + 1 lines of vertices, and the round shapes repeat their seam:
    // 10 slices give 11 columns, and the torus repeats it both ways, 33 by 33. The disc has 21
    // rays of 3 rings plus the centre, 64 vertices. Each of its 20 slices has one triangle at the
    // centre and two for each of the 2 outer cells, 5 faces.
    const struct {
        const char* key;
        int vertices;
        int faces;
    } cases[] = {
        {"KL_OBJECT_MESH_PLANE", 11 * 11, 2 * 10 * 10},
        {"KL_OBJECT_MESH_DISC", 21 * 3 + 1, 20 * 5},
        {"KL_OBJECT_MESH_CYLINDER", 11 * 11, 2 * 10 * 10},
        {"KL_OBJECT_MESH_SPHERE", 11 * 11, 2 * 10 * 10},
        {"KL_OBJECT_MESH_TORUS", 33 * 33, 2 * 32 * 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto& mesh = make<klProceduralMesh>(c.key);
        mesh.update();
        EXPECT_EQ(mesh._getRebuildState(), 0);
        EXPECT_EQ(vertexCount(mesh), c.vertices);
        EXPECT_EQ(faceCount(mesh), c.faces);
        expectEveryFaceInRange(mesh);
        expectSameCoordinatesInEveryUnit(mesh);
        // One update() must do the whole chain: build, normals, tangent space and face normals. A
        // flag still set here would mean that a step was left for later.
        EXPECT_EQ(mesh.getNeedPreprocessingState(), 0);
        EXPECT_EQ(mesh._getNormalsUpdateState(), 0);
        EXPECT_EQ(mesh._getTangentSpaceUpdateState(), 0);
        EXPECT_EQ(mesh.m_pMeshData->m_numSubsets, 1);
        EXPECT_NE(mesh.m_pMeshData->m_pFaceNormals, nullptr);
    }
}

// The faces of the smallest grids, written out by hand in their order.
TEST_F(ProceduralMesh, SmallGridsHaveTheirFacesInOrder)
{
    using Faces = std::vector<std::array<std::uint32_t, 3>>;
    // Two cells side by side: vertices 0 to 2 form the first row and 3 to 5 the second. The first
    // cell is cut along 1-3 into {0, 3, 1} and {1, 3, 4}.
    auto& plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    plane.setWidthSegments(2);
    plane.setHeightSegments(1);
    // Vertex 0 is the centre and ray s starts at 1 + 2 * s, so the rays start at 1, 3, 5 and 7. A
    // slice gives its centre triangle first, {0, 1, 3}, then the two halves of its outer cell. The
    // last ray, 7 and 8, is a separate copy of the first.
    auto& disc = make<klMeshDisc>("KL_OBJECT_MESH_DISC");
    disc.setSlices(3);
    disc.setRadiusDensity(2);
    auto& cylinder = make<klMeshCylinder>("KL_OBJECT_MESH_CYLINDER");
    cylinder.setStacks(1);
    cylinder.setSlices(3);
    // Rows of four vertices, with 0 to 3 all at one pole and 8 to 11 all at the other. Faces with
    // two corners in a pole row, such as {0, 1, 4} and {8, 5, 9}, have no area but are still part
    // of the list.
    auto& sphere = make<klMeshSphere>("KL_OBJECT_MESH_SPHERE");
    sphere.setStacks(2);
    sphere.setSlices(3);
    // Precision 2 gives 3 by 3 vertices, cut like the cells of the plane. So coarse a ring has no
    // usable shape, but only the indices are compared here.
    auto& torus = make<klMeshTorus>("KL_OBJECT_MESH_TORUS");
    torus.setPrecision(2);
    const struct {
        klProceduralMesh* mesh;
        Faces faces;
    } cases[] = {
        {&plane, {{0, 3, 1}, {1, 3, 4}, {1, 4, 2}, {2, 4, 5}}},
        {&disc,
            {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {0, 3, 5}, {3, 6, 5}, {3, 4, 6}, {0, 5, 7}, {5, 8, 7},
                {5, 6, 8}}},
        {&cylinder, {{4, 1, 0}, {5, 1, 4}, {5, 2, 1}, {6, 2, 5}, {6, 3, 2}, {7, 3, 6}}},
        {&sphere,
            {{0, 1, 4}, {4, 1, 5}, {1, 2, 5}, {5, 2, 6}, {2, 3, 6}, {6, 3, 7}, {4, 5, 8}, {8, 5, 9},
                {5, 6, 9}, {9, 6, 10}, {6, 7, 10}, {10, 7, 11}}},
        {&torus, {{0, 3, 1}, {1, 3, 4}, {1, 4, 2}, {2, 4, 5}, {3, 6, 4}, {4, 6, 7}, {4, 7, 5}, {5, 7, 8}}},
    };
    for (const auto& c : cases) {
        // Only the geometry step is needed, since the faces are compared as index lists. Comparing
        // whole vectors checks the count, the order of the faces and the corner each one starts
        // with, which decides nothing less than the stored layout.
        c.mesh->buildGeometry();
        Faces faces;
        for (int f = 0; f < faceCount(*c.mesh); ++f) {
            const auto& index = c.mesh->m_pMeshData->m_pFaces[f].index;
            faces.push_back({index[0], index[1], index[2]});
        }
        EXPECT_EQ(faces, c.faces) << c.mesh->_getObjectType();
    }
}

TEST_F(ProceduralMesh, PlaneIsAGridOfWholeUnitsCentredOnTheOrigin)
{
    auto& plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    plane.update();
    EXPECT_EQ(vertex(plane, 0).position, klVector4(-50.0f, 0.0f, -50.0f, 1.0f));
    EXPECT_EQ(vertex(plane, 0).texCoord[0][0], 0.0f);
    EXPECT_EQ(vertex(plane, 0).texCoord[0][1], 1.0f);
    EXPECT_EQ(vertex(plane, 120).position, klVector4(50.0f, 0.0f, 50.0f, 1.0f));
    // Rows run along z and columns along x, with the second texture coordinate falling as z grows.
    // Row 3, column 7 is vertex 40: position (20, 0, -20) and coordinates 0.7, 0.7.
    for (int r = 0; r <= 10; ++r)
        for (int c = 0; c <= 10; ++c) {
            const klVertex& v = vertex(plane, r * 11 + c);
            ASSERT_FLOAT_EQ(v.position.x, -50.0f + 10.0f * static_cast<float>(c));
            ASSERT_FLOAT_EQ(v.position.z, -50.0f + 10.0f * static_cast<float>(r));
            ASSERT_EQ(v.position.y, 0.0f);
            ASSERT_FLOAT_EQ(v.texCoord[0][0], static_cast<float>(c) / 10.0f);
            ASSERT_FLOAT_EQ(v.texCoord[0][1], static_cast<float>(10 - r) / 10.0f);
            ASSERT_EQ(v.normal, klVector4(0.0f, 1.0f, 0.0f, 1.0f));
        }

    // Sizes lose their fraction towards zero and keep their sign: 10.7 becomes 10, and -3.9
    // becomes -3, where rounding down would give -4.
    plane.setWidth(10.7f);
    plane.setHeight(-3.9f);
    EXPECT_EQ(plane.getWidth(), 10.0f);
    EXPECT_EQ(plane.getHeight(), -3.0f);
}

TEST_F(ProceduralMesh, DiscRaysCarryEvenlySpacedRings)
{
    auto& disc = make<klMeshDisc>("KL_OBJECT_MESH_DISC");
    disc.setRadius(1.0f);
    disc.update();
    EXPECT_EQ(vertex(disc, 0).position, klVector4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(vertex(disc, 0).texCoord[0][0], 0.5f);
    EXPECT_EQ(vertex(disc, 0).texCoord[0][1], 0.5f);
    // Twenty slices have 21 rays, hence s <= 20. Ray 5 is a quarter turn on, so its outermost
    // vertex, 1 + 5 * 3 + 2 = 18, lies at (0, 0, 1).
    for (int s = 0; s <= 20; ++s) {
        const double a = 2.0 * std::numbers::pi * s / 20.0;
        for (int m = 1; m <= 3; ++m) {
            const klVertex& v = vertex(disc, 1 + s * 3 + (m - 1));
            ASSERT_EQ(v.position.y, 0.0f);
            ASSERT_NEAR(v.position.x, std::cos(a) * m / 3.0, 1e-6);
            ASSERT_NEAR(v.position.z, std::sin(a) * m / 3.0, 1e-6);
            // The coordinates follow the angle alone, so the three rings of a ray share one pair
            // while their positions scale with m / 3.
            ASSERT_NEAR(v.texCoord[0][0], std::cos(a) + 0.5, 1e-6);
            ASSERT_NEAR(v.texCoord[0][1], std::sin(a) + 0.5, 1e-6);
        }
    }
    // The last ray lies on the first.
    for (int m = 0; m < 3; ++m)
        EXPECT_TRUE(vertex(disc, 1 + 20 * 3 + m).position.isEqual(vertex(disc, 1 + m).position, 1e-6f));
    // Every face turns the same side, -y, as (p2 - p1) x (p0 - p1) of the centre face shows.
    for (int f = 0; f < faceCount(disc); ++f)
        ASSERT_NEAR(disc.m_pMeshData->m_pFaceNormals[f].y, -1.0f, 1e-6f) << f;
}

TEST_F(ProceduralMesh, DiscSectorSpansItsOpeningAngle)
{
    auto& disc = make<klMeshDisc>("KL_OBJECT_MESH_DISC");
    disc.setOpeningAngle(90.0f);
    disc.setSlices(4);
    disc.setRadiusDensity(2);
    disc.update();
    // Four slices over 90 degrees have five rays of two rings plus the centre, 11 vertices, and
    // each slice has 1 + 2 = 3 faces. An open sector thus follows the same count as a full disc.
    EXPECT_EQ(vertexCount(disc), 5 * 2 + 1);
    EXPECT_EQ(faceCount(disc), 4 * 3);
    for (int v = 1; v < vertexCount(disc); ++v) {
        const klVector4& p = vertex(disc, v).position;
        // The sector must stay in the quarter where x and z are positive. The small allowance is
        // for the last ray, where the cosine of 90 degrees may round to just below zero.
        ASSERT_GE(p.x, -1e-5f) << v;
        ASSERT_GE(p.z, -1e-5f) << v;
    }
    // Index 10 is the outer vertex of the last ray. At the default radius of 20 it must sit on the
    // z axis, which pins the end of the sector as well as its bounds.
    EXPECT_NEAR(vertex(disc, 1 + 4 * 2 + 1).position.z, 20.0f, 1e-5f);
    EXPECT_NEAR(vertex(disc, 1 + 4 * 2 + 1).position.x, 0.0f, 1e-5f);
}

TEST_F(ProceduralMesh, CylinderLiesOnItsTubeWithRadialNormals)
{
    auto& cylinder = make<klMeshCylinder>("KL_OBJECT_MESH_CYLINDER");
    cylinder.setStacks(4);
    cylinder.setSlices(12);
    cylinder.buildGeometry();
    ASSERT_EQ(vertexCount(cylinder), 5 * 13);
    for (int t = 0; t <= 4; ++t)
        for (int k = 0; k <= 12; ++k) {
            // The tube runs along z, 13 vertices to a ring. With 4 stacks over a height of 100 the
            // rings are 25 apart: vertex 1 * 13 + 3 = 16 lies a quarter turn round at z = -25.
            const klVertex& v = vertex(cylinder, t * 13 + k);
            ASSERT_NEAR(std::hypot(v.position.x, v.position.y), 20.0f, 1e-4f);
            ASSERT_FLOAT_EQ(v.position.z, -50.0f + 25.0f * static_cast<float>(t));
            // Before preprocessing the normals are the analytic ones: the radial direction.
            ASSERT_NEAR(v.normal.x, v.position.x / 20.0f, 1e-6f);
            ASSERT_NEAR(v.normal.y, v.position.y / 20.0f, 1e-6f);
            ASSERT_EQ(v.normal.z, 0.0f);
            ASSERT_FLOAT_EQ(v.texCoord[0][0], static_cast<float>(k) / 12.0f);
            ASSERT_FLOAT_EQ(v.texCoord[0][1], static_cast<float>(t) / 4.0f);
        }

    // The normals from the faces point outwards too. Where a vertex sees the faces of one side
    // only (the seam) or of one stack only (the end rings), they lean by up to half a slice.
    cylinder.update();
    // A slice spans 360 / 12 = 30 degrees, so half of one is 15 degrees and the cosine is about
    // 0.966.
    const float halfSlice = std::cos(std::numbers::pi_v<float> / 12.0f);
    for (int v = 0; v < vertexCount(cylinder); ++v) {
        const klVector4& p = vertex(cylinder, v).position;
        const klVector4 radial(p.x / 20.0f, p.y / 20.0f, 0.0f, 1.0f);
        const float along = vertex(cylinder, v).normal * radial;
        // Columns 0 and 12 are the two copies of the seam, each seeing faces on one side; indices
        // 0 to 12 and 52 to 64 are the end rings. Elsewhere the neighbouring faces balance and the
        // normal must be almost exactly radial.
        const bool oneSided = v % 13 == 0 || v % 13 == 12 || v < 13 || v >= 4 * 13;
        ASSERT_GT(along, oneSided ? halfSlice - 1e-4f : 1.0f - 1e-5f) << v;
    }
}

TEST_F(ProceduralMesh, SphereLiesOnItsSurfaceWithOutwardNormals)
{
    auto& sphere = make<klMeshSphere>("KL_OBJECT_MESH_SPHERE");
    sphere.buildGeometry();
    EXPECT_EQ(vertex(sphere, 0).position, klVector4(0.0f, 0.0f, 50.0f, 1.0f));
    // Each pole row is one point.
    for (int k = 0; k <= 10; ++k) {
        EXPECT_EQ(vertex(sphere, k).position, klVector4(0.0f, 0.0f, 50.0f, 1.0f));
        EXPECT_EQ(vertex(sphere, 110 + k).position, klVector4(0.0f, 0.0f, -50.0f, 1.0f));
    }
    // On a sphere about the origin the analytic normal is the position divided by the radius. This
    // has to run before update(), which puts the averaged face normals in its place.
    for (int v = 0; v < vertexCount(sphere); ++v) {
        const klVertex& vx = vertex(sphere, v);
        ASSERT_NEAR(length(vx.position), 50.0f, 1e-4f) << v;
        ASSERT_NEAR(vx.normal.x, vx.position.x / 50.0f, 1e-6f);
        ASSERT_NEAR(vx.normal.y, vx.position.y / 50.0f, 1e-6f);
        ASSERT_NEAR(vx.normal.z, vx.position.z / 50.0f, 1e-6f);
    }

    // From the faces: the first vertex of the north pole row and the last of the south pole row
    // belong to degenerate faces alone, and are left out here.
    sphere.update();
    // Runs over vertices 1 to 119. In the 3-slice grid above, the same positions are vertex 0,
    // found in {0, 1, 4} alone, and vertex 11, found in {10, 7, 11} alone; both faces have two
    // corners at a pole and so give no direction.
    for (int v = 1; v < vertexCount(sphere) - 1; ++v) {
        const klVertex& vx = vertex(sphere, v);
        const klVector4 outward(vx.position.x / 50.0f, vx.position.y / 50.0f, vx.position.z / 50.0f, 1.0f);
        ASSERT_NEAR(length(vx.normal), 1.0f, 1e-5f) << v;
        ASSERT_GT(vx.normal * outward, 0.9f) << v;
    }
}

TEST_F(ProceduralMesh, TorusLiesOnItsSurfaceWithOutwardNormals)
{
    auto& torus = make<klMeshTorus>("KL_OBJECT_MESH_TORUS");
    torus.setPrecision(16);
    torus.update();
    ASSERT_EQ(vertexCount(torus), 17 * 17);
    for (int j = 0; j <= 16; ++j)
        for (int i = 0; i <= 16; ++i) {
            const klVertex& v = vertex(torus, j * 17 + i);
            // The distance from the y axis, about which the torus turns. It lies between 50 - 15 =
            // 35 and 65, so the divisions below cannot meet zero.
            const float fromAxis = std::hypot(v.position.x, v.position.z);
            // The centre of the section this vertex lies on, and its distance from it.
            const klVector4 centre(
                v.position.x * 50.0f / fromAxis, 0.0f, v.position.z * 50.0f / fromAxis, 1.0f);
            // Scaling x and z to a length of 50 and dropping y gives the nearest point of the
            // central circle. For a vertex at (65, 0, 0) that is (50, 0, 0), and out is (15, 0,
            // 0), exactly the section radius long.
            const klVector4 out = v.position - centre;
            ASSERT_NEAR(length(out), 15.0f, 1e-3f) << j << " " << i;
            ASSERT_GT(v.normal * (out * (1.0f / 15.0f)), 0.9f) << j << " " << i;
            // The first coordinate runs from 0 to 2, so a texture repeats twice round the ring but
            // once round the section.
            ASSERT_FLOAT_EQ(v.texCoord[0][0], 2.0f * static_cast<float>(j) / 16.0f);
            ASSERT_FLOAT_EQ(v.texCoord[0][1], static_cast<float>(i) / 16.0f);
        }
    // Ring 0 lies in the x-y plane about (50, 0, 0); ring 4, a quarter turn on, in the y-z plane.
    EXPECT_NEAR(vertex(torus, 4).position.y, 15.0f, 1e-4f);
    EXPECT_NEAR(vertex(torus, 4).position.x, 50.0f, 1e-4f);
    // Index 4 * 17 = 68 is the first vertex of ring 4, on the outer rim at 50 + 15 = 65 from the
    // axis. The absolute value leaves open which way round the rings run.
    EXPECT_NEAR(std::fabs(vertex(torus, 4 * 17).position.z), 65.0f, 1e-4f);
    EXPECT_NEAR(vertex(torus, 4 * 17).position.x, 0.0f, 1e-4f);
}

TEST_F(ProceduralMesh, ParametersBelowTheirMinimumsAreRaisedAndStored)
{
    // The getters are read after the build and must return the raised values, so the stored
    // parameters agree with the grid that exists: 1 by 1 segments, 2 * 2 vertices and 2 faces.
    auto& plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    plane.setWidthSegments(0);
    plane.setHeightSegments(-5);
    plane.buildGeometry();
    EXPECT_EQ(plane.getWidthSegments(), 1);
    EXPECT_EQ(plane.getHeightSegments(), 1);
    EXPECT_EQ(vertexCount(plane), 4);
    EXPECT_EQ(faceCount(plane), 2);

    // The least disc has 3 slices and 2 rings: 4 rays of 2 vertices plus the centre make 9, and 3
    // faces in each slice make 9.
    auto& disc = make<klMeshDisc>("KL_OBJECT_MESH_DISC");
    disc.setSlices(1);
    disc.setRadiusDensity(1);
    disc.buildGeometry();
    EXPECT_EQ(disc.getSlices(), 3);
    EXPECT_EQ(disc.getRadiusDensity(), 2);
    EXPECT_EQ(vertexCount(disc), 4 * 2 + 1);
    EXPECT_EQ(faceCount(disc), 3 * 3);

    auto& cylinder = make<klMeshCylinder>("KL_OBJECT_MESH_CYLINDER");
    cylinder.setSlices(2);
    cylinder.setStacks(0);
    cylinder.buildGeometry();
    EXPECT_EQ(cylinder.getSlices(), 3);
    EXPECT_EQ(cylinder.getStacks(), 1);
    EXPECT_EQ(vertexCount(cylinder), 2 * 4);

    // Stacks and slices have different minimums here: 2 stacks leave one row between the poles,
    // and 3 slices give each row 4 vertices, so 3 * 4 = 12.
    auto& sphere = make<klMeshSphere>("KL_OBJECT_MESH_SPHERE");
    sphere.setStacks(1);
    sphere.setSlices(0);
    sphere.buildGeometry();
    EXPECT_EQ(sphere.getStacks(), 2);
    EXPECT_EQ(sphere.getSlices(), 3);
    EXPECT_EQ(vertexCount(sphere), 3 * 4);
    // The casts give the list a single element type; pointers to four different classes would not
    // let it be deduced.
    for (auto* mesh : {static_cast<klMesh*>(&plane), static_cast<klMesh*>(&disc),
             static_cast<klMesh*>(&cylinder), static_cast<klMesh*>(&sphere)})
        expectEveryFaceInRange(*mesh);
}

TEST_F(ProceduralMesh, TorusWithoutPrecisionStaysEmptyAndInactive)
{
    auto& torus = make<klMeshTorus>("KL_OBJECT_MESH_TORUS");
    torus.update();
    // Unlike the parameters of the other shapes, a precision of 0 is kept, not raised. The torus
    // is built once first, so the second update() has to empty a filled mesh and not merely leave
    // a new one alone.
    torus.setPrecision(0);
    torus.update();
    EXPECT_EQ(torus.getPrecision(), 0);
    EXPECT_EQ(torus.isValid(), 0);
    EXPECT_EQ(torus.isActive(), 0);
    EXPECT_EQ(faceCount(torus), 0);
}

TEST_F(ProceduralMesh, GridsTooLargeForTheirCountsAreNotBuilt)
{
    auto& plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    // About a million segments each way would need 2 * 2^20 * 2^20 = 2^41 faces, far beyond a
    // 32-bit count. The build must refuse before it allocates, so the face pointer stays null.
    plane.setWidthSegments(1 << 20);
    plane.setHeightSegments(1 << 20);
    plane.buildGeometry();
    EXPECT_EQ(plane.isValid(), 0);
    EXPECT_EQ(faceCount(plane), 0);
    EXPECT_EQ(plane.m_pMeshData->m_pFaces, nullptr);
    // A plane without geometry still answers an elevation query, with 0, and must not reach into
    // the absent arrays.
    EXPECT_EQ(plane.getElevation(0.0f, 0.0f), 0.0f);
}

TEST_F(ProceduralMesh, ASetterAsksForARebuildThatBringsNewGeometryAndNormals)
{
    auto& torus = make<klMeshTorus>("KL_OBJECT_MESH_TORUS");
    torus.setPrecision(4);
    torus.update();
    ASSERT_EQ(vertexCount(torus), 25);

    torus.setSectionRadius(5.0f);
    EXPECT_EQ(torus._getRebuildState(), 1);
    torus.setPrecision(8);
    // The record still holds the 5 by 5 vertices of precision 4, although two setters have run.
    // The update() below handles both changes in one rebuild, giving 9 * 9 = 81.
    EXPECT_EQ(vertexCount(torus), 25) << "nothing is built before the update";
    torus.update();
    ASSERT_EQ(vertexCount(torus), 81);
    for (int v = 0; v < 81; ++v) {
        const klVertex& vx = vertex(torus, v);
        const float fromAxis = std::hypot(vx.position.x, vx.position.z);
        // The offset from the centre of the section, as in the torus test above. Its length of 5
        // shows that the new section radius reached the vertices, and the normal check below that
        // the normals were made anew with them.
        const klVector4 out(vx.position.x - vx.position.x * 50.0f / fromAxis, vx.position.y,
            vx.position.z - vx.position.z * 50.0f / fromAxis, 1.0f);
        ASSERT_NEAR(length(out), 5.0f, 1e-3f);
        // Eight steps around the section: the normals from the faces lean more than with sixteen.
        ASSERT_NEAR(length(vx.normal), 1.0f, 1e-5f) << v;
        ASSERT_GT(vx.normal * (out * (1.0f / 5.0f)), 0.8f) << v;
    }

    // The quad-wireframe switch needs new edges, not new geometry.
    auto& plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    // The update clears the rebuild state first, so a 0 after the setter shows that the switch did
    // not raise it again.
    plane.update();
    plane.setQuadWireframeModeState(0);
    EXPECT_EQ(plane._getRebuildState(), 0);
}

TEST_F(ProceduralMesh, ConstructObjectStartsAgainFromTheDefaults)
{
    auto& sphere = make<klMeshSphere>("KL_OBJECT_MESH_SPHERE");
    sphere.setRadius(3.0f);
    sphere.setStacks(4);
    sphere.update();
    // The object itself lives on and only its contents go; between the two calls it has no mesh
    // record, so nothing may read its vertices. Radius and stacks were changed beforehand to show
    // that the defaults really come back.
    sphere.destroyObject();
    EXPECT_EQ(sphere.m_pMeshData, nullptr);
    sphere.constructObject();
    EXPECT_EQ(sphere._getObjectType(), KL_OBJECT_MESH_SPHERE);
    EXPECT_EQ(sphere.getRadius(), 50.0f);
    EXPECT_EQ(sphere.getStacks(), 10);
    EXPECT_EQ(sphere._getRebuildState(), 1);
    ASSERT_NE(sphere.m_pMeshData, nullptr);
    EXPECT_EQ(sphere.isValid(), 0);
    sphere.update();
    EXPECT_EQ(vertexCount(sphere), 121);
}

TEST_F(ProceduralMesh, AMeshWithoutItsOwnRecordBuildsANewOne)
{
    auto& source = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    source.update();
    auto& plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    // The plane gives up its own record before the pointer is overwritten, which would otherwise
    // lose it. From here on it refers to a record that belongs to source.
    plane.destroyMeshData();
    plane.m_pMeshData = source.m_pMeshData; // shared, as a shallow clone holds it
    plane.setWidthSegments(2);
    plane.update();
    // The rebuild must not write into the shared record. The plane ends with one it owns, 3
    // columns by 11 rows, while source keeps its 121 vertices and 200 faces.
    EXPECT_NE(plane.m_pMeshData, source.m_pMeshData);
    EXPECT_EQ(plane._ownsMeshData(), 1);
    EXPECT_EQ(vertexCount(plane), 3 * 11);
    EXPECT_EQ(vertexCount(source), 121);
    EXPECT_EQ(faceCount(source), 200);
}

// The edges as unordered vertex pairs, with their multiplicity.
std::multiset<std::pair<std::uint32_t, std::uint32_t>> edgesOf(const klMesh& mesh)
{
    std::multiset<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (int e = 0; e < mesh.m_pMeshData->m_numEdges; ++e) {
        const klEdge& edge = mesh.m_pMeshData->m_pEdges[e];
        // Ordering the two indices makes 4-1 and 1-4 the same entry. minmax returns references,
        // and the insertion copies their values into the set.
        edges.insert(std::minmax(edge.index[0], edge.index[1]));
    }
    return edges;
}

TEST_F(ProceduralMesh, PlaneWireframeShowsCellsWithoutDiagonals)
{
    auto& plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    plane.setWidthSegments(3);
    plane.setHeightSegments(2);
    plane.update();
    const auto edges = edgesOf(plane);
    // The list is made cell by cell: 3 * 2 = 6 cells of 4 sides give 24 entries, although the grid
    // has just 17 different lines.
    ASSERT_EQ(edges.size(), 2u * 12u);
    const int W = 3;
    int inner = 0;
    for (const auto& [a, b] : edges) {
        const int ra = static_cast<int>(a) / (W + 1);
        const int ca = static_cast<int>(a) % (W + 1);
        const int rb = static_cast<int>(b) / (W + 1);
        const int cb = static_cast<int>(b) % (W + 1);
        // Vertices joined along a side differ by one step in row or column. A diagonal such as
        // 1-4, from row 0, column 1 to row 1, column 0, would add up to 2.
        ASSERT_EQ(std::abs(ra - rb) + std::abs(ca - cb), 1) << a << "-" << b;
        inner += static_cast<int>(edges.count({a, b})) == 2 ? 1 : 0;
    }
    // Each of the 7 inner grid lines between two cells is there twice (14 entries).
    EXPECT_EQ(inner, 14);

    plane.setQuadWireframeModeState(0);
    plane.buildEdgesList();
    // With the switch off, every face gives its three sides, diagonals included: 12 faces * 3 =
    // 36.
    EXPECT_EQ(plane.m_pMeshData->m_numEdges, 3 * 12);

    // Parameters changed since the build: the record's own faces give the edges.
    plane.setQuadWireframeModeState(1);
    plane.setWidthSegments(7);
    plane.buildEdgesList();
    EXPECT_EQ(plane.m_pMeshData->m_numEdges, 3 * 12);
    // So too when the new grid would have the same counts as the built one.
    plane.setWidthSegments(2);
    plane.setHeightSegments(3);
    plane.buildEdgesList();
    // A 2 by 3 grid also has 12 vertices and 12 faces, so comparing counts would not reveal that
    // the parameters no longer describe the record. Cutting cells by the new width would then join
    // the wrong vertices.
    EXPECT_EQ(plane.m_pMeshData->m_numEdges, 3 * 12);
    EXPECT_EQ(plane.getElevation(10.0f, 10.0f), 0.0f);
}

TEST_F(ProceduralMesh, DiscWireframeShowsRingCellsWithoutDiagonals)
{
    auto& disc = make<klMeshDisc>("KL_OBJECT_MESH_DISC");
    disc.setSlices(5);
    disc.setRadiusDensity(3);
    disc.setOpeningAngle(180.0f);
    disc.update();
    const auto edges = edgesOf(disc);
    // Each slice gives the 3 sides of its centre triangle and 4 sides for each of its 2 outer
    // cells, 11 in all, so 5 slices give 55.
    ASSERT_EQ(edges.size(), (4u * 3u - 1u) * 5u);
    for (const auto& [a, b] : edges) {
        if (a == 0) {
            // The smaller index comes first, so the centre can only be a. The innermost ring has
            // the indices 1, 4, 7 and so on, for which b - 1 divides by 3.
            ASSERT_EQ((b - 1) % 3, 0u) << "the centre meets the innermost ring";
            continue;
        }
        const int rayA = static_cast<int>(a - 1) / 3;
        const int ringA = static_cast<int>(a - 1) % 3;
        const int rayB = static_cast<int>(b - 1) / 3;
        const int ringB = static_cast<int>(b - 1) % 3;
        // With 3 rings to a ray, 4-5 is radial (ray 1, rings 0 and 1) and 1-4 is an arc (ring 0,
        // rays 0 and 1). The diagonal 1-5 changes both ray and ring and fits neither.
        const bool radial = rayA == rayB && std::abs(ringA - ringB) == 1;
        const bool arc = ringA == ringB && std::abs(rayA - rayB) == 1;
        ASSERT_TRUE(radial || arc) << a << "-" << b;
    }
}

TEST_F(ProceduralMesh, ElevationInterpolatesTheGridBilinearly)
{
    auto& plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    plane.update();
    EXPECT_EQ(plane.getElevation(0.0f, 0.0f), 0.0f);

    // A bilinear height field is reproduced exactly inside every cell.
    const auto field = [](float x, float z) { return 0.5f * x - 0.25f * z + 0.01f * x * z + 3.0f; };
    // The heights go straight into the built vertices, and no update() follows, since a rebuild
    // would lay the grid flat again. The x * z term matters: interpolating over triangles would be
    // off by up to 0.01 * 10 * 10 / 4 = 0.25 in the middle of a cell, far above the tolerance
    // below.
    for (int v = 0; v < vertexCount(plane); ++v) {
        klVector4& p = plane.m_pMeshData->m_pVertices[v].position;
        p.y = field(p.x, p.z);
    }
    EXPECT_FLOAT_EQ(plane.getElevation(0.0f, 0.0f), 3.0f);
    // These cover a grid vertex, points next to two opposite corners, the inside of cells and a
    // spot just beside the origin, where a wrong rounding would pick the neighbouring cell.
    const float points[][2] = {
        {0.0f, 0.0f}, {-49.9f, 49.9f}, {13.3f, -27.1f}, {35.0f, 5.5f}, {-0.01f, 0.01f}, {49.999f, -49.999f}};
    for (const auto& [x, z] : points)
        EXPECT_NEAR(plane.getElevation(x, z), field(x, z), 1e-3f) << x << ", " << z;
    // A point exactly on the border counts as outside: at (50, 0) the field would be 28, yet 0 is
    // expected. NaN compares false with everything, so it must be turned away before it is used to
    // find a cell.
    const float outside[][2] = {{50.0f, 0.0f}, {0.0f, -50.0f}, {80.0f, 80.0f}, {std::nanf(""), 0.0f}};
    for (const auto& [x, z] : outside)
        EXPECT_EQ(plane.getElevation(x, z), 0.0f) << x << ", " << z;
}

TEST_F(ProceduralMesh, PlaneNormalFollowsTheTransform)
{
    auto& plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    // The sevens are a marker: without vertices the call must leave the caller's vector as it was.
    klVector4 normal(7.0f, 7.0f, 7.0f, 1.0f);
    plane.getPlaneNormal(&normal);
    EXPECT_EQ(normal, klVector4(7.0f, 7.0f, 7.0f, 1.0f)) << "no vertices yet";

    plane.update();
    // The result points to -y, the opposite of the +y normals stored in the vertices of the same
    // plane.
    plane.getPlaneNormal(&normal);
    EXPECT_NEAR(normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(normal.y, -1.0f, 1e-6f);
    EXPECT_NEAR(normal.z, 0.0f, 1e-6f);

    // A quarter turn about x takes -y to -z; the node is refreshed by the call itself.
    plane.getTripod()->setRelativeOrientation(90.0f, 1.0f, 0.0f, 0.0f);
    // The shift must have no effect, since a normal is a direction: it is turned but not moved. If
    // it were treated as a point, 5, 6 and 7 would show up in the result.
    plane.getTripod()->setRelativePosition(5.0f, 6.0f, 7.0f);
    plane.getPlaneNormal(&normal);
    EXPECT_NEAR(normal.x, 0.0f, 1e-5f);
    EXPECT_NEAR(normal.y, 0.0f, 1e-5f);
    EXPECT_NEAR(normal.z, -1.0f, 1e-5f);
}

} // namespace
