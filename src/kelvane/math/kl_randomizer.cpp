#include <kelvane/math/kl_randomizer.h>

// ISAAC ("Indirection, Shift, Accumulate, Add, and Count"), Robert J. Jenkins Jr., 1996: the
// routines randinit and isaac of the reference program rand.c, written out with indices in place
// of its pointer walks.

namespace {

constexpr int kWords = KL_RANDOMIZER_STATE_WORDS;
constexpr std::uint32_t kGoldenRatio = 0x9e3779b9u;

// The eight-word scramble of the initialisation.
void mix(std::uint32_t (&v)[8])
{
    v[0] ^= v[1] << 11;
    v[3] += v[0];
    v[1] += v[2];
    v[1] ^= v[2] >> 2;
    v[4] += v[1];
    v[2] += v[3];
    v[2] ^= v[3] << 8;
    v[5] += v[2];
    v[3] += v[4];
    v[3] ^= v[4] >> 16;
    v[6] += v[3];
    v[4] += v[5];
    v[4] ^= v[5] << 10;
    v[7] += v[4];
    v[5] += v[6];
    v[5] ^= v[6] >> 4;
    v[0] += v[5];
    v[6] += v[7];
    v[6] ^= v[7] << 8;
    v[1] += v[6];
    v[7] += v[0];
    v[7] ^= v[0] >> 9;
    v[2] += v[7];
    v[0] += v[1];
}

// One pass over the memory in blocks of eight: each block is added into the accumulators (when
// given), mixed, and the accumulators become the block.
void mixPass(std::uint32_t (&v)[8], std::uint32_t* memory, const std::uint32_t* added)
{
    for (int i = 0; i < kWords; i += 8) {
        if (added) {
            for (int k = 0; k < 8; ++k)
                v[k] += added[i + k];
        }
        mix(v);
        for (int k = 0; k < 8; ++k)
            memory[i + k] = v[k];
    }
}

// The shifted accumulator of step i: the shifts repeat with period four.
std::uint32_t stirred(std::uint32_t a, int i)
{
    switch (i & 3) {
    case 0:
        return a ^ (a << 13);
    case 1:
        return a ^ (a >> 6);
    case 2:
        return a ^ (a << 2);
    default:
        return a ^ (a >> 16);
    }
}

} // namespace

klRandomizer::klRandomizer()
    : m_count(0)
    , m_results {}
    , m_memory {}
    , m_a(0)
    , m_b(0)
    , m_c(0)
    , m_initialized(0)
{
}

void klRandomizer::initGenerator(std::uint32_t useSeed, const std::uint32_t* seed)
{
    const bool seeded = useSeed == KL_RANDOMIZER_USE_SEED && seed;
    for (int i = 0; i < kWords; ++i)
        m_results[i] = seeded ? seed[i] : 0;
    m_a = m_b = m_c = 0;

    std::uint32_t v[8];
    for (auto& word : v)
        word = kGoldenRatio;
    for (int i = 0; i < 4; ++i)
        mix(v);

    if (seeded) {
        mixPass(v, m_memory, m_results);
        // The second pass lets every seed word reach every memory word.
        mixPass(v, m_memory, m_memory);
    } else {
        mixPass(v, m_memory, nullptr);
    }

    _generateBatch();
    m_count = kWords;
    m_initialized = 1;
}

void klRandomizer::_generateBatch()
{
    constexpr int half = kWords / 2;
    std::uint32_t a = m_a;
    std::uint32_t b = m_b + (++m_c);
    for (int i = 0; i < kWords; ++i) {
        const std::uint32_t x = m_memory[i];
        a = stirred(a, i) + m_memory[(i + half) % kWords];
        const std::uint32_t y = m_memory[(x >> 2) & (kWords - 1)] + a + b;
        m_memory[i] = y;
        b = m_memory[(y >> 10) & (kWords - 1)] + x;
        m_results[i] = b;
    }
    m_a = a;
    m_b = b;
}

std::uint32_t klRandomizer::genU32Number()
{
    if (!m_initialized)
        initGenerator(KL_RANDOMIZER_UNSEEDED, nullptr);
    if (m_count == 0) {
        _generateBatch();
        m_count = kWords;
    }
    --m_count;
    return m_results[m_count];
}

float klRandomizer::genFloatNumber()
{
    return static_cast<float>(genU32Number()) * 2.3283064e-10f;
}

float klRandomizer::randomFloat(float min, float max)
{
    return min + genFloatNumber() * (max - min);
}
