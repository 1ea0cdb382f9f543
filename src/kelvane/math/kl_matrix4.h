#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

/// A 4x4 float matrix in column-major order: row r, column c is m[c * 4 + r], the translation
/// is m[12], m[13], m[14]. Vectors are column vectors, so in A * B the transform B applies to a
/// point first. Default: identity. Angles are degrees. It is handed to the rendering core as
/// its 16 floats.
///
/// Every product may be given the matrix itself as operand or output.
class KL_API klMatrix4 {
public:
    float m[16];

    constexpr klMatrix4()
        : m {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}
    {
    }
    constexpr klMatrix4(const klMatrix4&) = default;
    explicit klMatrix4(const klMatrix4* other)
        : klMatrix4(*other)
    {
    }
    /// The 16 values in storage order m0 to m15.
    constexpr klMatrix4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
        float m8, float m9, float m10, float m11, float m12, float m13, float m14, float m15)
        : m {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
    {
    }
    klMatrix4& operator=(const klMatrix4&) = default;

    /// Exact comparison of all 16 floats.
    bool operator==(const klMatrix4& other) const
    {
        for (int i = 0; i < 16; ++i) {
            if (m[i] != other.m[i])
                return false;
        }
        return true;
    }
    bool operator!=(const klMatrix4& other) const { return !(*this == other); }

    void set(const klMatrix4& other) { *this = other; }
    void set(const klMatrix4* other) { *this = *other; }
    void identity() { *this = klMatrix4(); }
    void zero()
    {
        for (float& e : m)
            e = 0.0f;
    }

    /// this * b.
    klMatrix4 operator*(const klMatrix4& b) const
    {
        klMatrix4 r;
        multiply(*this, b, r);
        return r;
    }
    /// this = this * b.
    klMatrix4& operator*=(const klMatrix4& b)
    {
        multiply(*this, b, *this);
        return *this;
    }
    /// All 16 elements times s.
    klMatrix4 operator*(float s) const
    {
        klMatrix4 r(*this);
        r *= s;
        return r;
    }
    klMatrix4& operator*=(float s)
    {
        for (float& e : m)
            e *= s;
        return *this;
    }

    /// this = this * b.
    void preMultiply(const klMatrix4* b) { multiply(*this, *b, *this); }
    /// out = b * this; this is unchanged unless it is `out`. (The in-place form multiplies on
    /// the other side.)
    void preMultiply(const klMatrix4* b, klMatrix4* out) const { multiply(*b, *this, *out); }
    /// this = b * this.
    void postMultiply(const klMatrix4* b) { multiply(*b, *this, *this); }
    /// out = this * b; this is unchanged unless it is `out`.
    void postMultiply(const klMatrix4* b, klMatrix4* out) const { multiply(*this, *b, *out); }

    /// M v with the homogeneous divide: (rows 0 to 2 . v) / (row 3 . v), w 1. A point where row 3
    /// gives 0 yields infinities.
    klVector4 operator*(const klVector4& v) const
    {
        const float pw = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w;
        return {(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w) / pw,
            (m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w) / pw,
            (m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w) / pw, 1.0f};
    }
    /// out = M v as `operator*`; `out` may be `v`.
    void columnVectorMultiply(const klVector4* v, klVector4* out) const { *out = *this * *v; }
    /// v taken as a row vector: (v . column c) / (v . column 3) for c = 0 to 2; out's w is kept.
    void rowVectorMultiply(const klVector4* v, klVector4* out) const;

    /// Overwrite all 16 elements with the elementary transform.
    void createTranslationMatrix(float x, float y, float z);
    void createTranslationMatrix(const klVector4* v) { createTranslationMatrix(v->x, v->y, v->z); }
    void createScaleMatrix(float x, float y, float z);
    void createScaleMatrix(const klVector4* v) { createScaleMatrix(v->x, v->y, v->z); }
    void createRotateXMatrix(float degrees);
    void createRotateYMatrix(float degrees);
    void createRotateZMatrix(float degrees);
    /// Rotation by `degrees` about the normalised axis (a zero axis leaves only cos on the
    /// diagonal). The vector form normalises the caller's axis in place.
    void createRotateAxisMatrix(float degrees, float x, float y, float z);
    void createRotateAxisMatrix(float degrees, klVector4* axis);

    /// this = this * the elementary transform.
    void translate(float x, float y, float z);
    void translate(const klVector4* v) { translate(v->x, v->y, v->z); }
    void scale(float x, float y, float z);
    void scale(const klVector4* v) { scale(v->x, v->y, v->z); }
    /// The vector form normalises the caller's axis in place, as `createRotateAxisMatrix` does.
    void rotate(float degrees, float x, float y, float z);
    void rotate(float degrees, klVector4* axis);

    void transpose();
    /// Inverts in place. A matrix whose determinant is exactly 0 becomes the identity, with a
    /// warning in the log.
    void inverse();

    /// Reflection about the plane through `point` with unit normal `normal`.
    void createReflectionMatrix(const klVector4* point, const klVector4* normal);
    /// Reflection about the plane a x + b y + c z + d = 0, (a, b, c) of unit length.
    void createReflectionMatrix(const float plane[4]);
    /// Projects points from `light` (w 1 for a point light, 0 for a direction) onto the plane
    /// a x + b y + c z + d = 0: k I - light plane^T with k = plane . light over four components.
    void createShadowMatrix(const klVector4* light, const float plane[4]);

    /// Right-handed perspective (looking along -z, depth to [-1, 1]) of vertical angle `fovY`.
    /// `zFar` exactly -1 gives an infinite far plane, kept `epsilon` away from the clip limit.
    void buildRHPerspectiveProjectionMatrix(float fovY, float aspect, float zNear, float zFar, float epsilon);
    /// this = this * the right-handed perspective with epsilon 1e-5.
    void perspectiveRH(float fovY, float aspect, float zNear, float zFar);
    /// Left-handed perspective (looking along +z): near maps to depth -1, far to +1.
    void buildLHPerspectiveProjectionMatrix(float fovY, float aspect, float zNear, float zFar);
    /// Orthographic projection of the box to [-1, 1]^3, z from -near to -far; the left-handed
    /// builder gives the same matrix.
    void buildRHOrthographicProjectionMatrix(
        float left, float right, float bottom, float top, float zNear, float zFar);
    void buildLHOrthographicProjectionMatrix(
        float left, float right, float bottom, float top, float zNear, float zFar);
    /// View matrix of a camera at `position` looking at `target`: right-handed looks along -n
    /// with n = normalize(position - target), left-handed along +n with n = normalize(target -
    /// position); u = normalize(up x n), v = n x u.
    void buildRHUVNCameraMatrix(const klVector4* position, const klVector4* target, const klVector4* up);
    void buildLHUVNCameraMatrix(const klVector4* position, const klVector4* target, const klVector4* up);

    /// Write the matrix row by row to the log, framed by a start and an end line: to the file and
    /// the debugger (`print2LogFile`) or to the file only (`dump`), at the normal level.
    void print2LogFile() const;
    void dump() const;

private:
    // Through a local result, so that `out` may be `a` or `b`.
    static void multiply(const klMatrix4& a, const klMatrix4& b, klMatrix4& out)
    {
        float r[16];
        for (int c = 0; c < 4; ++c) {
            const float b0 = b.m[c * 4], b1 = b.m[c * 4 + 1], b2 = b.m[c * 4 + 2], b3 = b.m[c * 4 + 3];
            for (int row = 0; row < 4; ++row)
                r[c * 4 + row] = a.m[row] * b0 + a.m[4 + row] * b1 + a.m[8 + row] * b2 + a.m[12 + row] * b3;
        }
        for (int i = 0; i < 16; ++i)
            out.m[i] = r[i];
    }
};

static_assert(sizeof(klMatrix4) == 64, "klMatrix4 is sixteen packed floats");
