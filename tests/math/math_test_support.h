/*
 * Gives the math tests comparisons that return a gtest AssertionResult, so that a failed
 * EXPECT_TRUE prints the values that disagree, together with a seeded source of random inputs. The
 * matrixNear overload for an expected klMatrix4 and isIdentity both end in the loop over sixteen
 * doubles, so one rule for tolerance and NaN serves the three. Tolerances are absolute, and an eps
 * of 0 asks for equal values.
 */
#pragma once

#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_quaternion.h>
#include <kelvane/math/kl_vector4.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

// Shared comparisons and reference computations for the math tests. The references work in
// double and by the textbook definitions, so that they do not share the library's code paths.
namespace mathtest {

struct Vec3d {
    double x, y, z;
};

inline ::testing::AssertionResult vectorNear(
    const klVector4& actual, double x, double y, double z, double eps)
{
    // A NaN component makes its comparison false and so lands in the failure below. w is not
    // looked at; a test that cares about it has to check it separately.
    if (std::fabs(actual.x - x) <= eps && std::fabs(actual.y - y) <= eps && std::fabs(actual.z - z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not within " << eps << " of ("
        << x << ", " << y << ", " << z << ")";
}

// Row r, column c of a column-major matrix.
inline float at(const klMatrix4& m, int r, int c)
{
    return m.m[c * 4 + r];
}

// expected lists the elements in storage order, column after column, so a translation sits in
// places 12 to 14.
inline ::testing::AssertionResult matrixNear(
    const klMatrix4& actual, const double (&expected)[16], double eps)
{
    for (int i = 0; i < 16; ++i) {
        // Written as a negated <= because a NaN difference compares false either way; a plain >
        // would let NaN pass.
        if (!(std::fabs(actual.m[i] - expected[i]) <= eps)) {
            return ::testing::AssertionFailure()
                << "element m" << i << " is " << actual.m[i] << ", expected " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult matrixNear(const klMatrix4& actual, const klMatrix4& expected, double eps)
{
    double e[16];
    // Widening float to double is exact, so an eps of 0 still means equality here.
    for (int i = 0; i < 16; ++i)
        e[i] = expected.m[i];
    return matrixNear(actual, e, eps);
}

inline ::testing::AssertionResult isIdentity(const klMatrix4& actual, double eps)
{
    return matrixNear(actual, klMatrix4(), eps);
}

// q and -q are the same rotation.
inline ::testing::AssertionResult sameRotation(const klQuaternion& a, const klQuaternion& b, double eps)
{
    const double plus
        = std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w);
    const double minus
        = std::fabs(a.x + b.x) + std::fabs(a.y + b.y) + std::fabs(a.z + b.z) + std::fabs(a.w + b.w);
    // eps bounds the sum of the four component differences, not the largest one.
    if (std::min(plus, minus) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") is not the rotation (" << b.x << ", "
        << b.y << ", " << b.z << ", " << b.w << ")";
}

// A point rotated about a unit axis by Rodrigues' formula.
inline Vec3d rodrigues(const Vec3d& p, const Vec3d& axis, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double d = axis.x * p.x + axis.y * p.y + axis.z * p.z;
    const Vec3d k {axis.y * p.z - axis.z * p.y, axis.z * p.x - axis.x * p.z, axis.x * p.y - axis.y * p.x};
    return {p.x * c + k.x * s + axis.x * d * (1 - c), p.y * c + k.y * s + axis.y * d * (1 - c),
        p.z * c + k.z * s + axis.z * d * (1 - c)};
}

class Random {
public:
    explicit Random(unsigned seed)
        : m_engine(seed)
    {
    }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_engine); }
    // A unit axis, uniform on the sphere.
    Vec3d axis()
    {
        for (;;) {
            const double x = uniform(-1, 1), y = uniform(-1, 1), z = uniform(-1, 1);
            const double l = std::sqrt(x * x + y * y + z * z);
            // Points outside the unit ball are drawn again, since the cube's corners would
            // otherwise be favoured; those within 0.1 of the centre go too, which keeps the
            // division away from a length of zero.
            if (l > 0.1 && l <= 1.0)
                return {x / l, y / l, z / l};
        }
    }
    klMatrix4 matrix(float range)
    {
        klMatrix4 m;
        for (float& e : m.m)
            e = uniform(-range, range);
        return m;
    }

private:
    std::mt19937 m_engine;
};

} // namespace mathtest
