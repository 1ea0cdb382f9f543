/*
 * Checks the scalar helpers of klMath and the geometry routines of klMathTools against the
 * standard library, hand-worked figures and properties such as a round trip. Angles are in degrees
 * for the arc functions, the tables and the spherical conversions, while the fast sine and cosine
 * take radians. The sine and cosine tables are built before they are read, which their test does
 * itself.
 */
#include "math/math_test_support.h"

#include <kelvane/math/kl_math.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

TEST(MathFunctions, ClampedArcSinAndArcCos)
{
    // Arguments outside [-1, 1], where the standard functions give NaN, must yield the angle of
    // the nearer end: 2 gives 90 and -3 gives 180.
    const struct {
        float (*f)(float);
        float x, degrees;
    } cases[] = {
        {klMath::arcSin, 2, 90},
        {klMath::arcSin, 1, 90},
        {klMath::arcSin, -2, -90},
        {klMath::arcSin, 0.5f, 30},
        {klMath::arcCos, -3, 180},
        {klMath::arcCos, 1.0000001f, 0},
        {klMath::arcCos, 0.5f, 60},
        {klMath::arcCos, 0, 90},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.f(c.x), c.degrees, 1e-4) << c.x;
}

TEST(MathFunctions, FastSineCosineAndSquareRoot)
{
    // 7 is a little over 2 pi, so the range covers more than a full turn on either side of zero.
    for (float r = -7; r < 7; r += 0.1f) {
        EXPECT_NEAR(klMath::klFastSin(r), std::sin(r), 1e-6);
        EXPECT_NEAR(klMath::klFastCos(r), std::cos(r), 1e-6);
    }
    // Exact for even powers of two; otherwise the bit pattern as the halved exponent gives it.
    EXPECT_EQ(klMath::klFastSquareRoot(1), 1);
    EXPECT_EQ(klMath::klFastSquareRoot(4), 2);
    EXPECT_EQ(klMath::klFastSquareRoot(0.25f), 0.5f);
    // For 2 this is 0x00800000 / 2 + 0x3F800000 = 0x3FC00000, which is 1.5 against a true root of
    // 1.414; that ratio of 1.061 shows why the loop below allows 0.07.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(klMath::klFastSquareRoot(2)),
        (0x40000000u - 0x3F800000u) / 2 + 0x3F800000u);
    for (float x = 0.01f; x < 1e6f; x *= 1.37f)
        EXPECT_NEAR(klMath::klFastSquareRoot(x) / std::sqrt(x), 1.0f, 0.07f) << x;
}

TEST(MathFunctions, SineAndCosineTables)
{
    klMath::klBuildSinCosLookupTables();
    const float* s = klMath::getSinLookupTable();
    const float* c = klMath::getCosLookupTable();
    EXPECT_EQ(s[0], 0);
    // Exactly zero, although std::sin(2 * M_PI) itself comes out slightly off it.
    EXPECT_EQ(s[360], 0);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[360], 1);
    for (int degree = 0; degree <= 360; ++degree) {
        EXPECT_NEAR(s[degree], std::sin(degree * M_PI / 180), 2e-6) << degree;
        EXPECT_NEAR(c[degree], std::cos(degree * M_PI / 180), 2e-6) << degree;
    }
}

TEST(MathFunctions, SphericalCoordinates)
{
    klSphericalCoord s;
    // Marker values: on the y axis the first angle must be overwritten and the second left as it
    // was.
    s.firstAngle = 11;
    s.secondAngle = 22;
    klCartesianCoord c;
    c.y = 5;
    klMath::klConvertCartesianToSpherical(&c, &s);
    EXPECT_FLOAT_EQ(s.radius, 5);
    EXPECT_FLOAT_EQ(s.firstAngle, 90);
    EXPECT_FLOAT_EQ(s.secondAngle, 22); // every azimuth names a point on the y axis

    klCartesianCoord origin;
    // s still carries 90 and 22 from the call above, and both must read the same after a radius of
    // 0.
    klMath::klConvertCartesianToSpherical(&origin, &s);
    EXPECT_EQ(s.radius, 0);
    EXPECT_FLOAT_EQ(s.firstAngle, 90);
    EXPECT_FLOAT_EQ(s.secondAngle, 22);

    // The two conversions undo each other in every octant.
    mathtest::Random random(3);
    for (int i = 0; i < 200; ++i) {
        klCartesianCoord p;
        p.x = random.uniform(-10, 10);
        p.y = random.uniform(-10, 10);
        p.z = random.uniform(-10, 10);
        klMath::klConvertCartesianToSpherical(&p, &s);
        EXPECT_GE(s.firstAngle, -90);
        EXPECT_LE(s.firstAngle, 90);
        EXPECT_GT(s.secondAngle, -180);
        EXPECT_LE(s.secondAngle, 180);
        klCartesianCoord back;
        klMath::klConvertSphericalToCartesian(&s, &back);
        EXPECT_NEAR(back.x, p.x, 1e-4);
        EXPECT_NEAR(back.y, p.y, 1e-4);
        EXPECT_NEAR(back.z, p.z, 1e-4);
    }
}

TEST(MathTools, RayAgainstTriangle)
{
    const klVector4 a(0, 0, 0, 1), b(1, 0, 0, 1), c(0, 1, 0, 1);
    const struct {
        const char* what;
        klVector4 origin, dir;
        int hit;
        float t;
    } cases[] = {
        {"triangle behind the origin counts", {0.2f, 0.3f, 1, 1}, {0, 0, 1, 1}, 1, -1},
        {"in front", {0.2f, 0.3f, 1, 1}, {0, 0, -2, 1}, 1, 0.5f},
        {"on the corner", {1, 0, 5, 1}, {0, 0, -1, 1}, 1, 5},
        {"on the long edge", {0.5f, 0.5f, 5, 1}, {0, 0, -1, 1}, 1, 5},
        {"beyond the long edge", {0.6f, 0.5f, 5, 1}, {0, 0, -1, 1}, 0, 5},
        {"beside the short edge", {-0.1f, 0.5f, 5, 1}, {0, 0, -1, 1}, 0, 5},
        {"slanted", {0, 0, 1, 1}, {0.25f, 0.25f, -1, 1}, 1, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // A preset that no case expects, so a call that leaves t unwritten fails. The misses
        // expect t as well: it tells where the line meets the plane, in units of dir, so from z =
        // 1 with a dir z of -2 it is 0.5.
        float t = 123;
        EXPECT_EQ(klMathTools::doesRayIntersectTriangle(&k.origin, &k.dir, &a, &b, &c, &t), k.hit);
        EXPECT_NEAR(t, k.t, 1e-6);
    }
    // A ray in the triangle's plane has no single hit.
    const klVector4 origin(-1, 0.2f, 0, 1), along(1, 0, 0, 1);
    float t = 0;
    EXPECT_EQ(klMathTools::doesRayIntersectTriangle(&origin, &along, &a, &b, &c, &t), 0);
}

TEST(MathTools, DistanceAndArea)
{
    const klVector4 o(0, 0, 0, 1), x(1, 0, 0, 1), y(0, 1, 0, 1);
    EXPECT_FLOAT_EQ(klMathTools::areaOfTriangle(&o, &x, &y), 0.5f);
    const klVector4 p(3, 0, 0, 1), q(0, 4, 0, 1);
    EXPECT_FLOAT_EQ(klMathTools::areaOfTriangle(&o, &p, &q), 6);
    EXPECT_FLOAT_EQ(klMathTools::distanceBetweenPoints(&p, &q), 5);
}

TEST(MathTools, AreaOfAFlatTriangleIsANumber)
{
    // Heron's product s (s - a) (s - b) (s - c) rounds below zero for many collinear points.
    int belowZero = 0;
    const klVector4 origin(0, 0, 0, 1);
    for (int i = 1; i < 2000; ++i) {
        const float t = i * 0.37f;
        const klVector4 b(1.3f * t, 0.7f * t, 0.1f * t, 1);
        const klVector4 c(b.x * 2.1f, b.y * 2.1f, b.z * 2.1f, 1);
        const float ab = b.magnitude(), bc = (c - b).magnitude(), ca = c.magnitude();
        const float s = (ab + bc + ca) * 0.5f;
        // Counts the inputs for which a bare square root would give NaN; the last check needs at
        // least one of them.
        belowZero += s * (s - ab) * (s - bc) * (s - ca) < 0;
        const float area = klMathTools::areaOfTriangle(&origin, &b, &c);
        ASSERT_FALSE(std::isnan(area)) << i;
        EXPECT_GE(area, 0);
        // The bound grows with the square of the longest side, as an area does.
        EXPECT_LT(area, 1e-3f * ca * ca);
    }
    EXPECT_GT(belowZero, 0) << "the fixture no longer reaches the rounding case";
}
