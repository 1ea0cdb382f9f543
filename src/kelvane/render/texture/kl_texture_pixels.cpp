/*
 * Rewrites the pixels that a texture holds in main memory: changes of format, alpha maps, fills,
 * reversals, channel swaps, resizing, and the normal and height maps derived from them. Most
 * operations first ask `currentPixmap` for a block that matches the stated width and height, then
 * let `visitFormat` turn the run-time pixel format into a compile-time layout, so that one loop
 * serves floats and bytes, with or without alpha. Format changes and resizing build a new block,
 * swap it into the texture context and release the old one, so pointers to the old pixels end
 * there. Many of the operations finish with `requestUpload`. The two map builders leave the
 * texture as it is and return a separate context.
 */
#include <kelvane/render/texture/kl_texture.h>

#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// Channels --------------------------------------------------------------------------------------

// Clamped first, so that NaN and values outside 0..1 still give a byte.
klByte toByte(float value)
{
    // The test is negated on purpose: NaN fails every comparison, so it lands here, whereas `value
    // <= 0.0f` would let it through to the cast below.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // The cast truncates and does not round: 0.5 gives 127.5 and is stored as 127.
    return static_cast<klByte>(value * 255.0f);
}

float toFloat(klByte value)
{
    return value / 255.0f;
}

// The two `channelCast` overloads are chosen by the source type, and the branch inside by the
// target type. Only a float going into a byte is clamped; float to float passes unchanged, so
// values outside 0..1 survive in float pixmaps.
template <class To> To channelCast(klByte value)
{
    if constexpr (std::is_same_v<To, float>)
        return toFloat(value);
    else
        return value;
}

template <class To> To channelCast(float value)
{
    if constexpr (std::is_same_v<To, float>)
        return value;
    else
        return toByte(value);
}

template <class T> constexpr T opaque()
{
    if constexpr (std::is_same_v<T, float>)
        return 1.0f;
    else
        return 255;
}

// Pixel layouts of the three formats, so that one routine serves all of them.
template <class T, int C> struct klPixelLayout {
    using Channel = T;
    static constexpr int channels = C;
};
using klFloatRgba = klPixelLayout<float, 4>;
using klByteRgb = klPixelLayout<klByte, 3>;
using klByteRgba = klPixelLayout<klByte, 4>;

// Calls `visit` with the layout of a known format; false for an unknown one.
template <class Visit> bool visitFormat(int pixelFormat, Visit&& visit)
{
    // The layout objects are empty and serve as types: a visitor takes one by `auto` and recovers
    // its type with `decltype`. A further format needs a layout and a case here, or the visitor is
    // skipped and false is returned.
    switch (pixelFormat) {
    case KL_RGBA_FLOAT_PIXEL_FORMAT:
        visit(klFloatRgba {});
        return true;
    case KL_RGB_BYTE_PIXEL_FORMAT:
        visit(klByteRgb {});
        return true;
    case KL_RGBA_BYTE_PIXEL_FORMAT:
        visit(klByteRgba {});
        return true;
    default:
        return false;
    }
}

// Calls `each` with a pointer to the first channel of every pixel.
template <class Layout, class Each> void forEachPixel(void* pixmap, int count, Each&& each)
{
    // `count` is in pixels, not channels or bytes, and the block must hold `count *
    // Layout::channels` channels. A count of 0 or less visits nothing.
    auto* channel = static_cast<typename Layout::Channel*>(pixmap);
    for (int i = 0; i < count; ++i, channel += Layout::channels)
        each(channel);
}

// R, G and B of a pixel in 0..1.
template <class T> void readRgb(const T* pixel, float (&rgb)[3])
{
    for (int c = 0; c < 3; ++c)
        rgb[c] = channelCast<float>(pixel[c]);
}

// Every channel of a pixel from floats in 0..1; the fourth only where the layout has alpha.
template <class Layout> void writeChannels(typename Layout::Channel* pixel, const float (&rgba)[4])
{
    for (int c = 0; c < Layout::channels; ++c)
        pixel[c] = channelCast<typename Layout::Channel>(rgba[c]);
}

// Rows and columns ------------------------------------------------------------------------------

void reversePixels(klByte* pixels, int width, int height, int pixelBytes, bool rows)
{
    // Widened before multiplying, so that the row size and the offsets built from it are not
    // computed in int.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes;
    if (rows) {
        // Stops at half the height, since going on would swap the rows back. With 5 rows, 0 and 4
        // then 1 and 3 change places, and row 2 stays.
        for (int y = 0; y < height / 2; ++y) {
            klByte* top = pixels + y * rowBytes;
            std::swap_ranges(top, top + rowBytes, pixels + (height - 1 - y) * rowBytes);
        }
        return;
    }
    for (int y = 0; y < height; ++y) {
        klByte* row = pixels + y * rowBytes;
        // Whole pixels are exchanged, so the channels inside a pixel keep their order; the middle
        // column of an odd width stays put.
        for (int x = 0; x < width / 2; ++x) {
            klByte* left = row + static_cast<std::size_t>(x) * pixelBytes;
            std::swap_ranges(
                left, left + pixelBytes, row + static_cast<std::size_t>(width - 1 - x) * pixelBytes);
        }
    }
}

// A coordinate of `getPixelValue`: before the edge sticks to it, past the size wraps around.
int wrapCoordinate(int value, int size)
{
    // `size` must not be 0. `getPixelValue` sees to that by asking `currentPixmap` first, which
    // refuses a texture without pixels.
    return value < 0 ? 0 : value % size;
}

// The source index of nearest-neighbour sampling, first and last mapping onto first and last.
int sampleIndex(int index, int newSize, int oldSize)
{
    // Keeps the division below from dividing by zero; a single sample takes the first source
    // index.
    if (newSize == 1)
        return 0;
    // The product is formed in 64 bits, as two large sizes could exceed an int. From 4 to 7
    // samples the indices are 0, 0, 1, 1, 2, 2, 3.
    return static_cast<int>(std::int64_t {index} * (oldSize - 1) / (newSize - 1));
}

klTraceManager* trace()
{
    return klTraceManager::getInstance();
}

void warnTwoDOnly(const char* message)
{
    // The text goes through "%s", so a percent sign in it is not read as a format.
    trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE | KL_TRACE_TO_MSG_BOX, "%s", message);
}

} // namespace

// Format changes ---------------------------------------------------------------------------------

void klTexture::_convertPixels(const void* src, int srcFormat, void* dst, int dstFormat, int count)
{
    // The nested visits fix both layouts at compile time. If either format is unknown, `dst` is
    // left untouched and the caller is not told.
    visitFormat(srcFormat, [&](auto from) {
        using From = decltype(from);
        visitFormat(dstFormat, [&](auto to) {
            using To = decltype(to);
            const auto* in = static_cast<const typename From::Channel*>(src);
            forEachPixel<To>(dst, count, [&](typename To::Channel* out) {
                // Channels that the source lacks become opaque, and those that the target lacks
                // are dropped: RGB bytes 10, 20, 30 become 10, 20, 30, 255, while going from RGBA
                // to RGB loses the alpha for good.
                for (int c = 0; c < To::channels; ++c)
                    out[c] = c < From::channels ? channelCast<typename To::Channel>(in[c])
                                                : opaque<typename To::Channel>();
                in += From::channels;
            });
        });
    });
}

// The pixmap of the current format, when it holds exactly the texture's pixels.
void* klTexture::currentPixmap() const
{
    const klTextureContext& ctx = m_texture_context;
    // The product is taken in 64 bits, so that an overflowing one cannot match `m_size` by
    // accident. The loops that follow in the callers count by `m_size` or by width and height, and
    // rely on the two agreeing.
    if (ctx.m_size <= 0 || std::int64_t {ctx.m_width} * ctx.m_height != ctx.m_size)
        return nullptr;
    return ctx._getFormatPixmap(ctx.m_pixelFormat);
}

// Moves the pixels from the slot of format `from` to that of `to` and makes `to` the current
// format. Everything that can fail happens before the context is changed, so a return of 0 leaves
// the texture as it was. The source is chosen by `from` alone, without a look at `m_pixelFormat`.
int klTexture::convertPixmap(int from, int to, const char* missingSourceMessage)
{
    klTextureContext& ctx = m_texture_context;
    // The source block is released further down, which is allowed only when the context owns it.
    if (!ctx.m_flags.isSet(KL_TEXTURE_FLAG_OWNS_MEMORY))
        return 0;
    void* source = ctx._getFormatPixmap(from);
    if (source == nullptr) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE, "%s", missingSourceMessage);
        return 0;
    }
    // The pixels are measured as one row of `m_size`; the conversion has no need of the real width
    // and height.
    const int bytes = klTextureContext::_pixmapBytes(to, ctx.m_size, 1);
    if (bytes <= 0)
        return 0;
    void* target = ctx._allocPixelBlock(bytes);
    if (target == nullptr)
        return 0;
    _convertPixels(source, from, target, to, ctx.m_size);

    // A block left in the target slot is released before its pointer is overwritten, as it would
    // leak otherwise.
    ctx._freePixelBlock(ctx._getFormatPixmap(to));
    ctx._setFormatPixmap(to, target);
    // `m_pPixmap` and the format move to the new block before the source is released, so the
    // context does not refer to freed pixels.
    ctx.m_pPixmap = target;
    ctx.m_pixelFormat = to;
    ctx._freePixelBlock(source);
    // Cleared so that a later look-up of the old format does not find the released block.
    ctx._setFormatPixmap(from, nullptr);

    // An RGB source has no alpha, so the conversion has just made every pixel opaque; here the
    // alpha asked for at creation is worked out instead. It must come after the format change,
    // because both updates go by the current format and do nothing for RGB. The opacity map wins
    // when both flags are set.
    if (from == KL_RGB_BYTE_PIXEL_FORMAT) {
        if (m_creationFlags.isSet(KL_TEXTURE_CREATE_OPACITY_MAP))
            updateOpacityMap();
        else if (m_creationFlags.isSet(KL_TEXTURE_CREATE_BINARY_ALPHA_MAP))
            updateBinaryAlphaMap();
    }
    requestUpload();
    return 1;
}

int klTexture::_convert_from_3b_to_4f()
{
    return convertPixmap(KL_RGB_BYTE_PIXEL_FORMAT, KL_RGBA_FLOAT_PIXEL_FORMAT,
        "klTexture::_convert_from_3b_to_4f(): m_pRgbBytePixmap must be a valid pointer.");
}

int klTexture::_convert_from_3b_to_4b()
{
    return convertPixmap(KL_RGB_BYTE_PIXEL_FORMAT, KL_RGBA_BYTE_PIXEL_FORMAT,
        "klTexture::_convert_from_3b_to_4b(): m_texture_context.m_pRgbBytePixmap must be a valid pointer.");
}

// Loses precision: floats are clamped to 0..1 and cut down to 256 steps, so converting back does
// not restore them.
int klTexture::_convert_from_4f_to_4b()
{
    return convertPixmap(KL_RGBA_FLOAT_PIXEL_FORMAT, KL_RGBA_BYTE_PIXEL_FORMAT,
        "klTexture::_convert_from_4f_to_4b(): m_texture_context.m_pRgbaFloatPixmap must be a valid pointer.");
}

int klTexture::_convert_from_4f_to_3b()
{
    return convertPixmap(KL_RGBA_FLOAT_PIXEL_FORMAT, KL_RGB_BYTE_PIXEL_FORMAT,
        "klTexture::_convert_from_4f_to_3b(): m_texture_context.m_pRgbaFloatPixmap must be a valid pointer.");
}

int klTexture::_convert_from_4b_to_4f()
{
    return convertPixmap(KL_RGBA_BYTE_PIXEL_FORMAT, KL_RGBA_FLOAT_PIXEL_FORMAT,
        "klTexture::_convert_from_4b_to_4f(): m_texture_context.m_pRgbaBytePixmap must be a valid pointer.");
}

int klTexture::_convert_from_4b_to_3b()
{
    return convertPixmap(KL_RGBA_BYTE_PIXEL_FORMAT, KL_RGB_BYTE_PIXEL_FORMAT,
        "klTexture::_convert_from_4b_to_3b(): m_texture_context.m_pRgbaBytePixmap must be a valid pointer.");
}

void klTexture::_changePixelFormat(int pixelFormat)
{
    klTextureContext& ctx = m_texture_context;
    if (!ctx.m_flags.isSet(KL_TEXTURE_FLAG_OWNS_MEMORY))
        return;
    if (ctx.m_textureType != KL_TEXTURE_2D) {
        warnTwoDOnly("klTexture::_changePixelFormat(): works with KL_TEXTURE_2D only.");
        return;
    }
    // Any value other than the two byte formats is taken as a request for floats, not refused.
    const int target = pixelFormat == KL_RGB_BYTE_PIXEL_FORMAT || pixelFormat == KL_RGBA_BYTE_PIXEL_FORMAT
        ? pixelFormat
        : KL_RGBA_FLOAT_PIXEL_FORMAT;
    // Must come before the table search: the table has no entry from a format to itself, so an
    // unchanged format would end in the warning below.
    if (ctx.m_pixelFormat == target)
        return;

    // One entry for each ordered pair of different formats. A new format needs entries in both
    // directions with the existing ones.
    static constexpr struct {
        int from;
        int to;
        int (klTexture::*convert)();
    } conversions[] = {
        {KL_RGB_BYTE_PIXEL_FORMAT, KL_RGBA_FLOAT_PIXEL_FORMAT, &klTexture::_convert_from_3b_to_4f},
        {KL_RGB_BYTE_PIXEL_FORMAT, KL_RGBA_BYTE_PIXEL_FORMAT, &klTexture::_convert_from_3b_to_4b},
        {KL_RGBA_FLOAT_PIXEL_FORMAT, KL_RGBA_BYTE_PIXEL_FORMAT, &klTexture::_convert_from_4f_to_4b},
        {KL_RGBA_FLOAT_PIXEL_FORMAT, KL_RGB_BYTE_PIXEL_FORMAT, &klTexture::_convert_from_4f_to_3b},
        {KL_RGBA_BYTE_PIXEL_FORMAT, KL_RGBA_FLOAT_PIXEL_FORMAT, &klTexture::_convert_from_4b_to_4f},
        {KL_RGBA_BYTE_PIXEL_FORMAT, KL_RGB_BYTE_PIXEL_FORMAT, &klTexture::_convert_from_4b_to_3b},
    };
    for (const auto& conversion : conversions) {
        if (conversion.from == ctx.m_pixelFormat && conversion.to == target) {
            (this->*conversion.convert)();
            return;
        }
    }
    // Reached only when the current format is none of the three, since the target is one of them
    // by now.
    trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klTexture::_changePixelFormat(): unknown pixel format [%d]. Nothing changed.", ctx.m_pixelFormat);
}

// Alpha maps -------------------------------------------------------------------------------------

void klTexture::updateOpacityMap()
{
    void* pixmap = currentPixmap();
    const int count = m_texture_context.m_size;
    if (pixmap == nullptr)
        return;
    // Alpha becomes the plain mean of the colour channels. The bytes are added as ints, so the
    // sum, at most 765, does not wrap: 10, 20 and 40 give 70 / 3 = 23. An RGB pixmap has nowhere
    // to put it and is left alone, without an upload.
    if (m_texture_context.m_pixelFormat == KL_RGBA_FLOAT_PIXEL_FORMAT)
        forEachPixel<klFloatRgba>(pixmap, count, [](float* p) { p[3] = (p[0] + p[1] + p[2]) / 3.0f; });
    else if (m_texture_context.m_pixelFormat == KL_RGBA_BYTE_PIXEL_FORMAT)
        forEachPixel<klByteRgba>(
            pixmap, count, [](klByte* p) { p[3] = static_cast<klByte>((p[0] + p[1] + p[2]) / 3); });
    else
        return;
    requestUpload();
}

void klTexture::updateBinaryAlphaMap()
{
    void* pixmap = currentPixmap();
    const int count = m_texture_context.m_size;
    if (pixmap == nullptr)
        return;
    // The `a` of the key colour is not an alpha but the tolerance applied to each of the three
    // channels. A pixel becomes transparent when all three are within it, ends included, and
    // opaque otherwise.
    const klRGBAFloatColor& key = m_binaryAlphaMapColor;
    if (m_texture_context.m_pixelFormat == KL_RGBA_FLOAT_PIXEL_FORMAT) {
        const float t = key.a;
        const auto withinKey
            = [t](float value, float target) { return value >= target - t && value <= target + t; };
        forEachPixel<klFloatRgba>(pixmap, count, [&](float* p) {
            p[3] = withinKey(p[0], key.r) && withinKey(p[1], key.g) && withinKey(p[2], key.b) ? 0.0f : 1.0f;
        });
    } else if (m_texture_context.m_pixelFormat == KL_RGBA_BYTE_PIXEL_FORMAT) {
        // Key and tolerance are turned into bytes first, so the match is made on truncated values.
        // A target of 0.5 with a tolerance of 0.1 gives centre 127 and t 25, hence 102 to 152.
        const int t = toByte(key.a);
        const auto withinKey = [t](int value, float target) {
            const int centre = toByte(target);
            return value >= std::max(centre - t, 0) && value <= std::min(centre + t, 255);
        };
        forEachPixel<klByteRgba>(pixmap, count, [&](klByte* p) {
            p[3] = withinKey(p[0], key.r) && withinKey(p[1], key.g) && withinKey(p[2], key.b) ? 0 : 255;
        });
    } else {
        return;
    }
    requestUpload();
}

// Writes the mean of the RGB bytes of `src` into the alpha of this texture. Both must have the
// same width and height, as the two pixmaps are walked in step without further checks. Returns 1
// when the alpha was written.
int klTexture::injectOpacityMap(const klTexture* src)
{
    // A texture cannot be its own source: the change to floats below releases its RGB pixels.
    if (src == nullptr || src == this || src->getWidth() != getWidth() || src->getHeight() != getHeight()
        || src->getPixelFormat() != KL_RGB_BYTE_PIXEL_FORMAT)
        return 0;
    const auto* rgb = static_cast<const klByte*>(src->currentPixmap());
    if (rgb == nullptr)
        return 0;
    // RGB pixels have no room for alpha, so they become floats first. Should that change fail, the
    // format is still RGB and the last branch below returns 0.
    if (getPixelFormat() == KL_RGB_BYTE_PIXEL_FORMAT)
        _changePixelFormat(KL_RGBA_FLOAT_PIXEL_FORMAT);

    // Fetched only now, because the format change replaces the block.
    void* pixmap = currentPixmap();
    const int count = m_texture_context.m_size;
    if (pixmap == nullptr)
        return 0;
    if (getPixelFormat() == KL_RGBA_FLOAT_PIXEL_FORMAT) {
        forEachPixel<klFloatRgba>(pixmap, count, [&rgb](float* p) {
            // Scales the byte sum to 0..1: 30, 60 and 90 add up to 180, which gives about 0.235.
            p[3] = (rgb[0] + rgb[1] + rgb[2]) / 255.0f / 3.0f;
            rgb += 3;
        });
    } else if (getPixelFormat() == KL_RGBA_BYTE_PIXEL_FORMAT) {
        forEachPixel<klByteRgba>(pixmap, count, [&rgb](klByte* p) {
            p[3] = static_cast<klByte>((rgb[0] + rgb[1] + rgb[2]) / 3);
            rgb += 3;
        });
    } else {
        return 0;
    }
    requestUpload();
    return 1;
}

// Fills ------------------------------------------------------------------------------------------

void klTexture::fillWithColor(float r, float g, float b, float a)
{
    void* pixmap = currentPixmap();
    if (pixmap == nullptr)
        return;
    // Float pixmaps store these values as given, while byte pixmaps clamp them: 1.5 stays 1.5 in
    // one and becomes 255 in the other. `a` is ignored for RGB.
    const float color[4] = {r, g, b, a};
    visitFormat(getPixelFormat(), [&](auto layout) {
        using Layout = decltype(layout);
        forEachPixel<Layout>(pixmap, m_texture_context.m_size,
            [&](typename Layout::Channel* p) { writeChannels<Layout>(p, color); });
    });
    requestUpload();
}

void klTexture::fillPixmapWithPerlinNoise()
{
    void* pixmap = currentPixmap();
    if (pixmap == nullptr)
        return;
    // The noise must have the size of the texture before it is made: the conversions below receive
    // a bare pointer and no dimensions.
    m_perlinNoise.SetSize(getWidth(), getHeight());
    m_perlinNoise.MakeNoise();
    switch (getPixelFormat()) {
    case KL_RGBA_FLOAT_PIXEL_FORMAT:
        m_perlinNoise.convertRGBTripletBufferToRGBAFloatPixmap(static_cast<klRGBAFloatColor*>(pixmap));
        break;
    case KL_RGB_BYTE_PIXEL_FORMAT:
        m_perlinNoise.convertRGBTripletBufferToRGBBytePixmap(static_cast<klRGBByteColor*>(pixmap));
        break;
    default:
        m_perlinNoise.convertRGBTripletBufferToRGBABytePixmap(static_cast<klRGBAByteColor*>(pixmap));
        break;
    }
}

void klTexture::generateCheckerTexture()
{
    void* pixmap = currentPixmap();
    if (pixmap == nullptr)
        return;
    const int width = getWidth();
    visitFormat(getPixelFormat(), [&](auto layout) {
        using Layout = decltype(layout);
        auto* pixel = static_cast<typename Layout::Channel*>(pixmap);
        for (int y = 0; y < getHeight(); ++y) {
            for (int x = 0; x < width; ++x, pixel += Layout::channels) {
                // The bits of `x ^ y` picked by the mask decide the value, which goes into every
                // channel, alpha included. A mask of 1 alternates 0 and 255 from pixel to pixel.
                // With a mask of 8, x = 8 and y = 0 give 2040, stored as 8.0 in a float and as its
                // low byte, 248, in a byte. The 64-bit product leaves room for large masks.
                const std::int64_t v = std::int64_t {(x ^ y) & m_checkerMask} * 255;
                for (int c = 0; c < Layout::channels; ++c) {
                    if constexpr (std::is_same_v<typename Layout::Channel, float>)
                        pixel[c] = static_cast<float>(v) / 255.0f;
                    else
                        pixel[c] = static_cast<klByte>(v & 0xFF);
                }
            }
        }
    });
}

// Reversals --------------------------------------------------------------------------------------

void klTexture::reverse(bool rows)
{
    // Works on raw bytes, with the pixel size as the unit, and so needs no visit by format. It
    // does not request an upload; `flip` does that itself.
    void* pixmap = currentPixmap();
    if (pixmap != nullptr)
        reversePixels(static_cast<klByte*>(pixmap), getWidth(), getHeight(),
            klTextureContext::_bytesPerPixel(getPixelFormat()), rows);
}

// Exchanges the rows, top with bottom, turning the image upside down.
void klTexture::horizontalReverse()
{
    reverse(true);
}

// Mirrors each row, left with right.
void klTexture::verticalReverse()
{
    reverse(false);
}

// `face` matters only for cube maps. The rows are exchanged when `rows` is true, the columns
// otherwise.
void klTexture::flip(int face, bool rows)
{
    const klTextureContext& ctx = m_texture_context;
    if (ctx.m_textureType == KL_TEXTURE_2D) {
        // Tested here although `reverse` tests it too, so that no upload is requested when there
        // was nothing to turn.
        if (currentPixmap() == nullptr)
            return;
        reverse(rows);
    } else if (ctx.m_textureType == KL_TEXTURE_CUBE_MAP) {
        // The range test has to stand before the array access. Faces are RGB bytes of the common
        // width and height, hence the 3 bytes per pixel below.
        if (face < 0 || face >= KL_TEXTURE_CUBE_FACES || ctx.m_pRgbByteFace[face] == nullptr
            || std::int64_t {ctx.m_width} * ctx.m_height != ctx.m_size)
            return;
        reversePixels(ctx.m_pRgbByteFace[face], ctx.m_width, ctx.m_height, 3, rows);
    } else {
        return;
    }
    requestUpload();
}

void klTexture::flipHorizontal(int face)
{
    flip(face, true);
}

void klTexture::flipVertical(int face)
{
    flip(face, false);
}

void klTexture::convertFrom_RGB_To_BGR()
{
    if (getTextureType() != KL_TEXTURE_2D) {
        warnTwoDOnly("klTexture::convertFrom_RGB_To_BGR(): works with KL_TEXTURE_2D only.");
        return;
    }
    void* pixmap = currentPixmap();
    if (pixmap == nullptr)
        return;
    // Swaps the first and third channels in place; alpha stays where it is. The stored format does
    // not record the swap, and a second call undoes it.
    visitFormat(getPixelFormat(), [&](auto layout) {
        using Layout = decltype(layout);
        forEachPixel<Layout>(
            pixmap, m_texture_context.m_size, [](typename Layout::Channel* p) { std::swap(p[0], p[2]); });
    });
}

// Height values and maps -------------------------------------------------------------------------

float klTexture::getPixelValue(int x, int y) const
{
    const void* pixmap = currentPixmap();
    if (pixmap == nullptr)
        return 0.0f;
    // In a 4 x 4 texture, x = 5 and y = -1 become column 1 of row 0, so index 1.
    const int index = wrapCoordinate(y, getHeight()) * getWidth() + wrapCoordinate(x, getWidth());
    float value = 0.0f;
    visitFormat(getPixelFormat(), [&](auto layout) {
        using Layout = decltype(layout);
        float rgb[3];
        readRgb(static_cast<const typename Layout::Channel*>(pixmap) + index * Layout::channels, rgb);
        // The mean of the colour channels, with bytes scaled to 0..1 first, so that the result is
        // comparable between formats. Alpha plays no part.
        value = (rgb[0] + rgb[1] + rgb[2]) / 3.0f;
    });
    return value;
}

// Makes the context that the map builders fill: 2D, of this texture's size and memory policy, in
// the given format. It belongs to the caller in the end. NULL when this texture is not 2D, has no
// usable pixels, or memory runs out.
klTextureContext* klTexture::newMapContext(int pixelFormat, const char* notTwoDMessage) const
{
    if (getTextureType() != KL_TEXTURE_2D) {
        warnTwoDOnly(notTwoDMessage);
        return nullptr;
    }
    if (currentPixmap() == nullptr)
        return nullptr;
    klTextureContext* map = KL_TRACKED_NEW(klTextureContext);
    if (map == nullptr)
        return nullptr;
    // Format, type and size are set before `allocMemory`, which takes no arguments and has just
    // the context to go by.
    map->m_pixelFormat = pixelFormat;
    map->m_textureType = KL_TEXTURE_2D;
    map->m_width = getWidth();
    map->m_height = getHeight();
    map->m_memAllocPolicy = _getMemAllocPolicy();
    if (!map->allocMemory() || map->m_pPixmap == nullptr) {
        // The context was made here and nobody else knows of it yet, so it is released before
        // giving up.
        KL_TRACKED_DELETE(map);
        return nullptr;
    }
    return map;
}

klTextureContext* klTexture::createNormalMap(float scale) const
{
    klTextureContext* map = newMapContext(
        KL_RGBA_FLOAT_PIXEL_FORMAT, "klTexture::createNormalMap(): works with KL_TEXTURE_2D only.");
    if (map == nullptr)
        return nullptr;
    float* normal = map->m_pRgbaFloatPixmap;
    for (int y = 0; y < getHeight(); ++y) {
        for (int x = 0; x < getWidth(); ++x, normal += 4) {
            // The slope comes from the neighbours on both sides, under the edge rules of
            // `getPixelValue`: in a row of 4, column 0 uses itself as its left neighbour, while
            // column 3 takes column 0 as its right one.
            const float dx = scale * (getPixelValue(x + 1, y) - getPixelValue(x - 1, y));
            const float dy = scale * (getPixelValue(x, y + 1) - getPixelValue(x, y - 1));
            // The 1 under the root keeps the length at 1 or more, so flat areas do not divide by
            // zero and give 0, 0, 1. With a scale of 2, a height difference of 0.375 across and
            // none down, dx is 0.75, the length 1.25 and the normal -0.6, 0, 0.8. Components can
            // be negative, which a byte pixmap would clamp to 0.
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            normal[0] = -dx / length;
            normal[1] = -dy / length;
            normal[2] = 1.0f / length;
            normal[3] = 1.0f;
        }
    }
    return map;
}

klTextureContext* klTexture::createHeightMap() const
{
    klTextureContext* map
        = newMapContext(getPixelFormat(), "klTexture::createHeightMap(): works with KL_TEXTURE_2D only.");
    if (map == nullptr)
        return nullptr;
    const void* source = currentPixmap();
    // The map has the format and size of the source, so both are walked in step with the same
    // layout.
    visitFormat(getPixelFormat(), [&](auto layout) {
        using Layout = decltype(layout);
        const auto* in = static_cast<const typename Layout::Channel*>(source);
        forEachPixel<Layout>(map->m_pPixmap, map->m_size, [&](typename Layout::Channel* out) {
            float rgb[3];
            readRgb(in, rgb);
            // The weights add up to 1, so white stays white within rounding. Pure red in bytes
            // gives 0.3, stored as 76.
            const float grey = 0.3f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2];
            writeChannels<Layout>(out, {grey, grey, grey, 1.0f});
            in += Layout::channels;
        });
    });
    return map;
}

// Resizing ---------------------------------------------------------------------------------------

void klTexture::resize(int width, int height, int mode)
{
    klTextureContext& ctx = m_texture_context;
    if (!ctx.m_flags.isSet(KL_TEXTURE_FLAG_OWNS_MEMORY))
        return;
    if (ctx.m_textureType != KL_TEXTURE_2D) {
        warnTwoDOnly("klTexture::resize(): works with KL_TEXTURE_2D only.");
        return;
    }
    // Any other mode, or a size below 1, leaves the texture unchanged without a warning.
    if (mode != KL_TEXTURE_RESIZE_NEAREST || width < 1 || height < 1)
        return;
    const int bytes = klTextureContext::_pixmapBytes(ctx.m_pixelFormat, width, height);
    const auto* source = static_cast<const klByte*>(currentPixmap());
    if (bytes < 0 || source == nullptr)
        return;
    // The new block is filled while the old one still exists, so a failed allocation costs
    // nothing.
    auto* target = static_cast<klByte*>(ctx._allocPixelBlock(bytes));
    if (target == nullptr)
        return;

    const std::size_t pixelBytes
        = static_cast<std::size_t>(klTextureContext::_bytesPerPixel(ctx.m_pixelFormat));
    klByte* out = target;
    for (int j = 0; j < height; ++j) {
        // `row` is the index of the first pixel of the chosen source row, in pixels; the scaling
        // to bytes follows in the copy. Going from 5 columns to 3 copies columns 0, 2 and 4.
        const std::size_t row = static_cast<std::size_t>(sampleIndex(j, height, ctx.m_height)) * ctx.m_width;
        for (int i = 0; i < width; ++i, out += pixelBytes)
            std::memcpy(out, source + (row + sampleIndex(i, width, ctx.m_width)) * pixelBytes, pixelBytes);
    }

    // Comes after the copy, which reads the old block, and before the new block is entered, so
    // that the new one is not released with the old. `m_pixelFormat` is still needed on the next
    // line.
    ctx.freeMemory();
    ctx._setFormatPixmap(ctx.m_pixelFormat, target);
    ctx.m_pPixmap = target;
    // Width, height and `m_size` have to change together, or `currentPixmap` would refuse the
    // texture from here on.
    ctx.m_width = width;
    ctx.m_height = height;
    ctx.m_size = width * height;
    requestUpload();
}
