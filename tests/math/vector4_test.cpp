/*
 * Tests klVector4 and the plane distance in klMathTools, with expected values small enough to
 * check by hand. Much of the attention goes to w, which the operations treat in different ways:
 * some set it to 1, some keep it, some multiply it, and comparison ignores it. Inputs are
 * therefore given unusual w values such as 5, 7 or 9, so that a result shows where its w came
 * from. Other cases use one vector as both input and output, or sit close to a length or rounding
 * limit.
 */
#include "math/math_test_support.h"

#include <kelvane/math/kl_math.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/platform/kl_random.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using mathtest::vectorNear;

namespace {

// Compares w too, unlike the vectorNear calls here, which are given only x, y and z.
// EXPECT_FLOAT_EQ allows a few units in the last place, so it suits values that are exact or
// nearly so.
void expectVector(const klVector4& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

} // namespace

TEST(Vector4, DefaultsAndConstants)
{
    expectVector(klVector4(), 0, 0, 0, 1);
    expectVector(klVector4::ZERO, 0, 0, 0, 1);
    expectVector(klVector4::ONE, 1, 1, 1, 1);
    expectVector(klVector4::UNIT_X_AXIS, 1, 0, 0, 1);
    expectVector(klVector4::UNIT_Y_AXIS, 0, 1, 0, 1);
    expectVector(klVector4::UNIT_Z_AXIS, 0, 0, 1, 1);
    klVector4 v(4, 5, 6, 7);
    // zero() also resets w, to 1 and not to 0, so the result equals a default vector.
    v.zero();
    expectVector(v, 0, 0, 0, 1);
}

TEST(Vector4, OperatorsWorkOnXyzAndSetW)
{
    // With w values of 0 and 9, a w of 1 in a result cannot have been taken over from either
    // operand.
    const klVector4 a(1, 2, 3, 0);
    const klVector4 b(4, -5, 6, 9);
    const struct {
        const char* what;
        klVector4 result;
        float x, y, z, w;
    } cases[] = {
        {"negation gives w 1", -a, -1, -2, -3, 1},
        {"sum", a + b, 5, -3, 9, 1},
        {"difference", a - b, -3, 7, -3, 1},
        {"scaled on the right", a * 2.0f, 2, 4, 6, 1},
        {"scaled on the left", 2.0f * a, 2, 4, 6, 1},
        {"cross product", a ^ b, 2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4, 1},
        {"x cross y is z", klVector4::UNIT_X_AXIS ^ klVector4::UNIT_Y_AXIS, 0, 0, 1, 1},
        {"member cross", a.crossProduct(&b), 27, 6, -13, 1},
        {"component product includes w", a.mult(b), 4, -10, 18, 0},
        {"component product of w", klVector4(1, 1, 1, 3).mult(klVector4(2, 2, 2, 5)), 2, 2, 2, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectVector(c.result, c.x, c.y, c.z, c.w);
    }
    EXPECT_FLOAT_EQ(a * b, 4 - 10 + 18);
    EXPECT_FLOAT_EQ(a.dot(b), a.dotProduct(&b));
    // Equality looks at x, y and z only, so vectors that differ just in w are equal.
    EXPECT_TRUE(klVector4(1, 2, 3, 0) == klVector4(1, 2, 3, 1));
    EXPECT_FALSE(klVector4(1, 2, 3, 0) == klVector4(1, 2, 3.0001f, 0));
}

TEST(Vector4, CompoundAssignmentsKeepW)
{
    // The right operands carry w 100 to show that it is not added in. The named forms add() and
    // sub() differ from these operators: they set w to 1.
    klVector4 v(1, 2, 3, 7);
    v += klVector4(1, 1, 1, 100);
    expectVector(v, 2, 3, 4, 7);
    v -= klVector4(2, 2, 2, 100);
    expectVector(v, 0, 1, 2, 7);
    v *= 3.0f;
    expectVector(v, 0, 3, 6, 7);
}

TEST(Vector4, InPlaceAndIntoOutputForms)
{
    const klVector4 v(1, 2, 3, 5);
    const klVector4 d(1, 0, -1, 8);
    // Outputs start with w 9 and in-place copies of v with w 5, so a result of 1 means that the
    // method wrote w. Differences run from the second argument to the first: v - d = (0, 2, 4).
    // The madd forms give v + 3 * d = (4, 2, 0).
    const struct {
        const char* what;
        std::function<klVector4()> run;
        float x, y, z, w;
    } cases[] = {
        {"makeVector",
            [&] {
                klVector4 r(0, 0, 0, 9);
                r.makeVector(&v, &d);
                return r;
            },
            0, 2, 4, 1},
        {"makeNormalizedVector",
            [&] {
                klVector4 r;
                r.makeNormalizedVector(v, d);
                return r;
            },
            0, 0.4472136f, 0.8944272f, 1},
        {"scalarMult",
            [&] {
                klVector4 r(v);
                r.scalarMult(2);
                return r;
            },
            2, 4, 6, 1},
        {"add",
            [&] {
                klVector4 r(v);
                r.add(&d);
                return r;
            },
            2, 2, 2, 1},
        {"sub",
            [&] {
                klVector4 r(v);
                r.sub(d);
                return r;
            },
            0, 2, 4, 1},
        {"madd",
            [&] {
                klVector4 r(v);
                r.madd(&d, 3);
                return r;
            },
            4, 2, 0, 1},
        {"scalarMult_v2",
            [&] {
                klVector4 r(0, 0, 0, 9);
                v.scalarMult_v2(2, &r);
                return r;
            },
            2, 4, 6, 1},
        {"add_v2",
            [&] {
                klVector4 r(0, 0, 0, 9);
                v.add_v2(d, r);
                return r;
            },
            2, 2, 2, 1},
        {"sub_v2",
            [&] {
                klVector4 r(0, 0, 0, 9);
                v.sub_v2(&d, &r);
                return r;
            },
            0, 2, 4, 1},
        {"madd_v2",
            [&] {
                klVector4 r(0, 0, 0, 9);
                v.madd_v2(&d, 3, &r);
                return r;
            },
            4, 2, 0, 1},
        {"crossProduct_v2 keeps out's w",
            [&] {
                klVector4 r(0, 0, 0, 9);
                v.crossProduct_v2(&d, &r);
                return r;
            },
            -2, 4, -2, 9},
        {"crossProduct_v3 keeps this w",
            [&] {
                klVector4 r(0, 0, 0, 9);
                r.crossProduct_v3(v, d);
                return r;
            },
            -2, 4, -2, 9},
        {"crossProduct_v2 into itself",
            [&] {
                // The output is also the left operand, so its old components must be read before
                // any is written. With x already overwritten by -2, y would come out as 3*1 -
                // (-2)*(-1) = 1 and not 4.
                klVector4 r(v);
                r.crossProduct_v2(&d, &r);
                return r;
            },
            -2, 4, -2, 5},
        {"madd_v2 into its argument",
            [&] {
                klVector4 r(d);
                v.madd_v2(&r, 3, &r);
                return r;
            },
            4, 2, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectVector(c.run(), c.x, c.y, c.z, c.w);
    }
    expectVector(v, 1, 2, 3, 5);
}

TEST(Vector4, NormalizeLeavesTooShortVectorsAtZeroAndKeepsW)
{
    // The limit is 1e-5 on the squared length, so a length of about 0.0032. Shorter vectors become
    // zero rather than staying as they were, so a caller cannot count on unit length after
    // normalize().
    const struct {
        klVector4 in;
        float x, y, z, w;
    } cases[] = {
        {{3, 4, 0, 5}, 0.6f, 0.8f, 0, 5},
        {{0.001f, 0, 0, 7}, 0, 0, 0, 7}, // squared length 1e-6
        {{0.003f, 0, 0, 7}, 0, 0, 0, 7}, // 9e-6, still below 1e-5
        {{0.004f, 0, 0, 7}, 1, 0, 0, 7}, // 1.6e-5
        {{0, -2, 0, 0}, 0, -1, 0, 0},
    };
    for (const auto& c : cases) {
        klVector4 v = c.in;
        v.normalize();
        expectVector(v, c.x, c.y, c.z, c.w);
    }
}

TEST(Vector4, RotationsAboutTheAxesAreRightHanded)
{
    // Each row pairs the in-place method with the one that writes to an output. Angles are in
    // degrees, and a quarter turn takes y to z, z to x and x to y.
    const struct {
        const char* axis;
        void (klVector4::*rotate)(float);
        void (klVector4::*rotated)(float, klVector4*) const;
        klVector4 in;
        float x, y, z;
    } cases[] = {
        {"x", &klVector4::rotateX, &klVector4::getRotatedX, {0, 1, 0, 3}, 0, 0, 1},
        {"y", &klVector4::rotateY, &klVector4::getRotatedY, {0, 0, 1, 3}, 1, 0, 0},
        {"z", &klVector4::rotateZ, &klVector4::getRotatedZ, {1, 0, 0, 3}, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        klVector4 v = c.in;
        (v.*c.rotate)(90);
        EXPECT_TRUE(vectorNear(v, c.x, c.y, c.z, 1e-6));
        // The two forms treat w differently: in place it is kept, while the output form sets it to
        // 1.
        EXPECT_EQ(v.w, 3);
        klVector4 out(9, 9, 9, 9);
        (c.in.*c.rotated)(90, &out);
        EXPECT_TRUE(vectorNear(out, c.x, c.y, c.z, 1e-6));
        EXPECT_EQ(out.w, 1);
    }
    // The component along the axis is copied unchanged.
    klVector4 out;
    klVector4(5, 1, 0, 1).getRotatedX(90, &out);
    EXPECT_TRUE(vectorNear(out, 5, 0, 1, 1e-6));
}

TEST(Vector4, IsEqualWithAndWithoutTolerance)
{
    const klVector4 v(1, 2, 3, 0);
    EXPECT_EQ(v.isEqual(klVector4(1, 2, 3, 5), 0), 1);
    // Floats near 3 are about 2.4e-7 apart, so 3.000001f is a different value, and a tolerance of
    // 0 means exact comparison.
    EXPECT_EQ(v.isEqual(klVector4(1, 2, 3.000001f, 0), 0), 0);
    // All three differences are exactly 0.5 in binary, so this really tests the bound itself and
    // not a value rounded to one side of it.
    EXPECT_EQ(v.isEqual(klVector4(1.5f, 1.5f, 3.5f, 0), 0.5f), 1); // bounds included
    EXPECT_EQ(v.isEqual(klVector4(1.5f, 1.5f, 3.6f, 0), 0.5f), 0);
}

TEST(Vector4, AngleBetweenVectors)
{
    // Lengths other than 1 show that the dot product is divided by both magnitudes. The result
    // lies between 0 and 180 and has no sign.
    const struct {
        klVector4 a, b;
        float degrees;
    } cases[] = {
        {{1, 0, 0, 1}, {0, 3, 0, 1}, 90},
        {{1, 0, 0, 1}, {-2, 0, 0, 1}, 180},
        {{1, 0, 0, 1}, {1, 1, 0, 1}, 45},
        {{0, 2, 0, 1}, {0, 5, 0, 1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.a.angleBetweenVectors(&c.b), c.degrees, 1e-4);
}

TEST(Vector4, AngleBetweenParallelVectorsIsANumber)
{
    // Rounding takes dot / (|a| |b|) just past 1 for many parallel pairs; acos of that is NaN.
    int pastOne = 0;
    for (int i = 1; i < 200; ++i) {
        const klVector4 a(i * 0.1f, i * 0.07f + 0.3f, 0.5f - i * 0.013f, 1);
        for (float k : {2.0f, 3.0f, 0.5f, 7.0f, 1.7f, -1.0f, -3.0f}) {
            const klVector4 b(a.x * k, a.y * k, a.z * k, 1);
            // The same quotient is formed here only to count how many pairs exceed 1. The absolute
            // value covers the negative factors, whose cosine can pass -1.
            const float cosine = std::fabs(a.dot(b) / (a.magnitude() * b.magnitude()));
            pastOne += cosine > 1.0f;
            const float angle = a.angleBetweenVectors(b);
            ASSERT_FALSE(std::isnan(angle)) << i << " " << k;
            // The arc cosine is steep near 1: a cosine one float step below 1, about 6e-8, already
            // gives roughly 0.02 degrees. A much tighter tolerance would fail on rounding alone.
            EXPECT_NEAR(angle, k > 0 ? 0.0f : 180.0f, 0.05f);
        }
    }
    EXPECT_GT(pastOne, 0) << "the fixture no longer reaches the rounding case";
}

TEST(Vector4, PointsLinesAndFrames)
{
    // The offset p - a is (2, 3, 4), and the line runs along z, so 4 is the length along the line
    // and (2, 3) is what remains across it.
    const klVector4 p(3, 4, 5, 1);
    const klVector4 a(1, 1, 1, 1);
    const klVector4 d(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(p.distanceBetweenVectors(&a), std::sqrt(4.0f + 9 + 16));
    EXPECT_FLOAT_EQ(p.distanceToLine(&a, &d), std::sqrt(4.0f + 9));

    klVector4 r(0, 0, 0, 9);
    r.projectionPoint(&p, &a, &d);
    expectVector(r, 1, 1, 5, 1);
    // Besides returning the length, this leaves the offset from the line's point in the vector it
    // is called on, replacing what was there.
    EXPECT_FLOAT_EQ(r.projectionLength(&p, &a, &d), 4);
    expectVector(r, 2, 3, 4, 1);
    // The axis may be the vector that takes the offset.
    klVector4 axis(d);
    // The axis has to be read before the offset is stored over it. Otherwise the offset would be
    // multiplied by itself, giving 4 + 9 + 16 = 29.
    EXPECT_FLOAT_EQ(axis.projectionLength(&p, &a, &axis), 4);
    expectVector(axis, 2, 3, 4, 1);

    // With the unit axes the frame only moves the origin.
    r.XYZtoUVW(&p, &a, &klVector4::UNIT_X_AXIS, &klVector4::UNIT_Y_AXIS, &klVector4::UNIT_Z_AXIS);
    expectVector(r, 2, 3, 4, 1);
    // Axes swapped: the coordinates follow them.
    r.XYZtoUVW(p, a, klVector4::UNIT_Z_AXIS, klVector4::UNIT_X_AXIS, klVector4::UNIT_Y_AXIS);
    expectVector(r, 4, 2, 3, 1);

    // The dot product with the normal is -1, and taking away twice that along the normal turns y
    // from -1 into 1.
    klVector4(1, -1, 2, 0).reflect(klVector4(0, 1, 0, 0), r);
    expectVector(r, 1, 1, 2, 1);
    // The vector it is called on is the centre: 2 * (1, 1, 1) - (3, 0, -1) = (-1, 2, 3).
    klVector4(1, 1, 1, 1).symetricPoint(klVector4(3, 0, -1, 1), r);
    expectVector(r, -1, 2, 3, 1);
}

TEST(Vector4, PerpendicularsInTheCoordinatePlanes)
{
    const klVector4 v(1, 2, 3, 0);
    // Only the two components of the plane are turned and the third is copied, so the whole
    // vectors are not perpendicular in general. In the XZ plane counterclockwise means from x
    // towards z, the opposite sense to rotateY.
    const struct {
        const char* name;
        void (klVector4::*make)(klVector4*) const;
        float x, y, z;
    } cases[] = {
        {"XY ccw", &klVector4::makeCCWPerpVectorOnXYPlane, -2, 1, 3},
        {"XY cw", &klVector4::makeCWPerpVectorOnXYPlane, 2, -1, 3},
        {"XZ ccw", &klVector4::makeCCWPerpVectorOnXZPlane, -3, 2, 1},
        {"XZ cw", &klVector4::makeCWPerpVectorOnXZPlane, 3, 2, -1},
        {"YZ ccw", &klVector4::makeCCWPerpVectorOnYZPlane, 1, -3, 2},
        {"YZ cw", &klVector4::makeCWPerpVectorOnYZPlane, 1, 3, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        klVector4 out;
        (v.*c.make)(&out);
        expectVector(out, c.x, c.y, c.z, 1);
    }
}

TEST(Vector4, RandomDirectionsAreUnitAndFollowTheThreadSequence)
{
    // The fixed seed makes the draws repeatable, so the count of negative x values, expected near
    // 500 of 1000, does not vary between runs.
    klSRand(7);
    int negative = 0;
    for (int i = 0; i < 1000; ++i) {
        klVector4 v(0, 0, 0, 3);
        v.genRandomOneToOne();
        EXPECT_NEAR(v.magnitude(), 1.0f, 1e-5f);
        EXPECT_EQ(v.w, 3);
        negative += v.x < 0;
        klVector4 u;
        u.genRandomZeroToOne();
        EXPECT_NEAR(u.magnitude(), 1.0f, 1e-5f);
        EXPECT_TRUE(u.x >= 0 && u.y >= 0 && u.z >= 0);
    }
    EXPECT_GT(negative, 400);
    EXPECT_LT(negative, 600);

    // The draws are the generator's, one per component, mapped by 1 / 16383.
    klSRand(11);
    // Separate declarators are evaluated from left to right, which fixes which draw belongs to
    // which component. As function arguments their order would be open.
    const int rx = klRand(), ry = klRand(), rz = klRand();
    klVector4 expected(rx / 16383.0f - 1, ry / 16383.0f - 1, rz / 16383.0f - 1, 1);
    expected.normalize();
    // Seeding again restarts the sequence, so the method sees the same three draws. A draw of 0
    // maps to -1 and one of 16383 to 0.
    klSRand(11);
    klVector4 v;
    v.genRandomOneToOne();
    EXPECT_TRUE(vectorNear(v, expected.x, expected.y, expected.z, 1e-6));
}

TEST(Vector4, PackedIntoColourRange)
{
    // The vector is normalised to (0, -1, 0) first, then each component c becomes c / 2 + 0.5.
    // Unlike normalize(), packing sets w to 1 even in place.
    klVector4 v(0, -4, 0, 7);
    const klVector4 packed = v.getPackedTo01();
    expectVector(packed, 0.5f, 0, 0.5f, 1);
    expectVector(v, 0, -4, 0, 7);
    v.packTo01();
    expectVector(v, 0.5f, 0, 0.5f, 1);
}

TEST(Vector4, PlaneThroughThreePoints)
{
    klVector4 plane;
    // The edges (3, 0, 0) and (0, 5, 0) have the cross product (0, 0, 15), so the normal is +z,
    // and w is minus its dot product with a point of the plane, -2. Swapping two points would flip
    // the normal and the sign of all distances.
    plane.makePlaneEquation(klVector4(0, 0, 2, 1), klVector4(3, 0, 2, 1), klVector4(0, 5, 2, 1));
    expectVector(plane, 0, 0, 1, -2);
    EXPECT_FLOAT_EQ(klVector4::planeVectorDistance(plane, klVector4(7, 8, 5, 1)), 3);
    EXPECT_FLOAT_EQ(klMathTools::planeVectorDistance(&plane, &klVector4::ZERO), -2);

    // A tilted plane contains all three points.
    const klVector4 p1(1, 2, 3, 1), p2(-2, 0, 1, 1), p3(4, -1, 0, 1);
    plane.makePlaneEquation(&p1, &p2, &p3);
    // The magnitude leaves w out: the normal here is about (0, -0.707, 0.707) with w -0.707, and
    // including w would give more than 1.
    EXPECT_NEAR(plane.magnitude(), 1.0f, 1e-6f);
    for (const klVector4* p : {&p1, &p2, &p3})
        EXPECT_NEAR(klVector4::planeVectorDistance(&plane, p), 0.0f, 1e-5f);
}
