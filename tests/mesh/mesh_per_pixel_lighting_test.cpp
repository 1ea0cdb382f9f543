/*
 * Tests DOT3 bump mapping on meshes against a recording core: the light, view and half vectors
 * stored per vertex, the list of light records, the set-up of the normal and cube map units, and
 * the draw calls of the render passes. A fixture builds a small square whose tangent frame is
 * known by hand, so expected vectors are worked out independently of the mesh code. Most tests
 * register lights or a viewer, run the position checks, then compute view and light vectors, and
 * compare vertices or records. The order matters, because a position check is what notices a move
 * before the vectors are computed.
 */
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <mesh/mesh_fixture.h>
#include <support/debug_log.h>
#include <support/log_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// The square from (-1, -1) to (1, 1) at z = 0, u along +x and v along +y: every vertex's frame
// is tangent -x, binormal +y, normal +z.
klTestGeometry square()
{
    // The two triangles share the diagonal between vertices 1 and 2, so four vertices serve both.
    // Tests rely on vertex 0 being the corner (-1, -1, 0).
    klTestGeometry geometry = klTestGeometryOf({{-1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, -1.0f, 0.0f, 1.0f},
                                                   {-1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}},
        {klTestFace(0, 1, 2), klTestFace(2, 1, 3)});
    for (klVertex& v : geometry.vertices) {
        // Maps -1..1 to 0..1. A vertex added later has to follow the same formula to keep the same
        // tangent frame.
        v.texCoord[0][0] = (v.position.x + 1.0f) / 2.0f;
        v.texCoord[0][1] = (v.position.y + 1.0f) / 2.0f;
    }
    return geometry;
}

// The light vector that frame gives by hand, for a light at `lo` in the mesh's own space.
klVector4 expectedLightVector(const klVector4& p, const klVector4& lo)
{
    // The tangent points along -x, hence the sign. For the corner (-1, -1, 0) and a light at (0,
    // 0, 5) this gives x = -1, y = 1, z = 5, length sqrt(27), and so about (-0.192, 0.192, 0.962).
    const float x = -(lo.x - p.x);
    const float y = lo.y - p.y;
    const float z = lo.z - p.z;
    const float length = std::sqrt(x * x + y * y + z * z);
    return klVector4(x / length, y / length, z / length, 1.0f);
}

// Compares x, y and z within a tolerance; w is left out, so a wrong w does not fail here.
void expectNear(const klVector4& actual, const klVector4& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Takes the position in the list, not the record's m_index. The two drift apart once a record is
// removed.
klDOT3BumpMappingLightData* record(klMesh& mesh, int position)
{
    return static_cast<klDOT3BumpMappingLightData*>(
        mesh.getDOT3BumpMappingLights().getNodeDataByIndex(position));
}

// Gives the m_index values in list order, so that one comparison checks the number, order and
// numbering of the records.
std::vector<int> indices(klMesh& mesh)
{
    std::vector<int> out;
    for (const klDOT3BumpMappingLightData* r :
        klListItems<klDOT3BumpMappingLightData>(mesh.getDOT3BumpMappingLights()))
        out.push_back(r->m_index);
    return out;
}

// Owns what its helpers create through m_objects. A test that deletes an object itself, or gives
// it to a parent that will delete it, must take it out of that list first, or TearDown() deletes
// it a second time.
class PerPixelLighting : public klMeshTest {
public:
    // The recorded calls of `kDot3Calls` from the first one whose text is `start`, with
    // pointers shown as "@".
    std::vector<std::string> dot3CallsFrom(const std::string& start) const;

protected:
    void TearDown() override
    {
        // Runs in creation order, so a mesh made before its lights goes first, and before the base
        // fixture takes down its own part.
        for (klObject* object : m_objects)
            KL_TRACKED_DELETE(object);
        klMeshTest::TearDown();
    }

    // A square mesh whose material "bumps" has a normal map, updated once (subsets, normals,
    // tangent frame).
    klMesh& bumpedSquare()
    {
        // Each call makes a new mesh, material and normal map and overwrites m_material and
        // m_normalMap, so after a second call both members belong to the second mesh.
        klMesh* mesh = makeMesh(square());
        m_objects.push_back(mesh);
        klShader* shader = mesh->getShader();
        // With the default material gone, "bumps" is the one material the shader holds.
        shader->delKLDefaultMaterial();
        m_material = shader->createNewMaterial("bumps");
        shader->setTexturingState(1);
        m_normalMap = klTextureManager::getInstance()->createTexture(4, 4, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1);
        EXPECT_EQ(
            mesh->setupBumpMapping(m_normalMap->getTextureID(), m_material, KL_RGB_BYTE_PIXEL_FORMAT), 1);
        // Must follow the set-up, which asks for a tangent frame; this update builds it, and the
        // light and view vectors are expressed in it.
        mesh->update();
        return *mesh;
    }

    // Holds references only: the objects belong to m_objects, so a copy of this struct may go out
    // of scope while the mesh stays usable.
    struct LitSquare {
        klMesh& mesh;
        klObject& light;
        klObject& viewer;
    };
    // The bumped square with a light 5 and a viewer 8 above its centre, its vectors computed.
    LitSquare litSquare()
    {
        LitSquare lit {bumpedSquare(), object(0.0f, 0.0f, 5.0f), object(0.0f, 0.0f, 8.0f)};
        lit.mesh.setDOT3BumpMappingViewInfo(&lit.viewer);
        lit.mesh.addDOT3BumpMappingLightInfo(&lit.light);
        lit.mesh.computeDOT3BumpMappingViewVectors();
        lit.mesh.computeDOT3BumpMappingLightVectors(record(lit.mesh, 0));
        return lit;
    }

    // Lights 5 above the mesh, 5 to the left and to the right of its centre, in that order; the
    // right one.
    klObject& addTwoLights(klMesh& mesh)
    {
        // Created first but registered second: record 0 is the left light and record 1 the right
        // one, which is returned.
        klObject& right = object(5, 0, 5);
        mesh.addDOT3BumpMappingLightInfo(&object(-5, 0, 5));
        mesh.addDOT3BumpMappingLightInfo(&right);
        return right;
    }

    // Any scene object stands for a light or a viewer: only its position is read.
    klObject& object(float x, float y, float z)
    {
        auto* made = static_cast<klObject*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_GIZMO"));
        made->getTripod()->setRelativePosition(x, y, z);
        m_objects.push_back(made);
        return *made;
    }

    // Deletes an object in the middle of a test. It leaves m_objects first, so that TearDown()
    // does not meet it again.
    void destroy(klObject& gone)
    {
        std::erase(m_objects, &gone);
        KL_TRACKED_DELETE(&gone);
    }

    // Besides the new position, the mesh's tripod gets an explicit update, with nullptr as there
    // is no parent; the tests move lights by setRelativePosition() alone.
    static void move(klMesh& mesh, float x, float y, float z)
    {
        mesh.getTripod()->setRelativePosition(x, y, z);
        mesh.getTripod()->update(nullptr);
    }

    // Overwrites the stored vectors with values no test expects, so a later match proves that they
    // were written again. A normalised light vector cannot have a component of 9. The half vectors
    // are left as they are.
    static void scribble(klMesh& mesh)
    {
        for (int v = 0; v < mesh.getNumberOfVertices(); ++v) {
            mesh.m_pMeshData->m_pVertices[v].lightVector = klVector4(9.0f, 9.0f, 9.0f, 1.0f);
            mesh.m_pMeshData->m_pVertices[v].viewVector = klVector4(7.0f, 7.0f, 7.0f, 1.0f);
        }
    }

    // The objects TearDown() deletes; see the class comment for when one has to be taken out.
    std::vector<klObject*> m_objects;
    // The material id from the latest bumpedSquare() call, -1 before the first.
    int m_material = -1;
    klTexture* m_normalMap = nullptr;
};

// Places mesh, light and viewer apart, so that a vector computed in world space instead of the
// mesh's space would fail. For vertex 0 the light vector is (-4, 5, 5) / sqrt(66), about (-0.492,
// 0.615, 0.615), the view vector (-1, 1, 8), and the half vector their plain mean, about (-0.746,
// 0.808, 4.308).
TEST_F(PerPixelLighting, LightAndViewVectorsAreTheDirectionsInTheVertexFrameOfTheMovedMesh)
{
    klMesh& mesh = bumpedSquare();
    move(mesh, 10.0f, 0.0f, 0.0f);
    klObject& light = object(13.0f, 4.0f, 5.0f);
    klObject& viewer = object(10.0f, 0.0f, 8.0f);
    mesh.setDOT3BumpMappingViewInfo(&viewer);
    EXPECT_EQ(mesh.m_pMeshData->m_dot3ViewState, 1);
    mesh.addDOT3BumpMappingLightInfo(&light);

    // The checks compare positions and the compute calls act on the result, so each check precedes
    // its computation. The view goes before the light because the half vector needs both.
    mesh.checkDOT3BumpMappingViewPositionChange();
    mesh.computeDOT3BumpMappingViewVectors();
    mesh.checkAllDOT3BumpMappingLightPositionChanges();
    mesh.computeDOT3BumpMappingLightVectors(record(mesh, 0));

    // In the mesh's space the light is at (3, 4, 5) and the viewer at (0, 0, 8).
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        const klVertex& vertex = mesh.m_pMeshData->m_pVertices[v];
        const klVector4& p = vertex.position;
        const klVector4 light = expectedLightVector(p, klVector4(3.0f, 4.0f, 5.0f, 1.0f));
        expectNear(vertex.lightVector, light);
        // The same frame as for the light, with the viewer at x = y = 0: -(0 - p.x) is p.x and 0 -
        // p.y is -p.y.
        const klVector4 view(p.x, -p.y, 8.0f, 1.0f); // not normalised
        expectNear(vertex.viewVector, view);
        expectNear(vertex.halfVector,
            klVector4((view.x + light.x) / 2, (view.y + light.y) / 2, (view.z + light.z) / 2, 1.0f));
    }
}

TEST_F(PerPixelLighting, UnmovedVectorsAreRestoredAndMovesOfLightMeshOrViewerRecomputeThem)
{
    klMesh& mesh = bumpedSquare();
    klObject& light = object(0.0f, 0.0f, 5.0f);
    klObject& viewer = object(0.0f, 0.0f, 8.0f);
    mesh.addDOT3BumpMappingLightInfo(&light);
    klVertex& corner = mesh.m_pMeshData->m_pVertices[0];
    // One frame as the render path would see it. It forces nothing, so whether vectors are
    // restored or recomputed depends on what moved since the last call.
    const auto frame = [&] {
        // As a host with a viewer drives it: the view first, then what the render path does.
        mesh.checkDOT3BumpMappingViewPositionChange();
        mesh.computeDOT3BumpMappingViewVectors();
        mesh.checkAllDOT3BumpMappingLightPositionChanges();
        mesh.computeDOT3BumpMappingLightVectors(record(mesh, 0));
    };
    // Both rounds run the same moves; the one without a viewer shows that light vectors do not
    // depend on having one.
    const struct {
        const char* name;
        bool withViewer;
    } roads[] = {{"without a viewer", false}, {"with a viewer", true}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        mesh.setDOT3BumpMappingViewInfo(road.withViewer ? &viewer : nullptr);
        // The previous round left the mesh at x = 2 and the light at (2, 3, 5), so both go back to
        // the start.
        move(mesh, 0.0f, 0.0f, 0.0f);
        light.getTripod()->setRelativePosition(0.0f, 0.0f, 5.0f);
        frame();
        const klVector4 computed = corner.lightVector;
        const klVector4 view = corner.viewVector;

        // Nothing moved: the saved copies come back over what another pass left.
        scribble(mesh);
        // Cleared so that the 1 expected below can only come from the restore, which has to ask
        // for a new upload of the vertex buffer just as a computation does.
        mesh.m_pMeshData->m_vertexBufferUpdate = 0;
        frame();
        // Exact equality, not a tolerance: a saved copy has to come back unchanged.
        EXPECT_EQ(corner.lightVector, computed);
        EXPECT_EQ(mesh.m_pMeshData->m_vertexBufferUpdate, 1);
        if (road.withViewer) {
            EXPECT_EQ(corner.viewVector, view);
        }

        // The mesh moves under the still light: the light lies 2 further along -x of it.
        move(mesh, 2.0f, 0.0f, 0.0f);
        // With the mesh at x = 2 the light at world x = 0 lies at -2 in its space. The corner's
        // light direction is then (1, 1, 5) before normalising, and its view vector (1, 1, 8).
        frame();
        expectNear(
            corner.lightVector, expectedLightVector(corner.position, klVector4(-2.0f, 0.0f, 5.0f, 1.0f)));
        if (road.withViewer) // NOLINT(readability-braces-around-statements)
            expectNear(
                corner.viewVector, klVector4(-(-2.0f - corner.position.x), -corner.position.y, 8.0f, 1.0f));

        // The light moves.
        light.getTripod()->setRelativePosition(2.0f, 3.0f, 5.0f);
        // The mesh is still at x = 2, so the light at (2, 3, 5) is at (0, 3, 5) in its space.
        frame();
        expectNear(
            corner.lightVector, expectedLightVector(corner.position, klVector4(0.0f, 3.0f, 5.0f, 1.0f)));
    }

    // A half vector is only written with a viewer.
    mesh.setDOT3BumpMappingViewInfo(nullptr);
    // A marker that must survive the frame. Forcing the light records makes this a real
    // computation and not a restore, which might leave the half vector alone for another reason.
    corner.halfVector = klVector4(5.0f, 5.0f, 5.0f, 1.0f);
    mesh.forceUpdateAllDOT3BumpMappingLightInfo();
    frame();
    EXPECT_EQ(corner.halfVector, klVector4(5.0f, 5.0f, 5.0f, 1.0f));
}

// Nothing moves in this test and nothing is forced, so the saved vectors would look current by
// position alone. The changed counts and the new tangent frame have to be what makes them stale.
TEST_F(PerPixelLighting, SavedVectorsFollowAChangedVertexOrFaceCountAndANewTangentFrame)
{
    klMesh& mesh = litSquare().mesh;

    // Two more vertices and faces: copying four saved vectors back would leave them out, a
    // copy of six would read past the saved ones.
    klTestGeometry bigger = square();
    // Vertices 4 and 5 start as copies of 1 and 3 and move to x = 3. Their u of 2 is (3 + 1) / 2,
    // so the mapping continues and the tangent frame stays the same.
    bigger.vertices.push_back(bigger.vertices[1]);
    bigger.vertices.push_back(bigger.vertices[3]);
    // std::ref makes the loop edit the vertices inside the vector; a plain list of klVertex would
    // hold copies.
    for (klVertex& added : {std::ref(bigger.vertices[4]), std::ref(bigger.vertices[5])}) {
        added.position.x = 3.0f;
        added.texCoord[0][0] = 2.0f;
    }
    bigger.faces.push_back(klTestFace(1, 4, 3));
    bigger.faces.push_back(klTestFace(3, 4, 5));
    // The arrays sized for four vertices go before the six are filled in, and the three requests
    // below make update() rebuild subsets, normals and tangent frame for the new geometry.
    mesh.m_pMeshData->_releaseArrays();
    klTestFill(mesh, bigger);
    mesh.setNeedPreprocessingState(1);
    mesh._setNormalsUpdateState(1);
    mesh._setTangentSpaceUpdateState(1);
    mesh.update();
    scribble(mesh);
    mesh.computeDOT3BumpMappingViewVectors();
    mesh.computeDOT3BumpMappingLightVectors(record(mesh, 0));
    for (int v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        const klVertex& vertex = mesh.m_pMeshData->m_pVertices[v];
        // The product of a position with itself serves as x² + y², z being 0, so the root is the
        // distance to the light at (0, 0, 5). For vertex 4 at (3, -1, 0) that is sqrt(35), and z
        // is about 0.845.
        EXPECT_NEAR(vertex.lightVector.z, 5.0f / std::sqrt(vertex.position * vertex.position + 25.0f), 1e-5f);
        // View vectors are not normalised, so z is the viewer's full height at each vertex.
        EXPECT_EQ(vertex.viewVector.z, 8.0f);
    }

    // Fewer faces on as many vertices, mapped the other way round along u: a new frame, whose
    // tangent runs along +x, and light vectors turned with it.
    const klVector4 before = mesh.m_pMeshData->m_pVertices[0].lightVector;
    // Only the count drops: the arrays keep six vertices, and 4 and 5 no longer belong to a face.
    mesh.m_pMeshData->m_numFaces = 2;
    for (int v = 0; v < 6; ++v)
        mesh.m_pMeshData->m_pVertices[v].texCoord[0][0] *= -1.0f;
    // Normals are not requested again, as negating u changes the tangent but not the surface.
    mesh.setNeedPreprocessingState(1);
    mesh._setTangentSpaceUpdateState(1);
    mesh.update();
    scribble(mesh);
    mesh.computeDOT3BumpMappingLightVectors(record(mesh, 0));
    // Only the tangent turned round, so x changes sign, from about -0.192 to 0.192, while y and z
    // stay.
    expectNear(mesh.m_pMeshData->m_pVertices[0].lightVector, klVector4(-before.x, before.y, before.z, 1.0f));
}

// Follows the list through additions and removals. Removing a record does not renumber the others,
// and a new index comes from the list size, so two records can share an index.
TEST_F(PerPixelLighting, RecordsKeepTheirIndicesAndRemovalTakesTheFirstMatch)
{
    klMesh& mesh = bumpedSquare();
    klObject& a = object(0, 0, 1);
    klObject& b = object(0, 0, 2);
    klObject& c = object(0, 0, 3);
    EXPECT_EQ(mesh.addDOT3BumpMappingLightInfo(&a), 0);
    EXPECT_EQ(mesh.addDOT3BumpMappingLightInfo(&b), 1);
    mesh.removeDOT3BumpMappingLightInfo(1);
    ASSERT_EQ(indices(mesh), std::vector<int>({0}));
    EXPECT_EQ(record(mesh, 0)->m_pLight, &a);

    // The list goes from A0 to A0 B1, then to B1 once index 0 is removed. Adding C makes the size
    // 2, so C also gets index 1, and removing index 1 takes B, which comes first.
    mesh.addDOT3BumpMappingLightInfo(&b);
    mesh.removeDOT3BumpMappingLightInfo(0);
    EXPECT_EQ(mesh.addDOT3BumpMappingLightInfo(&c), 1) << "the size less one, as B has";
    mesh.removeDOT3BumpMappingLightInfo(1);
    ASSERT_EQ(indices(mesh), std::vector<int>({1}));
    EXPECT_EQ(record(mesh, 0)->m_pLight, &c) << "B, the first of index 1, went";
    // A left the list above and no record has index 7, so both calls find nothing.
    mesh.removeDOT3BumpMappingLightInfo(&a);
    mesh.removeDOT3BumpMappingLightInfo(7);
    EXPECT_EQ(indices(mesh), std::vector<int>({1})) << "no match, nothing removed";

    // A NULL light is recorded without update request; forcing asks every record.
    EXPECT_EQ(mesh.addDOT3BumpMappingLightInfo(nullptr), 1);
    EXPECT_EQ(record(mesh, 1)->m_updateState, 0);
    mesh.forceUpdateAllDOT3BumpMappingLightInfo();
    EXPECT_EQ(record(mesh, 1)->m_updateState, 1);
    // These four calls have no expectation of their own: they must get through a missing viewer, a
    // record whose light is NULL, and a NULL record.
    mesh.forceUpdateDOT3BumpMappingViewInfo();
    mesh.computeDOT3BumpMappingViewVectors();
    mesh.computeDOT3BumpMappingLightVectors(record(mesh, 1));
    mesh.computeDOT3BumpMappingLightVectors(nullptr);

    mesh.clear();
    EXPECT_EQ(mesh.getDOT3BumpMappingLights().getSize(), 0);
}

// Deletes light and viewer while the mesh still refers to them. The mesh must drop its pointers
// but keep the light's record, with m_pLight NULL, and the vectors computed last.
TEST_F(PerPixelLighting, DeletedLightsAndViewersAreForgottenAndNeverRead)
{
    const LitSquare lit = litSquare();
    klMesh& mesh = lit.mesh;
    klObject& light = lit.light;
    klObject& viewer = lit.viewer;
    const klVector4 computed = mesh.m_pMeshData->m_pVertices[0].lightVector;

    destroy(light);
    destroy(viewer);
    // Every road that would read them (a sanitizer build sees any read of the deleted objects).
    mesh.checkDOT3BumpMappingViewPositionChange();
    mesh.checkAllDOT3BumpMappingLightPositionChanges();
    mesh.computeDOT3BumpMappingViewVectors();
    mesh.computeDOT3BumpMappingLightVectors(record(mesh, 0));
    // Drops the calls recorded so far, so that the count below covers this one draw.
    core->clearCalls();
    mesh.renderSubset(m_material, nullptr, 0);
    EXPECT_EQ(core->countCalls("_renderMeshDOT3BumpMapDiffuse_v0"), 0)
        << "a light that is gone lights nothing";
    // The mesh serves as an active light that exists but is named by no record, so the
    // single-light road finds no match.
    mesh.setCurrentActiveLightObject(&mesh);
    mesh.renderSubset(m_material, nullptr, 1);
    EXPECT_EQ(mesh.getDOT3BumpMappingViewInfo(), nullptr);
    EXPECT_EQ(mesh.m_pMeshData->m_dot3ViewState, 0);
    ASSERT_EQ(mesh.getDOT3BumpMappingLights().getSize(), 1);
    EXPECT_EQ(record(mesh, 0)->m_pLight, nullptr);
    EXPECT_EQ(mesh.m_pMeshData->m_pVertices[0].lightVector, computed);

    // A new object, perhaps where the deleted one lay, is a light of its own.
    klObject& next = object(0, 0, 5);
    mesh.addDOT3BumpMappingLightInfo(&next);
    // The emptied record is not reused: the new light is appended behind it, and removing that
    // light leaves the emptied record in place.
    EXPECT_EQ(record(mesh, 0)->m_pLight, nullptr);
    EXPECT_EQ(record(mesh, 1)->m_pLight, &next);
    mesh.removeDOT3BumpMappingLightInfo(&next);
    EXPECT_EQ(mesh.getDOT3BumpMappingLights().getSize(), 1);

    // And the other order: the mesh goes first, the light lives on.
    klObject& survivor = object(0, 0, 5);
    mesh.addDOT3BumpMappingLightInfo(&survivor);
    // The light outlives the mesh here and is deleted in TearDown(), so it must keep no tie to the
    // mesh.
    destroy(mesh);
    EXPECT_EQ(survivor.getParent(), nullptr);
}

TEST_F(PerPixelLighting, SetUpPutsTheNormalMapAndOneSharedCubeMapOnUnitsZeroAndOne)
{
    // Logging starts before the mesh is made, since the lines expected below are written during
    // its set-up.
    klTestLog::startWithEveryLevel();
    klMesh& mesh = bumpedSquare();
    const klMaterial& material = *mesh.getShader()->getMaterial(m_material);
    const klTextureManager& textures = *klTextureManager::getInstance();
    const int cubeMap = textures.getNormalizedCubeMapTexture();
    ASSERT_GE(cubeMap, 0);
    EXPECT_EQ(textures.getTextureContext(cubeMap)->m_cubeMapSize, 32);
    EXPECT_EQ(material.getTextureId(0), m_normalMap->getTextureID());
    EXPECT_EQ(material.getTextureId(1), cubeMap);
    EXPECT_EQ(material.getBumpMappingState(), 1);
    EXPECT_EQ(m_normalMap->_getReferenceCounter(), 1);
    EXPECT_EQ(mesh.getDOT3BumpMappingState(), 1);
    EXPECT_EQ(mesh.isBumpMappingOk(), 1);
    EXPECT_EQ(mesh._getTangentSpaceUpdateState(), 0) << "the update made the frame asked for";
    const std::string name = mesh.getName();
    EXPECT_THAT(klTestLog::lines(),
        testing::IsSupersetOf({"5 klMesh::setupBumpMapping(): Texture with texture id ["
                + std::to_string(m_normalMap->getTextureID()) + "] is successfully attached to object ["
                + name + "].",
            "5 klMesh::setupBumpMapping(): Texture cube map with texture id [" + std::to_string(cubeMap)
                + "] is successfully attached to object [" + name + "]."}));

    // A second mesh takes the same cube map, one reference more; by material name.
    klMesh& other = bumpedSquare();
    // m_material and m_normalMap now belong to this second mesh, while `material` still refers to
    // the first one's.
    EXPECT_EQ(other.getShader()->getMaterial(m_material)->getTextureId(1), cubeMap);
    EXPECT_EQ(textures.getTexture(cubeMap)->_getReferenceCounter(), 2);
    klMesh& byName = *makeMesh(square());
    m_objects.push_back(&byName);
    byName.getShader()->delKLDefaultMaterial();
    byName.getShader()->createNewMaterial("named");
    // Set up by material name, this mesh shares the second normal map and brings its reference
    // count to 2.
    EXPECT_EQ(byName.setupBumpMapping(m_normalMap->getTextureID(), "named", 2), 1);

    // Refusals change nothing.
    const struct {
        // Each entry is a lambda without captures, so it converts to a function pointer; arguments
        // an entry does not need stay unnamed.
        const char* name;
        int (*setUp)(klMesh&, int texture, int material);
    } refusals[] = {
        {"unknown material name", [](klMesh& m, int t, int) { return m.setupBumpMapping(t, "absent", 2); }},
        {"unknown material id", [](klMesh& m, int t, int) { return m.setupBumpMapping(t, 99999, 2); }},
        {"unknown texture", [](klMesh& m, int, int id) { return m.setupBumpMapping(99999, id, 2); }},
        {"NULL file name", [](klMesh& m, int, int id) { return m.setupBumpMapping(nullptr, id, 2, 0); }},
        {"NULL material name",
            [](klMesh& m, int, int) { return m.setupBumpMapping("n.tga", nullptr, 2, 0); }},
        {"file that cannot be read",
            [](klMesh& m, int, int id) { return m.setupBumpMapping("absent.tga", id, 2, 0); }},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // A fresh mesh for each case, so that nothing left by one refusal can hide or cause a
        // change in the next.
        klMesh& plain = *makeMesh(square());
        m_objects.push_back(&plain);
        plain.getShader()->delKLDefaultMaterial();
        const int id = plain.getShader()->createNewMaterial(refusal.name);
        EXPECT_EQ(refusal.setUp(plain, m_normalMap->getTextureID(), id), 0);
        EXPECT_EQ(plain.getDOT3BumpMappingState(), 0);
        // -1 means that no texture is on the unit: a refused set-up must not leave the normal map
        // attached on its own.
        EXPECT_EQ(plain.getShader()->getMaterialByIndex(0)->getTextureId(0), -1);
    }
    EXPECT_EQ(m_normalMap->_getReferenceCounter(), 2) << "the second mesh and the one set up by name";

    // The state: its bit 0 turns DOT3 on or off; only exactly 1 counts as set up.
    mesh.setDOT3BumpMappingState(3);
    // 3 has bit 0 set, so DOT3 reads as on, but it is not exactly 1, so the mesh does not count as
    // set up.
    EXPECT_EQ(mesh.getDOT3BumpMappingState(), 1);
    EXPECT_EQ(mesh.isBumpMappingOk(), 0);
    mesh.setDOT3BumpMappingState(0);
    EXPECT_EQ(mesh.getDOT3BumpMappingState(), 0);
    EXPECT_EQ(material.getTextureId(0), m_normalMap->getTextureID()) << "the units stay";
}

// What the core is told around the DOT3 draws, in order.
const std::initializer_list<std::string_view> kDot3Calls
    = {"_enable", "_disable", "_setBlendingFactors", "_setFaceCullingMode", "_resetTexturingUnits",
        "_renderMeshDOT3BumpMapDiffuse_v0", "_renderMeshDOT3BumpMapDiffuse_v1",
        "_renderMeshDOT3BumpMapDiffuse_v2", "_renderNonTexturedMesh", "_renderMultitexturedMesh"};

// Filters the core's calls down to kDot3Calls and skips those before `start`, which gives each
// test a fixed point to compare from. If `start` never occurs, the result is empty.
std::vector<std::string> PerPixelLighting::dot3CallsFrom(const std::string& start) const
{
    std::vector<std::string> calls;
    for (std::string text : core->callTexts(kDot3Calls)) {
        // Addresses differ from run to run, so "(@0x7f20, NULL)" becomes "(@, NULL)".
        text = std::regex_replace(text, std::regex("@0x[0-9a-f]+"), "@");
        // Once the first match is stored, `calls` is no longer empty and everything after it is
        // kept, repeats of `start` included.
        if (!calls.empty() || text == start)
            calls.push_back(text);
    }
    return calls;
}

// With two lights there are two DOT3 draws, then one untextured draw for the shading. The states
// between them are part of the contract: the second light is drawn with other blending, culling
// and enable settings than the first, and these are set back after the last draw.
TEST_F(PerPixelLighting, TheAllLightsPassDrawsEachLightOnTheFirstOnesPixelsThenTheShading)
{
    klMesh& mesh = bumpedSquare();
    addTwoLights(mesh);
    mesh.getShader()->setLightingState(1);
    core->clearCalls();
    mesh.renderSubset(m_material, nullptr, 0);
    EXPECT_THAT(dot3CallsFrom("_enable(5)"),
        ElementsAre("_enable(5)", "_disable(0)", "_enable(6)", "_setBlendingFactors(1, 0)",
            "_setFaceCullingMode(1)", "_enable(33)", "_renderMeshDOT3BumpMapDiffuse_v0(@, NULL)",
            "_setBlendingFactors(1, 1)", "_setFaceCullingMode(5)", "_disable(33)",
            "_renderMeshDOT3BumpMapDiffuse_v0(@, NULL)", "_resetTexturingUnits()", "_enable(0)",
            "_setBlendingFactors(0, 8)", "_setFaceCullingMode(5)", "_renderNonTexturedMesh(@)", "_disable(5)",
            "_enable(33)", "_setFaceCullingMode(1)", "_enable(33)"));
    // The last switch is the shader's own post-rendering.
}

// Registers two lights and makes the right one active. One DOT3 draw is expected, and the left
// light's record must stay untouched.
TEST_F(PerPixelLighting, TheSingleLightPassTakesTheActiveLightAloneAndFollowsAMovedMesh)
{
    klMesh& mesh = bumpedSquare();
    klObject& b = addTwoLights(mesh);
    // Two decal textures after the normal and cube maps: the draw for two.
    klTextureManager& textures = *klTextureManager::getInstance();
    klMaterial& material = *mesh.getShader()->getMaterial(m_material);
    // Units 0 and 1 hold the normal and the cube map, so decals start at unit 2. Two of them
    // select the _v2 draw, where the material without decals gets _v0.
    for (const int unit : {2, 3})
        material.setTextureId(
            textures.createTexture(2, 2, KL_RGB_BYTE_PIXEL_FORMAT, 0, 1)->getTextureID(), unit);
    mesh.getShader()->setLightingState(1);
    klVertex& corner = mesh.m_pMeshData->m_pVertices[0];

    core->clearCalls();
    mesh.setCurrentActiveLightObject(&b);
    mesh.renderSubset(m_material, nullptr, KL_SHADER_SINGLE_LIGHT_PASS);
    // From the corner (-1, -1, 0) to the light at (5, 0, 5) the direction is (-6, 1, 5) before
    // normalising.
    expectNear(corner.lightVector, expectedLightVector(corner.position, klVector4(5, 0, 5, 1)));
    // Its update request stays pending, so a later pass for that light still computes its vectors.
    EXPECT_EQ(record(mesh, 0)->m_updateState, 1) << "A is not computed in B's pass";
    EXPECT_THAT(dot3CallsFrom("_disable(0)"),
        ElementsAre("_disable(0)", "_renderMeshDOT3BumpMapDiffuse_v2(@, NULL)", "_enable(0)",
            "_resetTexturingUnits()", "_disable(3)", "_setBlendingFactors(0, 8)", "_renderNonTexturedMesh(@)",
            "_enable(3)", "_enable(33)"));
    const klMeshData& data = *mesh.m_pMeshData;
    EXPECT_EQ(data.m_pTextureContexts[0], m_normalMap->getContext());
    EXPECT_EQ(data.m_pTextureContexts[1], textures.getTextureContext(material.getTextureId(1)));

    // The mesh moves under the still light: the pass follows it.
    move(mesh, 0.0f, 0.0f, -5.0f);
    // No check or compute call comes before this draw: the pass itself has to notice the move.
    // With the mesh at z = -5, the light at z = 5 is 10 above it.
    mesh.renderSubset(m_material, nullptr, KL_SHADER_SINGLE_LIGHT_PASS);
    expectNear(corner.lightVector, expectedLightVector(corner.position, klVector4(5, 0, 10, 1)));

    // The bump-mapping pass draws the textures from unit 1 on, that unit being hidden for it.
    core->clearCalls();
    mesh.renderSubset(m_material, nullptr, KL_SHADER_BUMP_MAPPING_PASS);
    EXPECT_EQ(core->countCalls("_renderMultitexturedMesh"), 1);
    EXPECT_EQ(core->lastCall("_renderMultitexturedMesh")->arguments[1], "0");
    EXPECT_EQ(core->countCalls("_renderMeshDOT3BumpMapDiffuse_v2"), 0);
}

// One mesh hangs directly under the model and one under a plain object in between, so forwarding
// has to walk the whole tree and not just the model's own children.
TEST_F(PerPixelLighting, ModelsForwardToAllTheirMeshesAndClonesRegisterTheSameLights)
{
    auto& model = *static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL"));
    m_objects.push_back(&model);
    klMesh& top = bumpedSquare();
    klMesh& nested = bumpedSquare();
    klObject& holder = object(0, 0, 0);
    // The parents delete these three from now on, which is what the children destruction state is
    // set for, so they leave m_objects. The model stays in it and takes the tree along.
    std::erase(m_objects, &top);
    std::erase(m_objects, &nested);
    std::erase(m_objects, &holder);
    model.setChildrenDestructionState(1);
    holder.setChildrenDestructionState(1);
    model.addChild(&top);
    model.addChild(&holder);
    holder.addChild(&nested);
    klObject& light = object(0, 0, 5);
    klObject& viewer = object(0, 0, 9);

    model.addDOT3BumpMappingLightInfo(&light);
    for (klMesh* mesh : {&top, &nested}) {
        ASSERT_EQ(mesh->getDOT3BumpMappingLights().getSize(), 1);
        // Computing once settles the records, so that an update state of 1 found later comes from
        // the model's request.
        mesh->setDOT3BumpMappingViewInfo(&viewer);
        mesh->computeDOT3BumpMappingViewVectors();
        mesh->computeDOT3BumpMappingLightVectors(record(*mesh, 0));
    }
    // 2 is not the value that counts as set up, so the model's update request must pass this mesh
    // by.
    nested.setDOT3BumpMappingState(2);
    model.updateAllLightPositionForBumpMapping();
    EXPECT_EQ(record(top, 0)->m_updateState, 1);
    EXPECT_EQ(record(nested, 0)->m_updateState, 0) << "its bump mapping is not set up as 1";

    auto* clone = static_cast<klMesh*>(top.clone());
    ASSERT_NE(clone, nullptr);
    // The clone is not a child of the model, so the fixture has to delete it.
    m_objects.push_back(clone);
    EXPECT_EQ(clone->getDOT3BumpMappingState(), 1);
    EXPECT_EQ(clone->getDOT3BumpMappingViewInfo(), &viewer);
    ASSERT_EQ(clone->getDOT3BumpMappingLights().getSize(), 1);
    const klDOT3BumpMappingLightData& copied = *record(*clone, 0);
    EXPECT_EQ(copied.m_pLight, &light);
    EXPECT_EQ(copied.m_updateState, 1);
    EXPECT_EQ(copied.m_index, 0);
    // The clone takes over light, viewer and index but no saved vectors, so its record asks for an
    // update and the first pass computes them anew.
    EXPECT_FALSE(copied.m_savedLightVectors);

    // Removal reaches the nested mesh too, though its state is 2. The clone, being outside the
    // model's tree, keeps its record.
    model.removeDOT3BumpMappingLightInfo(&light);
    EXPECT_EQ(top.getDOT3BumpMappingLights().getSize(), 0);
    EXPECT_EQ(nested.getDOT3BumpMappingLights().getSize(), 0);
    EXPECT_EQ(clone->getDOT3BumpMappingLights().getSize(), 1);
}

} // namespace
