/*
 * Tests klRenderState, which holds one record of switches and settings together with a 32-bit mask
 * of the groups to apply. The setters change the current record, push() and pop() save and restore
 * it one level deep, and apply() hands the record and the mask to the current core. The helpers
 * turn switches and mask bits into lists of numbers, so that an expectation can name the exact
 * set. Only the apply test builds a core; the others look at the record directly.
 */
#include <kelvane/engine/core/kl_render_state.h>

#include <support/recording_core.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Lists the switches in ascending order, so the expected numbers must be written in that order
// too.
std::vector<int> switchesOn(const klRenderState& state)
{
    std::vector<int> on;
    for (int s = 0; s < KL_RENDER_STATE_COUNT; ++s)
        if (state.isEnabled(static_cast<KL_RENDER_STATE>(s)))
            on.push_back(s);
    return on;
}

std::vector<int> groupsSet(const klRenderState& state)
{
    std::vector<int> set;
    for (int g = 0; g < 32; ++g)
        if (state.isRenderStateOpSet(g))
            set.push_back(g);
    return set;
}

// Builds the expected result for a mask with a single group cleared.
std::vector<int> allGroupsBut(int missing)
{
    std::vector<int> groups;
    for (int g = 0; g < 32; ++g)
        if (g != missing)
            groups.push_back(g);
    return groups;
}

// Compares whole records, mask and texture units included, so a field left out of a copy is
// noticed without being named.
bool sameBytes(const klRenderStateData& a, const klRenderStateData& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Steps of 0x1000 keep the addresses apart. Use n from 1, since 0 gives the null of an empty unit.
klTextureContext* fakeContext(int n)
{
    // Only stored and compared, never followed.
    return reinterpret_cast<klTextureContext*>(static_cast<std::uintptr_t>(0x1000 * n));
}

} // namespace

TEST(RenderState, NewStateHasTheDefaultSwitchesGroupsAndFields)
{
    const klRenderState state;
    EXPECT_THAT(switchesOn(state), testing::ElementsAre(1, 2, 6, 18, 27, 32, 33));
    // Group 7 is the stencil group. A new state therefore leaves the core's stencil settings alone
    // until the group is asked for.
    EXPECT_EQ(groupsSet(state), allGroupsBut(7));

    EXPECT_EQ(state.getFaceCullingMode(), 0);
    EXPECT_EQ(state.getPolygonRenderingMode(), 2);
    EXPECT_EQ(state.getPolygonInterpolationMode(), 1);
    // Both start at a value other than the expected 2, so the getter has to write each of them.
    float factor = 0.0f;
    float units = 0.0f;
    state.getPolygonOffset(&factor, &units);
    EXPECT_EQ(factor, 2.0f);
    EXPECT_EQ(units, 2.0f);
    EXPECT_EQ(state.getBlendingSourceFactor(), 1);
    EXPECT_EQ(state.getBlendingDestinationFactor(), 1);
    EXPECT_EQ(state.getColorBufferWritingMode(), 0);
    for (int unit = 0; unit < KL_RENDER_STATE_TEXTURE_UNITS; ++unit)
        EXPECT_EQ(state.getTexCtx(unit), nullptr);
    EXPECT_EQ(state.getDepthTestCmpFunc(), 1);
    EXPECT_EQ(state.getDepthBufferWritingMode(), 0);
    EXPECT_EQ(state.getAlphaTestCmpFunc(), 3);
    EXPECT_EQ(state.getAlphaTestRefValue(), 0.5f);
    EXPECT_EQ(state.getLineSize(), 1.0f);
    EXPECT_EQ(state.getPointSize(), 1.0f);

    const klRenderStateData& data = *state.getRenderStateData();
    EXPECT_EQ(data.m_stencilFunction, 7);
    EXPECT_EQ(data.m_stencilReference, 0u);
    EXPECT_EQ(data.m_stencilMask, 0xFFFFFFFFu);
    // The one-sided operations and both faces of the two-sided ones start alike, with 0, which is
    // KL_STENCIL_KEEP.
    for (const klStencilOperations& ops : {data.m_stencilOperations, data.m_twoSidedStencilOperations[0],
             data.m_twoSidedStencilOperations[1]}) {
        EXPECT_EQ(ops.m_fail, 0);
        EXPECT_EQ(ops.m_depthFail, 0);
        EXPECT_EQ(ops.m_pass, 0);
    }
    EXPECT_EQ(data.m_reserved0, 0);
    EXPECT_EQ(data.m_reserved1, 0);
}

TEST(RenderState, RecordKeepsTheCoreLayoutBeforeTheTextureUnits)
{
    // The 32-bit words a core reads, laid out by hand from the record's defaults.
    klRenderStateData data;
    // This switch and the blending factor are moved off their defaults so that their places in the
    // record can be told from their neighbours.
    data.m_states[KL_RENDER_STATE_FOG] = 1;
    data.m_blendingDestinationFactor = KL_BLEND_ONE_MINUS_SRC_ALPHA;
    std::uint32_t words[47];
    // Takes the first 47 words, 188 bytes, and stops before the texture units, which hold
    // pointers.
    std::memcpy(words, &data, sizeof words);
    // Word 0 is the group mask: all 32 bits set except bit 7, which is worth 0x80.
    EXPECT_EQ(words[0], 0xFFFFFF7Fu) << "every group but 7";
    // The switches follow the mask, so switch n is word 1 + n. The 38 switches fill words 1 to 38,
    // and the face culling mode comes next at 39.
    EXPECT_EQ(words[1 + 10], 1u) << "fog";
    EXPECT_EQ(words[1 + 33], 1u) << "depth writing";
    EXPECT_EQ(words[39], 0u) << "face culling mode";
    EXPECT_EQ(words[40], 2u) << "polygon mode";
    float offset[2];
    // Words 42 and 43 hold floats, so their bytes are copied out instead of being converted as
    // integers.
    std::memcpy(offset, &words[42], sizeof offset);
    EXPECT_EQ(offset[0], 2.0f);
    EXPECT_EQ(offset[1], 2.0f);
    EXPECT_EQ(words[44], 1u) << "blending source";
    EXPECT_EQ(words[45], 5u) << "blending destination";
}

TEST(RenderState, SettersChangeOnlyTheCurrentRecordAndOutOfRangeIsIgnored)
{
    klRenderState state;
    state.disable(KL_RENDER_STATE_DEPTH_TEST);
    state.enable(KL_RENDER_STATE_NORMALIZE);
    state.enable(klTextureUnitRenderState(7));
    // Compared with the defaults, 6 (depth test) is gone, and 26 (normalize) and 37 (texture unit
    // 7) are new.
    EXPECT_THAT(switchesOn(state), testing::ElementsAre(1, 2, 18, 26, 27, 32, 33, 37));

    // A copy, not a reference: a reference would follow the state and make the comparison below
    // always succeed.
    const klRenderStateData before = *state.getRenderStateData();
    // 38 and -1 lie just outside the switches 0 to 37, as 8 and -1 do for the texture units 0 to
    // 7. An unchecked write would land in a neighbouring field or outside the record.
    state.enable(static_cast<KL_RENDER_STATE>(38));
    state.enable(static_cast<KL_RENDER_STATE>(-1));
    state.setTexCtx(fakeContext(1), 8);
    state.setTexCtx(fakeContext(1), -1);
    EXPECT_TRUE(sameBytes(*state.getRenderStateData(), before));
    EXPECT_EQ(state.isEnabled(static_cast<KL_RENDER_STATE>(38)), 0);
    EXPECT_EQ(state.getTexCtx(8), nullptr);

    state.setTexCtx(fakeContext(3), 3);
    EXPECT_EQ(state.getTexCtx(3), fakeContext(3));
    EXPECT_EQ(state.getRenderStateData()->m_textureUnits[3].m_context, fakeContext(3));

    state.setStencilTestFunc(KL_CMP_EQUAL, 1, KL_ALL_STENCIL_BITS);
    state.setStencilOpType(KL_STENCIL_KEEP, KL_STENCIL_INCREMENT, KL_STENCIL_REPLACE);
    const klRenderStateData& data = *state.getRenderStateData();
    EXPECT_EQ(data.m_stencilFunction, KL_CMP_EQUAL);
    EXPECT_EQ(data.m_stencilReference, 1u);
    EXPECT_EQ(data.m_stencilOperations.m_depthFail, KL_STENCIL_INCREMENT);
    EXPECT_EQ(data.m_stencilOperations.m_pass, KL_STENCIL_REPLACE);

    state.clearAllRenderStateOp();
    state.setRenderStateOp(KL_RENDER_STATE_GROUP_BLENDING);
    state.setRenderStateOp(KL_RENDER_STATE_GROUP_STENCIL);
    // Groups run from 0 to 31. Shifting a 32-bit value by 40 is undefined in C++, so the number
    // has to be refused before the shift.
    state.setRenderStateOp(40);
    EXPECT_THAT(groupsSet(state), testing::ElementsAre(5, 7));
    state.clearRenderStateOp(5);
    // Sets all 32 groups whatever was there before, so group 5, cleared one line above, comes
    // back. So does group 7, which is off in a new state.
    state.setAllRenderStateOp();
    state.clearRenderStateOp(0);
    EXPECT_EQ(groupsSet(state), allGroupsBut(0));
}

TEST(RenderState, TwoSidedStencilFaceZeroIsFrontAndAnyOtherIsBack)
{
    // Pairs a face value with the entry it must write. The values 5 and -1 are not real faces;
    // they show that the choice is a test against 0 and not an index, which would run outside the
    // two entries.
    const struct {
        int face;
        int side;
    } cases[] = {{KL_FACE_FRONT, 0}, {KL_FACE_BACK, 1}, {5, 1}, {-1, 1}};
    for (const auto& [face, side] : cases) {
        SCOPED_TRACE(face);
        klRenderState state;
        state.setStencilTwoSidesOpType(static_cast<KL_RENDER_STATE_ACTIVE_FACE_MODE>(face), KL_STENCIL_ZERO,
            KL_STENCIL_INCREMENT_WRAP, KL_STENCIL_INVERT);
        const klRenderStateData& data = *state.getRenderStateData();
        const klStencilOperations& written = data.m_twoSidedStencilOperations[side];
        const klStencilOperations& other = data.m_twoSidedStencilOperations[1 - side];
        EXPECT_EQ(written.m_fail, KL_STENCIL_ZERO);
        EXPECT_EQ(written.m_depthFail, KL_STENCIL_INCREMENT_WRAP);
        EXPECT_EQ(written.m_pass, KL_STENCIL_INVERT);
        // The face that was not named must keep its defaults.
        EXPECT_EQ(other.m_fail + other.m_depthFail + other.m_pass, 0);
        // The one-sided operations are a separate field, which the two-sided setter must leave
        // alone.
        EXPECT_EQ(data.m_stencilOperations.m_depthFail, KL_STENCIL_KEEP);
    }
}

TEST(RenderState, PushAndPopKeepOneLevel)
{
    klRenderState state;
    state.setLineSize(3.0f);
    state.push();
    // Taken after push(), which saves the record and leaves the current one unchanged, so this
    // equals what was saved.
    const klRenderStateData firstPushed = *state.getRenderStateData();

    state.disable(KL_RENDER_STATE_FACE_CULLING);
    state.setLineSize(4.0f);
    state.push(); // ignored: the first push stays saved
    state.setLineSize(5.0f);
    // The mask is part of the record, so pop() has to bring this group back along with the switch
    // and the line size.
    state.clearRenderStateOp(0);

    state.pop();
    // The line size went 3, push, 4, ignored push, 5, and is 3 again here. Had the second push
    // replaced the saved record, it would be 4.
    EXPECT_TRUE(sameBytes(*state.getRenderStateData(), firstPushed));
    state.setLineSize(6.0f);
    state.pop(); // ignored: nothing is pushed
    EXPECT_EQ(state.getLineSize(), 6.0f);

    // init forgets a pushed record.
    state.push();
    // The record just pushed has line size 6. If init() kept it, the pop() below would bring 6
    // back in place of 7.
    state.init();
    state.setLineSize(7.0f);
    state.pop();
    EXPECT_EQ(state.getLineSize(), 7.0f);
    EXPECT_THAT(switchesOn(state), testing::ElementsAre(1, 2, 6, 18, 27, 32, 33));
}

TEST(RenderState, CopyTakesTheCurrentRecordWithItsGroupMask)
{
    klRenderState source;
    source.clearAllRenderStateOp();
    source.setRenderStateOp(6);
    source.enable(KL_RENDER_STATE_BLENDING);
    source.setBlendingSourceFactor(KL_BLEND_SRC_ALPHA);
    source.setTexCtx(fakeContext(2), 0);
    source.push();
    // Set after the push, so the source's saved record still has point size 1 while its current
    // one has 9. The two can then be told apart in the target.
    source.setPointSize(9.0f);

    klRenderState target;
    target.copy(&source);
    EXPECT_TRUE(sameBytes(*target.getRenderStateData(), *source.getRenderStateData()));
    // Only the current record travels: the target has nothing pushed.
    target.pop();
    // If the saved record had been copied as well, the pop would have put 1 here.
    EXPECT_EQ(target.getPointSize(), 9.0f);

    // A null source changes nothing, so the mask still holds just group 6.
    target.copy(nullptr);
    EXPECT_THAT(groupsSet(target), testing::ElementsAre(6));
}

TEST(RenderState, ApplyHandsTheCurrentRecordAndMaskToTheCore)
{
    klRenderState state;
    state.apply(); // no core: nothing happens

    klRecordingCore core;
    // Limits the mask to the two groups set next, so its expected value is known.
    state.clearAllRenderStateOp();
    state.setRenderStateOp(KL_RENDER_STATE_GROUP_DEPTH);
    state.setRenderStateOp(KL_RENDER_STATE_GROUP_STENCIL);
    state.setDepthTestCmpFunc(KL_CMP_EQUAL);
    state.enable(KL_RENDER_STATE_STENCIL_TEST);
    state.apply();

    // ASSERT, because the next check follows the pointer from lastCall(), which needs a recorded
    // call.
    ASSERT_EQ(core.countCalls("_applyRenderingStates"), 1);
    // The mask has bit 6 for depth (0x40) and bit 7 for stencil (0x80), together 0xc0.
    EXPECT_EQ(core.lastCall("_applyRenderingStates")->arguments,
        (std::vector<std::string> {klRecording::describe(state.getRenderStateData()), "0x000000c0"}));
    // The whole record is passed, not just the two chosen groups. Picking out the parts to use is
    // left to the core, by way of the mask.
    EXPECT_TRUE(sameBytes(core.lastRenderState(), *state.getRenderStateData()));
}

TEST(RenderState, GroupsCarryTheSwitchesTheyName)
{
    const struct {
        int state;
        int group;
    } named[] = {
        {KL_RENDER_STATE_FACE_CULLING, KL_RENDER_STATE_GROUP_FACE_CULLING},
        {KL_RENDER_STATE_FACE_ORIENTATION, KL_RENDER_STATE_GROUP_FACE_CULLING},
        {KL_RENDER_STATE_BLENDING, KL_RENDER_STATE_GROUP_BLENDING},
        {KL_RENDER_STATE_DEPTH_TEST, KL_RENDER_STATE_GROUP_DEPTH},
        {KL_RENDER_STATE_DEPTH_WRITING, KL_RENDER_STATE_GROUP_DEPTH},
        {KL_RENDER_STATE_STENCIL_TEST, KL_RENDER_STATE_GROUP_STENCIL},
        {KL_RENDER_STATE_STENCIL_WRITING, KL_RENDER_STATE_GROUP_STENCIL},
        {KL_RENDER_STATE_TWO_SIDED_STENCIL, KL_RENDER_STATE_GROUP_STENCIL},
        {KL_RENDER_STATE_TEXTURE_UNIT_0, KL_RENDER_STATE_GROUP_TEXTURING},
        {KL_RENDER_STATE_TEXTURE_UNIT_7, KL_RENDER_STATE_GROUP_TEXTURING},
    };
    for (const auto& [state, group] : named)
        EXPECT_EQ(klRenderStateGroupOf(state), group) << state;

    // Every used switch belongs to a group, and the unused ones to none.
    const std::vector<int> unused = {11, 28, 29, 30, 31, 36};
    // Starts at -1 and runs up to the count itself, so one value beyond each end is tried as well.
    for (int state = -1; state <= KL_RENDER_STATE_COUNT; ++state) {
        const bool isUnused = state < 0 || state == KL_RENDER_STATE_COUNT
            || std::find(unused.begin(), unused.end(), state) != unused.end();
        // Comparing two yes-or-no values checks both directions: an unused switch that has a group
        // fails, and so does a used one without a group. A new switch therefore needs a group or a
        // place in the unused list.
        EXPECT_EQ(klRenderStateGroupOf(state) == KL_RENDER_STATE_GROUP_NONE, isUnused) << state;
    }
}
