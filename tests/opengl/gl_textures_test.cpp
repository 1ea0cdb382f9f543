#include "opengl/gl_fixture.h"

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <support/file_bytes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

constexpr Rgb kRed {255, 0, 0};
constexpr Rgb kGreen {0, 255, 0};
constexpr Rgb kBlue {0, 0, 255};
constexpr Rgb kWhite {255, 255, 255};
constexpr Rgb kBlack {0, 0, 0};

// Texture-parameter codes as the core reads them.
constexpr int kRepeat = 0;
constexpr int kClamp = 2;
constexpr int kNearest = 0;
constexpr int kLinear = 1;
constexpr int kMipmaps = 2;

::testing::AssertionResult near(const klGLPixel& pixel, Rgb expected, int tolerance)
{
    if (std::abs(pixel[0] - expected.r) <= tolerance && std::abs(pixel[1] - expected.g) <= tolerance
        && std::abs(pixel[2] - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "pixel (" << int {pixel[0]} << ", " << int {pixel[1]} << ", " << int {pixel[2]} << ") expected ("
        << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

klTextureManager& textures()
{
    return *klTextureManager::getInstance();
}

// A 2D texture of the manager whose texels, row 0 first, are `texels`, in `format`.
klTexture* makeTexture(int width, int height, int format, const std::vector<Rgb>& texels)
{
    klTexture* texture = textures().createTexture(width, height, format, 0, KL_TEXTURE_MEMORY_HEAP);
    if (texture == nullptr)
        return nullptr;
    void* pixmap = texture->getContext()->m_pPixmap;
    for (std::size_t i = 0; i < texels.size(); ++i) {
        const Rgb c = texels[i];
        if (format == KL_RGB_BYTE_PIXEL_FORMAT) {
            auto* p = static_cast<klByte*>(pixmap) + i * 3;
            p[0] = static_cast<klByte>(c.r), p[1] = static_cast<klByte>(c.g), p[2] = static_cast<klByte>(c.b);
        } else if (format == KL_RGBA_BYTE_PIXEL_FORMAT) {
            auto* p = static_cast<klByte*>(pixmap) + i * 4;
            p[0] = static_cast<klByte>(c.r), p[1] = static_cast<klByte>(c.g), p[2] = static_cast<klByte>(c.b);
            p[3] = 255;
        } else {
            float* p = static_cast<float*>(pixmap) + i * 4;
            p[0] = static_cast<float>(c.r) / 255.0f, p[1] = static_cast<float>(c.g) / 255.0f;
            p[2] = static_cast<float>(c.b) / 255.0f, p[3] = 1.0f;
        }
    }
    return texture;
}

// Face colours of a test cube map, faces +x, -x, +y, -y, +z, -z.
const Rgb kFaceColours[6] = {kRed, {0, 255, 255}, kGreen, {255, 0, 255}, kBlue, {255, 255, 0}};

// A cube map of the manager, 2 x 2 texels a face, each face of its colour in `kFaceColours`.
klTexture* colouredCubeMap()
{
    klTexture* cube = textures().createEmptyCubeMapTexture(2, 2, 0, KL_TEXTURE_MEMORY_HEAP);
    if (cube == nullptr)
        return nullptr;
    for (int face = 0; face < 6; ++face)
        for (int texel = 0; texel < 4; ++texel) {
            klByte* p = cube->getContext()->m_pRgbByteFace[face] + texel * 3;
            p[0] = static_cast<klByte>(kFaceColours[face].r);
            p[1] = static_cast<klByte>(kFaceColours[face].g);
            p[2] = static_cast<klByte>(kFaceColours[face].b);
        }
    return cube;
}

// Fills the viewport with one quad whose texture coordinates run from (s0, t0) at the bottom
// left to (s1, t1) at the top right.
void drawQuad(float s0, float t0, float s1, float t1, const float colour[4] = nullptr)
{
    static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4fv(colour != nullptr ? colour : white);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(s1, t0);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(s1, t1);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(s0, t1);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}

// Fills the square of `side` pixels at (x, y) with one quad whose texture coordinate is `d`.
void drawDirection(int x, int y, int side, const float d[3], int viewport)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, viewport, 0, viewport, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord3fv(d);
    glVertex2i(x, y);
    glVertex2i(x + side, y);
    glVertex2i(x + side, y + side);
    glVertex2i(x, y + side);
    glEnd();
}

// Four DXT1 blocks of 8 x 8 texels, each one colour: bottom left red, bottom right green, top
// left blue, top right white (block rows bottom first).
// The compression codes and their block bytes: DXT3 and DXT5 put 8 bytes of alpha before the
// colour block, here opaque throughout (explicit alpha all 1s; both alpha ends 255).
const struct {
    const char* fourCC;
    int code;
    std::size_t alphaBytes;
    klByte alpha[8];
} kCodes[] = {
    {"DXT1", KL_TEXTURE_COMPRESSION_DXT1, 0, {}},
    {"DXT3", KL_TEXTURE_COMPRESSION_DXT3, 8, {255, 255, 255, 255, 255, 255, 255, 255}},
    {"DXT5", KL_TEXTURE_COMPRESSION_DXT5, 8, {255, 255, 0, 0, 0, 0, 0, 0}},
};

// One block of one colour: `alphaBytes` (0 or 8) bytes of `alpha`, then colour 0 in RGB 565,
// colour 1 black and every index 0. Laid out in one array and appended at once: growing the
// vector byte by byte after a range insert draws a false overflow warning from some compilers.
void appendBlock(klTest::Bytes& blocks, std::uint16_t colour, std::size_t alphaBytes, const klByte* alpha)
{
    klByte block[16] = {};
    const std::size_t colourAt = std::min<std::size_t>(alphaBytes, 8);
    if (alpha != nullptr)
        std::copy(alpha, alpha + colourAt, block);
    block[colourAt] = static_cast<klByte>(colour & 0xFF);
    block[colourAt + 1] = static_cast<klByte>(colour >> 8);
    blocks.insert(blocks.end(), block, block + colourAt + 8);
}

klTest::Bytes quadrantBlocks(std::size_t alphaBytes = 0, const klByte* alpha = nullptr)
{
    klTest::Bytes blocks;
    for (std::uint16_t colour : {0xF800, 0x07E0, 0x001F, 0xFFFF})
        appendBlock(blocks, colour, alphaBytes, alpha);
    return blocks;
}

klTest::Bytes ddsFile(int width, int height, const klTest::Bytes& data, const char* fourCC = "DXT1")
{
    klTest::Bytes file(128, 0);
    const auto put = [&file](std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[offset + static_cast<std::size_t>(i)] = static_cast<klByte>(value >> (8 * i));
    };
    std::memcpy(file.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1007 | 0x80000); // caps, height, width, pixel format, linear size
    put(12, static_cast<std::uint32_t>(height));
    put(16, static_cast<std::uint32_t>(width));
    put(20, static_cast<std::uint32_t>(data.size()));
    put(28, 1);
    put(76, 32);
    put(80, 4); // the FourCC names the format
    std::memcpy(file.data() + 84, fourCC, 4);
    put(108, 0x1000);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

} // namespace

class GLTextures : public klGLTest {
protected:
    // Unit 0 draws with the texture as a mesh's unit would: bound, uploaded when needed, its
    // target enabled and its function, coordinate generation and matrix in force.
    void useOnUnit0(klTextureContext* texture)
    {
        core()->_activeTextureUnit(0);
        core()->_bindAndLoadTexture(texture, 0);
        if (texture->m_textureType == KL_TEXTURE_2D)
            core()->_enableTex2D(0);
        else
            core()->_enableTexCubeMap(0);
        core()->_texFunction(texture);
        core()->_texGenMode(texture);
        core()->_texMatrix(texture);
    }

    // The four quadrants of the viewport hold the four colours of `quadrantBlocks`.
    void expectQuadrants(int tolerance)
    {
        const int low = width() / 4, high = 3 * width() / 4;
        EXPECT_TRUE(near(pixel(low, low), kRed, tolerance)) << "bottom left";
        EXPECT_TRUE(near(pixel(high, low), kGreen, tolerance)) << "bottom right";
        EXPECT_TRUE(near(pixel(low, high), kBlue, tolerance)) << "top left";
        EXPECT_TRUE(near(pixel(high, high), kWhite, tolerance)) << "top right";
    }
};

TEST_F(GLTextures, RowZeroIsTheBottomInEveryPixelFormat)
{
    const std::vector<Rgb> texels = {kRed, kGreen, kBlue, kWhite};
    for (int format : {KL_RGBA_FLOAT_PIXEL_FORMAT, KL_RGB_BYTE_PIXEL_FORMAT, KL_RGBA_BYTE_PIXEL_FORMAT}) {
        SCOPED_TRACE(format);
        klTexture* texture = makeTexture(2, 2, format, texels);
        ASSERT_NE(texture, nullptr);
        texture->setTextureFilteringMode(kNearest);
        useOnUnit0(texture->getContext());
        EXPECT_EQ(texture->getContext()->m_loadedOnBoard, 1);
        drawQuad(0.0f, 0.0f, 1.0f, 1.0f);
        expectQuadrants(0);
    }
}

TEST_F(GLTextures, AUnitOutsideTheUnitsLeavesTheSelectedOneInUse)
{
    klTexture* texture = makeTexture(2, 2, KL_RGB_BYTE_PIXEL_FORMAT, {kRed, kGreen, kBlue, kWhite});
    ASSERT_NE(texture, nullptr);
    klTextureContext* context = texture->getContext();
    useOnUnit0(context);
    for (const int unit : {-1, 8, 1000}) {
        core()->_bindTexture(context, unit);
        core()->_bindAndLoadTexture(context, unit);
        core()->_updateTexture(context, unit);
        core()->_activeTextureUnit(unit);
    }
    expectNoGLError();
    // Still unit 0: its texture takes the filtering and replaces the vertices' grey.
    core()->_setTextureFilteringMode(context, kNearest);
    context->m_textureFunction = 1;
    core()->_texFunction(context);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    drawQuad(0.0f, 0.0f, 1.0f, 1.0f, grey);
    expectQuadrants(0);
}

TEST_F(GLTextures, AddressingModeTwoClampsAndTheOthersRepeat)
{
    const struct {
        int mode;
        Rgb thirdQuarter;
    } cases[] = {{kClamp, kWhite}, {kRepeat, kBlack}, {1, kBlack}};
    for (const auto& [mode, thirdQuarter] : cases) {
        SCOPED_TRACE(mode);
        klTexture* texture = makeTexture(2, 1, KL_RGB_BYTE_PIXEL_FORMAT, {kBlack, kWhite});
        texture->setTextureFilteringMode(kNearest);
        texture->setTextureAddressingMode(mode);
        useOnUnit0(texture->getContext());
        // s runs over two widths of the texture: the second shows it again, or its edge.
        drawQuad(0.0f, 0.0f, 2.0f, 1.0f);
        const int y = height() / 2;
        EXPECT_TRUE(near(pixel(width() / 8, y), kBlack, 0));
        EXPECT_TRUE(near(pixel(3 * width() / 8, y), kWhite, 0));
        EXPECT_TRUE(near(pixel(5 * width() / 8, y), thirdQuarter, 0));
        EXPECT_TRUE(near(pixel(7 * width() / 8, y), kWhite, 0));
    }
}

TEST_F(GLTextures, AddressingChangedAfterUploadReachesTheDriverTexture)
{
    klTexture* texture = makeTexture(2, 1, KL_RGB_BYTE_PIXEL_FORMAT, {kBlack, kWhite});
    texture->setTextureFilteringMode(kNearest);
    useOnUnit0(texture->getContext());
    core()->_setTextureAddressingMode(texture->getContext(), kClamp);
    drawQuad(0.0f, 0.0f, 2.0f, 1.0f);
    EXPECT_TRUE(near(pixel(5 * width() / 8, height() / 2), kWhite, 0));
}

TEST_F(GLTextures, MipmappedFilteringAveragesAShrunkCheckerboard)
{
    // 60 texels a side: not a power of two, and shrunk 7.5 times, so that plain bilinear
    // filtering lands between texels unevenly while mipmaps give the mean grey.
    constexpr int side = 60;
    std::vector<Rgb> texels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            texels.push_back((x + y) % 2 == 0 ? kBlack : kWhite);
    const struct {
        int filtering;
        bool allGrey;
    } cases[] = {{kMipmaps, true}, {kLinear, false}};
    for (const auto& [filtering, allGrey] : cases) {
        SCOPED_TRACE(filtering);
        klTexture* texture = makeTexture(side, side, KL_RGB_BYTE_PIXEL_FORMAT, texels);
        texture->setTextureFilteringMode(filtering);
        glViewport(0, 0, 8, 8);
        useOnUnit0(texture->getContext());
        drawQuad(0.0f, 0.0f, 1.0f, 1.0f);
        int grey = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                grey += near(pixel(x, y), {128, 128, 128}, 24) ? 1 : 0;
        if (allGrey)
            EXPECT_EQ(grey, 64);
        else
            EXPECT_LT(grey, 64);
    }
    glViewport(0, 0, width(), height());
}

TEST_F(GLTextures, CubeMapFacesFollowTheAxes)
{
    klTexture* cube = colouredCubeMap();
    ASSERT_NE(cube, nullptr);
    klTextureContext* context = cube->getContext();
    // The kernel gives cube maps reflection coordinates; these draws give their own.
    context->m_texCoordGenMode = 0;
    useOnUnit0(context);
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        drawDirection(face * 10, 0, 10, axes[face], width());
        EXPECT_TRUE(near(pixel(face * 10 + 5, 5), kFaceColours[face], 0));
    }
}

TEST_F(GLTextures, NormalisationCubeMapTexelsPointAlongTheirDirections)
{
    klTextureContext request;
    request.m_textureType = KL_TEXTURE_NORMALIZATION_CUBE_MAP;
    request.m_cubeMapSize = 32;
    klTexture* cube = textures().createTexture(&request);
    ASSERT_NE(cube, nullptr);
    useOnUnit0(cube->getContext());
    EXPECT_EQ(cube->getContext()->m_loadedOnBoard, 1);
    const float directions[][3]
        = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {1, 1, 0}, {-1, 2, 3}, {0.3f, -0.5f, -1}, {-2, -1, 0.5f}};
    int cell = 0;
    for (const auto& d : directions) {
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const Rgb expected = {static_cast<int>(std::lround((d[0] / length + 1) * 127.5f)),
            static_cast<int>(std::lround((d[1] / length + 1) * 127.5f)),
            static_cast<int>(std::lround((d[2] / length + 1) * 127.5f))};
        drawDirection(cell * 8, 0, 8, d, width());
        EXPECT_TRUE(near(pixel(cell * 8 + 4, 4), expected, 8)) << d[0] << " " << d[1] << " " << d[2];
        ++cell;
    }
}

TEST_F(GLTextures, RenderToTextureCopiesTheFrameBuffer)
{
    klTexture* target = makeTexture(width(), height(), KL_RGB_BYTE_PIXEL_FORMAT, {});
    ASSERT_NE(target, nullptr);
    target->setTextureFilteringMode(kNearest);
    // Left half red, right half blue.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width() / 2, height());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(width() / 2, 0, width() / 2, height());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    core()->_resetTexturingUnits();
    core()->_bindAndLoadTexture(target->getContext(), 0);
    core()->_renderToTexture(target->getContext(), 0);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    useOnUnit0(target->getContext());
    // Mirrored in s: what was on the left shows on the right.
    drawQuad(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(near(pixel(width() / 4, height() / 2), kBlue, 0));
    EXPECT_TRUE(near(pixel(3 * width() / 4, height() / 2), kRed, 0));
}

TEST_F(GLTextures, RenderToTextureFillsTheCubeFaceItNames)
{
    klTexture* cube = textures().createEmptyCubeMapTexture(16, 16, 0, KL_TEXTURE_MEMORY_HEAP);
    ASSERT_NE(cube, nullptr);
    klTextureContext* context = cube->getContext();
    context->m_texCoordGenMode = 0;
    glViewport(0, 0, 16, 16);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    core()->_resetTexturingUnits();
    core()->_bindTexture(context, 0);
    core()->_loadTextureCubeMap(context);
    context->m_cubeMapFace = 3;
    core()->_renderToTexture(context, 0);

    glViewport(0, 0, width(), height());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    useOnUnit0(context);
    const float down[3] = {0, -1, 0}, up[3] = {0, 1, 0};
    drawDirection(0, 0, 8, down, width());
    drawDirection(8, 0, 8, up, width());
    EXPECT_TRUE(near(pixel(4, 4), kGreen, 0));
    EXPECT_TRUE(near(pixel(12, 4), kBlack, 0));
}

TEST_F(GLTextures, UploadedAgainWhenTheContextAsksAndPixmapsReleasedWhenAllowed)
{
    klTexture* texture = makeTexture(1, 1, KL_RGB_BYTE_PIXEL_FORMAT, {kRed});
    klTextureContext* context = texture->getContext();
    useOnUnit0(context);
    static_cast<klByte*>(context->m_pPixmap)[0] = 0;
    static_cast<klByte*>(context->m_pPixmap)[2] = 255;
    // Not asked: the driver keeps the first upload.
    useOnUnit0(context);
    drawQuad(0, 0, 1, 1);
    EXPECT_TRUE(near(pixel(1, 1), kRed, 0));

    context->m_updateHardwareTexture = 1;
    texture->destroyPixmapBuffersAfterUploadState(1);
    useOnUnit0(context);
    EXPECT_EQ(context->m_updateHardwareTexture, 0);
    EXPECT_EQ(context->m_pPixmap, nullptr);
    drawQuad(0, 0, 1, 1);
    EXPECT_TRUE(near(pixel(1, 1), kBlue, 0));

    // Asked again with nothing left to send: the driver texture stays.
    context->m_updateHardwareTexture = 1;
    useOnUnit0(context);
    drawQuad(0, 0, 1, 1);
    EXPECT_TRUE(near(pixel(1, 1), kBlue, 0));
}

TEST_F(GLTextures, DdsImagesOfEveryCodeAreUploadedAsTheyStand)
{
    for (const auto& [fourCC, code, alphaBytes, alpha] : kCodes) {
        SCOPED_TRACE(fourCC);
        const klTest::Bytes blocks = quadrantBlocks(alphaBytes, alpha);
        const std::string file = std::string("quadrants_") + fourCC + ".dds";
        klTest::writeFileBytes(file, ddsFile(8, 8, blocks, fourCC));
        klTexture* texture
            = textures().createTexture(file.c_str(), KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
        ASSERT_NE(texture, nullptr);
        klTextureContext* context = texture->getContext();
        ASSERT_EQ(context->m_compressionCode, code);
        context->m_filteringMode = kNearest;
        useOnUnit0(context);
        drawQuad(0, 0, 1, 1);
        expectQuadrants(0);

        ASSERT_EQ(core()->_getCompressedTextureRawData(context, nullptr, 0, 0), blocks.size());
        klTest::Bytes onBoard(blocks.size());
        core()->_getCompressedTextureRawData(context, onBoard.data(), 0, 0);
        EXPECT_EQ(onBoard, blocks);
        EXPECT_EQ(context->m_compressedWidth, 8);
        EXPECT_EQ(context->m_compressedHeight, 8);
        EXPECT_EQ(core()->_getTextureMemorySize(context), blocks.size());
    }
}

TEST_F(GLTextures, CompressedCubeMapFacesFollowTheAxes)
{
    klTextureContext request;
    request.m_textureType = KL_TEXTURE_CUBE_MAP;
    request.m_width = request.m_height = 4;
    request.m_compressionCode = KL_TEXTURE_COMPRESSION_DXT1;
    request.m_texCoordGenMode = 0;
    for (int& size : request.m_compressedFaceSize)
        size = 8;
    ASSERT_EQ(request.allocMemory(), 1);
    const std::uint16_t colours[6] = {0xF800, 0x07FF, 0x07E0, 0xF81F, 0x001F, 0xFFE0};
    for (int face = 0; face < 6; ++face) {
        klTest::Bytes block;
        appendBlock(block, colours[face], 0, nullptr);
        ASSERT_EQ(block.size(), static_cast<std::size_t>(request.m_compressedFaceSize[face]));
        std::memcpy(request.m_pCompressedFace[face], block.data(), block.size());
    }
    useOnUnit0(&request);
    EXPECT_EQ(request.m_loadedOnBoard, 1);
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        drawDirection(face * 10, 0, 10, axes[face], width());
        EXPECT_TRUE(near(pixel(face * 10 + 5, 5), kFaceColours[face], 0));
        ASSERT_EQ(core()->_getCompressedTextureRawData(&request, nullptr, 0, face), 8u);
    }
    core()->_unloadTexture(&request);
    EXPECT_EQ(request.m_loadedOnBoard, 0);
}

TEST_F(GLTextures, CompressedOnUploadSavedAsKltcAndLoadedBack)
{
    // 8 x 8 texels in four one-colour quadrants, three levels.
    std::vector<Rgb> texels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texels.push_back(y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite));
    klTexture* texture = makeTexture(8, 8, KL_RGB_BYTE_PIXEL_FORMAT, texels);
    klTextureContext* context = texture->getContext();
    texture->useHardwareCompressionState(1);
    // The levels the context names are made whatever the filtering, so that all can be saved.
    context->m_filteringMode = kLinear;
    context->m_mipmapLevels = 3;
    useOnUnit0(context);
    EXPECT_EQ(context->m_compressionCode, KL_TEXTURE_COMPRESSION_DXT1);
    // DXT1: 8 bytes a block of 4 x 4 texels; levels of 8 x 8, 4 x 4 and 2 x 2.
    const std::uint32_t levelBytes[3] = {32, 8, 8};
    klTest::Bytes levels;
    for (int level = 0; level < 3; ++level) {
        ASSERT_EQ(core()->_getCompressedTextureRawData(context, nullptr, level, 0), levelBytes[level]);
        klTest::Bytes data(levelBytes[level]);
        core()->_getCompressedTextureRawData(context, data.data(), level, 0);
        levels.insert(levels.end(), data.begin(), data.end());
    }
    EXPECT_EQ(core()->_getCompressedTextureRawData(context, nullptr, 3, 0), 0u);
    ASSERT_EQ(textures().saveCompressedTexture("quadrants.kltc", context), 1);

    klTexture* loaded
        = textures().createTexture("quadrants.kltc", KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    ASSERT_NE(loaded, nullptr);
    klTextureContext* reloaded = loaded->getContext();
    EXPECT_EQ(reloaded->m_width, 8);
    EXPECT_EQ(reloaded->m_height, 8);
    EXPECT_EQ(reloaded->m_mipmapLevels, 3);
    ASSERT_EQ(reloaded->m_compressedSize, 48);
    EXPECT_EQ(klTest::Bytes(reloaded->m_pCompressedData, reloaded->m_pCompressedData + 48), levels);

    reloaded->m_filteringMode = kNearest;
    useOnUnit0(reloaded);
    drawQuad(0, 0, 1, 1);
    expectQuadrants(8);
    EXPECT_EQ(core()->_getTextureMemorySize(reloaded), 48u);
}

TEST_F(GLTextures, MemoryOccupationCountsWhatTheCoreHolds)
{
    klTexture* rgb = makeTexture(4, 4, KL_RGB_BYTE_PIXEL_FORMAT, {});
    klTexture* rgbaFloat = makeTexture(4, 2, KL_RGBA_FLOAT_PIXEL_FORMAT, {});
    klTexture* mipmapped = makeTexture(4, 4, KL_RGBA_BYTE_PIXEL_FORMAT, {});
    mipmapped->setTextureFilteringMode(kMipmaps);
    klTexture* cube = textures().createEmptyCubeMapTexture(2, 2, 0, KL_TEXTURE_MEMORY_HEAP);
    EXPECT_EQ(core()->_getTextureMemoryOccupation(), 0u);
    for (klTexture* texture : {rgb, rgbaFloat, mipmapped, cube})
        useOnUnit0(texture->getContext());
    // Bytes by hand: texels times bytes a texel (floats are kept as bytes), mipmaps of 4 x 4,
    // 2 x 2 and 1 x 1, six faces.
    EXPECT_EQ(core()->_getTextureMemorySize(rgb->getContext()), 48u);
    EXPECT_EQ(core()->_getTextureMemorySize(rgbaFloat->getContext()), 32u);
    EXPECT_EQ(core()->_getTextureMemorySize(mipmapped->getContext()), 84u);
    EXPECT_EQ(core()->_getTextureMemorySize(cube->getContext()), 72u);
    EXPECT_EQ(core()->_getTextureMemoryOccupation(), 48u + 32u + 84u + 72u);
    EXPECT_EQ(textures().getGraphicsCardTextureMemoryOccupation(), 236);

    textures().destroyTexture(rgb);
    EXPECT_EQ(core()->_getTextureMemoryOccupation(), 32u + 84u + 72u);
    EXPECT_EQ(core()->_isTextureResident(cube->getContext()), 1);
}

TEST_F(GLTextures, ObjectLinearCoordinatesUseTheContextsMatrixAndPlanes)
{
    klTexture* texture = makeTexture(2, 1, KL_RGB_BYTE_PIXEL_FORMAT, {kBlack, kWhite});
    klTextureContext* context = texture->getContext();
    context->m_filteringMode = kNearest;
    context->m_addressingMode = kClamp;
    context->m_texCoordGenMode = 4;
    // s = (x + 1) / 2 across the quad: the matrix halves and shifts what the S plane gives.
    klMatrix4 bias;
    bias.m[0] = 0.5f;
    bias.m[12] = 0.5f;
    context->m_textureMatrix = bias;
    context->m_useTextureMatrix = 0;
    useOnUnit0(context);
    drawQuad(5.0f, 5.0f, 5.0f, 5.0f);
    EXPECT_TRUE(near(pixel(width() / 4, height() / 2), kBlack, 0));
    EXPECT_TRUE(near(pixel(3 * width() / 4, height() / 2), kWhite, 0));

    // Back to the vertices' coordinates: all of the quad at s = 5, clamped to white.
    context->m_texCoordGenMode = 0;
    useOnUnit0(context);
    drawQuad(5.0f, 5.0f, 5.0f, 5.0f);
    EXPECT_TRUE(near(pixel(width() / 4, height() / 2), kWhite, 0));
}

TEST_F(GLTextures, FunctionsCombineTheTexelWithTheVertexColour)
{
    // Texel (200, 100, 0); vertex colour (0.5, 0.5, 0.5), or a vector for the dot products.
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float alongX[4] = {1.0f, 0.5f, 0.5f, 1.0f};
    const struct {
        const char* name;
        int function;
        Rgb texel;
        const float* colour;
        Rgb expected;
    } cases[] = {
        {"modulate", 0, {200, 100, 0}, grey, {100, 50, 0}},
        {"replace", 1, {200, 100, 0}, grey, {200, 100, 0}},
        {"decal", 2, {200, 100, 0}, grey, {200, 100, 0}},
        // c = colour x (1 - texel) + environment x texel, environment (0, 0, 1).
        {"blend", 3, {200, 100, 0}, grey, {28, 78, 128}},
        {"add", 4, {200, 100, 0}, grey, {255, 228, 128}},
        // 4 ((t - 0.5) . (c - 0.5)) in every channel: parallel gives 1, crossed 0.
        {"dot3 parallel", 5, {255, 128, 128}, alongX, kWhite},
        {"dot3 crossed", 5, {128, 255, 128}, alongX, kBlack},
        {"dot3 into alpha", 6, {255, 128, 128}, alongX, kWhite},
    };
    for (const auto& [name, function, texel, colour, expected] : cases) {
        SCOPED_TRACE(name);
        klTexture* texture = makeTexture(1, 1, KL_RGB_BYTE_PIXEL_FORMAT, {texel});
        texture->setTextureFunction(function);
        texture->setTextureFuctionEnvColor(0.0f, 0.0f, 1.0f, 1.0f);
        useOnUnit0(texture->getContext());
        drawQuad(0, 0, 1, 1, colour);
        EXPECT_TRUE(near(pixel(width() / 2, height() / 2), expected, 3));
    }
}

TEST_F(GLTextures, ContextsThatCannotBeUploadedLeaveNoDriverError)
{
    klTexture* unknownFormat
        = textures().createTexture(2, 2, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    unknownFormat->getContext()->m_pixelFormat = 7;
    klTexture* notSquare = textures().createEmptyCubeMapTexture(4, 2, 0, KL_TEXTURE_MEMORY_HEAP);
    for (klTexture* texture : {unknownFormat, notSquare}) {
        core()->_bindAndLoadTexture(texture->getContext(), 0);
        EXPECT_EQ(texture->getContext()->m_loadedOnBoard, 0);
        EXPECT_EQ(core()->_isTextureResident(texture->getContext()), 0);
        EXPECT_EQ(core()->_getTextureMemorySize(texture->getContext()), 0u);
    }
}

namespace {

klVertex corner(float x, float y, float s, float t)
{
    klVertex v;
    v.position = klVector4(x, y, 0.0f, 1.0f);
    v.texCoord[0][0] = s;
    v.texCoord[0][1] = t;
    return v;
}

} // namespace

// Draws through the core's own calls in clip space, texturing on.
class GLTextureDraws : public GLTextures {
protected:
    void SetUp() override
    {
        GLTextures::SetUp();
        if (HasFatalFailure())
            return;
        drawInClipSpace();
        core()->_enable(KL_RENDER_STATE_TEXTURING);
    }

    // A render state with `texture` on unit 0, applied as a shader applies its own.
    void applyOnUnitZero(klTextureContext* texture)
    {
        klRenderState state;
        state.enable(KL_RENDER_STATE_TEXTURING);
        state.enable(klTextureUnitRenderState(0));
        state.disable(KL_RENDER_STATE_LIGHTING);
        state.disable(KL_RENDER_STATE_FACE_CULLING);
        state.disable(KL_RENDER_STATE_DEPTH_TEST);
        state.setTexCtx(texture, 0);
        state.apply();
    }

    // The whole surface in strip order, (s, t) = (0, 0) at the bottom left, the first corner
    // naming the textures `words`.
    void drawScreenQuad(const std::uint32_t (&words)[8], float grey = 1.0f)
    {
        klVertex q[4] = {corner(-1, -1, 0, 0), corner(1, -1, 1, 0), corner(-1, 1, 0, 1), corner(1, 1, 1, 1)};
        for (klVertex& v : q)
            v.color.set(grey, grey, grey, 1.0f);
        std::copy(std::begin(words), std::end(words), q[0].textureContext);
        core()->_renderQuad(&q[0], &q[1], &q[2], &q[3]);
    }
};

TEST_F(GLTextureDraws, VertexTextureWordsBindTexturesByIdAndZeroesKeepThem)
{
    klTexture* texture = makeTexture(2, 2, KL_RGB_BYTE_PIXEL_FORMAT, {kRed, kGreen, kBlue, kWhite});
    texture->setTextureFilteringMode(kNearest);
    const auto tid = static_cast<std::uint32_t>(texture->getTextureID());
    ASSERT_EQ(texture->getContext()->m_loadedOnBoard, 0);

    // First use: looked up in the manager and uploaded.
    drawScreenQuad({tid});
    EXPECT_EQ(texture->getContext()->m_loadedOnBoard, 1);
    expectQuadrants(0);

    core()->_clearColorBuffer(0.0f, 0.0f, 0.0f, 1.0f);
    drawScreenQuad({0, 0, 0, 0, 0, 0, 0, 0});
    expectQuadrants(0);

    // A word naming no texture leaves its unit without one: the vertices' white shows.
    drawScreenQuad({0x7FFFFFF0u});
    EXPECT_TRUE(near(pixel(width() / 4, height() / 4), kWhite, 0));
    EXPECT_TRUE(near(pixel(3 * width() / 4, height() / 4), kWhite, 0));
}

TEST_F(GLTextureDraws, RenderStateUnitsTakeCoordinateGenerationInWorldSpaceFromTheContext)
{
    // s = x / 2 + 1 / 2 in world space over a 2 x 1 texture: black where world x < 0.
    klTexture* texture = makeTexture(2, 1, KL_RGB_BYTE_PIXEL_FORMAT, {kBlack, kWhite});
    texture->setTextureFilteringMode(kNearest);
    texture->setTextureAddressingMode(kClamp);
    texture->setTexGenPlaneEquation(0, 0.5f, 0.0f, 0.0f, 0.5f);
    texture->setTextureCoordGenMode(5);
    texture->setUseTransformationMatrixState(1);

    // The camera and the quad moved half a unit to the right: on the surface the quad still spans
    // the whole width, and world x = 0 lies a quarter width left of the middle, where eye or
    // object space would put it in the middle.
    klMatrix4 view, model;
    view.createTranslationMatrix(-0.5f, 0.0f, 0.0f);
    model.createTranslationMatrix(0.5f, 0.0f, 0.0f);
    core()->_setViewMatrix(&view);
    core()->_activeCurrentViewMatrix();
    core()->_setModelMatrix(&model);
    applyOnUnitZero(texture->getContext());
    EXPECT_EQ(texture->getContext()->m_loadedOnBoard, 1);

    klVertex q[4] = {corner(-1, -1, 0, 0), corner(1, -1, 0, 0), corner(-1, 1, 0, 0), corner(1, 1, 0, 0)};
    core()->_renderQuad(&q[0], &q[1], &q[2], &q[3]);
    const int y = height() / 2;
    EXPECT_TRUE(near(pixel(width() / 8, y), kBlack, 0));
    EXPECT_TRUE(near(pixel(3 * width() / 8, y), kWhite, 0));
    EXPECT_TRUE(near(pixel(7 * width() / 8, y), kWhite, 0));
}

TEST_F(GLTextureDraws, AnotherContextDrawsTheSameTextureWithItsUnitsSetAfresh)
{
    klTexture* texture = makeTexture(2, 2, KL_RGB_BYTE_PIXEL_FORMAT, {kRed, kGreen, kBlue, kWhite});
    texture->setTextureFilteringMode(kNearest);
    // Replace: the grey of the vertices must not show in either context.
    texture->setTextureFunction(1);
    const auto tid = static_cast<std::uint32_t>(texture->getTextureID());
    drawScreenQuad({tid}, 0.5f);
    {
        SCOPED_TRACE("first context");
        expectQuadrants(0);
    }

    KelvaneEngine* engine = KelvaneEngine::getInstance();
    klWindowRenderingContext* second
        = engine->getWRC(engine->createWindowRenderingContext(nullptr, 64, 64, 32, 24, 8));
    ASSERT_NE(second, nullptr);
    core()->WRC_setCurrent(second);
    core()->_clearColorBuffer(0.0f, 0.0f, 0.0f, 1.0f);
    drawScreenQuad({tid}, 0.5f);
    expectQuadrants(0);
    core()->WRC_setCurrent(wrc());
}

TEST_F(GLTextureDraws, ReflectionCoordinatesLookUpTheCubeMapInWorldSpace)
{
    klTexture* cube = colouredCubeMap();
    ASSERT_NE(cube, nullptr);
    klTextureContext* context = cube->getContext();
    ASSERT_EQ(context->m_texCoordGenMode, 2);

    // A quad facing the camera reflects the view straight back: +z in eye space. The camera
    // turned 90 degrees about y looks along world +x, so behind it lies world -x.
    klMatrix4 view, model;
    view.createRotateYMatrix(90.0f);
    model = view;
    model.transpose();
    core()->_setViewMatrix(&view);
    core()->_activeCurrentViewMatrix();
    core()->_setModelMatrix(&model);
    klVertex q[4] = {corner(-1, -1, 0, 0), corner(1, -1, 0, 0), corner(-1, 1, 0, 0), corner(1, 1, 0, 0)};
    for (klVertex& v : q) {
        v.position.z = -0.5f;
        v.normal = klVector4(0.0f, 0.0f, 1.0f, 0.0f);
    }
    applyOnUnitZero(context);
    core()->_renderQuad(&q[0], &q[1], &q[2], &q[3]);
    EXPECT_TRUE(near(pixel(width() / 2, height() / 2), kFaceColours[1], 0));
}
