/*
 * Drives the OpenGL rendering core directly and through the engine, then checks the outcome with
 * raw GL queries and pixels read back from the surface. Tests built on the fixture start with its
 * context current and, where they switch to a second one, go back to it before they end. Those
 * that check the engine's startup stand outside the fixture and do their own startup and shutdown.
 * The core holds one set of state, such as viewport, matrices and switches, whereas GL holds one
 * per context, so much of the code compares the two.
 */
#include "opengl/gl_fixture.h"

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/core/kl_rendering_core_context.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/math/kl_matrix4.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const klGLPixel kRed {255, 0, 0, 255};
const klGLPixel kGreen {0, 255, 0, 255};

// Clears the colour of whatever context is current. The clear obeys the scissor test, so with a
// scissor box set it paints only that box.
void clearTo(float r, float g, float b, float a)
{
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

using GLContexts = klGLTest;

TEST_F(GLContexts, AClearedOffScreenSurfaceReadsBackEveryCorner)
{
    clearTo(0.2f, 0.4f, 0.6f, 1.0f);
    const klGLPixel expected {51, 102, 153, 255};
    EXPECT_EQ(pixel(0, 0), expected);
    EXPECT_EQ(pixel(width() - 1, 0), expected);
    EXPECT_EQ(pixel(0, height() - 1), expected);
    EXPECT_EQ(pixel(width() - 1, height() - 1), expected);
}

// A surface far wider than it is high, so that a swapped width and height would show.
class GLWideContext : public klGLTest {
protected:
    GLWideContext()
        : klGLTest(100, 30)
    {
    }
};

TEST_F(GLWideContext, TheSurfaceHasTheRecordsSizeAndBits)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 100);
    EXPECT_EQ(viewport[3], 30);
    GLint depth = 0;
    GLint stencil = 0;
    GLint alpha = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    // Depth and stencil sizes are lower bounds because a driver may choose a format with more bits
    // than were asked for.
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
    EXPECT_EQ(alpha, 8);
}

TEST_F(GLContexts, BeginningAFrameSwitchesTheScissorOffSoThatClearsCoverTheSurface)
{
    core()->_enable(KL_RENDER_STATE_SCISSOR_TEST);
    // The box leaves one corner pixel open. If the test were still on after the frame begins, the
    // opposite corner read below would not turn red.
    glScissor(0, 0, 1, 1);
    core()->_beginFrameRendering();
    clearTo(1.0f, 0.0f, 0.0f, 1.0f);
    core()->_endFrameRendering();
    EXPECT_EQ(pixel(width() - 1, height() - 1), kRed);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(GLContexts, ANewContextBecomesCurrentOnlyWhenAskedAndKeepsItsOwnPixels)
{
    clearTo(1.0f, 0.0f, 0.0f, 1.0f);
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    // The engine returns an index, which getWRC turns into the record; creation alone must not
    // change the current context.
    klWindowRenderingContext* second
        = engine->getWRC(engine->createWindowRenderingContext(nullptr, 16, 16, 32, 24, 8));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pixel(0, 0), kRed) << "creating a context switched away from the current one";

    core()->WRC_setCurrent(second);
    clearTo(0.0f, 1.0f, 0.0f, 1.0f);
    core()->WRC_displayFrameBuffer(second);
    EXPECT_EQ(pixel(0, 0), kGreen);

    // Each context has its own colour buffer, so the green clear must not have touched the red
    // one.
    core()->WRC_setCurrent(wrc());
    EXPECT_EQ(pixel(0, 0), kRed);
}

TEST_F(GLContexts, AContextMadeCurrentTakesOverTheCoresViewportAndSwitches)
{
    klViewport viewport;
    viewport.set(2, 3, 10, 12, 0.0f, 1.0f);
    core()->_setViewport(&viewport);
    core()->_enable(KL_RENDER_STATE_BLENDING);
    // GL keeps viewport and blending per context, so the new one would start with its own
    // defaults. The values read back below can only come from the core applying its state on the
    // switch.
    klWindowRenderingContext second;
    second.m_width = 16;
    second.m_height = 16;
    ASSERT_EQ(core()->WRC_create(&second), 1);
    core()->WRC_setCurrent(&second);
    GLint driverViewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, driverViewport);
    EXPECT_EQ(std::vector<GLint>(driverViewport, driverViewport + 4), (std::vector<GLint> {2, 3, 10, 12}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // The record lives on the stack, so its context is destroyed before it goes out of scope, and
    // only after the fixture's is current again.
    core()->WRC_setCurrent(wrc());
    core()->WRC_destroy(&second);
}

TEST_F(GLContexts, ADestroyedContextIsRefusedAndItsCopyToo)
{
    clearTo(1.0f, 0.0f, 0.0f, 1.0f);
    klWindowRenderingContext second;
    second.m_width = 8;
    second.m_height = 8;
    ASSERT_EQ(core()->WRC_create(&second), 1);
    klWindowRenderingContext copy;
    // The copy is taken while the context lives, so the core cannot rely on the original record
    // being reset to know that it is gone.
    copy.copy(&second);
    core()->WRC_setCurrent(&second);
    core()->WRC_destroy(&second);
    // With its context gone, the core draws into its own root context: nothing fails.
    clearTo(0.0f, 1.0f, 0.0f, 1.0f);
    expectNoGLError();

    // Starting from the fixture's context, both dead records must leave it current. The red pixel
    // proves that, and also that the green clear went elsewhere.
    core()->WRC_setCurrent(wrc());
    core()->WRC_setCurrent(&copy);
    core()->WRC_setCurrent(&second);
    EXPECT_EQ(pixel(0, 0), kRed) << "a destroyed context was made current";
}

TEST(GLCoreStartup, KnowsItsTexturingUnitsBeforeAnyWindowExists)
{
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    ASSERT_EQ(engine->startup(KL_RENDERING_CORE_TYPE_OPENGL, KELVANE_PLUGIN_BUILD_FOLDER), 1);
    ASSERT_EQ(engine->createRenderingCore(), 1);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    ASSERT_GE(units, 2);
    // The core uses at most 8 units even where the driver has more: 4 stay 4, while 32 become 8.
    EXPECT_EQ(klRenderingCore::getInstance()->_getMaxNumberOfTexturingUnits(), std::min(units, 8));
    engine->shutdown();
}

} // namespace

namespace {

TEST_F(GLContexts, TwoContextsShareTextures)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char texels[4 * 4]
        = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The upload has to be complete before another context reads the texture.
    glFinish();

    klWindowRenderingContext second;
    second.m_width = 4;
    second.m_height = 4;
    ASSERT_EQ(core()->WRC_create(&second), 1);
    core()->WRC_setCurrent(&second);
    ASSERT_EQ(glIsTexture(texture), GL_TRUE);
    unsigned char read[4 * 4] = {};
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(std::vector<unsigned char>(read, read + 16), std::vector<unsigned char>(texels, texels + 16));
    glDeleteTextures(1, &texture);
    core()->WRC_setCurrent(wrc());
    core()->WRC_destroy(&second);
}

TEST_F(GLContexts, TheCurrentContextIsDescribedByItsHandlesWindowAndSize)
{
    klWindowRenderingContext described;
    // A non-null value to begin with, so that the null check below proves the core wrote the
    // field.
    described.m_window = &described;
    core()->WRC_getCurrent(&described);
    EXPECT_EQ(described.m_window, nullptr);
    EXPECT_EQ(described.m_width, width());
    EXPECT_EQ(described.m_height, height());
    EXPECT_EQ(std::vector<std::uint32_t>(described.m_coreHandles, described.m_coreHandles + 5),
        std::vector<std::uint32_t>(wrc()->m_coreHandles, wrc()->m_coreHandles + 5));

    // The description names the same context: making it current keeps the fixture's pixels.
    clearTo(1.0f, 0.0f, 0.0f, 1.0f);
    core()->WRC_setCurrent(&described);
    EXPECT_EQ(pixel(1, 1), kRed);
}

TEST_F(GLContexts, TheColourBufferIsRgbBytesFromTheBottomRowUp)
{
    // Blue everywhere, the bottom row red, the left column green (over the red).
    clearTo(0.0f, 0.0f, 1.0f, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width(), 1);
    clearTo(1.0f, 0.0f, 0.0f, 1.0f);
    // The column is cleared last, so the corner pixel it shares with the bottom row ends up green.
    glScissor(0, 0, 1, height());
    clearTo(0.0f, 1.0f, 0.0f, 1.0f);
    glDisable(GL_SCISSOR_TEST);

    int bytes = 0;
    int w = 0;
    int h = 0;
    core()->_getColorBufferSize(&bytes, &w, &h);
    ASSERT_EQ(w, width());
    ASSERT_EQ(h, height());
    ASSERT_EQ(bytes, w * h * 3);
    // One guard byte past the end shows that nothing is written beyond the reported size.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(bytes) + 1, 0xAB);
    core()->_getColorBuffer(pixels.data());
    // Rows are packed without padding, three bytes to a pixel: pixel (1, 0) starts at byte 3 and
    // pixel (0, 1) at byte w * 3.
    auto at = [&](int x, int y) {
        const std::size_t i = static_cast<std::size_t>((y * w + x) * 3);
        return std::vector<int> {pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int> {0, 255, 0}));
    EXPECT_EQ(at(1, 0), (std::vector<int> {255, 0, 0}));
    EXPECT_EQ(at(w - 1, 0), (std::vector<int> {255, 0, 0}));
    EXPECT_EQ(at(0, h - 1), (std::vector<int> {0, 255, 0}));
    EXPECT_EQ(at(w - 1, h - 1), (std::vector<int> {0, 0, 255}));
    EXPECT_EQ(pixels.back(), 0xAB);
}

TEST(GLCoreStartup, AWindowWithoutAnXDisplayIsRefused)
{
    // Without the variable an X client has no default display to open, so the refusal does not
    // depend on the machine running the test.
    if (std::getenv("DISPLAY") != nullptr)
        unsetenv("DISPLAY");
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    ASSERT_EQ(engine->startup(KL_RENDERING_CORE_TYPE_OPENGL, KELVANE_PLUGIN_BUILD_FOLDER), 1);
    ASSERT_EQ(engine->createRenderingCore(), 1);
    void* someWindow = reinterpret_cast<void*>(std::uintptr_t {0x400001});
    EXPECT_EQ(engine->createWindowRenderingContext(someWindow, 32, 32, 32, 24, 8), -1);
    // A null window needs no display, so the same engine still creates an off-screen context and
    // returns its index.
    EXPECT_GE(engine->createWindowRenderingContext(nullptr, 32, 32, 32, 24, 8), 0);
    engine->shutdown();
}

} // namespace

namespace {

// Sixteen consecutive values, so that a lost, moved or transposed element changes the comparison:
// numbered(100) holds 100 to 115.
klMatrix4 numbered(float first)
{
    klMatrix4 matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m[i] = first + static_cast<float>(i);
    return matrix;
}

std::vector<float> elements(const klMatrix4& matrix)
{
    return std::vector<float>(matrix.m, matrix.m + 16);
}

TEST_F(GLContexts, AScenesCoreStateComesBackWhenItIsSetAgain)
{
    const klMatrix4 projection = numbered(1.0f);
    const klMatrix4 view = numbered(100.0f);
    klViewport viewport;
    viewport.set(1, 2, 30, 40, 0.0f, 1.0f);
    core()->_setProjectionMatrix(&projection);
    core()->_setViewMatrix(&view);
    core()->_setViewport(&viewport);
    core()->_setDepthRange(0.25f, 0.75f);
    klRenderingCoreContext kept;
    core()->_getRenderingCoreContext(&kept);

    // Everything saved is overwritten with different values, so a restore that missed one of them
    // would be noticed.
    const klMatrix4 other = numbered(-50.0f);
    klViewport otherViewport;
    otherViewport.set(0, 0, 8, 8, 0.0f, 1.0f);
    core()->_setProjectionMatrix(&other);
    core()->_setViewMatrix(&other);
    core()->_setViewport(&otherViewport);
    core()->_setDepthRange(0.0f, 1.0f);
    core()->_setRenderingCoreContext(&kept);

    klMatrix4 read;
    core()->_getProjectionMatrix(&read);
    EXPECT_EQ(elements(read), elements(projection));
    core()->_getViewMatrix(&read);
    EXPECT_EQ(elements(read), elements(view));
    GLfloat driverProjection[16] = {};
    // The core's own copy may be right while the driver's is stale, so the projection is checked
    // in both.
    glGetFloatv(GL_PROJECTION_MATRIX, driverProjection);
    EXPECT_EQ(std::vector<float>(driverProjection, driverProjection + 16), elements(projection));
    GLint driverViewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, driverViewport);
    EXPECT_EQ(std::vector<GLint>(driverViewport, driverViewport + 4), (std::vector<GLint> {1, 2, 30, 40}));
    GLfloat depthRange[2] = {};
    glGetFloatv(GL_DEPTH_RANGE, depthRange);
    EXPECT_EQ(std::vector<float>(depthRange, depthRange + 2), (std::vector<float> {0.25f, 0.75f}));

    // A record never filled by the core keeps the viewport: its empty one would hide everything.
    klRenderingCoreContext fresh;
    core()->_setRenderingCoreContext(&fresh);
    glGetIntegerv(GL_VIEWPORT, driverViewport);
    EXPECT_EQ(std::vector<GLint>(driverViewport, driverViewport + 4), (std::vector<GLint> {1, 2, 30, 40}));
    // Unlike the viewport, the view matrix does follow the unfilled record and becomes a
    // default-constructed matrix.
    core()->_getViewMatrix(&read);
    EXPECT_EQ(elements(read), elements(klMatrix4()));
    core()->_setRenderingCoreContext(nullptr);
    core()->_getRenderingCoreContext(nullptr);
}

} // namespace
