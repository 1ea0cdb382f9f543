/*
 * Drives klBoundingVolume through its setters, update, merge, cube, copy and collision checks, and
 * compares the public fields of its box and sphere with values worked out by hand. The box keeps
 * local values, which the setters change, and absolute values, which update derives from them
 * through an optional matrix; several tests check that one side stays put while the other moves.
 * Results of arithmetic are mostly compared within kEps, while the extremes test and the copy test
 * compare bytes.
 */
#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/math/kl_matrix4.h>
#include <math/bounding_volume_fixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// An absolute tolerance. Near the largest radius here, 1.414 * 6 = 8.484, floats are about 1e-6
// apart, so a few rounding steps fit inside it.
constexpr float kEps = 1e-5f;

// Minimum before maximum, axis by axis; the braced lists in the tests rely on this order.
struct Extremes {
    float minX, maxX, minY, maxY, minZ, maxZ;
};

void expectExtremes(const klAxisAlignedBoundingBox& b, const Extremes& e)
{
    EXPECT_NEAR(b.m_minX, e.minX, kEps);
    EXPECT_NEAR(b.m_maxX, e.maxX, kEps);
    EXPECT_NEAR(b.m_minY, e.minY, kEps);
    EXPECT_NEAR(b.m_maxY, e.maxY, kEps);
    EXPECT_NEAR(b.m_minZ, e.minZ, kEps);
    EXPECT_NEAR(b.m_maxZ, e.maxZ, kEps);
}

// Leaves w out; tests that care about it check it themselves.
void expectPoint(const klVector4& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, kEps);
    EXPECT_NEAR(v.y, y, kEps);
    EXPECT_NEAR(v.z, z, kEps);
}

// Matrices written out by hand, column-major.
const klMatrix4 kIdentity;
// In column-major order the last four numbers are the fourth column, which holds the translation.
const klMatrix4 kTranslate10X(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1);
const klMatrix4 kRotate90Z(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); // x -> y, y -> -x
const klMatrix4 kScale2(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
const klMatrix4 kHalveByW(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2); // w' = 2: the divide halves

// A volume of local centre `center` and sizes x, y, z of `size`, updated through `m`.
klBoundingVolume updatedVolume(const klVector4& center, const klVector4& size, const klMatrix4* m)
{
    // Only the local box is set before the single update, so all absolute values come from `m`. A
    // null `m` leaves the box where it is, and size.w is not used.
    klBoundingVolume v;
    v.setCenter(&center);
    v.setWidth(size.x);
    v.setHeight(size.y);
    v.setDepth(size.z);
    v.update(m);
    return v;
}

} // namespace

TEST(BoundingVolume, ResetGivesAnEmptyVolume)
{
    // Filled and coloured first, so the checks below show the work of reset and not merely that of
    // the constructor.
    klBoundingVolume v = boxAt(1, 2, 3, 4, 5, 6);
    v.setColor(1, 0, 1);
    v.reset();
    const klAxisAlignedBoundingBox& b = v.m_box;
    EXPECT_EQ(b.m_width, 0.0f);
    EXPECT_EQ(b.m_height, 0.0f);
    EXPECT_EQ(b.m_depth, 0.0f);
    // A minimum above its maximum marks the empty box. Floats near 1e9 are 64 apart, so the
    // tolerance amounts to equality here.
    expectExtremes(b, {1e9f, -1e9f, 1e9f, -1e9f, 1e9f, -1e9f});
    expectPoint(b.m_localCenter, 0, 0, 0);
    expectPoint(b.m_absoluteCenter, 0, 0, 0);
    EXPECT_EQ(b.m_absoluteCenter.w, 1.0f);
    expectPoint(v.m_sphere.m_absoluteCenter, 0, 0, 0);
    EXPECT_EQ(v.m_sphere.m_absoluteCenter.w, 1.0f);
    EXPECT_EQ(v.m_sphere.m_radius, 0.0f);
    EXPECT_EQ(v.m_color[0], 0.0f);
    // Green is the default colour. The (1, 0, 1) set above differs from it in every channel, so
    // each one must have been rewritten.
    EXPECT_EQ(v.m_color[1], 1.0f);
    EXPECT_EQ(v.m_color[2], 0.0f);
}

TEST(BoundingVolume, UpdateCarriesTheBoxThroughTheMatrix)
{
    // The radius is 1.414 times half the largest absolute side: the scaled box is 4 x 8 x 12,
    // giving 1.414 * 6. The quarter turn swaps width and height and carries the centre from (1, 0,
    // 0) to (0, 1, 0).
    const struct {
        const char* name;
        klVector4 center, size;
        const klMatrix4* m;
        klVector4 absoluteCenter, absoluteSize;
        float radius;
    } cases[] = {
        {"no matrix", {0, 0, 0, 1}, {2, 4, 6, 1}, nullptr, {0, 0, 0, 1}, {2, 4, 6, 1}, 1.414f * 3},
        {"identity", {1, 2, 3, 1}, {2, 4, 6, 1}, &kIdentity, {1, 2, 3, 1}, {2, 4, 6, 1}, 1.414f * 3},
        {"translation", {0, 0, 0, 1}, {2, 4, 6, 1}, &kTranslate10X, {10, 0, 0, 1}, {2, 4, 6, 1}, 1.414f * 3},
        {"quarter turn about z", {1, 0, 0, 1}, {2, 4, 6, 1}, &kRotate90Z, {0, 1, 0, 1}, {4, 2, 6, 1},
            1.414f * 3},
        {"scale", {1, 1, 1, 1}, {2, 4, 6, 1}, &kScale2, {2, 2, 2, 1}, {4, 8, 12, 1}, 1.414f * 6},
        {"homogeneous divide", {2, 2, 2, 1}, {2, 4, 8, 1}, &kHalveByW, {1, 1, 1, 1}, {1, 2, 4, 1},
            1.414f * 2},
        {"flat box", {0, 0, 0, 1}, {10, 0, 2, 1}, &kRotate90Z, {0, 0, 0, 1}, {0, 10, 2, 1}, 1.414f * 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const klBoundingVolume v = updatedVolume(c.center, c.size, c.m);
        const klAxisAlignedBoundingBox& b = v.m_box;
        expectPoint(b.m_absoluteCenter, c.absoluteCenter.x, c.absoluteCenter.y, c.absoluteCenter.z);
        EXPECT_NEAR(b.m_absoluteWidth, c.absoluteSize.x, kEps);
        EXPECT_NEAR(b.m_absoluteHeight, c.absoluteSize.y, kEps);
        EXPECT_NEAR(b.m_absoluteDepth, c.absoluteSize.z, kEps);
        const klVector4& ac = c.absoluteCenter;
        const klVector4 half = c.absoluteSize * 0.5f;
        expectExtremes(
            b, {ac.x - half.x, ac.x + half.x, ac.y - half.y, ac.y + half.y, ac.z - half.z, ac.z + half.z});
        expectPoint(v.m_sphere.m_absoluteCenter, ac.x, ac.y, ac.z);
        EXPECT_NEAR(v.m_sphere.m_radius, c.radius, kEps);

        // Both corner sets follow the corner order, the absolute one about the absolute box.
        const float signs[8][3] = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {1, 1, 1}, {-1, 1, 1},
            {-1, -1, 1}, {1, -1, 1}};
        // Absolute corners are laid out afresh around the absolute box, not mapped one by one. In
        // the quarter turn, local corner 0 is (0, -2, -3), which the matrix would send to (2, 0,
        // -3); absolute corner 0 is expected at (-2, 0, -3), the minimum on each axis.
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            expectPoint(b.m_localCorners[i], c.center.x + signs[i][0] * c.size.x / 2,
                c.center.y + signs[i][1] * c.size.y / 2, c.center.z + signs[i][2] * c.size.z / 2);
            expectPoint(b.m_absoluteCorners[i], ac.x + signs[i][0] * half.x, ac.y + signs[i][1] * half.y,
                ac.z + signs[i][2] * half.z);
        }
    }
}

// The extremes must come out bit for bit as the divide of every corner through the matrix gives
// them, whichever way the matrix is taken: turned and moved (w stays 1), projective, and a box
// too large for floats, whose corners' homogeneous term is not a plain 1.
TEST(BoundingVolume, UpdateExtremesMatchTheDivideOfEveryCornerBitForBit)
{
    klMatrix4 turned;
    turned.createRotateAxisMatrix(37.0f, 0.3f, 1.0f, -0.2f);
    turned.translate(-3.1f, 7.7f, 0.01f);
    // Under a perspective matrix w differs from corner to corner, so one divide cannot serve all
    // eight.
    klMatrix4 projective;
    projective.buildRHPerspectiveProjectionMatrix(60.0f, 1.3f, 0.5f, 90.0f, 1e-5f);
    projective *= turned;
    // In the infinite case a corner's x times the zero in the matrix's w row is NaN, so w cannot
    // be taken as 1. The negative zeros matter because the comparison below sees the sign of a
    // zero.
    const struct {
        const char* name;
        const klMatrix4* m;
        klVector4 center, size;
    } cases[] = {
        {"turned and moved", &turned, {0.1f, -2.3f, 5.0f, 1}, {1.7f, 0.3f, 2.9f, 1}},
        {"negative zero sizes", &turned, {0, 0, 0, 1}, {-0.0f, 0, -0.0f, 1}},
        {"projective", &projective, {0.4f, 0.2f, -9.0f, 1}, {2, 3, 1, 1}},
        {"infinite size", &turned, {0, 0, 0, 1}, {INFINITY, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const klBoundingVolume v = updatedVolume(c.center, c.size, c.m);
        const klAxisAlignedBoundingBox& b = v.m_box;
        float e[6];
        for (int i = 0; i < 8; ++i) {
            const klVector4 p = *c.m * b.m_localCorners[i];
            const float lo[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                // Corner 0 seeds both extremes. The argument order counts: std::min and std::max
                // return their first argument when neither compares smaller, as with -0 and +0 or
                // with NaN, so swapping them could change the bits.
                e[2 * a] = i == 0 ? lo[a] : std::min(e[2 * a], lo[a]);
                e[2 * a + 1] = i == 0 ? lo[a] : std::max(e[2 * a + 1], lo[a]);
            }
        }
        // Interleaved like `e`: minimum at 2a and maximum at 2a + 1 for axis a.
        const float got[6] = {b.m_minX, b.m_maxX, b.m_minY, b.m_maxY, b.m_minZ, b.m_maxZ};
        // memcmp tells -0 from +0 and accepts NaNs with equal bits; a comparison with == would do
        // neither.
        EXPECT_EQ(std::memcmp(got, e, sizeof e), 0);
    }
}

TEST(BoundingVolume, SettersChangeOnlyTheLocalBox)
{
    klBoundingVolume v;
    v.setCenter(1, 2, 3);
    v.setWidth(4);
    v.setHeight(5);
    v.setDepth(6);
    expectPoint(v.m_box.m_localCenter, 1, 2, 3);
    EXPECT_EQ(v.m_box.m_width, 4.0f);
    EXPECT_EQ(v.m_box.m_height, 5.0f);
    EXPECT_EQ(v.m_box.m_depth, 6.0f);
    v.setRadius(2);
    // The radius is kept as given, without the factor 1.414 that an update applies. The box
    // becomes a cube of side 2 * 2 = 4, replacing the sizes 4, 5, 6 set above.
    EXPECT_EQ(v.m_sphere.m_radius, 2.0f);
    EXPECT_EQ(v.m_box.m_width, 4.0f);
    EXPECT_EQ(v.m_box.m_height, 4.0f);
    EXPECT_EQ(v.m_box.m_depth, 4.0f);
    // Nothing absolute has moved.
    expectExtremes(v.m_box, {1e9f, -1e9f, 1e9f, -1e9f, 1e9f, -1e9f});
    expectPoint(v.m_box.m_absoluteCenter, 0, 0, 0);
}

TEST(BoundingVolume, SetAroundACentreWithARadius)
{
    klBoundingVolume v;
    const klVector4 c(1, 2, 3, 1);
    v.set(&c, 2.0f);
    // A cube of side 4 about the centre; the sphere recomputed from it is 1.414 r.
    expectExtremes(v.m_box, {-1, 3, 0, 4, 1, 5});
    EXPECT_NEAR(v.m_sphere.m_radius, 1.414f * 2, kEps);
    expectPoint(v.m_sphere.m_absoluteCenter, 1, 2, 3);
}

TEST(BoundingVolume, MergeWidensTheLocalBoxUntilTheNextUpdate)
{
    klBoundingVolume a = boxAt(0, 0, 0, 2, 2, 2);
    const klBoundingVolume b = boxAt(5, 1, -2, 2, 4, 2);
    const float radiusBefore = a.m_sphere.m_radius;
    a.merge(&b);
    // a spans -1 to 1 on each axis; b spans 4 to 6, -1 to 3 and -3 to -1. The union in x is -1 to
    // 6, so the width is 7 and the centre 2.5.
    expectExtremes(a.m_box, {-1, 6, -1, 3, -3, 1});
    EXPECT_NEAR(a.m_box.m_width, 7, kEps);
    EXPECT_NEAR(a.m_box.m_height, 4, kEps);
    EXPECT_NEAR(a.m_box.m_depth, 4, kEps);
    expectPoint(a.m_box.m_localCenter, 2.5f, 1, -1);
    EXPECT_NEAR(a.m_box.m_absoluteWidth, 2, kEps); // absolute values wait for update
    EXPECT_EQ(a.m_sphere.m_radius, radiusBefore);
    // Needed after a merge before the absolute sizes and centre can be used.
    a.update(nullptr);
    EXPECT_NEAR(a.m_box.m_absoluteWidth, 7, kEps);
    expectPoint(a.m_box.m_absoluteCenter, 2.5f, 1, -1);

    // A reset volume takes the other's extent whole: the way a union of several is built.
    klBoundingVolume u;
    // Works because the empty extremes are 1e9 and -1e9: any ordinary minimum is smaller and any
    // ordinary maximum larger, so b's values win. The null merge after it changes nothing.
    u.merge(&b);
    u.merge(nullptr);
    expectExtremes(u.m_box, {4, 6, -1, 3, -3, -1});
    expectPoint(u.m_box.m_localCenter, 5, 1, -2);
}

TEST(BoundingVolume, CubeTakesTheLargestSideAboutTheAbsoluteCentre)
{
    klBoundingVolume v = boxAt(1, 1, 1, 2, 4, 6);
    v.update(&kTranslate10X);
    // The absolute centre, moved to x = 11, becomes the local one, and the largest side, 6,
    // becomes all three: x runs 11 - 3 = 8 to 14. The translation is now part of the local box, so
    // updating through the same matrix again would move the centre to 21.
    v.cube();
    expectPoint(v.m_box.m_localCenter, 11, 1, 1);
    EXPECT_EQ(v.m_box.m_width, 6.0f);
    EXPECT_EQ(v.m_box.m_height, 6.0f);
    EXPECT_EQ(v.m_box.m_depth, 6.0f);
    expectExtremes(v.m_box, {8, 14, -2, 4, -2, 4});
}

TEST(BoundingVolume, CopyTakesTheWholeVolume)
{
    klBoundingVolume a = boxAt(1, 2, 3, 2, 2, 2);
    a.update(&kRotate90Z);
    a.setColor(0.25f, 0.5f, 0.75f);
    klBoundingVolume b;
    b.copy(&a);
    b.copy(nullptr);
    // Compares every byte of the object, so fields that no other check names are covered too. It
    // also shows that the null copy left b alone.
    EXPECT_EQ(std::memcmp(&b, &a, sizeof a), 0);
}

TEST(BoundingVolume, Collisions)
{
    const klBoundingVolume unit = boxAt(0, 0, 0, 2, 2, 2); // -1 .. 1 on each axis, radius 1.414
    const struct {
        const char* name;
        klBoundingVolume other;
        int expected;
    } boxes[] = {
        {"overlapping", boxAt(1, 1, 1, 2, 2, 2), 1},
        {"inside", boxAt(0, 0, 0, 0.5f, 0.5f, 0.5f), 1},
        {"sharing a face", boxAt(2, 0, 0, 2, 2, 2), 1},
        {"sharing an edge", boxAt(2, 2, 0, 2, 2, 2), 1},
        {"apart on x", boxAt(2.01f, 0, 0, 2, 2, 2), 0},
        {"apart on y only", boxAt(0, -3, 0, 2, 2, 2), 0},
        {"apart on z only", boxAt(0, 0, 2.5f, 2, 2, 2), 0},
    };
    for (const auto& [name, other, expected] : boxes) {
        SCOPED_TRACE(name);
        // Touching counts as a collision between boxes: a box of width 2 centred at x = 2 starts
        // at 1, where unit ends. At 2.01 it starts at 1.01 and is apart. Asking both ways shows
        // that the result is symmetric.
        EXPECT_EQ(unit.checkBBCollision(&other.m_box), expected);
        EXPECT_EQ(other.checkBBCollision(&unit.m_box), expected);
    }
    // The cast chooses the box overload; a bare nullptr would fit the point overload as well.
    EXPECT_EQ(unit.checkBBCollision(static_cast<const klAxisAlignedBoundingBox*>(nullptr)), 0);

    const struct {
        klVector4 p;
        int inBox, inSphere;
    } points[] = {
        {{0, 0, 0, 1}, 1, 1},
        {{0.99f, -0.5f, 0.5f, 1}, 1, 1},
        {{1, 0, 0, 1}, 0, 1}, // on a face of the box, inside the sphere
        {{0, 0, -1, 1}, 0, 1},
        {{1.2f, 0, 0, 1}, 0, 1},
        {{1.414f, 0, 0, 1}, 0, 0}, // on the sphere
        {{0.9f, 0.9f, 0.9f, 1}, 1, 0}, // the box's corners reach beyond the sphere
        {{3, 0, 0, 1}, 0, 0},
    };
    // Points are held to a stricter rule than boxes: on a face or on the sphere is outside. The
    // point (0.9, 0.9, 0.9) is about 1.559 from the centre, beyond the radius of 1.414, yet inside
    // the box.
    for (const auto& [p, inBox, inSphere] : points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y << ", " << p.z);
        EXPECT_EQ(unit.checkBBCollision(&p), inBox);
        EXPECT_EQ(unit.checkBSCollision(&p), inSphere);
    }

    // Spheres whose centres are exactly the sum of the radii apart only touch.
    klBoundingVolume a, b;
    // The sphere fields are set directly, with no update that would recompute them; a's centre
    // stays at the origin.
    a.m_sphere.m_radius = 1.0f;
    b.m_sphere.m_radius = 2.0f;
    b.m_sphere.m_absoluteCenter.set(0, 3, 0, 1);
    // The distance 3 equals 1 + 2 and gives no collision, while 2.999 below does. Spheres that
    // touch are therefore treated differently from boxes that touch.
    EXPECT_EQ(a.checkBSCollision(&b.m_sphere), 0);
    b.m_sphere.m_absoluteCenter.set(0, 2.999f, 0, 1);
    EXPECT_EQ(a.checkBSCollision(&b.m_sphere), 1);
    EXPECT_EQ(a.checkBSCollision(static_cast<const klBoundingSphere*>(nullptr)), 0);
}
