#include <kelvane/math/kl_randomizer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The reference output of the generator's author: an all-zero seed through the seeding
// initialisation, then two batches printed word 0 first. The initialisation makes one batch of its
// own that is not printed, so the printed words are the second and third batches, and as the
// generator hands out each batch from its last word down, the first printed word is output 512.
constexpr std::uint32_t kSecondBatchStart[] = {0xf650e4c8u, 0xe448e96du, 0x98db2fb4u, 0xf5fad54fu,
    0x433f1afbu, 0xedec154au, 0xd8370487u, 0x46ca4f9au, 0x5de3743eu, 0x88381097u, 0xf1d444ebu, 0x823cedb6u};
constexpr std::uint32_t kSecondBatchEnd[] = {0xb8f6fd4au, 0x6a158d10u, 0x01913fd3u, 0xaf7d1fb8u, 0x0b5e435fu,
    0x90c10757u, 0x6554abdau, 0x7a68710fu}; // words 248 to 255
constexpr std::uint32_t kThirdBatchStart[] = {0x82ac484fu, 0xd7e1c7beu, 0x95c85eaau, 0x94a302f4u};
constexpr std::uint32_t kThirdBatchEnd[] = {0x46d95ca5u, 0xc54cd95bu, 0x9d855e89u, 0x4bb5af29u}; // 252 to 255

// The unseeded start has no published listing; these first outputs were checked against an
// independent implementation of the unseeded initialisation.
constexpr std::uint32_t kUnseededStart[] = {0x71d71fd2u, 0xb54adae7u, 0xd4788559u, 0xc36129fau};

std::vector<std::uint32_t> draw(klRandomizer& r, int n)
{
    std::vector<std::uint32_t> out;
    for (int i = 0; i < n; ++i)
        out.push_back(r.genU32Number());
    return out;
}

// Output k (from 1) of a batch word w, for batch b (from 1) as the generator hands it out.
std::uint32_t outputOf(const std::vector<std::uint32_t>& out, int batch, int word)
{
    return out[static_cast<std::size_t>((batch - 1) * 256 + (255 - word))];
}

} // namespace

TEST(Randomizer, ZeroSeedGivesThePublishedSequenceFromTheLastWordDown)
{
    const std::uint32_t zeros[KL_RANDOMIZER_STATE_WORDS] = {};
    klRandomizer r;
    r.initGenerator(KL_RANDOMIZER_USE_SEED, zeros);
    const auto out = draw(r, 768);

    for (int w = 0; w < 12; ++w)
        EXPECT_EQ(outputOf(out, 2, w), kSecondBatchStart[w]) << "second batch word " << w;
    for (int w = 0; w < 8; ++w)
        EXPECT_EQ(outputOf(out, 2, 248 + w), kSecondBatchEnd[w]) << "second batch word " << 248 + w;
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(outputOf(out, 3, w), kThirdBatchStart[w]) << "third batch word " << w;
        EXPECT_EQ(outputOf(out, 3, 252 + w), kThirdBatchEnd[w]) << "third batch word " << 252 + w;
    }
    // The first printed word is output 512, the last of the second batch handed out.
    EXPECT_EQ(out[511], 0xf650e4c8u);
}

TEST(Randomizer, ReinitialisingRestartsTheSequence)
{
    const std::uint32_t zeros[KL_RANDOMIZER_STATE_WORDS] = {};
    klRandomizer r;
    r.initGenerator(KL_RANDOMIZER_USE_SEED, zeros);
    draw(r, 300);
    r.initGenerator(KL_RANDOMIZER_USE_SEED, zeros);
    EXPECT_EQ(draw(r, 512)[511], kSecondBatchStart[0]);
}

TEST(Randomizer, EveryUnseededStartGivesOneSequence)
{
    std::uint32_t seed[KL_RANDOMIZER_STATE_WORDS] = {};
    seed[0] = 1;

    klRandomizer fresh; // never initialised: the first draw initialises it unseeded
    klRandomizer unseeded, noArray, otherMode, zeroSeeded, seeded;
    unseeded.initGenerator(KL_RANDOMIZER_UNSEEDED, seed);
    noArray.initGenerator(KL_RANDOMIZER_USE_SEED, nullptr);
    otherMode.initGenerator(2, seed);
    const std::uint32_t zeros[KL_RANDOMIZER_STATE_WORDS] = {};
    zeroSeeded.initGenerator(KL_RANDOMIZER_USE_SEED, zeros);
    seeded.initGenerator(KL_RANDOMIZER_USE_SEED, seed);

    const auto expected = draw(fresh, 600);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[static_cast<std::size_t>(i)], kUnseededStart[i]) << "output " << i + 1;
    EXPECT_EQ(draw(unseeded, 600), expected);
    EXPECT_EQ(draw(noArray, 600), expected);
    EXPECT_EQ(draw(otherMode, 600), expected);
    // Unseeded is its own start, not the all-zero seed; one changed seed word changes everything.
    const auto zeroSeededOut = draw(zeroSeeded, 600);
    const auto seededOut = draw(seeded, 600);
    EXPECT_NE(zeroSeededOut, expected);
    for (std::size_t i = 0; i < 600; ++i)
        EXPECT_NE(seededOut[i], zeroSeededOut[i]) << "output " << i + 1;
}

TEST(Randomizer, CopyContinuesTheSameSequence)
{
    klRandomizer r;
    draw(r, 250); // the copy is taken just before a batch boundary
    klRandomizer copy = r;
    EXPECT_EQ(draw(copy, 20), draw(r, 20));
}

TEST(Randomizer, FloatsAreTheOutputsScaled)
{
    klRandomizer a, b;
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t u = a.genU32Number();
        const float f = b.genFloatNumber();
        EXPECT_FLOAT_EQ(f, static_cast<float>(static_cast<double>(u) / 4294967296.0));
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    for (int i = 0; i < 1000; ++i) {
        const float u = a.genFloatNumber();
        const float f = b.randomFloat(-3.0f, 5.0f);
        EXPECT_FLOAT_EQ(f, -3.0f + u * 8.0f);
        ASSERT_GE(f, -3.0f);
        ASSERT_LE(f, 5.0f);
    }
}
