/*
 * Exercises the ring mesh through its public calls and then reads its vertex and face records
 * directly. Each test gets a mesh from the fixture under its key string, changes sides or radii
 * where needed, and lets update() or buildGeometry() produce the geometry. The last test follows
 * the animation instead: doShockwave() starts it, and later updates fade the vertex colours and
 * enlarge the relative scale until the ring is hidden.
 */
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/procedural/kl_mesh_shockwave.h>
#include <mesh/procedural/procedural_mesh_fixture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class Shockwave : public klProceduralMeshTest {
protected:
    klMeshShockwave& shockwave() { return make<klMeshShockwave>("KL_OBJECT_MESH_SHOCKWAVE"); }

    static const klVertex& vertex(const klMesh& mesh, int v) { return mesh.m_pMeshData->m_pVertices[v]; }
    static float radius(const klVertex& v) { return std::hypot(v.position.x, v.position.z); }
};

TEST_F(Shockwave, IsMadeByItsKeyWithTheMeshNameAndDefaults)
{
    klMeshShockwave& s = shockwave();
    EXPECT_EQ(s._getObjectType(), KL_OBJECT_MESH_SHOCKWAVE);
    EXPECT_EQ(std::string(s.getName()), "klMesh_" + std::to_string(s.getObjectId()));
    EXPECT_EQ(s.getRadius(), 50.0f);
    EXPECT_EQ(s.getThickness(), 10.0f);
    EXPECT_EQ(s.getNumberOfSides(), 10);
    EXPECT_EQ(s.getRunningState(), 0);
    EXPECT_EQ(s.isRenderable(), 1);
}

TEST_F(Shockwave, SidesGiveSixVerticesAndTwoFacesEachWithAtLeastFour)
{
    struct Case {
        int sides;
        int vertices;
        int faces;
    };
    // A side is two separate triangles, so it costs 6 vertices and 2 faces: 7 sides give 42 and
    // 14. Counts below four are raised to four, which is why 3 and -1 both expect 24 and 8.
    for (const Case c : {Case {10, 60, 20}, Case {3, 24, 8}, Case {7, 42, 14}, Case {-1, 24, 8}}) {
        klMeshShockwave& s = shockwave();
        // For 10 the setter is skipped, so that case covers a mesh still on its default.
        if (c.sides != 10)
            s.setNumberOfSides(c.sides);
        s.update();
        EXPECT_EQ(s.getNumberOfVertices(), c.vertices) << c.sides;
        EXPECT_EQ(s.getNumberOfFaces(), c.faces) << c.sides;
        for (int f = 0; f < s.getNumberOfFaces(); ++f) {
            const auto& index = s.m_pMeshData->m_pFaces[f].index;
            // Faces share no vertices: face f owns 3f to 3f + 2, with the last two swapped so that
            // the winding faces upwards.
            ASSERT_EQ(index[0], static_cast<std::uint32_t>(3 * f));
            ASSERT_EQ(index[1], static_cast<std::uint32_t>(3 * f + 2));
            ASSERT_EQ(index[2], static_cast<std::uint32_t>(3 * f + 1));
        }
    }
}

// The ring lies on the floor and must face up, or back-face culling hides it from above.
TEST_F(Shockwave, EveryFaceLooksUp)
{
    klMeshShockwave& s = shockwave();
    s.update();
    const klVertex* v = s.m_pMeshData->m_pVertices;
    for (int f = 0; f < s.getNumberOfFaces(); ++f) {
        const auto& index = s.m_pMeshData->m_pFaces[f].index;
        const klVector4 a = v[index[1]].position - v[index[0]].position;
        const klVector4 b = v[index[2]].position - v[index[0]].position;
        // Counter-clockwise corners seen from the side the face looks at.
        EXPECT_GT(a.z * b.x - a.x * b.z, 0.0f) << "face " << f;
    }
    for (int i = 0; i < s.getNumberOfVertices(); ++i)
        EXPECT_GT(v[i].normal.y, 0.99f) << "vertex " << i;
}

TEST_F(Shockwave, EachSideSpansItsAngleBetweenTheTwoRadii)
{
    klMeshShockwave& s = shockwave();
    s.setRadius(20.0f);
    s.setThickness(5.0f);
    s.setNumberOfSides(4);
    s.buildGeometry();
    // Side 1 runs from 90 to 180 degrees: inner a, outer a, inner b, outer a, outer b, inner b.
    const float expected[6][4]
        = {{0, 15, 0, 1}, {0, 20, 0, 0}, {-15, 0, 1, 1}, {0, 20, 0, 0}, {-20, 0, 1, 0}, {-15, 0, 1, 1}};
    for (int k = 0; k < 6; ++k) {
        const klVertex& v = vertex(s, 6 + k);
        EXPECT_NEAR(v.position.x, expected[k][0], 1e-4f) << k;
        EXPECT_EQ(v.position.y, 0.0f);
        EXPECT_NEAR(v.position.z, expected[k][1], 1e-4f) << k;
        EXPECT_EQ(v.texCoord[0][0], expected[k][2]) << k;
        EXPECT_EQ(v.texCoord[0][1], expected[k][3]) << k;
        EXPECT_EQ(v.color.a, 1.0f);
    }
    // The volume follows the build.
    s.update();
    // The ring thickens inwards, so the width is twice the radius of 20 and the thickness of 5
    // adds nothing.
    EXPECT_NEAR(s._getOwnBoundingVolume().m_box.m_width, 40.0f, 1e-3f);
}

TEST_F(Shockwave, RunningUpdatesFadeAndGrowUntilTheRingHidesAndStops)
{
    klMeshShockwave& s = shockwave();
    s.update();
    s.update();
    s.doShockwave();

    // The first running update still shows the start values; the first step of 0.01 appears with
    // the second.
    s.update();
    EXPECT_FLOAT_EQ(vertex(s, 0).color.a, 1.0f);
    EXPECT_FLOAT_EQ(s.getTripod()->getRelativeScale()->x, 1.0f);
    s.update();
    EXPECT_FLOAT_EQ(vertex(s, 59).color.a, 0.99f);
    for (const float k : {s.getTripod()->getRelativeScale()->x, s.getTripod()->getRelativeScale()->y,
             s.getTripod()->getRelativeScale()->z})
        EXPECT_FLOAT_EQ(k, 1.01f);

    int updates = 2;
    // The bound of 1000 ends the loop if the ring never stops. Fading from 1 by 0.01 takes 100
    // steps after the update that shows the start values, hence about 101, give or take one for
    // float rounding.
    while (s.getRunningState() == 1 && updates < 1000) {
        s.update();
        ++updates;
    }
    EXPECT_EQ(s.isRenderable(), 0);
    EXPECT_NEAR(updates, 101, 1);

    s.setInitialValues(0.5f, 1.0f);
    EXPECT_EQ(s.isRenderable(), 1);
    EXPECT_EQ(s.getTripod()->getRelativeScale()->x, 1.0f);
    // With steps of 0.5 and 1.0 the second update gives alpha 1 - 0.5 = 0.5 and scale 1 + 1 = 2.
    s.doShockwave();
    s.update();
    s.update();
    EXPECT_FLOAT_EQ(vertex(s, 0).color.a, 0.5f);
    EXPECT_FLOAT_EQ(s.getTripod()->getRelativeScale()->x, 2.0f);
}

} // namespace
