#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vector4.h>

/// An orientation: x, y, z the vector part, w the scalar part; default (0, 0, 0, 1), the
/// identity. Angles are degrees; matrices are column-major `klMatrix4`. q and -q are the same
/// rotation. Pointer arguments must not be NULL unless stated.
class KL_API klQuaternion {
public:
    float x, y, z, w;

    constexpr klQuaternion()
        : x(0.0f)
        , y(0.0f)
        , z(0.0f)
        , w(1.0f)
    {
    }
    constexpr klQuaternion(float qx, float qy, float qz, float qw)
        : x(qx)
        , y(qy)
        , z(qz)
        , w(qw)
    {
    }
    constexpr klQuaternion(const klQuaternion&) = default;
    klQuaternion& operator=(const klQuaternion&) = default;
    void copy(const klQuaternion* q) { *this = *q; }

    /// (0, 0, 0, 1).
    void identity() { *this = klQuaternion(); }
    /// (0, 0, 0, 0): not a rotation.
    void zero() { *this = klQuaternion(0.0f, 0.0f, 0.0f, 0.0f); }

    float magnitude() const;
    /// Divides all four by the magnitude; a magnitude of exactly 1 or below 1e-7 leaves the
    /// quaternion as it is.
    void normalize();

    /// (-x, -y, -z, w), in place or returned.
    void conjugate() { *this = conjugate_v2(); }
    klQuaternion conjugate_v2() const { return {-x, -y, -z, w}; }
    /// The conjugate divided by the squared magnitude, in place or returned; a zero quaternion
    /// gives (0, 0, 0, 0).
    void inverse() { *this = getInverse(); }
    klQuaternion getInverse() const;

    /// The Hamilton product this * q: q's rotation applies first.
    klQuaternion operator*(const klQuaternion& q) const
    {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    /// this = this * q, also returned.
    klQuaternion& operator*=(const klQuaternion& q)
    {
        *this = *this * q;
        return *this;
    }
    /// v rotated by this unit quaternion, w 1.
    klVector4 operator*(const klVector4& v) const
    {
        // v + 2w (u x v) + 2 u x (u x v), with u the vector part.
        const klVector4 u(x, y, z, 1.0f);
        const klVector4 uv = u.cross(v);
        const klVector4 uuv = u.cross(uv);
        return {v.x + 2.0f * (w * uv.x + uuv.x), v.y + 2.0f * (w * uv.y + uuv.y),
            v.z + 2.0f * (w * uv.z + uuv.z), 1.0f};
    }
    /// The component sum of all four.
    klQuaternion operator+(const klQuaternion& q) const { return {x + q.x, y + q.y, z + q.z, w + q.w}; }
    /// q * this: this rotation followed by q, as a trackball accumulates its drags.
    klQuaternion trackball_add(const klQuaternion& q) const { return q * *this; }

    /// Writes the rotation into the upper-left 3x3 of `m`; the other seven elements are kept.
    void quaternionToMatrix(klMatrix4* m) const;
    /// The rotation of the upper-left 3x3 of `m`, normalised. Every rotation comes back as
    /// itself (or as its negation), 180-degree turns included.
    void matrixToQuaternion(const klMatrix4* m);
    /// The rotated x, y and z axes: only x, y, z of each output are written; NULL outputs are
    /// skipped.
    void quaternionToAxes(klVector4* xAxis, klVector4* yAxis, klVector4* zAxis) const;
    /// The rotation whose axes are the given columns; a NULL axis stays the identity's.
    void axesToQuaternion(const klVector4* xAxis, const klVector4* yAxis, const klVector4* zAxis);
    /// The rotation by `degrees` about `axis`, normalised (so the axis need not be unit length).
    void axisAngleToQuaternion(float degrees, const klVector4* axis);
    void axisAngleToQuaternion(float degrees, float ax, float ay, float az);
    /// (qy * qx) * qz, normalised, with qx, qy, qz the rotations about the three axes.
    void EulerAnglesToQuaternion(float ax, float ay, float az);
    /// The angle in degrees (0 to 360) and the unit axis; a rotation too small to have an axis
    /// gives 0 degrees about (0, 1, 0). Only x, y, z of `axis` are written.
    void quaternionToAxisAngle(klVector4* axis, float* degrees) const;
    /// The shortest rotation that turns the direction `from` into `to`; neither needs unit
    /// length. Opposite directions give a half turn about an axis perpendicular to `from`.
    void vectorRotationToQuaternion(const klVector4* from, const klVector4* to);
    /// Spherical interpolation from q1 (t 0) to q2 (t 1), not normalised. When the two lie in
    /// opposite hemispheres, q2 is negated in place first, so the caller's q2 changes. The
    /// result may be q1 or q2.
    void slerp(const klQuaternion* q1, klQuaternion* q2, float t);

    /// Euler angles in degrees: roll about z, pitch about x, yaw about y (clamped to +-90).
    float getRoll() const;
    float getPitch() const;
    float getYaw() const;
};

static_assert(sizeof(klQuaternion) == 16, "klQuaternion is four packed floats");
