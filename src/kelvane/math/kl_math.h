#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/math/kl_vertex.h>

/// The number of entries of each sine and cosine table: 0 to 360 degrees in steps of 1.
inline constexpr int KL_SIN_COS_TABLE_SIZE = 361;

/// Coordinate conversions, clamped inverse trigonometry and quick approximations. Angles are
/// degrees except for `klFastSin` and `klFastCos`, which take radians.
class KL_API klMath {
public:
    /// x = r cos e cos a, y = r sin e, z = r cos e sin a, with e the first angle (elevation)
    /// and a the second (azimuth in the x-z plane).
    static void klConvertSphericalToCartesian(const klSphericalCoord* s, klCartesianCoord* c);
    /// The inverse of `klConvertSphericalToCartesian`: the radius always; below a radius of
    /// 1e-5 nothing else. Otherwise the elevation asin(y / r), and the azimuth in (-180, 180]
    /// unless the point lies on the y axis, where the azimuth is left as it was.
    static void klConvertCartesianToSpherical(const klCartesianCoord* c, klSphericalCoord* s);

    /// asin in degrees, clamped: -90 for x <= -1, 90 for x >= 1. NaN stays NaN.
    static float arcSin(float x);
    /// acos in degrees, clamped: 180 for x <= -1, 0 for x >= 1. NaN stays NaN.
    static float arcCos(float x);

    /// Sine and cosine of an angle in radians.
    static float klFastSin(float radians);
    static float klFastCos(float radians);
    /// A rough square root from the float's bit pattern (within about 6 % for positive x).
    static float klFastSquareRoot(float x);

    /// Fills the sine and cosine tables for 0 to 360 whole degrees, with the ends exactly 0 and 1.
    static void klBuildSinCosLookupTables();
    /// The tables; all zero until `klBuildSinCosLookupTables` has run.
    static const float* getSinLookupTable();
    static const float* getCosLookupTable();
};

/// Geometric tests on points and triangles.
class KL_API klMathTools {
public:
    /// Solves origin + t dir = a + beta (b - a) + gamma (c - a). Always writes t, in lengths of
    /// `dir`, whatever its sign: a triangle behind the origin counts. Returns 1 when the point lies
    /// inside or on the triangle, else 0; a ray parallel to the triangle's plane returns 0 and
    /// leaves t infinite or NaN.
    static int doesRayIntersectTriangle(const klVector4* origin, const klVector4* dir, const klVector4* a,
        const klVector4* b, const klVector4* c, float* t);
    /// The same solve with the edges e1 = b - a and e2 = c - a already made, for tests that meet
    /// one triangle many times; it gives the same t and the same answer to the last bit.
    static int doesRayIntersectTriangleEdges(const klVector4& origin, const klVector4& dir,
        const klVector4& a, const klVector4& e1, const klVector4& e2, float* t)
    {
        // beta e1 + gamma e2 - t dir = origin - a, by Cramer's rule.
        const klVector4 minusDir = -dir;
        const klVector4 rhs = origin - a;
        const float inv = 1.0f / determinant(e1, e2, minusDir);
        const float beta = determinant(rhs, e2, minusDir) * inv;
        const float gamma = determinant(e1, rhs, minusDir) * inv;
        *t = determinant(e1, e2, rhs) * inv;
        return beta >= 0.0f && gamma >= 0.0f && beta <= 1.0f && gamma <= 1.0f && beta + gamma <= 1.0f ? 1 : 0;
    }
    /// a x + b y + c z + d of the plane (a, b, c, d) at p.
    static float planeVectorDistance(const klVector4* plane, const klVector4* p);
    static float distanceBetweenPoints(const klVector4* a, const klVector4* b);
    /// The area from the three side lengths (Heron's formula); a flat triangle gives 0.
    static float areaOfTriangle(const klVector4* a, const klVector4* b, const klVector4* c);
    /// 1 when `doesRayIntersectTriangleEdges` may find a hit at a distance above 0, and 0 when
    /// it cannot: the distance's sign alone, without the divide and the corner tests.
    static int mayHitInFront(const klVector4& origin, const klVector4& dir, const klVector4& a,
        const klVector4& e1, const klVector4& e2)
    {
        const float denominator = determinant(e1, e2, -dir);
        const float numerator = determinant(e1, e2, origin - a);
        return (numerator > 0.0f && denominator > 0.0f) || (numerator < 0.0f && denominator < 0.0f) ? 1 : 0;
    }

private:
    /// The determinant of the 3x3 matrix with columns a, b, c.
    static float determinant(const klVector4& a, const klVector4& b, const klVector4& c)
    {
        return a.x * (b.y * c.z - c.y * b.z) - b.x * (a.y * c.z - c.y * a.z) + c.x * (a.y * b.z - b.y * a.z);
    }
};
