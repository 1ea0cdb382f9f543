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

int klFrustum::isBoxInFrustum(const klAxisAlignedBoundingBox* b) const
{
    if (!b)
        return 0;
    const klVector4& c = b->m_absoluteCenter;
    const float hw = b->m_absoluteWidth * 0.5f, hh = b->m_absoluteHeight * 0.5f,
                hd = b->m_absoluteDepth * 0.5f;
    for (int p = 0; p < m_numPlanes; ++p) {
        bool allBehind = true;
        for (int corner = 0; corner < 8 && allBehind; ++corner) {
            const float x = c.x + ((corner & 1) ? hw : -hw);
            const float y = c.y + ((corner & 2) ? hh : -hh);
            const float z = c.z + ((corner & 4) ? hd : -hd);
            allBehind = _distance(p, x, y, z) < 0.0f;
        }
        if (allBehind)
            return 0;
    }
    return 1;
}
