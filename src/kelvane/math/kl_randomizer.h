#pragma once

#include <kelvane/kl_api.h>

#include <cstdint>

/// Words in one batch of results and in the generator's memory.
inline constexpr int KL_RANDOMIZER_STATE_WORDS = 256;

/// Seeding modes of `klRandomizer::initGenerator`.
inline constexpr std::uint32_t KL_RANDOMIZER_UNSEEDED = 0;
inline constexpr std::uint32_t KL_RANDOMIZER_USE_SEED = 1;

/// The per-object random generator: Bob Jenkins' ISAAC, unchanged, so that a given seed gives the
/// published sequence. Results are made in batches of 256 and handed out from the last word of a
/// batch to the first. A plain value: copying it copies the whole state, and the copy continues
/// the same sequence. Not thread-safe; each owner keeps its own.
class KL_API klRandomizer {
public:
    /// Not yet initialised: the first draw initialises it without a seed.
    klRandomizer();

    /// With `useSeed` == `KL_RANDOMIZER_USE_SEED` and a non-NULL `seed`, the 256 words that `seed`
    /// points to seed the generator; with anything else it starts unseeded (its memory filled from
    /// the golden ratio alone). Either way a whole first batch is ready and unread afterwards, and
    /// an earlier state is forgotten.
    void initGenerator(std::uint32_t useSeed, const std::uint32_t* seed);

    /// The next 32-bit output.
    std::uint32_t genU32Number();
    /// The next output scaled by 2^-32: from 0 to 1 (outputs of 2^32 - 128 and above round to 1).
    float genFloatNumber();
    /// `min` + `genFloatNumber()` * (`max` - `min`).
    float randomFloat(float min, float max);

private:
    void _generateBatch();

    std::uint32_t m_count; // results of the current batch not yet handed out
    std::uint32_t m_results[KL_RANDOMIZER_STATE_WORDS];
    std::uint32_t m_memory[KL_RANDOMIZER_STATE_WORDS];
    std::uint32_t m_a;
    std::uint32_t m_b;
    std::uint32_t m_c;
    int m_initialized;
};
static_assert(sizeof(klRandomizer) == 4 + 256 * 4 * 2 + 3 * 4 + 4, "the ISAAC state and the flag");
