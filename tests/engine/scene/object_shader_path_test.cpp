#include "test_object.h"

#include "line_core.h"

#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/objects/curves/kl_bezier_curve.h>
#include <kelvane/render/material/kl_shader.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

KL_RENDER_STATE_POLYGON_RENDERING_MODE polygonMode(klObject& object)
{
    return object.getShader()->getRenderState()->getPolygonRenderingMode();
}

TEST(ObjectShader, EachObjectOwnsAShaderUnlessToldOtherwise)
{
    useTestShaderCreator();
    const std::int32_t before = klLLKMA::getHeapInfo()->currentBytes;
    klShader* kept = nullptr;
    {
        klTestObject owner;
        ASSERT_NE(owner.getShader(), nullptr);
        klTestObject lender;
        kept = lender.getShader();
        lender._setShaderDestructionState(0);
    }
    ASSERT_NE(kept, nullptr);
    kept->getRenderState()->setPolygonRenderingMode(KL_POLYGON_POINTS);
    KL_TRACKED_DELETE(kept);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
}

TEST(ObjectShader, ChildrenTakeTheParentsShaderWhereUpdatable)
{
    klTestObject root;
    klTestObject* open = makeObject("open");
    klTestObject* closed = makeObject("closed");
    klTestObject* belowClosed = makeObject("below closed");
    klTestObject* belowOpen = makeObject("below open");
    root.addChild(open);
    root.addChild(closed);
    closed->addChild(belowClosed);
    open->addChild(belowOpen);
    closed->setShaderUpdateState(0);
    root.getShader()->getRenderState()->setPolygonRenderingMode(KL_POLYGON_WIREFRAME);
    open->getShader()->getRenderState()->setPolygonRenderingMode(KL_POLYGON_POINTS);

    root.updateChildrenShader(KL_SHADER_COPY_RENDER_STATE);
    EXPECT_EQ(polygonMode(*open), KL_POLYGON_WIREFRAME);
    EXPECT_EQ(polygonMode(*belowOpen), KL_POLYGON_WIREFRAME);
    EXPECT_EQ(polygonMode(*closed), KL_POLYGON_FILLED);
    // The top-level walk does not go below a child that keeps its own shader.
    EXPECT_EQ(polygonMode(*belowClosed), KL_POLYGON_FILLED);

    // The inner walk copies each node's shader into its children and goes on whatever their state.
    closed->getShader()->getRenderState()->setPolygonRenderingMode(KL_POLYGON_POINTS);
    root._updateChildrenShader(&root, KL_SHADER_COPY_RENDER_STATE);
    EXPECT_EQ(polygonMode(*closed), KL_POLYGON_POINTS);
    EXPECT_EQ(polygonMode(*belowClosed), KL_POLYGON_POINTS);
}

TEST(ObjectShader, AttributeStackSavesTheRenderState)
{
    klTestObject object;
    object.pushAttribs(KL_OBJECT_ATTRIB_TRIPOD | KL_OBJECT_ATTRIB_RENDER_STATE | KL_OBJECT_ATTRIB_STATES);
    object.getShader()->getRenderState()->setPolygonRenderingMode(KL_POLYGON_POINTS);
    object.setMirrorState(1);
    object.getTripod()->setRelativePosition(4.0f, 0.0f, 0.0f);
    object.popAttribs();
    EXPECT_EQ(polygonMode(object), KL_POLYGON_FILLED);
    EXPECT_EQ(object.isMirror(), 0);
    EXPECT_EQ(object.getTripod()->getRelativePosition()->x, 0.0f);
}

TEST(ObjectMotionPath, MadeReplacedAndReleasedThroughTheTracker)
{
    useTestShaderCreator();
    const std::int32_t before = klLLKMA::getHeapInfo()->currentBytes;
    {
        klTestObject object;
        object.createMotionPath(20);
        klBezierCurve* first = object.getMotionPath();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getCurvePrecision(), 20);
        object.createMotionPath(30);
        EXPECT_EQ(object.getMotionPath()->getCurvePrecision(), 30);
        object.createMotionPath(40);
    }
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
    klTestObject object;
    object.destroyMotionPath();
    EXPECT_EQ(object.getMotionPath(), nullptr);
}

TEST(ObjectMotionPath, ChunkMarksThePathAndImportMakesAnEmptyOne)
{
    klTestObject source;
    source.createMotionPath(20);
    const klVector4 position(1.0f, 2.0f, 3.0f, 1.0f);
    source.getMotionPath()->addKey(&position, nullptr, 1);
    klChunkManipulator chunk;
    source.exportChunk(&chunk, nullptr);
    ASSERT_EQ(chunk.getChunkSize(), 7376u);
    std::int32_t present = 0;
    std::uint32_t pathLength = 1;
    std::memcpy(&present, chunk.getChunk() + 6836, 4);
    std::memcpy(&pathLength, chunk.getChunk() + 7372, 4);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(pathLength, 0u);

    klTestObject target;
    target.importChunk(&chunk, nullptr);
    ASSERT_NE(target.getMotionPath(), nullptr);
    EXPECT_EQ(target.getMotionPath()->getCurvePrecision(), 100);
    EXPECT_EQ(target.getMotionPath()->getNumberOfKey(), 0);

    // An object that has a path keeps it.
    klBezierCurve* kept = source.getMotionPath();
    source.importChunk(&chunk, nullptr);
    EXPECT_EQ(source.getMotionPath(), kept);
    EXPECT_EQ(kept->getNumberOfKey(), 1);
}

TEST(ObjectMotionPath, DrawnWithItsSamplesAndTangents)
{
    klLineCore core;
    std::vector<std::string> names;
    {
        const klLineCoreScope current(core);
        klTestObject object;
        // No path, then a path without computed samples: nothing is drawn.
        object.showMotionPath();
        object.createMotionPath(4);
        const klVector4 a(0.0f, 0.0f, 0.0f, 1.0f);
        const klVector4 b(8.0f, 0.0f, 0.0f, 1.0f);
        const klVector4 tangent(1.0f, 1.0f, 0.0f, 1.0f);
        object.getMotionPath()->addKey(&a, &tangent, 1);
        object.getMotionPath()->addKey(&b, &tangent, 1);
        core.clearCalls();
        object.showMotionPath();
        EXPECT_TRUE(core.calls().empty());

        object.getMotionPath()->computeCurve();
        object.setMotionPathColor(0.5f, 0.25f, 1.0f);
        object.setMotionPathTangentsColor(0.0f, 0.0f, 1.0f);
        object.setMotionPathTangentsRenderState(1);
        object.setMotionPathDepthTestState(1);
        object.setMotionPathRenderState(1);
        object._render();
        names = core.callTexts();

        ASSERT_EQ(core.lines.size(), 4u);
        const klBezierCurveKey* first = object.getMotionPath()->getKeyByIndex(0);
        EXPECT_EQ(core.lines[0].first.position.x, first->tangent1.x);
        EXPECT_EQ(core.lines[0].second.position.x, first->position.x);
        EXPECT_EQ(core.lines[0].first.color.b, 1.0f);
        EXPECT_EQ(core.lines[0].first.color.a, 1.0f);
        EXPECT_EQ(core.lines[1].first.position.x, first->tangent2.x);
        EXPECT_EQ(core.lines[1].first.color.r, 1.0f);
        EXPECT_EQ(core.lines[1].first.color.g, 1.0f);
        EXPECT_EQ(core.lines[1].first.color.b, 0.0f);
    }
    const klMatrix4 identity;
    ASSERT_GE(names.size(), 9u);
    EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 9),
        ElementsAre("_activeCurrentViewMatrix()", "_setModelMatrix(" + klRecording::describe(&identity) + ")",
            "_resetTexturingUnits()", "_disable(5)", "_disable(0)", "_disable(1)", "_disable(10)",
            "_setLineSize(2)", "_enable(6)"));
    // Four samples per segment, one segment: the core is given the count less one.
    EXPECT_EQ(names[9].rfind("_renderCurve(3, ", 0), 0u) << names[9];
    EXPECT_NE(names[9].find(", 0.5, 0.25, 1)"), std::string::npos) << names[9];
}

} // namespace
