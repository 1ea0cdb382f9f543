/*
 * Runs klTexture's pixel operations on small images and compares the resulting klTextureContext
 * with values worked out by hand or by a second calculation in the test. A test loads a
 * klTestTexture, calls one operation through it, then reads the pixels back and checks the state
 * around them: format, active pixmap, heap use, log text and m_updateHardwareTexture. That flag is
 * still 0 after the loads used here, so a 1 comes from the operation. Format conversions, alpha
 * maps, fillWithColor, flips and resize raise it, while the noise and checker fills, the two
 * reversals and the BGR swap leave it at 0. Refused calls must leave pixels and flag as they were.
 */
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_perlin_noise.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>
#include <kelvane/render/texture/kl_texture.h>

#include <render/texture/texture_fixture.h>
#include <support/debug_log.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

// A 2D texture of any format from channel values written as floats in 0..1 (bytes are value x
// 255, so write them as n / 255.0f to be exact).
void loadChannels(
    klTexture& texture, int pixelFormat, int width, int height, const std::vector<float>& channels)
{
    // Floats go in unrounded, so a test may also load values outside 0..1 in this format.
    if (pixelFormat == KL_RGBA_FLOAT_PIXEL_FORMAT) {
        loadFloats(texture, width, height, channels);
        return;
    }
    std::vector<klByte> bytes;
    // Rounding matters here: n / 255.0f x 255 can land just below n, and a plain cast would then
    // store n - 1.
    for (float c : channels)
        bytes.push_back(static_cast<klByte>(std::lround(c * 255.0f)));
    loadBytes(texture, pixelFormat, width, height, bytes);
}

// The current pixmap's channels as floats in 0..1, whatever the format.
std::vector<float> channelsOf(const klTextureContext& ctx)
{
    if (ctx.m_pixelFormat == KL_RGBA_FLOAT_PIXEL_FORMAT)
        return floatsOf(ctx);
    // Bytes come back as b / 255.0f, the same division the expected tables use, so many tests can
    // compare with exact equality instead of a tolerance.
    std::vector<float> channels;
    for (klByte b : bytesOf(ctx))
        channels.push_back(b / 255.0f);
    return channels;
}

// Every format other than RGB byte counts as four channels, so the result means something for the
// three formats in FORMATS only.
int channelCount(int pixelFormat)
{
    return pixelFormat == KL_RGB_BYTE_PIXEL_FORMAT ? 3 : 4;
}

// The three formats that tests loop over when an operation must behave alike in all of them; a
// test that passes on one layout may still fail on the three-channel one.
const int FORMATS[] = {KL_RGBA_FLOAT_PIXEL_FORMAT, KL_RGB_BYTE_PIXEL_FORMAT, KL_RGBA_BYTE_PIXEL_FORMAT};

// A w x h image whose every channel names its pixel: (index + 1) x 10 + channel, over 255.
std::vector<float> numberedPixels(int pixelFormat, int width, int height)
{
    std::vector<float> channels;
    // In a 4 x 4 RGBA image the last alpha is 16 x 10 + 3 = 163. Values fit a byte up to 25
    // pixels, where the largest is 253; a bigger image runs past 255 and its pixels no longer have
    // distinct names.
    for (int i = 0; i < width * height; ++i) {
        for (int c = 0; c < channelCount(pixelFormat); ++c)
            channels.push_back(((i + 1) * 10 + c) / 255.0f);
    }
    return channels;
}

} // namespace

// Format changes ------------------------------------------------------------------------------

TEST(TexturePixels, ConversionsBetweenTheThreeFormats)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two byte inputs hold the same two colours, and rgba adds the alphas 10 and 200. Dropping
    // alpha from rgba must therefore give exactly rgb.
    const std::vector<klByte> rgb = {255, 0, 0, 0, 128, 255};
    const std::vector<klByte> rgba = {255, 0, 0, 10, 0, 128, 255, 200};
    const std::vector<float> floats = {1.5f, -0.5f, 0.5f, nan, 0.2f, 1.0f, 0.999f, 0.0f};
    const struct {
        const char* what;
        int from;
        int to;
        // Pointer to the conversion that _changePixelFormat is expected to choose for this pair of
        // formats, so that both ways in can be held to the same result.
        int (klTexture::*convert)();
        // One of the two expected lists is filled in per case; the target format decides which one
        // is compared, and the other stays empty.
        std::vector<klByte> expectedBytes;
        std::vector<float> expectedFloats;
    } cases[] = {
        {"RGB byte to RGBA float", KL_RGB_BYTE_PIXEL_FORMAT, KL_RGBA_FLOAT_PIXEL_FORMAT,
            &klTexture::_convert_from_3b_to_4f, {}, {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 128 / 255.0f, 1.0f, 1.0f}},
        {"RGB byte to RGBA byte", KL_RGB_BYTE_PIXEL_FORMAT, KL_RGBA_BYTE_PIXEL_FORMAT,
            &klTexture::_convert_from_3b_to_4b, {255, 0, 0, 255, 0, 128, 255, 255}, {}},
        {"RGBA byte to RGBA float", KL_RGBA_BYTE_PIXEL_FORMAT, KL_RGBA_FLOAT_PIXEL_FORMAT,
            &klTexture::_convert_from_4b_to_4f, {},
            {1.0f, 0.0f, 0.0f, 10 / 255.0f, 0.0f, 128 / 255.0f, 1.0f, 200 / 255.0f}},
        {"RGBA byte to RGB byte", KL_RGBA_BYTE_PIXEL_FORMAT, KL_RGB_BYTE_PIXEL_FORMAT,
            &klTexture::_convert_from_4b_to_3b, {255, 0, 0, 0, 128, 255}, {}},
        // Out of range and NaN are clamped: 1.5 -> 255, -0.5 -> 0, NaN -> 0; 0.999 x 255 truncates.
        {"RGBA float to RGBA byte", KL_RGBA_FLOAT_PIXEL_FORMAT, KL_RGBA_BYTE_PIXEL_FORMAT,
            &klTexture::_convert_from_4f_to_4b, {255, 0, 127, 0, 51, 255, 254, 0}, {}},
        {"RGBA float to RGB byte", KL_RGBA_FLOAT_PIXEL_FORMAT, KL_RGB_BYTE_PIXEL_FORMAT,
            &klTexture::_convert_from_4f_to_3b, {255, 0, 127, 51, 255, 254}, {}},
    };
    for (const auto& c : cases) {
        // Each conversion runs twice on a fresh texture, once through the dispatcher and once by
        // itself, so a wrong choice in the dispatcher shows up apart from a wrong conversion.
        for (const bool direct : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (direct ? ", called directly" : ", by _changePixelFormat"));
            klTestTexture texture;
            if (c.from == KL_RGBA_FLOAT_PIXEL_FORMAT)
                loadFloats(*texture, 2, 1, floats);
            else
                loadBytes(*texture, c.from, 2, 1, c.from == KL_RGB_BYTE_PIXEL_FORMAT ? rgb : rgba);
            // Heap use without the source pixmap. Measured against this, the check after the
            // conversion holds only if the old pixmap was released and the new one is the sole
            // addition.
            const int before = heapBytes() - klTextureContext::_pixmapBytes(c.from, 2, 1);

            if (direct) {
                // The outer parentheses are required, because a call binds tighter than the .*
                // operator. A direct conversion reports success with 1.
                EXPECT_EQ(((*texture).*c.convert)(), 1);
            } else
                texture->_changePixelFormat(c.to);

            const klTextureContext& ctx = texture.ctx();
            EXPECT_EQ(ctx.m_pixelFormat, c.to);
            // The context has one pointer per format plus m_pPixmap for the active one. After a
            // conversion the active pointer must match the target's, and the source's must be null
            // so that nothing still points at the released pixels.
            EXPECT_EQ(ctx.m_pPixmap, ctx._getFormatPixmap(c.to));
            EXPECT_EQ(ctx._getFormatPixmap(c.from), nullptr);
            EXPECT_EQ(heapBytes() - before, klTextureContext::_pixmapBytes(c.to, 2, 1));
            EXPECT_EQ(ctx.m_updateHardwareTexture, 1);
            if (c.to == KL_RGBA_FLOAT_PIXEL_FORMAT) {
                EXPECT_EQ(floatsOf(ctx), c.expectedFloats);
            } else
                EXPECT_EQ(bytesOf(ctx), c.expectedBytes);
        }
    }
}

TEST(TexturePixels, ConversionOutOfRgbMakesTheRequestedAlpha)
{
    // Pure red and pure blue both have the mean 255 / 3 = 85, so the opacity map gives them equal
    // alphas. The binary map tells them apart: red is the key and gets 0, blue gets 1.
    const std::vector<klByte> redBlue = {255, 0, 0, 0, 0, 255};
    const struct {
        const char* what;
        int creationFlag;
        int to;
        std::vector<float> alphas;
    } cases[] = {
        {"opacity map in floats", KL_TEXTURE_CREATE_OPACITY_MAP, KL_RGBA_FLOAT_PIXEL_FORMAT,
            {1 / 3.0f, 1 / 3.0f}},
        {"opacity map in bytes", KL_TEXTURE_CREATE_OPACITY_MAP, KL_RGBA_BYTE_PIXEL_FORMAT,
            {85 / 255.0f, 85 / 255.0f}},
        {"binary alpha map in floats", KL_TEXTURE_CREATE_BINARY_ALPHA_MAP, KL_RGBA_FLOAT_PIXEL_FORMAT,
            {0.0f, 1.0f}},
        {"binary alpha map in bytes", KL_TEXTURE_CREATE_BINARY_ALPHA_MAP, KL_RGBA_BYTE_PIXEL_FORMAT,
            {0.0f, 1.0f}},
        {"no map", -1, KL_RGBA_BYTE_PIXEL_FORMAT, {1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        klTestTexture texture;
        loadBytes(*texture, KL_RGB_BYTE_PIXEL_FORMAT, 2, 1, redBlue);
        // The key is set in all cases, including those without a binary alpha map, which shows
        // that the creation flag and not the key decides how alpha is made. The last argument is
        // the tolerance, here 0, so only exact red matches.
        texture->setBinaryAlphaMapColor(1.0f, 0.0f, 0.0f, 0.0f);
        // The flag has to be set before the format change, since alpha is filled in during the
        // conversion. The value -1 leaves the flags alone, and alpha then comes out as 1.
        if (c.creationFlag >= 0)
            texture->m_creationFlags.set(c.creationFlag);
        texture->_changePixelFormat(c.to);
        const std::vector<float> channels = channelsOf(texture.ctx());
        // An assertion rather than an expectation, because channels 3 and 7 are read next and
        // would lie outside a shorter vector.
        ASSERT_EQ(channels.size(), 8u);
        EXPECT_FLOAT_EQ(channels[3], c.alphas[0]);
        EXPECT_FLOAT_EQ(channels[7], c.alphas[1]);
    }
}

TEST(TexturePixels, ChangeOfFormatLeavesAloneWhatItMayNotConvert)
{
    // The log is started once for all cases and its text accumulates, so each message is looked
    // for as a substring.
    klTestLog::startWithEveryLevel();
    const struct {
        const char* what;
        // Brings the loaded RGBA byte texture into the state under test; it runs after the load
        // and before the snapshot.
        std::function<void(klTexture&)> prepare;
        int target;
        // Null means that the log is not examined for this case, not that it has to be silent.
        const char* logged;
    } cases[] = {
        {"already in that format", [](klTexture&) {}, KL_RGBA_BYTE_PIXEL_FORMAT, nullptr},
        {"already RGBA float, any other value", [](klTexture& t) { t._changePixelFormat(1); }, 9, nullptr},
        {"a cube map", [](klTexture& t) { t.setTextureType(KL_TEXTURE_CUBE_MAP); }, KL_RGB_BYTE_PIXEL_FORMAT,
            "<!>[WARNING]#TIME#klTexture::_changePixelFormat(): works with KL_TEXTURE_2D only.#"},
        {"memory the texture does not own",
            [](klTexture& t) { t.m_texture_context.m_flags.clear(KL_TEXTURE_FLAG_OWNS_MEMORY); },
            KL_RGB_BYTE_PIXEL_FORMAT, nullptr},
        {"no source pixmap", [](klTexture& t) { t.freePixmap(); }, KL_RGB_BYTE_PIXEL_FORMAT,
            "<!>[WARNING]#TIME#klTexture::_convert_from_4b_to_3b(): m_texture_context.m_pRgbaBytePixmap must "
            "be a "
            "valid pointer.#"},
        {"an unknown format", [](klTexture& t) { t.m_texture_context.m_pixelFormat = 8; },
            KL_RGB_BYTE_PIXEL_FORMAT,
            "klTexture::_changePixelFormat(): unknown pixel format [8]. Nothing changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        klTestTexture texture;
        loadBytes(*texture, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
        c.prepare(*texture);
        // Preparation may itself convert the texture and raise the flag. Clearing it here ties the
        // later check for 0 to the call under test alone.
        texture->setUpdateHardwareTextureState(0);
        // The snapshot is taken after preparation, because that step may already have changed the
        // format or freed the pixmap. The call is compared with this state and not with the loaded
        // one.
        const int format = texture->getPixelFormat();
        const void* pixmap = texture->getPixmap();
        const std::vector<klByte> pixels = bytesOf(texture.ctx());

        texture->_changePixelFormat(c.target);
        EXPECT_EQ(texture->getPixelFormat(), format);
        EXPECT_EQ(texture->getPixmap(), pixmap);
        EXPECT_EQ(bytesOf(texture.ctx()), pixels);
        // A refused change to RGB must not leave a half-made target pixmap behind in the context.
        EXPECT_EQ(texture.ctx().m_pRgbBytePixmap, nullptr);
        EXPECT_EQ(texture.ctx().m_updateHardwareTexture, 0);
        if (c.logged != nullptr) {
            EXPECT_THAT(maskLogTimes(klTestLog::text()), HasSubstr(c.logged));
        }
        // The case about memory that is not owned cleared this flag. It is set again before the
        // texture goes out of scope, so that the pixmap loaded above counts as the texture's own.
        texture.ctx().m_flags.set(KL_TEXTURE_FLAG_OWNS_MEMORY);
        texture.ctx().m_pixelFormat = format;
    }
}

// Alpha maps ----------------------------------------------------------------------------------

TEST(TexturePixels, OpacityMapIsTheMeanOfTheColour)
{
    klTestTexture floats;
    // Both alphas start at 0, so the expected 0.3 and 1.0 can only come from the update.
    loadFloats(*floats, 2, 1, {0.1f, 0.2f, 0.6f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f});
    floats->updateOpacityMap();
    EXPECT_FLOAT_EQ(floats->getRgbaFloatPixmap()[3], (0.1f + 0.2f + 0.6f) / 3.0f);
    EXPECT_FLOAT_EQ(floats->getRgbaFloatPixmap()[7], 1.0f);
    EXPECT_EQ(floats.ctx().m_updateHardwareTexture, 1);

    klTestTexture bytes;
    loadBytes(*bytes, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 1, {10, 20, 31, 0, 255, 255, 254, 0});
    bytes->updateOpacityMap();
    // Byte means are cut, not rounded: 10 + 20 + 31 = 61 gives 20, and 255 + 255 + 254 = 764 gives
    // 254 although 764 / 3 is about 254.67. The colours stay as they were.
    EXPECT_EQ(bytesOf(bytes.ctx()), (std::vector<klByte> {10, 20, 31, 20, 255, 255, 254, 254}));

    klTestTexture rgb;
    loadBytes(*rgb, KL_RGB_BYTE_PIXEL_FORMAT, 1, 1, {9, 9, 9});
    // An RGB texture has no alpha to write to. The call does not convert it; it leaves the pixels
    // alone and requests no upload.
    rgb->updateOpacityMap();
    EXPECT_EQ(bytesOf(rgb.ctx()), (std::vector<klByte> {9, 9, 9}));
    EXPECT_EQ(rgb.ctx().m_updateHardwareTexture, 0);
}

TEST(TexturePixels, BinaryAlphaMapKeysOnTheColourWithinTheTolerance)
{
    // Key (1, 0, 0) with tolerance 0.02 is 255 +- 5 in bytes: red 250..255, green and blue 0..5.
    klTestTexture bytes;
    // Alpha starts at 7, which is neither possible result, so a skipped pixel would show. The
    // first two pixels sit on the edge of the range and match, the next three miss it by one step
    // in one channel, and the grey one is far off.
    loadBytes(*bytes, KL_RGBA_BYTE_PIXEL_FORMAT, 6, 1,
        {250, 0, 0, 7, 255, 5, 5, 7, 249, 0, 0, 7, 255, 6, 0, 7, 255, 0, 6, 7, 128, 128, 128, 7});
    bytes->setBinaryAlphaMapColor(1.0f, 0.0f, 0.0f, 0.02f);
    bytes->updateBinaryAlphaMap();
    const std::vector<klByte> pixels = bytesOf(bytes.ctx());
    // Alpha is 0 where the colour matches the key and 255 elsewhere, so the keyed colour becomes
    // the transparent one.
    const klByte expected[6] = {0, 0, 255, 255, 255, 255};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pixels[i * 4 + 3], expected[i]) << "pixel " << i;
    EXPECT_EQ(bytes.ctx().m_updateHardwareTexture, 1);

    klTestTexture floats;
    // With key 0.5 and tolerance 0.1, the first pixel is within 0.05 in every channel and matches.
    // The second has red 0.11 below the key and the third has blue 0.11 above it; one channel out
    // of range is enough to keep a pixel opaque.
    loadFloats(*floats, 3, 1, {0.45f, 0.55f, 0.5f, 0.5f, 0.39f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.61f, 0.5f});
    floats->setBinaryAlphaMapColor(0.5f, 0.5f, 0.5f, 0.1f);
    floats->updateBinaryAlphaMap();
    EXPECT_EQ(floats->getRgbaFloatPixmap()[3], 0.0f);
    EXPECT_EQ(floats->getRgbaFloatPixmap()[7], 1.0f);
    EXPECT_EQ(floats->getRgbaFloatPixmap()[11], 1.0f);

    klTestTexture rgb;
    // The pixel is exactly the key colour, so it is the missing alpha channel and not a failed
    // match that keeps the flag at 0.
    loadBytes(*rgb, KL_RGB_BYTE_PIXEL_FORMAT, 1, 1, {255, 0, 0});
    rgb->setBinaryAlphaMapColor(1.0f, 0.0f, 0.0f, 0.02f);
    rgb->updateBinaryAlphaMap();
    EXPECT_EQ(rgb.ctx().m_updateHardwareTexture, 0);
}

TEST(TexturePixels, InjectedOpacityIsTheMeanOfAnRgbTexture)
{
    klTestTexture source;
    // The sums are 180 and 764, which gives mean opacities of 60 and about 254.67 in byte units.
    loadBytes(*source, KL_RGB_BYTE_PIXEL_FORMAT, 2, 1, {30, 60, 90, 255, 255, 254});

    klTestTexture rgbTarget;
    loadBytes(*rgbTarget, KL_RGB_BYTE_PIXEL_FORMAT, 2, 1, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(rgbTarget->injectOpacityMap(&*source), 1);
    // An RGB target has no room for alpha and is changed to RGBA float first. Its colours survive
    // as byte / 255, and the opacity keeps its fraction.
    EXPECT_EQ(rgbTarget->getPixelFormat(), KL_RGBA_FLOAT_PIXEL_FORMAT);
    const float* p = rgbTarget->getRgbaFloatPixmap();
    EXPECT_FLOAT_EQ(p[0], 1 / 255.0f);
    EXPECT_FLOAT_EQ(p[3], 180 / 255.0f / 3.0f);
    EXPECT_FLOAT_EQ(p[7], 764 / 255.0f / 3.0f);
    EXPECT_EQ(rgbTarget.ctx().m_updateHardwareTexture, 1);

    klTestTexture byteTarget;
    loadBytes(*byteTarget, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(byteTarget->injectOpacityMap(&*source), 1);
    // A target that already has byte alpha keeps its format, so the second mean of 254.67 is cut
    // to 254. Only every fourth byte changes.
    EXPECT_EQ(bytesOf(byteTarget.ctx()), (std::vector<klByte> {1, 2, 3, 60, 5, 6, 7, 254}));

    klTestTexture wrongSize;
    // It has as many pixels as the target but is 1 x 2 instead of 2 x 1, so comparing pixel counts
    // alone would wrongly accept it.
    loadBytes(*wrongSize, KL_RGB_BYTE_PIXEL_FORMAT, 1, 2, {1, 2, 3, 4, 5, 6});
    klTestTexture wrongFormat;
    loadBytes(*wrongFormat, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    klTestTexture noPixels;
    // Format and size match the target, which leaves the missing pixmap as the only ground for
    // refusal.
    noPixels.ctx().m_pixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    noPixels.ctx().m_width = 2;
    noPixels.ctx().m_height = 1;
    const klTexture* refusedSources[] = {nullptr, &*wrongSize, &*wrongFormat, &*noPixels};
    for (const klTexture* refused : refusedSources) {
        klTestTexture target;
        loadBytes(*target, KL_RGB_BYTE_PIXEL_FORMAT, 2, 1, {1, 2, 3, 4, 5, 6});
        EXPECT_EQ(target->injectOpacityMap(refused), 0);
        // The format check shows that the source must be judged before the target is converted; a
        // refusal after that step would leave the target in RGBA float.
        EXPECT_EQ(target->getPixelFormat(), KL_RGB_BYTE_PIXEL_FORMAT);
        EXPECT_EQ(bytesOf(target.ctx()), (std::vector<klByte> {1, 2, 3, 4, 5, 6}));
    }

    // An RGB texture as its own source would lose the pixels it reads in the change to floats.
    klTestTexture itself;
    loadBytes(*itself, KL_RGB_BYTE_PIXEL_FORMAT, 2, 1, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(itself->injectOpacityMap(&*itself), 0);
    EXPECT_EQ(itself->getPixelFormat(), KL_RGB_BYTE_PIXEL_FORMAT);
    EXPECT_EQ(bytesOf(itself.ctx()), (std::vector<klByte> {1, 2, 3, 4, 5, 6}));
}

// Fills ---------------------------------------------------------------------------------------

TEST(TexturePixels, FillWithColorPaintsEveryPixel)
{
    const struct {
        int pixelFormat;
        // Floats are stored as given, even 1.2 and -1. Bytes are clamped and then cut: 0.5 x 255 =
        // 127.5 gives 127, 0.25 x 255 = 63.75 gives 63, 1.2 gives 255 and -1 gives 0. RGB drops
        // the alpha argument.
        std::vector<float> expected;
    } cases[] = {
        {KL_RGBA_FLOAT_PIXEL_FORMAT, {0.5f, 1.2f, -1.0f, 0.25f, 0.5f, 1.2f, -1.0f, 0.25f}},
        {KL_RGB_BYTE_PIXEL_FORMAT, {127 / 255.0f, 1.0f, 0.0f, 127 / 255.0f, 1.0f, 0.0f}},
        {KL_RGBA_BYTE_PIXEL_FORMAT,
            {127 / 255.0f, 1.0f, 0.0f, 63 / 255.0f, 127 / 255.0f, 1.0f, 0.0f, 63 / 255.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        klTestTexture texture;
        // The image starts with distinct values per pixel, so one that the fill passes over cannot
        // match by chance.
        loadChannels(*texture, c.pixelFormat, 2, 1, numberedPixels(c.pixelFormat, 2, 1));
        texture->fillWithColor(0.5f, 1.2f, -1.0f, 0.25f);
        EXPECT_EQ(channelsOf(texture.ctx()), c.expected);
        EXPECT_EQ(texture.ctx().m_updateHardwareTexture, 1);
    }
}

TEST(TexturePixels, PerlinNoiseFillIsTheTextureNoiseAtItsSize)
{
    for (const int pixelFormat : FORMATS) {
        SCOPED_TRACE(pixelFormat);
        klTestTexture texture;
        loadChannels(*texture, pixelFormat, 8, 4, numberedPixels(pixelFormat, 8, 4));
        texture->fillPixmapWithPerlinNoise();
        const std::vector<klByte> first = bytesOf(texture.ctx());
        EXPECT_EQ(texture.ctx().m_updateHardwareTexture, 0);

        // A separate generator with the same size has to reproduce the texture's pixels. This
        // holds only while the noise is repeatable, with no seed that differs between two
        // generators.
        klPerlinNoise noise;
        noise.SetSize(8, 4);
        noise.MakeNoise();
        // Raw bytes serve as the buffer for all three formats, floats included, so a single
        // comparison covers them. The size is taken from the texture's own pixmap.
        std::vector<klByte> expected(first.size());
        if (pixelFormat == KL_RGBA_FLOAT_PIXEL_FORMAT)
            noise.convertRGBTripletBufferToRGBAFloatPixmap(
                reinterpret_cast<klRGBAFloatColor*>(expected.data()));
        else if (pixelFormat == KL_RGB_BYTE_PIXEL_FORMAT)
            noise.convertRGBTripletBufferToRGBBytePixmap(reinterpret_cast<klRGBByteColor*>(expected.data()));
        else
            noise.convertRGBTripletBufferToRGBABytePixmap(
                reinterpret_cast<klRGBAByteColor*>(expected.data()));
        EXPECT_EQ(first, expected);

        // Wiping the pixels and filling again must give the same image, so the noise depends
        // neither on the earlier contents nor on how often it has been made.
        texture->fillWithColor(0, 0, 0, 0);
        texture->fillPixmapWithPerlinNoise();
        EXPECT_EQ(bytesOf(texture.ctx()), first);
    }
}

TEST(TexturePixels, CheckerAlternatesByTheMask)
{
    const struct {
        int pixelFormat;
        int mask;
        // Value of a lit cell. Floats hold the masked number itself, 8 or 1. The byte values equal
        // that number x 255 with the low eight bits kept: 8 x 255 = 2040 leaves 248, and 1 x 255
        // stays 255.
        float on;
    } cases[] = {
        {KL_RGBA_BYTE_PIXEL_FORMAT, 8, 248 / 255.0f},
        {KL_RGB_BYTE_PIXEL_FORMAT, 8, 248 / 255.0f},
        {KL_RGBA_FLOAT_PIXEL_FORMAT, 8, 8.0f},
        {KL_RGB_BYTE_PIXEL_FORMAT, 1, 1.0f},
        {KL_RGBA_FLOAT_PIXEL_FORMAT, 1, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.pixelFormat << ", mask " << c.mask);
        klTestTexture texture;
        // The starting grey of 0.5 is neither of the two checker values. At 20 x 18 the sides
        // differ and are not multiples of 8, which also covers mixed-up axes and cut-off cells at
        // the right and bottom edges.
        loadChannels(
            *texture, c.pixelFormat, 20, 18, std::vector<float>(20 * 18 * channelCount(c.pixelFormat), 0.5f));
        texture->setGenCheckerTextureParams(c.mask);
        texture->generateCheckerTexture();
        const std::vector<float> channels = channelsOf(texture.ctx());
        const int n = channelCount(c.pixelFormat);
        for (int y = 0; y < 18; ++y) {
            for (int x = 0; x < 20; ++x) {
                // With mask 8 the cells are 8 pixels wide. At (9, 0) the xor is 9 and has bit 8
                // set, so the pixel is lit; at (9, 8) the xor is 1 and it is dark.
                const float expected = ((x ^ y) & c.mask) != 0 ? c.on : 0.0f;
                for (int ch = 0; ch < n; ++ch)
                    ASSERT_EQ(channels[(y * 20 + x) * n + ch], expected) << x << ", " << y;
            }
        }
        EXPECT_EQ(texture.ctx().m_updateHardwareTexture, 0);
    }
}

// Rows and columns ----------------------------------------------------------------------------

TEST(TexturePixels, ReversalsSwapRowsOrColumns)
{
    const int w = 3;
    const int h = 3;
    const struct {
        const char* what;
        std::function<void(klTexture&)> run;
        // True when the operation exchanges top and bottom rows, false when it exchanges left and
        // right columns. The horizontal operations move rows and the vertical ones move columns.
        bool rows;
        // Expected update request: the flips raise it, the plain reversals do not, although the
        // pixels end up the same. The face index passed to a flip has no effect on a 2D texture,
        // as the 3 in the last case shows.
        int request;
    } operations[] = {
        {"horizontalReverse", [](klTexture& t) { t.horizontalReverse(); }, true, 0},
        {"verticalReverse", [](klTexture& t) { t.verticalReverse(); }, false, 0},
        {"flipHorizontal", [](klTexture& t) { t.flipHorizontal(0); }, true, 1},
        {"flipVertical", [](klTexture& t) { t.flipVertical(3); }, false, 1},
    };
    for (const int pixelFormat : FORMATS) {
        for (const auto& op : operations) {
            SCOPED_TRACE(testing::Message() << op.what << ", format " << pixelFormat);
            klTestTexture texture;
            const std::vector<float> before = numberedPixels(pixelFormat, w, h);
            loadChannels(*texture, pixelFormat, w, h, before);
            op.run(*texture);
            const std::vector<float> after = channelsOf(texture.ctx());
            const int n = channelCount(pixelFormat);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // Index of the old pixel that belongs at (x, y). In the 3 x 3 image, pixel 0
                    // comes from pixel 6 when rows swap and from pixel 2 when columns swap. The
                    // odd size means that the middle row or column must stay in place.
                    const int from = op.rows ? (h - 1 - y) * w + x : y * w + (w - 1 - x);
                    for (int c = 0; c < n; ++c)
                        EXPECT_FLOAT_EQ(after[(y * w + x) * n + c], before[from * n + c]) << x << ", " << y;
                }
            }
            EXPECT_EQ(texture.ctx().m_updateHardwareTexture, op.request);
        }
    }
}

TEST(TexturePixels, FlipsTurnOneCubeFace)
{
    klTestTexture cube;
    const std::vector<klByte> face = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    // Only faces 0 and 1 get pixels; the other four stay empty, which the refusal check below
    // depends on.
    for (const int f : {0, 1}) {
        klMemoryTextureDescriptor mtd {const_cast<klByte*>(face.data()), KL_RGB_BYTE_PIXEL_FORMAT, 2, 2};
        ASSERT_EQ(cube->loadCubeMapFaceFromMemory(&mtd, f), 1);
    }
    const auto faceBytes = [&](int f) {
        // Copies 2 x 2 x 3 = 12 bytes, so it may be called only for a face that has been loaded.
        const klByte* p = cube.ctx().m_pRgbByteFace[f];
        return std::vector<klByte>(p, p + 12);
    };

    // -1 and 6 lie outside the six faces, while 2 is a valid index whose face has no pixels. All
    // three must be ignored without an upload request.
    for (const int refused : {-1, 6, 2})
        cube->flipVertical(refused);
    EXPECT_EQ(cube.ctx().m_updateHardwareTexture, 0);

    cube->flipVertical(1);
    // The face has rows 1 2 and 3 4; swapping columns gives 2 1 and 4 3. Face 0 must keep its
    // pixels, so the flip is confined to the face that was named.
    EXPECT_EQ(faceBytes(1), (std::vector<klByte> {2, 2, 2, 1, 1, 1, 4, 4, 4, 3, 3, 3}));
    EXPECT_EQ(faceBytes(0), face);
    EXPECT_EQ(cube.ctx().m_updateHardwareTexture, 1);
    cube->flipHorizontal(0);
    EXPECT_EQ(faceBytes(0), (std::vector<klByte> {3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}));

    klTestTexture normalization;
    loadBytes(*normalization, KL_RGB_BYTE_PIXEL_FORMAT, 2, 1, {1, 2, 3, 4, 5, 6});
    // The type is switched after the load, so this texture does have pixels, and it is the type
    // alone that makes the flip do nothing.
    normalization->setTextureType(KL_TEXTURE_NORMALIZATION_CUBE_MAP);
    normalization->flipVertical(0);
    EXPECT_EQ(bytesOf(normalization.ctx()), (std::vector<klByte> {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(normalization.ctx().m_updateHardwareTexture, 0);
}

TEST(TexturePixels, RgbToBgrSwapsTheOuterChannels)
{
    for (const int pixelFormat : FORMATS) {
        SCOPED_TRACE(pixelFormat);
        klTestTexture texture;
        const std::vector<float> before = numberedPixels(pixelFormat, 2, 2);
        loadChannels(*texture, pixelFormat, 2, 2, before);
        texture->convertFrom_RGB_To_BGR();
        std::vector<float> expected = before;
        const int n = channelCount(pixelFormat);
        // Channels 0 and 2 change places in each of the four pixels; green and, where present,
        // alpha stay put.
        for (int i = 0; i < 4; ++i)
            std::swap(expected[i * n], expected[i * n + 2]);
        const std::vector<float> after = channelsOf(texture.ctx());
        ASSERT_EQ(after.size(), expected.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_FLOAT_EQ(after[i], expected[i]) << i;
        EXPECT_EQ(texture.ctx().m_updateHardwareTexture, 0);
    }

    klTestLog::startWithEveryLevel();
    klTestTexture cube;
    cube->setTextureType(KL_TEXTURE_CUBE_MAP);
    cube->convertFrom_RGB_To_BGR();
    EXPECT_THAT(maskLogTimes(klTestLog::text()),
        HasSubstr("<!>[WARNING]#TIME#klTexture::convertFrom_RGB_To_BGR(): works with KL_TEXTURE_2D only.#"));
}

// Heights and maps ----------------------------------------------------------------------------

TEST(TexturePixels, PixelValueWrapsPastTheEdgeAndSticksBeforeIt)
{
    klTestTexture texture;
    loadBytes(*texture, KL_RGB_BYTE_PIXEL_FORMAT, 3, 2,
        {0, 0, 3, 30, 60, 90, 255, 255, 255, 9, 9, 9, 1, 2, 3, 4, 5, 6});
    // Divides each channel before averaging. The result is the plain mean of the three channels,
    // not a weighted grey.
    const auto value = [](int r, int g, int b) { return (r / 255.0f + g / 255.0f + b / 255.0f) / 3.0f; };
    // A coordinate past the edge wraps and a negative one becomes 0. In the 3 x 2 image, (4, 3)
    // reads (1, 1), which is 1, 2, 3, and (1, -1) reads (1, 0), which is 30, 60, 90; wrapping
    // upwards would have given row 1 instead.
    const struct {
        int x;
        int y;
        float expected;
    } cases[] = {
        {0, 0, value(0, 0, 3)},
        {1, 0, value(30, 60, 90)},
        {2, 1, value(4, 5, 6)},
        {-3, 0, value(0, 0, 3)},
        {3, 0, value(0, 0, 3)},
        {4, 3, value(1, 2, 3)},
        {1, -1, value(30, 60, 90)},
        {5, 1, value(4, 5, 6)},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(texture->getPixelValue(c.x, c.y), c.expected) << c.x << ", " << c.y;

    klTestTexture floats;
    loadFloats(*floats, 1, 1, {0.3f, 0.6f, 0.9f, 0.0f});
    // In a 1 x 1 image all coordinates lead to the same pixel: (0.3 + 0.6 + 0.9) / 3 = 0.6. Alpha
    // plays no part.
    EXPECT_FLOAT_EQ(floats->getPixelValue(7, -2), 0.6f);

    klTestTexture empty;
    // A size without a pixmap gets past any check on dimensions, so the 0 returned must come from
    // noticing that there are no pixels.
    empty.ctx().m_width = 4;
    empty.ctx().m_height = 4;
    EXPECT_EQ(empty->getPixelValue(1, 1), 0.0f);
}

TEST(TexturePixels, NormalMapFollowsTheHeightDifferences)
{
    const int w = 3;
    const int h = 3;
    const std::vector<klByte> heights = {0, 50, 100, 150, 200, 250, 25, 75, 125};
    std::vector<klByte> rgb;
    // Equal red, green and blue make the mean of a pixel equal to its height, whatever rounding a
    // mixed colour would bring.
    for (klByte v : heights)
        rgb.insert(rgb.end(), {v, v, v});
    klTestTexture texture;
    loadBytes(*texture, KL_RGB_BYTE_PIXEL_FORMAT, w, h, rgb);
    const int before = heapBytes();

    const float scale = 2.0f;
    klTextureContext* map = texture->createNormalMap(scale);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->m_pixelFormat, KL_RGBA_FLOAT_PIXEL_FORMAT);
    EXPECT_EQ(map->m_textureType, KL_TEXTURE_2D);
    EXPECT_EQ(map->m_width, w);
    EXPECT_EQ(map->m_height, h);
    // Repeats the edge rule of getPixelValue: to the left of column 0 is column 0 itself, but to
    // the right of column 2 is column 0 again. The slopes at the two borders are therefore not
    // mirror images.
    const auto height = [&](int x, int y) {
        x = x < 0 ? 0 : x % w;
        y = y < 0 ? 0 : y % h;
        return heights[y * w + x] / 255.0f;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            // At (0, 0) the neighbours give dx = 2 x 50 / 255 = 0.392 and dy = 2 x 150 / 255 =
            // 1.176. The length is about 1.593 and the normal about (-0.246, -0.738, 0.628),
            // leaning away from the rising side.
            const double dx = scale * (height(x + 1, y) - height(x - 1, y));
            const double dy = scale * (height(x, y + 1) - height(x, y - 1));
            // The constant 1 is the z part before normalizing. It keeps the length at 1 or more,
            // so the divisions below cannot be by zero, even on flat ground.
            const double length = std::sqrt(dx * dx + dy * dy + 1.0);
            const float* n = map->m_pRgbaFloatPixmap + (y * w + x) * 4;
            EXPECT_NEAR(n[0], -dx / length, 1e-6);
            EXPECT_NEAR(n[1], -dy / length, 1e-6);
            EXPECT_NEAR(n[2], 1.0 / length, 1e-6);
            EXPECT_EQ(n[3], 1.0f);
        }
    }
    // The caller owns the returned context and has to delete it with the tracked macro; heap use
    // then returns to its level before the call.
    KL_TRACKED_DELETE(map);
    EXPECT_EQ(heapBytes(), before);

    klTestTexture single;
    loadBytes(*single, KL_RGBA_BYTE_PIXEL_FORMAT, 1, 1, {200, 10, 90, 255});
    // A single pixel is its own neighbour on all sides, so both differences are 0 and the normal
    // points straight up at any scale.
    for (const float anyScale : {0.5f, 10.0f}) {
        klTextureContext* flat = single->createNormalMap(anyScale);
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(std::vector<float>(flat->m_pRgbaFloatPixmap, flat->m_pRgbaFloatPixmap + 4),
            (std::vector<float> {0.0f, 0.0f, 1.0f, 1.0f}));
        KL_TRACKED_DELETE(flat);
    }
}

TEST(TexturePixels, HeightMapIsTheWeightedGrey)
{
    for (const int pixelFormat : FORMATS) {
        SCOPED_TRACE(pixelFormat);
        klTestTexture texture;
        // A policy is chosen explicitly so that the check below can tell whether the map takes it
        // over from its source.
        texture->_setMemAllocPolicy(KL_TEXTURE_MEMORY_VIRTUAL);
        const std::vector<float> before = numberedPixels(pixelFormat, 2, 1);
        loadChannels(*texture, pixelFormat, 2, 1, before);
        klTextureContext* map = texture->createHeightMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->m_pixelFormat, pixelFormat);
        EXPECT_EQ(map->m_memAllocPolicy, KL_TEXTURE_MEMORY_VIRTUAL);
        // m_size counts pixels, not bytes: 2 x 1 gives 2 in all three formats.
        EXPECT_EQ(map->m_size, 2);

        const std::vector<float> channels = channelsOf(*map);
        const int n = channelCount(pixelFormat);
        for (int i = 0; i < 2; ++i) {
            const float* p = &before[i * n];
            const float grey = 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
            // Byte formats cut the grey value. The first pixel is 10, 11, 12, so 3 + 6.49 + 1.32 =
            // 10.81 is stored as 10, while the float format keeps the fraction.
            const float stored
                = pixelFormat == KL_RGBA_FLOAT_PIXEL_FORMAT ? grey : static_cast<int>(grey * 255.0f) / 255.0f;
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(channels[i * n + c], stored) << i;
            // The map's alpha is set to 1 and not copied; the source alphas were 13 / 255 and 23 /
            // 255.
            if (n == 4) {
                EXPECT_EQ(channels[i * n + 3], 1.0f);
            }
        }
        KL_TRACKED_DELETE(map);
    }

    klTestLog::startWithEveryLevel();
    klTestTexture cube;
    cube->setTextureType(KL_TEXTURE_CUBE_MAP);
    // Both functions return null for a cube map, and each logs a warning under its own name. There
    // is nothing to delete here.
    EXPECT_EQ(cube->createHeightMap(), nullptr);
    EXPECT_EQ(cube->createNormalMap(1.0f), nullptr);
    const std::string log = maskLogTimes(klTestLog::text());
    EXPECT_THAT(
        log, HasSubstr("<!>[WARNING]#TIME#klTexture::createHeightMap(): works with KL_TEXTURE_2D only.#"));
    EXPECT_THAT(
        log, HasSubstr("<!>[WARNING]#TIME#klTexture::createNormalMap(): works with KL_TEXTURE_2D only.#"));
}

// Resizing ------------------------------------------------------------------------------------

TEST(TexturePixels, ResizeTakesTheNearestPixel)
{
    const struct {
        int width;
        int height;
        // The listed sources fit new index x (old size - 1) / (new size - 1), cut to an integer.
        // Going from 4 to 7 columns gives 0, 0.5, 1, 1.5, 2, 2.5, 3 and so 0, 0, 1, 1, 2, 2, 3.
        // First and last pixels are kept, and a side of length 1 takes index 0.
        std::vector<int> sources; // source pixel index of each new pixel
    } cases[] = {
        {2, 2, {0, 3, 12, 15}},
        {1, 2, {0, 12}},
        {4, 1, {0, 1, 2, 3}},
        {7, 1, {0, 0, 1, 1, 2, 2, 3}},
    };
    for (const int pixelFormat : FORMATS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(
                testing::Message() << "format " << pixelFormat << " to " << c.width << " x " << c.height);
            klTestTexture texture;
            const std::vector<float> before = numberedPixels(pixelFormat, 4, 4);
            loadChannels(*texture, pixelFormat, 4, 4, before);
            // Heap use without the old pixmap, so the later check fails if resize keeps the old
            // pixels or holds on to a temporary buffer.
            const int heap = heapBytes() - klTextureContext::_pixmapBytes(pixelFormat, 4, 4);
            texture->resize(c.width, c.height, KL_TEXTURE_RESIZE_NEAREST);

            EXPECT_EQ(texture->getWidth(), c.width);
            EXPECT_EQ(texture->getHeight(), c.height);
            EXPECT_EQ(texture.ctx().m_size, c.width * c.height);
            EXPECT_EQ(texture->getPixmap(), texture.ctx()._getFormatPixmap(pixelFormat));
            EXPECT_EQ(heapBytes() - heap, klTextureContext::_pixmapBytes(pixelFormat, c.width, c.height));
            EXPECT_EQ(texture.ctx().m_updateHardwareTexture, 1);
            const std::vector<float> after = channelsOf(texture.ctx());
            const int n = channelCount(pixelFormat);
            for (std::size_t i = 0; i < c.sources.size(); ++i) {
                // Exact equality is possible because nearest resizing copies whole pixels and
                // never blends them.
                for (int ch = 0; ch < n; ++ch)
                    EXPECT_EQ(after[i * n + ch], before[c.sources[i] * n + ch]) << "pixel " << i;
            }
        }
    }
}

TEST(TexturePixels, ResizeRefusesWhatItCannotDo)
{
    klTestLog::startWithEveryLevel();
    // In the 30000 x 30000 case the 900,000,000 pixels still fit an int, but at four bytes each
    // they need 3,600,000,000, beyond 2,147,483,647. The size check must therefore look at bytes
    // and not at pixels.
    const struct {
        const char* what;
        int width;
        int height;
        int mode;
        std::function<void(klTexture&)> prepare;
    } cases[] = {
        {"another mode", 2, 2, 2, [](klTexture&) {}},
        {"width 0", 0, 2, 1, [](klTexture&) {}},
        {"negative height", 2, -1, 1, [](klTexture&) {}},
        {"bytes beyond an int", 30000, 30000, 1, [](klTexture&) {}},
        {"memory the texture does not own", 2, 2, 1,
            [](klTexture& t) { t.m_texture_context.m_flags.clear(KL_TEXTURE_FLAG_OWNS_MEMORY); }},
        {"a cube map", 2, 2, 1, [](klTexture& t) { t.setTextureType(KL_TEXTURE_CUBE_MAP); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        klTestTexture texture;
        loadBytes(*texture, KL_RGBA_BYTE_PIXEL_FORMAT, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
        c.prepare(*texture);
        const void* pixmap = texture->getPixmap();
        texture->resize(c.width, c.height, c.mode);
        // The same pointer as before means that the refusal came before any reallocation, not
        // after a copy that was undone.
        EXPECT_EQ(texture->getPixmap(), pixmap);
        EXPECT_EQ(texture->getWidth(), 2);
        EXPECT_EQ(texture->getHeight(), 1);
        EXPECT_EQ(bytesOf(texture.ctx()), (std::vector<klByte> {1, 2, 3, 4, 5, 6, 7, 8}));
        // Gives ownership back after the case that cleared it, before the texture is destroyed at
        // the end of the pass.
        texture.ctx().m_flags.set(KL_TEXTURE_FLAG_OWNS_MEMORY);
    }
    // Read once after the loop, since the log keeps the text of all cases; the cube map is the one
    // refusal whose message is checked.
    EXPECT_THAT(maskLogTimes(klTestLog::text()),
        HasSubstr("<!>[WARNING]#TIME#klTexture::resize(): works with KL_TEXTURE_2D only.#"));
}

// Without pixels ------------------------------------------------------------------------------

TEST(TexturePixels, OperationsOnATextureWithoutPixelsChangeNothing)
{
    // The source has valid RGB pixels and the right size, so a refused injection can be blamed
    // only on the target's missing pixmap.
    klTestTexture source;
    loadBytes(*source, KL_RGB_BYTE_PIXEL_FORMAT, 2, 2, std::vector<klByte>(12, 7));
    const struct {
        const char* what;
        std::function<void(klTexture&)> run;
    } operations[] = {
        {"updateOpacityMap", [](klTexture& t) { t.updateOpacityMap(); }},
        {"updateBinaryAlphaMap", [](klTexture& t) { t.updateBinaryAlphaMap(); }},
        {"injectOpacityMap", [&](klTexture& t) { EXPECT_EQ(t.injectOpacityMap(&*source), 0); }},
        {"fillWithColor", [](klTexture& t) { t.fillWithColor(1, 1, 1, 1); }},
        {"horizontalReverse", [](klTexture& t) { t.horizontalReverse(); }},
        {"verticalReverse", [](klTexture& t) { t.verticalReverse(); }},
        {"flipHorizontal", [](klTexture& t) { t.flipHorizontal(0); }},
        {"flipVertical", [](klTexture& t) { t.flipVertical(0); }},
        {"fillPixmapWithPerlinNoise", [](klTexture& t) { t.fillPixmapWithPerlinNoise(); }},
        {"generateCheckerTexture", [](klTexture& t) { t.generateCheckerTexture(); }},
        {"getPixelValue", [](klTexture& t) { EXPECT_EQ(t.getPixelValue(1, 1), 0.0f); }},
        {"createNormalMap", [](klTexture& t) { EXPECT_EQ(t.createNormalMap(1.0f), nullptr); }},
        {"createHeightMap", [](klTexture& t) { EXPECT_EQ(t.createHeightMap(), nullptr); }},
        {"resize", [](klTexture& t) { t.resize(1, 1, KL_TEXTURE_RESIZE_NEAREST); }},
        {"convertFrom_RGB_To_BGR", [](klTexture& t) { t.convertFrom_RGB_To_BGR(); }},
    };
    for (const int pixelFormat : FORMATS) {
        for (const auto& op : operations) {
            SCOPED_TRACE(testing::Message() << op.what << ", format " << pixelFormat);
            // A size but no pixmap, as a texture has after a failed load.
            klTestTexture texture;
            texture.ctx().m_pixelFormat = pixelFormat;
            texture.ctx().m_width = 2;
            texture.ctx().m_height = 2;
            // Equal heap use afterwards shows that no operation allocated a pixmap or left a
            // temporary behind. The map functions must return null here, so no result needs
            // deleting.
            const int heap = heapBytes();
            op.run(*texture);
            EXPECT_EQ(texture->getPixmap(), nullptr);
            // Matters most for injectOpacityMap, which turns an RGB target into floats when it
            // succeeds; without pixels even the format number has to stay.
            EXPECT_EQ(texture->getPixelFormat(), pixelFormat);
            EXPECT_EQ(texture->getWidth(), 2);
            EXPECT_EQ(texture.ctx().m_updateHardwareTexture, 0);
            EXPECT_EQ(heapBytes(), heap);
        }
    }
}
