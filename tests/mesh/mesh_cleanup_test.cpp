/*
 * Checks the mesh clean-ups by running klMesh and a simple reference on the same klTestGeometry
 * and comparing what is left. A geometry is generated or built by hand, copied into a mesh,
 * cleaned on both sides, then read back with klTestGeometryOf for expectSame. The pairwise tests
 * also compare the logged weld counts, so the way pairs are counted is part of the expected
 * behaviour. The remaining tests use small meshes with results worked out by hand and look at
 * subsets, sorted lists, saved vertices and shared records. Where log lines are checked, the log
 * is restarted just before the calls under test, after the mesh has been built.
 */
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <mesh/mesh_fixture.h>
#include <support/debug_log.h>
#include <support/log_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using testing::Contains;
using testing::ElementsAre;

namespace {

// The clean-ups exactly as their definition reads: every pair in index order.
namespace naive {

// Closeness is the library's own position test, so the references check pairing, order and
// counting rather than the comparison itself. Both indices must be in range.
bool near(const klTestGeometry& g, std::uint32_t a, std::uint32_t b, float eps)
{
    return g.vertices[a].isPositionEqual(&g.vertices[b], eps) == 1;
}

// Rewrites matching corners in place. Corners that hold any other value stay as they are,
// including those beyond the last vertex.
void reIndex(klTestGeometry& g, std::uint32_t from, std::uint32_t to)
{
    for (klMeshFace& face : g.faces)
        for (std::uint32_t& corner : face.index)
            if (corner == from)
                corner = to;
}

long long deleteIsolatedVertices(klTestGeometry& g)
{
    klTestGeometry kept = g;
    kept.vertices.clear();
    long long deleted = 0;
    for (std::uint32_t v = 0; v < g.vertices.size(); ++v) {
        // Use is judged on g, whose corners keep their old numbers, while the renumbering goes
        // into kept. Reading kept here would mix old and new indices.
        bool used = false;
        for (const klMeshFace& face : g.faces)
            for (const std::uint32_t corner : face.index)
                used = used || corner == v;
        if (!used) {
            ++deleted;
            continue;
        }
        const auto k = static_cast<std::uint32_t>(kept.vertices.size());
        kept.vertices.push_back(g.vertices[v]);
        // Renumbering in ascending order cannot collide: k is at most v, and corners already moved
        // hold values below k. With vertices 1 and 3 unused out of five, 2 becomes 1 and 4 becomes
        // 2.
        reIndex(kept, v, k);
    }
    g = kept;
    return deleted;
}

long long deleteDegenerateFaces(klTestGeometry& g)
{
    std::vector<klMeshFace> kept;
    // Only the indices are compared, so a face on three different vertices at one place is kept.
    for (const klMeshFace& f : g.faces)
        if (f.index[0] != f.index[1] && f.index[1] != f.index[2] && f.index[0] != f.index[2])
            kept.push_back(f);
    const auto deleted = static_cast<long long>(g.faces.size() - kept.size());
    g.faces = kept;
    return deleted;
}

long long weldVertices(klTestGeometry& g, float eps)
{
    long long welds = 0;
    for (std::uint32_t i = 0; i < g.vertices.size(); ++i)
        for (std::uint32_t j = i + 1; j < g.vertices.size(); ++j)
            if (near(g, i, j, eps)) {
                // The test looks at positions, which do not change here, so chains do not collapse
                // fully. If 0 is near 1 and 1 near 2, but 0 is not near 2, corners on 1 move to 0
                // and corners on 2 then move to 1.
                reIndex(g, j, i);
                // Counts near pairs, not vertices removed: three vertices at one place give the
                // pairs 0-1, 0-2 and 1-2, so 3 welds for 2 vertices that go.
                ++welds;
            }
    // Without a weld nothing is compacted, so vertices that were unused from the start stay. After
    // one weld they go together with the welded ones.
    if (welds > 0)
        deleteIsolatedVertices(g);
    return welds;
}

bool identical(const klTestGeometry& g, const klMeshFace& a, const klMeshFace& b, float eps)
{
    // Equal bytes settle it before any vertex is read. Two faces with the same out-of-range
    // corners, or on positions that are not finite, therefore still count as identical.
    if (std::memcmp(&a, &b, sizeof a) == 0)
        return true;
    const std::size_t n = g.vertices.size();
    // Must come before the position loop, which indexes the vertices with these corners.
    for (int k = 0; k < 3; ++k)
        if (a.index[k] >= n || b.index[k] >= n)
            return false;
    for (int k = 0; k < 3; ++k)
        if (!near(g, a.index[k], b.index[k], eps))
            return false;
    return true;
}

long long weldFaces(klTestGeometry& g, float eps)
{
    long long welds = 0;
    for (std::size_t i = 0; i < g.faces.size(); ++i)
        for (std::size_t j = i + 1; j < g.faces.size(); ++j)
            if (identical(g, g.faces[i], g.faces[j], eps)) {
                klMeshFace& f = g.faces[j];
                // Collapses the later face onto its middle corner to mark it for removal. It stays
                // in the list and is compared again: of three equal faces (0, 1, 2), the last two
                // become (1, 1, 1) and match each other, which makes 3 welds, not 2.
                f.index[0] = f.index[2] = f.index[1];
                ++welds;
            }
    // Faces that were degenerate beforehand are removed here as well, but only when something was
    // welded.
    if (welds > 0)
        deleteDegenerateFaces(g);
    return welds;
}

void removeSeam(klTestGeometry& g, float eps)
{
    for (std::uint32_t i = 0; i < g.vertices.size(); ++i) {
        // Starts from the current normal, which an earlier vertex may already have replaced by its
        // average. The sum then runs in ascending index order, since float addition in another
        // order can round differently and expectSame compares bytes.
        klVector4 sum = g.vertices[i].normal;
        std::vector<std::uint32_t> matches;
        for (std::uint32_t j = i + 1; j < g.vertices.size(); ++j)
            if (near(g, i, j, eps)) {
                sum += g.vertices[j].normal;
                matches.push_back(j);
            }
        if (matches.empty())
            continue;
        sum *= 1.0f / static_cast<float>(matches.size() + 1);
        sum.normalize();
        // Written back at once, so later values of i read the averaged normals. Collecting the
        // results and storing them at the end would give other numbers where neighbourhoods
        // overlap.
        g.vertices[i].normal = sum;
        for (const std::uint32_t j : matches)
            g.vertices[j].normal = sum;
    }
}

} // namespace naive

// A mesh whose points crowd a few lattice places, some exactly, some just within or just beyond
// the tolerance, a few not finite; faces pick corners at random, out of range now and then, and
// repeat earlier faces or their corners' places.
klTestGeometry randomGeometry(std::uint32_t seed, float eps)
{
    std::mt19937 random(seed);
    // n must be above zero because it is the divisor, hence the f > 0 checks before pick(f) below.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The spacing follows the tolerance so that points fall on both sides of it. Zero, negative
    // and non-finite tolerances cannot serve as a spacing and use 0.25 instead.
    const float step = std::isfinite(eps) && eps > 0.0f ? eps : 0.25f;
    // Zero is listed twice to make exact duplicates more frequent, and -0.0 adds places that are
    // equal in value but not in bytes. The length has to match the pick(8) below. Places are 4
    // steps apart, so an offset of 2.5 steps comes within half a step of the next place's -1 step.
    const float offsets[] = {0.0f, 0.0f, 0.5f * step, step, -step, 1.0001f * step, 2.5f * step, -0.0f};
    klTestGeometry g;
    const int vertices = 20 + pick(50);
    for (int v = 0; v < vertices; ++v) {
        klVertex vertex;
        float p[3];
        for (float& c : p)
            c = static_cast<float>(pick(3)) * 4.0f * step + offsets[pick(8)];
        if (pick(25) == 0)
            p[pick(3)] = pick(2) == 0 ? std::numeric_limits<float>::infinity() : std::nanf("");
        vertex.position = klVector4(p[0], p[1], p[2], 1.0f);
        // Normals whose sums round differently in another order.
        const auto component = [&] { return static_cast<float>(pick(2001) - 1000) / 777.0f; };
        vertex.normal = klVector4(component(), component(), component(), 1.0f);
        g.vertices.push_back(vertex);
    }
    const int faces = 10 + pick(60);
    for (int f = 0; f < faces; ++f) {
        // About one corner in thirty lies past the end, by up to three: with 20 vertices it is 20,
        // 21 or 22.
        const auto corner
            = [&] { return static_cast<std::uint32_t>(pick(30) == 0 ? vertices + pick(3) : pick(vertices)); };
        klMeshFace face = klTestFace(corner(), corner(), corner());
        if (f > 0 && pick(4) == 0)
            face = g.faces[static_cast<std::size_t>(pick(f))];
        if (f > 0 && pick(6) == 0) {
            // Another face on vertices at the same places as an earlier one's.
            face = g.faces[static_cast<std::size_t>(pick(f))];
            // Moves each corner to the first other vertex at an equal position. A corner without
            // such a twin stays, so the face can also end up as an exact repeat. The range check
            // stands first in the condition to protect the lookup by c.
            for (std::uint32_t& c : face.index)
                for (int v = 0; v < vertices; ++v)
                    if (c < static_cast<std::uint32_t>(vertices) && v != static_cast<int>(c)
                        && g.vertices[static_cast<std::size_t>(v)].position == g.vertices[c].position) {
                        c = static_cast<std::uint32_t>(v);
                        // c has just changed, so going on would search for a twin of the new
                        // vertex.
                        break;
                    }
        }
        g.faces.push_back(face);
    }
    return g;
}

void expectSame(const klTestGeometry& actual, const klTestGeometry& expected)
{
    // The sizes are asserted before the loops because those index both sides by the actual size. A
    // failed assertion leaves this function only; the caller carries on.
    ASSERT_EQ(actual.vertices.size(), expected.vertices.size());
    ASSERT_EQ(actual.faces.size(), expected.faces.size());
    // Comparing bytes lets a NaN match itself and tells -0.0 from 0.0, neither of which a float
    // comparison would do.
    for (std::size_t v = 0; v < actual.vertices.size(); ++v)
        EXPECT_EQ(std::memcmp(&actual.vertices[v], &expected.vertices[v], sizeof(klVertex)), 0)
            << "vertex " << v;
    for (std::size_t f = 0; f < actual.faces.size(); ++f)
        EXPECT_EQ(klTestIndices(actual.faces[f]), klTestIndices(expected.faces[f])) << "face " << f;
}

class MeshCleanup : public klMeshTest { };

// Besides ordinary values these cover both zeros, a negative tolerance, infinity and NaN, where a
// rewritten comparison is most likely to part from the pairwise one.
const float tolerances[]
    = {0.0f, -0.0f, 0.1f, 0.5f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")};

void expectPairwiseResults(const klTestGeometry& geometry, float eps)
{
    const struct {
        const char* name;
        void (klMesh::*run)(float);
        long long (*reference)(klTestGeometry&, float);
        const char* line;
    } cleanups[] = {
        {"weldIdenticalVertices", &klMesh::weldIdenticalVertices, naive::weldVertices,
            "klMesh::weldIdenticalVertices(): welding %lld vertices for this mesh [%s]"},
        {"weldIdenticalFaces", &klMesh::weldIdenticalFaces, naive::weldFaces,
            "klMesh::weldIdenticalFaces(): welding %lld faces for this mesh [%s]"},
        {"removeSeam", &klMesh::removeSeam,
            [](klTestGeometry& g, float e) {
                // This clean-up has no count to check, so -1 only fills the common signature and
                // the null line below skips the log check.
                naive::removeSeam(g, e);
                return -1LL;
            },
            nullptr},
    };
    for (const auto& cleanup : cleanups) {
        SCOPED_TRACE(cleanup.name);
        klTestGeometry expected = geometry;
        // Each clean-up gets a new mesh filled from the untouched geometry, so none sees the
        // result of another.
        auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        klTestFill(*mesh, geometry);
        const long long count = cleanup.reference(expected, eps);
        klTestLog::startWithEveryLevel();
        (mesh->*cleanup.run)(eps);
        expectSame(klTestGeometryOf(*mesh), expected);
        if (cleanup.line != nullptr) {
            char line[256];
            std::snprintf(line, sizeof line, cleanup.line, count, mesh->getName());
            // The line is expected whatever the count, zero included.
            EXPECT_THAT(klTestLog::lines(), Contains(std::string("5 ") + line));
        }
        KL_TRACKED_DELETE(mesh);
    }
}

TEST_F(MeshCleanup, EveryCleanupGivesThePairwiseResultAndCount)
{
    // Seven tolerances with 25 seeds make 175 meshes, and the three clean-ups run on each. The
    // trace names the pair that failed so it can be repeated alone.
    for (const float eps : tolerances)
        for (std::uint32_t seed = 1; seed <= 25; ++seed) {
            SCOPED_TRACE("eps " + std::to_string(eps) + " seed " + std::to_string(seed));
            expectPairwiseResults(randomGeometry(seed, eps), eps);
        }
}

TEST_F(MeshCleanup, CrowdedPositionsGiveThePairwiseResultsToo)
{
    // Hundreds of distinct positions within the tolerance of each other: far more near pairs
    // than vertices.
    std::mt19937 random(7);
    std::vector<klVector4> positions;
    for (int v = 0; v < 500; ++v) {
        // Coordinates run from 0 to 0.00999, so two points are at most about 0.0173 apart. The
        // tolerance 0.02 therefore covers the whole cluster, while 0.005 separates part of its
        // 124750 pairs.
        const auto jitter = [&] { return static_cast<float>(random() % 1000) * 1e-5f; };
        positions.emplace_back(jitter(), jitter(), jitter(), 1.0f);
    }
    std::vector<klMeshFace> faces;
    for (int f = 0; f < 300; ++f)
        faces.push_back(klTestFace(random() % 500, random() % 500, random() % 500));
    klTestGeometry geometry = klTestGeometryOf(positions, faces);
    for (klVertex& v : geometry.vertices)
        v.normal = klVector4(static_cast<float>(random() % 100) / 37.0f, 1.0f, 0.5f, 1.0f);
    for (const float eps : {0.005f, 0.02f})
        expectPairwiseResults(geometry, eps);
}

TEST_F(MeshCleanup, DeletingIsolatedVerticesAndDegenerateFacesMatchesTheirDefinition)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        klTestGeometry expected = randomGeometry(seed, 0.1f);
        klMesh* mesh = makeMesh(expected);
        // Faces go first on both sides, because removing a degenerate face can leave its vertices
        // unused and raise the second count.
        const long long degenerate = naive::deleteDegenerateFaces(expected);
        const long long isolated = naive::deleteIsolatedVertices(expected);
        klTestLog::startWithEveryLevel();
        mesh->deleteDegenerateFaces();
        mesh->deleteIsolatedVertices();
        expectSame(klTestGeometryOf(*mesh), expected);
        const std::string name = mesh->getName();
        // ElementsAre demands exactly these two lines in this order, so any further log output
        // from the two calls fails the test.
        EXPECT_THAT(klTestLog::lines(),
            ElementsAre("5 klMesh::deleteDegenerateFaces(): deleting " + std::to_string(degenerate)
                    + " degenerate faces for this mesh [" + name + "]",
                "5 klMesh::deleteIsolatedVertices(): deleting " + std::to_string(isolated)
                    + " isolated vertices for this mesh [" + name + "]"));
        deleteMesh(mesh);
    }
}

// A cube whose six sides each have their own four vertices.
klTestGeometry cube()
{
    std::vector<klVector4> positions;
    std::vector<klMeshFace> faces;
    for (int side = 0; side < 6; ++side) {
        const int axis = side / 2;
        for (int corner = 0; corner < 4; ++corner) {
            float p[3];
            // Side / 2 picks the fixed axis and the side's parity its sign; the two bits of corner
            // sign the other axes. Side 3, corner 1 has y = -1, z = 1 and x = -1.
            p[axis] = side % 2 == 0 ? 1.0f : -1.0f;
            p[(axis + 1) % 3] = corner & 1 ? 1.0f : -1.0f;
            p[(axis + 2) % 3] = corner & 2 ? 1.0f : -1.0f;
            positions.emplace_back(p[0], p[1], p[2], 1.0f);
        }
        const auto base = static_cast<std::uint32_t>(side * 4);
        // The two triangles share the diagonal from base + 1 to base + 2. Side 2 has base 8 and
        // gives (8, 9, 10) and (10, 9, 11).
        faces.push_back(klTestFace(base, base + 1, base + 2));
        faces.push_back(klTestFace(base + 2, base + 1, base + 3));
    }
    return klTestGeometryOf(positions, faces);
}

TEST_F(MeshCleanup, WeldingACubeOfSeparateSidesLeavesEightCorners)
{
    klMesh* mesh = makeMesh(cube());
    klTestLog::startWithEveryLevel();
    mesh->weldIdenticalVertices(0.0f);
    const klMeshData& data = *mesh->m_pMeshData;
    // Three sides meet at each cube corner, so 24 vertices shrink to 8. No face is lost, since a
    // side's four vertices lie at different places.
    EXPECT_EQ(data.m_numVertices, 8);
    EXPECT_EQ(data.m_numFaces, 12);
    for (int f = 0; f < data.m_numFaces; ++f)
        for (const std::uint32_t corner : data.m_pFaces[f].index)
            EXPECT_LT(corner, 8u);
    const std::string name = mesh->getName();
    // The count is of pairs: 8 corners with 3 pairs each give 24, although only 16 vertices
    // disappear.
    EXPECT_THAT(klTestLog::lines(),
        Contains("5 klMesh::weldIdenticalVertices(): welding 24 vertices for this mesh [" + name + "]"));
    EXPECT_EQ(mesh->getNeedPreprocessingState(), 1);
    EXPECT_EQ(mesh->getComputeBoundingVolumeState(), 1);
    deleteMesh(mesh);
}

TEST_F(MeshCleanup, FacesWeldOnlyWithTheirCornersInTheSameOrder)
{
    const std::vector<klVector4> places = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    std::vector<klVector4> positions = places;
    // Vertices 3, 4 and 5 repeat the places of 0, 1 and 2.
    positions.insert(positions.end(), places.begin(), places.end());
    klMesh* same = makeMesh(klTestGeometryOf(positions, {klTestFace(0, 1, 2), klTestFace(3, 4, 5)}));
    same->weldIdenticalFaces(0.0f);
    EXPECT_EQ(same->getNumberOfFaces(), 1);
    // Corners 4, 5, 3 lie at places 1, 2, 0: the same triangle with the same winding, but the
    // first corners already differ in place, so both faces stay.
    klMesh* rotated = makeMesh(klTestGeometryOf(positions, {klTestFace(0, 1, 2), klTestFace(4, 5, 3)}));
    rotated->weldIdenticalFaces(0.0f);
    EXPECT_EQ(rotated->getNumberOfFaces(), 2);
    deleteMesh(same);
    deleteMesh(rotated);
}

TEST_F(MeshCleanup, DegenerateMeansTwoEqualIndicesNotOnePlace)
{
    const std::vector<klVector4> positions(6, klVector4(1, 1, 1, 1));
    klMesh* mesh = makeMesh(klTestGeometryOf(positions, {klTestFace(0, 0, 5), klTestFace(1, 2, 3)}));
    mesh->deleteDegenerateFaces();
    ASSERT_EQ(mesh->getNumberOfFaces(), 1);
    // The face keeps its indices because deleting faces does not renumber vertices, even though
    // vertices 0, 4 and 5 are now unused.
    EXPECT_THAT(klTestIndices(mesh->m_pMeshData->m_pFaces[0]), ElementsAre(1u, 2u, 3u));
    deleteMesh(mesh);
}

TEST_F(MeshCleanup, DataKeptPerVertexFollowsTheVerticesThatStay)
{
    // Vertices 1 and 3 are unused.
    const std::vector<klVector4> positions
        = {{0, 0, 0, 1}, {9, 9, 9, 1}, {1, 0, 0, 1}, {8, 8, 8, 1}, {0, 1, 0, 1}};
    klMesh* mesh = makeMesh(klTestGeometryOf(positions, {klTestFace(0, 2, 4)}));
    mesh->update();
    mesh->pushVerticesList(KL_MESH_BACKUP_WHOLE_VERTEX);
    mesh->sortVerticesAlongAxis(KL_MESH_SORT_ALONG_X);
    mesh->setDeformationParams(0.1f, 1.0f, 0);
    mesh->setDoMeshDeformationState(1);
    mesh->_preProcessDeformation();
    klMeshData& data = *mesh->m_pMeshData;
    // These two arrays are planted directly in the record so that the test can see them dropped.
    // They come from the tracked heap because the record is expected to release them.
    data.m_pAmbientOcclusionTerms = static_cast<klVertexAmbientOcclusionTerm*>(KL_HEAP_ALLOC(5 * 32));
    data.m_pShadowVolumeWeldedPositions = KL_TRACKED_NEW_ARRAY(klVector4, 5);

    mesh->deleteIsolatedVertices();
    ASSERT_EQ(data.m_numVertices, 3);
    // Vertices 2 and 4 have moved down to 1 and 2, and the saved vertices below must have moved
    // the same way.
    EXPECT_THAT(klTestIndices(data.m_pFaces[0]), ElementsAre(0u, 1u, 2u));
    ASSERT_NE(data.m_pSavedVertices, nullptr);
    EXPECT_EQ(data.m_pSavedVertices[1].position, klVector4(1, 0, 0, 1));
    EXPECT_EQ(data.m_pSavedVertices[2].position, klVector4(0, 1, 0, 1));
    ASSERT_EQ(mesh->getNumberOfSortedVertices(), 3);
    // The list holds pointers, so it has to lead into the current vertex array. The largest x
    // comes first.
    EXPECT_EQ(mesh->getSortedVerticesList()[0], &data.m_pVertices[1]);
    // Both remaining vertices have x = 0, so their order within the sorted list is left open.
    EXPECT_THAT(
        (std::vector<klVertex*>(mesh->getSortedVerticesList() + 1, mesh->getSortedVerticesList() + 3)),
        testing::UnorderedElementsAre(&data.m_pVertices[0], &data.m_pVertices[2]));
    EXPECT_EQ(data.m_pAmbientOcclusionTerms, nullptr);
    EXPECT_EQ(data.m_pShadowVolumeWeldedPositions, nullptr);
    for (int e = 0; e < data.m_numEdges; ++e)
        EXPECT_LT(data.m_pEdges[e].index[1], 3u);

    // The wave is prepared again for the vertices that stayed, and moves only them.
    mesh->update();
    mesh->_preProcessDeformation();
    mesh->_processDeformation();
    // The vertex rests at x = 1 and may move by 0.1, the first deformation parameter; the small
    // extra leaves room for rounding.
    EXPECT_NEAR(data.m_pVertices[1].position.x, 1.0f, 0.1f + 1e-6f);
    deleteMesh(mesh);
}

TEST_F(MeshCleanup, SubsetsKeepTheirFacesWhenDegenerateOnesGo)
{
    const std::vector<klVector4> positions = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
    klMesh* mesh = makeMesh(klTestGeometryOf(positions,
        {klTestFace(0, 1, 2), klTestFace(1, 1, 2), klTestFace(1, 3, 2), klTestFace(2, 2, 2),
            klTestFace(0, 3, 2)}));
    mesh->update();
    klMeshData& data = *mesh->m_pMeshData;
    // Checked before the clean-up, so that the shrunken range below is known to belong to the one
    // subset that covered all five faces.
    ASSERT_EQ(data.m_numSubsets, 1);
    mesh->deleteDegenerateFaces();
    EXPECT_EQ(data.m_numFaces, 3);
    EXPECT_EQ(data.m_pSubsets[0].m_startFace, 0);
    // Faces (1, 1, 2) and (2, 2, 2) go, and the range shrinks from 5 to 3. The edges checked below
    // are three per remaining face.
    EXPECT_EQ(data.m_pSubsets[0].m_numFaces, 3);
    EXPECT_EQ(data.m_pSubsets[0].m_pFirstFace, data.m_pFaces);
    ASSERT_NE(data.m_pFaceAttributsList, nullptr);
    EXPECT_EQ(data.m_numEdges, 9);
    mesh->update();
    EXPECT_EQ(mesh->getNumberOfFaces(), 3);
    deleteMesh(mesh);
}

TEST_F(MeshCleanup, ASharedRecordIsNeverCleanedUp)
{
    klMesh* source = makeMesh(cube());
    source->setCloningMode(KL_MESH_CLONE_SHARED);
    auto* clone = static_cast<klMesh*>(source->clone());
    clone->weldIdenticalVertices(0.0f);
    clone->deleteIsolatedVertices();
    clone->removeSeam(1.0f);
    // Welding an unshared cube would leave 8 vertices, so 24 shows that calls through the clone
    // did not reach the common record.
    EXPECT_EQ(source->getNumberOfVertices(), 24);
    EXPECT_EQ(source->m_pMeshData->m_pVertices[0].normal, klVector4());
    deleteMesh(clone);
    deleteMesh(source);
}

} // namespace
