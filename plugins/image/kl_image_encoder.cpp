/*
 * Writes a texture descriptor's pixels to disk as PNG, JPEG, TGA or BMP through stb_image_write.
 * The format comes from the file name alone, and both name and image are checked before the file
 * is opened, so a refused call leaves an existing file as it was. The pixels are then copied into
 * a byte buffer, which the stb encoder reads while it hands its output piece by piece to a
 * callback over a C FILE. The encoder's result, the callback's failure flag and the closing of the
 * file must all be good; otherwise the file is removed and a reason returned.
 */
#include "kl_image_encoder.h"

#include "kl_image_limits.h"

#include <kelvane/render/texture/kl_memory_texture_descriptor.h>
#include <kelvane/render/texture/kl_texture_context.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

enum class klImageFileFormat { PNG, JPEG, TGA, BMP, UNKNOWN };

// A quality at which photographs and renders show no visible blocks.
constexpr int JPEG_QUALITY = 90;

constexpr int RGB_CHANNELS = 3;
constexpr int RGBA_CHANNELS = 4;

klImageFileFormat fileFormatOf(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    // A slash after the last dot means that the dot belongs to a folder: "out.v2/image" has no
    // extension and is refused, while "out.v2/image.PNG" passes as PNG.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return klImageFileFormat::UNKNOWN;
    const char* extension = path.c_str() + dot + 1;
    if (strcasecmp(extension, "png") == 0)
        return klImageFileFormat::PNG;
    if (strcasecmp(extension, "jpg") == 0 || strcasecmp(extension, "jpeg") == 0)
        return klImageFileFormat::JPEG;
    if (strcasecmp(extension, "tga") == 0)
        return klImageFileFormat::TGA;
    if (strcasecmp(extension, "bmp") == 0)
        return klImageFileFormat::BMP;
    return klImageFileFormat::UNKNOWN;
}

int channelsOf(int pixelFormat)
{
    // Float pixels have four channels too, so everything but RGB bytes counts as RGBA.
    return pixelFormat == KL_RGB_BYTE_PIXEL_FORMAT ? RGB_CHANNELS : RGBA_CHANNELS;
}

unsigned char byteOf(float channel)
{
    // NaN fails both comparisons and ends as 0 with the negative values.
    if (!(channel > 0.0f))
        return 0;
    // Testing the upper end before scaling keeps infinity and values over 1 away from lround;
    // below it, 0.5 gives 127.5, which rounds to 128.
    if (channel >= 1.0f)
        return 255;
    return static_cast<unsigned char>(std::lround(channel * 255.0f));
}

// The encoders take rows top-down and bytes a channel; a pixmap's row 0 is the bottom row.
std::vector<unsigned char> topDownBytes(const klMemoryTextureDescriptor& image)
{
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t height = static_cast<std::size_t>(image.height);
    // Counted in channel values, not bytes, so it is the stride for float and byte sources alike:
    // 5 RGB pixels make 15 values, with no padding between rows.
    const std::size_t rowValues = width * static_cast<std::size_t>(channelsOf(image.pixelFormat));
    std::vector<unsigned char> bytes(rowValues * height);
    for (std::size_t row = 0; row < height; ++row) {
        // Rows swap ends: with height 3, source row 0 goes to target row 2 and source row 2 to
        // target row 0.
        unsigned char* target = bytes.data() + (height - 1 - row) * rowValues;
        if (image.pixelFormat == KL_RGBA_FLOAT_PIXEL_FORMAT) {
            const float* source = static_cast<const float*>(image.pixmap) + row * rowValues;
            for (std::size_t value = 0; value < rowValues; ++value)
                target[value] = byteOf(source[value]);
        } else {
            std::memcpy(target, static_cast<const unsigned char*>(image.pixmap) + row * rowValues, rowValues);
        }
    }
    return bytes;
}

struct klEncoderTarget {
    std::FILE* file;
    bool failed = false;

    // The callback returns nothing to stb, so a short write is remembered in `failed` for
    // klEncodeImageFile() to test once the encoder is done.
    static void write(void* context, void* data, int size)
    {
        auto& target = *static_cast<klEncoderTarget*>(context);
        if (size > 0
            && std::fwrite(data, 1, static_cast<std::size_t>(size), target.file)
                != static_cast<std::size_t>(size))
            target.failed = true;
    }
};

int encode(klImageFileFormat format, klEncoderTarget& target, int width, int height, int channels,
    const unsigned char* bytes)
{
    switch (format) {
    case klImageFileFormat::PNG:
        return stbi_write_png_to_func(
            &klEncoderTarget::write, &target, width, height, channels, bytes, width * channels);
    case klImageFileFormat::JPEG:
        return stbi_write_jpg_to_func(
            &klEncoderTarget::write, &target, width, height, channels, bytes, JPEG_QUALITY);
    case klImageFileFormat::TGA:
        return stbi_write_tga_to_func(&klEncoderTarget::write, &target, width, height, channels, bytes);
    case klImageFileFormat::BMP:
        return stbi_write_bmp_to_func(&klEncoderTarget::write, &target, width, height, channels, bytes);
    case klImageFileFormat::UNKNOWN:
        break;
    }
    return 0;
}

// Must pass before topDownBytes() runs, which reads the pixmap without a test, turns the sides
// into unsigned sizes and would take an unknown format for four channels of bytes.
bool isWritable(const klMemoryTextureDescriptor& image, std::string& why)
{
    if (image.pixmap == nullptr)
        why = "the image has no pixels";
    else if (image.pixelFormat != KL_RGBA_FLOAT_PIXEL_FORMAT && image.pixelFormat != KL_RGB_BYTE_PIXEL_FORMAT
        && image.pixelFormat != KL_RGBA_BYTE_PIXEL_FORMAT)
        why = "unknown pixel format " + std::to_string(image.pixelFormat);
    else if (!klIsImageSizeAllowed(image.width, image.height))
        why = "the size " + std::to_string(image.width) + " x " + std::to_string(image.height)
            + " is empty or beyond what this loader writes";
    else
        return true;
    return false;
}

} // namespace

std::string klEncodeImageFile(const klMemoryTextureDescriptor& image, const std::string& path)
{
    const klImageFileFormat format = fileFormatOf(path);
    if (format == klImageFileFormat::UNKNOWN)
        return "the file name ends in none of .png, .jpg, .jpeg, .tga and .bmp";
    std::string why;
    if (!isWritable(image, why))
        return why;
    const std::vector<unsigned char> bytes = topDownBytes(image);
    klEncoderTarget target {std::fopen(path.c_str(), "wb")};
    if (target.file == nullptr)
        return "the file cannot be opened for writing";
    const int encoded
        = encode(format, target, image.width, image.height, channelsOf(image.pixelFormat), bytes.data());
    // fclose writes out what is still buffered, so a full disk may show only here. It runs
    // whatever the encoder returned, and before the file is removed.
    const bool closed = std::fclose(target.file) == 0;
    if (encoded != 0 && !target.failed && closed)
        return {};
    std::remove(path.c_str());
    return encoded == 0 ? "the encoder failed" : "the file could not be written whole";
}
