/*
 * Converts rotations between quaternions, matrices, axis triples, axis and angle, and Euler
 * angles, and interpolates between them. Axis triples pass through a klMatrix4 as its first three
 * columns and reuse the matrix conversions. The matrix formulas, the angle getters and slerp
 * presume unit length, which is why the builders finish by normalising.
 */
#include <kelvane/math/kl_math.h>
#include <kelvane/math/kl_quaternion.h>

#include <cmath>

namespace {

// Below this, m0 + m5 + m10 + 1 = 4 w^2 is too close to rounding error to divide by (turns
// within about six degrees of a half turn); such rotations are read from the diagonal instead.
constexpr float TRACE_THRESHOLD = 1e-2f;

// Below this, 1 + d of nearly opposite directions holds too few good digits for the half-angle
// formula of the shortest arc.
constexpr float NEARLY_OPPOSITE = 1e-3f;

// The turn from the unit direction a by the angle whose cosine is d, about the axis of the
// cross product c, for directions (nearly) opposite. When they are exactly opposite c vanishes,
// and any axis perpendicular to a serves.
klQuaternion turnFromNearlyOpposite(const klVector4& a, const klVector4& c, float d)
{
    klVector4 axis = c;
    // A cross product this short has no reliable direction. For a = (1, 0, 0) the X axis gives
    // zero too, so the Y axis is used and the turn is about z.
    if (axis.squaredMagnitude() < 1e-12f) {
        axis = a.cross(klVector4::UNIT_X_AXIS);
        if (axis.squaredMagnitude() < 1e-6f)
            axis = a.cross(klVector4::UNIT_Y_AXIS);
    }
    // By hand: normalize() would take so short a vector for zero.
    const float k = 1.0f / axis.magnitude();
    // The length of c is the sine and d the cosine, so atan2 stays accurate near 180 degrees,
    // where the arc cosine of d would not.
    const float half = 0.5f * std::atan2(c.magnitude(), d);
    const float s = std::sin(half) * k;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

} // namespace

float klQuaternion::magnitude() const
{
    return std::sqrt(x * x + y * y + z * z + w * w);
}

void klQuaternion::normalize()
{
    const float length = magnitude();
    // A length under 1e-7 gives no usable direction; such a quaternion, zero included, stays as it
    // is.
    if (length == 1.0f || length < 1e-7f)
        return;
    x /= length;
    y /= length;
    z /= length;
    w /= length;
}

klQuaternion klQuaternion::getInverse() const
{
    const float squared = x * x + y * y + z * z + w * w;
    if (squared <= 0.0f)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    return {-x / squared, -y / squared, -z / squared, w / squared};
}

void klQuaternion::quaternionToMatrix(klMatrix4* m) const
{
    // Nine elements are written; the translation and the last row keep the caller's values, so a
    // pure rotation needs an identity to start from. A quarter turn about z, z = w = 0.7071, gives
    // e[0] = 0 and e[1] = 1, taking x to y.
    float* e = m->m;
    e[0] = 1.0f - 2.0f * (y * y + z * z);
    e[1] = 2.0f * (x * y + z * w);
    e[2] = 2.0f * (x * z - y * w);
    e[4] = 2.0f * (x * y - z * w);
    e[5] = 1.0f - 2.0f * (x * x + z * z);
    e[6] = 2.0f * (y * z + x * w);
    e[8] = 2.0f * (x * z + y * w);
    e[9] = 2.0f * (y * z - x * w);
    e[10] = 1.0f - 2.0f * (x * x + y * y);
}

void klQuaternion::matrixToQuaternion(const klMatrix4* m)
{
    const float* e = m->m;
    const float trace = e[0] + e[5] + e[10] + 1.0f;
    // The identity has trace 4, so s = 4 and w = 1. A half turn about x has diagonal 1, -1, -1 and
    // trace 0; the next branch then gets s = 4, x = 1, w = 0. Picking the largest diagonal element
    // keeps s well away from zero.
    if (trace > TRACE_THRESHOLD) {
        const float s = 2.0f * std::sqrt(trace);
        x = (e[6] - e[9]) / s;
        y = (e[8] - e[2]) / s;
        z = (e[1] - e[4]) / s;
        w = s / 4.0f;
    } else if (e[0] > e[5] && e[0] > e[10]) {
        const float s = 2.0f * std::sqrt(1.0f + e[0] - e[5] - e[10]);
        x = s / 4.0f;
        y = (e[4] + e[1]) / s;
        z = (e[8] + e[2]) / s;
        w = (e[6] - e[9]) / s;
    } else if (e[5] > e[10]) {
        const float s = 2.0f * std::sqrt(1.0f + e[5] - e[0] - e[10]);
        x = (e[4] + e[1]) / s;
        y = s / 4.0f;
        z = (e[9] + e[6]) / s;
        w = (e[8] - e[2]) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + e[10] - e[0] - e[5]);
        x = (e[8] + e[2]) / s;
        y = (e[9] + e[6]) / s;
        z = s / 4.0f;
        w = (e[1] - e[4]) / s;
    }
    normalize();
}

void klQuaternion::quaternionToAxes(klVector4* xAxis, klVector4* yAxis, klVector4* zAxis) const
{
    klMatrix4 rotation;
    quaternionToMatrix(&rotation);
    klVector4* axes[3] = {xAxis, yAxis, zAxis};
    for (int c = 0; c < 3; ++c) {
        if (axes[c] == nullptr)
            continue;
        axes[c]->x = rotation.m[c * 4];
        axes[c]->y = rotation.m[c * 4 + 1];
        axes[c]->z = rotation.m[c * 4 + 2];
    }
}

void klQuaternion::axesToQuaternion(const klVector4* xAxis, const klVector4* yAxis, const klVector4* zAxis)
{
    // Starting from the identity, a null axis leaves its default column in place.
    klMatrix4 rotation;
    const klVector4* axes[3] = {xAxis, yAxis, zAxis};
    for (int c = 0; c < 3; ++c) {
        if (axes[c] == nullptr)
            continue;
        rotation.m[c * 4] = axes[c]->x;
        rotation.m[c * 4 + 1] = axes[c]->y;
        rotation.m[c * 4 + 2] = axes[c]->z;
    }
    matrixToQuaternion(&rotation);
}

void klQuaternion::axisAngleToQuaternion(float degrees, const klVector4* axis)
{
    axisAngleToQuaternion(degrees, axis->x, axis->y, axis->z);
}

void klQuaternion::axisAngleToQuaternion(float degrees, float ax, float ay, float az)
{
    // The axis should have unit length: normalize corrects the quaternion's length but not the
    // angle, and an axis of length 2 with 90 degrees ends as a turn of about 127.
    const float half = degrees * KL_DEG_TO_RAD * 0.5f;
    const float s = std::sin(half);
    x = ax * s;
    y = ay * s;
    z = az * s;
    w = std::cos(half);
    normalize();
}

void klQuaternion::EulerAnglesToQuaternion(float ax, float ay, float az)
{
    klQuaternion qx, qy, qz;
    qx.axisAngleToQuaternion(ax, 1.0f, 0.0f, 0.0f);
    qy.axisAngleToQuaternion(ay, 0.0f, 1.0f, 0.0f);
    qz.axisAngleToQuaternion(az, 0.0f, 0.0f, 1.0f);
    *this = (qy * qx) * qz;
    normalize();
}

void klQuaternion::quaternionToAxisAngle(klVector4* axis, float* degrees) const
{
    const float squared = x * x + y * y + z * z;
    // Near no turn the axis is lost in rounding, so y stands in with angle 0; w near -1, a full
    // turn, ends here too.
    if (squared < 1e-9f) {
        *degrees = 0.0f;
        axis->x = 0.0f;
        axis->y = 1.0f;
        axis->z = 0.0f;
        return;
    }
    *degrees = 2.0f * klMath::arcCos(w);
    const float k = 1.0f / std::sqrt(squared);
    axis->x = x * k;
    axis->y = y * k;
    axis->z = z * k;
}

void klQuaternion::vectorRotationToQuaternion(const klVector4* from, const klVector4* to)
{
    klVector4 a(*from), b(*to);
    a.normalize();
    b.normalize();
    const float d = a.dot(b);
    if (d == 1.0f) {
        identity();
        return;
    }
    const klVector4 c = a.cross(b);
    if (1.0f + d < NEARLY_OPPOSITE) {
        *this = turnFromNearlyOpposite(a, c, d);
        return;
    }
    // With h the half angle, s = 2 cos h and c has length 2 sin h cos h, so c / s has length sin h
    // and s / 2 is cos h. At 90 degrees s is 1.414 and both are 0.7071.
    const float s = std::sqrt(2.0f * (1.0f + d));
    *this = klQuaternion(c.x / s, c.y / s, c.z / s, s / 2.0f);
    normalize();
}

void klQuaternion::slerp(const klQuaternion* q1, klQuaternion* q2, float t)
{
    float c = q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w;
    // q and -q are the same rotation, so flipping q2 takes the shorter way round. The flip is
    // written to the caller's q2.
    if (c < 0.0f) {
        *q2 = klQuaternion(-q2->x, -q2->y, -q2->z, -q2->w);
        c = -c;
    }
    float k1 = 1.0f - t;
    float k2 = t;
    // Close quaternions interpolate linearly, where sin(a) would lose its precision.
    if (1.0f - c > 0.001f) {
        const float a = std::acos(c);
        const float sa = std::sin(a);
        k1 = std::sin((1.0f - t) * a) / sa;
        k2 = std::sin(t * a) / sa;
    }
    *this = klQuaternion(
        k1 * q1->x + k2 * q2->x, k1 * q1->y + k2 * q2->y, k1 * q1->z + k2 * q2->z, k1 * q1->w + k2 * q2->w);
}

// For unit length the arguments equal e[1] and e[0] of quaternionToMatrix; getPitch uses e[6] and
// e[10], and getYaw uses -e[2]. The three split the turn in another axis order than
// EulerAnglesToQuaternion, so they need not return the angles given there.
float klQuaternion::getRoll() const
{
    return std::atan2(2.0f * (z * w + x * y), x * x + w * w - y * y - z * z) * KL_RAD_TO_DEG;
}

float klQuaternion::getPitch() const
{
    return std::atan2(2.0f * (y * z + w * x), w * w - x * x - y * y + z * z) * KL_RAD_TO_DEG;
}

float klQuaternion::getYaw() const
{
    return klMath::arcSin(-2.0f * (z * x - w * y));
}
