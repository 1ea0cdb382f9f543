/*
 * Tests klTripod, a node that keeps a position, orientation and scale relative to an optional
 * parent and derives absolute values and matrices from them. Setters mark the node as touched, and
 * the refreshing getters or update() then rebuild the derived state, while other accessors return
 * what was last built. A parent does not notify its children, so tests that move a parent after
 * reading a child call _touch() on the child. Expected results are mostly worked out apart from
 * the node, from quaternion products or by carrying a point through the factors one by one. The
 * direction tests also rely on a remembered direction that nodes share.
 */
#include "math/math_test_support.h"

#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/math/kl_tripod.h>

#include <support/file_text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using mathtest::isIdentity;
using mathtest::matrixNear;
using mathtest::sameRotation;
using mathtest::vectorNear;

namespace {

// Expected orientations are composed from these quaternions. In a product the right factor acts
// first, so turn(b) * turn(a) means a, then b.
klQuaternion turn(float degrees, float x, float y, float z)
{
    klQuaternion q;
    q.axisAngleToQuaternion(degrees, x, y, z);
    return q;
}

// A point carried through the factors of an ordering one step at a time, rightmost first,
// without building any matrix.
klVector4 throughFactors(const char* factors, const klVector4& p, const klVector4& position,
    const klQuaternion& orientation, const klVector4& scale)
{
    // For "TRS" the loop runs S, R, T. With scale 2, a 90 degree turn about y and position (10, 0,
    // 0), the point (1, 0, 0) becomes (2, 0, 0), then (0, 0, -2), then (10, 0, -2).
    klVector4 v = p;
    // The length is cast to int before the subtraction. In an unsigned type i >= 0 would hold for
    // every i, and the loop would run past the front of the string.
    for (int i = int(std::strlen(factors)) - 1; i >= 0; --i) {
        switch (factors[i]) {
        case 'T':
            v = v + position;
            break;
        case 'R':
            v = orientation * v;
            break;
        default:
            // Any letter other than T and R lands here, so a typing error in a factor string would
            // count as a scale.
            v.set(v.x * scale.x, v.y * scale.y, v.z * scale.z, 1);
            break;
        }
    }
    return v;
}

// The largest element: the scale of a matrix's rounding error.
double size(const klMatrix4& m)
{
    // Starting at 1 keeps a tolerance multiplied by this value from falling below its base, even
    // for a matrix whose elements are all small.
    double largest = 1;
    for (float e : m.m)
        largest = std::max(largest, double(std::fabs(e)));
    return largest;
}

// Axes that are not wanted are passed as null. The tests call this straight after setDirection or
// updateDirection with no update() between, so the getter itself has to bring the orientation up
// to date.
klVector4 absoluteZ(klTripod& node)
{
    klVector4 z;
    node.getAbsoluteAxes(nullptr, nullptr, &z);
    return z;
}

} // namespace

TEST(Tripod, Defaults)
{
    klTripod node;
    EXPECT_EQ(node.getParent(), nullptr);
    EXPECT_EQ(node.getTransformationOrdering(), KL_TRIPOD_ORDER_TRS);
    EXPECT_EQ(node.getInheritScaleState(), 1);
    // A new node already counts as touched, before any setter has run.
    EXPECT_EQ(node._isTouched(), 1);
    EXPECT_TRUE(vectorNear(*node.getRelativePosition(), 0, 0, 0, 0));
    EXPECT_TRUE(vectorNear(*node.getRelativeScale(), 1, 1, 1, 0));
    EXPECT_TRUE(sameRotation(*node.getRelativeOrientation(), klQuaternion(), 0));
    EXPECT_TRUE(isIdentity(*node.getAbsoluteTransform(), 0));
    EXPECT_TRUE(isIdentity(*node.getAbsoluteInverseTransform(), 0));
    EXPECT_TRUE(isIdentity(*node.getEffectMatrix(), 0));
}

TEST(Tripod, DerivedValuesFollowTheParent)
{
    klTripod parent;
    parent.setRelativePosition(10, 0, 0);
    // A yaw of 90 turns x onto -z, so the child's offset (1, 0, 0) becomes (0, 0, -1), and adding
    // the parent's position gives (10, 0, -1).
    parent.yaw(90, KL_TRIPOD_SPACE_PARENT);
    klTripod child;
    child.setParent(&parent);
    child.setRelativePosition(1, 0, 0);
    EXPECT_TRUE(vectorNear(*child._getDerivedPosition(), 10, 0, -1, 1e-6));

    // The parent's scale reaches the position always and the scale while inherited.
    parent.setRelativeScale(2, 3, 4);
    // The derived values were read above and are now cached, so the child has to be touched to
    // notice the parent's new scale. Its offset then becomes (1*2, 0, 0), turned to (0, 0, -2),
    // and its scale (1*2, 1*3, 5*4).
    child._touch();
    child.setRelativeScale(1, 1, 5);
    EXPECT_TRUE(vectorNear(*child._getDerivedPosition(), 10, 0, -2, 1e-6));
    EXPECT_TRUE(vectorNear(*child._getDerivedScale(), 2, 3, 20, 1e-6));
    child.setInheritScaleState(0);
    EXPECT_TRUE(vectorNear(*child._getDerivedScale(), 1, 1, 5, 0));
    EXPECT_TRUE(sameRotation(*child._getDerivedOrientation(), turn(90, 0, 1, 0), 1e-6));

    // A child is not told that its parent moved until it is touched.
    parent.setRelativePosition(20, 0, 0);
    EXPECT_TRUE(vectorNear(*child._getDerivedPosition(), 10, 0, -2, 1e-6));
    child._touch();
    // Still -2 and not -1 although scale inheritance is now off: the switch affects the derived
    // scale only, while the parent's scale of 2 goes on stretching the child's offset.
    EXPECT_TRUE(vectorNear(*child._getDerivedPosition(), 20, 0, -2, 1e-6));
    EXPECT_TRUE(vectorNear(*child.getAbsolutePosition(), 20, 0, -2, 1e-6));

    // Taking the node off its parent is a change of its own.
    child.setParent(nullptr);
    EXPECT_TRUE(vectorNear(*child._getDerivedPosition(), 1, 0, 0, 0));
}

TEST(Tripod, EveryOrderingBuildsItsProductAndItsExactInverse)
{
    // The table holds the six orders of T, R and S and the two products without S. A new ordering
    // needs a row here with its factors written left to right as in the matrix product.
    const struct {
        int ordering;
        const char* factors;
    } orderings[] = {
        {KL_TRIPOD_ORDER_TRS, "TRS"},
        {KL_TRIPOD_ORDER_RTS, "RTS"},
        {KL_TRIPOD_ORDER_STR, "STR"},
        {KL_TRIPOD_ORDER_TSR, "TSR"},
        {KL_TRIPOD_ORDER_SRT, "SRT"},
        {KL_TRIPOD_ORDER_RST, "RST"},
        {KL_TRIPOD_ORDER_RT, "RT"},
        {KL_TRIPOD_ORDER_TR, "TR"},
    };
    // One generator serves all orderings, so adding or moving a row in the table changes the
    // values that later rows are tried with.
    mathtest::Random random(17);
    for (const auto& o : orderings) {
        SCOPED_TRACE(o.factors);
        for (int round = 0; round < 20; ++round) {
            // A chain of three nodes, each somewhere, turned and scaled (also negatively).
            klTripod chain[3];
            // Nothing is read from the chain until all three nodes are set up, so no derived value
            // is cached too early and no _touch() is needed.
            for (int i = 0; i < 3; ++i) {
                klTripod& node = chain[i];
                if (i > 0)
                    node.setParent(&chain[i - 1]);
                node.setTransformationOrdering(o.ordering);
                // C++ leaves the evaluation order of function arguments open, so which draw
                // becomes x, y or z can differ between compilers. The checks must hold for
                // whatever values result.
                node.setRelativePosition(random.uniform(-5, 5), random.uniform(-5, 5), random.uniform(-5, 5));
                const auto axis = random.axis();
                node.setRelativeOrientation(
                    random.uniform(-180, 180), float(axis.x), float(axis.y), float(axis.z));
                // About one node in five gets a negative x scale and so mirrors. The magnitudes
                // stay at 0.3 or more, which keeps each matrix invertible.
                const float sign = random.uniform(0, 1) < 0.2f ? -1.0f : 1.0f;
                node.setRelativeScale(
                    sign * random.uniform(0.3f, 3), random.uniform(0.3f, 3), random.uniform(0.3f, 3));
            }
            klTripod& leaf = chain[2];
            const klMatrix4 absolute = *leaf.getAbsoluteTransform();
            const klMatrix4 inverse = *leaf.getAbsoluteInverseTransform();
            // The rounding error of a product grows with the elements of both factors, so the
            // tolerance does too: largest elements of 15 and 3 allow 1e-6 * 15 * 3 = 4.5e-5.
            EXPECT_TRUE(isIdentity(inverse * absolute, 1e-6 * size(absolute) * size(inverse)));
            const klMatrix4& relative = *leaf.getRelativeTransform();
            const klMatrix4& relativeInverse = *leaf.getRelativeInverseTransform();
            EXPECT_TRUE(
                isIdentity(relativeInverse * relative, 1e-6 * size(relative) * size(relativeInverse)));

            // The w of 1 lets the translation column take part in the matrix products below.
            const klVector4 p(random.uniform(-2, 2), random.uniform(-2, 2), random.uniform(-2, 2), 1);
            // The absolute matrix is the node's ordering applied to its derived position,
            // orientation and scale, not a product of the parents' matrices, so one pass through
            // the factors predicts it. These three accessors do not refresh, so they must come
            // after getAbsoluteTransform(), which does.
            const klVector4 expected = throughFactors(o.factors, p, *leaf.getAbsolutePosition(),
                *leaf.getAbsoluteOrientation(), *leaf.getAbsoluteScale());
            // The tolerance is ten times that of the relative check, as the values are larger: the
            // scales of three levels multiply, up to 27, and stretch the positions along the
            // chain.
            EXPECT_TRUE(vectorNear(absolute * p, expected.x, expected.y, expected.z, 1e-3));
            const klVector4 local = throughFactors(o.factors, p, *leaf.getRelativePosition(),
                *leaf.getRelativeOrientation(), *leaf.getRelativeScale());
            EXPECT_TRUE(vectorNear(relative * p, local.x, local.y, local.z, 1e-4));
        }
    }

    // Without a scale factor the scale has no effect; unknown orderings give the identity.
    klTripod node;
    node.setRelativePosition(1, 2, 3);
    node.setRelativeScale(5, 5, 5);
    node.setTransformationOrdering(KL_TRIPOD_ORDER_RT);
    // The point is only moved: (1, 0, 0) + (1, 2, 3) = (2, 2, 3). Had the scale of 5 counted, x
    // would be 6.
    const klVector4 moved = *node.getAbsoluteTransform() * klVector4(1, 0, 0, 1);
    EXPECT_TRUE(vectorNear(moved, 2, 2, 3, 1e-6));
    // Position and scale still hold the values set above, so an exact identity shows that an
    // unknown ordering uses neither of them.
    for (int unknown : {0, 9, -1}) {
        node.setTransformationOrdering(unknown);
        EXPECT_TRUE(isIdentity(*node.getAbsoluteTransform(), 0));
        EXPECT_TRUE(isIdentity(*node.getAbsoluteInverseTransform(), 0));
    }
}

TEST(Tripod, TranslateInEachSpace)
{
    klTripod parent;
    parent.pitch(90, KL_TRIPOD_SPACE_PARENT); // the parent's y axis points along world +z
    // Each case moves by (0, 0, 1) and lists the relative position expected afterwards. In local
    // space the node's yaw turns z onto x. In world space the inverse of the parent's pitch turns
    // z onto y, the parent axis that points along world z.
    const struct {
        const char* space;
        int code;
        float x, y, z;
    } cases[] = {
        {"parent: as given", KL_TRIPOD_SPACE_PARENT, 0, 0, 1},
        {"local: along the node's own z, yawed onto x", KL_TRIPOD_SPACE_LOCAL, 1, 0, 0},
        {"world: back through the parent's turn", KL_TRIPOD_SPACE_WORLD, 0, 1, 0},
        {"unknown: no move", 7, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.space);
        klTripod node;
        node.setParent(&parent);
        node.yaw(90, KL_TRIPOD_SPACE_PARENT);
        node.setRelativePosition(0, 0, 0);
        // A copy, because the getter returns a pointer and translate() changes the position. The
        // value is needed later to check that the node remembers where it was before the move.
        const klVector4 before = *node.getRelativePosition();
        node.translate(0, 0, 1, c.code);
        EXPECT_TRUE(vectorNear(*node.getRelativePosition(), c.x, c.y, c.z, 1e-6));
        EXPECT_TRUE(vectorNear(*node.getOldRelativePosition(), before.x, before.y, before.z, 0));
        EXPECT_EQ(node._isTouched(), 1);
    }

    // In world space the absolute position moves by exactly the world vector.
    klTripod node;
    node.setParent(&parent);
    node.setRelativePosition(3, 1, 2);
    const klVector4 start = *node._getDerivedPosition();
    const klVector4 step(1, 2, 3, 1);
    // The parent's turn is undone before the step is added: world (1, 2, 3) is (1, 3, -2) in the
    // parent's axes, and the parent's pitch of 90 turns that back into (1, 2, 3).
    node.movePosition(&step, KL_TRIPOD_SPACE_WORLD);
    EXPECT_TRUE(vectorNear(*node._getDerivedPosition(), start.x + 1, start.y + 2, start.z + 3, 1e-5));

    // Along the facing direction.
    klTripod walker;
    walker.yaw(90, KL_TRIPOD_SPACE_PARENT);
    // The facing direction is the node's own z axis, which the yaw has turned onto x, so a
    // distance of 2 ends at (2, 0, 0).
    walker.movePositionAlongDirection(2, KL_TRIPOD_SPACE_PARENT);
    EXPECT_TRUE(vectorNear(*walker.getRelativePosition(), 2, 0, 0, 1e-6));
}

TEST(Tripod, RotateInEachSpace)
{
    klTripod parent;
    parent.setRelativeOrientation(40, 1, 0, 0);
    const klQuaternion start = turn(30, 0, 0, 1);
    const klQuaternion q = turn(25, 0, 1, 0);
    const klQuaternion parentTurn = turn(40, 1, 0, 0);
    // A turn in parent space goes on the left of the old orientation, a local one on the right.
    // For world space, with P the parent's turn, the absolute orientation P * relative must become
    // q * P * start, and solving for relative gives P inverse * q * P * start.
    const struct {
        const char* space;
        int code;
        klQuaternion relative;
    } cases[] = {
        {"parent", KL_TRIPOD_SPACE_PARENT, q * start},
        {"local", KL_TRIPOD_SPACE_LOCAL, start * q},
        // The absolute orientation turns by q about the world axis.
        {"world", KL_TRIPOD_SPACE_WORLD, parentTurn.getInverse() * q * parentTurn * start},
        {"unknown", 0, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.space);
        klTripod node;
        node.setParent(&parent);
        node.setRelativeOrientation(&start);
        node.rotate(&q, c.code);
        EXPECT_TRUE(sameRotation(*node.getRelativeOrientation(), c.relative, 1e-6));
    }
    klTripod node;
    node.setParent(&parent);
    node.setRelativeOrientation(&start);
    // Copied before the rotation, since the same getter is called again afterwards for the turned
    // orientation.
    const klQuaternion absolute = *node._getDerivedOrientation();
    node.rotate(25, 0, 1, 0, KL_TRIPOD_SPACE_WORLD);
    EXPECT_TRUE(sameRotation(*node._getDerivedOrientation(), q * absolute, 1e-6));
}

TEST(Tripod, AccumulatedAnglesAndInitialOffsets)
{
    klTripod node;
    // The three angles are plain sums per axis, whatever space the turn was made in: 30 + 30 gives
    // a pitch of 60. They do not describe the orientation that results from mixed turns.
    node.pitch(30, KL_TRIPOD_SPACE_PARENT);
    node.pitch(30, KL_TRIPOD_SPACE_PARENT);
    node.yaw(-10, KL_TRIPOD_SPACE_LOCAL);
    node.roll(5, KL_TRIPOD_SPACE_WORLD);
    EXPECT_FLOAT_EQ(node.getPitchAngle(), 60);
    EXPECT_FLOAT_EQ(node.getYawAngle(), -10);
    EXPECT_FLOAT_EQ(node.getRollAngle(), 5);
    node.setPitchYawRollAngles(1, 2, 3);
    EXPECT_FLOAT_EQ(node.getYawAngle(), 2);

    node.setInitPositionOffset(1, 2, 3);
    node.setInitOrientationOffset(10, 20, 30);
    node.setInitScaleOffset(2, 2, 2);
    // The offsets replace both the angles and the orientation. Had the earlier turns survived, the
    // orientation below could not equal the product of the three offset turns alone.
    node.initOrientation();
    EXPECT_FLOAT_EQ(node.getPitchAngle(), 10);
    EXPECT_FLOAT_EQ(node.getYawAngle(), 20);
    EXPECT_FLOAT_EQ(node.getRollAngle(), 30);
    // Pitch, then yaw, then roll, each in parent space.
    EXPECT_TRUE(sameRotation(
        *node.getRelativeOrientation(), turn(30, 0, 0, 1) * turn(20, 0, 1, 0) * turn(10, 1, 0, 0), 1e-6));
    EXPECT_TRUE(vectorNear(*node.getRelativePosition(), 0, 0, 0, 0)); // until init

    // The effect matrix and the ordering are given values other than their defaults, so that the
    // checks after init() can tell whether it resets them.
    klMatrix4 effect;
    effect.createScaleMatrix(3, 3, 3);
    node.setEffectMatrix(&effect);
    node.setTransformationOrdering(KL_TRIPOD_ORDER_SRT);
    node.init();
    EXPECT_TRUE(vectorNear(*node.getRelativePosition(), 1, 2, 3, 0));
    EXPECT_TRUE(vectorNear(*node.getRelativeScale(), 2, 2, 2, 0));
    EXPECT_EQ(node.getTransformationOrdering(), KL_TRIPOD_ORDER_TRS);
    EXPECT_TRUE(isIdentity(*node.getEffectMatrix(), 0));
}

TEST(Tripod, ScaleIsAComponentProduct)
{
    klTripod node;
    node.setRelativeScale(2, 3, 4);
    const klVector4 factor(0.5f, 2, -1, 3);
    // The result is (2*0.5, 3*2, 4*-1) = (1, 6, -4), and w is multiplied as well, 1 by 3. The
    // second argument has no influence on the product.
    node.scale(&factor, 12345);
    const klVector4 s = *node.getRelativeScale();
    EXPECT_TRUE(vectorNear(s, 1, 6, -4, 0));
    EXPECT_EQ(s.w, 3);
}

TEST(Tripod, SetDirectionTurnsTheAbsoluteZAxis)
{
    mathtest::Random random(23);
    for (int i = 0; i < 50; ++i) {
        klTripod node;
        const auto axis = random.axis();
        node.setRelativeOrientation(random.uniform(-180, 180), float(axis.x), float(axis.y), float(axis.z));
        klVector4 target(random.uniform(-3, 3), random.uniform(-3, 3), random.uniform(-3, 3), 1);
        // The target goes in with its random length and is normalised only afterwards for the
        // comparison, so setDirection() has to cope with lengths other than 1.
        node.setDirection(&target);
        target.normalize();
        EXPECT_TRUE(vectorNear(absoluteZ(node), target.x, target.y, target.z, 1e-4));
    }
    // Straight behind: a half turn, not a NaN orientation.
    klTripod node;
    // The cross product of z and -z is zero and so gives no axis to turn about. Any perpendicular
    // axis would do, which is why only the resulting z axis is checked and not the whole
    // orientation.
    node.setDirection(0, 0, -1);
    EXPECT_TRUE(vectorNear(absoluteZ(node), 0, 0, -1, 1e-6));
}

TEST(Tripod, DirectionFromAZeroVectorIsTheLastOneAcceptedByAnyNode)
{
    klTripod leader, follower;
    // The remembered direction belongs to no single node and outlives them, so the test sets one
    // itself before relying on it. The follower has never been given a usable direction of its
    // own.
    leader.setDirection(2, 0, 0);
    follower.setDirection(0, 0, 0);
    EXPECT_TRUE(vectorNear(absoluteZ(follower), 1, 0, 0, 1e-6));
    // 0.0009 squared is 8.1e-7, just under the limit, so the vector is treated like a zero one.
    const klVector4 tiny(0, 0.0009f, 0, 1); // squared length below 1e-6
    follower.setDirection(&tiny);
    EXPECT_TRUE(vectorNear(absoluteZ(follower), 1, 0, 0, 1e-6));

    // updateDirection divides the last move by dt, 0 standing for 0.001: a move of 1e-4 then
    // counts as a direction, while over a whole second it is too short and the last one holds.
    klTripod mover;
    // The move is the current position minus the old one, and each call shifts the current
    // position into the old. Two calls therefore fix the move at (0, 1e-4, 0).
    mover.setRelativePosition(0, 0, 0);
    mover.setRelativePosition(0, 1e-4f, 0);
    // Divided by 1 the move has a squared length of 1e-8, below 1e-6, so the leader's x direction
    // is used again.
    mover.updateDirection(1);
    EXPECT_TRUE(vectorNear(absoluteZ(mover), 1, 0, 0, 1e-6));
    // Both positions are set again, because the previous pair left 1e-4 as the current position
    // and repeating only the second call would make the move zero.
    mover.setRelativePosition(0, 0, 0);
    mover.setRelativePosition(0, 1e-4f, 0);
    // 1e-4 / 0.001 = 0.1, whose squared length of 0.01 is well above the limit, so the node turns
    // to y.
    mover.updateDirection(0);
    EXPECT_TRUE(vectorNear(absoluteZ(mover), 0, 1, 0, 1e-6));
}

TEST(Tripod, EffectMatrixIsAppliedOncePerRebuild)
{
    klTripod node;
    node.setRelativePosition(1, 2, 3);
    klMatrix4 effect;
    effect.createScaleMatrix(2, 2, 2);
    node.setEffectMatrix(&effect);
    // The first update builds the matrix and multiplies the effect in. If the second did so again,
    // the scale on the diagonal would be 4 and not 2.
    node.update(nullptr);
    node.update(nullptr);
    klMatrix4 expected;
    expected.createTranslationMatrix(1, 2, 3);
    expected *= effect;
    EXPECT_TRUE(matrixNear(*node.getAbsoluteTransformationMatrix(), expected, 1e-6));
    // Without a change the matrix is not built again, so it keeps the effect.
    EXPECT_TRUE(matrixNear(*node.getAbsoluteTransform(), expected, 1e-6));

    // Off again: the next update builds the plain matrix.
    node.useEffectMatrix(0);
    node.update(nullptr);
    expected.createTranslationMatrix(1, 2, 3);
    EXPECT_TRUE(matrixNear(*node.getAbsoluteTransformationMatrix(), expected, 1e-6));

    // The renderers' accessor does not refresh; update does.
    node.setRelativePosition(5, 0, 0);
    EXPECT_TRUE(matrixNear(*node.getAbsoluteTransformationMatrix(), expected, 0));
    node.update(nullptr);
    // Elements 12, 13 and 14 hold the translation, so this is the new x position.
    EXPECT_EQ(node.getAbsoluteTransformationMatrix()->m[12], 5);
    node.initEffectMatrix();
    EXPECT_TRUE(isIdentity(*node.getEffectMatrix(), 0));
}

TEST(Tripod, RelativeAndAbsoluteMatricesSetDirectly)
{
    klMatrix4 m;
    m.createRotateAxisMatrix(50, 1, 2, 3);
    m.m[12] = 4;
    m.m[13] = 5;
    m.m[14] = 6;
    klTripod node;
    // A scale other than 1, to show that setting the matrix replaces the scale as well as the
    // position and orientation.
    node.setRelativeScale(7, 7, 7);
    node.setRelativeTransformationMatrix(&m);
    EXPECT_TRUE(node.getRelativeTransformationMatrix()->operator==(m));
    EXPECT_TRUE(vectorNear(*node.getRelativePosition(), 4, 5, 6, 0));
    EXPECT_TRUE(vectorNear(*node.getRelativeScale(), 1, 1, 1, 0));
    EXPECT_TRUE(matrixNear(*node.getRelativeTransform(), m, 1e-6));
    node.setRelativeTransformationMatrix(nullptr);
    EXPECT_TRUE(vectorNear(*node.getRelativePosition(), 4, 5, 6, 0));

    // Under a turned, scaled parent the node lands where the absolute matrix says.
    klTripod parent;
    parent.setRelativePosition(-3, 1, 2);
    parent.setRelativeOrientation(70, 0, 1, 1);
    parent.setRelativeScale(2, 0.5f, 3);
    klTripod child;
    child.setParent(&parent);
    klMatrix4 wanted(m);
    wanted.scale(1.5f, 2, 0.5f);
    // The relative values have to be solved from the parent's: update() multiplies by the parent's
    // scale again, so the child's own scale must become (1.5/2, 2/0.5, 0.5/3), about (0.75, 4,
    // 0.167). The parts are derived separately, so the parent's uneven scale brings no shear into
    // the result.
    child.setAbsoluteTransformationMatrix(&wanted);
    // At once, through the accessors that do not refresh, and again once refreshed.
    EXPECT_TRUE(child.getAbsoluteTransformationMatrix()->operator==(wanted));
    EXPECT_TRUE(vectorNear(*child.getAbsolutePosition(), 4, 5, 6, 0));
    EXPECT_TRUE(vectorNear(*child.getAbsoluteScale(), 1.5f, 2, 0.5f, 1e-6));
    child.update(nullptr);
    EXPECT_TRUE(matrixNear(*child.getAbsoluteTransformationMatrix(), wanted, 1e-5));
    EXPECT_TRUE(vectorNear(*child.getAbsolutePosition(), 4, 5, 6, 1e-5));
}

TEST(Tripod, AxesCopiesAndOrientationForms)
{
    klTripod parent;
    parent.yaw(90, KL_TRIPOD_SPACE_PARENT);
    klTripod node;
    node.setParent(&parent);
    // The pitch turns the node's y onto z and its z onto -y. The parent's yaw about y leaves -y
    // where it is, so the absolute z axis is (0, -1, 0).
    node.pitch(90, KL_TRIPOD_SPACE_PARENT);
    klVector4 x, y, z;
    node.getRelativeAxes(&x, &y, nullptr);
    EXPECT_TRUE(vectorNear(y, 0, 0, 1, 1e-6));
    node.getAbsoluteAxes(nullptr, nullptr, &z);
    EXPECT_TRUE(vectorNear(z, 0, -1, 0, 1e-6));

    klTripod copy(node);
    // The copy points to the same parent object and does not duplicate it, so the parent has to
    // outlive the copy too.
    EXPECT_EQ(copy.getParent(), &parent);
    klTripod assigned;
    assigned.set(&node);
    EXPECT_TRUE(sameRotation(*assigned.getRelativeOrientation(), *node.getRelativeOrientation(), 0));

    // Axes, matrix and axis-angle forms give the same orientation; missing axes are ignored.
    klVector4 unit(1, 1, 0, 1);
    unit.normalize();
    const klQuaternion q = turn(35, unit.x, unit.y, unit.z);
    klMatrix4 r;
    q.quaternionToMatrix(&r);
    klVector4 ax, ay, az;
    q.quaternionToAxes(&ax, &ay, &az);
    const std::function<void(klTripod&)> forms[] = {
        [&](klTripod& t) { t.setRelativeOrientation(&r); },
        [&](klTripod& t) { t.setRelativeOrientation(&ax, &ay, &az); },
        [&](klTripod& t) { t.setRelativeOrientation(35, &unit); },
        [&](klTripod& t) { t.rotate(35, &unit, KL_TRIPOD_SPACE_PARENT); },
    };
    // Each form gets a fresh node, because rotate() adds to the existing orientation and matches
    // the setters only when it starts from the identity.
    for (const auto& form : forms) {
        klTripod t;
        form(t);
        EXPECT_TRUE(sameRotation(*t.getRelativeOrientation(), q, 2e-6));
    }
    klTripod t;
    t.setRelativeOrientation(&ax, &ay, nullptr);
    EXPECT_TRUE(sameRotation(*t.getRelativeOrientation(), klQuaternion(), 0));
}

TEST(Tripod, DumpCoreMatricesLogsTheThreeFactors)
{
    klTraceManager::getInstance()->_startup();
    klTripod parent;
    parent.setRelativePosition(1, 0, 0);
    klTripod node;
    node.setParent(&parent);
    node.setRelativePosition(0, 2, 0);
    node.setRelativeScale(3, 3, 3);
    node.dumpCoreMatrices();
    // The clock times in the log differ from run to run, so they are masked before the text is
    // searched.
    const std::string log = maskLogTimes(readFileText("Kelvane_0001.log"));
    const std::size_t t = log.find("klTripod::dumpCoreMatrices(): dump translation matrix:#\n");
    const std::size_t r = log.find("klTripod::dumpCoreMatrices(): dump rotation matrix:#\n");
    const std::size_t s = log.find("klTripod::dumpCoreMatrices(): dump scale matrix:#\n");
    // These stop the test on failure, since the positions found are used below as starting points
    // for further searches.
    ASSERT_NE(t, std::string::npos);
    ASSERT_NE(r, std::string::npos);
    ASSERT_NE(s, std::string::npos);
    EXPECT_LT(t, r);
    EXPECT_LT(r, s);
    // Each is followed by its matrix, from the derived values.
    EXPECT_NE(
        log.find("klMatrix4::dump() |m0=1.0000\tm4=0.0000\tm8=0.0000\tm12=1.0000\t|", t), std::string::npos);
    // The x of 1 comes from the parent and the y of 2 from the node, so the derived position is
    // logged. The search does not end at the next heading, but the rotation and scale matrices
    // have zeros in this column and cannot match.
    EXPECT_NE(
        log.find("klMatrix4::dump() |m1=0.0000\tm5=1.0000\tm9=0.0000\tm13=2.0000\t|", t), std::string::npos);
    EXPECT_NE(
        log.find("klMatrix4::dump() |m0=3.0000\tm4=0.0000\tm8=0.0000\tm12=0.0000\t|", s), std::string::npos);
    // Position 0 means that nothing was logged ahead of the dump.
    EXPECT_EQ(log.find("<->[NORMAL]#TIME#klTripod::dumpCoreMatrices(): dump translation matrix:#"), 0u);
}
