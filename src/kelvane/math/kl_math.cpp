/*
 * Converts between spherical and Cartesian coordinates, clamps inverse trigonometry to its domain,
 * and answers small geometric questions on points and triangles. The elevation of a converted
 * point goes through `arcSin`, so it stays within -90 to 90 degrees. The only state kept between
 * calls is the pair of sine and cosine tables: the getters hand out pointers to the same arrays
 * that the build method fills, so the build has to run before they are read.
 */
#include <kelvane/math/kl_math.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

float g_sinTable[KL_SIN_COS_TABLE_SIZE];
float g_cosTable[KL_SIN_COS_TABLE_SIZE];

} // namespace

void klMath::klConvertSphericalToCartesian(const klSphericalCoord* s, klCartesianCoord* c)
{
    const float elevation = s->firstAngle * KL_DEG_TO_RAD;
    const float azimuth = s->secondAngle * KL_DEG_TO_RAD;
    c->x = s->radius * std::cos(elevation) * std::cos(azimuth);
    c->y = s->radius * std::sin(elevation);
    c->z = s->radius * std::cos(elevation) * std::sin(azimuth);
}

void klMath::klConvertCartesianToSpherical(const klCartesianCoord* c, klSphericalCoord* s)
{
    const float radius = std::sqrt(c->x * c->x + c->y * c->y + c->z * c->z);
    s->radius = radius;
    if (radius < 1e-5f)
        return;
    s->firstAngle = arcSin(c->y / radius);
    // On the y axis every azimuth names the same point: keep the one the caller had.
    if (c->x == 0.0f && c->z == 0.0f)
        return;
    s->secondAngle = std::atan2(c->z, c->x) * KL_RAD_TO_DEG;
}

float klMath::arcSin(float x)
{
    // Rounding can push a quotient such as y / r just past 1, where asin would return NaN. A NaN
    // argument fails both comparisons and goes through asin.
    if (x <= -1.0f)
        return -90.0f;
    if (x >= 1.0f)
        return 90.0f;
    return std::asin(x) * KL_RAD_TO_DEG;
}

float klMath::arcCos(float x)
{
    if (x <= -1.0f)
        return 180.0f;
    if (x >= 1.0f)
        return 0.0f;
    return std::acos(x) * KL_RAD_TO_DEG;
}

float klMath::klFastSin(float radians)
{
    return std::sin(radians);
}

float klMath::klFastCos(float radians)
{
    return std::cos(radians);
}

float klMath::klFastSquareRoot(float x)
{
    // Halving the exponent halves the logarithm; the mantissa goes along linearly.
    // Widened so that the patterns of negative floats cannot overflow.
    constexpr std::int64_t one = 0x3F800000;
    const std::int64_t bits = std::bit_cast<std::int32_t>(x);
    // For x = 4 the pattern lies two exponent steps above that of 1; halved to one step, it gives
    // exactly 2. For x = 2 the half step lands in the mantissa and gives 1.5 instead of 1.414.
    return std::bit_cast<float>(static_cast<std::int32_t>(((bits - one) >> 1) + one));
}

void klMath::klBuildSinCosLookupTables()
{
    for (int degree = 0; degree < KL_SIN_COS_TABLE_SIZE; ++degree) {
        const float radians = static_cast<float>(degree) * KL_DEG_TO_RAD;
        g_sinTable[degree] = std::sin(radians);
        g_cosTable[degree] = std::cos(radians);
    }
    // The angle for 360 degrees is rounded, so its sine need not come out as 0; setting the ends
    // makes a full turn equal no turn.
    g_sinTable[0] = g_sinTable[360] = 0.0f;
    g_cosTable[0] = g_cosTable[360] = 1.0f;
}

const float* klMath::getSinLookupTable()
{
    return g_sinTable;
}

const float* klMath::getCosLookupTable()
{
    return g_cosTable;
}

int klMathTools::doesRayIntersectTriangle(const klVector4* origin, const klVector4* dir, const klVector4* a,
    const klVector4* b, const klVector4* c, float* t)
{
    return doesRayIntersectTriangleEdges(*origin, *dir, *a, *b - *a, *c - *a, t);
}

float klMathTools::planeVectorDistance(const klVector4* plane, const klVector4* p)
{
    return klVector4::planeVectorDistance(plane, p);
}

float klMathTools::distanceBetweenPoints(const klVector4* a, const klVector4* b)
{
    return a->distanceBetweenVectors(b);
}

float klMathTools::areaOfTriangle(const klVector4* a, const klVector4* b, const klVector4* c)
{
    const float ab = a->distanceBetweenVectors(b);
    const float bc = b->distanceBetweenVectors(c);
    const float ca = c->distanceBetweenVectors(a);
    // Half the perimeter: sides 3, 4 and 5 give s = 6, a product of 6 * 3 * 2 * 1 = 36 and an area
    // of 6.
    const float s = (ab + bc + ca) * 0.5f;
    // For a flat triangle rounding can leave the product just below zero.
    const float product = s * (s - ab) * (s - bc) * (s - ca);
    return product > 0.0f ? std::sqrt(product) : 0.0f;
}
