/*
 * Tests a curve of keys joined by cubic segments. Each added key brings one handle, from which the
 * other is mirrored, and computeCurve fills a single array with (keys - 1) * precision samples.
 * Values are read back by integer index or by a float parameter from 0 to 1. The float form first
 * recomputes a stale curve, the integer form reads only what is stored, and the argument's type
 * alone picks between them. Key changes made through the curve's add and delete calls mark it
 * stale, while edits made directly on a key do not.
 */
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/curves/kl_bezier_curve.h>

#include <objects/curves/bezier_curve_fixture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using curvetest::bezier;
using curvetest::near;
using curvetest::Point;
using curvetest::toPoint;

// The tangent is a point in space, not an offset from the position.
struct KeySpec {
    klVector4 position;
    klVector4 tangent;
};

// Three keys with handles given as outgoing (tangent index 0).
const KeySpec kThreeKeys[3] = {
    {{0, 0, 0, 1}, {2, 4, 0, 1}},
    {{10, 0, 5, 1}, {12, -3, 5, 1}},
    {{20, 6, -2, 1}, {21, 9, -4, 1}},
};

// Index 0 makes the given tangent the outgoing handle, and the incoming one is its mirror about
// the position. The second key at (10, 0, 5) with handle (12, -3, 5) thus gets (8, 3, 5) as its
// incoming handle.
void addKeys(klBezierCurve& curve, const KeySpec* keys, int count)
{
    for (int i = 0; i < count; ++i)
        curve.addKey(&keys[i].position, &keys[i].tangent, 0);
}

// The control points of segment k as the curve's keys define them, read back from the keys.
void segmentControls(const klBezierCurve& curve, int k, Point (&out)[4])
{
    // Segment k needs key k + 1 as well, so k may go no higher than the number of keys minus 2;
    // past the last key getKeyByIndex returns null.
    const klBezierCurveKey* a = curve.getKeyByIndex(k);
    const klBezierCurveKey* b = curve.getKeyByIndex(k + 1);
    out[0] = toPoint(a->position);
    out[1] = toPoint(a->tangent1);
    out[2] = toPoint(b->tangent2);
    out[3] = toPoint(b->position);
}

TEST(BezierCurve, NewCurveIsEmptyStaleAndNamedNothing)
{
    // Reading the generator uses up an id itself, so the next object gets this value plus one.
    const int before = klGlobalIdGenerator();
    klBezierCurve curve;
    EXPECT_EQ(curve.getCurveId(), before + 1);
    EXPECT_EQ(curve.getCurvePrecision(), 100);
    EXPECT_EQ(curve.getNumberOfKey(), 0);
    EXPECT_EQ(curve.getCurveNumberOfPoints(), 0);
    EXPECT_EQ(curve.getSamples(), nullptr);
    EXPECT_EQ(curve.isDirty(), 1);
    EXPECT_STREQ(curve.getName(), "");
    EXPECT_EQ(klBezierCurve(7).getCurvePrecision(), 7);
}

TEST(BezierCurve, FewerThanTwoKeysGiveNoCurve)
{
    klBezierCurve curve;
    // The key is added at the end of the body, so the first pass sees an empty curve and the
    // second a curve with one key.
    for (int keys = 0; keys < 2; ++keys) {
        SCOPED_TRACE(keys);
        klVector4 out(5, 6, 7, 8);
        EXPECT_EQ(curve.getCurveValue(0.5f, &out), 0);
        // A plain 0 is an int and selects the lookup by index, while 0.5f above selects the lookup
        // by parameter.
        EXPECT_EQ(curve.getCurveValue(0, &out), 0);
        EXPECT_TRUE(near(out, {5, 6, 7}, 0.0)) << "out is left alone";
        EXPECT_EQ(out.w, 8.0f);
        EXPECT_EQ(curve.getCurveNumberOfPoints(), 0);
        // The float lookup could not compute anything from so few keys, so the curve stays stale.
        EXPECT_EQ(curve.isDirty(), 1);
        curve.addKey(&kThreeKeys[0].position, &kThreeKeys[0].tangent, 0);
    }
}

TEST(BezierCurve, TwoKeysSampleOneSegmentWithoutItsEnd)
{
    klBezierCurve curve;
    addKeys(curve, kThreeKeys, 2);
    curve.computeCurve();
    EXPECT_EQ(curve.isDirty(), 0);
    ASSERT_EQ(curve.getCurveNumberOfPoints(), 100);
    Point controls[4];
    segmentControls(curve, 0, controls);
    // With precision 100 the samples stand at t = 0, 0.01 and so on up to 0.99. The last one is
    // still about 0.06 short of the end key in x and 0.09 in y, well outside the 1e-3 tolerance.
    for (int i = 0; i < 100; ++i) {
        klVector4 sample;
        ASSERT_EQ(curve.getCurveValue(i, &sample), 1);
        ASSERT_TRUE(near(sample, bezier(controls, i / 100.0), 1e-3)) << "sample " << i;
        EXPECT_EQ(sample.w, 1.0f);
        EXPECT_FALSE(near(sample, controls[3], 1e-3)) << "the last key is not a sample";
    }

    klVector4 out;
    ASSERT_EQ(curve.getCurveValue(0.0f, &out), 1);
    EXPECT_TRUE(near(out, controls[0], 0.0));
    ASSERT_EQ(curve.getCurveValue(1.0f, &out), 1);
    EXPECT_TRUE(near(out, bezier(controls, 0.99), 1e-4)) << "t = 1 is the last sample, one step short";
}

TEST(BezierCurve, ParameterIsQuantisedToTheSampleGridAcrossSegments)
{
    klBezierCurve curve(4);
    addKeys(curve, kThreeKeys, 3);
    // Three keys at precision 4 give 8 samples, and the index is t * 8 cut to a whole number and
    // held within 0 to 7. For example 0.13 gives 1.04 and so 1, 0.74 gives 5.92 and so 5, and 1.0
    // gives 8, which is held at 7. NaN ends up at 0.
    const struct {
        float t;
        int index;
    } cases[] = {
        {0.0f, 0},
        {0.1f, 0},
        {0.13f, 1},
        {0.49f, 3},
        {0.5f, 4},
        {0.74f, 5},
        {0.99f, 7},
        {1.0f, 7},
        {-3.0f, 0},
        {7.0f, 7},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 7},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& [t, index] : cases) {
        SCOPED_TRACE(t);
        klVector4 out(0, 0, 0, 3);
        // Nothing has called computeCurve yet, so the first pass also checks that the float form
        // computes the samples itself.
        ASSERT_EQ(curve.getCurveValue(t, &out), 1);
        ASSERT_EQ(curve.getCurveNumberOfPoints(), 8);
        Point controls[4];
        // The index splits into a segment and a step within it: index 5 is segment 1, step 1, so t
        // = 0.25 there.
        segmentControls(curve, index / 4, controls);
        EXPECT_TRUE(near(out, bezier(controls, (index % 4) / 4.0), 1e-5)) << "index " << index;
        EXPECT_EQ(out.w, 3.0f);
        klVector4 stored;
        curve.getCurveValue(index, &stored);
        EXPECT_TRUE(near(out, toPoint(stored), 1e-5));
    }
    // 0.5 * 8 is index 4, the first sample of the second segment. It is taken at t = 0, so it
    // equals the key exactly.
    klVector4 middle;
    curve.getCurveValue(0.5f, &middle);
    EXPECT_TRUE(near(middle, toPoint(kThreeKeys[1].position), 0.0))
        << "the second segment starts at the middle key";
}

TEST(BezierCurve, SegmentsTakeOutgoingAndIncomingHandles)
{
    // A key's tangent 1 shapes the segment after it, tangent 2 the one before it.
    klBezierCurve curve(10);
    addKeys(curve, kThreeKeys, 3);
    curve.computeCurve();
    ASSERT_EQ(curve.getCurveNumberOfPoints(), 20);
    const klBezierCurveKey* keys[3]
        = {curve.getKeyByIndex(0), curve.getKeyByIndex(1), curve.getKeyByIndex(2)};
    for (int k = 0; k < 2; ++k) {
        // For k = 0 the inner controls are (2, 4, 0), the outgoing handle of the first key, and
        // (8, 3, 5), the mirrored incoming handle of the second. Swapping the handles would bend
        // the segment differently.
        const Point controls[4] = {toPoint(keys[k]->position), toPoint(keys[k]->tangent1),
            toPoint(keys[k + 1]->tangent2), toPoint(keys[k + 1]->position)};
        for (int i = 0; i < 10; ++i) {
            klVector4 sample;
            curve.getCurveValue(k * 10 + i, &sample);
            EXPECT_TRUE(near(sample, bezier(controls, i / 10.0), 1e-4)) << "segment " << k << " sample " << i;
        }
    }
}

TEST(BezierCurve, HandlesAreMirroredAboutTheKey)
{
    klBezierCurve curve;
    const klVector4 origin(0, 0, 0, 1), tangent(1, 2, 3, 1);
    // addKey returns the new key's id, and getKey looks the key up by that id.
    const klBezierCurveKey* outgoing = curve.getKey(curve.addKey(&origin, &tangent, 0));
    EXPECT_TRUE(near(outgoing->tangent1, {1, 2, 3}, 0.0));
    EXPECT_TRUE(near(outgoing->tangent2, {-1, -2, -3}, 0.0));
    const klBezierCurveKey* incoming = curve.getKey(curve.addKey(&origin, &tangent, 1));
    EXPECT_TRUE(near(incoming->tangent2, {1, 2, 3}, 0.0));
    EXPECT_TRUE(near(incoming->tangent1, {-1, -2, -3}, 0.0));
    const klBezierCurveKey* other = curve.getKey(curve.addKey(&origin, &tangent, 7));
    EXPECT_TRUE(near(other->tangent2, {1, 2, 3}, 0.0)) << "any index but 0 gives the incoming handle";

    // Away from the origin the mirror is 2c - p.
    klBezierCurveKey key;
    // This key never joins the curve, so the call works on the key it is given. With c = (1, 1, 1)
    // and p = (2, 0, 1) the mirror is (0, 2, 1).
    key.position.set(1, 1, 1, 1);
    curve.computeSymetricTangent(&key, 2, 0, 1, 0);
    EXPECT_TRUE(near(key.tangent1, {2, 0, 1}, 0.0));
    EXPECT_TRUE(near(key.tangent2, {0, 2, 1}, 0.0));
    const klVector4 odd(4, 4, 4, 0.25f);
    curve.computeSymetricTangent(&key, &odd, 0);
    EXPECT_EQ(key.tangent1.w, 0.25f) << "the vector form copies all four components";
    curve.computeSymetricTangent(&key, nullptr, 0);
    curve.computeSymetricTangent(nullptr, &odd, 0);
    curve.computeSymetricTangent(nullptr, 1, 2, 3, 0);
    EXPECT_TRUE(near(key.tangent1, {4, 4, 4}, 0.0)) << "NULL arguments change nothing";
}

TEST(BezierCurve, HandingInAKeyTurnsItsTangentIntoTheIncomingHandle)
{
    klBezierCurve curve;
    // The curve keeps this very object, not a copy, and releases it later, so the test does not
    // delete it.
    auto* key = KL_TRACKED_NEW(klBezierCurveKey);
    key->position.set(1, 1, 1, 1);
    key->tangent1.set(3, 4, 5, 1);
    // A marker that must disappear: the incoming handle is overwritten with the old tangent1, and
    // tangent1 then becomes the mirror, (2 - 3, 2 - 4, 2 - 5) = (-1, -2, -3).
    key->tangent2.set(50, 50, 50, 1);
    key->userWord1 = 11;
    key->userWord2 = 22;
    const int next = klGlobalIdGenerator() + 1;
    EXPECT_EQ(curve.addKey(key), next);
    EXPECT_EQ(key->id, next);
    EXPECT_EQ(curve.getKey(next), key);
    EXPECT_TRUE(near(key->tangent2, {3, 4, 5}, 0.0));
    EXPECT_TRUE(near(key->tangent1, {-1, -2, -3}, 0.0));
    EXPECT_EQ(key->userWord1, 11);
    EXPECT_EQ(key->userWord2, 22);
}

TEST(BezierCurve, MirroringAKeyOfTheCurveLeavesTheSamplesAlone)
{
    klBezierCurve curve(4);
    addKeys(curve, kThreeKeys, 2);
    curve.computeCurve();
    klVector4 before;
    curve.getCurveValue(2, &before);
    // The call changes the key's handles but does not mark the curve stale. The float lookup below
    // would recompute if it did, and since 0.5 * 4 is index 2 it reads the same sample as before.
    curve.computeSymetricTangent(curve.getKeyByIndex(0), 100, 100, 100, 0);
    EXPECT_EQ(curve.isDirty(), 0);
    klVector4 after;
    curve.getCurveValue(0.5f, &after);
    EXPECT_TRUE(near(after, toPoint(before), 0.0)) << "not recomputed";
}

TEST(BezierCurve, IdsComeFromTheProcessSequence)
{
    const int first = klGlobalIdGenerator() + 1;
    klBezierCurve curve;
    EXPECT_EQ(curve.getCurveId(), first);
    const klVector4 p(0, 0, 0, 1);
    EXPECT_EQ(curve.addKey(&p, &p, 0), first + 1);
    EXPECT_EQ(curve.addKey(&p, &p, 0), first + 2);
    EXPECT_EQ(curve.addKey(&p, &p, 0), first + 3);
    // The curve takes the first id, the three keys the next three and the two segments first + 4
    // and first + 5. The generator call in the check then returns first + 6.
    curve.computeCurve();
    EXPECT_EQ(klGlobalIdGenerator(), first + 6) << "each segment record takes an id too";
}

TEST(BezierCurve, DeletingKeysByIdOrPosition)
{
    klBezierCurve curve(4);
    const klVector4 a(1, 2, 3, 1), b(4, 5, 6, 1), c(7, 8, 9, 1), t(0, 0, 0, 1);
    const int idA = curve.addKey(&a, &t, 0);
    const int idB = curve.addKey(&b, &t, 0);
    // A second key at the same position, so that deleting by position has two candidates.
    const int idB2 = curve.addKey(&b, &t, 0);
    const int idC = curve.addKey(&c, &t, 0);
    curve.computeCurve();

    curve.delKey(-12345);
    // A difference of 0.0001 in z alone is enough for no match.
    const klVector4 nearB(4, 5, 6.0001f, 1);
    curve.delKey(&nearB);
    EXPECT_EQ(curve.getNumberOfKey(), 4);
    EXPECT_EQ(curve.isDirty(), 0) << "nothing found, nothing stale";

    const klVector4 bOtherW(4, 5, 6, 0);
    curve.delKey(&bOtherW);
    EXPECT_EQ(curve.getKey(idB), nullptr) << "w plays no part in the match";
    EXPECT_NE(curve.getKey(idB2), nullptr) << "only the first match goes";
    EXPECT_EQ(curve.isDirty(), 1);
    // Four keys made three segments of 4 samples, and those 12 remain although one key is gone.
    EXPECT_EQ(curve.getCurveNumberOfPoints(), 12) << "the samples stay until the next computation";

    curve.delKey(idA);
    ASSERT_EQ(curve.getNumberOfKey(), 2);
    EXPECT_EQ(curve.getKeyByIndex(0)->id, idB2);
    EXPECT_EQ(curve.getKeyByIndex(1)->id, idC);
    EXPECT_EQ(curve.getKeyByIndex(2), nullptr);
    EXPECT_EQ(curve.getKeyByIndex(-1), nullptr);
    EXPECT_EQ(curve.getKey(idA), nullptr);
    curve.computeCurve();
    EXPECT_EQ(curve.getCurveNumberOfPoints(), 4);
}

TEST(BezierCurve, StoredSamplesOutliveKeyChangesUntilRecomputed)
{
    klBezierCurve curve(5);
    addKeys(curve, kThreeKeys, 2);
    klVector4 before;
    ASSERT_EQ(curve.getCurveValue(0.0f, &before), 1);
    const klVector4 moved(-50, -50, -50, 1);
    // Writing through the key pointer goes unnoticed by the curve; the addKey that follows is what
    // marks it stale. The next float lookup then picks up both changes.
    curve.getKeyByIndex(0)->position = moved;
    curve.addKey(&kThreeKeys[2].position, &kThreeKeys[2].tangent, 0);

    klVector4 stored;
    ASSERT_EQ(curve.getCurveValue(0, &stored), 1) << "the integer form never recomputes";
    EXPECT_TRUE(near(stored, toPoint(before), 0.0));
    EXPECT_EQ(curve.getCurveNumberOfPoints(), 5);
    // Index 5 is checked against the 5 samples stored now, not against the 10 that the three keys
    // would give.
    EXPECT_EQ(curve.getCurveValue(5, &stored), 0);

    klVector4 now;
    ASSERT_EQ(curve.getCurveValue(0.0f, &now), 1);
    EXPECT_TRUE(near(now, {-50, -50, -50}, 0.0));
    EXPECT_EQ(curve.getCurveNumberOfPoints(), 10);
}

TEST(BezierCurve, SampleIndicesOutsideTheArrayAreRefused)
{
    klBezierCurve curve(3);
    addKeys(curve, kThreeKeys, 2);
    curve.computeCurve();
    // The three samples have indices 0 to 2, so 3 is the first one past the end.
    for (const int index : {-1, 3, 1 << 30}) {
        klVector4 out(9, 9, 9, 9);
        EXPECT_EQ(curve.getCurveValue(index, &out), 0) << index;
        EXPECT_TRUE(near(out, {9, 9, 9}, 0.0));
    }
    klVector4 out;
    EXPECT_EQ(curve.getCurveValue(2, &out), 1);
}

TEST(BezierCurve, PrecisionBelowOneComputesNoSamples)
{
    // clearCurve sets the precision to 0 along with dropping the keys, so keys added afterwards
    // give no samples until a new precision is set.
    const struct {
        const char* how;
        int precision;
        bool cleared;
    } cases[]
        = {{"precision 0", 0, false}, {"negative precision", -5, false}, {"after clearCurve", 100, true}};
    for (const auto& [how, precision, cleared] : cases) {
        SCOPED_TRACE(how);
        klBezierCurve curve(precision);
        addKeys(curve, kThreeKeys, 3);
        if (cleared) {
            curve.computeCurve();
            curve.clearCurve();
            EXPECT_EQ(curve.getNumberOfKey(), 0);
            EXPECT_EQ(curve.getCurvePrecision(), 0);
            addKeys(curve, kThreeKeys, 3);
        }
        curve.computeCurve();
        // Unlike a curve with fewer than two keys, this one stops being stale, yet lookups still
        // return 0 because there are no samples.
        EXPECT_EQ(curve.isDirty(), 0) << "the computation succeeds";
        EXPECT_EQ(curve.getCurveNumberOfPoints(), 0);
        EXPECT_EQ(curve.getSamples(), nullptr);
        klVector4 out(1, 2, 3, 4);
        EXPECT_EQ(curve.getCurveValue(0.5f, &out), 0);
        EXPECT_TRUE(near(out, {1, 2, 3}, 0.0));
    }
}

TEST(BezierCurve, PrecisionAndArrayResets)
{
    klBezierCurve curve(4);
    addKeys(curve, kThreeKeys, 3);
    curve.computeCurve();
    // A new precision only marks the curve stale: the 8 old samples stay until computeCurve
    // replaces them with 2 * 6 = 12.
    curve.setCurvePrecision(6);
    EXPECT_EQ(curve.isDirty(), 1);
    EXPECT_EQ(curve.getCurveNumberOfPoints(), 8);
    curve.computeCurve();
    EXPECT_EQ(curve.getCurveNumberOfPoints(), 12);

    // Here the samples go at once while the keys stay, so the float lookup below rebuilds all 12.
    // Its index is 0.5 * 12 = 6, the start of the second segment and so the middle key.
    curve.clearCurveArray();
    EXPECT_EQ(curve.getCurveNumberOfPoints(), 0);
    EXPECT_EQ(curve.isDirty(), 1);
    EXPECT_EQ(curve.getNumberOfKey(), 3);
    klVector4 out;
    EXPECT_EQ(curve.getCurveValue(0.5f, &out), 1);
    EXPECT_TRUE(near(out, toPoint(kThreeKeys[1].position), 0.0));

    curve.init(nullptr, 2);
    EXPECT_EQ(curve.getCurvePrecision(), 2);
    EXPECT_EQ(curve.getCurveNumberOfPoints(), 0);
    EXPECT_EQ(curve.getNumberOfKey(), 3) << "keys are kept";
    curve.computeCurve();
    EXPECT_EQ(curve.getCurveNumberOfPoints(), 4);
}

TEST(BezierCurve, NamesAreBoundedAndNullKeepsThem)
{
    klBezierCurve curve;
    curve.setName("path");
    EXPECT_STREQ(curve.getName(), "path");
    curve.setName(nullptr);
    curve.init(nullptr, 10);
    curve.init("", 10);
    EXPECT_STREQ(curve.getName(), "path");
    curve.init("camera track", 10);
    EXPECT_STREQ(curve.getName(), "camera track");
    curve.setName("x");
    EXPECT_STREQ(curve.getName(), "x") << "a shorter name leaves no tail of the longer one";
    // Longer than a name may be: the first 127 characters are kept and the rest is cut off.
    const std::string longName(300, 'n');
    curve.setName(longName.c_str());
    EXPECT_EQ(std::string(curve.getName()), longName.substr(0, 127));
}

TEST(BezierCurve, KeysAreAccountedOnTheTrackedHeapAndAllReleased)
{
    // A copy of the counters, since later calls to getHeapInfo report changed values.
    klKMA_HeapInfo before = *klLLKMA::getHeapInfo();
    {
        // The inner scope makes the destructor run before the final counts are read.
        klBezierCurve curve(8);
        addKeys(curve, kThreeKeys, 3);
        EXPECT_GE(
            klLLKMA::getHeapInfo()->currentBytes - before.currentBytes, 3 * int(sizeof(klBezierCurveKey)))
            << "keys the curve makes are registered";
        curve.addKey(KL_TRACKED_NEW(klBezierCurveKey));
        curve.addKey(new klBezierCurveKey); // a plain key from `new` is taken as well
        curve.computeCurve();
        // The keys leave by every route in turn: by id, by position, through clearCurve and, for
        // the last two, through the destructor.
        curve.delKey(curve.getKeyByIndex(1)->id);
        curve.delKey(&kThreeKeys[2].position);
        curve.computeCurve();
        curve.clearCurve();
        addKeys(curve, kThreeKeys, 2);
        curve.computeCurve();
    }
    const klKMA_HeapInfo& after = *klLLKMA::getHeapInfo();
    EXPECT_EQ(after.currentBytes, before.currentBytes);
    // The key from plain new must not be counted as a bad free when the curve releases it.
    EXPECT_EQ(after.numBadFrees, before.numBadFrees);
}

} // namespace
