#include <kelvane/math/kl_bounding_volume.h>

#include <kelvane/math/kl_matrix4.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEmptyExtreme = 1e9f;
// Just short of the square root of 2: for a cube the sphere reaches about the middle of the
// edges, and the corners lie outside it.
constexpr float kSphereFactor = 1.414f;

// Signs of x, y, z of the eight corners, in the corner order of the box.
constexpr float kCornerSigns[8][3]
    = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}};

void buildCorners(const klVector4& center, float width, float height, float depth, klVector4 (&corners)[8])
{
    const float hw = width * 0.5f, hh = height * 0.5f, hd = depth * 0.5f;
    for (int i = 0; i < 8; ++i) {
        corners[i].set(center.x + kCornerSigns[i][0] * hw, center.y + kCornerSigns[i][1] * hh,
            center.z + kCornerSigns[i][2] * hd, 1.0f);
    }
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
bool dividesByOne(const klMatrix4& m, const klAxisAlignedBoundingBox& b)
{
    if (m.m[3] != 0.0f || m.m[7] != 0.0f || m.m[11] != 0.0f || m.m[15] != 1.0f)
        return false;
    const klVector4& lo = b.m_localCorners[0];
    const klVector4& hi = b.m_localCorners[4];
    return std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(lo.z) && std::isfinite(hi.x)
        && std::isfinite(hi.y) && std::isfinite(hi.z);
}

// The numerators of `operator*` for a point of w 1, summed in the same order.
klVector4 transformWithoutDivide(const klMatrix4& m, const klVector4& v)
{
    return {m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z + m.m[12] * v.w,
        m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z + m.m[13] * v.w,
        m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z + m.m[14] * v.w, 1.0f};
}

void transformCorners(const klMatrix4* m, const klAxisAlignedBoundingBox& b, klVector4 (&out)[8])
{
    if (!m) {
        for (int i = 0; i < 8; ++i)
            out[i] = b.m_localCorners[i];
    } else if (dividesByOne(*m, b)) {
        for (int i = 0; i < 8; ++i)
            out[i] = transformWithoutDivide(*m, b.m_localCorners[i]);
    } else {
        for (int i = 0; i < 8; ++i)
            out[i] = *m * b.m_localCorners[i];
    }
}

} // namespace

void klBoundingVolume::update(const klMatrix4* m)
{
    klAxisAlignedBoundingBox& b = m_box;
    buildCorners(b.m_localCenter, b.m_width, b.m_height, b.m_depth, b.m_localCorners);
    b.m_absoluteCenter = m ? *m * b.m_localCenter : b.m_localCenter;

    klVector4 corners[8];
    transformCorners(m, b, corners);
    b.m_minX = b.m_maxX = corners[0].x;
    b.m_minY = b.m_maxY = corners[0].y;
    b.m_minZ = b.m_maxZ = corners[0].z;
    for (const klVector4& c : corners)
        widen(b, c, c);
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
