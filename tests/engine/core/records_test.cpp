/*
 * Pins down the defaults, word layout and copy rules of the plain records used with a rendering
 * core: the viewport, the hardware caps, the core context and the window context. Where the layout
 * matters the record is compared as raw 32-bit words, so a field that is moved or inserted fails
 * here even though the code still compiles. The direction of copy() differs: the viewport and the
 * window context read from their argument, while the core context writes into it. No core is
 * needed.
 */
#include <kelvane/engine/core/kl_hardware_caps.h>
#include <kelvane/engine/core/kl_rendering_core_context.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/kernel/kl_misc.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Gives the stored bit pattern, not the converted number: 1.0f becomes 0x3F800000, where a cast
// would give 1. memcpy is used because reading a float through an integer pointer is undefined.
std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

TEST(Viewport, StartsAtZeroAndSetsAndCopiesItsSixFields)
{
    const klViewport fresh;
    EXPECT_EQ(fresh.m_x + fresh.m_y + fresh.m_width + fresh.m_height, 0);
    EXPECT_EQ(fresh.m_farDepth, 0.0f);

    klViewport source;
    source.set(1, 2, 640, 480, 0.25f, 0.75f);
    klViewport target;
    target.copy(&source);
    // A null source must leave the target as it was, which the comparison with the first source
    // then confirms.
    target.copy(nullptr);
    EXPECT_EQ(std::memcmp(&target, &source, sizeof target), 0);
    EXPECT_EQ(target.m_width, 640);
    EXPECT_EQ(target.m_farDepth, 0.75f);
}

TEST(HardwareCaps, DefaultsAndOneBitPerGetter)
{
    klHardwareCaps caps;
    EXPECT_EQ(caps.m_capabilities, 0u);
    EXPECT_EQ(caps.getAnisotropicTextureFilteringMaxValue(), 1.0f);
    EXPECT_EQ(caps.getMaxNumberOfDynamicLights(), 1);
    EXPECT_EQ(caps.getMaxTextureSize(), 512);
    EXPECT_EQ(caps.getMaxNumberOfTexturingUnits(), 1);
    EXPECT_EQ(caps.m_reserved, 0);
    EXPECT_EQ(caps.getMaxIndices(), 0);

    using Getter = int (klHardwareCaps::*)() const;
    const struct {
        int bit;
        Getter getter;
    } bits[] = {
        {1, &klHardwareCaps::isDOT3BumpMappingSupported},
        {2, &klHardwareCaps::isTextureCubeMappingSupported},
        {3, &klHardwareCaps::isVertexBufferSupported},
        {4, &klHardwareCaps::isTwoSidedStencilSupported},
        {5, &klHardwareCaps::isDepthClampSupported},
        {6, &klHardwareCaps::isPointSpriteSupported},
        {7, &klHardwareCaps::isVertexShaderSupported},
        {8, &klHardwareCaps::isPixelShaderSupported},
        {9, &klHardwareCaps::isFrameBufferObjectSupported},
        {10, &klHardwareCaps::isPixelBufferObjectSupported},
        {11, &klHardwareCaps::isTextureCompressionSupported},
        {12, &klHardwareCaps::isTextureCompressionS3TCSupported},
    };
    // Sets one bit at a time and asks all the getters, so a getter that reads a wrong bit, or more
    // than one, fails. For bit 0 and bits 13 to 31 each getter in the table must answer 0.
    for (int set = 0; set < 32; ++set) {
        caps.m_capabilities = 1u << set;
        for (const auto& [bit, getter] : bits)
            EXPECT_EQ((caps.*getter)(), bit == set ? 1 : 0) << "bit " << set << ", getter of bit " << bit;
    }
}

TEST(HardwareCaps, HlslNeedsBitsZeroSevenAndEight)
{
    // The first three cases each lack one of the needed bits. The fourth has exactly those bits,
    // 0x181, and the last shows that extra bits do no harm.
    const struct {
        std::uint32_t bits;
        int hlsl;
    } cases[] = {
        {(1u << 7) | (1u << 8), 0},
        {1u | (1u << 7), 0},
        {1u | (1u << 8), 0},
        {1u | (1u << 7) | (1u << 8), 1},
        {0xFFFFFFFFu, 1},
    };
    for (const auto& [bits, hlsl] : cases) {
        klHardwareCaps caps;
        caps.m_capabilities = bits;
        EXPECT_EQ(caps.isHLSLSupported(), hlsl) << std::hex << bits;
    }
}

TEST(RenderingCoreContext, DefaultsWordByWord)
{
    // The 203 words as the core reads them, built from the word list alone.
    std::vector<std::uint32_t> expected(203, 0);
    expected[0] = 10;
    expected[2] = expected[3] = expected[7] = 1;
    expected[129] = 1;
    expected[130] = 2;
    // Each start is a 4x4 matrix of 16 words. The diagonal lies 5 words apart, so the first matrix
    // has its ones at 132, 137, 142 and 147, and the second begins right after it at 148.
    for (int matrix : {132, 148})
        for (int i = 0; i < 4; ++i)
            expected[matrix + i * 5] = bitsOf(1.0f);
    for (int w = 173; w <= 176; ++w)
        expected[w] = bitsOf(1.0f);
    expected[177] = 3;
    expected[178] = bitsOf(0.5f);
    expected[179] = 1;
    expected[186] = bitsOf(1.0f); // viewport (0, 0, 0, 0, 0.0, 1.0) in words 181 to 186
    expected[189] = expected[190] = bitsOf(1.0f);
    expected[191] = 1;
    expected[192] = 7;
    expected[193] = expected[194] = 1;
    expected[199] = expected[200] = expected[201] = 1;

    const klRenderingCoreContext context;
    std::vector<std::uint32_t> words(203);
    // The buffer holds 203 * 4 = 812 bytes and the copy takes the size of the record, so the
    // record must not grow without the word count here.
    std::memcpy(words.data(), &context, sizeof context);
    for (int w = 0; w < 203; ++w)
        EXPECT_EQ(words[w], expected[w]) << "word " << w;
}

TEST(RenderingCoreContext, CopyWritesThisRecordIntoTheTarget)
{
    klRenderingCoreContext scene;
    scene.m_word0 = 77;
    // Index 127 is word 128, the last one of this array.
    scene.m_words1To128[127] = 5;
    scene.m_viewport181To186.set(3, 4, 5, 6, 0.1f, 0.9f);
    klRenderingCoreContext target;

    scene.copy(&target);
    EXPECT_EQ(std::memcmp(&target, &scene, sizeof target), 0);
    EXPECT_EQ(target.m_word0, 77);

    // The source is the record copied from, never written.
    klRenderingCoreContext fresh;
    // Copies the defaults over scene, so its word 0 goes from 77 back to 10.
    fresh.copy(&scene);
    EXPECT_EQ(scene.m_word0, 10);
    EXPECT_EQ(fresh.m_word0, 10);
    fresh.copy(nullptr);
}

TEST(WindowRenderingContext, DefaultsAndTheNextId)
{
    // Draws an id to learn where the shared counter stands. The two checks below hold as long as
    // nothing else takes an id in between.
    const int before = klGlobalIdGenerator();
    const klWindowRenderingContext first;
    const klWindowRenderingContext second;
    EXPECT_EQ(first.m_id, before + 1);
    EXPECT_EQ(second.m_id, before + 2);

    EXPECT_EQ(first.m_engineOwned, 0);
    for (std::uint32_t handle : first.m_coreHandles)
        EXPECT_EQ(handle, 0u);
    EXPECT_EQ(first.m_window, nullptr);
    EXPECT_EQ(first.m_reserved0, 0u);
    EXPECT_EQ(first.m_renderingCoreType, 1);
    for (std::uint8_t byte : first.m_coreArea)
        EXPECT_EQ(byte, 0);
    EXPECT_EQ(first.m_width, 0);
    EXPECT_EQ(first.m_height, 0);
    EXPECT_EQ(first.m_colorBits, 32);
    EXPECT_EQ(first.m_depthBits, 24);
    EXPECT_EQ(first.m_stencilBits, 8);
    EXPECT_EQ(first.m_reserved1[0] + first.m_reserved1[1], 0);
    EXPECT_EQ(first.m_refreshRate, 60);
    EXPECT_EQ(first.m_reserved2, 0);
    EXPECT_EQ(first.m_reserved3, 1);
    EXPECT_EQ(first.m_reserved4[0] + first.m_reserved4[1], 0);
}

TEST(WindowRenderingContext, CopyTakesEveryFieldIdIncluded)
{
    int window = 0;
    klWindowRenderingContext source;
    source.m_engineOwned = 1;
    source.m_coreHandles[4] = 9;
    source.m_window = &window;
    source.m_coreArea[255] = 0xAB;
    source.m_width = 800;
    source.m_stencilBits = 0;
    source.m_reserved4[1] = 3;

    klWindowRenderingContext target;
    // The ids have to differ before the copy, or the equality after it would prove nothing.
    ASSERT_NE(target.m_id, source.m_id);
    target.copy(&source);
    // The id is copied like the other fields, so two records then share one id. A copy is
    // therefore not a new window context.
    EXPECT_EQ(target.m_id, source.m_id);
    // The pointer itself is copied, so both records refer to the same window.
    EXPECT_EQ(target.m_window, &window);
    EXPECT_EQ(target.m_coreArea[255], 0xAB);
    EXPECT_EQ(target.m_width, 800);
    EXPECT_EQ(target.m_stencilBits, 0);
    EXPECT_EQ(target.m_reserved4[1], 3);
    EXPECT_EQ(target.m_coreHandles[4], 9u);
    EXPECT_EQ(target.m_engineOwned, 1);

    target.copy(nullptr);
    EXPECT_EQ(target.m_width, 800);
}
