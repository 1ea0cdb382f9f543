#include <kelvane/math/kl_frustum.h>

#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/math/kl_matrix4.h>

#include <cmath>

namespace {

// Row r of the clip matrix combined with row 3: plane = row3 + sign * row_r.
struct PlaneRow {
    int row;
    float sign;
};
constexpr PlaneRow kPlaneRows[6] = {
    {0, -1.0f}, // right
    {0, 1.0f}, // left
    {1, 1.0f}, // bottom
    {1, -1.0f}, // top
    {2, 1.0f}, // near
    {2, -1.0f}, // far
};

} // namespace

klFrustum::klFrustum()
    : m_planes {}
    , m_clip {}
    , m_infiniteFarPlane(0)
    , m_numPlanes(6)
{
}

void klFrustum::copy(const klFrustum* other)
{
    if (other)
        *this = *other;
}

void klFrustum::calculateFrustum(const klMatrix4* a, const klMatrix4* b)
{
    if (!a || !b)
        return;
    const klMatrix4 clip = *a * *b;
    for (int i = 0; i < 16; ++i)
        m_clip[i] = clip.m[i];

    for (int p = 0; p < 6; ++p) {
        const auto [row, sign] = kPlaneRows[p];
        float* plane = m_planes[p];
        for (int c = 0; c < 4; ++c)
            plane[c] = m_clip[c * 4 + 3] + sign * m_clip[c * 4 + row];
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        if (length > 0.0f) {
            for (int c = 0; c < 4; ++c)
                plane[c] /= length;
        }
    }
}

void klFrustum::setInfiniteFarPlaneState(int on)
{
    m_infiniteFarPlane = on;
    m_numPlanes = on ? 5 : 6;
}

float klFrustum::_distance(int plane, float x, float y, float z) const
{
    const float* p = m_planes[plane];
    return p[0] * x + p[1] * y + p[2] * z + p[3];
}

int klFrustum::isPointInFrustum(float x, float y, float z) const
{
    for (int p = 0; p < m_numPlanes; ++p) {
        if (_distance(p, x, y, z) < 0.0f)
            return 0;
    }
    return 1;
}

int klFrustum::isPointInFrustum(const klVector4* p) const
{
    if (!p)
        return 0;
    return isPointInFrustum(p->x, p->y, p->z);
}

int klFrustum::isSphereInFrustum(const klBoundingSphere* s) const
{
    if (!s)
        return 0;
    const klVector4& c = s->m_absoluteCenter;
    for (int p = 0; p < m_numPlanes; ++p) {
        if (_distance(p, c.x, c.y, c.z) < -s->m_radius)
            return 0;
    }
    return 1;
}

namespace {

// The larger of one axis's two corner terms, NaN when either is: a corner whose distance is NaN
// is not behind a plane, so NaN must win.
float largerTerm(float a, float b)
{
    return (a >= b || a != a) ? a : b;
}

} // namespace

// A plane culls the box when all eight corners lie behind it, that is when the corner farthest
// along the plane's normal does. Each term of the distance is taken as the larger of its two
// corner values, so the sum equals that corner's distance bit for bit (rounding is monotone)
// and the test answers as the corner-by-corner one, with one distance a plane instead of eight.
int klFrustum::isBoxInFrustum(const klAxisAlignedBoundingBox* b) const
{
    if (!b)
        return 0;
    const klVector4& c = b->m_absoluteCenter;
    const float hw = b->m_absoluteWidth * 0.5f, hh = b->m_absoluteHeight * 0.5f,
                hd = b->m_absoluteDepth * 0.5f;
    const float x0 = c.x - hw, x1 = c.x + hw;
    const float y0 = c.y - hh, y1 = c.y + hh;
    const float z0 = c.z - hd, z1 = c.z + hd;
    for (int p = 0; p < m_numPlanes; ++p) {
        const float* q = m_planes[p];
        const float farthest = largerTerm(q[0] * x0, q[0] * x1) + largerTerm(q[1] * y0, q[1] * y1)
            + largerTerm(q[2] * z0, q[2] * z1) + q[3];
        if (farthest < 0.0f)
            return 0;
    }
    return 1;
}
