#pragma once

#include <kelvane/kernel/kl_crc32.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Small images laid out byte by byte as each format stores them, so that what the loader reads
// can be checked against pixels known from the start, row order included.
namespace klTestImages {

using Bytes = std::vector<unsigned char>;

// Pixels as a pixmap holds them: row 0 is the bottom row, channels R, G, B (and A) as bytes.
struct Pixmap {
    int width = 0;
    int height = 0;
    int channels = 3;
    Bytes bytes;

    const unsigned char* pixel(int x, int row) const
    {
        return bytes.data() + (static_cast<std::size_t>(row) * width + x) * channels;
    }
};

// A different value in every channel of every pixel, so that a swapped channel, a flipped row
// or a shifted column shows.
inline Pixmap pattern(int width, int height, int channels)
{
    Pixmap image {width, height, channels, {}};
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                image.bytes.push_back(static_cast<unsigned char>((x * 37 + row * 71 + c * 113 + 11) & 0xff));
    return image;
}

// Runs of three equal pixels along each row, for run-length packets.
inline Pixmap runs(int width, int height, int channels)
{
    Pixmap image {width, height, channels, {}};
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                image.bytes.push_back(
                    static_cast<unsigned char>(((x / 3) * 53 + row * 29 + c * 97 + 7) & 0xff));
    return image;
}

// The same pixels with equal R, G and B: what a grey image decodes to.
inline Pixmap greyPattern(int width, int height)
{
    Pixmap image {width, height, 3, {}};
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            image.bytes.insert(image.bytes.end(), 3, static_cast<unsigned char>(x * 40 + row * 90 + 5));
    return image;
}

inline void put16le(Bytes& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value & 0xff));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xff));
}

inline void put32le(Bytes& out, std::uint32_t value)
{
    put16le(out, value & 0xffff);
    put16le(out, value >> 16);
}

inline void put32be(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>((value >> shift) & 0xff));
}

// PNG ---------------------------------------------------------------------------------------------

inline void putPngChunk(Bytes& out, const char* type, const Bytes& data)
{
    put32be(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32be(out,
        klCrc32::getCRC32(
            reinterpret_cast<const char*>(typed.data()), static_cast<int>(typed.size()), KL_CRC32_START));
}

inline Bytes pngHeader(std::uint32_t width, std::uint32_t height, int colourType)
{
    Bytes header;
    put32be(header, width);
    put32be(header, height);
    header.insert(header.end(), {8, static_cast<unsigned char>(colourType), 0, 0, 0});
    return header;
}

// A zlib stream of stored (uncompressed) deflate blocks.
inline Bytes storedZlib(const Bytes& raw)
{
    Bytes out {0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
        out.push_back(at + length == raw.size() ? 1 : 0);
        put16le(out, static_cast<unsigned>(length));
        put16le(out, static_cast<unsigned>(~length & 0xffff));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
            raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32be(out, (b << 16) | a);
    return out;
}

inline Bytes pngOf(std::uint32_t width, std::uint32_t height, int colourType, const Bytes& raw)
{
    Bytes out {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    putPngChunk(out, "IHDR", pngHeader(width, height, colourType));
    putPngChunk(out, "IDAT", storedZlib(raw));
    putPngChunk(out, "IEND", {});
    return out;
}

constexpr int PNG_GREY = 0;
constexpr int PNG_RGB = 2;
constexpr int PNG_RGBA = 6;

// PNG rows run top-down, each after a filter byte (0: none). A grey image takes the pixmap's R.
inline Bytes png(const Pixmap& image, bool grey = false)
{
    Bytes raw;
    for (int row = image.height - 1; row >= 0; --row) {
        raw.push_back(0);
        for (int x = 0; x < image.width; ++x)
            raw.insert(raw.end(), image.pixel(x, row), image.pixel(x, row) + (grey ? 1 : image.channels));
    }
    const int colourType = grey ? PNG_GREY : image.channels == 4 ? PNG_RGBA : PNG_RGB;
    return pngOf(
        static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height), colourType, raw);
}

// BMP ---------------------------------------------------------------------------------------------

// A BMP of 24 or 32 bits a pixel, channels B, G, R (and A), rows padded to four bytes. Rows run
// bottom-up, or top-down under a negative height.
inline Bytes bmp(const Pixmap& image, bool topDown = false)
{
    const int bytesPerPixel = image.channels;
    const std::uint32_t rowBytes = static_cast<std::uint32_t>((image.width * bytesPerPixel + 3) / 4 * 4);
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(image.height);
    Bytes out {'B', 'M'};
    put32le(out, 54 + pixelBytes);
    put32le(out, 0);
    put32le(out, 54);
    put32le(out, 40);
    put32le(out, static_cast<std::uint32_t>(image.width));
    put32le(out, static_cast<std::uint32_t>(topDown ? -image.height : image.height));
    put16le(out, 1);
    put16le(out, static_cast<unsigned>(bytesPerPixel * 8));
    for (int field = 0; field < 6; ++field)
        put32le(out, field == 1 ? pixelBytes : 0);
    for (int fileRow = 0; fileRow < image.height; ++fileRow) {
        const int row = topDown ? image.height - 1 - fileRow : fileRow;
        const std::size_t start = out.size();
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.pixel(x, row);
            out.insert(out.end(), {p[2], p[1], p[0]});
            if (bytesPerPixel == 4)
                out.push_back(p[3]);
        }
        out.resize(start + rowBytes, 0);
    }
    return out;
}

// TGA ---------------------------------------------------------------------------------------------

struct TgaLayout {
    explicit TgaLayout(bool runLength = false, bool rowsTopDown = false, std::string imageId = {})
        : rle(runLength)
        , topDown(rowsTopDown)
        , id(std::move(imageId))
    {
    }

    bool rle;
    bool topDown; // descriptor bit 5: the first row stored is the top row
    std::string id; // the image id field that follows the header
};

// Run-length packets over `pixels` (each `size` bytes): a run of equal pixels becomes a repeat
// packet, a stretch of single pixels a raw packet, neither longer than 128 pixels.
inline Bytes tgaPackets(const Bytes& pixels, int size)
{
    const std::size_t count = pixels.size() / static_cast<std::size_t>(size);
    const auto same = [&](std::size_t a, std::size_t b) {
        return std::equal(pixels.begin() + static_cast<std::ptrdiff_t>(a * size),
            pixels.begin() + static_cast<std::ptrdiff_t>((a + 1) * size),
            pixels.begin() + static_cast<std::ptrdiff_t>(b * size));
    };
    const auto pixelAt
        = [&](std::size_t i) { return pixels.begin() + static_cast<std::ptrdiff_t>(i * size); };
    Bytes out;
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run > 1) {
            out.push_back(static_cast<unsigned char>(0x80 | (run - 1)));
            out.insert(out.end(), pixelAt(i), pixelAt(i + 1));
            i += run;
            continue;
        }
        std::size_t single = 1;
        while (i + single < count && single < 128
            && !(i + single + 1 < count && same(i + single, i + single + 1)))
            ++single;
        out.push_back(static_cast<unsigned char>(single - 1));
        out.insert(out.end(), pixelAt(i), pixelAt(i + single));
        i += single;
    }
    return out;
}

// A true-colour TGA of 24 or 32 bits a pixel, channels B, G, R (and A). Rows run bottom-up
// unless the layout says otherwise.
inline Bytes tga(const Pixmap& image, const TgaLayout& layout = TgaLayout())
{
    const bool alpha = image.channels == 4;
    Bytes out(18, 0);
    out[0] = static_cast<unsigned char>(layout.id.size());
    out[2] = layout.rle ? 10 : 2;
    out[12] = static_cast<unsigned char>(image.width & 0xff);
    out[13] = static_cast<unsigned char>(image.width >> 8);
    out[14] = static_cast<unsigned char>(image.height & 0xff);
    out[15] = static_cast<unsigned char>(image.height >> 8);
    out[16] = static_cast<unsigned char>(image.channels * 8);
    out[17] = static_cast<unsigned char>((alpha ? 8 : 0) | (layout.topDown ? 0x20 : 0));
    Bytes pixels;
    for (int fileRow = 0; fileRow < image.height; ++fileRow) {
        const int row = layout.topDown ? image.height - 1 - fileRow : fileRow;
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.pixel(x, row);
            for (const int c : {2, 1, 0})
                pixels.push_back(p[c]);
            if (alpha)
                pixels.push_back(p[3]);
        }
    }
    const Bytes data = layout.rle ? tgaPackets(pixels, image.channels) : pixels;
    out.reserve(out.size() + layout.id.size() + data.size());
    out.insert(out.end(), layout.id.begin(), layout.id.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace klTestImages
