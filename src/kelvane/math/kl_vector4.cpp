/*
 * Implements rotation, geometric queries, random directions and plane construction for the vector
 * class. The rotations share one planar helper and differ only in the component pair they pass.
 * Results are computed in locals, temporaries or by-value arguments before being stored, so an
 * output may be one of the inputs. The random, packing and plane methods rely on normalize and
 * inherit its zero result for very short vectors.
 */
#include <kelvane/math/kl_math.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/platform/kl_random.h>

#include <cmath>

// Constant-initialised, so they hold their values before any code of the program runs.
constinit const klVector4 klVector4::ZERO(0.0f, 0.0f, 0.0f, 1.0f);
constinit const klVector4 klVector4::ONE(1.0f, 1.0f, 1.0f, 1.0f);
constinit const klVector4 klVector4::UNIT_X_AXIS(1.0f, 0.0f, 0.0f, 1.0f);
constinit const klVector4 klVector4::UNIT_Y_AXIS(0.0f, 1.0f, 0.0f, 1.0f);
constinit const klVector4 klVector4::UNIT_Z_AXIS(0.0f, 0.0f, 1.0f, 1.0f);

namespace {

// Turns the pair (a, b) by `degrees` within its plane, from a towards b.
void rotatePair(float& a, float& b, float degrees)
{
    const float c = std::cos(degrees * KL_DEG_TO_RAD);
    const float s = std::sin(degrees * KL_DEG_TO_RAD);
    // Both results are computed before either is stored, because nb still needs the old a. At 90
    // degrees (1, 0) becomes (0, 1), up to rounding.
    const float na = a * c - b * s;
    const float nb = a * s + b * c;
    a = na;
    b = nb;
}

} // namespace

void klVector4::rotateX(float degrees)
{
    rotatePair(y, z, degrees);
}

void klVector4::rotateY(float degrees)
{
    // The order z, x makes a positive angle turn +z towards +x, which is right-handed; swapping
    // the arguments would reverse the rotation.
    rotatePair(z, x, degrees);
}

void klVector4::rotateZ(float degrees)
{
    rotatePair(x, y, degrees);
}

void klVector4::getRotatedX(float degrees, klVector4& out) const
{
    klVector4 r(x, y, z, 1.0f);
    r.rotateX(degrees);
    out = r;
}

void klVector4::getRotatedY(float degrees, klVector4& out) const
{
    klVector4 r(x, y, z, 1.0f);
    r.rotateY(degrees);
    out = r;
}

void klVector4::getRotatedZ(float degrees, klVector4& out) const
{
    klVector4 r(x, y, z, 1.0f);
    r.rotateZ(degrees);
    out = r;
}

int klVector4::isEqual(const klVector4& v, float eps) const
{
    if (eps == 0.0f)
        return *this == v ? 1 : 0;
    const auto near = [eps](float a, float b) { return a >= b - eps && a <= b + eps; };
    return near(x, v.x) && near(y, v.y) && near(z, v.z) ? 1 : 0;
}

float klVector4::angleBetweenVectors(const klVector4& v) const
{
    // Rounding can take the cosine of (anti)parallel vectors just past 1; arcCos clamps it.
    return klMath::arcCos(dot(v) / (magnitude() * v.magnitude()));
}

float klVector4::distanceBetweenVectors(const klVector4& v) const
{
    return (*this - v).magnitude();
}

float klVector4::distanceToLine(const klVector4& a, const klVector4& d) const
{
    // The cross product's length is the offset's length times the sine of its angle to d, scaled
    // by d's own length. For (3, 4, 0) and the x axis the cross is (0, 0, -4), so the distance is
    // 4.
    return (*this - a).cross(d).magnitude();
}

float klVector4::projectionLength(const klVector4& p, const klVector4& origin, const klVector4& axis)
{
    // Measured before this vector changes, since `axis` may be this vector.
    const klVector4 offset = p - origin;
    const float length = offset.dot(axis);
    *this = offset;
    return length;
}

void klVector4::XYZtoUVW(
    const klVector4& p, const klVector4& origin, const klVector4& u, const klVector4& v, const klVector4& w)
{
    const klVector4 d = p - origin;
    set(d.dot(u), d.dot(v), d.dot(w), 1.0f);
}

void klVector4::projectionPoint(const klVector4& p, const klVector4& a, const klVector4& d)
{
    // The result depends on the square of d's length: a d of length 2 would land four times too
    // far from a.
    const float along = (p - a).dot(d);
    *this = a + d * along;
}

void klVector4::reflect(const klVector4& n, klVector4& out) const
{
    out = *this - n * (2.0f * dot(n));
}

void klVector4::symetricPoint(const klVector4& p, klVector4& out) const
{
    out.set(2.0f * x - p.x, 2.0f * y - p.y, 2.0f * z - p.z, 1.0f);
}

void klVector4::genRandomOneToOne()
{
    // 1 / 16383: the generator's range mapped onto [-1, 1].
    constexpr double scale = 6.103888176768602e-05;
    x = static_cast<float>(klRand() * scale - 1.0);
    y = static_cast<float>(klRand() * scale - 1.0);
    z = static_cast<float>(klRand() * scale - 1.0);
    normalize();
}

void klVector4::genRandomZeroToOne()
{
    x = static_cast<float>(klRand()) / static_cast<float>(KL_RAND_MAX);
    y = static_cast<float>(klRand()) / static_cast<float>(KL_RAND_MAX);
    z = static_cast<float>(klRand()) / static_cast<float>(KL_RAND_MAX);
    normalize();
}

void klVector4::packTo01()
{
    // Unit length bounds each component to [-1, 1] before the mapping: (0, 0, 2) packs to (0.5,
    // 0.5, 1), and a vector too short to normalize to (0.5, 0.5, 0.5).
    normalize();
    set(x * 0.5f + 0.5f, y * 0.5f + 0.5f, z * 0.5f + 0.5f, 1.0f);
}

klVector4 klVector4::getPackedTo01() const
{
    klVector4 packed(*this);
    packed.packTo01();
    return packed;
}

void klVector4::makePlaneEquation(const klVector4& p1, const klVector4& p2, const klVector4& p3)
{
    klVector4 normal = (p2 - p1).cross(p3 - p1);
    // Tiny triangles also get a zero normal: perpendicular edges of 0.05 give a cross length of
    // 0.0025, squared 6.25e-6, below the 1e-5 limit.
    normal.normalize();
    set(normal.x, normal.y, normal.z, -p1.dot(normal));
}
