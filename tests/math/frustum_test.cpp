#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/math/kl_frustum.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_ray.h>
#include <math/bounding_volume_fixture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// A right-handed perspective of 90 degrees, aspect 1, near 1, far 100, written out by hand, and a
// camera at (0, 0, 10) looking down -z. In world space the view then runs from z = 9 (near) to
// z = -90 (far), and at distance t in front of the camera it is t wide on either side.
const float kNear = 1.0f, kFar = 100.0f;
const klMatrix4 kProjection(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(kFar + kNear) / (kFar - kNear), -1, 0, 0,
    -2 * kFar * kNear / (kFar - kNear), 0);
const klMatrix4 kView(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1);

klFrustum cameraFrustum()
{
    klFrustum f;
    f.calculateFrustum(&kProjection, &kView);
    return f;
}

klBoundingVolume cubeAt(float x, float y, float z, float side)
{
    return boxAt(x, y, z, side, side, side);
}

} // namespace

TEST(Frustum, PlanesOfAKnownPerspectiveAndView)
{
    const klFrustum f = cameraFrustum();
    const float r = 1.0f / std::sqrt(2.0f);
    // Inside where a x + b y + c z + d >= 0; the side planes lean at 45 degrees through the camera.
    const float expected[6][4] = {
        {-r, 0, -r, 10 * r}, // right: x <= 10 - z
        {r, 0, -r, 10 * r}, // left
        {0, r, -r, 10 * r}, // bottom
        {0, -r, -r, 10 * r}, // top
        {0, 0, -1, 9}, // near: z <= 9
        {0, 0, 1, 90}, // far: z >= -90
    };
    for (int p = 0; p < 6; ++p) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(f.m_planes[p][c], expected[p][c], 1e-5f * (1 + std::fabs(expected[p][c])))
                << "plane " << p << " term " << c;
    }
    const klMatrix4 clip = kProjection * kView;
    EXPECT_EQ(std::memcmp(f.m_clip, clip.m, sizeof f.m_clip), 0);
    EXPECT_EQ(f.m_numPlanes, 6);
    EXPECT_EQ(f.m_infiniteFarPlane, 0);
}

TEST(Frustum, Points)
{
    const struct {
        float x, y, z;
        int inside;
    } cases[] = {
        {0, 0, 0, 1}, {9.9f, 0, 0, 1}, {10.1f, 0, 0, 0}, // beyond the right plane
        {0, -10.1f, 0, 0}, // below the bottom plane
        {0, 0, 9, 1}, // on the near plane
        {0, 0, 9.5f, 0}, // between the near plane and the camera
        {0, 0, 20, 0}, // behind the camera
        {0, 0, -89, 1}, {0, 0, -91, 0}, // beyond the far plane
    };
    const klFrustum f = cameraFrustum();
    for (const auto& [x, y, z, inside] : cases) {
        SCOPED_TRACE(testing::Message() << x << ", " << y << ", " << z);
        EXPECT_EQ(f.isPointInFrustum(x, y, z), inside);
        const klVector4 p(x, y, z, 1);
        EXPECT_EQ(f.isPointInFrustum(&p), inside);
    }
    EXPECT_EQ(f.isPointInFrustum(static_cast<const klVector4*>(nullptr)), 0);
}

TEST(Frustum, InfiniteFarPlaneDropsOnlyTheFarPlane)
{
    klFrustum f = cameraFrustum();
    f.setInfiniteFarPlaneState(1);
    EXPECT_EQ(f.m_numPlanes, 5);
    EXPECT_EQ(f.isPointInFrustum(0, 0, -1e6f), 1);
    EXPECT_EQ(f.isPointInFrustum(0, 0, 9.5f), 0); // the near plane still holds
    EXPECT_EQ(f.isPointInFrustum(1e6f, 0, -1e5f), 0); // and the sides
    const klBoundingVolume distant = cubeAt(0, 0, -5000, 10);
    EXPECT_EQ(f.isBoxInFrustum(&distant.m_box), 1);
    EXPECT_EQ(f.isSphereInFrustum(&distant.m_sphere), 1);
    f.setInfiniteFarPlaneState(0);
    EXPECT_EQ(f.m_numPlanes, 6);
    EXPECT_EQ(f.isPointInFrustum(0, 0, -1e6f), 0);
    EXPECT_EQ(f.isBoxInFrustum(&distant.m_box), 0);
}

TEST(Frustum, Spheres)
{
    const struct {
        float x, y, z, radius;
        int inside;
    } cases[] = {
        {0, 0, 0, 1, 1}, {0, 0, -95, 10, 1}, // reaches back over the far plane
        {0, 0, -120, 10, 0}, {15, 0, 0, 4, 1}, // 3.54 beyond the right plane
        {15, 0, 0, 3, 0}, {0, 0, 12, 2, 0}, // behind the camera
        {0, 0, 12, 3.5f, 1}, // straddles the near plane
    };
    const klFrustum f = cameraFrustum();
    for (const auto& [x, y, z, radius, inside] : cases) {
        SCOPED_TRACE(testing::Message() << x << ", " << y << ", " << z << " r " << radius);
        klBoundingSphere s {};
        s.m_absoluteCenter.set(x, y, z, 1);
        s.m_radius = radius;
        EXPECT_EQ(f.isSphereInFrustum(&s), inside);
    }
    EXPECT_EQ(f.isSphereInFrustum(nullptr), 0);
}

TEST(Frustum, Boxes)
{
    const struct {
        const char* name;
        klBoundingVolume box;
        int inside;
    } cases[] = {
        {"in front", cubeAt(0, 0, -20, 2), 1},
        {"straddling the near plane", cubeAt(0, 0, 9, 2), 1},
        {"between near plane and camera", cubeAt(0, 0, 9.6f, 0.5f), 0},
        {"behind the camera", cubeAt(0, 0, 12, 2), 0},
        {"straddling the right plane", cubeAt(10, 0, 0, 2), 1},
        {"beyond the right plane", cubeAt(13, 0, 0, 2), 0},
        {"straddling the far plane", cubeAt(0, 0, -90, 4), 1},
        {"beyond the far plane", cubeAt(0, 0, -100, 4), 0},
        {"enclosing the whole view", cubeAt(0, 0, 0, 1000), 1},
    };
    const klFrustum f = cameraFrustum();
    for (const auto& [name, box, inside] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(f.isBoxInFrustum(&box.m_box), inside);
    }
    EXPECT_EQ(f.isBoxInFrustum(nullptr), 0);
}

TEST(Frustum, CopyTakesPlanesAndState)
{
    klFrustum f = cameraFrustum();
    f.setInfiniteFarPlaneState(1);
    klFrustum g;
    g.copy(&f);
    g.copy(nullptr);
    EXPECT_EQ(std::memcmp(&g, &f, sizeof f), 0);
    // A fresh frustum has no planes to be behind.
    const klFrustum empty;
    EXPECT_EQ(empty.m_numPlanes, 6);
    EXPECT_EQ(empty.isPointInFrustum(1e6f, -1e6f, 1e6f), 1);
}

TEST(Ray, InitialisationResetsTheAnswersOnly)
{
    klRay ray;
    EXPECT_EQ(ray.m_hitDistance, 1.0e9f);
    EXPECT_EQ(ray.m_nearestHitParameter, 1.0e9f);
    EXPECT_EQ(ray.getCollisionState(), KL_RAY_NO_COLLISION);
    for (const klVector4* v : {&ray.m_startPoint, &ray.m_endPoint, &ray.m_thirdVector, &ray.m_hitPoint,
             &ray.m_newPosition, &ray.m_eighthVector}) {
        EXPECT_EQ(v->x, 0.0f);
        EXPECT_EQ(v->y, 0.0f);
        EXPECT_EQ(v->z, 0.0f);
        EXPECT_EQ(v->w, 1.0f);
    }

    ray.m_startPoint.set(1, 2, 3, 1);
    ray.m_hitPoint.set(4, 5, 6, 1);
    ray.m_hitDistance = 2.5f;
    ray.m_nearestHitParameter = 0.5f;
    ray.m_collisionState = 1;
    klRay copy;
    copy.copy(&ray);
    EXPECT_EQ(std::memcmp(&copy, &ray, sizeof ray), 0);

    ray.initialization();
    EXPECT_EQ(ray.m_hitDistance, 1.0e9f);
    EXPECT_EQ(ray.m_nearestHitParameter, 1.0e9f);
    EXPECT_EQ(ray.getCollisionState(), KL_RAY_NO_COLLISION);
    EXPECT_EQ(ray.m_startPoint.z, 3.0f);
    EXPECT_EQ(ray.m_hitPoint.x, 4.0f);
}

// The box test against the plain corner-by-corner rule over boxes all around the view, of every
// size from a point to one holding the whole view, and over degenerate boxes (inverted sizes, NaN,
// infinity): the two must answer alike on every one.
TEST(Frustum, BoxesAnswerAsTheirEightCorners)
{
    const auto byCorners = [](const klFrustum& f, const klAxisAlignedBoundingBox& b) {
        const klVector4& c = b.m_absoluteCenter;
        const float h[3] = {b.m_absoluteWidth * 0.5f, b.m_absoluteHeight * 0.5f, b.m_absoluteDepth * 0.5f};
        for (int p = 0; p < f.m_numPlanes; ++p) {
            bool allBehind = true;
            for (int corner = 0; corner < 8 && allBehind; ++corner) {
                const float x = c.x + ((corner & 1) ? h[0] : -h[0]);
                const float y = c.y + ((corner & 2) ? h[1] : -h[1]);
                const float z = c.z + ((corner & 4) ? h[2] : -h[2]);
                const float* q = f.m_planes[p];
                allBehind = q[0] * x + q[1] * y + q[2] * z + q[3] < 0.0f;
            }
            if (allBehind)
                return 0;
        }
        return 1;
    };
    klFrustum frusta[2] = {cameraFrustum(), cameraFrustum()};
    frusta[1].setInfiniteFarPlaneState(1);
    const float odd[] = {-3.0f, 0.0f, -0.0f, NAN, INFINITY, -INFINITY, 1e30f};
    unsigned seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    int culled = 0, kept = 0;
    for (const klFrustum& f : frusta) {
        for (int i = 0; i < 20000; ++i) {
            klAxisAlignedBoundingBox b {};
            b.m_absoluteCenter = klVector4(next() * 60 - 30, next() * 60 - 30, next() * 140 - 110, 1);
            const float scale = std::pow(10.0f, next() * 5 - 2);
            b.m_absoluteWidth = next() * scale;
            b.m_absoluteHeight = next() * scale;
            b.m_absoluteDepth = next() * scale;
            if (i % 10 == 0) {
                float* fields[6] = {&b.m_absoluteWidth, &b.m_absoluteHeight, &b.m_absoluteDepth,
                    &b.m_absoluteCenter.x, &b.m_absoluteCenter.y, &b.m_absoluteCenter.z};
                *fields[(i / 10) % 6] = odd[(i / 60) % std::size(odd)];
            }
            const int expected = byCorners(f, b);
            ASSERT_EQ(f.isBoxInFrustum(&b), expected) << "box " << i;
            (expected == 1 ? kept : culled) += 1;
        }
    }
    // Both answers must have come up often, or the comparison shows little.
    EXPECT_GT(culled, 5000);
    EXPECT_GT(kept, 5000);
}
