/*
 * Tests one cubic segment by itself, comparing its samples, direct values and derivative with
 * known points or the double-precision polynomial. Control points and a step count go in, and
 * computeCurve turns them into stored samples. A step count of n gives n + 1 samples, both ends
 * included. The stale flag links the calls: an accepted change raises it, and a computation with
 * at least one step lowers it.
 */
#include <kelvane/objects/curves/kl_bezier_curve_patch.h>

#include <objects/curves/bezier_curve_fixture.h>

#include <gtest/gtest.h>

namespace {

using curvetest::bezier;
using curvetest::near;
using curvetest::Point;

// Whole numbers are exact in float, so the defaults can be compared with a tolerance of 0.
const Point kDefaultControls[4] = {{-10, 0, 0}, {-5, 10, 0}, {5, 10, 0}, {10, 0, 0}};

TEST(BezierCurvePatch, NewSegmentHasTheDefaultArcAndNoSamples)
{
    klBezierCurvePatch patch;
    for (int i = 0; i < 4; ++i) {
        // The start values differ from the expected ones in all four components, so a read that
        // wrote nothing would fail.
        klVector4 p(99, 99, 99, 0);
        patch.getControlPoint(i, &p);
        EXPECT_TRUE(near(p, kDefaultControls[i], 0.0)) << "P" << i;
        EXPECT_EQ(p.w, 1.0f);
    }
    EXPECT_EQ(patch.getNumberOfPoints(), 0);
    EXPECT_EQ(patch.isDirty(), 0);
    patch.computeCurve();
    EXPECT_EQ(patch.getSamples(), nullptr) << "neither stale nor any steps: nothing to compute";
}

TEST(BezierCurvePatch, TwoStepsGiveBothEndsAndTheMidpoint)
{
    klBezierCurvePatch patch;
    patch.setNumberOfPoints(2);
    EXPECT_EQ(patch.isDirty(), 1);
    patch.computeCurve();
    ASSERT_NE(patch.getSamples(), nullptr);
    // At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, so y is (0 + 30 + 30 + 0) / 8 = 7.5 and
    // the x terms cancel.
    const Point expected[3] = {{-10, 0, 0}, {0, 7.5, 0}, {10, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(patch.getSamples()[i], expected[i], 1e-5)) << "sample " << i;
        EXPECT_EQ(patch.getSamples()[i].w, 1.0f);
    }
    EXPECT_EQ(patch.isDirty(), 0);
}

TEST(BezierCurvePatch, SamplesFollowTheCubicAtEveryStep)
{
    const Point controls[4] = {{1.5, -2, 3}, {-4, 8, 0.25}, {7, -6, 2}, {-3, 1, -9}};
    for (const int n : {1, 3, 100, 1000}) {
        SCOPED_TRACE(n);
        klBezierCurvePatch patch;
        for (int i = 0; i < 4; ++i)
            patch.setControlPoint(i, float(controls[i].x), float(controls[i].y), float(controls[i].z));
        patch.setNumberOfPoints(n);
        patch.computeCurve();
        ASSERT_NE(patch.getSamples(), nullptr);
        // The running sums of 1/n drift by a few float steps over the segment at most.
        for (int i = 0; i <= n; ++i)
            ASSERT_TRUE(near(patch.getSamples()[i], bezier(controls, double(i) / n), 2e-3)) << "sample " << i;
        for (const double t : {0.0, 0.125, 0.5, 0.8, 1.0}) {
            // The 1e-5 bound must hold for n = 1 too, whose only samples are the two ends, so
            // these values cannot be read off the stored samples.
            klVector4 out(0, 0, 0, 42);
            patch.getCurveValue(float(t), &out);
            EXPECT_TRUE(near(out, bezier(controls, t), 1e-5)) << "t " << t;
            EXPECT_EQ(out.w, 42.0f) << "w is left alone";
        }
    }
}

TEST(BezierCurvePatch, DerivativeMatchesTheSlopeOfTheCubic)
{
    const Point controls[4] = {{0, 0, 0}, {2, 5, -1}, {6, -3, 4}, {9, 1, 2}};
    klBezierCurvePatch patch;
    for (int i = 0; i < 4; ++i)
        patch.setControlPoint(i, float(controls[i].x), float(controls[i].y), float(controls[i].z));
    // The slope is a central difference over 2h. At t = 0 and t = 1 it reaches just outside the
    // segment, where the polynomial is still defined. No samples are computed here, since the
    // derivative does not need them.
    const double h = 1e-6;
    for (const double t : {0.0, 0.3, 0.5, 0.77, 1.0}) {
        const Point a = bezier(controls, t - h), b = bezier(controls, t + h);
        const Point slope {(b.x - a.x) / (2 * h), (b.y - a.y) / (2 * h), (b.z - a.z) / (2 * h)};
        klVector4 out(0, 0, 0, -1);
        patch.getDerivativeCurveValue(float(t), &out);
        EXPECT_TRUE(near(out, slope, 1e-3)) << "t " << t;
        EXPECT_EQ(out.w, -1.0f);
    }
}

TEST(BezierCurvePatch, ControlPointsOutsideZeroToThreeAreIgnored)
{
    klBezierCurvePatch patch;
    const klVector4 far(50, 60, 70, 0.5f);
    for (const int i : {-1, 4}) {
        patch.setControlPoint(i, &far);
        patch.setControlPoint(i, 1, 2, 3);
        // Preset so that an ignored read shows up as unchanged values.
        klVector4 out(7, 8, 9, 1);
        patch.getControlPoint(i, &out);
        EXPECT_TRUE(near(out, {7, 8, 9}, 0.0)) << i;
    }
    EXPECT_EQ(patch.isDirty(), 0);

    patch.setControlPoint(3, &far);
    klVector4 out;
    patch.getControlPoint(3, &out);
    EXPECT_EQ(out.w, 0.5f) << "the vector form copies all four components";
    patch.setControlPoint(3, 1, 2, 3);
    patch.getControlPoint(3, &out);
    EXPECT_TRUE(near(out, {1, 2, 3}, 0.0));
    EXPECT_EQ(out.w, 0.5f) << "the float form keeps w";
    EXPECT_EQ(patch.isDirty(), 1);
}

TEST(BezierCurvePatch, StepCountChangesResizeTheSamples)
{
    klBezierCurvePatch patch;
    patch.setNumberOfPoints(4);
    patch.computeCurve();
    patch.setNumberOfPoints(4);
    EXPECT_EQ(patch.isDirty(), 0) << "the same count is no change";

    patch.setNumberOfPoints(1);
    patch.computeCurve();
    EXPECT_TRUE(near(patch.getSamples()[0], kDefaultControls[0], 0.0));
    EXPECT_TRUE(near(patch.getSamples()[1], kDefaultControls[3], 1e-6));

    // Only the address is compared: a computation with zero steps leaves the array from the
    // one-step computation in place.
    const klVector4* before = patch.getSamples();
    patch.setNumberOfPoints(0);
    patch.computeCurve();
    EXPECT_EQ(patch.isDirty(), 1) << "no steps: nothing computed, still stale";
    EXPECT_EQ(patch.getSamples(), before);
}

} // namespace
