#include "opengl/gl_fixture.h"

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/engine/kl_kelvane_engine.h>

#include <gtest/gtest.h>

namespace {

const klGLPixel kRed {255, 0, 0, 255};
const klGLPixel kGreen {0, 255, 0, 255};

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
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
    EXPECT_EQ(alpha, 8);
}

TEST_F(GLContexts, BeginningAFrameSwitchesTheScissorOffSoThatClearsCoverTheSurface)
{
    glEnable(GL_SCISSOR_TEST);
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
    klWindowRenderingContext* second
        = engine->getWRC(engine->createWindowRenderingContext(nullptr, 16, 16, 32, 24, 8));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pixel(0, 0), kRed) << "creating a context switched away from the current one";

    core()->WRC_setCurrent(second);
    clearTo(0.0f, 1.0f, 0.0f, 1.0f);
    core()->WRC_displayFrameBuffer(second);
    EXPECT_EQ(pixel(0, 0), kGreen);

    core()->WRC_setCurrent(wrc());
    EXPECT_EQ(pixel(0, 0), kRed);
}

TEST_F(GLContexts, ADestroyedContextIsRefusedAndItsCopyToo)
{
    clearTo(1.0f, 0.0f, 0.0f, 1.0f);
    klWindowRenderingContext second;
    second.m_width = 8;
    second.m_height = 8;
    ASSERT_EQ(core()->WRC_create(&second), 1);
    klWindowRenderingContext copy;
    copy.copy(&second);
    core()->WRC_setCurrent(&second);
    core()->WRC_destroy(&second);
    // With its context gone, the core draws into its own root context: nothing fails.
    clearTo(0.0f, 1.0f, 0.0f, 1.0f);
    expectNoGLError();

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
    EXPECT_EQ(klRenderingCore::getInstance()->_getMaxNumberOfTexturingUnits(), std::min(units, 8));
    engine->shutdown();
}

} // namespace
