#pragma once

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/math/kl_matrix4.h>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

/// RGBA bytes of one pixel.
using klGLPixel = std::array<std::uint8_t, 4>;

/// Starts the engine on the real OpenGL core with one off-screen window context, current, of
/// 64 x 64 pixels or the size a derived fixture passes. Any OpenGL error still pending when the
/// test ends fails it; the engine is shut down after every test.
///
///     class BigPicture : public klGLTest {
///     protected:
///         BigPicture() : klGLTest(640, 480) { }
///     };
class klGLTest : public testing::Test {
protected:
    explicit klGLTest(int width = 64, int height = 64)
        : m_width(width)
        , m_height(height)
    {
    }

    void SetUp() override
    {
        KelvaneEngine* engine = KelvaneEngine::getInstance();
        ASSERT_EQ(engine->startup(KL_RENDERING_CORE_TYPE_OPENGL, KELVANE_PLUGIN_BUILD_FOLDER), 1);
        m_started = true;
        ASSERT_EQ(engine->createRenderingCore(), 1) << "the OpenGL core did not start";
        const int id = engine->createWindowRenderingContext(nullptr, m_width, m_height, 32, 24, 8);
        ASSERT_GE(id, 0) << "no off-screen window context";
        m_wrc = engine->getWRC(id);
        ASSERT_NE(m_wrc, nullptr);
        core()->WRC_setCurrent(m_wrc);
    }

    void TearDown() override
    {
        if (!m_started)
            return;
        if (m_wrc != nullptr)
            expectNoGLError();
        KelvaneEngine::getInstance()->shutdown();
    }

    klRenderingCore* core() const { return klRenderingCore::getInstance(); }
    klWindowRenderingContext* wrc() const { return m_wrc; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    /// The pixel at column x, row y of the current framebuffer; row 0 is the bottom row.
    klGLPixel pixel(int x, int y) const
    {
        klGLPixel rgba {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    /// Sets the core up to draw in clip space, through its own calls: identity projection and
    /// view, so x and y from -1 to 1 span the whole surface, nothing lit, culled or
    /// depth-tested; then clears the surface to opaque black.
    void drawInClipSpace()
    {
        const klMatrix4 identity;
        core()->_setProjectionMatrix(&identity);
        core()->_setViewMatrix(&identity);
        core()->_activeCurrentViewMatrix();
        klViewport viewport;
        viewport.set(0, 0, m_width, m_height, 0.0f, 1.0f);
        core()->_setViewport(&viewport);
        for (const KL_RENDER_STATE off :
            {KL_RENDER_STATE_LIGHTING, KL_RENDER_STATE_FACE_CULLING, KL_RENDER_STATE_DEPTH_TEST})
            core()->_disable(off);
        core()->_clearColorBuffer(0.0f, 0.0f, 0.0f, 1.0f);
    }

    /// Fails the test for every OpenGL error pending now, and clears them.
    static void expectNoGLError()
    {
        for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
            ADD_FAILURE() << "OpenGL error 0x" << std::hex << error;
    }

private:
    int m_width;
    int m_height;
    bool m_started = false;
    klWindowRenderingContext* m_wrc = nullptr;
};
