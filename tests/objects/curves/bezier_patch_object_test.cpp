/*
 * Tests the scene object that draws one cubic segment together with its two tangent lines and a
 * disc at each tangent point. A setter marks the object as needing an update, update computes the
 * samples and moves the discs, and render only draws what is there. The fixture's core records the
 * render calls, so the tests can check their order, colours and matrices. Keys and tangents are
 * world positions, and the object's own node does not move them.
 */
#include <objects/primitives/primitive_core.h>

#include <engine/scene/test_object.h>

#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/objects/curves/kl_bezier_patch_object.h>
#include <kelvane/render/material/kl_shader.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

class BezierPatchObject : public testing::Test {
protected:
    void SetUp() override { useTestShaderCreator(); }

    // The example segment: from (0, 0, 0) over (0, 10, 0) and (10, 10, 0) to (10, 0, 0).
    static void shapeArch(klBezierPatchObject& patch)
    {
        patch.setStartKey(0, 0, 0);
        patch.setStartTangent(0, 10, 0);
        patch.setEndTangent(10, 10, 0);
        patch.setEndKey(10, 0, 0);
    }

    // The scope refers to the core, so it must be declared after it: members are destroyed in
    // reverse order, and the scope ends while the core still exists.
    klPrimitiveCore core;
    klPrimitiveCoreScope scope {core};
};

klVector4 translationOf(const klObject& object)
{
    // Elements 12 to 14 of the matrix hold the translation.
    const klMatrix4* m = const_cast<klObject&>(object).getTripod()->getAbsoluteTransformationMatrix();
    return klVector4(m->m[12], m->m[13], m->m[14], 1.0f);
}

// GoogleTest does not allow TEST and TEST_F in one suite, so this test, which needs no fixture,
// has a suite name of its own.
TEST(BezierPatchObjectKey, TheFactoryMakesOneUnderItsOwnKey)
{
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    engine->startup(0, nullptr);
    // The factory key ends in PATH and the type name in PATCH; they are separate strings, and the
    // test uses each where it belongs.
    auto* patch = static_cast<klBezierPatchObject*>(
        klEntityFactory::getInstance()->createEntity("KL_OBJECT_BEZIER_PATH"));
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->_getObjectType(), KL_OBJECT_BEZIER_PATCH);
    EXPECT_EQ(patch->_isTypeOf("KL_OBJECT_BEZIER_PATCH"), 1);
    EXPECT_EQ(patch->getName(), "klBezierPatchObject_" + std::to_string(patch->getObjectId()));
    // The caller owns the created object and deletes it before the engine shuts down.
    KL_TRACKED_DELETE(patch);
    engine->shutdown();
}

TEST_F(BezierPatchObject, ANewObjectHasItsDefaultsAndDrawsNothingBeforeItsFirstUpdate)
{
    klBezierPatchObject patch;
    EXPECT_EQ(patch.getSegment().getNumberOfPoints(), 100);
    EXPECT_EQ(patch.getMotionPathTangentsRenderState(), 1);
    EXPECT_EQ(patch.getMotionPathColor().g, 1.0f);
    EXPECT_EQ(patch.getMotionPathTangentsColor().r, 0.0f);
    EXPECT_NE(patch.getMotionPath(), nullptr);
    EXPECT_EQ(patch.getNeedsUpdateState(), 0);
    EXPECT_EQ(patch.clone(), nullptr);
    const klShader& shader = *patch.getShader();
    EXPECT_EQ(shader.getLightingState(), 0);
    EXPECT_EQ(shader.getTexturingState(), 0);
    EXPECT_EQ(shader.getBackFaceCullingState(), 0);
    EXPECT_EQ(shader.getDepthTestState(), 1);
    EXPECT_EQ(shader.getLineSize(), 1.0f);
    klVector4 key(9, 9, 9, 9);
    patch.getP3(&key);
    expectPosition(key, 0, 0, 0);
    for (const klDisc* handle : {patch.getStartTangentHandle(), patch.getEndTangentHandle()}) {
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->getOuterRadius(), 4.0f);
        // These ten segments are the ten line calls per disc that the drawing test expects.
        EXPECT_EQ(handle->getSegments(), 10);
        EXPECT_EQ(handle->getInnerRadius(), 0.0f);
        EXPECT_FLOAT_EQ(const_cast<klDisc*>(handle)->getTripod()->getPitchAngle(), 90.0f);
    }

    core.clearCalls();
    patch.render();
    // Nothing has changed since construction, so this update computes no samples and the next
    // render still draws nothing. After setStartKey the object is stale, but render does not
    // compute either; only the update further down does.
    patch.update();
    patch.render();
    patch.setStartKey(1, 2, 3);
    patch.render();
    EXPECT_TRUE(core.calls().empty()) << "no samples before an update after a change";
    patch.update();
    EXPECT_EQ(patch.getNeedsUpdateState(), 0);
    patch.render();
    EXPECT_EQ(core.curves.size(), 1u);
}

TEST_F(BezierPatchObject, TheCurvePassesItsMidpointAndTheHandlesStandAtTheTangents)
{
    klBezierPatchObject patch;
    shapeArch(patch);
    EXPECT_EQ(patch.getNeedsUpdateState(), 1);
    patch.update();
    klVector4 value;
    patch.getCurveValue(0.5f, &value);
    expectPosition(value, 5.0f, 7.5f, 0.0f);
    // At t = 0 the derivative is 3 * (P1 - P0), here 3 * (0, 10, 0) = (0, 30, 0).
    patch.getDerivativeCurveValue(0.0f, &value);
    expectPosition(value, 0.0f, 30.0f, 0.0f);
    expectPosition(translationOf(*patch.getStartTangentHandle()), 0, 10, 0);
    expectPosition(translationOf(*patch.getEndTangentHandle()), 10, 10, 0);

    // The names in pairs are one operation; the pointer form keeps w.
    const klVector4 tangent(4, 5, 6, 0.5f);
    // Sets the same point as setStartTangent, including w, which the read below returns as 0.5.
    // The three-float setter for the end key leaves that key's w at 1.
    patch.setP1(&tangent);
    klVector4 read;
    patch.getStartTangent(&read);
    expectPosition(read, 4, 5, 6);
    EXPECT_EQ(read.w, 0.5f);
    patch.setEndKey(7, 8, 9);
    patch.getP3(&read);
    expectPosition(read, 7, 8, 9);
    EXPECT_EQ(read.w, 1.0f);
    patch.update();
    expectPosition(translationOf(*patch.getStartTangentHandle()), 4, 5, 6);
    patch.getCurveValue(1.0f, &value);
    expectPosition(value, 7, 8, 9);
}

TEST_F(BezierPatchObject, ItDrawsNinetyNineSamplesThenTheTangentsAndTheirDiscsInWorldSpace)
{
    klBezierPatchObject patch;
    patch.getTripod()->setRelativePosition(100, 0, 0); // not applied to the keys
    patch.updateTripod();
    shapeArch(patch);
    patch.setCurveColor(0.5f, 0.25f, 1.0f);
    patch.setTangentsColor(1.0f, 0.0f, 0.5f);
    patch.update();
    // Cleared after the update, so that the checks see the calls of render alone.
    core.clearCalls();
    patch.render();

    // Each disc draws its ten segments within its own draw protocol.
    std::vector<std::string> disc
        = {"_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial", "_applyRenderingStates"};
    disc.insert(disc.end(), 10, "_renderLine");
    std::vector<std::string> expected = {"_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial",
        "_applyRenderingStates", "_renderCurve", "_renderLine", "_renderLine"};
    expected.insert(expected.end(), disc.begin(), disc.end());
    expected.insert(expected.end(), disc.begin(), disc.end());
    EXPECT_THAT(core.callNames({"_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial",
                    "_applyRenderingStates", "_activeShaderObject", "_renderCurve", "_renderLine"}),
        ElementsAreArray(expected));
    // The keys are world positions: the model matrix is the identity, whatever the node says.
    EXPECT_EQ(core.lastCall("_activeShaderObject"), nullptr);

    ASSERT_EQ(core.curves.size(), 1u);
    const auto& curve = core.curves[0];
    // The segment's 100 steps give 101 samples, of which the first 99 are drawn. The last point
    // drawn is therefore sample 98, at t = 0.98.
    ASSERT_EQ(curve.points.size(), 99u);
    EXPECT_EQ(curve.r, 0.5f);
    EXPECT_EQ(curve.g, 0.25f);
    EXPECT_EQ(curve.b, 1.0f);
    expectPosition(curve.points[0], 0, 0, 0);
    const klVector4* samples = patch.getSegment().getSamples();
    expectPosition(curve.points[98], samples[98].x, samples[98].y, samples[98].z);

    // The two tangent lines from each key, then the end disc's circle, then the start disc's.
    ASSERT_EQ(core.lines.size(), 22u);
    expectPosition(core.lines[0].first.position, 0, 0, 0);
    expectPosition(core.lines[0].second.position, 0, 10, 0);
    expectPosition(core.lines[1].first.position, 10, 0, 0);
    expectPosition(core.lines[1].second.position, 10, 10, 0);
    for (const auto& line : core.lines) {
        EXPECT_EQ(line.first.color.r, 1.0f);
        EXPECT_EQ(line.first.color.b, 0.5f);
        EXPECT_EQ(line.first.color.a, 1.0f);
    }
    std::vector<std::string> discMatrices;
    // The first matrix belongs to the patch and the other two to the discs, the end disc first.
    // For the discs only the translation at the end of the text is compared, not the rotation from
    // their pitch.
    for (const auto& call : core.calls())
        if (call.name == "_setModelMatrix")
            discMatrices.push_back(call.arguments[0]);
    ASSERT_EQ(discMatrices.size(), 3u);
    EXPECT_EQ(discMatrices[0], "[1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]");
    EXPECT_NE(discMatrices[1].find(" 10 10 0 1]"), std::string::npos) << discMatrices[1];
    EXPECT_NE(discMatrices[2].find(" 0 10 0 1]"), std::string::npos) << discMatrices[2];

    // Tangents hidden: the curve alone.
    patch.setRenderTangentsState(0);
    // Only the lines are cleared, so the curve from the first render still counts and the second
    // brings the total to 2.
    core.lines.clear();
    patch.render();
    EXPECT_TRUE(core.lines.empty());
    EXPECT_EQ(core.curves.size(), 2u);
}

TEST_F(BezierPatchObject, DestroyReleasesTheDiscsAndTheMotionPathOnce)
{
    const std::int32_t before = klLLKMA::getHeapInfo()->currentBytes;
    {
        // Built in an inner scope so that its destructor, which runs after two calls to destroy,
        // is covered by the final byte count.
        klBezierPatchObject patch;
        EXPECT_GT(klLLKMA::getHeapInfo()->currentBytes, before);
        patch.destroy();
        EXPECT_EQ(patch.getStartTangentHandle(), nullptr);
        EXPECT_EQ(patch.getEndTangentHandle(), nullptr);
        EXPECT_EQ(patch.getMotionPath(), nullptr);
        // With the discs and the motion path gone, update and render must cope with null pointers.
        patch.update();
        patch.render(); // no samples yet
        patch.destroy();
    }
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
}

} // namespace
