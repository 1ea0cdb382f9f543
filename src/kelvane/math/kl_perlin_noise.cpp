/*
 * Builds an RGB image from summed layers of interpolated random values. klPerlinNoise seeds
 * klRand, fills its accumulator layer with the base octave, adds finer and weaker octaves, smooths
 * the sum if asked, and maps each value onto the colour range. A layer needs init before each
 * generate, because generate leaves the grid untouched when its blocks are one cell wide. Setters
 * do not redraw; their effect shows at the next MakeNoise, while SetSize blackens the image at
 * once.
 */
#include <kelvane/math/kl_perlin_noise.h>

#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/platform/kl_random.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace {

constexpr float kInverse255 = 0.003921569f;
constexpr int kMaxValue = 255;

// Truncation toward zero that stays defined for results no int can hold (a smoothing factor of
// -5, a persistence of -1): those saturate, and NaN gives 0.
int truncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

// The side of a layer's blocks, in grid cells: trunc(size / frequency) kept within 1 .. size,
// decided before any conversion so that zero, negative and huge frequencies stay defined.
int blockStep(int size, float frequency)
{
    // For size 100, a frequency of 5 gives blocks of 20 cells, and 80 gives 1.25, cut to 1.
    // Frequency 0 divides to infinity and ends at the full size, while a negative one falls below
    // 1 and yields 1.
    const float cells = static_cast<float>(size) / frequency;
    // Written as a negation so that NaN, from size 0 over frequency 0, also ends here and does not
    // reach the int conversion.
    if (!(cells >= 1.0f))
        return 1;
    if (cells >= static_cast<float>(size))
        return std::max(size, 1);
    return static_cast<int>(cells);
}

float interpolationWeight(float t, int mode)
{
    // The cosine curve is flat at both ends, so neighbouring blocks meet without a crease: t of
    // 0.25 gives about 0.146, and 0.5 gives 0.5.
    if (mode == KL_NOISE_INTERPOLATION_COSINE)
        return (1.0f - std::cos(KL_PI * t)) * 0.5f;
    return t;
}

float blend(float a, float b, float weight)
{
    return (1.0f - weight) * a + weight * b;
}

std::size_t cellCount(int side)
{
    return side > 0 ? static_cast<std::size_t>(side) * static_cast<std::size_t>(side) : 0;
}

} // namespace

klNoiseMap::~klNoiseMap() = default;

klNoiseOctave::klNoiseOctave()
    : m_size(0)
    , m_frequency(0.0f)
    , m_amplitude(1)
{
    init(10, 10.0f, 10);
}

void klNoiseOctave::init(int size, float frequency, int amplitude)
{
    m_size = std::max(size, 0);
    m_frequency = frequency;
    // generate takes klRand modulo the amplitude, so it must not be 0.
    m_amplitude = std::max(amplitude, 1);
    m_grid.assign(cellCount(m_size), 0);
}

void klNoiseOctave::generate(int interpolationMode)
{
    if (m_size == 0)
        return;
    const int step = blockStep(m_size, m_frequency);
    if (step == 1)
        return;

    // One lattice value for each block corner that a cell of the grid reads, and no more: the
    // blocks along the right and bottom edges may be cut short by the grid's edge, but their far
    // corners are still read.
    const int blocks = (m_size + step - 1) / step;
    // For size 100 and step 20 there are 5 blocks and 6 corners a side, so 36 draws. Size 10 with
    // step 3 rounds up to 4 blocks, and its last row, 9, reads lattice rows 3 and 4.
    const int side = blocks + 1;
    std::vector<int> lattice(cellCount(side));
    for (int& value : lattice)
        value = klRand() % m_amplitude;

    // Rows and columns share these weights, one for each offset inside a block. Offset 0 weighs 0
    // and so keeps the corner's own value; weight 1 is not reached, because that cell starts the
    // next block.
    std::vector<float> weights(static_cast<std::size_t>(step));
    for (int i = 0; i < step; ++i)
        weights[static_cast<std::size_t>(i)]
            = interpolationWeight(static_cast<float>(i) / static_cast<float>(step), interpolationMode);

    auto corner = [&](int row, int column) {
        return static_cast<float>(lattice[static_cast<std::size_t>(row) * side + column]);
    };
    for (int row = 0; row < m_size; ++row) {
        const int latticeRow = row / step;
        const float rowWeight = weights[static_cast<std::size_t>(row % step)];
        int* out = &m_grid[static_cast<std::size_t>(row) * m_size];
        for (int column = 0; column < m_size; ++column) {
            const int latticeColumn = column / step;
            const float columnWeight = weights[static_cast<std::size_t>(column % step)];
            const float top = blend(
                corner(latticeRow, latticeColumn), corner(latticeRow, latticeColumn + 1), columnWeight);
            const float bottom = blend(corner(latticeRow + 1, latticeColumn),
                corner(latticeRow + 1, latticeColumn + 1), columnWeight);
            out[column] = static_cast<int>(blend(top, bottom, rowWeight));
        }
    }
}

void klNoiseOctave::add(klNoiseMap* other)
{
    if (!other)
        return;
    const int count = std::min(getNumberOfValues(), other->getNumberOfValues());
    const int* theirs = other->getValues();
    for (int i = 0; i < count; ++i) {
        int& value = m_grid[static_cast<std::size_t>(i)];
        value += theirs[i];
        if (value > kMaxValue)
            value = kMaxValue;
    }
}

int klNoiseOctave::getNumberOfValues() const
{
    return static_cast<int>(m_grid.size());
}

void klNoiseOctave::smooth(float factor)
{
    // Reads come from a copy, since writing in place would feed smoothed values into the
    // neighbours still to come.
    const std::vector<int> source = m_grid;
    // The divisor stays the same at the edges, where fewer neighbours exist.
    const double divisor = static_cast<double>(factor) + 5.0;
    auto at = [&](int row, int column) { return source[static_cast<std::size_t>(row) * m_size + column]; };
    for (int row = 0; row < m_size; ++row) {
        for (int column = 0; column < m_size; ++column) {
            // With factor 0 a flat grid of 100 keeps 500 / 5 = 100 inside but drops to 80 along an
            // edge and 60 in a corner.
            double sum = at(row, column);
            if (column > 0)
                sum += at(row, column - 1);
            if (column + 1 < m_size)
                sum += at(row, column + 1);
            if (row > 0)
                sum += at(row - 1, column);
            if (row + 1 < m_size)
                sum += at(row + 1, column);
            m_grid[static_cast<std::size_t>(row) * m_size + column] = truncToInt(sum / divisor);
        }
    }
}

klPerlinNoise::klPerlinNoise()
    : m_persistence(0.5f)
    , m_smoothingFactor(0.0f)
    , m_interpolationMode(KL_NOISE_INTERPOLATION_COSINE)
    , m_detail(5)
    , m_smoothing(0)
    , m_baseFrequency(5)
    , m_baseAmplitude(160)
    , m_width(0)
    , m_height(0)
    , m_randomSeed(1)
    , m_minColor {0, 0, 255}
    , m_maxColor {255, 255, 255}
    , m_accumulator(std::make_unique<klNoiseOctave>())
{
    SetSize(100, 100);
}

klPerlinNoise::~klPerlinNoise() = default;

void klPerlinNoise::EnableSmoothing(float factor)
{
    m_smoothing = 1;
    m_smoothingFactor = factor;
}

void klPerlinNoise::SetMinColor(klByte r, klByte g, klByte b)
{
    m_minColor[0] = r;
    m_minColor[1] = g;
    m_minColor[2] = b;
}

void klPerlinNoise::SetMaxColor(klByte r, klByte g, klByte b)
{
    m_maxColor[0] = r;
    m_maxColor[1] = g;
    m_maxColor[2] = b;
}

std::uint32_t klPerlinNoise::GetMinColor() const
{
    return m_minColor[0] + (m_minColor[1] << 8) + (static_cast<std::uint32_t>(m_minColor[2]) << 16);
}

std::uint32_t klPerlinNoise::GetMaxColor() const
{
    return m_maxColor[0] + (m_maxColor[1] << 8) + (static_cast<std::uint32_t>(m_maxColor[2]) << 16);
}

void klPerlinNoise::SetSize(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_rgb.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 3, 0);
}

void klPerlinNoise::MakeNoise()
{
    // Seeding comes first and the octaves draw in rising order, so raising the detail leaves the
    // draws of the earlier octaves unchanged.
    klSRand(static_cast<unsigned int>(m_randomSeed));
    const int size = std::max(m_width, m_height);
    m_accumulator->init(size, static_cast<float>(m_baseFrequency), m_baseAmplitude);
    m_accumulator->generate(m_interpolationMode);
    _addOctaves(size);
    if (m_smoothing)
        m_accumulator->smooth(m_smoothingFactor);
    _render();
}

void klPerlinNoise::_addOctaves(int size)
{
    klNoiseOctave octave;
    // Octave 0 is already in the accumulator, so counting starts at 1; a detail of 1 or less adds
    // nothing.
    for (int i = 1; i < m_detail; ++i) {
        const float frequency = std::ldexp(static_cast<float>(m_baseFrequency), i);
        // With base amplitude 160 and persistence 0.5 the octaves get 160 / 3 = 53, 160 / 5 = 32
        // and 160 / 9 = 17. Persistence 0 makes the falloff infinite and the amplitude 0, which
        // init raises to 1, so the layer holds zeros.
        const double falloff = std::pow(static_cast<double>(1.0f / m_persistence), i) + 1.0;
        octave.init(size, frequency, truncToInt(static_cast<double>(m_baseAmplitude) / falloff));
        octave.generate(m_interpolationMode);
        m_accumulator->add(&octave);
        // Frequencies only rise, so once the blocks are one cell wide every later octave is zero
        // too, and adding zeros again changes nothing: the sum is final.
        if (blockStep(size, frequency) == 1)
            return;
    }
}

void klPerlinNoise::_render()
{
    std::fill(m_rgb.begin(), m_rgb.end(), 0);
    // The grid's rows are as long as the larger side, the image's as its width: at 100 x 200,
    // pixel (0, 1) reads value 200 and writes from byte 300.
    const int size = std::max(m_width, m_height);
    const int* values = m_accumulator->getValues();
    float range[3];
    // A range is negative where the maximum channel lies below the minimum; the channel then falls
    // as the value rises.
    for (int c = 0; c < 3; ++c)
        range[c] = static_cast<float>(m_maxColor[c] - m_minColor[c]);
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            // Value 128 on the default red channel gives 128 + 0 = 128, while blue has range 0 and
            // stays 255. A value beyond 255, which a smoothing factor below 0 can produce, may
            // wrap round through the mask.
            const float v = static_cast<float>(values[static_cast<std::size_t>(y) * size + x]);
            klByte* pixel = &m_rgb[(static_cast<std::size_t>(y) * m_width + x) * 3];
            for (int c = 0; c < 3; ++c)
                pixel[c]
                    = static_cast<klByte>((truncToInt(v * kInverse255 * range[c]) + m_minColor[c]) & 0xff);
        }
    }
}

void klPerlinNoise::convertRGBTripletBufferToRGBBytePixmap(klRGBByteColor* pixmap) const
{
    if (!pixmap)
        return;
    for (std::size_t i = 0, n = m_rgb.size() / 3; i < n; ++i)
        pixmap[i].set(m_rgb[i * 3], m_rgb[i * 3 + 1], m_rgb[i * 3 + 2]);
}

void klPerlinNoise::convertRGBTripletBufferToRGBABytePixmap(klRGBAByteColor* pixmap) const
{
    if (!pixmap)
        return;
    for (std::size_t i = 0, n = m_rgb.size() / 3; i < n; ++i)
        pixmap[i].set(m_rgb[i * 3], m_rgb[i * 3 + 1], m_rgb[i * 3 + 2], 255);
}

void klPerlinNoise::convertRGBTripletBufferToRGBAFloatPixmap(klRGBAFloatColor* pixmap) const
{
    if (!pixmap)
        return;
    for (std::size_t i = 0, n = m_rgb.size() / 3; i < n; ++i)
        pixmap[i].set(m_rgb[i * 3] / 255.0f, m_rgb[i * 3 + 1] / 255.0f, m_rgb[i * 3 + 2] / 255.0f, 1.0f);
}
