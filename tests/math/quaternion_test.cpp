/*
 * Checks klQuaternion against matrices that klMatrix4 builds on its own, against hand-worked
 * components, and through round trips from axis and angle to a matrix and back. The helpers turn
 * calls that write into an object into plain expressions. Since q and -q describe the same
 * rotation, sameRotation is used where either sign may come back and expectQuaternion where the
 * sign is fixed. Random inputs start from a fixed seed in each test, so an added draw changes the
 * later cases of that test.
 */
#include "math/math_test_support.h"

#include <kelvane/math/kl_quaternion.h>

#include <gtest/gtest.h>

#include <cmath>

using mathtest::isIdentity;
using mathtest::matrixNear;
using mathtest::sameRotation;
using mathtest::vectorNear;

namespace {

klQuaternion fromAxisAngle(const mathtest::Vec3d& axis, float degrees)
{
    klQuaternion q;
    q.axisAngleToQuaternion(degrees, float(axis.x), float(axis.y), float(axis.z));
    return q;
}

klMatrix4 matrixOf(const klQuaternion& q)
{
    // quaternionToMatrix fills only the nine rotation elements, so the other seven keep what the
    // default constructor of klMatrix4 put there.
    klMatrix4 m;
    q.quaternionToMatrix(&m);
    return m;
}

klQuaternion quaternionOf(const klMatrix4& m)
{
    klQuaternion q;
    q.matrixToQuaternion(&m);
    return q;
}

// The trace branch alone, as it reads rotations whose w is well clear of zero.
klQuaternion fromTrace(const klMatrix4& m)
{
    const float* e = m.m;
    // For a unit quaternion the trace plus one is 4w^2, so s is 4w and must not be near zero. A 90
    // degree turn about z gives the sum 0 + 0 + 1 + 1 = 2, s = 2.828, z = 2 / 2.828 = 0.707 and w
    // = 0.707.
    const float s = 2.0f * std::sqrt(e[0] + e[5] + e[10] + 1.0f);
    klQuaternion q((e[6] - e[9]) / s, (e[8] - e[2]) / s, (e[1] - e[4]) / s, s / 4.0f);
    q.normalize();
    return q;
}

void expectQuaternion(const klQuaternion& q, float x, float y, float z, float w, float eps = 1e-6f)
{
    EXPECT_NEAR(q.x, x, eps);
    EXPECT_NEAR(q.y, y, eps);
    EXPECT_NEAR(q.z, z, eps);
    EXPECT_NEAR(q.w, w, eps);
}

} // namespace

TEST(Quaternion, DefaultsNormalizeAndInverse)
{
    expectQuaternion(klQuaternion(), 0, 0, 0, 1, 0);
    klQuaternion q(1, 2, 3, 4);
    q.zero();
    expectQuaternion(q, 0, 0, 0, 0, 0);
    q.identity();
    expectQuaternion(q, 0, 0, 0, 1, 0);

    const struct {
        klQuaternion in;
        float x, y, z, w;
    } cases[] = {
        {{0, 0, 0, 1e-8f}, 0, 0, 0, 1e-8f}, // too short to scale
        {{0, 0, 0, 2}, 0, 0, 0, 1},
        {{1, 2, 2, 4}, 0.2f, 0.4f, 0.4f, 0.8f},
        {{0.6f, 0, 0, 0.8f}, 0.6f, 0, 0, 0.8f},
    };
    for (const auto& c : cases) {
        klQuaternion n = c.in;
        n.normalize();
        expectQuaternion(n, c.x, c.y, c.z, c.w);
    }
    EXPECT_FLOAT_EQ(klQuaternion(1, 2, 2, 4).magnitude(), 5);

    const klQuaternion a(1, -2, 3, 0.5f);
    expectQuaternion(a.conjugate_v2(), -1, 2, -3, 0.5f, 0);
    expectQuaternion(a * a.getInverse(), 0, 0, 0, 1);
    klQuaternion b(a);
    b.inverse();
    expectQuaternion(b * a, 0, 0, 0, 1);
    b.conjugate();
    // The squared length of a is 1 + 4 + 9 + 0.25 = 14.25, and b held the inverse, a's conjugate
    // divided by it. Conjugating again restores the signs and leaves a / 14.25.
    expectQuaternion(b, a.x / 14.25f, a.y / 14.25f, a.z / 14.25f, a.w / 14.25f);
    // The zero quaternion has no inverse; it comes back as zero instead of the result of a
    // division by 0.
    expectQuaternion(klQuaternion(0, 0, 0, 0).getInverse(), 0, 0, 0, 0, 0);
}

TEST(Quaternion, HamiltonProduct)
{
    const klQuaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), one;
    const struct {
        const char* what;
        klQuaternion product;
        float x, y, z, w;
    } units[] = {
        {"ij = k", i * j, 0, 0, 1, 0},
        {"jk = i", j * k, 1, 0, 0, 0},
        {"ki = j", k * i, 0, 1, 0, 0},
        {"ji = -k", j * i, 0, 0, -1, 0},
        {"ii = -1", i * i, 0, 0, 0, -1},
        {"1i = i", one * i, 1, 0, 0, 0},
    };
    for (const auto& u : units) {
        SCOPED_TRACE(u.what);
        expectQuaternion(u.product, u.x, u.y, u.z, u.w, 0);
    }

    // As rotations: q1 * q2 applies q2 first, like the matrix product.
    mathtest::Random random(8);
    for (int n = 0; n < 100; ++n) {
        const klQuaternion q1 = fromAxisAngle(random.axis(), random.uniform(-180, 180));
        const klQuaternion q2 = fromAxisAngle(random.axis(), random.uniform(-180, 180));
        EXPECT_TRUE(matrixNear(matrixOf(q1 * q2), matrixOf(q1) * matrixOf(q2), 1e-5));
        klQuaternion q(q1);
        q *= q2;
        EXPECT_TRUE(sameRotation(q, q1 * q2, 0));
        // trackball_add multiplies the other way round, so q1 is applied first and q2 after it.
        EXPECT_TRUE(sameRotation(q1.trackball_add(q2), q2 * q1, 0));
        const klQuaternion sum = q1 + q2;
        EXPECT_FLOAT_EQ(sum.w, q1.w + q2.w);
        const klVector4 v(random.uniform(-3, 3), random.uniform(-3, 3), random.uniform(-3, 3), 0);
        const klVector4 byMatrix = matrixOf(q1) * klVector4(v.x, v.y, v.z, 1);
        const klVector4 rotated = q1 * v;
        EXPECT_TRUE(vectorNear(rotated, byMatrix.x, byMatrix.y, byMatrix.z, 1e-5));
        // v went in with w = 0, yet the result has w = 1: the product sets it and does not carry
        // the input's over.
        EXPECT_EQ(rotated.w, 1);
    }
}

TEST(Quaternion, AxisAngleAndTheRotationMatrix)
{
    const klVector4 z(0, 0, 1, 1);
    klQuaternion q;
    q.axisAngleToQuaternion(90, &z);
    expectQuaternion(q, 0, 0, 0.7071068f, 0.7071068f);
    EXPECT_TRUE(vectorNear(q * klVector4(1, 0, 0, 1), 0, 1, 0, 1e-6));

    // The matrix is the axis rotation's; only the upper-left 3x3 is written.
    mathtest::Random random(12);
    for (int n = 0; n < 100; ++n) {
        const auto axis = random.axis();
        const float degrees = random.uniform(-360, 360);
        klMatrix4 expected;
        expected.createRotateAxisMatrix(degrees, float(axis.x), float(axis.y), float(axis.z));
        // The sevens mark the elements outside the 3x3 block. They must survive the call, and are
        // then replaced by the identity's 0 and 1 so that the whole matrix can be compared.
        klMatrix4 m(0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7, 7, 7, 7, 7);
        const klVector4 given(float(axis.x), float(axis.y), float(axis.z), 0);
        klQuaternion r;
        r.axisAngleToQuaternion(degrees, &given);
        r.quaternionToMatrix(&m);
        for (int i : {3, 7, 11, 12, 13, 14, 15})
            EXPECT_EQ(m.m[i], 7);
        for (int i : {3, 7, 11, 12, 13, 14})
            m.m[i] = 0;
        m.m[15] = 1;
        EXPECT_TRUE(matrixNear(m, expected, 2e-6));

        klVector4 backAxis;
        float backDegrees = 0;
        r.quaternionToAxisAngle(&backAxis, &backDegrees);
        // Axis and angle are not unique: the opposite axis with the opposite angle is the same
        // turn. The pair is therefore converted back and compared as a rotation.
        EXPECT_TRUE(sameRotation(fromAxisAngle({backAxis.x, backAxis.y, backAxis.z}, backDegrees), r, 1e-5));
        EXPECT_NEAR(backAxis.magnitude(), 1, 1e-5);
    }
    klVector4 axis(5, 5, 5, 3);
    float degrees = 9;
    klQuaternion().quaternionToAxisAngle(&axis, &degrees);
    EXPECT_EQ(degrees, 0);
    EXPECT_TRUE(vectorNear(axis, 0, 1, 0, 0));
    EXPECT_EQ(axis.w, 3);
}

TEST(Quaternion, MatrixToQuaternionOfHalfTurnsAboutTheCoordinateAxes)
{
    // Each diagonal sums to -1, so the trace plus one is 0 and the trace formula would divide by
    // zero. The axis has to be found from the largest diagonal element instead: m0 for x, m5 for
    // y, m10 for z.
    const struct {
        const char* axis;
        klMatrix4 m;
        float x, y, z, w;
    } cases[] = {
        {"x", {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, 1, 0, 0, 0},
        {"y", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, 0, 1, 0, 0},
        {"z", {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        expectQuaternion(quaternionOf(c.m), c.x, c.y, c.z, c.w, 0);
        // Built from the angle, the matrix carries sin(pi) rounding and a trace of rounding error.
        klMatrix4 built;
        built.createRotateAxisMatrix(180, c.x, c.y, c.z);
        EXPECT_TRUE(sameRotation(quaternionOf(built), klQuaternion(c.x, c.y, c.z, 0), 1e-6));
    }
}

TEST(Quaternion, MatrixToQuaternionTiesGoToTheLaterBranch)
{
    // Half turns about diagonal axes tie two diagonal elements; the branch taken decides which
    // of q and -q comes back.
    const float h = 0.70710678f;
    const struct {
        const char* tie;
        klMatrix4 m;
        float x, y, z;
    } cases[] = {
        {"m0 = m5", {0, -1, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, -h, h, 0},
        {"m5 = m10", {-1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1}, 0, -h, h},
        {"m0 = m10", {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}, -h, 0, h},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tie);
        // In the first case y is the positive component. Starting from x would give (h, -h, 0),
        // the same rotation with the other sign, which this comparison rejects.
        expectQuaternion(quaternionOf(c.m), c.x, c.y, c.z, 0);
    }
}

TEST(Quaternion, MatrixToQuaternionGivesEveryRotationBack)
{
    mathtest::Random random(2024);
    int roundingTraces = 0;
    const auto check = [&](const klQuaternion& q, const klMatrix4& m, const char* what) {
        const float* e = m.m;
        // Counts half turns whose trace plus one, 4w^2 in exact arithmetic, rounds to just above
        // zero. A plain test for a positive sum would send them to the trace formula, where a tiny
        // divisor magnifies the rounding error.
        roundingTraces += std::fabs(q.w) < 1e-3f && e[0] + e[5] + e[10] + 1.0f > 0.0f;
        const klQuaternion back = quaternionOf(m);
        EXPECT_TRUE(sameRotation(back, q, 2e-5)) << what;
        EXPECT_TRUE(matrixNear(matrixOf(back), m, 2e-5)) << what;
    };
    for (int n = 0; n < 4000; ++n) {
        const auto axis = random.axis();
        // Exact half turns: w = 0.
        const klQuaternion half(float(axis.x), float(axis.y), float(axis.z), 0);
        check(half, matrixOf(half), "half turn from its quaternion");
        klMatrix4 built;
        built.createRotateAxisMatrix(180, float(axis.x), float(axis.y), float(axis.z));
        check(fromAxisAngle(axis, 180), built, "half turn from its angle");
        // Close to a half turn, and anything else.
        const klQuaternion near = fromAxisAngle(axis, random.uniform(170, 190));
        check(near, matrixOf(near), "near a half turn");
        const klQuaternion any = fromAxisAngle(axis, random.uniform(-360, 360));
        check(any, matrixOf(any), "any rotation");
    }
    // Without enough such cases the loop could pass and never have met the rounding it is there to
    // test.
    EXPECT_GT(roundingTraces, 1000) << "too few half turns whose trace rounds above zero";
}

TEST(Quaternion, MatrixToQuaternionAwayFromHalfTurnsIsTheTraceFormula)
{
    mathtest::Random random(77);
    for (int n = 0; n < 2000; ++n) {
        // Up to 170 degrees w is at least cos 85 = 0.087, so the trace plus one, 4w^2, is at least
        // 0.030, well clear of zero.
        const klQuaternion q = fromAxisAngle(random.axis(), random.uniform(-170, 170));
        const klMatrix4 m = matrixOf(q);
        const klQuaternion back = quaternionOf(m);
        const klQuaternion reference = fromTrace(m);
        // Exact equality holds only while matrixToQuaternion rounds just as fromTrace does, so
        // even a harmless-looking rearrangement of the arithmetic in either can fail here.
        EXPECT_EQ(back.x, reference.x);
        EXPECT_EQ(back.y, reference.y);
        EXPECT_EQ(back.z, reference.z);
        EXPECT_EQ(back.w, reference.w);
        EXPECT_GT(back.w, 0);
    }
}

TEST(Quaternion, AxesEulerAnglesAndShortestArc)
{
    mathtest::Random random(31);
    for (int n = 0; n < 200; ++n) {
        const klQuaternion q = fromAxisAngle(random.axis(), random.uniform(-360, 360));
        klVector4 x(0, 0, 0, 5), y, z;
        q.quaternionToAxes(&x, &y, &z);
        EXPECT_EQ(x.w, 5);
        const klMatrix4 m = matrixOf(q);
        // The axes are the columns of the matrix: elements 0 to 2 are x and 8 to 10 are z.
        EXPECT_TRUE(vectorNear(x, m.m[0], m.m[1], m.m[2], 0));
        EXPECT_TRUE(vectorNear(z, m.m[8], m.m[9], m.m[10], 0));
        klVector4 yOnly(9, 9, 9, 9);
        q.quaternionToAxes(nullptr, &yOnly, nullptr);
        EXPECT_TRUE(vectorNear(yOnly, y.x, y.y, y.z, 0));
        klQuaternion back;
        back.axesToQuaternion(&x, &y, &z);
        EXPECT_TRUE(sameRotation(back, q, 2e-5));

        const float ax = random.uniform(-180, 180), ay = random.uniform(-180, 180),
                    az = random.uniform(-180, 180);
        klQuaternion euler;
        euler.EulerAnglesToQuaternion(ax, ay, az);
        klMatrix4 rx, ry, rz;
        rx.createRotateXMatrix(ax);
        ry.createRotateYMatrix(ay);
        rz.createRotateZMatrix(az);
        // The rightmost matrix acts first: the z turn, then x, then y, whatever the order of the
        // arguments.
        EXPECT_TRUE(matrixNear(matrixOf(euler), ry * rx * rz, 1e-5));

        const klVector4 from(random.uniform(-4, 4), random.uniform(-4, 4), random.uniform(-4, 4), 1);
        const klVector4 to(random.uniform(-4, 4), random.uniform(-4, 4), random.uniform(-4, 4), 1);
        klQuaternion arc;
        arc.vectorRotationToQuaternion(&from, &to);
        klVector4 turned = arc * from, target = to;
        turned.normalize();
        target.normalize();
        EXPECT_TRUE(vectorNear(turned, target.x, target.y, target.z, 1e-4));
        // Shortest: the axis is perpendicular to both.
        const klVector4 axis(arc.x, arc.y, arc.z, 1);
        EXPECT_NEAR(axis.dot(from), 0, 1e-4 * from.magnitude());
        EXPECT_NEAR(axis.dot(to), 0, 1e-4 * to.magnitude());
    }
    // Only the x axis given: the others stay the identity's.
    klQuaternion half;
    const klVector4 minusX(-1, 0, 0, 1);
    const klVector4 minusY(0, -1, 0, 1);
    // x and y are reversed and the null z stays (0, 0, 1), so the diagonal is -1, -1, 1: a half
    // turn about z.
    half.axesToQuaternion(&minusX, &minusY, nullptr);
    EXPECT_TRUE(sameRotation(half, klQuaternion(0, 0, 1, 0), 1e-6));

    klQuaternion same(1, 2, 3, 4);
    same.vectorRotationToQuaternion(&klVector4::UNIT_X_AXIS, &klVector4::UNIT_X_AXIS);
    expectQuaternion(same, 0, 0, 0, 1, 0);
    // Opposite vectors have a zero cross product, which gives no axis, and any perpendicular one
    // will do; hence only the turned vector is checked. The coordinate axes are included because a
    // fixed substitute axis could coincide with one of them.
    for (const klVector4& from : {klVector4(1, 0, 0, 1), klVector4(0, 2, 0, 1), klVector4(1, 2, 3, 1)}) {
        const klVector4 opposite = -from;
        klQuaternion turn;
        turn.vectorRotationToQuaternion(&from, &opposite);
        klVector4 turned = turn * from;
        EXPECT_TRUE(vectorNear(turned, opposite.x, opposite.y, opposite.z, 1e-5));
    }
}

TEST(Quaternion, Slerp)
{
    const klQuaternion a = fromAxisAngle({0, 0, 1}, 10), b = fromAxisAngle({0, 0, 1}, 100);
    // slerp may negate its second argument, so it gets a copy and b stays intact for the
    // comparisons. Halfway from 10 to 100 degrees is 55.
    klQuaternion q2(b), r;
    r.slerp(&a, &q2, 0);
    EXPECT_TRUE(sameRotation(r, a, 1e-6));
    r.slerp(&a, &q2, 1);
    EXPECT_TRUE(sameRotation(r, b, 1e-6));
    r.slerp(&a, &q2, 0.5f);
    EXPECT_TRUE(sameRotation(r, fromAxisAngle({0, 0, 1}, 55), 1e-6));
    EXPECT_NEAR(r.magnitude(), 1, 1e-6);

    // The far hemisphere: q2 is negated in place, and -a interpolates to a at every t.
    for (float t : {0.0f, 0.3f, 1.0f}) {
        klQuaternion minusA(-a.x, -a.y, -a.z, -a.w);
        r.slerp(&a, &minusA, t);
        expectQuaternion(minusA, a.x, a.y, a.z, a.w, 0);
        expectQuaternion(r, a.x, a.y, a.z, a.w);
    }

    // Nearly equal: the linear weights.
    const klQuaternion c = fromAxisAngle({1, 0, 0}, 1);
    klQuaternion d = fromAxisAngle({1, 0, 0}, 2);
    // The quaternions are half a degree apart, where the sine that the usual slerp weights are
    // divided by nears zero. The weights 1 - t = 0.75 and t = 0.25 stand in for them.
    r.slerp(&c, &d, 0.25f);
    expectQuaternion(r, 0.75f * c.x + 0.25f * d.x, 0, 0, 0.75f * c.w + 0.25f * d.w);
    // Into one of its own arguments.
    const klQuaternion before(d);
    // The old d is needed for all four components, so the result must not overwrite it before they
    // are computed.
    d.slerp(&c, &d, 0.5f);
    expectQuaternion(d, 0.5f * (c.x + before.x), 0, 0, 0.5f * (c.w + before.w));
}

TEST(Quaternion, RollPitchAndYaw)
{
    const struct {
        mathtest::Vec3d axis;
        float roll, pitch, yaw;
    } cases[] = {
        {{0, 0, 1}, 30, 0, 0},
        {{1, 0, 0}, 0, 30, 0},
        {{0, 1, 0}, 0, 0, 30},
    };
    for (const auto& c : cases) {
        const klQuaternion q = fromAxisAngle(c.axis, 30);
        EXPECT_NEAR(q.getRoll(), c.roll, 1e-4);
        EXPECT_NEAR(q.getPitch(), c.pitch, 1e-4);
        EXPECT_NEAR(q.getYaw(), c.yaw, 1e-4);
    }
    // -2 (zx - wy) exactly 1, and past it.
    EXPECT_EQ(klQuaternion(0.5f, 0.5f, -0.5f, 0.5f).getYaw(), 90);
    // Here -2 * (-0.36 - 0.36) = 1.44 lies outside the domain of the arcsine, which would yield
    // NaN, so the yaw has to stop at 90.
    EXPECT_EQ(klQuaternion(0.6f, 0.6f, -0.6f, 0.6f).getYaw(), 90);
}
