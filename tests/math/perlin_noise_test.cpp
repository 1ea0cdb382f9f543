/*
 * Drives the noise generator through its setters, renders images, and compares pixels and grid
 * cells with values worked out here. render() runs the cycle the image tests share: generate, read
 * the size, copy the buffer out. Random numbers come from one shared generator, seeded with
 * klSRand and drawn with klRand, so a test that replays draws must reseed and keep their order.
 * MakeNoise reseeds by itself, while a bare octave is seeded by hand where its values matter.
 */
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_perlin_noise.h>
#include <kelvane/platform/kl_random.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<klRGBByteColor> pixels;

    const klRGBByteColor& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    bool operator==(const Image& o) const
    {
        // The sizes must be compared first: std::equal is given no end for the second range, so an
        // image with fewer pixels would be read past its end.
        return width == o.width && height == o.height
            && std::equal(pixels.begin(), pixels.end(), o.pixels.begin(),
                [](const auto& a, const auto& b) { return a.r == b.r && a.g == b.g && a.b == b.b; });
    }
};

Image render(klPerlinNoise& noise)
{
    noise.MakeNoise();
    Image image;
    image.width = noise.GetSizeX();
    image.height = noise.GetSizeY();
    image.pixels.resize(static_cast<std::size_t>(image.width * image.height));
    // The copy takes a bare pointer and no length, so the vector must already hold width * height
    // pixels.
    noise.convertRGBTripletBufferToRGBBytePixmap(image.pixels.data());
    return image;
}

// Settings under which the red channel of a pixel is its noise value.
void identityColours(klPerlinNoise& noise)
{
    noise.SetMinColor(0, 0, 0);
    noise.SetMaxColor(255, 255, 255);
}

} // namespace

// Octave k alone is the difference between the images of k + 1 and k octaves. At the corners of
// its blocks it holds the lattice values themselves, which are drawn row by row from the seeded
// generator, one per block corner, octave after octave.
TEST(PerlinNoise, OctavesDoubleTheFrequencyAndDivideTheAmplitude)
{
    struct Octave {
        int step; // cells per block side: trunc(100 / (5 * 2^k))
        int amplitude; // trunc(120 / ((1 / persistence)^k + 1)), k > 0
    };
    // For persistence 0.5 and k = 3 the block side is trunc(100 / 40) = 2 and the amplitude
    // trunc(120 / (8 + 1)) = 13. The first octave takes the base amplitude undivided.
    const struct {
        float persistence;
        std::vector<Octave> octaves;
    } cases[] = {
        {0.5f, {{20, 120}, {10, 40}, {5, 24}, {2, 13}}},
        {0.25f, {{20, 120}, {10, 24}, {5, 7}, {2, 1}}},
    };
    for (const auto& [persistence, octaves] : cases) {
        SCOPED_TRACE(persistence);
        klPerlinNoise noise;
        identityColours(noise);
        // With 120 the four octaves sum to at most 119 + 39 + 23 + 12 = 193, so the limit of 255
        // never distorts the differences between images.
        noise.SetBaseAmplitude(120);
        noise.SetPersistence(persistence);
        noise.SetInterPolationMode(KL_NOISE_INTERPOLATION_LINEAR);
        noise.SetRandomSeed(7);

        std::vector<Image> images;
        // images[k] gets k + 1 octaves. Every render restarts from seed 7, so the octaves two
        // images share are identical and cancel when subtracted.
        for (int detail = 1; detail <= static_cast<int>(octaves.size()); ++detail) {
            noise.SetDetail(detail);
            images.push_back(render(noise));
        }

        // The replay starts only after the last render, because rendering uses the same generator.
        // Any extra draw from here on would shift the lattices that follow.
        klSRand(7);
        for (std::size_t k = 0; k < octaves.size(); ++k) {
            SCOPED_TRACE(k);
            const auto [step, amplitude] = octaves[k];
            // Corners per row: the blocks needed to cover 100 cells, rounded up, plus one corner
            // to close the last block. A step of 20 gives 119 / 20 + 1 = 6, a step of 2 gives 101
            // / 2 + 1 = 51.
            const int side = (100 + step - 1) / step + 1;
            std::vector<int> lattice(static_cast<std::size_t>(side * side));
            for (int& v : lattice)
                v = klRand() % amplitude;

            auto octaveValue = [&](int x, int y) {
                const int below = k == 0 ? 0 : images[k - 1].at(x, y).r;
                return images[k].at(x, y).r - below;
            };
            int largest = 0;
            for (int y = 0; y < 100; ++y) {
                for (int x = 0; x < 100; ++x) {
                    const int v = octaveValue(x, y);
                    ASSERT_GE(v, 0) << x << ", " << y;
                    ASSERT_LT(v, amplitude) << x << ", " << y;
                    largest = std::max(largest, v);
                    if (x % step == 0 && y % step == 0) {
                        // With a step of 20, cell (40, 20) is corner 1 * 6 + 2 = 8 of the lattice.
                        ASSERT_EQ(v, lattice[static_cast<std::size_t>((y / step) * side + x / step)])
                            << x << ", " << y;
                    }
                }
            }
            // Catches an octave that is blank or far too weak. For amplitude 1 the bound is 0,
            // since klRand() % 1 can only be 0.
            EXPECT_GE(largest, amplitude / 2);
        }
    }
}

TEST(PerlinNoise, OctaveOfOneCellBlocksAddsNothingAndDrawsNothing)
{
    // With the defaults the fifth octave has frequency 80: blocks of trunc(100 / 80) = 1 cell.
    // Ten octaves would reach frequency 2560 and ask for nothing more either.
    Image images[3];
    int nextDraw[3];
    const int details[] = {4, 5, 10};
    for (int i = 0; i < 3; ++i) {
        klPerlinNoise noise;
        noise.SetDetail(details[i]);
        images[i] = render(noise);
        // Each render starts from the same default seed, so an equal next draw indicates that
        // equally many numbers were consumed. It has to be taken before the next render reseeds
        // the generator.
        nextDraw[i] = klRand();
    }
    EXPECT_EQ(images[1], images[0]);
    EXPECT_EQ(images[2], images[0]);
    EXPECT_EQ(nextDraw[1], nextDraw[0]);
    EXPECT_EQ(nextDraw[2], nextDraw[0]);
}

TEST(PerlinNoise, TenOctavesOfALargeImage)
{
    klPerlinNoise noise;
    noise.SetSize(1000, 1000);
    noise.SetDetail(10);
    const Image image = render(noise);
    // The default colours run from (0, 0, 255) to white: blue stays full and red follows the
    // value, so some variation must show.
    int lo = 255, hi = 0;
    // lo and hi start crossed over, so an empty image would fail the final check instead of
    // passing it.
    for (const auto& p : image.pixels) {
        ASSERT_EQ(p.b, 255);
        lo = std::min<int>(lo, p.r);
        hi = std::max<int>(hi, p.r);
    }
    EXPECT_LT(lo, hi);
}

TEST(PerlinNoise, ValuesNeverExceed255)
{
    // Channel g runs from 0 to 100, so a value above 255 would show as more than 100.
    const struct {
        int detail;
        bool smoothing;
    } cases[] = {{2, false}, {6, false}, {6, true}};
    for (const auto& [detail, smoothing] : cases) {
        SCOPED_TRACE(detail);
        klPerlinNoise noise;
        noise.SetMinColor(0, 0, 0);
        noise.SetMaxColor(0, 100, 0);
        // Amplitude 1000 lets a single octave draw values far above 255. Without a limit, 510
        // would map to 510 / 255 * 100 = 200 in green.
        noise.SetBaseAmplitude(1000);
        noise.SetDetail(detail);
        if (smoothing)
            noise.EnableSmoothing(0.0f);
        const Image image = render(noise);
        int hi = 0;
        for (const auto& p : image.pixels)
            hi = std::max<int>(hi, p.g);
        EXPECT_LE(hi, 100);
        if (!smoothing) {
            EXPECT_EQ(hi, 100); // the sums do reach the limit
        }
    }
}

TEST(PerlinNoise, SameSeedGivesTheSameImage)
{
    klPerlinNoise noise;
    noise.SetSize(64, 48);
    const Image first = render(noise);
    klRand(); // other draws in between do not matter: each image reseeds
    klRand();
    EXPECT_EQ(render(noise), first);
    noise.SetRandomSeed(2);
    EXPECT_FALSE(render(noise) == first);
}

// Covers a single cell, strips one cell thick, odd sides and sides of zero or less. Pixel values
// are not looked at: a stray access shows up as a crash or under a memory checker.
TEST(PerlinNoise, EverySizeStaysInsideItsBuffers)
{
    const struct {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {{1, 1, 1, 1}, {2, 3, 2, 3}, {3, 2, 3, 2}, {100, 1, 100, 1}, {1, 100, 1, 100}, {7, 13, 7, 13},
        {13, 7, 13, 7}, {64, 64, 64, 64}, {0, 5, 0, 5}, {0, 0, 0, 0}, {-3, 4, 0, 4}, {-3, -4, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        for (int mode : {KL_NOISE_INTERPOLATION_LINEAR, KL_NOISE_INTERPOLATION_COSINE}) {
            klPerlinNoise noise;
            noise.SetSize(c.width, c.height);
            noise.SetDetail(10);
            noise.SetInterPolationMode(mode);
            noise.EnableSmoothing(1.5f);
            ASSERT_EQ(noise.GetSizeX(), c.expectedWidth);
            ASSERT_EQ(noise.GetSizeY(), c.expectedHeight);
            const Image image = render(noise);
            const std::size_t n = image.pixels.size();
            std::vector<klRGBAByteColor> rgba(n);
            std::vector<klRGBAFloatColor> floats(n);
            noise.convertRGBTripletBufferToRGBABytePixmap(rgba.data());
            noise.convertRGBTripletBufferToRGBAFloatPixmap(floats.data());
        }
    }
}

TEST(PerlinNoise, NonSquareImageIsTheCornerOfTheSquareLayers)
{
    // Both images share layers of 13 x 13 values; the narrow one shows their first 7 columns.
    klPerlinNoise square, tall, wide;
    square.SetSize(13, 13);
    tall.SetSize(7, 13);
    wide.SetSize(13, 7);
    const Image s = render(square), t = render(tall), w = render(wide);
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 13; ++x) {
            // The guards keep at(), which checks no bounds, inside the smaller images: x = 8 in
            // the tall one would return a pixel of the next row. Red is enough, as it equals the
            // value under the default colours.
            if (x < 7) {
                ASSERT_EQ(t.at(x, y).r, s.at(x, y).r) << x << ", " << y;
            }
            if (y < 7) {
                ASSERT_EQ(w.at(x, y).r, s.at(x, y).r) << x << ", " << y;
            }
        }
    }
}

TEST(PerlinNoise, ValuesMapOntoTheColourRange)
{
    klPerlinNoise noise;
    noise.SetSize(40, 30);
    identityColours(noise);
    const Image values = render(noise);

    const int lo[3] = {10, 200, 0}, hi[3] = {250, 100, 255};
    noise.SetMinColor(10, 200, 0);
    noise.SetMaxColor(250, 100, 255);
    // A colour is packed with red in the lowest byte, then green, then blue: 10 + 200 * 256 =
    // 51210.
    EXPECT_EQ(noise.GetMinColor(), 10u + (200u << 8));
    EXPECT_EQ(noise.GetMaxColor(), 250u + (100u << 8) + (255u << 16));
    const Image mapped = render(noise);
    std::vector<klRGBAByteColor> rgba(mapped.pixels.size());
    std::vector<klRGBAFloatColor> floats(mapped.pixels.size());
    noise.convertRGBTripletBufferToRGBABytePixmap(rgba.data());
    noise.convertRGBTripletBufferToRGBAFloatPixmap(floats.data());

    for (std::size_t i = 0; i < mapped.pixels.size(); ++i) {
        const int v = values.pixels[i].r;
        const klRGBByteColor& p = mapped.pixels[i];
        const int got[3] = {p.r, p.g, p.b};
        for (int c = 0; c < 3; ++c) {
            // For v = 128 red becomes trunc(120.47) + 10 = 130. Green falls from 200 to 100, so
            // its span is -100 and truncation goes towards zero: trunc(-50.2) + 200 = 150. The
            // tolerance of 1 allows for a product that rounds across a whole number.
            const double exact = v / 255.0 * (hi[c] - lo[c]);
            ASSERT_NEAR(got[c], std::trunc(exact) + lo[c], 1.0) << "pixel " << i << " channel " << c;
        }
        ASSERT_EQ(rgba[i].r, p.r);
        ASSERT_EQ(rgba[i].g, p.g);
        ASSERT_EQ(rgba[i].b, p.b);
        ASSERT_EQ(rgba[i].a, 255);
        ASSERT_FLOAT_EQ(floats[i].r, p.r / 255.0f);
        ASSERT_FLOAT_EQ(floats[i].g, p.g / 255.0f);
        ASSERT_FLOAT_EQ(floats[i].b, p.b / 255.0f);
        ASSERT_EQ(floats[i].a, 1.0f);
    }
}

TEST(PerlinNoise, DefaultsAndSettings)
{
    klPerlinNoise noise;
    EXPECT_EQ(noise.GetPersistence(), 0.5f);
    EXPECT_EQ(noise.GetInterpolationMode(), KL_NOISE_INTERPOLATION_COSINE);
    EXPECT_EQ(noise.GetDetail(), 5);
    EXPECT_EQ(noise.GetSmooth(), 0);
    EXPECT_EQ(noise.GetFrequenzy(), 5);
    EXPECT_EQ(noise.GetAmplitude(), 160);
    EXPECT_EQ(noise.GetSizeX(), 100);
    EXPECT_EQ(noise.GetSizeY(), 100);
    EXPECT_EQ(noise.GetRandomSeed(), 1);
    EXPECT_EQ(noise.GetMinColor(), 255u << 16);
    EXPECT_EQ(noise.GetMaxColor(), 0xffffffu);
    // Until the first image the buffer is black.
    std::vector<klRGBByteColor> pixels(100 * 100);
    // No MakeNoise has run yet. Black is the buffer's initial content, not a mapped value: 0 would
    // map to the minimum colour, which is blue.
    noise.convertRGBTripletBufferToRGBBytePixmap(pixels.data());
    EXPECT_TRUE(
        std::all_of(pixels.begin(), pixels.end(), [](const auto& p) { return !p.r && !p.g && !p.b; }));

    noise.EnableSmoothing(2.5f);
    EXPECT_EQ(noise.GetSmooth(), 1);
    EXPECT_EQ(noise.GetSmoothFactor(), 2.5f);
    noise.DisableSmoothing();
    EXPECT_EQ(noise.GetSmooth(), 0);
    noise.convertRGBTripletBufferToRGBBytePixmap(nullptr); // nothing to copy into
}

TEST(NoiseOctave, CellsFollowTheirBlockCorners)
{
    // 32 cells in blocks of 8: the first three blocks of row 0 have both corners on the grid.
    for (int mode : {KL_NOISE_INTERPOLATION_LINEAR, KL_NOISE_INTERPOLATION_COSINE}) {
        SCOPED_TRACE(mode);
        klSRand(3);
        klNoiseOctave octave;
        octave.init(32, 4.0f, 200);
        octave.generate(mode);
        ASSERT_EQ(octave.getNumberOfValues(), 32 * 32);
        const int* v = octave.getValues();
        // The fourth block ends at cell 32, which is off the grid, so its right corner cannot be
        // read back.
        for (int block = 0; block < 3; ++block) {
            const double a = v[block * 8], b = v[block * 8 + 8];
            for (int i = 0; i < 8; ++i) {
                const double t = i / 8.0;
                // The cosine weight eases in and out: at t = 0.25 it is (1 - 0.7071) / 2 = 0.146,
                // against 0.25 for linear. Both are 0 at i = 0, where the cell is the corner
                // itself.
                const double f
                    = mode == KL_NOISE_INTERPOLATION_COSINE ? (1 - std::cos(std::numbers::pi * t)) / 2 : t;
                EXPECT_NEAR(v[block * 8 + i], std::trunc((1 - f) * a + f * b), 1.0) << block << ", " << i;
            }
        }
        // Every cell lies within the range of the lattice.
        EXPECT_TRUE(std::all_of(v, v + 32 * 32, [](int x) { return x >= 0 && x < 200; }));
    }
}

TEST(NoiseOctave, AddClampsAndCoversTheShorterGrid)
{
    klSRand(5);
    klNoiseOctave a, b;
    a.init(10, 2.0f, 250);
    a.generate(KL_NOISE_INTERPOLATION_LINEAR);
    b.init(8, 2.0f, 250);
    b.generate(KL_NOISE_INTERPOLATION_LINEAR);
    const std::vector<int> before(a.getValues(), a.getValues() + 100);
    a.add(&b);
    a.add(nullptr);
    int clamped = 0;
    for (int i = 0; i < 100; ++i) {
        // Cells are matched by flat index, not by row and column: b's cell 10 is its row 1, column
        // 2, yet it is added to a's row 1, column 0. The 36 cells beyond b's last stay unchanged.
        const int sum = i < 64 ? before[i] + b.getValues()[i] : before[i];
        EXPECT_EQ(a.getValues()[i], std::min(255, sum)) << i;
        clamped += sum > 255;
    }
    EXPECT_GT(clamped, 0);
}

TEST(NoiseOctave, SmoothDividesTheNeighbourhoodByTheFactorPlusFive)
{
    klSRand(9);
    klNoiseOctave octave;
    octave.init(5, 2.0f, 250);
    octave.generate(KL_NOISE_INTERPOLATION_COSINE);
    // The saved copy matters: each result must use the neighbours' old values, not ones already
    // smoothed.
    const std::vector<int> g(octave.getValues(), octave.getValues() + 25);
    octave.smooth(1.0f);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            int sum = g[r * 5 + c];
            if (c > 0)
                sum += g[r * 5 + c - 1];
            if (c < 4)
                sum += g[r * 5 + c + 1];
            if (r > 0)
                sum += g[(r - 1) * 5 + c];
            if (r < 4)
                sum += g[(r + 1) * 5 + c];
            // The divisor stays 1 + 5 = 6 at the edges, where missing neighbours count as 0. On a
            // flat grid of 60 an inner cell becomes 300 / 6 = 50 and a corner 180 / 6 = 30.
            EXPECT_EQ(octave.getValues()[r * 5 + c], sum / 6) << r << ", " << c;
        }
    }
}

TEST(NoiseOctave, DegenerateSettingsDrawNothingUnsafe)
{
    klNoiseOctave fresh;
    EXPECT_EQ(fresh.getNumberOfValues(), 100);
    EXPECT_TRUE(std::all_of(fresh.getValues(), fresh.getValues() + 100, [](int x) { return x == 0; }));

    const struct {
        int size;
        float frequency;
        int amplitude;
    } cases[] = {{16, 2.0f, 0}, {16, 2.0f, -5}, {16, 0.0f, 50}, {16, -3.0f, 50}, {16, 0.25f, 50},
        {0, 2.0f, 50}, {-4, 2.0f, 50}, {1, 1.0f, 50}, {16, 1e30f, 50}};
    for (const auto& [size, frequency, amplitude] : cases) {
        SCOPED_TRACE(testing::Message() << size << " " << frequency << " " << amplitude);
        klNoiseOctave octave;
        octave.init(size, frequency, amplitude);
        octave.generate(KL_NOISE_INTERPOLATION_COSINE);
        const int n = octave.getNumberOfValues();
        // Squaring -4 would give 16, so a size below 1 must yield an empty grid instead.
        ASSERT_EQ(n, size > 0 ? size * size : 0);
        // An amplitude below 1 leaves 0 as the only permitted value. all_of is true for an empty
        // range, so grids without cells pass.
        const int top = amplitude < 1 ? 1 : amplitude;
        EXPECT_TRUE(std::all_of(
            octave.getValues(), octave.getValues() + n, [&](int x) { return x >= 0 && x < top; }));
    }
}
