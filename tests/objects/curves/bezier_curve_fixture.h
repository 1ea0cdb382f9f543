#pragma once

#include <kelvane/math/kl_vector4.h>

#include <gtest/gtest.h>

#include <cmath>

// The cubic Bezier polynomial in double precision, straight from its Bernstein form, as the
// reference that the sampled curves are measured against.
namespace curvetest {

struct Point {
    double x, y, z;
};

inline Point toPoint(const klVector4& v)
{
    return {v.x, v.y, v.z};
}

inline Point bezier(const Point (&p)[4], double t)
{
    const double s = 1.0 - t;
    const double b[4] = {s * s * s, 3.0 * s * s * t, 3.0 * s * t * t, t * t * t};
    Point out {0.0, 0.0, 0.0};
    for (int i = 0; i < 4; ++i) {
        out.x += b[i] * p[i].x;
        out.y += b[i] * p[i].y;
        out.z += b[i] * p[i].z;
    }
    return out;
}

inline ::testing::AssertionResult near(const klVector4& actual, const Point& expected, double eps)
{
    if (std::fabs(actual.x - expected.x) <= eps && std::fabs(actual.y - expected.y) <= eps
        && std::fabs(actual.z - expected.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not within " << eps << " of ("
        << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

} // namespace curvetest
