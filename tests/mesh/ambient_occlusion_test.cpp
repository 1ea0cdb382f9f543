/*
 * Checks the ambient occlusion of meshes, from the triangle hierarchy that answers ray queries up
 * to the per-vertex terms and the seam removal that follows. Hierarchy answers are compared with a
 * plain loop over the triangles, while the terms are checked on shapes whose result is known in
 * advance: a convex box, a triangle enclosed by a box, and lone triangles. Meshes are built by
 * small geometry helpers and handed to the fixture, which deletes them at the end of a test.
 * Further tests compare single and multi-threaded runs and read the progress text from captured
 * standard output.
 */
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/math/kl_math.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/mesh/kl_mesh_ambient_occlusion.h>
#include <kelvane/mesh/kl_triangle_bvh.h>
#include <kelvane/mesh/procedural/kl_mesh_torus.h>
#include <kelvane/platform/kl_random.h>
#include <mesh/mesh_fixture.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// A cube of half-size `h` about `centre`, its faces wound to face outwards.
klTestGeometry cube(float h, klVector4 centre = klVector4())
{
    // The bits of the corner index choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner
    // 5 (binary 101) is therefore at +h, -h, +h from the centre. The face list below depends on
    // this numbering.
    std::vector<klVector4> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(centre.x + ((i & 1) != 0 ? h : -h), centre.y + ((i & 2) != 0 ? h : -h),
            centre.z + ((i & 4) != 0 ? h : -h), 1.0f);
    return klTestGeometryOf(corners,
        {klTestFace(0, 2, 3), klTestFace(0, 3, 1), klTestFace(4, 5, 7), klTestFace(4, 7, 6),
            klTestFace(0, 1, 5), klTestFace(0, 5, 4), klTestFace(2, 6, 7), klTestFace(2, 7, 3),
            klTestFace(0, 4, 6), klTestFace(0, 6, 2), klTestFace(1, 3, 7), klTestFace(1, 7, 5)});
}

// `n` separate triangles facing +z along the x axis.
klTestGeometry strip(int n)
{
    // Triangle i starts at x = 3i and is one unit wide, leaving a gap of two before the next. No
    // vertices are shared, so vertex v belongs to face v / 3 and its term comes from that face
    // alone.
    std::vector<klVector4> points;
    std::vector<klMeshFace> faces;
    for (int i = 0; i < n; ++i) {
        const auto x = static_cast<float>(3 * i);
        points.emplace_back(x, 0.0f, 0.0f, 1.0f);
        points.emplace_back(x + 1.0f, 0.0f, 0.0f, 1.0f);
        points.emplace_back(x, 1.0f, 0.0f, 1.0f);
        const auto v = static_cast<std::uint32_t>(3 * i);
        faces.push_back(klTestFace(v, v + 1, v + 2));
    }
    return klTestGeometryOf(points, faces);
}

// Refers straight into the mesh's term array without a range check, so initAmbientOcclusionTerm
// has to run first. A later run changes what the reference shows.
const klVertexAmbientOcclusionTerm& termOf(const klMesh& mesh, int v)
{
    return mesh.m_pMeshData->m_pAmbientOcclusionTerms[v];
}

// Counts matches that do not overlap, as the search resumes after the whole of the last match. The
// part must not be empty, or the search would never advance.
int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Owns the meshes a test creates. own() records a mesh and returns the same pointer, so creation
// and registration fit in one expression, and a test that stops at a failed ASSERT still has its
// meshes deleted.
class klAmbientOcclusionTest : public klMeshTest {
protected:
    void TearDown() override
    {
        // Meshes go before the base class tears down, while whatever it set up for them still
        // exists.
        for (klMesh* mesh : owned)
            deleteMesh(mesh);
        klMeshTest::TearDown();
    }
    klMesh* own(klMesh* mesh)
    {
        owned.push_back(mesh);
        return mesh;
    }
    klMesh* meshOf(const klTestGeometry& geometry)
    {
        klMesh* mesh = own(makeMesh(geometry));
        mesh->computeVerticesNormals();
        return mesh;
    }
    klMeshTorus* torus(int precision)
    {
        auto* t
            = static_cast<klMeshTorus*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH_TORUS"));
        own(t);
        t->setPrecision(precision);
        t->update();
        return t;
    }
    // Standard output of `run`.
    template <class Run> static std::string stdoutOf(Run run)
    {
        // GoogleTest allows one capture of standard output at a time, so run must not call
        // stdoutOf itself. Failure messages printed inside run land in the returned text instead
        // of the test log.
        testing::internal::CaptureStdout();
        run();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    std::vector<klMesh*> owned;
};

} // namespace

// The hierarchy only spares tests: its answer is the one of testing every triangle.
TEST_F(klAmbientOcclusionTest, HierarchyHitsAreThoseOfTestingEveryTriangle)
{
    // The fixed seed repeats the same soup and rays on each run, so the ray number in a failure
    // message can be found again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    const auto point
        = [&]() { return klVector4(coordinate(random), coordinate(random), coordinate(random), 1.0f); };
    const struct {
        const char* name;
        int triangles;
    } cases[] = {{"one triangle", 1}, {"a handful", 5}, {"a leaf's worth and more", 9}, {"a soup", 200}};
    for (const auto& [name, triangles] : cases) {
        SCOPED_TRACE(name);
        std::vector<std::array<klVector4, 3>> soup;
        klTriangleBVH bvh;
        for (int i = 0; i < triangles; ++i) {
            soup.push_back({point(), point(), point()});
            bvh.addTriangle(soup.back()[0], soup.back()[1], soup.back()[2], i);
        }
        bvh.build();
        int hits = 0;
        for (int ray = 0; ray < 4000; ++ray) {
            const klVector4 origin = point();
            klVector4 dir = point();
            dir.normalize();
            // Cycles through no skip and then each triangle in turn: with 5 triangles the values
            // run -1, 0, 1, 2, 3, 4. With one triangle, every second ray skips the whole soup and
            // must report no hit.
            const int skip = ray % (triangles + 1) - 1; // -1 skips nothing
            bool naive = false;
            // The loop may stop at the first hit because anyHit only tells whether something is
            // hit, not what or where. Requiring t > 0 drops triangles behind the origin.
            for (int i = 0; i < triangles && !naive; ++i) {
                float t = 0.0f;
                naive = i != skip
                    && klMathTools::doesRayIntersectTriangle(
                           &origin, &dir, &soup[i][0], &soup[i][1], &soup[i][2], &t)
                        == 1
                    && t > 0.0f;
            }
            ASSERT_EQ(bvh.anyHit(origin, dir, skip), naive) << "ray " << ray;
            hits += naive ? 1 : 0;
        }
        // Guards against an empty success, where both sides agree merely because no ray hits
        // anything.
        EXPECT_GT(hits, 0);
    }
}

TEST_F(klAmbientOcclusionTest, HierarchyOverAMeshMatchesTheOccluderTest)
{
    // Rays from inside and outside a torus, against every face one by one.
    klMeshTorus* t = torus(8);
    // Moving the torus makes its transform differ from the identity, so triangles left in mesh
    // space would give wrong answers against the world-space rays.
    t->getTripod()->setRelativePosition(3.0f, -2.0f, 5.0f);
    klTriangleBVH bvh;
    const klMatrix4& toWorld = *t->getTripod()->getAbsoluteTransform();
    const klMeshData& data = *t->m_pMeshData;
    for (int f = 0; f < data.m_numFaces; ++f) {
        const klMeshFace& face = data.m_pFaces[f];
        // All triangles share the id -1 and the query below skips -2, so no triangle is passed
        // over.
        bvh.addTriangle(toWorld * data.m_pVertices[face.index[0]].position,
            toWorld * data.m_pVertices[face.index[1]].position,
            toWorld * data.m_pVertices[face.index[2]].position, -1);
    }
    bvh.build();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
    for (int ray = 0; ray < 3000; ++ray) {
        const klVector4 origin(coordinate(random), coordinate(random) * 0.3f, coordinate(random), 1.0f);
        klVector4 dir(coordinate(random), coordinate(random), coordinate(random), 0.0f);
        dir.normalize();
        int hits = 0;
        // The reference answer for the whole mesh. The counter starts at zero for each ray, and
        // the comparison below expects exactly 1 on a hit, however many faces the ray crosses.
        t->_processAmbientOcclusionRayCasting(t, &origin, &dir, &hits);
        ASSERT_EQ(bvh.anyHit(origin, dir, -2), hits == 1) << "ray " << ray;
    }
    // Rays from the face centres, as the occlusion casts them: the triangles beside the origin
    // are met at grazing distances, and only the ray's own face is passed over.
    klTriangleBVH own;
    for (int f = 0; f < data.m_numFaces; ++f) {
        const klMeshFace& face = data.m_pFaces[f];
        // Here the id is the face number, which lets the query leave out the face the ray starts
        // on.
        own.addTriangle(toWorld * data.m_pVertices[face.index[0]].position,
            toWorld * data.m_pVertices[face.index[1]].position,
            toWorld * data.m_pVertices[face.index[2]].position, f);
    }
    own.build();
    int blocked = 0;
    for (int f = 0; f < data.m_numFaces; ++f) {
        klVector4 centre;
        // The centre comes back in mesh space and must be transformed before it can serve as a
        // world-space origin.
        t->getFaceCenterPosition(f, &centre);
        const klVector4 origin = toWorld * centre;
        for (int ray = 0; ray < 40; ++ray) {
            klVector4 dir(coordinate(random), coordinate(random), coordinate(random), 0.0f);
            dir.normalize();
            bool naive = false;
            for (int j = 0; j < data.m_numFaces && !naive; ++j) {
                const klMeshFace& face = data.m_pFaces[j];
                const klVector4 a = toWorld * data.m_pVertices[face.index[0]].position;
                const klVector4 b = toWorld * data.m_pVertices[face.index[1]].position;
                const klVector4 c = toWorld * data.m_pVertices[face.index[2]].position;
                float distance = 0.0f;
                naive = j != f
                    && klMathTools::doesRayIntersectTriangle(&origin, &dir, &a, &b, &c, &distance) == 1
                    && distance > 0.0f;
            }
            ASSERT_EQ(own.anyHit(origin, dir, f), naive) << "face " << f << " ray " << ray;
            blocked += naive ? 1 : 0;
        }
    }
    EXPECT_GT(blocked, 0);
}

TEST_F(klAmbientOcclusionTest, FaceNormalAndCentre)
{
    klMesh* mesh = meshOf(cube(1.0f));
    klVector4 centre;
    // With corners 4 (-1, -1, 1), 5 (1, -1, 1) and 7 (1, 1, 1), the mean is x = 1/3, y = -1/3, z =
    // 1.
    mesh->getFaceCenterPosition(2, &centre); // corners 4, 5, 7 on z = 1
    EXPECT_FLOAT_EQ(centre.x, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(centre.y, -1.0f / 3.0f);
    EXPECT_FLOAT_EQ(centre.z, 1.0f);
    EXPECT_EQ(mesh->getFaceNormal(2), &mesh->m_pMeshData->m_pFaceNormals[2]);
    EXPECT_FLOAT_EQ(mesh->getFaceNormal(2)->z, 1.0f);
    // The twelve faces are numbered 0 to 11, so these are the nearest invalid indices on either
    // side. The centre is filled with fives first to prove that the call resets it rather than
    // leaving it alone.
    for (const int outside : {-1, 12}) {
        EXPECT_EQ(mesh->getFaceNormal(outside), nullptr);
        centre.set(5.0f, 5.0f, 5.0f, 5.0f);
        mesh->getFaceCenterPosition(outside, &centre);
        EXPECT_EQ(centre, klVector4(0.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(centre.w, 1.0f);
    }
}

TEST_F(klAmbientOcclusionTest, ClosedConvexMeshIsOpenEverywhere)
{
    // No face of a convex shape can see another, so every ray escapes whatever its direction, and
    // the result is exact for one thread or several. Note the sense of m_occlusion: 1 means fully
    // open and 0 fully blocked.
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        klMesh* mesh = meshOf(cube(2.0f));
        mesh->getTripod()->setRelativePosition(40.0f, 0.0f, -7.0f);
        mesh->initAmbientOcclusionTerm(32, threads, nullptr, nullptr);
        for (int v = 0; v < 8; ++v) {
            EXPECT_EQ(termOf(*mesh, v).m_occlusion, 1.0f);
            EXPECT_EQ(termOf(*mesh, v).m_bentNormal.w, 1.0f);
            EXPECT_NEAR(termOf(*mesh, v).m_bentNormal.magnitude(), 1.0f, 1e-5f);
            // The corner's bent normal points out of the cube, along its diagonal.
            const klVector4& p = mesh->m_pMeshData->m_pVertices[v].position;
            EXPECT_GT(termOf(*mesh, v).m_bentNormal.dot(p), 0.0f);
            // The result is also stored in the vertex itself: the bent normal goes into x, y, z of
            // lightVector and the occlusion term into w.
            const klVector4& light = mesh->m_pMeshData->m_pVertices[v].lightVector;
            EXPECT_EQ(light, termOf(*mesh, v).m_bentNormal);
            EXPECT_EQ(light.w, 1.0f);
        }
    }
}

TEST_F(klAmbientOcclusionTest, FaceInsideAnOccluderIsBlocked)
{
    // One triangle inside a closed box: every ray of it meets the box.
    klMesh* inner = meshOf(strip(1));
    klMesh* box = meshOf(cube(10.0f));
    // The box now spans -9.5 to 10.5 in x and y and -10 to 10 in z, which encloses the triangle.
    // Its faces point outwards, so the rays meet them from behind, and such hits must count as
    // blocking.
    box->getTripod()->setRelativePosition(0.5f, 0.5f, 0.0f);
    klLinkedList occluders;
    occluders.addNode(inner); // the mesh itself is passed over
    occluders.addNode(box);
    inner->initAmbientOcclusionTerm(40, 1, &occluders, nullptr);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(termOf(*inner, v).m_occlusion, 0.0f);
        EXPECT_EQ(termOf(*inner, v).m_bentNormal, klVector4(0.0f, 0.0f, 0.0f, 1.0f));
    }
    // The same triangle beside the box sees the whole hemisphere.
    inner->getTripod()->setRelativePosition(0.0f, 0.0f, 100.0f);
    inner->initAmbientOcclusionTerm(40, 1, &occluders, nullptr);
    EXPECT_EQ(termOf(*inner, 0).m_occlusion, 1.0f);
    EXPECT_GT(termOf(*inner, 0).m_bentNormal.z, 0.9f);

    int hits = 0;
    const klVector4 origin(0.3f, 0.3f, 0.0f, 1.0f);
    const klVector4 up(0.0f, 0.0f, 1.0f, 0.0f);
    // Straight up from inside, the ray leaves through the box's top at z = 10.
    inner->_processAmbientOcclusionRayCasting(box, &origin, &up, &hits);
    EXPECT_EQ(hits, 1);
}

TEST_F(klAmbientOcclusionTest, TermsDoNotDependOnWhereTheMeshStands)
{
    // A torus hides much of itself; moving it far from the origin must change nothing but noise.
    klMeshTorus* t = torus(12);
    // Seeding identically before both single-threaded runs makes them draw the same rays, so the
    // position of the mesh is the one thing that differs.
    klSRand(5);
    t->initAmbientOcclusionTerm(48, 1, nullptr, nullptr);
    const int count = t->getNumberOfVertices();
    // Copied out because the second run replaces the terms held by the mesh.
    std::vector<klVertexAmbientOcclusionTerm> atOrigin(
        t->m_pMeshData->m_pAmbientOcclusionTerms, t->m_pMeshData->m_pAmbientOcclusionTerms + count);
    float least = 1.0f;
    for (const auto& term : atOrigin)
        least = std::min(least, term.m_occlusion);
    EXPECT_LT(least, 0.8f); // the inner side is shaded

    t->getTripod()->setRelativePosition(900.0f, -400.0f, 250.0f);
    klSRand(5);
    t->initAmbientOcclusionTerm(48, 1, nullptr, nullptr);
    // One ray that rounds the other way is 1/48, about 0.021, of a face's result. That alone
    // exceeds the limit below, which holds because a vertex combines several faces and takes a
    // share of it.
    float largest = 0.0f;
    for (int v = 0; v < count; ++v)
        largest = std::max(largest, std::fabs(termOf(*t, v).m_occlusion - atOrigin[v].m_occlusion));
    // The same rays meet the same triangles: only a grazing ray may round the other way.
    EXPECT_LE(largest, 0.01f);
}

TEST_F(klAmbientOcclusionTest, UnusedVertexAndNoRaysGiveNoNaN)
{
    klTestGeometry g = strip(2);
    // The two triangles use vertices 0 to 5, so this one gets index 6 and has no face to take a
    // result from.
    g.vertices.emplace_back(); // no face uses it
    const struct {
        const char* name;
        int rays;
    } cases[] = {{"rays", 16}, {"no ray", 0}, {"a negative count", -3}};
    for (const auto& [name, rays] : cases) {
        SCOPED_TRACE(name);
        klMesh* mesh = meshOf(g);
        mesh->initAmbientOcclusionTerm(rays, 1, nullptr, nullptr);
        for (int v = 0; v < 7; ++v) {
            const klVertexAmbientOcclusionTerm& term = termOf(*mesh, v);
            EXPECT_FALSE(std::isnan(term.m_occlusion) || std::isnan(term.m_bentNormal.x)) << v;
            // With no rays, or no face around the vertex, a plain average would be 0 / 0. Such
            // vertices count as fully open instead.
            EXPECT_EQ(term.m_occlusion, 1.0f) << v;
        }
        EXPECT_EQ(termOf(*mesh, 6).m_bentNormal, klVector4(0.0f, 0.0f, 0.0f, 1.0f));
    }
    // A face normal without a direction takes any ray rather than redrawing for ever.
    klMesh* mesh = meshOf(g);
    // Written after meshOf, since computing the normals there would replace it. Comparisons with
    // NaN are false, so a test for the right side of the face can never succeed for this normal.
    mesh->m_pMeshData->m_pFaceNormals[0].set(NAN, 0.0f, 0.0f, 0.0f);
    mesh->initAmbientOcclusionTerm(16, 1, nullptr, nullptr);
    EXPECT_FALSE(std::isnan(termOf(*mesh, 0).m_occlusion));
}

TEST_F(klAmbientOcclusionTest, ProgressOnTheCallingThread)
{
    klMesh* mesh = meshOf(strip(45));
    mesh->setName("strip");
    klMeshProgressBarData progress;
    const std::string out = stdoutOf([&]() { mesh->initAmbientOcclusionTerm(2, 1, nullptr, &progress); });
    // A dot after each 20 faces counted since the last, the first at the 21st face.
    EXPECT_EQ(out, "..\nMesh [strip] done - Mesh index = 1\n");
    // Both counters begin at zero in a fresh record: faces are added one by one, and the mesh
    // index goes up once when the mesh is done.
    EXPECT_EQ(progress.m_processedFaces.load(), 45);
    EXPECT_EQ(progress.m_meshIndex.load(), 1);

    // Without a progress record nothing is printed, and a thread count of 0 is accepted.
    EXPECT_EQ(stdoutOf([&]() { mesh->initAmbientOcclusionTerm(2, 0, nullptr, nullptr); }), "");
}

TEST_F(klAmbientOcclusionTest, ThreadedRangesCoverEveryFaceOnce)
{
    // Ranges have equal length, rounded up, and inclusive ends. Ten faces on 4 threads give 3 per
    // thread, so the last range ends at 11 although the last face is 9; three faces on 4 threads
    // leave the fourth range entirely past the end. Workers must stop at the real last face.
    const struct {
        int faces;
        int threads;
        std::vector<std::string> ranges;
    } cases[] = {
        {10, 4, {"0 - end face=2", "3 - end face=5", "6 - end face=8", "9 - end face=11"}},
        {3, 4, {"0 - end face=0", "1 - end face=1", "2 - end face=2", "3 - end face=3"}},
    };
    for (const auto& [faces, threads, ranges] : cases) {
        SCOPED_TRACE(faces);
        klMesh* mesh = meshOf(strip(faces));
        klMeshProgressBarData progress;
        // A plain int for the lambda to capture, as not every compiler accepts capturing a
        // structured binding.
        const int workers = threads;
        const std::string out
            = stdoutOf([&]() { mesh->initAmbientOcclusionTerm(8, workers, nullptr, &progress); });
        for (const std::string& range : ranges) {
            // The newlines on both sides force a whole-line match, so an end face of 2 cannot
            // match 20. They also require each message to come out in one piece while several
            // threads print.
            EXPECT_EQ(countOf(out, "\nSTART Ray casting - start face=" + range + "\n"), 1) << range;
            EXPECT_EQ(countOf(out, "\nEND Ray casting - start face=" + range + "\n"), 1) << range;
        }
        EXPECT_EQ(countOf(out, "\nWaiting for threads..."), 1);
        // Equality shows that no face is skipped or counted twice, and that the excess at the end
        // of the ranges adds nothing.
        EXPECT_EQ(progress.m_processedFaces.load(), faces);
        // Lone triangles facing +z see the whole hemisphere.
        for (int v = 0; v < 3 * faces; ++v)
            EXPECT_EQ(termOf(*mesh, v).m_occlusion, 1.0f) << v;
    }
}

TEST_F(klAmbientOcclusionTest, ThreadedRunAgreesWithOneThreadAndStopsAt64Threads)
{
    klMeshTorus* t = torus(10); // 200 faces
    t->initAmbientOcclusionTerm(64, 1, nullptr, nullptr);
    const int count = t->getNumberOfVertices();
    std::vector<float> single;
    for (int v = 0; v < count; ++v)
        single.push_back(termOf(*t, v).m_occlusion);

    klMeshProgressBarData progress;
    // Asks for more threads than the limit. The count of START lines shows how many workers really
    // ran, and the face count shows that the lower number still covers the whole mesh.
    const std::string out = stdoutOf([&]() { t->initAmbientOcclusionTerm(64, 100, nullptr, &progress); });
    EXPECT_EQ(countOf(out, "START Ray casting"), KL_AMBIENT_OCCLUSION_MAX_THREADS);
    EXPECT_EQ(progress.m_processedFaces.load(), t->getNumberOfFaces());
    // The generator is not reseeded and the work is split differently, so the two runs need not
    // cast the same rays. Single vertices may differ by sampling noise, hence the mean over all
    // vertices instead of the largest difference.
    float meanDifference = 0.0f;
    for (int v = 0; v < count; ++v)
        meanDifference += std::fabs(termOf(*t, v).m_occlusion - single[v]) / static_cast<float>(count);
    EXPECT_LT(meanDifference, 0.05f);
}

TEST_F(klAmbientOcclusionTest, ThreadedWorkerOfAHandMadeRecord)
{
    EXPECT_EQ(klMesh::_ambientOcclusionRayCastingThreadProc(nullptr), 0u);
    // Without the shared blockers the worker makes its own.
    klMesh* mesh = meshOf(strip(3));
    const klMatrix4 identity;
    std::vector<klVector4> bent(3);
    // The -1 marks entries the worker has not written, which tells an untouched face from one with
    // no open rays.
    std::vector<int> open(3, -1);
    klAmbientOcclusionThreadData job;
    // Starting at 1 must leave face 0 alone, and the inclusive end of 5 lies past the last face,
    // 2. Results are stored by face number, not relative to the start, so the arrays need one
    // entry per face of the mesh.
    job.m_startFace = 1;
    job.m_endFace = 5;
    job.m_pMesh = mesh;
    // The record holds pointers only: the matrix and both result vectors must outlive the worker's
    // call.
    job.m_pPositionMatrix = &identity;
    job.m_pNormalMatrix = &identity;
    job.m_pFaceBentNormals = bent.data();
    job.m_pFaceUnoccludedRays = open.data();
    job.m_numRays = 10;
    // The captured text is dropped; capturing just keeps the worker's messages out of the test
    // output.
    stdoutOf([&]() { EXPECT_EQ(klMesh::_ambientOcclusionRayCastingThreadProc(&job), 0u); });
    EXPECT_EQ(job.m_done, 1);
    EXPECT_THAT(open, testing::ElementsAre(-1, 10, 10));
    EXPECT_GT(bent[1].z, 0.9f);
}

TEST_F(klAmbientOcclusionTest, RemoveSeamAveragesTheBentNormals)
{
    // Two triangles meeting at a seam of two vertices each.
    klMesh* mesh
        = meshOf(klTestGeometryOf({klVector4(0, 0, 0, 1), klVector4(1, 0, 0, 1), klVector4(0, 1, 0, 1),
                                      klVector4(0, 0, 0, 1), klVector4(0, 1, 0, 1), klVector4(-1, 0, 0, 1)},
            {klTestFace(0, 1, 2), klTestFace(3, 4, 5)}));
    // Run to have the term array in place; the values that matter are then overwritten by hand.
    // Vertices 0 and 3 share the position (0, 0, 0), so they form one side of the seam.
    mesh->initAmbientOcclusionTerm(4, 1, nullptr, nullptr);
    klVertexAmbientOcclusionTerm* terms = mesh->m_pMeshData->m_pAmbientOcclusionTerms;
    terms[0] = {klVector4(1.0f, 0.0f, 0.0f, 1.0f), 0.5f};
    terms[3] = {klVector4(0.0f, 1.0f, 0.0f, 1.0f), 0.25f};
    mesh->removeSeam(0.001f);
    // The sum of (1, 0, 0) and (0, 1, 0) is (1, 1, 0), which has length sqrt(2) and normalizes to
    // sqrt(0.5), about 0.7071, in x and y.
    const float half = std::sqrt(0.5f);
    for (const int v : {0, 3}) {
        EXPECT_NEAR(terms[v].m_bentNormal.x, half, 1e-6f);
        EXPECT_NEAR(terms[v].m_bentNormal.y, half, 1e-6f);
        EXPECT_EQ(mesh->m_pMeshData->m_pVertices[v].lightVector.x, terms[v].m_bentNormal.x);
    }
    // Only the directions are merged. Each vertex keeps its own occlusion term in w, 0.5 and 0.25,
    // rather than the mean of 0.375.
    EXPECT_EQ(mesh->m_pMeshData->m_pVertices[0].lightVector.w, 0.5f);
    EXPECT_EQ(mesh->m_pMeshData->m_pVertices[3].lightVector.w, 0.25f);
}
