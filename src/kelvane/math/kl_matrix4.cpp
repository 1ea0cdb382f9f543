/*
 * Builds, combines, inverts and logs 4x4 matrices stored column by column, with the translation in
 * elements 12 to 14. The create and build methods overwrite the whole matrix, whatever it held
 * before, while `translate`, `scale`, `rotate` and `perspectiveRH` build a separate factor and
 * multiply it onto the current matrix, so the order of those calls matters. Rotation and
 * field-of-view angles come in degrees and are turned into radians here. The trace manager
 * receives the dumps and the warning `inverse` gives for a singular matrix.
 */
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/math/kl_matrix4.h>

#include <cmath>

namespace {

// Element of row r, column c.
inline float& at(klMatrix4& a, int r, int c)
{
    // Row 1, column 3 is m[13], the y translation. The result is a reference, so the helper serves
    // for reading and writing alike.
    return a.m[c * 4 + r];
}

// The six lines of a dump: a start line, one line per row (the elements of row r are m[r],
// m[r + 4], m[r + 8] and m[r + 12]) and an end line, each led by the name of the entry point.
struct DumpLines {
    const char* start;
    const char* rows[4];
    const char* end;
};

constexpr DumpLines PRINT_TO_LOG_FILE_LINES = {
    "klMatrix4::print2LogFile() ****************** START ****************",
    {
        "klMatrix4::print2LogFile() |m0=%.4f\tm4=%.4f\tm8=%.4f\tm12=%.4f\t|",
        "klMatrix4::print2LogFile() |m1=%.4f\tm5=%.4f\tm9=%.4f\tm13=%.4f\t|",
        "klMatrix4::print2LogFile() |m2=%.4f\tm6=%.4f\tm10=%.4f\tm14=%.4f\t|",
        "klMatrix4::print2LogFile() |m3=%.4f\tm7=%.4f\tm11=%.4f\tm15=%.4f\t|",
    },
    "klMatrix4::print2LogFile() ******************* END ****************",
};

constexpr DumpLines DUMP_LINES = {
    "klMatrix4::dump() ****************** START ****************",
    {
        "klMatrix4::dump() |m0=%.4f\tm4=%.4f\tm8=%.4f\tm12=%.4f\t|",
        "klMatrix4::dump() |m1=%.4f\tm5=%.4f\tm9=%.4f\tm13=%.4f\t|",
        "klMatrix4::dump() |m2=%.4f\tm6=%.4f\tm10=%.4f\tm14=%.4f\t|",
        "klMatrix4::dump() |m3=%.4f\tm7=%.4f\tm11=%.4f\tm15=%.4f\t|",
    },
    "klMatrix4::dump() ******************* END ****************",
};

// The row texts are themselves the format strings, so each must keep exactly four floating-point
// conversions to match the four elements passed. The start and end lines have no conversions and
// go through "%s".
void logMatrix(const klMatrix4& a, const DumpLines& lines, int outputs)
{
    auto* trace = klTraceManager::getInstance();
    trace->writeTrace(KL_TRACE_NORMAL, outputs, "%s", lines.start);
    for (int r = 0; r < 4; ++r) {
        const char* row = lines.rows[r];
        trace->writeTrace(KL_TRACE_NORMAL, outputs, row, a.m[r], a.m[r + 4], a.m[r + 8], a.m[r + 12]);
    }
    trace->writeTrace(KL_TRACE_NORMAL, outputs, "%s", lines.end);
}

} // namespace

// Treats v as a row vector, so each result is v against one column of the matrix, then divides by
// the fourth result. The w of `out` is not written, and a fourth result of 0 leaves infinities or
// NaN.
void klMatrix4::rowVectorMultiply(const klVector4* v, klVector4* out) const
{
    const auto column = [this, v](int c) {
        return v->x * m[c * 4] + v->y * m[c * 4 + 1] + v->z * m[c * 4 + 2] + v->w * m[c * 4 + 3];
    };
    const float pw = column(3);
    const float nx = column(0) / pw;
    const float ny = column(1) / pw;
    const float nz = column(2) / pw;
    // Written only after all of v has been read, so `out` may be the same vector as v.
    out->x = nx;
    out->y = ny;
    out->z = nz;
}

void klMatrix4::createTranslationMatrix(float x, float y, float z)
{
    identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void klMatrix4::createScaleMatrix(float x, float y, float z)
{
    identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
}

namespace {

// A turn about one coordinate axis: the plane of the axes i and j (i before j in the right-hand
// order) turns from i towards j.
void createPlaneRotation(klMatrix4& a, float degrees, int i, int j)
{
    // For 90 degrees with i = 0 and j = 1, c is about 0 and s is 1: m[1] becomes 1 and m[4]
    // becomes -1, which carries the x axis onto the y axis.
    const float c = std::cos(degrees * KL_DEG_TO_RAD);
    const float s = std::sin(degrees * KL_DEG_TO_RAD);
    a.identity();
    at(a, i, i) = c;
    at(a, j, i) = s;
    at(a, i, j) = -s;
    at(a, j, j) = c;
}

} // namespace

void klMatrix4::createRotateXMatrix(float degrees)
{
    createPlaneRotation(*this, degrees, 1, 2);
}

void klMatrix4::createRotateYMatrix(float degrees)
{
    // The order is z then x, not x then z: swapping the pair would flip the sign of the sine terms
    // and turn the other way.
    createPlaneRotation(*this, degrees, 2, 0);
}

void klMatrix4::createRotateZMatrix(float degrees)
{
    createPlaneRotation(*this, degrees, 0, 1);
}

void klMatrix4::createRotateAxisMatrix(float degrees, float x, float y, float z)
{
    // A local copy takes the normalization, which the overload below applies to the vector it is
    // given.
    klVector4 axis(x, y, z, 1.0f);
    createRotateAxisMatrix(degrees, &axis);
}

void klMatrix4::createRotateAxisMatrix(float degrees, klVector4* axis)
{
    // Changes the caller's vector. The formula below holds for a unit axis only; another length
    // would add scaling to the rotation.
    axis->normalize();
    const float x = axis->x, y = axis->y, z = axis->z;
    const float c = std::cos(degrees * KL_DEG_TO_RAD);
    const float s = std::sin(degrees * KL_DEG_TO_RAD);
    const float t = 1.0f - c;
    // Only ten elements are assigned below, so the other six have to be cleared first.
    zero();
    // Each element is t times a product of axis components, plus c on the diagonal or a sine term
    // off it. For the axis (0, 0, 1) and 90 degrees, t = 1 and s = 1 give m[1] = 1, m[4] = -1 and
    // m[10] = 1, the same as `createRotateZMatrix`.
    m[0] = t * x * x + c;
    m[1] = t * x * y + z * s;
    m[2] = t * x * z - y * s;
    m[4] = t * x * y - z * s;
    m[5] = t * y * y + c;
    m[6] = t * y * z + x * s;
    m[8] = t * x * z + y * s;
    m[9] = t * y * z - x * s;
    m[10] = t * z * z + c;
    m[15] = 1.0f;
}

void klMatrix4::translate(float x, float y, float z)
{
    klMatrix4 factor;
    factor.createTranslationMatrix(x, y, z);
    *this *= factor;
}

void klMatrix4::scale(float x, float y, float z)
{
    klMatrix4 factor;
    factor.createScaleMatrix(x, y, z);
    *this *= factor;
}

void klMatrix4::rotate(float degrees, float x, float y, float z)
{
    klMatrix4 factor;
    factor.createRotateAxisMatrix(degrees, x, y, z);
    *this *= factor;
}

void klMatrix4::rotate(float degrees, klVector4* axis)
{
    klMatrix4 factor;
    // The caller's axis is left normalized, as in `createRotateAxisMatrix`.
    factor.createRotateAxisMatrix(degrees, axis);
    *this *= factor;
}

void klMatrix4::transpose()
{
    for (int r = 0; r < 4; ++r) {
        // Starts right of the diagonal so that each pair is swapped once; visiting both halves
        // would swap everything back.
        for (int c = r + 1; c < 4; ++c) {
            const float e = at(*this, r, c);
            at(*this, r, c) = at(*this, c, r);
            at(*this, c, r) = e;
        }
    }
}

// Inverts through the adjugate: the matrix of cofactors, transposed, divided by the determinant.
// The twelve 2x2 determinants are computed once and shared by all sixteen cofactors. A scale by 2,
// 4 and 5 has adjugate element (0, 0) = 4 * 5 = 20 and determinant 40, which gives 0.5.
void klMatrix4::inverse()
{
    // a(r, c) in the names below; sN are 2x2 determinants of rows 0 and 1, cN of rows 2 and 3.
    klMatrix4& a = *this;
    const float a00 = at(a, 0, 0), a01 = at(a, 0, 1), a02 = at(a, 0, 2), a03 = at(a, 0, 3);
    const float a10 = at(a, 1, 0), a11 = at(a, 1, 1), a12 = at(a, 1, 2), a13 = at(a, 1, 3);
    const float a20 = at(a, 2, 0), a21 = at(a, 2, 1), a22 = at(a, 2, 2), a23 = at(a, 2, 3);
    const float a30 = at(a, 3, 0), a31 = at(a, 3, 1), a32 = at(a, 3, 2), a33 = at(a, 3, 3);

    const float s0 = a00 * a11 - a10 * a01;
    const float s1 = a00 * a12 - a10 * a02;
    const float s2 = a00 * a13 - a10 * a03;
    const float s3 = a01 * a12 - a11 * a02;
    const float s4 = a01 * a13 - a11 * a03;
    const float s5 = a02 * a13 - a12 * a03;
    const float c0 = a20 * a31 - a30 * a21;
    const float c1 = a20 * a32 - a30 * a22;
    const float c2 = a20 * a33 - a30 * a23;
    const float c3 = a21 * a32 - a31 * a22;
    const float c4 = a21 * a33 - a31 * a23;
    const float c5 = a22 * a33 - a32 * a23;

    // Kept apart from the matrix itself, which must stay unchanged for the singular case to be
    // decided first.
    klMatrix4 adj;
    at(adj, 0, 0) = a11 * c5 - a12 * c4 + a13 * c3;
    at(adj, 0, 1) = -a01 * c5 + a02 * c4 - a03 * c3;
    at(adj, 0, 2) = a31 * s5 - a32 * s4 + a33 * s3;
    at(adj, 0, 3) = -a21 * s5 + a22 * s4 - a23 * s3;
    at(adj, 1, 0) = -a10 * c5 + a12 * c2 - a13 * c1;
    at(adj, 1, 1) = a00 * c5 - a02 * c2 + a03 * c1;
    at(adj, 1, 2) = -a30 * s5 + a32 * s2 - a33 * s1;
    at(adj, 1, 3) = a20 * s5 - a22 * s2 + a23 * s1;
    at(adj, 2, 0) = a10 * c4 - a11 * c2 + a13 * c0;
    at(adj, 2, 1) = -a00 * c4 + a01 * c2 - a03 * c0;
    at(adj, 2, 2) = a30 * s4 - a31 * s2 + a33 * s0;
    at(adj, 2, 3) = -a20 * s4 + a21 * s2 - a23 * s0;
    at(adj, 3, 0) = -a10 * c3 + a11 * c1 - a12 * c0;
    at(adj, 3, 1) = a00 * c3 - a01 * c1 + a02 * c0;
    at(adj, 3, 2) = -a30 * s3 + a31 * s1 - a32 * s0;
    at(adj, 3, 3) = a20 * s3 - a21 * s1 + a22 * s0;

    // The first column of the matrix against the first row of its adjugate.
    const float det = a00 * at(adj, 0, 0) + a10 * at(adj, 0, 1) + a20 * at(adj, 0, 2) + a30 * at(adj, 0, 3);
    // Only an exact 0 counts as singular. A tiny determinant still goes on to the division and can
    // give very large elements, and a NaN determinant passes this test too.
    if (det == 0.0f) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klMatrix4::inverse(): Non-invertible matrix. Return indentity matrix.");
        identity();
        return;
    }
    *this = adj * (1.0f / det);
}

void klMatrix4::createReflectionMatrix(const klVector4* point, const klVector4* normal)
{
    // The fourth plane coefficient is chosen so that the given point satisfies the plane equation.
    const float plane[4] = {normal->x, normal->y, normal->z, -point->dot(normal)};
    createReflectionMatrix(plane);
}

// Mirrors points in the plane by moving each one back by twice its signed distance along the
// normal. This needs a unit normal, which is not enforced here. For the plane (0, 1, 0, -1), which
// is y = 1, row 1 becomes -y + 2, so y = 3 goes to -1.
void klMatrix4::createReflectionMatrix(const float plane[4])
{
    const float n[3] = {plane[0], plane[1], plane[2]};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            at(*this, r, c) = (r == c ? 1.0f : 0.0f) - 2.0f * n[r] * n[c];
        at(*this, 3, r) = 0.0f;
        at(*this, r, 3) = -2.0f * plane[3] * n[r];
    }
    m[15] = 1.0f;
}

void klMatrix4::createShadowMatrix(const klVector4* light, const float plane[4])
{
    // With k = plane . light over all four components, every point p of the plane satisfies
    // M p = k p and stays put, and any other point lands where the line from the light meets it.
    const float l[4] = {light->x, light->y, light->z, light->w};
    // With the ground plane (0, 1, 0, 0) and a light at (0, 10, 0, 1), k is 10. The point (1, 5,
    // 0, 1) becomes (10, 0, 0, 5), which is (2, 0, 0) after the homogeneous divide. A light with w
    // = 0 acts as a direction, since row 3 then holds only k.
    const float k = plane[0] * l[0] + plane[1] * l[1] + plane[2] * l[2] + plane[3] * l[3];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            at(*this, r, c) = (r == c ? k : 0.0f) - l[r] * plane[c];
    }
}

void klMatrix4::buildRHPerspectiveProjectionMatrix(
    float fovY, float aspect, float zNear, float zFar, float epsilon)
{
    // Half the vertical angle, in radians.
    const float top = std::tan(fovY * 0.008726646f) * zNear;
    zero();
    // The near distance cancels out, leaving the cotangent of half the angle, but it must not be 0
    // or this becomes 0 / 0.
    m[5] = 2.0f * zNear / (2.0f * top);
    m[0] = m[5] / aspect;
    // Makes the clip w equal to -z, positive for points in front of a camera that looks along -z.
    m[11] = -1.0f;
    // A far distance of exactly -1 selects the infinite projection; `epsilon` has no effect
    // otherwise. With near 1 and far 3, m[10] = -2 and m[14] = -3, so z = -1 gets depth -1 and z =
    // -3 gets depth 1.
    if (zFar != -1.0f) {
        m[10] = -(zNear + zFar) / (zFar - zNear);
        m[14] = -2.0f * zNear * zFar / (zFar - zNear);
        return;
    }
    // The far plane at infinity, pulled in by epsilon so that distant points stay in the clip range.
    m[10] = epsilon - 1.0f;
    // The near plane still maps to depth -1, while depth approaches 1 - epsilon as the distance
    // grows.
    m[14] = (epsilon - 2.0f) * zNear;
}

void klMatrix4::perspectiveRH(float fovY, float aspect, float zNear, float zFar)
{
    klMatrix4 projection;
    projection.buildRHPerspectiveProjectionMatrix(fovY, aspect, zNear, zFar, 1e-5f);
    *this *= projection;
}

void klMatrix4::buildLHPerspectiveProjectionMatrix(float fovY, float aspect, float zNear, float zFar)
{
    const float ymax = std::tan(fovY * KL_DEG_TO_RAD * 0.5f) * zNear;
    const float xmax = ymax * aspect;
    zero();
    m[0] = 2.0f * zNear / (2.0f * xmax);
    m[5] = 2.0f * zNear / (2.0f * ymax);
    m[11] = 1.0f;
    // Looking along +z, the clip w is z: near maps to depth -1 and far to +1.
    m[10] = (zFar + zNear) / (zFar - zNear);
    m[14] = -2.0f * zNear * zFar / (zFar - zNear);
}

void klMatrix4::buildRHOrthographicProjectionMatrix(
    float left, float right, float bottom, float top, float zNear, float zFar)
{
    zero();
    // Scale and offset together map left to -1 and right to 1: bounds 0 and 800 give m[0] = 0.0025
    // and m[12] = -1. Each pair of bounds must differ, or the divisions have a zero denominator.
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (zFar - zNear);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(zFar + zNear) / (zFar - zNear);
    // The clip w stays 1, so size does not change with distance.
    m[15] = 1.0f;
}

void klMatrix4::buildLHOrthographicProjectionMatrix(
    float left, float right, float bottom, float top, float zNear, float zFar)
{
    buildRHOrthographicProjectionMatrix(left, right, bottom, top, zNear, zFar);
}

namespace {

// Rows 0 to 2 of the rotation are the camera's axes u, v, n; the translation takes the camera's
// position to the origin.
void buildCameraMatrix(klMatrix4& a, const klVector4& position, const klVector4& n, const klVector4& up)
{
    // `up` need not be perpendicular to n, but must not be parallel to it, as the cross product
    // would then be zero.
    klVector4 u = up.cross(n);
    u.normalize();
    // Already of unit length, because n and u are perpendicular unit vectors; n therefore has to
    // arrive normalized.
    const klVector4 v = n.cross(u);
    const klVector4* axes[3] = {&u, &v, &n};
    for (int r = 0; r < 3; ++r) {
        at(a, r, 0) = axes[r]->x;
        at(a, r, 1) = axes[r]->y;
        at(a, r, 2) = axes[r]->z;
        // The translation is the position measured along each axis, negated. For position (0, 0,
        // 5), n = (0, 0, 1) and up (0, 1, 0), u is the x axis, v the y axis and the translation
        // (0, 0, -5).
        at(a, r, 3) = -axes[r]->dot(position);
        at(a, 3, r) = 0.0f;
    }
    a.m[15] = 1.0f;
}

} // namespace

void klMatrix4::buildRHUVNCameraMatrix(
    const klVector4* position, const klVector4* target, const klVector4* up)
{
    klVector4 n;
    n.makeNormalizedVector(position, target);
    buildCameraMatrix(*this, *position, n, *up);
}

void klMatrix4::buildLHUVNCameraMatrix(
    const klVector4* position, const klVector4* target, const klVector4* up)
{
    klVector4 n;
    // The points are swapped compared with the right-handed builder. That reverses n, and with it
    // u, while v keeps its direction.
    n.makeNormalizedVector(target, position);
    buildCameraMatrix(*this, *position, n, *up);
}

void klMatrix4::print2LogFile() const
{
    logMatrix(*this, PRINT_TO_LOG_FILE_LINES, KL_TRACE_TO_FILE_AND_DEBUGGER);
}

void klMatrix4::dump() const
{
    logMatrix(*this, DUMP_LINES, KL_TRACE_TO_FILE);
}
