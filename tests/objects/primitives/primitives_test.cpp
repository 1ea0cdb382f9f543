/*
 * Checks the small display objects by rendering them into a recording core and comparing the
 * positions, colours and texture words it was handed. The factory test starts and shuts down the
 * whole engine, while the fixture tests only need a shader creator and a core that is current for
 * the length of one test. The tests outside the fixture put in the shader creator themselves,
 * before the first object is built. Two of them compare the tracked heap bytes before and after an
 * inner block, so whatever that block makes has to be gone by its closing brace.
 */
#include "primitive_core.h"
#include "test_textures.h"

#include <engine/scene/test_object.h>

#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/objects/primitives/kl_curve.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/objects/primitives/kl_line.h>
#include <kelvane/objects/primitives/kl_triangle.h>
#include <kelvane/objects/primitives/kl_vector_object.h>
#include <kelvane/objects/primitives/kl_vertex_object.h>
#include <kelvane/render/material/kl_shader.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using testing::ElementsAre;

namespace {

// A point: its position and w = 1.
void expectPoint(const klVector4& p, float x, float y, float z)
{
    // expectPosition leaves w out, so it is compared separately. A vector with another w, such as
    // the line end with 0.5, cannot go through this helper.
    expectPosition(p, x, y, z);
    EXPECT_FLOAT_EQ(p.w, 1.0f);
}

void expectColor(const klRGBAFloatColor& c, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

TEST(Primitives, TheEngineMakesEachByItsTypeStringNamedAfterItsId)
{
    // The key serves twice: it is what the factory is asked for and what _isTypeOf must accept.
    // Curve and vector field expect the prefix klObject_, unlike the other rows, whose prefix
    // differs from type to type.
    const struct {
        const char* key;
        KL_OBJECT_TYPE type;
        const char* namePrefix;
    } cases[] = {
        {"KL_OBJECT_GIZMO", KL_OBJECT_GIZMO, "klGizmo_"},
        {"KL_OBJECT_LINE", KL_OBJECT_LINE, "klLine_"},
        {"KL_OBJECT_VECTOR", KL_OBJECT_VECTOR, "klVectorObject_"},
        {"KL_OBJECT_VERTEX", KL_OBJECT_VERTEX, "klVertexObject_"},
        {"KL_OBJECT_TRIANGLE", KL_OBJECT_TRIANGLE, "klTriangle_"},
        {"KL_OBJECT_CURVE", KL_OBJECT_CURVE, "klObject_"},
        {"KL_OBJECT_DISC", KL_OBJECT_DISC, "klDisc_"},
        {"KL_OBJECT_SPHERE", KL_OBJECT_SPHERE, "klSphere_"},
        {"KL_OBJECT_BOX", KL_OBJECT_BOX, "klBox_"},
        {"KL_OBJECT_VECTOR_FIELD", KL_OBJECT_VECTOR_FIELD, "klObject_"},
    };
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    engine->startup(0, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The cast is unchecked, so a row may only name types that derive from klObject.
        auto* object = static_cast<klObject*>(klEntityFactory::getInstance()->createEntity(c.key));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->_getObjectType(), c.type);
        EXPECT_EQ(object->_isTypeOf(c.key), 1);
        EXPECT_EQ(object->_isTypeOf(KL_OBJECT_BASE), 1);
        EXPECT_EQ(object->getName(), std::string(c.namePrefix) + std::to_string(object->getObjectId()));
        EXPECT_NE(object->getShader(), nullptr);
        // Registered under the creator: its deletion unregisters it.
        EXPECT_EQ(klLLKMA::_kernel_track_heap_free(object, __FILE__, __LINE__), 1);
        // The call above only dropped the tracker's record. The object itself still lives and ends
        // here.
        delete object;
    }
    engine->shutdown();
}

// gtest builds a new fixture for each test, so recorded calls do not carry over from one test to
// the next.
class DisplayObject : public testing::Test {
protected:
    // Runs after the members are built and before the test body, so the creator is in place when
    // the body makes its first object.
    void SetUp() override { useTestShaderCreator(); }

    klPrimitiveCore core;
    // Must stay declared after core: members are destroyed in reverse, so the previous core is put
    // back while this one still exists.
    klPrimitiveCoreScope scope {core};
};

TEST_F(DisplayObject, ANewLineDrawsItsDefaultSegmentInWhite)
{
    klLine line;
    EXPECT_EQ(line.isFrustumCullingTestable(), 0);
    line.render();
    // An ASSERT rather than an EXPECT, because the lines below index into the vector.
    ASSERT_EQ(core.lines.size(), 1u);
    expectPoint(core.lines[0].first.position, -20.0f, -20.0f, 20.0f);
    expectPoint(core.lines[0].second.position, 20.0f, 20.0f, -20.0f);
    expectColor(core.lines[0].first.color, 1, 1, 1, 1);
    expectColor(core.lines[0].second.color, 1, 1, 1, 1);
    // callNames keeps just the listed calls, in the order they came. The model matrix has to be
    // set before the line is drawn, and a swapped, missing or repeated call fails.
    EXPECT_THAT(core.callNames({"_activeCurrentViewMatrix", "_setModelMatrix", "_renderLine"}),
        ElementsAre("_activeCurrentViewMatrix", "_setModelMatrix", "_renderLine"));
}

TEST_F(DisplayObject, LineSettersChangeTheirEndOnly)
{
    klLine line;
    // w = 0.5 differs from the usual 1 and so shows that the pointer overload takes all four
    // components.
    const klVector4 end(4.0f, 5.0f, 6.0f, 0.5f);
    klVertex start;
    start.position = klVector4(7.0f, 8.0f, 9.0f, 1.0f);
    start.color.set(0.1f, 0.2f, 0.3f, 0.4f);
    // A value in a far texture coordinate shows that setStartVertex takes the whole vertex, not
    // just position and colour.
    start.texCoord[3][1] = 0.75f;
    line.setStartVertex(&start);
    line.setEndPosition(&end);
    line.render();
    EXPECT_FLOAT_EQ(core.lines[0].first.texCoord[3][1], 0.75f);
    expectColor(core.lines[0].first.color, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FLOAT_EQ(core.lines[0].second.position.w, 0.5f);
    // setEndPosition leaves the colour of its end alone, so the default white is still there.
    expectColor(core.lines[0].second.color, 1, 1, 1, 1);

    // Colours both ends and makes them opaque: the start's alpha goes from 0.4 to 1.
    line.setLineColor(0.5f, 0.25f, 0.0f);
    // The three-float overload sets w to 1 and keeps the colour set just before.
    line.setStartPosition(1.0f, 2.0f, 3.0f);
    line.render();
    expectPoint(core.lines[1].first.position, 1.0f, 2.0f, 3.0f);
    expectColor(core.lines[1].first.color, 0.5f, 0.25f, 0.0f, 1.0f);
    expectColor(core.lines[1].second.color, 0.5f, 0.25f, 0.0f, 1.0f);
}

// The end is offset + vector * factor. In the second row that is (0, 1, 0) + 2.5 * (1, 0, 0) =
// (2.5, 1, 0).
TEST_F(DisplayObject, AVectorRunsFromItsOffsetAlongItsScaledVectorInTheObjectColour)
{
    const struct {
        const char* name;
        klVector4 vector, offset;
        float factor;
        klVector4 end;
    } cases[] = {
        {"defaults", {0, 1, 0, 1}, {0, 0, 0, 1}, 1.0f, {0, 1, 0, 1}},
        {"scaled and moved", {1, 0, 0, 1}, {0, 1, 0, 1}, 2.5f, {2.5f, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        klVectorObject vector;
        // A factor of 1 marks the row that tests the constructor's values, so no setter runs for
        // it. Another row with factor 1 would have its vector and offset ignored.
        if (c.factor != 1.0f) {
            vector.setVector(c.vector.x, c.vector.y, c.vector.z);
            vector.setVectorOffset(&c.offset);
            vector.setVectorLengthFactor(c.factor);
        }
        vector.setColor(0.2f, 0.4f, 0.6f, 0.8f);
        // The core outlives the loop's objects, so the line of the previous case is dropped to
        // keep index 0 for this one.
        core.lines.clear();
        vector.render();
        ASSERT_EQ(core.lines.size(), 1u);
        expectPoint(core.lines[0].first.position, c.offset.x, c.offset.y, c.offset.z);
        expectPoint(core.lines[0].second.position, c.end.x, c.end.y, c.end.z);
        expectColor(core.lines[0].first.color, 0.2f, 0.4f, 0.6f, 0.8f);
        expectColor(core.lines[0].second.color, 0.2f, 0.4f, 0.6f, 0.8f);
    }
}

TEST_F(DisplayObject, VectorAndVertexClonesCarryOnlyTheirOwnFields)
{
    klVectorObject vector;
    vector.setVector(1.0f, 2.0f, 3.0f);
    vector.setVectorOffset(4.0f, 5.0f, 6.0f);
    vector.setVectorLengthFactor(3.0f);
    vector.setColor(0.0f, 1.0f, 0.0f, 1.0f);
    vector.getTripod()->setRelativePosition(10.0f, 0.0f, 0.0f);
    // The clone belongs to the caller. A plain delete through unique_ptr fits because the clone is
    // not registered with the tracker, as checked below.
    const std::unique_ptr<klVectorObject> vectorCopy(static_cast<klVectorObject*>(vector.clone()));
    expectPoint(*vectorCopy->getVector(), 1.0f, 2.0f, 3.0f);
    expectPoint(vectorCopy->getVectorOffset(), 4.0f, 5.0f, 6.0f);
    EXPECT_FLOAT_EQ(vectorCopy->getVectorLengthFactor(), 3.0f);
    // The source has red 0, so any other red in the copy proves that the colour was not carried
    // over.
    EXPECT_NE(vectorCopy->m_color.r, 0.0f) << "the colour stays the new object's";
    EXPECT_NE(vectorCopy->getShader(), vector.getShader());

    klVertexObject vertex;
    vertex.setVertex(1.0f, 2.0f, 3.0f, 0.5f, 0.5f, 0.5f);
    // getVertex gives the live vertex, so writing through it changes what clone later copies.
    vertex.getVertex()->texCoord[0][0] = 0.25f;
    const std::unique_ptr<klVertexObject> vertexCopy(static_cast<klVertexObject*>(vertex.clone()));
    expectPoint(vertexCopy->getVertex()->position, 1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(vertexCopy->getVertex()->texCoord[0][0], 0.25f);
    // Not registered: the tracker does not know them.
    EXPECT_EQ(klLLKMA::_kernel_track_heap_free(vectorCopy.get(), __FILE__, __LINE__), 0);
    EXPECT_EQ(klLLKMA::_kernel_track_heap_free(vertexCopy.get(), __FILE__, __LINE__), 0);

    klGizmo gizmo;
    klLine line;
    klTriangle triangle;
    klCurve curve;
    // These four types answer clone with null, so code that clones objects of mixed types has to
    // check the result.
    EXPECT_EQ(gizmo.clone(), nullptr);
    EXPECT_EQ(line.clone(), nullptr);
    EXPECT_EQ(triangle.clone(), nullptr);
    EXPECT_EQ(curve.clone(), nullptr);
}

TEST_F(DisplayObject, AVertexDrawsOnePointAsSet)
{
    klVertexObject vertex;
    vertex.render();
    ASSERT_EQ(core.vertices.size(), 1u);
    expectPoint(core.vertices[0].position, 0, 0, 0);
    expectColor(core.vertices[0].color, 1, 1, 1, 1);

    // w = 0 and alpha 0.5 both differ from the defaults, so a setter that dropped either would
    // show up.
    const klVector4 at(3.0f, 2.0f, 1.0f, 0.0f);
    const klRGBAFloatColor red(1.0f, 0.0f, 0.0f, 0.5f);
    vertex.setVertex(&at, &red);
    vertex.render();
    EXPECT_FLOAT_EQ(core.vertices[1].position.w, 0.0f);
    expectColor(core.vertices[1].color, 1.0f, 0.0f, 0.0f, 0.5f);
}

TEST_F(DisplayObject, ATriangleTakesOnlyVerticesZeroToTwo)
{
    klTriangle triangle;
    klVertex moved;
    moved.position = klVector4(9.0f, 9.0f, 9.0f, 1.0f);
    // The indices just outside 0 to 2 must be ignored. Vertices 0 and 1 still at the origin below
    // show that neither write landed on them.
    for (const int i : {-1, 3})
        triangle.setVertex(i, &moved);
    triangle.setVertex(2, &moved);
    triangle.render();
    ASSERT_EQ(core.triangles.size(), 1u);
    expectPoint(core.triangles[0][0].position, 0, 0, 0);
    expectPoint(core.triangles[0][1].position, 0, 0, 0);
    expectPoint(core.triangles[0][2].position, 9, 9, 9);
    EXPECT_EQ(triangle.getVertex(3), nullptr);
}

TEST_F(DisplayObject, ATriangleNamesItsMaterialsTexturesInItsFirstVertex)
{
    const klTwoTestTextures textures;
    klTriangle triangle;
    klShader* shader = triangle.getShader();
    // With the default material gone, the new one takes index 0, which the texture calls below
    // address.
    shader->delKLDefaultMaterial();
    shader->createNewMaterial("own");
    shader->setTextureIdByMaterialIndex(0, textures.first->getTextureID(), 0);
    shader->setTextureIdByMaterialIndex(0, textures.second->getTextureID(), 2);
    klVertex first;
    // A leftover word in slot 5 that rendering has to overwrite: all eight words are written, with
    // 0 for slots without a texture.
    first.textureContext[5] = 77;
    triangle.setVertex(0, &first);
    triangle.render();
    ASSERT_EQ(core.triangles.size(), 1u);
    EXPECT_THAT(core.triangles[0][0].textureContext,
        ElementsAre(textures.firstWord(), 0u, textures.secondWord(), 0u, 0u, 0u, 0u, 0u));
    // The texture words go into the first vertex alone.
    EXPECT_THAT(core.triangles[0][1].textureContext, testing::Each(0u));
}

TEST_F(DisplayObject, ACurveDrawsItsPointsInTheObjectColourAndNothingWithoutPoints)
{
    klCurve curve;
    // A count of zero or below gives an empty curve, not an error.
    for (const int n : {-1, 0}) {
        curve.allocArray(n);
        EXPECT_EQ(curve.getNumPoints(), 0);
        EXPECT_EQ(curve.getValue(0), nullptr);
    }
    // Forgets what was recorded so far, so the check below sees only what render does. An empty
    // curve does not even set a matrix.
    core.clearCalls();
    curve.render();
    EXPECT_TRUE(core.calls().empty());

    curve.allocArray(4);
    ASSERT_EQ(curve.getNumPoints(), 4);
    EXPECT_EQ(curve.getValue(3)->w, 0.0f) << "new points are all zero";
    EXPECT_EQ(curve.getValue(4), nullptr);
    EXPECT_EQ(curve.getValue(-1), nullptr);
    for (int i = 0; i < 4; ++i) {
        const klVector4 p(static_cast<float>(i), 1.0f, 2.0f, 1.0f);
        // The curve keeps its own copy: p is gone after each pass, yet the drawn points still hold
        // 0 to 3 in x.
        curve.setValue(i, &p);
    }
    // One past the last point, so the call must change nothing.
    curve.setValue(4, curve.getValue(0));
    // The alpha has nowhere to go, since _renderCurve takes red, green and blue only.
    curve.setColor(0.3f, 0.6f, 0.9f, 0.1f);
    curve.render();
    ASSERT_EQ(core.curves.size(), 1u);
    ASSERT_EQ(core.curves[0].points.size(), 4u);
    for (int i = 0; i < 4; ++i)
        expectPoint(core.curves[0].points[i], static_cast<float>(i), 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(core.curves[0].r, 0.3f);
    EXPECT_FLOAT_EQ(core.curves[0].g, 0.6f);
    EXPECT_FLOAT_EQ(core.curves[0].b, 0.9f);

    curve.clear();
    EXPECT_EQ(curve.getNumPoints(), 0);
    EXPECT_EQ(curve.getArray(), nullptr);
}

TEST(Curve, PointsGoBackToTheHeapOnClearReallocationAndDestruction)
{
    useTestShaderCreator();
    const std::int32_t before = klLLKMA::getHeapInfo()->currentBytes;
    {
        klCurve curve;
        curve.allocArray(8);
        // Reallocates without a clear in between, so allocArray itself has to free the eight
        // points.
        curve.allocArray(3);
        const std::int32_t withCurve = klLLKMA::getHeapInfo()->currentBytes;
        curve.clear();
        // Three points of four 4-byte floats make 48 bytes. The eight earlier points no longer
        // count.
        EXPECT_EQ(withCurve - klLLKMA::getHeapInfo()->currentBytes, 3 * 16);
        // Left allocated on purpose for the destructor to free at the closing brace.
        curve.allocArray(5);
    }
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
}

TEST(Gizmo, ShowsItsAxesAndDestroysItsChildrenOnce)
{
    useTestShaderCreator();
    const std::int32_t before = klLLKMA::getHeapInfo()->currentBytes;
    {
        klGizmo gizmo;
        EXPECT_EQ(gizmo.getTripodRenderState(), 1);
        EXPECT_EQ(gizmo.isFrustumCullingTestable(), 0);
        klTestObject* child = makeObject("child");
        gizmo.addChild(child);
        // With this state on, destroy also destroys the children. The test never deletes the first
        // child itself, so the final heap check covers it.
        gizmo.setChildrenDestructionState(1);
        gizmo.destroy();
        EXPECT_EQ(gizmo.getNumberOfChildren(), 0);

        // Once run, later children stay for their owner.
        klTestObject* later = makeObject("later");
        gizmo.addChild(later);
        // The destruction state is still 1, yet the second destroy does nothing and the child
        // stays.
        gizmo.destroy();
        EXPECT_EQ(gizmo.getNumberOfChildren(), 1);
        // Taken out before it is deleted, so the gizmo holds no dangling pointer when its own
        // destructor runs.
        gizmo.removeChild(later);
        KL_TRACKED_DELETE(later);
    }
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
}

TEST(DisplayObjectSteps, ConstructObjectRestoresTheClassDefaults)
{
    useTestShaderCreator();
    klLine line;
    line.setLineColor(0.0f, 0.0f, 0.0f);
    line.destroyObject();
    // Sets the same object up again in place: the black line is white once more and the name again
    // ends in the object's id.
    line.constructObject();
    EXPECT_EQ(line._getObjectType(), KL_OBJECT_LINE);
    EXPECT_EQ(std::string(line.getName()), "klLine_" + std::to_string(line.getObjectId()));
    EXPECT_FLOAT_EQ(line.getStartVertex().color.r, 1.0f);
}

TEST(DisplayObjectWithoutCore, DrawsNothingAndDoesNotCrash)
{
    useTestShaderCreator();
    // Holds only if no earlier test left its core current, which is why the scopes put the old one
    // back.
    ASSERT_EQ(klRenderingCore::getInstance(), nullptr);
    klGizmo gizmo;
    klLine line;
    klVectorObject vector;
    klVertexObject vertex;
    klTriangle triangle;
    klCurve curve;
    // An empty curve returns before it reaches the core, so it needs points to test the case
    // without one.
    curve.allocArray(2);
    for (klObject* object :
        std::initializer_list<klObject*> {&gizmo, &line, &vector, &vertex, &triangle, &curve})
        object->_render();
    EXPECT_EQ(triangle.getVertex(0)->textureContext[0], 0u);
}

} // namespace
