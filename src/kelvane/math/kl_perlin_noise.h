#pragma once

#include <kelvane/kl_api.h>

#include <cstdint>
#include <memory>
#include <vector>

class klRGBByteColor;
class klRGBAByteColor;
class klRGBAFloatColor;

/// Interpolation modes of a noise layer: cosine, or linear for any other value.
inline constexpr int KL_NOISE_INTERPOLATION_LINEAR = 1;
inline constexpr int KL_NOISE_INTERPOLATION_COSINE = 2;

/// One layer of value noise: a square grid of ints, row by row.
class KL_API klNoiseMap {
public:
    virtual ~klNoiseMap();
    /// Fills the grid from a lattice of random values drawn with `klRand`.
    virtual void generate(int interpolationMode) = 0;
    /// A zeroed grid of `size` x `size` values (none for a size of 0 or less) and the settings
    /// for the next `generate`.
    virtual void init(int size, float frequency, int amplitude) = 0;
    /// Adds `other` value by value over the shorter of the two grids, clamping sums above 255.
    /// NULL adds nothing.
    virtual void add(klNoiseMap* other) = 0;
    virtual int getNumberOfValues() const = 0;
    /// Each value becomes the sum of itself and its existing four neighbours over `factor` + 5.
    virtual void smooth(float factor) = 0;

    /// The `getNumberOfValues()` values, row by row; owned by the layer and valid until the next
    /// `init`.
    const int* getValues() const { return m_grid.data(); }

protected:
    std::vector<int> m_grid;
};

/// The value-noise layer: `frequency` lattice cells across the grid, values below `amplitude`.
class KL_API klNoiseOctave : public klNoiseMap {
public:
    /// A zeroed 10 x 10 grid, frequency 10, amplitude 10.
    klNoiseOctave();

    /// The grid is cut into square blocks of trunc(size / frequency) cells (at least 1, at most
    /// the size); the corners of the blocks take random values from 0 to amplitude - 1, drawn row
    /// by row with `klRand`, and each cell is interpolated between its block's four corners. With
    /// blocks of one cell the layer adds nothing: the grid stays as it is and nothing is drawn.
    void generate(int interpolationMode) override;
    /// An amplitude below 1 counts as 1.
    void init(int size, float frequency, int amplitude) override;
    void add(klNoiseMap* other) override;
    int getNumberOfValues() const override;
    void smooth(float factor) override;

private:
    int m_size;
    float m_frequency;
    int m_amplitude;
};

/// A procedural noise image: octaves of value noise of doubling frequency and falling amplitude,
/// summed, optionally smoothed, and mapped onto a colour range. All draws come from the calling
/// thread's `klRand`, seeded with the random seed, so the same settings give the same image.
class KL_API klPerlinNoise {
public:
    /// 100 x 100, persistence 0.5, cosine interpolation, 5 octaves, base frequency 5, base
    /// amplitude 160, seed 1, no smoothing, colours from (0, 0, 255) to (255, 255, 255); the image
    /// is black until `MakeNoise`.
    klPerlinNoise();
    ~klPerlinNoise();
    klPerlinNoise(const klPerlinNoise&) = delete;
    klPerlinNoise& operator=(const klPerlinNoise&) = delete;

    /// Each octave i after the first has amplitude trunc(base / ((1 / persistence)^i + 1)).
    void SetPersistence(float persistence) { m_persistence = persistence; }
    float GetPersistence() const { return m_persistence; }
    /// The number of octaves.
    void SetDetail(int detail) { m_detail = detail; }
    int GetDetail() const { return m_detail; }
    void SetInterPolationMode(int mode) { m_interpolationMode = mode; }
    int GetInterpolationMode() const { return m_interpolationMode; }
    /// The first octave's frequency; octave i has base * 2^i.
    void SetBaseFrequenzy(int frequency) { m_baseFrequency = frequency; }
    int GetFrequenzy() const { return m_baseFrequency; }
    /// The first octave's values lie from 0 to amplitude - 1.
    void SetBaseAmplitude(int amplitude) { m_baseAmplitude = amplitude; }
    int GetAmplitude() const { return m_baseAmplitude; }
    void SetRandomSeed(std::int32_t seed) { m_randomSeed = seed; }
    std::int32_t GetRandomSeed() const { return m_randomSeed; }
    /// Smoothing divides each value's neighbourhood sum by `factor` + 5.
    void EnableSmoothing(float factor);
    void DisableSmoothing() { m_smoothing = 0; }
    int GetSmooth() const { return m_smoothing; }
    float GetSmoothFactor() const { return m_smoothingFactor; }
    /// The colour of value 0; value 255 maps onto the maximum colour, channel by channel.
    void SetMinColor(klByte r, klByte g, klByte b);
    void SetMaxColor(klByte r, klByte g, klByte b);
    /// r + (g << 8) + (b << 16).
    std::uint32_t GetMinColor() const;
    std::uint32_t GetMaxColor() const;
    int GetSizeX() const { return m_width; }
    int GetSizeY() const { return m_height; }

    /// The image size in pixels (a negative size counts as 0); the image becomes black.
    void SetSize(int width, int height);

    /// Draws the image anew from the settings, reseeding the calling thread's `klRand`. The noise
    /// layers are square, of the larger of the two sizes; the image is their top-left corner.
    void MakeNoise();

    /// Copy the width x height pixels, row by row from the top, into `pixmap`, which must hold
    /// that many; NULL copies nothing. RGBA bytes get alpha 255; floats are the bytes / 255 with
    /// alpha 1.
    void convertRGBTripletBufferToRGBBytePixmap(klRGBByteColor* pixmap) const;
    void convertRGBTripletBufferToRGBABytePixmap(klRGBAByteColor* pixmap) const;
    void convertRGBTripletBufferToRGBAFloatPixmap(klRGBAFloatColor* pixmap) const;

private:
    void _addOctaves(int size);
    void _render();

    float m_persistence;
    float m_smoothingFactor;
    int m_interpolationMode;
    int m_detail;
    klByte m_smoothing;
    int m_baseFrequency;
    int m_baseAmplitude;
    int m_width;
    int m_height;
    std::int32_t m_randomSeed;
    klByte m_minColor[3];
    klByte m_maxColor[3];
    std::unique_ptr<klNoiseOctave> m_accumulator;
    std::vector<klByte> m_rgb; // width * height RGB triplets, row by row
};
