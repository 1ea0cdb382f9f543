#include <kelvane/math/kl_bounding_volume.h>

#include <kelvane/math/kl_matrix4.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEmptyExtreme = 1e9f;
// Just short of the square root of 2: for a cube the sphere reaches about the middle of the
// edges, and the corners lie outside it.
constexpr float kSphereFactor = 1.414f;

// Sides of x, y, z of the eight corners, in the corner order of the box: 0 is the minus side.
constexpr int kCornerSides[8][3]
    = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};

// The two values each coordinate of a box's corners takes, minus side first.
struct klCornerValues {
    float v[3][2];
};

klCornerValues cornerValues(const klVector4& center, float width, float height, float depth)
{
    const float hw = width * 0.5f, hh = height * 0.5f, hd = depth * 0.5f;
    return {{{center.x + -1.0f * hw, center.x + 1.0f * hw}, {center.y + -1.0f * hh, center.y + 1.0f * hh},
        {center.z + -1.0f * hd, center.z + 1.0f * hd}}};
}

void storeCorners(const klCornerValues& c, klVector4 (&corners)[8])
{
    for (int i = 0; i < 8; ++i) {
        corners[i].set(
            c.v[0][kCornerSides[i][0]], c.v[1][kCornerSides[i][1]], c.v[2][kCornerSides[i][2]], 1.0f);
    }
}

void buildCorners(const klVector4& center, float width, float height, float depth, klVector4 (&corners)[8])
{
    storeCorners(cornerValues(center, width, height, depth), corners);
}

// Widens the extremes of the box to take in lo .. hi on each axis.
void widen(klAxisAlignedBoundingBox& b, const klVector4& lo, const klVector4& hi)
{
    b.m_minX = std::min(b.m_minX, lo.x);
    b.m_maxX = std::max(b.m_maxX, hi.x);
    b.m_minY = std::min(b.m_minY, lo.y);
    b.m_maxY = std::max(b.m_maxY, hi.y);
    b.m_minZ = std::min(b.m_minZ, lo.z);
    b.m_maxZ = std::max(b.m_maxZ, hi.z);
}

float distance(const klVector4& a, const klVector4& b)
{
    return (a - b).magnitude();
}

} // namespace

klBoundingVolume::klBoundingVolume()
{
    reset();
}

void klBoundingVolume::reset()
{
    m_box = klAxisAlignedBoundingBox {};
    m_box.m_minX = m_box.m_minY = m_box.m_minZ = kEmptyExtreme;
    m_box.m_maxX = m_box.m_maxY = m_box.m_maxZ = -kEmptyExtreme;
    m_sphere = klBoundingSphere {};
    setColor(0.0f, 1.0f, 0.0f);
}

void klBoundingVolume::copy(const klBoundingVolume* other)
{
    if (other)
        *this = *other;
}

void klBoundingVolume::setCenter(float x, float y, float z)
{
    m_box.m_localCenter.x = x;
    m_box.m_localCenter.y = y;
    m_box.m_localCenter.z = z;
}

void klBoundingVolume::setCenter(const klVector4* center)
{
    if (center)
        setCenter(center->x, center->y, center->z);
}

void klBoundingVolume::setRadius(float radius)
{
    m_sphere.m_radius = radius;
    m_box.m_width = m_box.m_height = m_box.m_depth = 2.0f * radius;
}

void klBoundingVolume::set(const klVector4* center, const klVector4* size)
{
    if (!center || !size)
        return;
    setCenter(center);
    m_box.m_width = size->x;
    m_box.m_height = size->y;
    m_box.m_depth = size->z;
    update(nullptr);
}

void klBoundingVolume::set(const klVector4* center, float radius)
{
    if (!center)
        return;
    setCenter(center);
    setRadius(radius);
    update(nullptr);
}

void klBoundingVolume::cube()
{
    const float side = std::max({m_box.m_width, m_box.m_height, m_box.m_depth});
    const klVector4 center = m_box.m_absoluteCenter;
    const klVector4 size(side, side, side, 1.0f);
    set(&center, &size);
}

namespace {

// True when every product of `m` with a corner of the box has a homogeneous term of exactly 1:
// the bottom row is 0 0 0 1 and the corners are finite with w 1 (0 times a finite value is a
// zero, and the sum of zeros and 1 is 1). Dividing by exactly 1 changes nothing, so such corners
// may skip the divide and still come out bit for bit as through `operator*`.
bool dividesByOne(const klMatrix4& m, const klCornerValues& c)
{
    if (m.m[3] != 0.0f || m.m[7] != 0.0f || m.m[11] != 0.0f || m.m[15] != 1.0f)
        return false;
    for (const auto& axis : c.v) {
        if (!std::isfinite(axis[0]) || !std::isfinite(axis[1]))
            return false;
    }
    return true;
}

// Row r of `operator*` for every corner, without the divide. Each coordinate takes two values,
// so each product is taken once; the sums keep the order of `operator*`.
void transformRowWithoutDivide(const klMatrix4& m, const klCornerValues& c, int r, float (&out)[8])
{
    const float x[2] = {m.m[r] * c.v[0][0], m.m[r] * c.v[0][1]};
    const float y[2] = {m.m[4 + r] * c.v[1][0], m.m[4 + r] * c.v[1][1]};
    const float z[2] = {m.m[8 + r] * c.v[2][0], m.m[8 + r] * c.v[2][1]};
    const float w = m.m[12 + r] * 1.0f;
    for (int i = 0; i < 8; ++i)
        out[i] = x[kCornerSides[i][0]] + y[kCornerSides[i][1]] + z[kCornerSides[i][2]] + w;
}

// The smallest and largest of the values, taken in corner order as `widen` does.
void extremesOf(const float (&values)[8], float& lo, float& hi)
{
    lo = hi = values[0];
    for (float v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// The extremes of the box's corners carried through `m` (NULL is the identity).
void transformedExtremes(
    const klMatrix4* m, const klCornerValues& c, const klVector4 (&corners)[8], float (&e)[3][2])
{
    float values[3][8];
    if (m && dividesByOne(*m, c)) {
        for (int r = 0; r < 3; ++r)
            transformRowWithoutDivide(*m, c, r, values[r]);
    } else {
        for (int i = 0; i < 8; ++i) {
            const klVector4 p = m ? *m * corners[i] : corners[i];
            values[0][i] = p.x;
            values[1][i] = p.y;
            values[2][i] = p.z;
        }
    }
    for (int r = 0; r < 3; ++r)
        extremesOf(values[r], e[r][0], e[r][1]);
}

} // namespace

void klBoundingVolume::update(const klMatrix4* m)
{
    klAxisAlignedBoundingBox& b = m_box;
    const klCornerValues local = cornerValues(b.m_localCenter, b.m_width, b.m_height, b.m_depth);
    storeCorners(local, b.m_localCorners);
    b.m_absoluteCenter = m ? *m * b.m_localCenter : b.m_localCenter;

    float e[3][2];
    transformedExtremes(m, local, b.m_localCorners, e);
    b.m_minX = e[0][0];
    b.m_maxX = e[0][1];
    b.m_minY = e[1][0];
    b.m_maxY = e[1][1];
    b.m_minZ = e[2][0];
    b.m_maxZ = e[2][1];
    b.m_absoluteWidth = b.m_maxX - b.m_minX;
    b.m_absoluteHeight = b.m_maxY - b.m_minY;
    b.m_absoluteDepth = b.m_maxZ - b.m_minZ;
    buildCorners(
        b.m_absoluteCenter, b.m_absoluteWidth, b.m_absoluteHeight, b.m_absoluteDepth, b.m_absoluteCorners);

    m_sphere.m_absoluteCenter = b.m_absoluteCenter;
    const float largestHalfSize = std::max({b.m_absoluteWidth, b.m_absoluteHeight, b.m_absoluteDepth}) * 0.5f;
    m_sphere.m_radius = kSphereFactor * largestHalfSize;
}

void klBoundingVolume::merge(const klBoundingVolume* other)
{
    if (!other)
        return;
    klAxisAlignedBoundingBox& b = m_box;
    const klAxisAlignedBoundingBox& o = other->m_box;
    widen(b, {o.m_minX, o.m_minY, o.m_minZ, 1.0f}, {o.m_maxX, o.m_maxY, o.m_maxZ, 1.0f});
    b.m_width = b.m_maxX - b.m_minX;
    b.m_height = b.m_maxY - b.m_minY;
    b.m_depth = b.m_maxZ - b.m_minZ;
    setCenter(b.m_minX + b.m_width * 0.5f, b.m_minY + b.m_height * 0.5f, b.m_minZ + b.m_depth * 0.5f);
}

int klBoundingVolume::checkBBCollision(const klAxisAlignedBoundingBox* box) const
{
    if (!box)
        return 0;
    const klAxisAlignedBoundingBox& a = m_box;
    const bool x = a.m_maxX >= box->m_minX && box->m_maxX >= a.m_minX;
    const bool y = a.m_maxY >= box->m_minY && box->m_maxY >= a.m_minY;
    const bool z = a.m_maxZ >= box->m_minZ && box->m_maxZ >= a.m_minZ;
    return x && y && z ? 1 : 0;
}

int klBoundingVolume::checkBBCollision(const klVector4* p) const
{
    if (!p)
        return 0;
    const klAxisAlignedBoundingBox& a = m_box;
    const bool x = p->x > a.m_minX && p->x < a.m_maxX;
    const bool y = p->y > a.m_minY && p->y < a.m_maxY;
    const bool z = p->z > a.m_minZ && p->z < a.m_maxZ;
    return x && y && z ? 1 : 0;
}

int klBoundingVolume::checkBSCollision(const klBoundingSphere* sphere) const
{
    if (!sphere)
        return 0;
    return distance(m_sphere.m_absoluteCenter, sphere->m_absoluteCenter)
            < m_sphere.m_radius + sphere->m_radius
        ? 1
        : 0;
}

int klBoundingVolume::checkBSCollision(const klVector4* p) const
{
    if (!p)
        return 0;
    return distance(m_sphere.m_absoluteCenter, *p) < m_sphere.m_radius ? 1 : 0;
}

void klBoundingVolume::setColor(float r, float g, float b)
{
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
}
