/*
 * Checks klMesh from its creation to its release: preprocessing, material subsets, normals, edges,
 * wave deformation, clearing and cloning. A test makes a mesh through the fixture, gives its
 * record hand-made arrays with fill() or fillStrip(), sets flags or materials, then calls update()
 * or a single step such as preProcess() and reads the record back. Three other sources serve as
 * evidence: the calls recorded by `core`, the lines in klTestLog, and the heap's byte count. The
 * first two hold earlier activity as well, so they are reset just before the step under test.
 * Materials live in one shared manager and are tied to faces by id.
 */
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <mesh/mesh_fixture.h>
#include <support/log_lines.h>
#include <support/recording_core.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

using Face = std::array<std::uint32_t, 3>;

// Gives `mesh` fresh vertices at `positions` and the faces `faces`, made as a host makes them.
void fill(klMesh& mesh, const std::vector<klVector4>& positions, const std::vector<Face>& faces)
{
    // The array pointers are overwritten without freeing what they held, so a mesh that already
    // has geometry must be cleared or given a new record before it is filled again. The arrays
    // come from the tracked allocator because the mesh releases them later and the heap checks
    // count them.
    klMeshData& data = *mesh.m_pMeshData;
    data.m_numVertices = static_cast<int>(positions.size());
    data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, data.m_numVertices);
    for (std::size_t v = 0; v < positions.size(); ++v)
        data.m_pVertices[v].position = positions[v];
    data.m_numFaces = static_cast<int>(faces.size());
    data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, data.m_numFaces);
    for (std::size_t f = 0; f < faces.size(); ++f)
        data.m_pFaces[f] = klMeshFace {{faces[f][0], faces[f][1], faces[f][2]}};
}

// A strip of `n` triangles along x: faces (2k, 2k+1, 2k+2) over a zigzag of points.
void fillStrip(klMesh& mesh, int n)
{
    // A strip shares two points between neighbouring faces, so n faces need n + 2 points: n = 4
    // gives points 0 to 5, with y going 0, 1, 0, 1, 0, 1.
    std::vector<klVector4> points;
    for (int k = 0; k < n + 2; ++k)
        points.emplace_back(static_cast<float>(k), static_cast<float>(k % 2), 0.0f, 1.0f);
    std::vector<Face> faces;
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<std::uint32_t>(k);
        // Face k uses points k, k+1 and k+2. Odd faces swap the first two so that the whole strip
        // keeps one winding: face 0 is (0, 1, 2) and face 1 is (2, 1, 3), and both normals point
        // along -z. Without the swap neighbouring normals would cancel out.
        faces.push_back(k % 2 == 0 ? Face {i, i + 1, i + 2} : Face {i + 1, i, i + 2});
    }
    fill(mesh, points, faces);
}

// Needs the faces to be in place already, since the list is sized by m_numFaces, and `ids` must
// not be longer than that.
void giveAttributes(klMesh& mesh, const std::vector<int>& ids)
{
    klMeshData& data = *mesh.m_pMeshData;
    data.m_pFaceAttributsList = KL_TRACKED_NEW_ARRAY(klFaceAttributs, data.m_numFaces);
    for (std::size_t f = 0; f < ids.size(); ++f)
        data.m_pFaceAttributsList[f].materialId = ids[f];
}

// Returns a copy of the indices, so a face read before preprocessing can still be compared after
// the faces have been put in a new order.
Face faceOf(const klMesh& mesh, int f)
{
    const klMeshFace& face = mesh.m_pMeshData->m_pFaces[f];
    return {face.index[0], face.index[1], face.index[2]};
}

// Reads the attribute list without a null check. A test that gave no list may call this only after
// preprocessing, which makes one.
int materialOf(const klMesh& mesh, int f)
{
    return mesh.m_pMeshData->m_pFaceAttributsList[f].materialId;
}

klMaterialManager& materials()
{
    return *klMaterialManager::getInstance();
}

// Returns the id that giveAttributes() and the subset checks work with. The tests rely on opacity
// 1.0 counting as opaque and on smaller values, such as 0.8, counting as transparent.
int makeMaterial(const char* name, float opacity)
{
    const int id = materials().createMaterial(name);
    materials().getMaterial(id)->setOpacity(opacity);
    return id;
}

// The unit normal of the triangle (a, b, c) by the right-hand rule, in double precision.
klVector4 unitNormal(const klVector4& a, const klVector4& b, const klVector4& c)
{
    // The differences are taken in double because the cross product multiplies two edges: edges of
    // 0.0001 give a length near 0.00000001, which is then used as a divisor.
    const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Divides by the length unchecked, so the three points must not be in line. The w of 1 matches
    // how the mesh stores its normals.
    return klVector4(float(n[0] / length), float(n[1] / length), float(n[2] / length), 1.0f);
}

// Allows for rounding in x, y and z, but w is stored rather than computed and has to be exactly 1.
void expectNear(const klVector4& actual, const klVector4& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    EXPECT_EQ(actual.w, 1.0f);
}

// One material subset as a test expects it.
struct ExpectedSubset {
    // `start` and `count` are in faces, not indices. `opaque` is 1 or 0, and `material` is the
    // material id the subset must carry.
    int start, count, opaque, material;
};

// Compares the subsets in order and checks that each first-face pointer agrees with its start
// index, so a subset still pointing into an older face array fails.
void expectSubsets(const klMesh& mesh, const std::vector<ExpectedSubset>& expected)
{
    const klMeshData& data = *mesh.m_pMeshData;
    // Guards the indexing below. A failed ASSERT leaves this helper only; the calling test carries
    // on with its own checks.
    ASSERT_EQ(data.m_numSubsets, static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const klMeshSubset& s = data.m_pSubsets[i];
        EXPECT_EQ(s.m_startFace, expected[i].start);
        EXPECT_EQ(s.m_pFirstFace, data.m_pFaces + expected[i].start);
        EXPECT_EQ(s.m_numFaces, expected[i].count);
        EXPECT_EQ(s.m_opaque, expected[i].opaque);
        EXPECT_EQ(s.m_materialId, expected[i].material);
    }
}

// Adds nothing to klMeshTest; it gives the suite the name under which the tests are reported.
class Mesh : public klMeshTest { };

TEST_F(Mesh, TheFactoryMakesAnEmptyMeshThatOwnsItsRecord)
{
    klMesh* mesh = makeMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->_getObjectType(), KL_OBJECT_MESH);
    EXPECT_EQ(mesh->_isTypeOf("KL_OBJECT_MESH"), 1);
    EXPECT_EQ(mesh->getName(), "klMesh_" + std::to_string(mesh->getObjectId()));
    ASSERT_NE(mesh->m_pMeshData, nullptr);
    EXPECT_EQ(mesh->_ownsMeshData(), 1);
    EXPECT_EQ(mesh->isValid(), 0);
    // A new mesh starts with all its work pending, so the first update() after filling it
    // preprocesses and computes normals without being asked.
    EXPECT_EQ(mesh->getNeedPreprocessingState(), 1);
    EXPECT_EQ(mesh->_getNormalsUpdateState(), 1);
    EXPECT_EQ(mesh->_getTangentSpaceUpdateState(), 1);
    EXPECT_EQ(mesh->getCloningMode(), KL_MESH_CLONE_DEEP);
    EXPECT_EQ(mesh->_getUseRenderMethodState(), 0);
    EXPECT_EQ(mesh->getNumberOfTexturingUnits(), 4);
    deleteMesh(mesh);
}

TEST_F(Mesh, DestroyingAMeshReleasesEverythingItMade)
{
    // Taken before the first mesh exists, so the comparison at the end covers the mesh, its child,
    // and the arrays that fill() and giveAttributes() handed over.
    const int before = klLLKMA::getHeapInfo()->currentBytes;
    klMesh* mesh = makeMesh();
    fillStrip(*mesh, 6);
    giveAttributes(*mesh, {0, 0, 0, 0, 0, 0});
    // The test keeps no pointer to the child, so the byte count can only come back if deleting the
    // parent releases the child too.
    mesh->addChild(makeMesh());
    mesh->update();
    // Clearing has to free the old arrays here, because the next fillStrip() overwrites their
    // pointers.
    mesh->clear();
    fillStrip(*mesh, 3);
    mesh->update();
    // A record replaced while the mesh owns it goes with all it holds.
    mesh->createMeshData();
    fillStrip(*mesh, 2);
    mesh->update();
    deleteMesh(mesh);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
}

TEST_F(Mesh, TheMeshsOwnArraysGoWithTheRecordTheyDescribe)
{
    // Grouped faces, sorted vertices and wave records are made for the owned record; once the
    // mesh lets that record go, none of them is left to point into it or to outlive the mesh.
    const int before = klLLKMA::getHeapInfo()->currentBytes;
    // The baseline is read once and compared after each pass, so bytes left by the first way of
    // letting go of the record show up under its own trace.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "record replaced" : "record dropped");
        klMesh* mesh = makeMesh();
        fillStrip(*mesh, 4);
        mesh->update();
        mesh->sortVerticesAlongAxis(KL_MESH_SORT_ALONG_X);
        // The deformation is switched on and the test never switches it off, so the update() after
        // the record has gone runs with no record at all in one pass and with a smaller one in the
        // other.
        mesh->setDeformationParams(1.0f, 1.0f, 0);
        mesh->setDoMeshDeformationState(1);
        mesh->update();
        ASSERT_NE(mesh->getSortedVerticesList(), nullptr);
        if (replace) {
            mesh->createMeshData();
            fillStrip(*mesh, 2);
        } else {
            mesh->destroyMeshData();
        }
        EXPECT_EQ(mesh->getSortedVerticesList(), nullptr);
        EXPECT_EQ(mesh->getNumberOfSortedVertices(), 0);
        // Must cope with whatever the branch left: a null record, or two new faces where there
        // were four, with no list sized for the old vertices.
        mesh->update();
        deleteMesh(mesh);
        EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
    }
}

TEST_F(Mesh, FirstUpdatePreprocessesOnceAndBoundsTheVertices)
{
    klMesh* mesh = makeMesh();
    fill(*mesh, {{-1, 2, 3, 1}, {5, -4, 3, 1}, {0, 0, 9, 1}}, {{0, 1, 2}});
    EXPECT_EQ(mesh->isValid(), 1);
    // Drops what creating the mesh recorded, so the list below holds only the calls made by
    // update().
    core->clearCalls();

    mesh->update();
    // The order matters as well as the names: the old buffers go before the core is told to
    // preprocess the new geometry.
    EXPECT_THAT(core->callNames({"_destroyVertexBuffer", "_destroyIndexBuffer", "_meshPreprocessing"}),
        ElementsAre("_destroyVertexBuffer", "_destroyIndexBuffer", "_meshPreprocessing"));
    const klMeshData& data = *mesh->m_pMeshData;
    EXPECT_EQ(mesh->getNeedPreprocessingState(), 0);
    EXPECT_EQ(data.m_vertexBufferUpdate, 1);
    EXPECT_EQ(data.m_indexBufferUpdate, 1);
    ASSERT_NE(data.m_pSavedVertices, nullptr);
    EXPECT_EQ(data.m_pSavedVertices[1].position, data.m_pVertices[1].position);
    EXPECT_NE(data.m_pAbsolutePositions, nullptr);

    klBoundingVolume volume;
    mesh->getBoundingVolume(&volume);
    // x runs from -1 to 5, y from -4 to 2 and z from 3 to 9, so each side is 6 and the centre is
    // (2, -1, 6). The ranges differ in place but not in size, so a mixed-up axis shows in the
    // centre.
    EXPECT_EQ(volume.m_box.m_localCenter, klVector4(2.0f, -1.0f, 6.0f, 1.0f));
    EXPECT_FLOAT_EQ(volume.m_box.m_width, 6.0f);
    EXPECT_FLOAT_EQ(volume.m_box.m_height, 6.0f);
    EXPECT_FLOAT_EQ(volume.m_box.m_depth, 6.0f);
    EXPECT_EQ(mesh->getComputeBoundingVolumeState(), 0);

    core->clearCalls();
    // Nothing has changed since the first update and the preprocessing flag is down, so the core
    // must not be asked again.
    mesh->update();
    EXPECT_EQ(core->countCalls("_meshPreprocessing"), 0);
    deleteMesh(mesh);
}

TEST_F(Mesh, SubsetsFollowTheShaderMaterialsOpaqueFirst)
{
    klMesh* mesh = makeMesh();
    klShader& shader = *mesh->getShader();
    // Leaves the shader with just the three materials added below, in the order half, solid, most.
    // That order decides the order of the subsets within the opaque and the transparent group.
    shader.delKLDefaultMaterial();
    const int half = makeMaterial("half", 0.5f);
    const int solid = makeMaterial("solid", 1.0f);
    const int most = makeMaterial("most", 0.8f);
    for (const int id : {half, solid, most})
        shader.addMaterial(id);

    // Face k is (k, k+1, k+2) or its mirror; faces 5 and 6 have materials the shader lacks.
    fillStrip(*mesh, 7);
    giveAttributes(*mesh, {most, solid, half, solid, most, 999, 0});
    // The faces are copied first because preProcess() moves them; the copies are what the new
    // order is checked against.
    std::vector<Face> before;
    for (int f = 0; f < 7; ++f)
        before.push_back(faceOf(*mesh, f));
    klTestLog::startWithEveryLevel();
    mesh->preProcess();

    // Faces 1 and 3 are solid and go first although `half` precedes `solid` in the shader. The
    // transparent ones follow in shader order: face 2 for half at index 2, then faces 0 and 4 for
    // most at index 3.
    expectSubsets(*mesh, {{0, 2, 1, solid}, {2, 1, 0, half}, {3, 2, 0, most}});
    const klMeshData& data = *mesh->m_pMeshData;
    // Grouped by material, in face order within each; the dropped faces leave zeros behind.
    const std::vector<int> order = {1, 3, 2, 0, 4};
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(faceOf(*mesh, f), before[static_cast<std::size_t>(order[static_cast<std::size_t>(f)])]);
        // The attributes must travel with the faces: slots 0 and 1 belong to subset 0, slot 2 to
        // subset 1, and slots 3 and 4 to subset 2.
        EXPECT_EQ(materialOf(*mesh, f), data.m_pSubsets[f < 2 ? 0 : f < 3 ? 1 : 2].m_materialId);
    }
    for (int f = 5; f < 7; ++f) {
        EXPECT_EQ(faceOf(*mesh, f), (Face {0, 0, 0}));
        EXPECT_EQ(materialOf(*mesh, f), 0);
    }
    // One face of half and two of most make three, and they start right after the two solid faces,
    // at index 2.
    EXPECT_EQ(data.m_numTransparentFaces, 3);
    EXPECT_EQ(data.m_pFirstTransparentFace, data.m_pFaces + 2);
    EXPECT_EQ(data.m_firstTransparentFaceIndex, 2);
    EXPECT_EQ(data.m_hasTransparentFaces, 1);
    EXPECT_EQ(data.m_hasOpaqueFaces, 1);
    EXPECT_NE(data.m_pTransparentFaceSortBuffer, nullptr);
    // Each transparent material in turn sets the alpha of every vertex: the last one stays.
    EXPECT_FLOAT_EQ(data.m_pVertices[3].color.a, 0.8f);
    EXPECT_THAT(klTestLog::lines(),
        Contains("2 klMesh::preProcess(): ObjectID=" + std::to_string(mesh->getObjectId())
            + " - Object name=[" + mesh->getName() + "] - there are 2 faces that do not have materials."));
    deleteMesh(mesh);
}

TEST_F(Mesh, ASlotWhoseMaterialIsGoneStandsInForTheLastOneWithoutPlacingItsFacesTwice)
{
    klMesh* mesh = makeMesh();
    klShader& shader = *mesh->getShader();
    const int first = materials().getMaterial(KL_DEFAULT_MATERIAL_NAME)->getMaterialId();
    const int gone = makeMaterial("gone", 1.0f);
    const int glass = makeMaterial("glass", 0.5f);
    shader.addMaterial(gone);
    shader.addMaterial(glass);
    // The shader still names the destroyed material in its second slot.
    materials().getMaterial(gone)->decRefCounter();
    // The reference count is lowered beforehand, and the destruction is asserted because a
    // material that stayed alive would make this an ordinary three-material mesh.
    ASSERT_EQ(materials().destroyMaterial(gone), 1);
    // The default material, `gone` and `glass`: destroying a material does not shorten the
    // shader's list.
    ASSERT_EQ(shader.getNumberOfMaterials(), 3);

    fillStrip(*mesh, 4);
    giveAttributes(*mesh, {first, gone, glass, first});
    klTestLog::startWithEveryLevel();
    mesh->preProcess();

    // The dead slot falls back to `first`, whose faces 0 and 3 are already placed, so its subset
    // is empty: start 2, count 0. Glass therefore starts at 2 as well, and face 1, which asked for
    // the destroyed id, is dropped and counted in the log.
    expectSubsets(*mesh, {{0, 2, 1, first}, {2, 0, 1, first}, {2, 1, 0, glass}});
    const klMeshData& data = *mesh->m_pMeshData;
    EXPECT_EQ(data.m_numTransparentFaces, 1);
    EXPECT_EQ(data.m_firstTransparentFaceIndex, 2);
    EXPECT_THAT(klTestLog::lines(), Contains(HasSubstr("there are 1 faces that do not have materials.")));
    deleteMesh(mesh);
}

TEST_F(Mesh, OnlyTransparentFacesLeaveNoOpaqueOnes)
{
    klMesh* mesh = makeMesh();
    // With the opaque default material gone, glass is the first material in the shader and nothing
    // opaque is left for a face to fall back on.
    mesh->getShader()->delKLDefaultMaterial();
    const int glass = makeMaterial("glass", 0.3f);
    mesh->getShader()->addMaterial(glass);
    fillStrip(*mesh, 2);
    mesh->preProcess();
    const klMeshData& data = *mesh->m_pMeshData;
    // Without an attribute list every face takes the first material.
    EXPECT_EQ(materialOf(*mesh, 1), glass);
    EXPECT_EQ(data.m_numTransparentFaces, 2);
    EXPECT_EQ(data.m_hasTransparentFaces, 1);
    EXPECT_EQ(data.m_hasOpaqueFaces, 0);
    deleteMesh(mesh);
}

TEST_F(Mesh, WithoutShaderMaterialsOneNewMaterialHoldsEveryFace)
{
    klMesh* mesh = makeMesh();
    mesh->_setUseShaderMaterialsState(0);
    fillStrip(*mesh, 3);
    // Counted before preprocessing because the new material is also added to the shader, even
    // though the mesh is told not to use the shader's own materials.
    const int held = mesh->getShader()->getNumberOfMaterials();
    mesh->preProcess();

    const klMeshData& data = *mesh->m_pMeshData;
    ASSERT_EQ(data.m_numSubsets, 1);
    const int id = data.m_pSubsets[0].m_materialId;
    ASSERT_NE(materials().getMaterial(id), nullptr);
    // Only the start of the name is fixed, so the material is found by the id in the subset.
    EXPECT_THAT(materials().getMaterial(id)->getName(), testing::StartsWith("Kelvane_Default_Material_"));
    EXPECT_NE(mesh->getShader()->getMaterial(id), nullptr);
    EXPECT_EQ(mesh->getShader()->getNumberOfMaterials(), held + 1);
    EXPECT_EQ(data.m_pSubsets[0].m_numFaces, 3);
    EXPECT_EQ(data.m_pSubsets[0].m_opaque, 1);
    EXPECT_EQ(data.m_pSubsets[0].m_pFirstFace, data.m_pFaces);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(materialOf(*mesh, f), id);
    EXPECT_EQ(data.m_hasOpaqueFaces, 1);
    EXPECT_EQ(data.m_hasTransparentFaces, 0);
    deleteMesh(mesh);
}

TEST_F(Mesh, FacesOutOfRangeAreDroppedOnBothRoads)
{
    for (const int road : {0, 1}) {
        SCOPED_TRACE(road == 1 ? "shader materials" : "one new material");
        klMesh* mesh = makeMesh();
        mesh->_setUseShaderMaterialsState(road);
        // With four vertices the highest valid index is 3, so the 7 in the middle face rules it
        // out. The last face then moves up to slot 1 and slot 2 is left as zeros.
        fill(*mesh, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}},
            {{0, 1, 2}, {1, 7, 2}, {2, 1, 3}});
        klTestLog::startWithEveryLevel();
        mesh->update();

        const klMeshData& data = *mesh->m_pMeshData;
        int drawn = 0;
        for (int i = 0; i < data.m_numSubsets; ++i)
            drawn += data.m_pSubsets[i].m_numFaces;
        EXPECT_EQ(drawn, 2);
        EXPECT_EQ(faceOf(*mesh, 0), (Face {0, 1, 2}));
        EXPECT_EQ(faceOf(*mesh, 1), (Face {2, 1, 3}));
        EXPECT_EQ(faceOf(*mesh, 2), (Face {0, 0, 0}));
        // Looking at the second index is enough: edges are listed as (a, b), (a, c), (b, c), so
        // the bad face would have put its 7 there with edge (1, 7).
        for (int i = 0; i < data.m_numEdges; ++i)
            EXPECT_LT(data.m_pEdges[i].index[1], 4u);
        EXPECT_THAT(
            klTestLog::lines(), Contains(HasSubstr("there are 1 faces with a vertex index out of range")));
        // A face dropped for its indices must not be counted a second time as one without a
        // material.
        EXPECT_THAT(klTestLog::lines(), Not(Contains(HasSubstr("do not have materials"))));
        deleteMesh(mesh);
    }
}

TEST_F(Mesh, FaceNormalsAreUnitForSmallFacesAndZeroOnlyForDegenerateOnes)
{
    // Edges of 1, 0.05 and 0.0001, a face whose corners are in line, and one out of range.
    klMesh* mesh = makeMesh();
    // The first three faces share no vertices, so each corner's normal must equal the normal of
    // its one face. There are 13 vertices, which puts index 40 out of range.
    fill(*mesh,
        {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}, {0.05f, 0, 0, 1}, {0, 0, 0.05f, 1},
            {5, 5, 5, 1}, {5, 5.0001f, 5, 1}, {5.0001f, 5, 5, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1},
            {9, 9, 9, 1}},
        {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}, {12, 12, 40}});
    mesh->computeVerticesNormals();

    const klMeshData& data = *mesh->m_pMeshData;
    const klVertex* v = data.m_pVertices;
    // Stops before the degenerate faces, for which unitNormal() would divide by zero.
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        const klMeshFace& face = data.m_pFaces[f];
        // (p2 - p1) x (p0 - p1) is the counter-clockwise normal of (p0, p1, p2).
        const klVector4 expected
            = unitNormal(v[face.index[0]].position, v[face.index[1]].position, v[face.index[2]].position);
        expectNear(data.m_pFaceNormals[f], expected);
        for (const std::uint32_t corner : face.index)
            expectNear(v[corner].normal, expected);
    }
    // Worked out by hand, to check the direction independently of unitNormal(): the edges (1, 0,
    // 0) and (0, 1, 0) give +z.
    expectNear(data.m_pFaceNormals[0], klVector4(0, 0, 1, 1));
    // Compared exactly, since a face without area must yield plain zeros and not the result of a
    // division by a zero length.
    EXPECT_EQ(data.m_pFaceNormals[3], klVector4(0, 0, 0, 1));
    EXPECT_EQ(data.m_pFaceNormals[4], klVector4(0, 0, 0, 1));
    // No valid face uses vertex 12.
    EXPECT_EQ(v[12].normal, klVector4(0, 0, 0, 1));
    EXPECT_EQ(mesh->_getNormalsUpdateState(), 0);
    EXPECT_EQ(data.m_vertexBufferUpdate, 1);
    deleteMesh(mesh);
}

TEST_F(Mesh, AVertexNormalIsTheMeanOfItsFacesNormals)
{
    // Two faces folded at a right angle along the edge 1-2: one in z = 0, one in x = 0.
    klMesh* mesh = makeMesh();
    fill(*mesh, {{1, 0, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}, {{0, 2, 1}, {3, 1, 2}});
    mesh->computeVerticesNormals();
    const klVertex* v = mesh->m_pMeshData->m_pVertices;
    // `a` comes out as (0, 0, 1) and `b` as (1, 0, 0), so the two vertices on the fold should get
    // about (0.707, 0, 0.707).
    const klVector4 a = unitNormal(v[0].position, v[2].position, v[1].position);
    const klVector4 b = unitNormal(v[3].position, v[1].position, v[2].position);
    // Vertices 0 and 3 each belong to one face, so nothing is averaged there.
    expectNear(v[0].normal, a);
    expectNear(v[3].normal, b);
    const klVector4 mean = klVector4(a.x + b.x, a.y + b.y, a.z + b.z, 1.0f);
    const float length = std::sqrt(mean.x * mean.x + mean.y * mean.y + mean.z * mean.z);
    expectNear(v[1].normal, klVector4(mean.x / length, mean.y / length, mean.z / length, 1.0f));
    expectNear(v[2].normal, v[1].normal);
    deleteMesh(mesh);
}

TEST_F(Mesh, FaceNormalsMoveWithTheirFacesWhenRegrouped)
{
    // As after loading: face normals are given and kept (the normals flag is off).
    klMesh* mesh = makeMesh();
    const int other = makeMaterial("other", 1.0f);
    mesh->getShader()->addMaterial(other);
    fillStrip(*mesh, 4);
    giveAttributes(*mesh, {other, 0, other, 0});
    klMeshData& data = *mesh->m_pMeshData;
    data.m_pFaceNormals = KL_TRACKED_NEW_ARRAY(klVector4, 4);
    // The x of each normal is a tag holding the face's old index. Any recomputing or normalising
    // would destroy the tags.
    for (int f = 0; f < 4; ++f)
        data.m_pFaceNormals[f] = klVector4(static_cast<float>(f), 0, 0, 1);
    std::vector<Face> before;
    for (int f = 0; f < 4; ++f)
        before.push_back(faceOf(*mesh, f));
    // Both flags must be off before update(), or it would compute fresh normals and overwrite the
    // tagged ones.
    mesh->_setNormalsUpdateState(0);
    mesh->_setTangentSpaceUpdateState(0);
    // The default material of the shader comes first, then `other`.
    giveAttributes(*mesh,
        {other, materials().getMaterial(KL_DEFAULT_MATERIAL_NAME)->getMaterialId(), other,
            materials().getMaterial(KL_DEFAULT_MATERIAL_NAME)->getMaterialId()});
    mesh->update();

    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        const int from = static_cast<int>(data.m_pFaceNormals[f].x);
        EXPECT_EQ(faceOf(*mesh, f), before[static_cast<std::size_t>(from)]);
    }
    // The loop above would also pass if nothing had moved. The faces with the default material, 1
    // and 3, come first and then 0 and 2, so slot 0 must hold tag 1 and slot 2 tag 0.
    EXPECT_EQ(data.m_pFaceNormals[0].x, 1.0f);
    EXPECT_EQ(data.m_pFaceNormals[2].x, 0.0f);
    deleteMesh(mesh);
}

TEST_F(Mesh, ARebuiltMeshGetsNewNormals)
{
    klMesh* mesh = makeMesh();
    fill(*mesh, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 1, 2}});
    mesh->update();
    expectNear(mesh->m_pMeshData->m_pFaceNormals[0], klVector4(0, 0, 1, 1));

    // As a procedural mesh rebuilds: clear, new geometry, ask for preprocessing and tangents.
    mesh->clear();
    // The old normals have to go with the old geometry, so that the check after the rebuild cannot
    // be met by a leftover array.
    EXPECT_EQ(mesh->m_pMeshData->m_pFaceNormals, nullptr);
    fill(*mesh, {{0, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}, {{0, 1, 2}});
    // The test does not raise the normals flag itself, yet the rebuilt mesh must still get normals
    // for its new triangle, which faces +x instead of +z.
    mesh->_setTangentSpaceUpdateState(1);
    mesh->update();
    ASSERT_NE(mesh->m_pMeshData->m_pFaceNormals, nullptr);
    expectNear(mesh->m_pMeshData->m_pFaceNormals[0], klVector4(1, 0, 0, 1));
    expectNear(mesh->m_pMeshData->m_pVertices[2].normal, klVector4(1, 0, 0, 1));
    deleteMesh(mesh);
}

TEST_F(Mesh, UpdateRunsTheWaveDeformationOnAPreprocessedMesh)
{
    // Far from the centre (at least twice the amplitude) a vertex moves by the whole amplitude
    // along its direction, here at phase 0: cos 0 = 1.
    klMesh* mesh = makeMesh();
    fill(*mesh, {{10, 0, 0, 1}, {0, 10, 0, 1}, {0, 0, 10, 1}}, {{0, 1, 2}});
    // The first update does the preprocessing while the deformation is still off, so the second
    // one only has the wave to apply.
    mesh->update();
    mesh->setDeformationParams(1.0f, 0.0f, 0);
    mesh->setDoMeshDeformationState(1);
    mesh->update();
    const klVertex* v = mesh->m_pMeshData->m_pVertices;
    // The vertex lies 10 from the centre, beyond twice the amplitude of 1, so it moves the full 1
    // outwards, from 10 to 11.
    EXPECT_EQ(v[0].position, klVector4(11, 0, 0, 1));
    EXPECT_EQ(v[2].position, klVector4(0, 0, 11, 1));
    deleteMesh(mesh);
}

TEST_F(Mesh, ClearEmptiesTheRecordAndTheNextUpdateDeactivates)
{
    klMesh* mesh = makeMesh();
    fillStrip(*mesh, 2);
    klMesh* child = makeMesh();
    mesh->addChild(child);
    mesh->update();
    klTestLog::startWithEveryLevel();
    // Forgets the buffer calls of the preceding update(), which would otherwise be listed before
    // those of clear().
    core->clearCalls();
    mesh->clear();

    const std::string id = std::to_string(mesh->getObjectId());
    const std::string name = mesh->getName();
    // Its own line first, then the children are cleared.
    EXPECT_THAT(klTestLog::lines(),
        ElementsAre("5 klMesh::clear(): clear mesh [" + name + "] ok.",
            std::string("5 klMesh::clear(): clear mesh [") + child->getName() + "] ok."));
    // Each mesh drops its vertex buffer before its index buffer, and the parent finishes before
    // the child. The child was never filled, but its buffers are released all the same.
    EXPECT_THAT(core->callTexts({"_destroyVertexBuffer", "_destroyIndexBuffer"}),
        ElementsAre("_destroyVertexBuffer(" + klRecording::describe(mesh->m_pMeshData) + ", 0)",
            "_destroyIndexBuffer(" + klRecording::describe(mesh->m_pMeshData) + ", 0)",
            "_destroyVertexBuffer(" + klRecording::describe(child->m_pMeshData) + ", 0)",
            "_destroyIndexBuffer(" + klRecording::describe(child->m_pMeshData) + ", 0)"));
    const klMeshData& data = *mesh->m_pMeshData;
    EXPECT_EQ(data.m_numVertices, 0);
    EXPECT_EQ(data.m_numFaces, 0);
    EXPECT_EQ(data.m_numEdges, 0);
    EXPECT_EQ(data.m_pVertices, nullptr);
    EXPECT_EQ(data.m_pSubsets, nullptr);
    EXPECT_EQ(data.m_hasOpaqueFaces, 0);
    // The record itself stays, emptied, and preprocessing is pending again, so the mesh can be
    // refilled in place.
    EXPECT_EQ(mesh->getNeedPreprocessingState(), 1);

    klTestLog::startWithEveryLevel();
    mesh->update();
    EXPECT_THAT(klTestLog::lines(),
        Contains("5 klMesh::preProcess(): ObjectID=" + id + " - Object name=[" + name
            + "] - ***WARNING***: This mesh has no vertices - m_pMeshData->m_numVertices=0."));
    // An update without vertices switches the mesh off but leaves preprocessing pending, because
    // no work was done.
    EXPECT_EQ(mesh->isActive(), 0);
    EXPECT_EQ(mesh->getNeedPreprocessingState(), 1);
    deleteMesh(mesh);
}

TEST_F(Mesh, EdgesAreThreePerFace)
{
    klMesh* mesh = makeMesh();
    fill(*mesh, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, {{0, 1, 2}, {3, 2, 1}});
    mesh->buildEdgesList();
    const klMeshData& data = *mesh->m_pMeshData;
    ASSERT_EQ(data.m_numEdges, 6);
    // A face (a, b, c) gives (a, b), (a, c), (b, c). Shared edges are not merged: the edge between
    // vertices 1 and 2 appears once from each face, as (1, 2) and as (2, 1).
    const std::array<std::uint32_t, 2> expected[] = {{0, 1}, {0, 2}, {1, 2}, {3, 2}, {3, 1}, {2, 1}};
    for (int e = 0; e < 6; ++e) {
        EXPECT_EQ(data.m_pEdges[e].index[0], expected[e][0]);
        EXPECT_EQ(data.m_pEdges[e].index[1], expected[e][1]);
    }
    deleteMesh(mesh);
}

TEST_F(Mesh, ADeepCloneCopiesTheGeometry)
{
    // Mode 1, and any mode but the shared one.
    for (const int mode : {KL_MESH_CLONE_DEEP, 7}) {
        SCOPED_TRACE(mode);
        klMesh* source = makeMesh();
        source->setCloningMode(mode);
        fillStrip(*source, 3);
        source->update();
        source->getTripod()->setRelativePosition(1, 2, 3);
        source->getShader()->setPolygonRenderingMode(KL_MESH_POLYGON_MODE_WIREFRAME);
        // Raised after update() so that the two flags differ on the clone: this one is taken over,
        // while the normals flag is down.
        source->_setTangentSpaceUpdateState(1);
        // Of the particle vectors only the last one travels.
        source->m_particleVectors[9] = klVector4(4, 5, 6, 1);
        source->m_particleVectors[8] = klVector4(7, 8, 9, 1);

        auto* clone = static_cast<klMesh*>(source->clone());
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, source);
        EXPECT_EQ(clone->_ownsMeshData(), 1);
        ASSERT_NE(clone->m_pMeshData, source->m_pMeshData);
        EXPECT_EQ(clone->m_pMeshData->m_numFaces, 3);
        EXPECT_NE(clone->m_pMeshData->m_pVertices, source->m_pMeshData->m_pVertices);
        // Three strip faces have five vertices, so index 4 is the last one and shows that the copy
        // reaches the end of the array.
        EXPECT_EQ(clone->m_pMeshData->m_pVertices[4].position, source->m_pMeshData->m_pVertices[4].position);
        EXPECT_EQ(clone->getNeedPreprocessingState(), 0);
        EXPECT_EQ(clone->_getNormalsUpdateState(), 0);
        EXPECT_EQ(clone->_getTangentSpaceUpdateState(), 1);
        EXPECT_EQ(clone->getShader()->getPolygonRenderingMode(), KL_MESH_POLYGON_MODE_WIREFRAME);
        EXPECT_EQ(*clone->getTripod()->getRelativePosition(), klVector4(1, 2, 3, 1));
        EXPECT_EQ(clone->m_particleVectors[9], klVector4(4, 5, 6, 1));
        EXPECT_EQ(clone->m_particleVectors[8], klVector4());
        EXPECT_THAT(clone->getName(), testing::StartsWith("klMesh_"));
        EXPECT_NE(std::string(clone->getName()), source->getName());

        // The source goes first on purpose: the clone must stay valid without it, which it could
        // not if they shared a record.
        deleteMesh(source);
        EXPECT_EQ(clone->isValid(), 1);
        deleteMesh(clone);
    }
}

TEST_F(Mesh, ASharingCloneNeverTouchesTheSourcesGeometry)
{
    klMesh* source = makeMesh();
    fillStrip(*source, 3);
    source->update();
    source->setCloningMode(KL_MESH_CLONE_SHARED);
    auto* clone = static_cast<klMesh*>(source->clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_pMeshData, source->m_pMeshData);
    EXPECT_EQ(clone->_ownsMeshData(), 0);
    EXPECT_EQ(clone->getNeedPreprocessingState(), 0);
    EXPECT_EQ(clone->_getNormalsUpdateState(), 0);

    klTestLog::startWithEveryLevel();
    // Called directly, since the clone's preprocessing flag is down. The request must be refused
    // with that one warning, because regrouping would reorder the faces the source is using.
    clone->preProcess();
    EXPECT_THAT(klTestLog::lines(),
        ElementsAre("5 klMesh::preProcess(): ObjectID=" + std::to_string(clone->getObjectId())
            + " - Object name=[" + clone->getName()
            + "] - ***WARNING***: This mesh has no ist own meshData. It shares them with an other mesh. "
              "Preprocessing not allowed."));
    EXPECT_EQ(clone->getNeedPreprocessingState(), 0);
    // Neither call may change the shared record: the source keeps its 3 + 2 = 5 vertices and its 3
    // * 3 = 9 edges.
    clone->buildEdgesList();
    clone->clear();
    EXPECT_EQ(source->m_pMeshData->m_numVertices, 5);
    EXPECT_EQ(source->m_pMeshData->m_numEdges, 9);
    // For a mesh that does not own its record, destroying it only lets go of the pointer. Deleting
    // the clone must then work with a null record.
    clone->destroyMeshData();
    EXPECT_EQ(clone->m_pMeshData, nullptr);
    deleteMesh(clone);
    EXPECT_EQ(source->isValid(), 1);
    // Reads through the source's face array after the clone is gone: face 2 of the strip is (2, 3,
    // 4).
    EXPECT_EQ(source->m_pMeshData->m_pFaces[2].index[2], 4u);
    deleteMesh(source);
}

TEST_F(Mesh, WireframeStateSetsThePolygonModeAndTheRenderMethod)
{
    klMesh* mesh = makeMesh();
    // One switch drives three values that must change together: the wireframe state, the shader's
    // polygon mode and the use of the render method.
    mesh->setWireframeRenderingState(1);
    EXPECT_EQ(mesh->getWireframeRenderingState(), 1);
    EXPECT_EQ(mesh->_getUseRenderMethodState(), 1);
    EXPECT_EQ(mesh->getShader()->getPolygonRenderingMode(), KL_MESH_POLYGON_MODE_WIREFRAME);
    mesh->setWireframeRenderingState(0);
    EXPECT_EQ(mesh->_getUseRenderMethodState(), 0);
    // Switching off selects the subsets mode and also takes back the render method flag, which is
    // down on a new mesh.
    EXPECT_EQ(mesh->getShader()->getPolygonRenderingMode(), KL_MESH_POLYGON_MODE_SUBSETS);
    deleteMesh(mesh);
}

} // namespace
