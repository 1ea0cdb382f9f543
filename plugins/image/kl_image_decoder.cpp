#include "kl_image_decoder.h"

#include "kl_image_limits.h"

#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/kernel/kl_crc32.h>
#include <kelvane/kernel/kl_format.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>
#include <kelvane/render/texture/kl_texture_context.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Each block the decoder asks for while it decodes one image may not pass this many bytes. It is
// set from the size the image states, so that a small image cannot unfold into a large one: a
// PNG's deflate stream, for one, may expand far beyond the pixels its header promises.
thread_local std::size_t t_decoderBlockLimit = 0;

void* allocateDecoderBlock(std::size_t bytes)
{
    return bytes > t_decoderBlockLimit ? nullptr : std::malloc(bytes);
}

void* reallocateDecoderBlock(void* block, std::size_t bytes)
{
    return bytes > t_decoderBlockLimit ? nullptr : std::realloc(block, bytes);
}

} // namespace

#define STBI_MALLOC(bytes) allocateDecoderBlock(bytes)
#define STBI_REALLOC(block, bytes) reallocateDecoderBlock(block, bytes)
#define STBI_FREE(block) std::free(block)
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

enum class klImageFormat { PNG, JPEG, BMP, TGA, NONE };

constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char JPEG_SIGNATURE[3] = {0xff, 0xd8, 0xff};
constexpr unsigned char BMP_SIGNATURE[2] = {'B', 'M'};

// The first chunk of a PNG stream, after the signature: its length, type, width and height.
constexpr std::size_t PNG_IHDR_TYPE_AT = 12;
constexpr std::size_t PNG_WIDTH_AT = 16;
constexpr std::size_t PNG_HEIGHT_AT = 20;

constexpr std::size_t BMP_INFO_SIZE_AT = 14;
constexpr std::size_t BMP_WIDTH_AT = 18;
constexpr std::uint32_t BMP_CORE_HEADER_BYTES = 12; // the oldest header: 16-bit sides
constexpr std::size_t BMP_SIZE_FIELDS_END = 26;

constexpr int JPEG_MARKER = 0xff;
constexpr int JPEG_TEMPORARY = 0x01;
constexpr int JPEG_FIRST_FRAME = 0xc0; // start of frame, 0xc0 to 0xcf but for the three below
constexpr int JPEG_HUFFMAN_TABLES = 0xc4;
constexpr int JPEG_RESERVED_FRAME = 0xc8;
constexpr int JPEG_ARITHMETIC_TABLES = 0xcc;
constexpr int JPEG_LAST_FRAME = 0xcf;
constexpr int JPEG_FIRST_RESTART = 0xd0;
constexpr int JPEG_LAST_RESTART = 0xd7;
constexpr int JPEG_END_OF_IMAGE = 0xd9;
constexpr int JPEG_START_OF_SCAN = 0xda;

// TGA has no signature: its header is recognised by values that only a TGA header holds.
constexpr std::size_t TGA_HEADER_BYTES = 18;
constexpr int TGA_UNMAPPED = 0;
constexpr int TGA_MAPPED = 1;
constexpr int TGA_TRUE_COLOUR = 2;
constexpr int TGA_GREY = 3;
constexpr int TGA_RUN_LENGTH = 8; // added to an image type
constexpr std::size_t TGA_MAP_ENTRY_BITS_AT = 7;
constexpr std::size_t TGA_WIDTH_AT = 12;
constexpr std::size_t TGA_HEIGHT_AT = 14;
constexpr std::size_t TGA_PIXEL_BITS_AT = 16;

constexpr int RGB_CHANNELS = 3;
constexpr int RGBA_CHANNELS = 4;

struct klImageSize {
    int width = 0;
    int height = 0;
};

std::string formatText(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    klFormatBoundedV(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

const char* failureReason()
{
    const char* reason = stbi_failure_reason();
    return reason == nullptr ? "the decoder gives no reason" : reason;
}

std::uint32_t bigEndian32(const unsigned char* bytes)
{
    return (std::uint32_t {bytes[0]} << 24) | (std::uint32_t {bytes[1]} << 16)
        | (std::uint32_t {bytes[2]} << 8) | std::uint32_t {bytes[3]};
}

std::uint16_t bigEndian16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::uint32_t littleEndian32(const unsigned char* bytes)
{
    return std::uint32_t {bytes[0]} | (std::uint32_t {bytes[1]} << 8) | (std::uint32_t {bytes[2]} << 16)
        | (std::uint32_t {bytes[3]} << 24);
}

std::uint16_t littleEndian16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

template <std::size_t N>
bool startsWith(const unsigned char* bytes, std::size_t size, const unsigned char (&start)[N])
{
    return size >= N && std::memcmp(bytes, start, N) == 0;
}

bool isOneOf(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The header rules of a TGA that the decoder reads: true colour or grey, or colour-mapped with
// 8- or 16-bit indices, plain or run-length, with sides of at least one pixel.
bool isTgaHeader(const unsigned char* bytes, std::size_t size)
{
    if (size < TGA_HEADER_BYTES)
        return false;
    const int mapType = bytes[1];
    const int imageType = bytes[2];
    const int pixelBits = bytes[TGA_PIXEL_BITS_AT];
    if (mapType == TGA_MAPPED) {
        if (!isOneOf(imageType, {TGA_MAPPED, TGA_MAPPED + TGA_RUN_LENGTH})
            || !isOneOf(bytes[TGA_MAP_ENTRY_BITS_AT], {8, 15, 16, 24, 32}) || !isOneOf(pixelBits, {8, 16}))
            return false;
    } else if (mapType != TGA_UNMAPPED
        || !isOneOf(imageType,
            {TGA_TRUE_COLOUR, TGA_GREY, TGA_TRUE_COLOUR + TGA_RUN_LENGTH, TGA_GREY + TGA_RUN_LENGTH})
        || !isOneOf(pixelBits, {8, 15, 16, 24, 32})) {
        return false;
    }
    return littleEndian16(bytes + TGA_WIDTH_AT) >= 1 && littleEndian16(bytes + TGA_HEIGHT_AT) >= 1;
}

klImageFormat formatOf(const unsigned char* bytes, std::size_t size)
{
    if (startsWith(bytes, size, PNG_SIGNATURE))
        return klImageFormat::PNG;
    if (startsWith(bytes, size, JPEG_SIGNATURE))
        return klImageFormat::JPEG;
    if (startsWith(bytes, size, BMP_SIGNATURE))
        return klImageFormat::BMP;
    if (isTgaHeader(bytes, size))
        return klImageFormat::TGA;
    return klImageFormat::NONE;
}

// The decoder skips the CRC of every PNG chunk, so a damaged chunk is caught here; a stream that
// ends before its IEND chunk is truncated. Empty when every chunk holds.
std::string checkPngChunks(const unsigned char* bytes, std::size_t size)
{
    klByteReader in(bytes, size);
    in.skip(sizeof PNG_SIGNATURE);
    for (;;) {
        const auto lengthAndType = in.readBytes(8);
        const std::uint32_t length = in.ok() ? bigEndian32(lengthAndType.data()) : 0;
        const auto data = in.readBytes(length);
        const auto storedCrc = in.readBytes(4);
        if (!in.ok())
            return "truncated: the PNG stream ends before its IEND chunk";
        const char* type = reinterpret_cast<const char*>(lengthAndType.data() + 4);
        const std::uint32_t crcOfType = klCrc32::getCRC32(type, 4, KL_CRC32_START);
        const std::uint32_t crc = klCrc32::getCRC32(
            reinterpret_cast<const char*>(data.data()), static_cast<int>(length), ~crcOfType);
        if (crc != bigEndian32(storedCrc.data()))
            return formatText("damaged: the PNG chunk [%.4s] fails its CRC", type);
        if (std::memcmp(type, "IEND", 4) == 0)
            return {};
    }
}

// The decoder copies the rows of an uncompressed true-colour or grey TGA in blocks and does not
// notice when a block comes up short, so the bytes those rows need are counted here. Every other
// layout it reads a byte at a time, and a read past the end is caught as it happens.
std::string checkTgaPixelBytes(const unsigned char* bytes, std::size_t size)
{
    const int imageType = bytes[2];
    if (bytes[1] != TGA_UNMAPPED || (imageType != TGA_TRUE_COLOUR && imageType != TGA_GREY))
        return {};
    const std::uint64_t pixels
        = std::uint64_t {littleEndian16(bytes + TGA_WIDTH_AT)} * littleEndian16(bytes + TGA_HEIGHT_AT);
    const std::uint64_t pixelBytes = (std::uint64_t {bytes[TGA_PIXEL_BITS_AT]} + 7) / 8;
    const std::uint64_t needed = TGA_HEADER_BYTES + std::uint64_t {bytes[0]} + pixels * pixelBytes;
    if (size < needed)
        return formatText("truncated: the TGA pixels need %llu bytes, the image has %zu",
            static_cast<unsigned long long>(needed), size);
    return {};
}

bool isJpegFrame(int marker)
{
    return marker >= JPEG_FIRST_FRAME && marker <= JPEG_LAST_FRAME && marker != JPEG_HUFFMAN_TABLES
        && marker != JPEG_RESERVED_FRAME && marker != JPEG_ARITHMETIC_TABLES;
}

bool standsAlone(int marker)
{
    return marker == JPEG_TEMPORARY || (marker >= JPEG_FIRST_RESTART && marker <= JPEG_LAST_RESTART);
}

// The decoder takes the code counts of a Huffman table on trust and writes past its 256 entries
// when they sum to more.
std::string checkJpegHuffmanTables(const unsigned char* data, std::size_t length)
{
    constexpr std::size_t TABLE_HEADER_BYTES = 17; // class and slot, then 16 code counts
    constexpr std::size_t MOST_CODES = 256;
    std::size_t at = 0;
    while (at < length) {
        if (length - at < TABLE_HEADER_BYTES)
            return "damaged: a JPEG Huffman table is incomplete";
        std::size_t codes = 0;
        for (std::size_t count = 1; count < TABLE_HEADER_BYTES; ++count)
            codes += data[at + count];
        if (codes > MOST_CODES)
            return formatText(
                "damaged: a JPEG Huffman table counts %zu codes, more than %zu", codes, MOST_CODES);
        if (length - at - TABLE_HEADER_BYTES < codes)
            return "damaged: a JPEG Huffman table is incomplete";
        at += TABLE_HEADER_BYTES + codes;
    }
    return {};
}

// Where the entropy-coded bytes after a scan header end: at the next marker, or at `size`. A
// 0xff inside them is followed by 0 (a stuffed byte), by a restart marker or by more 0xff.
std::size_t endOfScan(const unsigned char* bytes, std::size_t size, std::size_t at)
{
    while (at + 1 < size) {
        const int next = bytes[at + 1];
        if (bytes[at] != JPEG_MARKER || next == JPEG_MARKER)
            ++at;
        else if (next == 0 || standsAlone(next))
            at += 2;
        else
            return at;
    }
    return size;
}

// The whole JPEG stream, walked marker by marker up to its end marker, and the sides its first
// frame header states. Empty when the stream holds together.
std::string checkJpegSegments(
    const unsigned char* bytes, std::size_t size, std::int64_t& width, std::int64_t& height)
{
    bool framed = false;
    std::size_t at = sizeof JPEG_SIGNATURE - 1;
    for (;;) {
        if (at < size && bytes[at] != JPEG_MARKER)
            return "damaged: the JPEG holds no marker where one belongs";
        while (at < size && bytes[at] == JPEG_MARKER)
            ++at;
        if (at >= size)
            return "truncated: the JPEG ends before its end marker";
        const int marker = bytes[at++];
        if (marker == JPEG_END_OF_IMAGE)
            return framed ? std::string() : "damaged: the JPEG has no frame header";
        if (standsAlone(marker))
            continue;
        if (size - at < 2 || bigEndian16(bytes + at) > size - at)
            return "truncated: the JPEG ends inside a marker segment";
        const std::size_t length = bigEndian16(bytes + at);
        if (length < 2)
            return "damaged: a JPEG marker segment is shorter than its length field";
        const unsigned char* data = bytes + at + 2;
        if (isJpegFrame(marker) && !framed) {
            if (length < 7)
                return "damaged: the JPEG frame header is incomplete";
            height = bigEndian16(data + 1);
            width = bigEndian16(data + 3);
            framed = true;
        }
        if (marker == JPEG_HUFFMAN_TABLES) {
            std::string why = checkJpegHuffmanTables(data, length - 2);
            if (!why.empty())
                return why;
        }
        at += length;
        if (marker == JPEG_START_OF_SCAN) {
            if (!framed)
                return "damaged: the JPEG has no frame header before its pixels";
            at = endOfScan(bytes, size, at);
        }
    }
}

// The sides the image's header states, before the decoder sees any of it. A BMP's rows run
// top-down when its height is negative.
std::string statedSize(const unsigned char* bytes, std::size_t size, klImageFormat format,
    std::int64_t& width, std::int64_t& height)
{
    switch (format) {
    case klImageFormat::PNG:
        // The chunk walk has shown that a whole first chunk is there.
        if (size < PNG_HEIGHT_AT + 4 || std::memcmp(bytes + PNG_IHDR_TYPE_AT, "IHDR", 4) != 0)
            return "damaged: the PNG stream does not start with its IHDR chunk";
        width = bigEndian32(bytes + PNG_WIDTH_AT);
        height = bigEndian32(bytes + PNG_HEIGHT_AT);
        return {};
    case klImageFormat::JPEG:
        return checkJpegSegments(bytes, size, width, height);
    case klImageFormat::BMP:
        if (size < BMP_SIZE_FIELDS_END)
            return "truncated: the BMP header is incomplete";
        if (littleEndian32(bytes + BMP_INFO_SIZE_AT) == BMP_CORE_HEADER_BYTES) {
            width = littleEndian16(bytes + BMP_WIDTH_AT);
            height = littleEndian16(bytes + BMP_WIDTH_AT + 2);
        } else {
            width = static_cast<std::int32_t>(littleEndian32(bytes + BMP_WIDTH_AT));
            height = static_cast<std::int32_t>(littleEndian32(bytes + BMP_WIDTH_AT + 4));
            height = height < 0 ? -height : height;
        }
        return {};
    case klImageFormat::TGA:
        width = littleEndian16(bytes + TGA_WIDTH_AT);
        height = littleEndian16(bytes + TGA_HEIGHT_AT);
        return {};
    case klImageFormat::NONE:
        break;
    }
    return "not a PNG, JPEG, TGA or BMP image";
}

// The size the image states, checked against the loader's limits; empty when it fits.
std::string checkedSize(
    const unsigned char* bytes, std::size_t size, klImageFormat format, klImageSize& image)
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string why = statedSize(bytes, size, format, width, height);
    if (!why.empty())
        return why;
    if (!klIsImageSizeAllowed(width, height))
        return formatText(
            "too large: the image states %lld x %lld pixels, outside the 1 to %d a side and %lld in "
            "all that this loader takes",
            static_cast<long long>(width), static_cast<long long>(height), KL_IMAGE_MAX_SIDE,
            static_cast<long long>(KL_IMAGE_MAX_PIXELS));
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    return {};
}

// The bytes as the decoder reads them, noting when it wants a byte that is not there. It would
// otherwise take zeros for the missing end of a file and report a whole image.
struct klDecoderSource {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t at = 0;
    bool readPastEnd = false;

    static int read(void* user, char* data, int count)
    {
        auto& source = *static_cast<klDecoderSource*>(user);
        const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
        const std::size_t given = std::min(wanted, source.size - source.at);
        if (wanted > 0 && given == 0)
            source.readPastEnd = true;
        if (given > 0)
            std::memcpy(data, source.bytes + source.at, given);
        source.at += given;
        return static_cast<int>(given);
    }

    // Skipping past the end reads nothing yet: only a later read shows that bytes are missing.
    static void skip(void* user, int count)
    {
        auto& source = *static_cast<klDecoderSource*>(user);
        if (count < 0)
            source.at -= std::min(static_cast<std::size_t>(-static_cast<long long>(count)), source.at);
        else
            source.at += std::min(static_cast<std::size_t>(count), source.size - source.at);
    }

    static int eof(void* user)
    {
        const auto& source = *static_cast<klDecoderSource*>(user);
        return source.at >= source.size ? 1 : 0;
    }
};

class klDecoderBlockLimit {
public:
    explicit klDecoderBlockLimit(const klImageSize& image)
    {
        // The largest block any of the four decoders needs is a few bytes a pixel of the image
        // rounded up to whole blocks of 16 x 16 pixels, twice over while a buffer grows.
        const auto width = static_cast<std::size_t>(image.width) + 16;
        const auto height = static_cast<std::size_t>(image.height) + 16;
        t_decoderBlockLimit = 16 * width * height + (std::size_t {1} << 20);
    }
    ~klDecoderBlockLimit() { t_decoderBlockLimit = 0; }
    klDecoderBlockLimit(const klDecoderBlockLimit&) = delete;
    klDecoderBlockLimit& operator=(const klDecoderBlockLimit&) = delete;
};

// The decoder gives 1 to 4 channels (grey, grey and alpha, RGB, RGBA), rows top-down; a pixmap
// holds RGB or RGBA, row 0 the bottom row.
void* bottomUpPixmap(const stbi_uc* topDown, const klImageSize& image, int decodedChannels, int channels)
{
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t height = static_cast<std::size_t>(image.height);
    const std::size_t rowBytes = width * static_cast<std::size_t>(channels);
    auto* pixmap = static_cast<unsigned char*>(KL_HEAP_ALLOC(static_cast<int>(rowBytes * height)));
    if (pixmap == nullptr)
        return nullptr;
    const bool grey = decodedChannels < RGB_CHANNELS;
    for (std::size_t row = 0; row < height; ++row) {
        const stbi_uc* source = topDown + row * width * static_cast<std::size_t>(decodedChannels);
        unsigned char* target = pixmap + (height - 1 - row) * rowBytes;
        for (std::size_t x = 0; x < width; ++x, source += decodedChannels, target += channels) {
            target[0] = source[0];
            target[1] = grey ? source[0] : source[1];
            target[2] = grey ? source[0] : source[2];
            if (channels == RGBA_CHANNELS)
                target[3] = source[decodedChannels - 1];
        }
    }
    return pixmap;
}

klImageFault decodePixels(const unsigned char* bytes, std::size_t size, const klImageSize& image,
    klMemoryTextureDescriptor& out, std::string& why)
{
    klDecoderSource source {bytes, size};
    const stbi_io_callbacks callbacks {&klDecoderSource::read, &klDecoderSource::skip, &klDecoderSource::eof};
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* decoded = nullptr;
    {
        const klDecoderBlockLimit limit(image);
        decoded = stbi_load_from_callbacks(&callbacks, &source, &width, &height, &channels, 0);
    }
    if (decoded == nullptr) {
        // Whatever the decoder made of the zeros it was given past the end, the end came first.
        why = source.readPastEnd
            ? formatText("truncated: the image ends before its pixels do (%s)", failureReason())
            : formatText("damaged: %s", failureReason());
        return klImageFault::DAMAGED;
    }
    const int pixmapChannels = channels == 2 || channels == RGBA_CHANNELS ? RGBA_CHANNELS : RGB_CHANNELS;
    void* pixmap = nullptr;
    if (source.readPastEnd)
        why = "truncated: the image ends before its pixels do";
    else if (width != image.width || height != image.height || channels < 1 || channels > RGBA_CHANNELS)
        why = formatText("damaged: the image states %d x %d pixels and holds %d x %d", image.width,
            image.height, width, height);
    else if (pixmap = bottomUpPixmap(decoded, image, channels, pixmapChannels); pixmap == nullptr)
        why = "out of memory for the pixels";
    stbi_image_free(decoded);
    if (pixmap == nullptr)
        return klImageFault::DAMAGED;
    out.pixmap = pixmap;
    out.pixelFormat = pixmapChannels == RGBA_CHANNELS ? KL_RGBA_BYTE_PIXEL_FORMAT : KL_RGB_BYTE_PIXEL_FORMAT;
    out.width = width;
    out.height = height;
    return klImageFault::NONE;
}

} // namespace

klImageFault klDecodeImage(
    const unsigned char* bytes, std::size_t size, klMemoryTextureDescriptor& out, std::string& why)
{
    if (size == 0) {
        why = "no bytes";
        return klImageFault::NOT_AN_IMAGE;
    }
    if (size > KL_IMAGE_MAX_ENCODED_BYTES) {
        why = formatText(
            "too large: %zu bytes, beyond the %zu that this loader reads", size, KL_IMAGE_MAX_ENCODED_BYTES);
        return klImageFault::DAMAGED;
    }
    const klImageFormat format = formatOf(bytes, size);
    if (format == klImageFormat::NONE) {
        why = "not a PNG, JPEG, TGA or BMP image";
        return klImageFault::NOT_AN_IMAGE;
    }
    // A PNG's size lies in its first chunk, which must be whole before it is read.
    if (format == klImageFormat::PNG)
        why = checkPngChunks(bytes, size);
    klImageSize image;
    if (why.empty())
        why = checkedSize(bytes, size, format, image);
    if (why.empty() && format == klImageFormat::TGA)
        why = checkTgaPixelBytes(bytes, size);
    if (!why.empty())
        return klImageFault::DAMAGED;
    return decodePixels(bytes, size, image, out, why);
}
