/*
 * Checks the connectivity graph, silhouette and shadow volume that a mesh derives from its faces
 * and a light. Edges and welded faces are compared, in order, with those of a slow reference
 * method kept simple enough to verify by reading. The drawing tests use a core that records the
 * quads and cap triangles it receives, so their corners can be examined without a screen. The
 * fixture starts the engine, creates meshes and lights and tears them down again. The usual path
 * is to fill a mesh, place a light, call `buildOccluderSilhouette`, which builds the graph as
 * well, and then `renderShadowVolume` or `renderSubset`.
 */
#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/render/view/kl_light.h>
#include <kelvane/render/view/kl_light_manager.h>
#include <mesh/mesh_fixture.h>
#include <mesh/shadow_volume_geometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The graph as the plain all-pairs method builds it: every pair of positions compared, every
// match re-indexing all faces, every second face searched over all edges.
struct klNaiveGraph {
    // In order of creation, by face and then by side. The comparison is made index by index, so
    // this order is part of the expected result.
    std::vector<klShadowVolumeEdge> edges;
    // Has one entry for each input face, including those with corners out of range, so face
    // numbers match the input.
    std::vector<klMeshFace> welded;
};

klNaiveGraph naiveGraph(const klTestGeometry& g)
{
    klNaiveGraph out;
    out.welded = g.faces;
    const auto n = static_cast<std::uint32_t>(g.vertices.size());
    // The order of the pairs decides how chains end. Positions are compared as given, never as
    // welded: if 0 matches 1 and 1 matches 2 but 0 does not match 2, corners naming 1 become 0
    // first, then corners naming 2 become 1 and stay there. Following the chain to its start would
    // give a different graph.
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = i + 1; j < n; ++j)
            if (g.vertices[i].position.isEqual(g.vertices[j].position, 0.1f) == 1)
                for (klMeshFace& face : out.welded)
                    for (std::uint32_t& corner : face.index)
                        if (corner == j)
                            corner = i;
    // `visit(a, b, f)` for each side a -> b of each face f that names no vertex out of range.
    const auto forEachSide = [&out, n](auto visit) {
        for (std::size_t f = 0; f < out.welded.size(); ++f) {
            const std::uint32_t* index = out.welded[f].index;
            // The face is skipped but still counted, so the faces after it keep their own numbers
            // in the edges.
            if (index[0] >= n || index[1] >= n || index[2] >= n)
                continue;
            for (int k = 0; k < 3; ++k)
                visit(static_cast<int>(index[k]), static_cast<int>(index[(k + 1) % 3]), static_cast<int>(f));
        }
    };
    // An edge is created by a side that runs from the lower to the higher index. Two faces running
    // the same way along a side create two edges, and a side that is only run from high to low
    // creates none.
    forEachSide([&](int a, int b, int f) {
        if (a < b)
            out.edges.push_back({a, b, f, -1, 0});
    });
    // Needs a pass of its own, because the edge may come from a later face than the side that
    // reverses it. With faces (0,1,2), (1,3,2), (0,1,3), (2,1,0), side 2 -> 0 of face 0 completes
    // edge 0-2, which face 3 creates.
    forEachSide([&](int a, int b, int f) {
        if (a <= b)
            return;
        // The first edge still without a second face takes this one, and the break keeps twins
        // apart. In the same four faces, edge 0-1 exists for faces 0 and 2; side 1 -> 0 of face 3
        // goes to the first, and the second keeps -1.
        for (klShadowVolumeEdge& e : out.edges)
            if (e.m_firstVertex == b && e.m_secondVertex == a && e.m_secondFace == -1) {
                e.m_secondFace = f;
                break;
            }
    });
    return out;
}

// Positions on a coarse lattice with small offsets, so that welding meets chains (a matches b,
// b matches c, a does not match c) and boundary distances.
klTestGeometry jitteredPatch()
{
    std::vector<klVector4> p;
    std::vector<klMeshFace> faces;
    // The fixed seed makes the generator return the same sequence in each run. Its unsigned
    // arithmetic wraps around by definition.
    std::uint32_t seed = 12345;
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 8) % 1000) / 1000.0f;
    };
    // Columns are 0.15 apart with offsets below 0.09, so neighbours can be closer or farther than
    // the 0.1 welding distance. For example x = 0.00, 0.08 and 0.17 form a chain: each matches the
    // next, but the ends do not match. Rows are 0.15 apart without offsets and stay separate.
    for (int i = 0; i < 60; ++i)
        p.emplace_back(0.15f * std::floor(next() * 6.0f) + 0.09f * next(), 0.15f * std::floor(next() * 3.0f),
            0.0f, 1.0f);
    // The index formulas repeat after 60 faces, so faces 60 to 79 duplicate faces 0 to 19 and
    // produce repeated edges. Some faces name a corner twice: face 19 is (13, 8, 13), whose side
    // 13 -> 13 must give no edge.
    for (std::uint32_t f = 0; f < 80; ++f)
        faces.push_back(klTestFace((f * 7) % 60, (f * 13 + 1) % 60, (f * 29 + 2) % 60));
    return klTestGeometryOf(p, faces);
}

// Adds the geometry of quads and triangles to what the base class records. Each override calls the
// base first, so the call texts and counts stay complete.
class klVolumeCore : public klRecordingCore {
public:
    struct Quad {
        klVertex v[4];
    };
    std::vector<Quad> quads;
    std::vector<std::array<klVector4, 3>> caps;
    void _renderQuad_v0(const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d) override
    {
        klRecordingCore::_renderQuad_v0(a, b, c, d);
        // The vertices are copied, so the record does not depend on the caller's pointers after
        // the call returns.
        quads.push_back({{*a, *b, *c, *d}});
    }
    void _renderIndexedTriangles(
        const klVertex* vertices, const klMeshFace* faces, int count, int first) override
    {
        klRecordingCore::_renderIndexedTriangles(vertices, faces, count, first);
        // `first` and `count` select faces, not vertices. Corners are resolved through the face
        // indices, and a call with a count of 0 adds no caps.
        for (int f = first; f < first + count; ++f)
            caps.push_back({vertices[faces[f].index[0]].position, vertices[faces[f].index[1]].position,
                vertices[faces[f].index[2]].position});
    }
};

// Owns the meshes from `mesh()` until `TearDown`. Lights belong to the light manager, so tests do
// not delete them.
class klShadowVolumeTest : public testing::Test {
protected:
    void SetUp() override
    {
        KelvaneEngine::getInstance()->startup(0, nullptr);
        core.emplace();
    }
    void TearDown() override
    {
        // Meshes go first, while the core and the engine still exist; the core then goes before
        // the engine shuts down.
        for (klMesh* mesh : meshes)
            KL_TRACKED_DELETE(mesh);
        core.reset();
        KelvaneEngine::getInstance()->shutdown();
    }
    klMesh* mesh(const klTestGeometry& geometry)
    {
        klMesh* m = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        klTestFill(*m, geometry);
        meshes.push_back(m);
        return m;
    }
    klLight* light(float x, float y, float z)
    {
        klLight* l = klLightManager::getInstance()->createLight(nullptr);
        moveLight(l, x, y, z);
        return l;
    }
    static void moveLight(klLight* l, float x, float y, float z)
    {
        l->getTripod()->setRelativePosition(x, y, z);
        // The tests update the tripod after setting its position and before they build a
        // silhouette from the light.
        l->getTripod()->update(nullptr);
    }
    // The silhouette edges as (first, second) pairs.
    static std::vector<std::pair<int, int>> silhouette(const klMesh& m)
    {
        // Returns vertex numbers rather than the mesh's edge pointers, so that a result taken
        // before a rebuild can be compared with one taken after it.
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < m.getNumberOfSilhouetteEdges(); ++i)
            out.emplace_back(
                m.getSilhouetteEdges()[i]->m_firstVertex, m.getSilhouetteEdges()[i]->m_secondVertex);
        return out;
    }

    // Optional so that it can be constructed after the engine has started and destroyed before it
    // shuts down.
    std::optional<klVolumeCore> core;
    std::vector<klMesh*> meshes;
};

void expectSameEdges(const std::vector<klShadowVolumeEdge>& expected, const klMesh& m)
{
    // The assertion leaves this function when the counts differ, so the loop cannot read past the
    // mesh's edges.
    ASSERT_EQ(static_cast<int>(expected.size()), m.getNumberOfShadowVolumeEdges());
    for (std::size_t e = 0; e < expected.size(); ++e) {
        const klShadowVolumeEdge& got = m.getShadowVolumeEdges()[e];
        SCOPED_TRACE("edge " + std::to_string(e));
        EXPECT_EQ(expected[e].m_firstVertex, got.m_firstVertex);
        EXPECT_EQ(expected[e].m_secondVertex, got.m_secondVertex);
        EXPECT_EQ(expected[e].m_firstFace, got.m_firstFace);
        EXPECT_EQ(expected[e].m_secondFace, got.m_secondFace);
    }
}

TEST_F(klShadowVolumeTest, GraphHasTheEdgesOfTheAllPairsMethod)
{
    klTestGeometry seam = klTestGeometryOf(
        {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1.1f, 0, 0, 1}, {0.1f, 0, 0, 1}, {1, -1, 0, 1}},
        {klTestFace(0, 1, 2), klTestFace(3, 4, 5)});
    klTestGeometry open = klTestGeometryOf({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}},
        {klTestFace(0, 1, 2), klTestFace(1, 3, 2), klTestFace(0, 1, 3), klTestFace(2, 1, 0)});
    klTestGeometry outOfRange = klTestCube8();
    outOfRange.faces.push_back(klTestFace(0, 1, 99));
    // Inserted in the middle, the bad face shifts the numbers of the valid faces behind it, which
    // shows whether skipped faces are still counted.
    outOfRange.faces.insert(outOfRange.faces.begin() + 3, klTestFace(99, 0, 1));
    const struct {
        const char* name;
        klTestGeometry geometry;
    } cases[] = {
        {"closed cube of 8 vertices", klTestCube8()},
        {"cube of 24 vertices", klTestCube24()},
        {"single triangle",
            klTestGeometryOf({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {klTestFace(0, 1, 2)})},
        {"seam at 0.1", seam},
        {"same-way and reversed faces", open},
        {"faces out of range", outOfRange},
        {"torus", klTestTorus(7, 5)},
        {"torus with seams", klTestTorus(7, 5, 2.0f, 0.5f, true)},
        {"welding chains", jitteredPatch()},
    };
    for (const auto& [name, geometry] : cases) {
        SCOPED_TRACE(name);
        klMesh* m = mesh(geometry);
        m->setBuildConnectivityGraphState(1);
        m->buildConnectivityGraph();
        const klNaiveGraph naive = naiveGraph(geometry);
        expectSameEdges(naive.edges, *m);
        EXPECT_TRUE(std::equal(naive.welded.begin(), naive.welded.end(),
            m->m_pMeshData->m_pShadowVolumeWeldedFaces, [](const klMeshFace& a, const klMeshFace& b) {
                return a.index[0] == b.index[0] && a.index[1] == b.index[1] && a.index[2] == b.index[2];
            }));
        // Building consumes the request: the state set to 1 above is back at 0. It also leaves the
        // mesh marked as a shadow caster.
        EXPECT_EQ(0, m->getBuildConnectivityGraphState());
        EXPECT_EQ(1, m->isShadowCaster());
    }
}

TEST_F(klShadowVolumeTest, ClosedCubesHaveEighteenEdgesOfTwoFaces)
{
    for (const klTestGeometry& cube : {klTestCube8(), klTestCube24()}) {
        klMesh* m = mesh(cube);
        m->buildOccluderSilhouette(light(5, 0, 0));
        // 12 triangles have 36 sides, and two faces share each edge, which gives 18. The cube of
        // 24 vertices reaches this number only if its coinciding corners are welded.
        ASSERT_EQ(18, m->getNumberOfShadowVolumeEdges());
        for (int e = 0; e < 18; ++e)
            EXPECT_GE(m->getShadowVolumeEdges()[e].m_secondFace, 0);
    }
}

TEST_F(klShadowVolumeTest, WeldingDistanceIsInclusive)
{
    // Two triangles meeting along x = 0 .. 1 when their seam is welded.
    for (const auto& [offset, shared] : {std::pair {0.1f, true}, std::pair {0.11f, false}}) {
        SCOPED_TRACE(offset);
        klMesh* m = mesh(klTestGeometryOf({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {offset, 0, 0, 1},
                                              {1, -1, 0, 1}, {1 + offset, 0, 0, 1}},
            {klTestFace(0, 1, 2), klTestFace(5, 3, 4)}));
        m->setBuildConnectivityGraphState(1);
        m->buildConnectivityGraph();
        const klShadowVolumeEdge& base = m->getShadowVolumeEdges()[0];
        // When the seam is welded, corners 5 and 3 become 1 and 0. Face 1 then runs 1 -> 0,
        // against face 0, and becomes the second face of edge 0-1. At 0.11 it keeps its own
        // corners and the edge stays open.
        EXPECT_EQ(shared ? 1 : -1, base.m_secondFace);
    }
}

TEST_F(klShadowVolumeTest, SilhouetteRunsAlongTheLitFaces)
{
    klMesh* m = mesh(klTestCube8());
    klLight* l = light(10, 0, 0);
    m->buildOccluderSilhouette(l);
    EXPECT_EQ(l, m->getSilhouetteLight());
    // Only the +x side faces the light: its outline is the silhouette.
    ASSERT_EQ(4, m->getNumberOfSilhouetteEdges());
    const klShadowVolumeFace* faces = m->getShadowVolumeFaces();
    for (int i = 0; i < m->getNumberOfSilhouetteEdges(); ++i) {
        const klShadowVolumeEdge& e = *m->getSilhouetteEdges()[i];
        const int lit
            = faces[e.m_firstFace].m_facing == KL_SHADOW_VOLUME_FACE_LIT ? e.m_firstFace : e.m_secondFace;
        ASSERT_EQ(KL_SHADOW_VOLUME_FACE_LIT, faces[lit].m_facing);
        const int* v = faces[lit].m_vertices;
        bool runs = false;
        for (int k = 0; k < 3; ++k)
            runs = runs || (v[k] == e.m_firstVertex && v[(k + 1) % 3] == e.m_secondVertex);
        EXPECT_TRUE(runs) << e.m_firstVertex << "-" << e.m_secondVertex;
        // The first face runs along an edge from the lower to the higher vertex, the second the
        // other way. If the second is the lit one, the edge is turned round: 0-1 is then stored as
        // 1-0 with `m_swapped` at 1.
        EXPECT_EQ(e.m_swapped, lit == e.m_secondFace ? 1 : 0);
    }
}

TEST_F(klShadowVolumeTest, AFaceWhosePlaneHoldsTheLightIsUnlitAndAnyMoveRecomputes)
{
    klMesh* m = mesh(klTestCube8());
    klLight* l = light(1, 5, 0); // in the plane of the +x side
    m->buildOccluderSilhouette(l);
    EXPECT_EQ(KL_SHADOW_VOLUME_FACE_UNLIT, m->getShadowVolumeFaces()[0].m_facing);
    const auto before = silhouette(*m);
    EXPECT_EQ(4u, before.size());
    // A step of 0.001 puts the light just in front of the +x side. That side joins the lit +y
    // side, so the outline grows from 4 edges to 6, and even so small a move must not be answered
    // with the earlier silhouette.
    moveLight(l, 1.001f, 5, 0);
    m->buildOccluderSilhouette(l);
    EXPECT_EQ(KL_SHADOW_VOLUME_FACE_LIT, m->getShadowVolumeFaces()[0].m_facing);
    EXPECT_NE(before, silhouette(*m));
}

TEST_F(klShadowVolumeTest, SilhouetteFollowsAMovedMesh)
{
    klMesh* m = mesh(klTestCube8());
    klLight* l = light(10, 0, 0);
    m->buildOccluderSilhouette(l);
    const auto facingPlusX = silhouette(*m);
    // Moved past the light, the cube shows it its -x side.
    m->getTripod()->setRelativePosition(20, 0, 0);
    m->getTripod()->update(nullptr);
    // The light has not moved, but seen from the mesh it went from x = 10 to x = -10. The facing
    // has to be worked out again for a change of either one.
    m->buildOccluderSilhouette(l);
    EXPECT_EQ(KL_SHADOW_VOLUME_FACE_UNLIT, m->getShadowVolumeFaces()[0].m_facing);
    EXPECT_EQ(KL_SHADOW_VOLUME_FACE_LIT, m->getShadowVolumeFaces()[2].m_facing);
    EXPECT_NE(facingPlusX, silhouette(*m));
}

TEST_F(klShadowVolumeTest, SmallFacesGetTruePlanes)
{
    // A sliver whose corners lie too far apart to be welded, with an area far below the
    // threshold at which a plain normalisation gives up.
    klMesh* m = mesh(
        klTestGeometryOf({{0, 0, 0, 1}, {0.2f, 0.005f, 0, 1}, {0.4f, 0, 0, 1}}, {klTestFace(0, 1, 2)}));
    m->setBuildConnectivityGraphState(1);
    m->buildConnectivityGraph();
    const klVector4& plane = m->getShadowVolumeFaces()[0].m_plane;
    // The cross product of the sides from corner 0 has z = 0.2 * 0 - 0.005 * 0.4 = -0.002. Scaled
    // to unit length this is -1, and the plane passes through the origin, so w is 0.
    EXPECT_NEAR(-1.0f, plane.z, 1e-6f);
    EXPECT_FLOAT_EQ(0.0f, plane.w);
}

TEST_F(klShadowVolumeTest, GraphFollowsChangedCountsAndClear)
{
    klMesh* m = mesh(klTestCube8());
    klLight* l = light(10, 0, 0);
    m->buildOccluderSilhouette(l);
    ASSERT_EQ(18, m->getNumberOfShadowVolumeEdges());

    // The host gives the mesh other geometry with other counts.
    m->m_pMeshData->_releaseArrays();
    const klTestGeometry torus = klTestTorus(6, 4);
    klTestFill(*m, torus);
    // No rebuild is requested here; the changed counts alone must make the mesh replace the cube's
    // graph.
    m->buildOccluderSilhouette(l);
    expectSameEdges(naiveGraph(torus).edges, *m);

    m->clear();
    EXPECT_EQ(0, m->getNumberOfShadowVolumeEdges());
    klTestFill(*m, klTestCube24());
    m->buildOccluderSilhouette(l);
    EXPECT_EQ(18, m->getNumberOfShadowVolumeEdges());
    EXPECT_EQ(4, m->getNumberOfSilhouetteEdges());
}

TEST_F(klShadowVolumeTest, FiniteVolumeReachesTheExtrusionLength)
{
    klMesh* m = mesh(klTestCube8());
    m->buildOccluderSilhouette(light(10, 0, 0));
    klVector4 at(10, 0, 0, 1);
    m->renderShadowVolume(&at);
    ASSERT_EQ(4u, core->quads.size());
    for (const auto& q : core->quads) {
        // Corners 0 and 2 lie on the mesh, 1 and 3 at the far end. Floats near 10000 are about
        // 0.001 apart, hence the wide tolerance.
        EXPECT_NEAR(10000.0f, (q.v[1].position - q.v[0].position).magnitude(), 0.01f);
        EXPECT_NEAR(10000.0f, (q.v[3].position - q.v[2].position).magnitude(), 0.01f);
        // Away from the light.
        EXPECT_LT(q.v[1].position.x, q.v[0].position.x);
    }
    EXPECT_TRUE(core->caps.empty());
}

TEST_F(klShadowVolumeTest, InfiniteVolumeIsClosedByBothCaps)
{
    klMesh* m = mesh(klTestCube8());
    m->update();
    m->getTripod()->setRelativePosition(0, 0, -3);
    m->getTripod()->update(nullptr);
    // Mesh and light share z = -3, so the light stands in front of the +x side as in the tests at
    // the origin, while the offset reveals a mix-up of mesh and world coordinates.
    m->buildOccluderSilhouette(light(10, 0, -3));
    m->setShadowVolumeStencilMethod(KL_SHADOW_VOLUME_INFINITE);
    klVector4 at(10, 0, -3, 1);
    m->renderShadowVolume(&at);
    ASSERT_EQ(4u, core->quads.size());
    for (const auto& q : core->quads) {
        EXPECT_EQ(1.0f, q.v[0].position.w);
        // With w = 0 a corner is a direction, a point at infinity. It is the near corner minus the
        // light: x = 1, z = -2 becomes x = 1 - 10 = -9, z = -2 + 3 = 1.
        EXPECT_EQ(0.0f, q.v[1].position.w);
        EXPECT_EQ(0.0f, q.v[3].position.w);
        EXPECT_FLOAT_EQ(q.v[0].position.x - 10.0f, q.v[1].position.x);
        EXPECT_FLOAT_EQ(q.v[0].position.z + 3.0f, q.v[1].position.z);
    }
    ASSERT_EQ(12u, core->caps.size());
    for (std::size_t f = 0; f < 12; ++f) {
        const bool lit = f < 2; // the +x side
        // The 2 lit triangles close the volume at the mesh itself; the other 10 are projected to
        // infinity and close the far end.
        for (const klVector4& corner : core->caps[f])
            EXPECT_EQ(lit ? 1.0f : 0.0f, corner.w) << f;
    }
    // A mesh that no frame drew is not in the depth buffer: its caps are depth tested.
    EXPECT_EQ("_setFaceCullingMode(1)", core->callTexts({"_setFaceCullingMode"}).back());
    m->_setListedState(1);
    m->renderShadowVolume(&at);
    EXPECT_EQ("_setFaceCullingMode(0)", core->callTexts({"_setFaceCullingMode"}).back());
    // The mesh is still listed, but with its render state off the caps return to the mode used for
    // an undrawn mesh.
    m->setRenderState(0);
    m->renderShadowVolume(&at);
    EXPECT_EQ("_setFaceCullingMode(1)", core->callTexts({"_setFaceCullingMode"}).back());
}

TEST_F(klShadowVolumeTest, NothingWithoutSilhouetteOrLight)
{
    klMesh* triangle
        = mesh(klTestGeometryOf({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {klTestFace(0, 1, 2)}));
    // The light stands in front of the triangle, behind it and in its plane. An edge with a single
    // face has no lit and unlit pair to separate, so none of these gives a silhouette.
    for (const klVector4& at : {klVector4(0, 0, 5, 1), klVector4(0, 0, -5, 1), klVector4(0.2f, 0.2f, 0, 1)}) {
        klLight* l = light(at.x, at.y, at.z);
        triangle->buildOccluderSilhouette(l);
        EXPECT_EQ(0, triangle->getNumberOfSilhouetteEdges());
    }
    klMesh* points = mesh(klTestGeometryOf({{0, 0, 0, 1}, {1, 0, 0, 1}}, {}));
    points->buildOccluderSilhouette(light(0, 0, 5));
    points->setShadowVolumeStencilMethod(KL_SHADOW_VOLUME_INFINITE);
    klVector4 above(0, 0, 5, 1);
    points->renderShadowVolume(&above);
    EXPECT_EQ(0, points->getNumberOfShadowVolumeEdges());
    // Only the empty cap call.
    EXPECT_EQ(1, core->countCalls("_renderIndexedTriangles"));
    EXPECT_TRUE(core->caps.empty());

    klMesh* cube = mesh(klTestCube8());
    // Without a light not even the graph is built, so both render calls below find nothing to
    // extrude.
    cube->buildOccluderSilhouette(nullptr);
    EXPECT_EQ(0, cube->getNumberOfShadowVolumeEdges());
    klVector4 at(0, 0, 5, 1);
    cube->renderShadowVolume(&at);
    cube->renderShadowVolume(nullptr);
    EXPECT_TRUE(core->quads.empty());
}

TEST_F(klShadowVolumeTest, OverlaysDrawTheSilhouetteAndNeverADeletedLight)
{
    klMesh* m = mesh(klTestCube8());
    m->setRenderState(1);
    m->update();
    klLight* l = light(10, 0, 0);
    m->buildOccluderSilhouette(l);
    m->_setShowSilhouetteState(1);
    m->_setShowShadowVolumeState(1);
    const int material = m->m_pMeshData->m_pSubsets[0].m_materialId;
    core->clearCalls();
    m->renderSubset(material, nullptr, 0);
    EXPECT_EQ(4, core->countCalls("_renderLine"));
    EXPECT_EQ(4u, core->quads.size());
    const std::vector<std::string> volumeStates
        = {"_disable(7)", "_enable(6)", "_setFaceCullingMode(1)", "_disable(33)", "_disable(1)"};
    const auto texts = core->callTexts();
    // The five state changes must follow one another directly and in this order; other calls may
    // come before or after them.
    EXPECT_NE(texts.end(), std::search(texts.begin(), texts.end(), volumeStates.begin(), volumeStates.end()));

    klLightManager::getInstance()->destroyLight(l);
    EXPECT_EQ(nullptr, m->getSilhouetteLight());
    // The quads are kept apart from the recorded calls, so both are emptied before the second
    // drawing.
    core->quads.clear();
    core->clearCalls();
    m->renderSubset(material, nullptr, 0);
    EXPECT_TRUE(core->quads.empty());
    // The silhouette edges outlive the light, so their lines are still drawn, while the volume,
    // which needs the light's position, is not.
    EXPECT_EQ(4, core->countCalls("_renderLine"));
}

TEST_F(klShadowVolumeTest, ModelForwardsToEveryMesh)
{
    auto* model = static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL"));
    klMesh* child = mesh(klTestCube8());
    klMesh* grandChild = mesh(klTestCube8());
    meshes.clear(); // the model deletes them
    model->addChild(child);
    child->addChild(grandChild);
    model->setShadowCasterState(3);
    model->buildSubMeshesConnectivityGraphState(1);
    // A state of 3 reads back as 1: any caster state set here other than 0 is expected to count as
    // on.
    EXPECT_EQ(1, model->isShadowCaster());
    for (klMesh* m : {child, grandChild}) {
        EXPECT_EQ(1, m->isShadowCaster());
        EXPECT_EQ(1, m->getBuildConnectivityGraphState());
    }
    model->setShadowCasterState(0);
    EXPECT_EQ(0, grandChild->isShadowCaster());
    // Deleted here because the fixture does not know the model, and before `TearDown` shuts the
    // engine down.
    KL_TRACKED_DELETE(model);
}

} // namespace
