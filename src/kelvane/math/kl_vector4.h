#pragma once

#include <kelvane/kl_api.h>

#include <cmath>

/// Pi rounded to float, and degrees to radians and back, as the kernel rounds them everywhere.
inline constexpr float KL_PI = 3.1415927f;
inline constexpr float KL_DEG_TO_RAD = 0.017453292f;
inline constexpr float KL_RAD_TO_DEG = 57.29578f;

/// A point or direction of four floats. Every operation works on x, y and z; operations that
/// build a new vector give it w = 1, the compound assignments keep w. `a * b` of two vectors is
/// their dot product, `mult` their component product. Angles are degrees.
///
/// Overloads that take pointers behave exactly like those that take references; pointers must
/// not be NULL. An output may be the vector itself or one of the inputs.
class KL_API klVector4 {
public:
    float x, y, z, w;

    /// (0, 0, 0, 1), (1, 1, 1, 1), and the three unit axes, all with w = 1.
    static const klVector4 ZERO;
    static const klVector4 ONE;
    static const klVector4 UNIT_X_AXIS;
    static const klVector4 UNIT_Y_AXIS;
    static const klVector4 UNIT_Z_AXIS;

    constexpr klVector4()
        : x(0.0f)
        , y(0.0f)
        , z(0.0f)
        , w(1.0f)
    {
    }
    constexpr klVector4(const klVector4&) = default;
    constexpr klVector4(float vx, float vy, float vz, float vw)
        : x(vx)
        , y(vy)
        , z(vz)
        , w(vw)
    {
    }
    klVector4& operator=(const klVector4&) = default;

    void set(float vx, float vy, float vz, float vw)
    {
        x = vx;
        y = vy;
        z = vz;
        w = vw;
    }
    void set(const klVector4& v) { *this = v; }
    void set(const klVector4* v) { *this = *v; }
    /// (0, 0, 0, 1).
    void zero() { set(0.0f, 0.0f, 0.0f, 1.0f); }

    /// this = a - b, w 1.
    void makeVector(const klVector4& a, const klVector4& b) { set(a.x - b.x, a.y - b.y, a.z - b.z, 1.0f); }
    void makeVector(const klVector4* a, const klVector4* b) { makeVector(*a, *b); }
    /// this = a - b, w 1, then `normalize`.
    void makeNormalizedVector(const klVector4& a, const klVector4& b)
    {
        makeVector(a, b);
        normalize();
    }
    void makeNormalizedVector(const klVector4* a, const klVector4* b) { makeNormalizedVector(*a, *b); }

    klVector4& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    klVector4& operator+=(const klVector4& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    klVector4& operator-=(const klVector4& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    /// (-x, -y, -z, 1).
    klVector4 operator-() const { return {-x, -y, -z, 1.0f}; }
    /// True when x, y and z are exactly equal; w is ignored.
    bool operator==(const klVector4& v) const { return x == v.x && y == v.y && z == v.z; }

    /// The component product of all four components, w included.
    klVector4 mult(const klVector4& v) const { return {x * v.x, y * v.y, z * v.z, w * v.w}; }
    klVector4 mult(const klVector4* v) const { return mult(*v); }

    float dot(const klVector4& v) const { return x * v.x + y * v.y + z * v.z; }
    float dot(const klVector4* v) const { return dot(*v); }
    float dotProduct(const klVector4& v) const { return dot(v); }
    float dotProduct(const klVector4* v) const { return dot(*v); }

    /// this x v, w 1.
    klVector4 cross(const klVector4& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x, 1.0f};
    }
    klVector4 cross(const klVector4* v) const { return cross(*v); }
    klVector4 crossProduct(const klVector4& v) const { return cross(v); }
    klVector4 crossProduct(const klVector4* v) const { return cross(*v); }
    /// out = this x v in x, y, z; out's w is kept.
    void crossProduct_v2(const klVector4& v, klVector4& out) const
    {
        const klVector4 c = cross(v);
        out.x = c.x;
        out.y = c.y;
        out.z = c.z;
    }
    void crossProduct_v2(const klVector4* v, klVector4* out) const { crossProduct_v2(*v, *out); }
    /// this = a x b in x, y, z; w is kept.
    void crossProduct_v3(const klVector4& a, const klVector4& b) { a.crossProduct_v2(b, *this); }
    void crossProduct_v3(const klVector4* a, const klVector4* b) { crossProduct_v3(*a, *b); }

    /// this = this * s, this + v, this - v, this + v * s; w 1.
    void scalarMult(float s) { set(x * s, y * s, z * s, 1.0f); }
    void add(const klVector4& v) { set(x + v.x, y + v.y, z + v.z, 1.0f); }
    void add(const klVector4* v) { add(*v); }
    void sub(const klVector4& v) { set(x - v.x, y - v.y, z - v.z, 1.0f); }
    void sub(const klVector4* v) { sub(*v); }
    void madd(const klVector4& v, float s) { set(x + v.x * s, y + v.y * s, z + v.z * s, 1.0f); }
    void madd(const klVector4* v, float s) { madd(*v, s); }

    /// The same four into `out` (w 1); this vector is unchanged unless it is `out`.
    void scalarMult_v2(float s, klVector4& out) const { out.set(x * s, y * s, z * s, 1.0f); }
    void scalarMult_v2(float s, klVector4* out) const { scalarMult_v2(s, *out); }
    void add_v2(const klVector4& v, klVector4& out) const { out.set(x + v.x, y + v.y, z + v.z, 1.0f); }
    void add_v2(const klVector4* v, klVector4* out) const { add_v2(*v, *out); }
    void sub_v2(const klVector4& v, klVector4& out) const { out.set(x - v.x, y - v.y, z - v.z, 1.0f); }
    void sub_v2(const klVector4* v, klVector4* out) const { sub_v2(*v, *out); }
    void madd_v2(const klVector4& v, float s, klVector4& out) const
    {
        out.set(x + v.x * s, y + v.y * s, z + v.z * s, 1.0f);
    }
    void madd_v2(const klVector4* v, float s, klVector4* out) const { madd_v2(*v, s, *out); }

    /// Rotation in place about an axis by `degrees`, right-handed; w is kept.
    void rotateX(float degrees);
    void rotateY(float degrees);
    void rotateZ(float degrees);
    /// The same rotation into `out`: the axis component copied, w 1.
    void getRotatedX(float degrees, klVector4& out) const;
    void getRotatedX(float degrees, klVector4* out) const { getRotatedX(degrees, *out); }
    void getRotatedY(float degrees, klVector4& out) const;
    void getRotatedY(float degrees, klVector4* out) const { getRotatedY(degrees, *out); }
    void getRotatedZ(float degrees, klVector4& out) const;
    void getRotatedZ(float degrees, klVector4* out) const { getRotatedZ(degrees, *out); }

    /// Scales x, y, z to length 1 and keeps w. A vector whose squared length is below 1e-5
    /// becomes (0, 0, 0): too short to carry a direction.
    void normalize()
    {
        const float squared = squaredMagnitude();
        if (squared < 1e-5f) {
            x = y = z = 0.0f;
            return;
        }
        const float k = 1.0f / std::sqrt(squared);
        x *= k;
        y *= k;
        z *= k;
    }

    /// 1 when each of x, y, z lies within `eps` of v's, bounds included (exact with eps 0), else 0.
    int isEqual(const klVector4& v, float eps) const;
    int isEqual(const klVector4* v, float eps) const { return isEqual(*v, eps); }

    float magnitude() const { return std::sqrt(squaredMagnitude()); }
    float squaredMagnitude() const { return x * x + y * y + z * z; }

    /// The angle between the two directions in degrees, 0 to 180. Parallel and opposite vectors
    /// give 0 and 180; a zero vector has no direction and gives NaN.
    float angleBetweenVectors(const klVector4& v) const;
    float angleBetweenVectors(const klVector4* v) const { return angleBetweenVectors(*v); }
    float distanceBetweenVectors(const klVector4& v) const;
    float distanceBetweenVectors(const klVector4* v) const { return distanceBetweenVectors(*v); }
    /// The distance of this point from the line through `a` with unit direction `d`.
    float distanceToLine(const klVector4& a, const klVector4& d) const;
    float distanceToLine(const klVector4* a, const klVector4* d) const { return distanceToLine(*a, *d); }

    /// Perpendiculars within a coordinate plane, counter-clockwise or clockwise; out's w is 1.
    /// XY: (-y, x, z) and (y, -x, z); XZ: (-z, y, x) and (z, y, -x); YZ: (x, -z, y) and (x, z, -y).
    void makeCCWPerpVectorOnXYPlane(klVector4& out) const { out.set(-y, x, z, 1.0f); }
    void makeCCWPerpVectorOnXYPlane(klVector4* out) const { makeCCWPerpVectorOnXYPlane(*out); }
    void makeCWPerpVectorOnXYPlane(klVector4& out) const { out.set(y, -x, z, 1.0f); }
    void makeCWPerpVectorOnXYPlane(klVector4* out) const { makeCWPerpVectorOnXYPlane(*out); }
    void makeCCWPerpVectorOnXZPlane(klVector4& out) const { out.set(-z, y, x, 1.0f); }
    void makeCCWPerpVectorOnXZPlane(klVector4* out) const { makeCCWPerpVectorOnXZPlane(*out); }
    void makeCWPerpVectorOnXZPlane(klVector4& out) const { out.set(z, y, -x, 1.0f); }
    void makeCWPerpVectorOnXZPlane(klVector4* out) const { makeCWPerpVectorOnXZPlane(*out); }
    void makeCCWPerpVectorOnYZPlane(klVector4& out) const { out.set(x, -z, y, 1.0f); }
    void makeCCWPerpVectorOnYZPlane(klVector4* out) const { makeCCWPerpVectorOnYZPlane(*out); }
    void makeCWPerpVectorOnYZPlane(klVector4& out) const { out.set(x, z, -y, 1.0f); }
    void makeCWPerpVectorOnYZPlane(klVector4* out) const { makeCWPerpVectorOnYZPlane(*out); }

    /// this = p - origin (w 1); returns its length along `axis` (this . axis).
    float projectionLength(const klVector4& p, const klVector4& origin, const klVector4& axis);
    float projectionLength(const klVector4* p, const klVector4* origin, const klVector4* axis)
    {
        return projectionLength(*p, *origin, *axis);
    }
    /// this = the point p in the frame of origin and the axes u, v, w: ((p - origin) . u, ... . v,
    /// ... . w, 1).
    void XYZtoUVW(const klVector4& p, const klVector4& origin, const klVector4& u, const klVector4& v,
        const klVector4& w);
    void XYZtoUVW(const klVector4* p, const klVector4* origin, const klVector4* u, const klVector4* v,
        const klVector4* w)
    {
        XYZtoUVW(*p, *origin, *u, *v, *w);
    }
    /// this = the foot of p on the line through `a` with unit direction `d` (w 1).
    void projectionPoint(const klVector4& p, const klVector4& a, const klVector4& d);
    void projectionPoint(const klVector4* p, const klVector4* a, const klVector4* d)
    {
        projectionPoint(*p, *a, *d);
    }
    /// out = this mirrored about the plane of unit normal `n`: this - 2 (this . n) n, w 1.
    void reflect(const klVector4& n, klVector4& out) const;
    void reflect(const klVector4* n, klVector4* out) const { reflect(*n, *out); }
    /// out = 2 this - p: the point symmetric to p about this point (w 1).
    void symetricPoint(const klVector4& p, klVector4& out) const;
    void symetricPoint(const klVector4* p, klVector4* out) const { symetricPoint(*p, *out); }

    /// A random direction from the calling thread's `klRand` sequence: each of x, y, z drawn in
    /// [-1, 1], then `normalize` (w kept).
    void genRandomOneToOne();
    /// The same with each of x, y, z drawn in [0, 1].
    void genRandomZeroToOne();

    /// A direction packed into colour range: `normalize`, then each of x, y, z * 0.5 + 0.5, w 1.
    void packTo01();
    klVector4 getPackedTo01() const;

    /// this = the plane (a, b, c, d) through three points: (a, b, c) the unit normal of
    /// (p2 - p1) x (p3 - p1), d = -(p1 . normal). Collinear points give the normal (0, 0, 0).
    void makePlaneEquation(const klVector4& p1, const klVector4& p2, const klVector4& p3);
    void makePlaneEquation(const klVector4* p1, const klVector4* p2, const klVector4* p3)
    {
        makePlaneEquation(*p1, *p2, *p3);
    }
    /// a x + b y + c z + d of the plane (a, b, c, d) at p: the signed distance for a unit normal.
    static float planeVectorDistance(const klVector4& plane, const klVector4& p)
    {
        return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
    }
    static float planeVectorDistance(const klVector4* plane, const klVector4* p)
    {
        return planeVectorDistance(*plane, *p);
    }
};

static_assert(sizeof(klVector4) == 16, "klVector4 is four packed floats");

/// Sum and difference of x, y, z; w 1.
inline klVector4 operator+(const klVector4& a, const klVector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, 1.0f};
}
inline klVector4 operator-(const klVector4& a, const klVector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}
/// x, y, z scaled; w 1.
inline klVector4 operator*(const klVector4& a, float s)
{
    return {a.x * s, a.y * s, a.z * s, 1.0f};
}
inline klVector4 operator*(float s, const klVector4& a)
{
    return a * s;
}
/// The dot product of x, y, z.
inline float operator*(const klVector4& a, const klVector4& b)
{
    return a.dot(b);
}
/// The cross product a x b, w 1.
inline klVector4 operator^(const klVector4& a, const klVector4& b)
{
    return a.cross(b);
}
