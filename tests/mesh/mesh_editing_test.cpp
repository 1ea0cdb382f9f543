/*
 * Exercises in-memory edits of a klMesh: texture coordinates, scaling, shifts, pivots, colours,
 * material ranges, the wave deformation, sorting and a few state flags. Each test makes its own
 * mesh, mostly from triangleFan(), runs the edit, reads the result straight from m_pMeshData or a
 * getter and hands the mesh to deleteMesh(). Where positions change, the expected values are
 * worked out from a copy taken before the edit. Some edits start from the live vertices and others
 * from a saved state, and the tests pin down which.
 */
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_quaternion.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <mesh/mesh_fixture.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

class MeshEditing : public klMeshTest { };

// Builds `faces` triangles around vertex 0 at the origin, with faces + 2 vertices, so
// triangleFan(6) has 8. Rim vertex k + 1 lies at angle 0.3k, radius 1 + k and height 0.5k. The
// distances from the origin therefore grow with the index (0, 1, about 2.06, 3.16 and on), and no
// two are equal.
klTestGeometry triangleFan(int faces)
{
    std::vector<klVector4> positions = {{0, 0, 0, 1}};
    std::vector<klMeshFace> list;
    // Runs up to k == faces, because n triangles round one centre need n + 1 rim vertices.
    for (int k = 0; k <= faces; ++k)
        positions.emplace_back(
            std::cos(0.3f * k) * (1.0f + k), std::sin(0.3f * k) * (1.0f + k), 0.5f * k, 1.0f);
    for (int k = 0; k < faces; ++k)
        list.push_back(klTestFace(0, static_cast<std::uint32_t>(k + 1), static_cast<std::uint32_t>(k + 2)));
    return klTestGeometryOf(positions, list);
}

// Compares x, y and z within 1e-4, which leaves room for float trigonometry and matrix products; w
// takes no part.
void expectNear(const klVector4& actual, const klVector4& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Unit 5 is (1, 1) in the saved list and (2, 3) in the live vertices, so the result tells which
// one an operation read. Moves, offset and tiling use the live values: tiling by (2, 0.5) gives
// (4, 1.5). The delta is added to the saved ones: 1 + 0.5 = 1.5, where the live values would give
// 2.5 and 3.5.
TEST_F(MeshEditing, TextureCoordinateOperationsChangeOneUnit)
{
    const struct {
        const char* name;
        std::function<void(klMesh&, int)> edit;
        float s, t;
    } cases[] = {
        {"set", [](klMesh& m, int u) { m.setUVMapTextureCoordinates(0.5f, 0.25f, u); }, 0.5f, 0.25f},
        {"move u", [](klMesh& m, int u) { m.moveTextureUCoordinate(1.0f, u); }, 3.0f, 3.0f},
        {"move v", [](klMesh& m, int u) { m.moveTextureVCoordinate(-1.0f, u); }, 2.0f, 2.0f},
        {"offset", [](klMesh& m, int u) { m.setTextureUVOffset(1.0f, 2.0f, u); }, 3.0f, 5.0f},
        {"tiling", [](klMesh& m, int u) { m.setTextureUVTiling(2.0f, 0.5f, u); }, 4.0f, 1.5f},
        {"delta", [](klMesh& m, int u) { m.addDeltaUVMapToTextureCoordinates(0.5f, 0.5f, u); }, 1.5f, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        klMesh* mesh = makeMesh(triangleFan(1));
        klMeshData& data = *mesh->m_pMeshData;
        for (int v = 0; v < data.m_numVertices; ++v)
            for (auto& st : data.m_pVertices[v].texCoord) {
                st[0] = 1.0f;
                st[1] = 1.0f;
            }
        mesh->pushVerticesList(KL_MESH_BACKUP_WHOLE_VERTEX); // the saved list holds (1, 1)
        for (int v = 0; v < data.m_numVertices; ++v) {
            data.m_pVertices[v].texCoord[5][0] = 2.0f;
            data.m_pVertices[v].texCoord[5][1] = 3.0f;
        }
        // Cleared so that the 1 expected below has to come from the edit.
        data.m_vertexBufferUpdate = 0;
        c.edit(*mesh, 5);
        // Units run from 0 to 7, so 8 and -1 are out of range on either side; the expected values
        // are those of the first call alone.
        c.edit(*mesh, 8);
        c.edit(*mesh, -1);
        for (int v = 0; v < data.m_numVertices; ++v) {
            EXPECT_FLOAT_EQ(data.m_pVertices[v].texCoord[5][0], c.s);
            EXPECT_FLOAT_EQ(data.m_pVertices[v].texCoord[5][1], c.t);
            EXPECT_FLOAT_EQ(data.m_pVertices[v].texCoord[4][0], 1.0f);
        }
        EXPECT_EQ(data.m_vertexBufferUpdate, 1);
        deleteMesh(mesh);
    }
}

// The plain calls take their factors against the original shape: 2 and then 3 ends at 3p, not 6p.
// The fast calls multiply what is there: 2 and then 2 gives 4p, and (0.25, 0.5, 1) on top of that
// leaves factors of (1, 2, 4).
TEST_F(MeshEditing, AbsoluteScalingStartsFromTheSavedShapeAndFastScalingMultiplies)
{
    klMesh* mesh = makeMesh(triangleFan(2));
    // Vertex 2 is (2 cos 0.3, 2 sin 0.3, 0.5). No coordinate is zero, so a wrong factor shows on
    // each axis.
    const klVector4 p = mesh->m_pMeshData->m_pVertices[2].position;
    mesh->scaleVertices(2.0f);
    mesh->scaleVertices(3.0f);
    expectNear(mesh->m_pMeshData->m_pVertices[2].position, klVector4(3 * p.x, 3 * p.y, 3 * p.z, 1));
    EXPECT_FLOAT_EQ(mesh->getScalingFactor(), 3.0f);
    mesh->nonUniformVerticesScaling(1.0f, 2.0f, -1.0f);
    expectNear(mesh->m_pMeshData->m_pVertices[2].position, klVector4(p.x, 2 * p.y, -p.z, 1));
    EXPECT_EQ(mesh->getComputeBoundingVolumeState(), 1);

    // Factors of 1 bring the original positions back, as the starting point for the fast calls.
    mesh->nonUniformVerticesScaling(1.0f, 1.0f, 1.0f);
    mesh->fastScaleVertices(2.0f);
    mesh->fastScaleVertices(2.0f);
    expectNear(mesh->m_pMeshData->m_pVertices[2].position, klVector4(4 * p.x, 4 * p.y, 4 * p.z, 1));
    mesh->fastNonUniformScaleVertices(0.25f, 0.5f, 1.0f);
    expectNear(mesh->m_pMeshData->m_pVertices[2].position, klVector4(p.x, 2 * p.y, 4 * p.z, 1));
    deleteMesh(mesh);
}

// The shifts add up to (1, 2, 3) + (-1, -1, -1) = (0, 1, 2). The quarter turn about z then takes
// (x, y) to (-y, x), hence -(p.y + 1) and p.x.
TEST_F(MeshEditing, TranslationsAndMatricesMovePositionsOnly)
{
    klMesh* mesh = makeMesh(triangleFan(1));
    // A reference into the mesh's own array, so it shows each edit as long as the edits work in
    // place.
    klVertex& v = mesh->m_pMeshData->m_pVertices[1];
    v.normal = klVector4(0, 0, 1, 1);
    const klVector4 p = v.position;
    mesh->translateVertices(1, 2, 3);
    const klVector4 offset(-1, -1, -1, 1);
    mesh->addOffsetToVertices(&offset);
    expectNear(v.position, klVector4(p.x, p.y + 1, p.z + 2, 1));
    klMatrix4 turn;
    turn.createRotateZMatrix(90.0f);
    mesh->transformVertices(&turn);
    expectNear(v.position, klVector4(-(p.y + 1), p.x, p.z + 2, 1));
    EXPECT_EQ(v.normal, klVector4(0, 0, 1, 1));
    deleteMesh(mesh);
}

// A pivot change moves the vertices against the node, so the mesh stays where it was in its
// parent's space.
TEST_F(MeshEditing, PivotChangesKeepTheMeshInPlace)
{
    const struct {
        const char* name;
        std::function<void(klMesh&)> change;
    } cases[] = {
        {"orientation", [](klMesh& m) { m.setPivotOrientation(30.0f, 0.0f, 1.0f, 0.0f); }},
        {"position", [](klMesh& m) { m.setPivotPosition(1.0f, -2.0f, 0.5f); }},
        {"transformation",
            [](klMesh& m) {
                klMatrix4 pivot;
                pivot.createRotateXMatrix(45.0f);
                pivot.m[12] = 2.0f;
                m.setPivotTransformation(&pivot);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        klMesh* mesh = makeMesh(triangleFan(2));
        const klTestGeometry before = klTestGeometryOf(*mesh);
        c.change(*mesh);
        // Read after the change with no update in between, so the getter itself has to deliver the
        // node's new matrix.
        const klMatrix4 node = *mesh->getTripod()->getRelativeTransform();
        // The new node matrix times the new vertex must give the old position. The old vertices
        // can stand for parent-space positions because the node of a new mesh has not been moved.
        for (std::size_t v = 0; v < before.vertices.size(); ++v)
            expectNear(node * mesh->m_pMeshData->m_pVertices[v].position, before.vertices[v].position);
        deleteMesh(mesh);
    }
    klMesh* mesh = makeMesh(triangleFan(1));
    // On a node that was already moved, the pivot adds to its position: (10, 0, 0) + (1, 2, 3) =
    // (11, 2, 3).
    mesh->getTripod()->setRelativePosition(10.0f, 0.0f, 0.0f);
    mesh->setPivotPosition(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(*mesh->getTripod()->getRelativePosition(), klVector4(11, 2, 3, 1));
    deleteMesh(mesh);
}

// The second argument of setVerticesOpacity() decides whether the shader's materials follow. With
// 0 the material stays at 1 while the vertices change; with 1 both end at 0.25.
TEST_F(MeshEditing, ColoursAndOpacityReachEveryVertexAndTheMaterials)
{
    klMesh* mesh = makeMesh(triangleFan(1));
    const klRGBAFloatColor red(1, 0, 0, 1);
    mesh->setVerticesColor(&red);
    mesh->setVerticesOpacity(0.5f, 0);
    const klMaterial* material = mesh->getShader()->getMaterialByIndex(0);
    EXPECT_FLOAT_EQ(material->getOpacity(), 1.0f);
    mesh->setVerticesOpacity(0.25f, 1);
    for (int v = 0; v < mesh->getNumberOfVertices(); ++v) {
        EXPECT_FLOAT_EQ(mesh->m_pMeshData->m_pVertices[v].color.r, 1.0f);
        EXPECT_FLOAT_EQ(mesh->m_pMeshData->m_pVertices[v].color.a, 0.25f);
    }
    EXPECT_FLOAT_EQ(material->getOpacity(), 0.25f);
    deleteMesh(mesh);
}

// The range includes both ends. A negative first face counts as 0, a last face of -1 means the
// final one, and a last face past the end is cut to it: {4, -1} and {4, 99} both give faces 4 and
// 5. A first face above the last selects none.
TEST_F(MeshEditing, AssigningAMaterialCoversTheRangeAndKeepsTheOtherFaces)
{
    const struct {
        int first, last;
        std::vector<int> assigned;
    } cases[] = {
        {3, 3, {3}},
        {5, 2, {}},
        {-1, -1, {0, 1, 2, 3, 4, 5}},
        {4, -1, {4, 5}},
        {-3, 1, {0, 1}},
        {4, 99, {4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.last));
        // Made anew each time: the last mesh to hold it took it along.
        const int red = klMaterialManager::getInstance()->createMaterial("red");
        klMesh* mesh = makeMesh(triangleFan(6));
        const int first = mesh->getShader()->getMaterialByIndex(0)->getMaterialId();
        // Gets the first preprocessing done, so the flag checked after the assignment shows that
        // the assignment asked for it again.
        mesh->update();
        // As a host-built mesh, without a face-material list.
        KL_TRACKED_DELETE_ARRAY(mesh->m_pMeshData->m_pFaceAttributsList);
        // Without the null the mesh would reach for a freed array. assignMaterialToFaces() now has
        // to build the list itself, even for the empty range {5, 2}, because the loop below reads
        // it in each case.
        mesh->m_pMeshData->m_pFaceAttributsList = nullptr;
        mesh->assignMaterialToFaces("red", c.first, c.last);
        EXPECT_NE(mesh->getShader()->getMaterial(red), nullptr);
        EXPECT_EQ(mesh->getNeedPreprocessingState(), 1);
        std::vector<int> assigned;
        for (int f = 0; f < 6; ++f) {
            const int id = mesh->m_pMeshData->m_pFaceAttributsList[f].materialId;
            if (id == red)
                assigned.push_back(f);
            else
                EXPECT_EQ(id, first);
        }
        EXPECT_EQ(assigned, c.assigned);
        mesh->update();
        EXPECT_EQ(mesh->getNumberOfFaces(), 6);
        // Each face counts under one of the two materials; for {4, -1} that is 2 + 4.
        EXPECT_EQ(mesh->getMaterialNumFaces("red") + mesh->getMaterialNumFacesByIndex(0), 6);
        deleteMesh(mesh);
    }
}

// An assignment does nothing if the material is unknown, by name or by id, or if the mesh is a
// clone sharing its record. Edits through such a clone would otherwise change the source mesh as
// well.
TEST_F(MeshEditing, UnknownMaterialsAndSharedRecordsAreLeftAlone)
{
    klMesh* mesh = makeMesh(triangleFan(2));
    mesh->assignMaterialToFaces("nowhere", -1, -1);
    mesh->assignMaterialToFaces(-5, -1, -1);
    EXPECT_EQ(mesh->m_pMeshData->m_pFaceAttributsList, nullptr);

    mesh->setCloningMode(KL_MESH_CLONE_SHARED);
    auto* clone = static_cast<klMesh*>(mesh->clone());
    const klVector4 p = mesh->m_pMeshData->m_pVertices[1].position;
    clone->scaleVertices(2.0f);
    clone->fastScaleVertices(2.0f);
    clone->setVerticesOpacity(0.5f, 0);
    // The material id is valid this time, so it is the sharing that stops the call.
    clone->assignMaterialToFaces(mesh->getShader()->getMaterialByIndex(0)->getMaterialId(), -1, -1);
    EXPECT_EQ(mesh->m_pMeshData->m_pVertices[1].position, p);
    EXPECT_FLOAT_EQ(mesh->m_pMeshData->m_pVertices[1].color.a, 1.0f);
    EXPECT_EQ(mesh->m_pMeshData->m_pFaceAttributsList, nullptr);
    // The clone goes first, while the record it shares still exists.
    deleteMesh(clone);
    deleteMesh(mesh);
}

// Works the wave out by hand and compares. The rank sets the phase: offset = cos(rank / n *
// frequency + time) * weight * amplitude, along the direction from the centre. With 7 vertices,
// rank 0 moves outward by cos(0.75) * 0.5, about 0.37, while rank 5 has cos(2.18), which is
// negative, and moves inward by about 0.29.
TEST_F(MeshEditing, TheWaveRunsFromTheFarthestVertexInward)
{
    klMesh* mesh = makeMesh(triangleFan(5));
    mesh->update();
    mesh->pushVerticesList(KL_MESH_BACKUP_WHOLE_VERTEX);
    const float amplitude = 0.5f;
    const float frequency = 2.0f;
    mesh->setDeformationParams(amplitude, frequency, 1);
    mesh->setDoMeshDeformationState(1);
    // A fixed time instead of a clock gives the same phase on each run.
    mesh->_setElapsedTime(0.75f);
    // Taken before the wave runs, because the formula starts from the resting positions.
    const klTestGeometry rest = klTestGeometryOf(*mesh);
    mesh->_preProcessDeformation();
    mesh->_processDeformation();

    // Rank by decreasing distance from the centre.
    const int n = static_cast<int>(rest.vertices.size());
    std::vector<int> byDistance(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v)
        byDistance[static_cast<std::size_t>(v)] = v;
    // Sorts indices rather than vertices, so that a rank can be traced back to its slot in the
    // mesh.
    std::sort(byDistance.begin(), byDistance.end(), [&](int a, int b) {
        return rest.vertices[static_cast<std::size_t>(a)].position.magnitude()
            > rest.vertices[static_cast<std::size_t>(b)].position.magnitude();
    });
    for (int rank = 0; rank < n; ++rank) {
        const klVector4& r
            = rest.vertices[static_cast<std::size_t>(byDistance[static_cast<std::size_t>(rank)])].position;
        const float distance = r.magnitude();
        // Damps the wave near the centre: with amplitude 0.5 the full weight applies from distance
        // 1 on, and a vertex at distance 0.25 would get 0.25.
        const float weight = distance >= 2 * amplitude ? 1.0f : distance / (2 * amplitude);
        klVector4 direction = r;
        direction.normalize();
        const float offset = std::cos(float(rank) / float(n) * frequency + 0.75f) * weight * amplitude;
        expectNear(mesh->m_pMeshData->m_pVertices[byDistance[static_cast<std::size_t>(rank)]].position,
            klVector4(r.x + direction.x * offset, r.y + direction.y * offset, r.z + direction.z * offset, 1));
    }
    // The wave marks the vertex buffer for an update but does not ask for new normals.
    EXPECT_EQ(mesh->_getNormalsUpdateState(), 0);
    EXPECT_EQ(mesh->m_pMeshData->m_vertexBufferUpdate, 1);

    // Switched off, the vertices stay where the wave left them.
    const klTestGeometry moved = klTestGeometryOf(*mesh);
    mesh->setDoMeshDeformationState(0);
    mesh->_processDeformation();
    EXPECT_EQ(mesh->m_pMeshData->m_pVertices[3].position, moved.vertices[3].position);
    deleteMesh(mesh);
}

// The deformation is switched on, but neither update() nor pushVerticesList() has run, so both
// steps must leave the vertices as they are.
TEST_F(MeshEditing, TheWaveWaitsForPreprocessingAndASavedList)
{
    klMesh* mesh = makeMesh(triangleFan(2));
    mesh->setDeformationParams(1.0f, 1.0f, 0);
    mesh->setDoMeshDeformationState(1);
    const klVector4 p = mesh->m_pMeshData->m_pVertices[1].position;
    mesh->_preProcessDeformation(); // not preprocessed yet
    mesh->_processDeformation();
    EXPECT_EQ(mesh->m_pMeshData->m_pVertices[1].position, p);
    deleteMesh(mesh);
}

TEST_F(MeshEditing, SortedVerticesFollowTheAxisDownward)
{
    klMesh* mesh = makeMesh(triangleFan(6));
    const klVertex* vertices = mesh->m_pMeshData->m_pVertices;
    // The value 4 names no axis and gives the vertices in index order. It comes last, so the order
    // left by the three earlier sorts must not carry over.
    for (const int axis : {KL_MESH_SORT_ALONG_X, KL_MESH_SORT_ALONG_Y, KL_MESH_SORT_ALONG_Z, 4}) {
        SCOPED_TRACE(axis);
        mesh->sortVerticesAlongAxis(axis);
        ASSERT_EQ(mesh->getNumberOfSortedVertices(), 8);
        klVertex** sorted = mesh->getSortedVerticesList();
        // Comparing neighbours is enough for a descending order. Equal values are allowed, as
        // vertices 0 and 1 share y = 0 and z = 0.
        for (int s = 0; s + 1 < 8; ++s) {
            const float* a = &sorted[s]->position.x;
            const float* b = &sorted[s + 1]->position.x;
            if (axis == 4)
                EXPECT_EQ(sorted[s], vertices + s);
            else
                EXPECT_GE(a[axis - 1], b[axis - 1]);
        }
    }
    deleteMesh(mesh);
}

TEST_F(MeshEditing, AbsolutePositionsFollowTheNode)
{
    klMesh* mesh = makeMesh(triangleFan(1));
    mesh->update();
    mesh->getTripod()->setRelativePosition(0.0f, 10.0f, 0.0f);
    // Brings the node's matrices up to date without a parent; it has to come before the absolute
    // positions are computed from them.
    mesh->getTripod()->update(nullptr);
    mesh->updateAbsoluteVerticesPositionList();
    const klVector4 p = mesh->m_pMeshData->m_pVertices[2].position;
    expectNear(mesh->m_pMeshData->m_pAbsolutePositions[2], klVector4(p.x, p.y + 10, p.z, 1));
    deleteMesh(mesh);
}

// Asking again for a known name returns its first id instead of a new one. That must also hold for
// a name of 100 characters, more than the 64 bytes a klmsh material record has for it.
TEST_F(MeshEditing, MaterialNamesKeepTheirIds)
{
    klMesh* mesh = makeMesh();
    const std::uint32_t stone = mesh->_getIdFromMaterialName("stone");
    const std::uint32_t wood = mesh->_getIdFromMaterialName("wood");
    EXPECT_NE(stone, wood);
    EXPECT_EQ(mesh->_getIdFromMaterialName("stone"), stone);
    const std::string longName(100, 'x');
    const std::uint32_t longId = mesh->_getIdFromMaterialName(longName.c_str());
    EXPECT_EQ(mesh->_getIdFromMaterialName(longName.c_str()), longId);
    deleteMesh(mesh);
}

// Each getter answers 0 or 1 for its own flag, and changing one flag leaves the other as it was.
TEST_F(MeshEditing, NormalDisplayFlagsAreTwoBitsForTheHost)
{
    klMesh* mesh = makeMesh();
    mesh->setShowVerticesNormalsState(1);
    EXPECT_EQ(mesh->getShowVerticesNormalsState(), 1);
    EXPECT_EQ(mesh->getShowFacesNormalsState(), 0);
    mesh->setShowFacesNormalsState(1);
    mesh->setShowVerticesNormalsState(0);
    EXPECT_EQ(mesh->getShowVerticesNormalsState(), 0);
    EXPECT_EQ(mesh->getShowFacesNormalsState(), 1);
    deleteMesh(mesh);
}

} // namespace
