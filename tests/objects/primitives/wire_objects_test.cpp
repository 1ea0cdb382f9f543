/*
 * Checks the geometry and the calls that the disc, sphere, box and vector field send to a
 * recording core, along with their bounding volumes, clones and saved vertices. Most tests set
 * parameters, call render() and then read the lines or triangles the core collected, which pile up
 * until a test clears them. The sphere draws by turning and rendering a disc it holds, so its
 * results rest on the disc's. The vector field is fed from a small mesh whose different position
 * sources are kept apart on purpose.
 */
#include "primitive_core.h"
#include "test_textures.h"

#include <engine/scene/test_object.h>

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/objects/primitives/kl_box.h>
#include <kelvane/objects/primitives/kl_disc.h>
#include <kelvane/objects/primitives/kl_sphere.h>
#include <kelvane/objects/primitives/kl_vector_field.h>
#include <kelvane/render/material/kl_shader.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testing::ElementsAre;

namespace {

void expectNear(const klVector4& p, float x, float y, float z)
{
    // The tolerance is absolute because circle points computed with sine and cosine miss zero by a
    // little, where a relative comparison would fail. The w component must be 1, which catches
    // positions copied without being made proper points.
    constexpr float eps = 1e-4f;
    EXPECT_NEAR(p.x, x, eps);
    EXPECT_NEAR(p.y, y, eps);
    EXPECT_NEAR(p.z, z, eps);
    EXPECT_FLOAT_EQ(p.w, 1.0f);
}

// The core is declared before the scope that uses it, so it is also destroyed after it.
class WireObject : public testing::Test {
protected:
    void SetUp() override { useTestShaderCreator(); }

    klPrimitiveCore core;
    klPrimitiveCoreScope scope {core};
};

TEST_F(WireObject, ADiscDrawsItsSegmentsAndClosesOnTheXAxis)
{
    klDisc disc;
    disc.setDiscParams(20.0f, 4, 0.0f);
    disc.render();
    ASSERT_EQ(core.lines.size(), 4u);
    // Four segments mean steps of 90 degrees in the xz plane, from +x toward +z. The last line
    // ends on the first point exactly as given, so the circle has no gap.
    const float ends[4][2][3] = {{{20, 0, 0}, {0, 0, 20}}, {{0, 0, 20}, {-20, 0, 0}},
        {{-20, 0, 0}, {0, 0, -20}}, {{0, 0, -20}, {20, 0, 0}}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectNear(core.lines[i].first.position, ends[i][0][0], ends[i][0][1], ends[i][0][2]);
        expectNear(core.lines[i].second.position, ends[i][1][0], ends[i][1][1], ends[i][1][2]);
        EXPECT_EQ(core.lines[i].first.color.g, 1.0f);
        EXPECT_EQ(core.lines[i].first.color.r, 0.0f);
    }

    // An inner circle follows the outer one; one segment is only the closing one.
    const struct {
        float outer;
        int segments;
        float inner;
        std::size_t lines;
    } cases[] = {{20.0f, 4, 5.0f, 8}, {7.0f, 1, 0.0f, 1}, {7.0f, 0, 3.0f, 0}, {-1.0f, 3, 0.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segments);
        core.lines.clear();
        disc.setDiscParams(c.outer, c.segments, c.inner);
        disc.render();
        EXPECT_EQ(core.lines.size(), c.lines);
    }
    core.lines.clear();
    disc.setDiscParams(7.0f, 1, 0.0f);
    disc.setColor(0.5f, 0.5f, 0.5f, 0.2f);
    disc.render();
    // A single segment starts and ends at (7, 0, 0), a line without length. Its alpha is drawn as
    // 1 although the colour was set with 0.2.
    expectNear(core.lines[0].first.position, 7, 0, 0);
    expectNear(core.lines[0].second.position, 7, 0, 0);
    EXPECT_FLOAT_EQ(core.lines[0].first.color.a, 1.0f);
}

TEST_F(WireObject, ASphereDrawsRingsCirclesThroughItsRollingDisc)
{
    klSphere sphere;
    sphere.setColor(1.0f, 0.5f, 0.25f, 0.0f);
    sphere.render();
    // Each circle has 20 lines and there are two passes over the rings, so the 200 lines come from
    // 10 circles and a default of 5 rings.
    EXPECT_EQ(core.lines.size(), 10u * 20u);
    // Its own draw plus one per circle, each with the disc's transform under the sphere's.
    EXPECT_EQ(core.countCalls("_setModelMatrix"), 11);
    EXPECT_FLOAT_EQ(sphere.getDisc()->getTripod()->getRollAngle(), 180.0f);
    EXPECT_FLOAT_EQ(core.lines[0].first.color.g, 0.5f);
    EXPECT_FLOAT_EQ(core.lines[0].first.color.a, 1.0f);
    // The link goes one way: the disc knows the sphere as its parent and so takes over its
    // transform, but the sphere does not count it as a child. Code that walks the children will
    // not meet the disc.
    EXPECT_EQ(sphere.getDisc()->getParent(), &sphere);
    EXPECT_EQ(sphere.getNumberOfChildren(), 0);

    // The last circle of the first pass lies 180 degrees on: its first point is (-20, 0, 0).
    sphere.getDisc()->updateTripod();
    const klMatrix4* m = sphere.getDisc()->getTripod()->getAbsoluteTransformationMatrix();
    // With 20 lines to a circle, index 199 - 19 = 180 is the first line of the last one. The core
    // holds untransformed points, so the disc's matrix has to be applied: a roll of 180 degrees
    // takes (20, 0, 0) to (-20, 0, 0).
    const klVector4 far = *m * core.lines[199 - 19].first.position;
    expectNear(far, -20.0f, 0.0f, 0.0f);

    core.lines.clear();
    sphere.setSphereParams(10.0f, 3, 5.0f);
    sphere.render();
    EXPECT_EQ(core.lines.size(), 2u * 3u * 20u);
}

TEST_F(WireObject, SphereAndBoxBoundingVolumesFollowTheirSizesOnly)
{
    klSphere sphere;
    sphere.setSphereParams(4.0f, 10, 0.0f);
    sphere.update();
    klBoundingVolume volume;
    sphere.getBoundingVolume(&volume);
    // The width equals the outer radius passed in, not twice that.
    EXPECT_FLOAT_EQ(volume.m_box.m_width, 4.0f);

    klBox box;
    box.update();
    box.getBoundingVolume(&volume);
    EXPECT_FLOAT_EQ(volume.m_box.m_width, 10.0f);
    EXPECT_FLOAT_EQ(volume.m_box.m_depth, 10.0f);
    const klVector4 far(100.0f, 0.0f, 0.0f, 1.0f);
    // One corner is moved far outside the box. With the computing state at 0 the volume must keep
    // its width of 10, while setBoxSize() still changes it in that state.
    box.setVertexPosition(0, &far);
    box.setComputeBoundingVolumeState(0);
    box.update();
    box.getBoundingVolume(&volume);
    EXPECT_FLOAT_EQ(volume.m_box.m_width, 10.0f);
    box.setBoxSize(2.0f, 4.0f, 6.0f);
    box.update();
    box.getBoundingVolume(&volume);
    EXPECT_FLOAT_EQ(volume.m_box.m_height, 4.0f);
    // Corners lie at half the size, so 2 x 4 x 6 puts corner 6 at (1, 2, -3).
    expectNear(box.getVertex(6)->position, 1.0f, 2.0f, -3.0f);
}

TEST_F(WireObject, ABoxDrawsSixFacesAsTwelveTrianglesWithCornerNormals)
{
    klBox box;
    box.render();
    ASSERT_EQ(core.triangles.size(), 12u);
    // Face 2 (z = -d/2) is corners 5, 4, 7, 6: triangles (5, 4, 7) and (7, 6, 5).
    expectNear(core.triangles[2][0].position, 5, -5, -5);
    expectNear(core.triangles[2][1].position, -5, -5, -5);
    expectNear(core.triangles[2][2].position, -5, 5, -5);
    expectNear(core.triangles[3][1].position, 5, 5, -5);
    EXPECT_FLOAT_EQ(core.triangles[2][0].texCoord[7][0], 0.0f);
    EXPECT_FLOAT_EQ(core.triangles[2][2].texCoord[4][0], 1.0f);
    EXPECT_FLOAT_EQ(core.triangles[2][2].texCoord[4][1], 1.0f);
    // A corner's normal points diagonally away from the centre, each part being about 1 / sqrt(3)
    // = 0.577 with the sign of the corner's position. Corner 5 is at +x and -z, hence the two
    // signs.
    EXPECT_FLOAT_EQ(core.triangles[2][0].normal.x, 0.577f);
    EXPECT_FLOAT_EQ(core.triangles[2][0].normal.z, -0.577f);
    // Vertex colours: corner 5 blue, 4 white.
    EXPECT_FLOAT_EQ(core.triangles[2][0].color.b, 1.0f);
    EXPECT_FLOAT_EQ(core.triangles[2][0].color.r, 0.0f);
    EXPECT_FLOAT_EQ(core.triangles[2][1].color.r, 1.0f);
}

TEST_F(WireObject, ABoxNamesItsTexturesUpToTheFirstEmptyUnit)
{
    const klTwoTestTextures textures;
    klBox box;
    klShader* shader = box.getShader();
    // The default material may be shared with other objects, so the box gets one of its own before
    // texture ids are written to it.
    shader->delKLDefaultMaterial();
    shader->createNewMaterial("own");
    shader->setTextureIdByMaterialIndex(0, textures.first->getTextureID(), 0);
    shader->setTextureIdByMaterialIndex(0, textures.second->getTextureID(), 1);
    shader->setTextureIdByMaterialIndex(0, textures.second->getTextureID(), 4);
    // Corner 7 is marked with 99 in every word to show which ones the draw writes: the ids of
    // units 0 and 1, then a 0 at the empty unit 2, and nothing after that. The texture in unit 4
    // is therefore never named.
    klVertex marked = *box.getVertex(7);
    for (std::uint32_t& word : marked.textureContext)
        word = 99;
    box.setVertex(7, &marked);
    box.render();
    const std::uint32_t s = textures.firstWord();
    const std::uint32_t m = textures.secondWord();
    EXPECT_THAT(box.getVertex(7)->textureContext, ElementsAre(s, m, 0u, 99u, 99u, 99u, 99u, 99u));
    EXPECT_THAT(box.getVertex(0)->textureContext, ElementsAre(s, m, 0u, 0u, 0u, 0u, 0u, 0u));
}

TEST_F(WireObject, BoxVerticesPushAndPopOnce)
{
    klBox box;
    const klVector4 moved(1.0f, 1.0f, 1.0f, 1.0f);
    // The first pop has nothing to restore. The second push must not replace the saved corners, or
    // the pop after it would bring back (1, 1, 1) instead of (-5, -5, 5). That pop uses up the
    // copy, so the last one changes nothing.
    box.popVertices();
    box.pushVertices();
    box.setVertexPosition(0, &moved);
    box.pushVertices();
    // The box has corners 0 to 7. Index 8 and, on the next line, -1 lie just outside and must be
    // ignored.
    box.setVertexColor(8, 0, 0, 0);
    box.setVertexPosition(-1, &moved);
    box.popVertices();
    expectNear(box.getVertex(0)->position, -5, -5, 5);
    box.setVertexPosition(0, &moved);
    box.popVertices();
    expectNear(box.getVertex(0)->position, 1, 1, 1);
    EXPECT_EQ(box.getVertex(8), nullptr);
}

TEST_F(WireObject, SphereAndBoxClonesAreRegisteredAndCopyTheirSettings)
{
    klSphere sphere;
    sphere.setSphereParams(3.0f, 4, 1.0f);
    sphere.setColor(0.1f, 0.2f, 0.3f, 0.4f);
    sphere.getTripod()->setRelativePosition(5.0f, 6.0f, 7.0f);
    auto* sphereCopy = static_cast<klSphere*>(sphere.clone());
    EXPECT_FLOAT_EQ(sphereCopy->getOuterRadius(), 3.0f);
    EXPECT_FLOAT_EQ(sphereCopy->getInnerRadius(), 1.0f);
    EXPECT_EQ(sphereCopy->getRings(), 4);
    EXPECT_FLOAT_EQ(sphereCopy->m_color.a, 0.4f);
    // The copy's absolute matrix is brought up to date first; element 13 then holds the y
    // translation of 6.
    sphereCopy->updateTripod();
    EXPECT_FLOAT_EQ(sphereCopy->getTripod()->getAbsoluteTransformationMatrix()->m[13], 6.0f);
    EXPECT_NE(sphereCopy->getDisc(), sphere.getDisc());

    klBox box;
    box.setBoxSize(1.0f, 2.0f, 3.0f);
    box.setBoxColor(0.0f, 0.0f, 1.0f, 0.5f);
    box.setVertexColor(3, 1.0f, 0.0f, 0.0f);
    auto* boxCopy = static_cast<klBox*>(box.clone());
    expectNear(boxCopy->getVertex(6)->position, 0.5f, 1.0f, -1.5f);
    // Corner 3 was painted red after the box was made blue, but the copy shows blue with alpha
    // 0.5: cloning carries over the box colour and not the colours of single corners.
    EXPECT_FLOAT_EQ(boxCopy->getVertex(3)->color.b, 1.0f);
    EXPECT_FLOAT_EQ(boxCopy->getVertex(3)->color.a, 0.5f);

    const std::int32_t before = klLLKMA::getHeapInfo()->currentBytes;
    // The caller owns a clone and has to release it with the tracked delete that matches its
    // allocation.
    KL_TRACKED_DELETE(sphereCopy);
    KL_TRACKED_DELETE(boxCopy);
    EXPECT_LT(klLLKMA::getHeapInfo()->currentBytes, before);
}

// A mesh record over arrays the test owns: two triangles over four vertices.
struct TwoFaceMesh {
    TwoFaceMesh()
    {
        const float at[4][3] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {3, 3, 0}};
        for (int i = 0; i < 4; ++i) {
            // The w of 0.5 is deliberate: the field must write 1 itself, and expectNear would
            // notice a plain copy.
            vertices[i].position = klVector4(at[i][0], at[i][1], at[i][2], 0.5f);
            vertices[i].normal = klVector4(0, 0, 1, 1);
            // Shifted by 10 along x, so a result tells which positions were used: face normals
            // start from these, vertex normals from the vertices' own.
            absolute[i] = klVector4(at[i][0] + 10.0f, at[i][1], at[i][2], 1.0f);
        }
        faces[0] = {{0, 1, 2}};
        faces[1] = {{1, 3, 2}};
        normals[0] = klVector4(0, 0, 1, 1);
        normals[1] = klVector4(0, 1, 0, 1);
        data.m_numVertices = 4;
        data.m_pVertices = vertices;
        data.m_numFaces = 2;
        data.m_pFaces = faces;
        data.m_pAbsolutePositions = absolute;
        data.m_pFaceNormals = normals;
    }
    klVertex vertices[4];
    klVector4 absolute[4];
    klMeshFace faces[2];
    klVector4 normals[2];
    klMeshData data;
};

TEST_F(WireObject, AVectorFieldShowsFaceOrVertexNormalsFromMeshData)
{
    TwoFaceMesh mesh;
    klVectorField field;
    field.setNormalLengthFactor(2.0f);
    field.initVectorFieldFromMeshData(&mesh.data, KL_VECTOR_FIELD_FACE_NORMALS);
    const klVectorFieldData* data = field.getVectorFieldData();
    // Every normal takes two elements, a start and an end, so two faces need 4 and four vertices
    // need 8. Face 1 uses slots 2 and 3: x is (13 + 13 + 10) / 3 = 12 and y is (0 + 3 + 3) / 3 =
    // 2. Its normal (0, 1, 0) times the length factor 2 puts the end at y = 4.
    ASSERT_EQ(data->m_numVertices, 4);
    // Face 1 has its centroid at (10 + 2, 2, 0), from the absolute positions.
    expectNear(data->m_pVertices[2].position, 12.0f, 2.0f, 0.0f);
    expectNear(data->m_pVertices[3].position, 12.0f, 4.0f, 0.0f);
    EXPECT_FLOAT_EQ(data->m_pVertices[3].color.x, 1.0f);

    field.initVectorFieldFromMeshData(&mesh.data, KL_VECTOR_FIELD_VERTEX_NORMALS);
    ASSERT_EQ(data->m_numVertices, 8);
    expectNear(data->m_pVertices[6].position, 3.0f, 3.0f, 0.0f);
    expectNear(data->m_pVertices[7].position, 3.0f, 3.0f, 2.0f);

    // An update rewrites in place and never past the array.
    const klVectorFieldVertex* array = data->m_pVertices;
    mesh.vertices[3].position = klVector4(1.0f, 1.0f, 1.0f, 1.0f);
    field.updateVectorFieldFromMeshData(&mesh.data, KL_VECTOR_FIELD_VERTEX_NORMALS);
    EXPECT_EQ(data->m_pVertices, array);
    expectNear(data->m_pVertices[6].position, 1.0f, 1.0f, 1.0f);
    field.initVectorFieldFromMeshData(&mesh.data, KL_VECTOR_FIELD_FACE_NORMALS);
    // The record now claims 400 vertices while the arrays hold 4 and the field has room for 4
    // elements. The update has to stay within its own count, which also must not grow.
    mesh.data.m_numVertices = 400;
    field.updateVectorFieldFromMeshData(&mesh.data, KL_VECTOR_FIELD_VERTEX_NORMALS);
    EXPECT_EQ(data->m_numVertices, 4);

    // A kind that is neither of the two constants empties the field, and drawing an empty field
    // makes no call to the core at all.
    field.initVectorFieldFromMeshData(&mesh.data, 3);
    EXPECT_EQ(data->m_numVertices, 0);
    EXPECT_EQ(data->m_pVertices, nullptr);
    core.clearCalls();
    field.render();
    EXPECT_TRUE(core.calls().empty());
}

TEST_F(WireObject, AVectorFieldHandsItsElementsToTheCoreInOneCall)
{
    klVertex vertices[3];
    vertices[1].position = klVector4(1.0f, 2.0f, 3.0f, 1.0f);
    vertices[1].color.set(0.5f, 0.0f, 0.0f, 0.25f);
    klVectorField field;
    field.initVectorField(vertices, 3);
    EXPECT_FLOAT_EQ(field.getVectorFieldData()->m_pVertices[1].color.w, 0.25f);
    field.setVectorFieldColor(0.0f, 1.0f, 0.0f);
    field.render();
    ASSERT_EQ(core.countCalls("_renderVectorField"), 1);
    const klRecordedCall* call = core.lastCall("_renderVectorField");
    // The elements are passed by pointer and count without being copied one by one. The colour was
    // given as three values and arrives with an alpha of 1.
    EXPECT_THAT(call->arguments,
        ElementsAre(klRecording::describe(field.getVectorFieldData()->m_pVertices), "3", "(0 1 0 1)", "0"));

    // Given only a count, the field replaces its old elements with zeroed ones, so even w is 0
    // until somebody fills them in.
    field.initVectorField(5);
    EXPECT_EQ(field.getVectorFieldData()->m_numVertices, 5);
    EXPECT_FLOAT_EQ(field.getVectorFieldData()->m_pVertices[4].position.w, 0.0f);
}

} // namespace
