#include "kl_rendering_core_opengl.h"

#include <kelvane/engine/core/kl_rendering_core_context.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_llkma.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

void klRenderingCoreOpenGL::_buildOpenGLExtensionsList(klLinkedList* extensions)
{
    if (extensions == nullptr)
        return;
    for (const std::string& name : m_contexts.strings().extensions) {
        char* copy = static_cast<char*>(KL_HEAP_ALLOC(name.size() + 1));
        std::memcpy(copy, name.c_str(), name.size() + 1);
        extensions->addNode(copy);
    }
}

void klRenderingCoreOpenGL::_destroyOpenGLExtensionsList(klLinkedList* extensions)
{
    if (extensions == nullptr)
        return;
    for (char* name : klListItems<char>(extensions))
        KL_HEAP_FREE(name);
    extensions->eraseList();
}

void klRenderingCoreOpenGL::_beginFrameRendering()
{
    // A pass may have left a scissor box behind; the frame's clears must cover the whole target.
    m_state.forceSwitch(KL_RENDER_STATE_SCISSOR_TEST, false);
}

void klRenderingCoreOpenGL::_endFrameRendering()
{
    glFlush();
}

klHardwareCaps* klRenderingCoreOpenGL::_getHardwareCaps()
{
    return m_contexts.hardwareCaps();
}

int klRenderingCoreOpenGL::_getMaxNumberOfTexturingUnits()
{
    return m_contexts.maxTextureUnits();
}

klLinkedList* klRenderingCoreOpenGL::_get_FSAA_SamplesList()
{
    return m_contexts.fsaaSamples();
}

float klRenderingCoreOpenGL::_getAnisotropicTextureFilteringMaxValue()
{
    return m_contexts.caps().m_maxAnisotropy;
}

// Without a started core the strings are empty; the kernel prints them, so never NULL then.
const char* klRenderingCoreOpenGL::_getVendorString()
{
    return m_contexts.strings().vendor.c_str();
}

const char* klRenderingCoreOpenGL::_getAPIVersionString()
{
    return m_contexts.strings().version.c_str();
}

const char* klRenderingCoreOpenGL::_getRendererString()
{
    return m_contexts.strings().renderer.c_str();
}

const char* klRenderingCoreOpenGL::_getDriverString()
{
    return m_contexts.strings().driver.c_str();
}

void klRenderingCoreOpenGL::_setVerticalSyncState(int state)
{
    m_contexts.setSwapInterval(state != 0 ? 1 : 0);
}

// Fonts are not drawn yet: no font can be made, so there is nothing to release or draw.
unsigned int klRenderingCoreOpenGL::_createFont(const char*, int, klWindowRenderingContext*)
{
    return 0;
}

void klRenderingCoreOpenGL::_destroyFont(unsigned int, klWindowRenderingContext*) { }

void klRenderingCoreOpenGL::_renderFont(unsigned int, const char*, int, int, float, float, float) { }

void klRenderingCoreOpenGL::_renderFontAbsoluteCoordinates(
    unsigned int, const char*, float, float, float, float, float, float)
{
}

void klRenderingCoreOpenGL::_getColorBufferSize(int* byteSize, int* width, int* height)
{
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    bool isWindow = false;
    m_contexts.currentSurface(&surfaceWidth, &surfaceHeight, &isWindow);
    if (byteSize != nullptr)
        *byteSize = surfaceWidth * surfaceHeight * 3;
    if (width != nullptr)
        *width = surfaceWidth;
    if (height != nullptr)
        *height = surfaceHeight;
}

void klRenderingCoreOpenGL::_getColorBuffer(unsigned char* pixels)
{
    int width = 0;
    int height = 0;
    bool isWindow = false;
    if (pixels == nullptr || !m_contexts.currentSurface(&width, &height, &isWindow))
        return;
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Row 0 of the buffer is the bottom row, as in every pixmap of the engine. A window's back
    // buffer keeps the frame it presented; a bound framebuffer object is read as it is.
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
}

int klRenderingCoreOpenGL::_getCombinedShaderMaxTextureUnits()
{
    return m_contexts.limits().combinedImageUnits;
}

int klRenderingCoreOpenGL::_isDepthClampSupported()
{
    return m_contexts.has(KL_HARDWARE_CAPS_DEPTH_CLAMP) ? 1 : 0;
}

int klRenderingCoreOpenGL::_isStencilTwoSideSupported()
{
    return m_contexts.has(KL_HARDWARE_CAPS_TWO_SIDED_STENCIL) ? 1 : 0;
}

int klRenderingCoreOpenGL::_isPointSpriteSupported()
{
    return m_contexts.has(KL_HARDWARE_CAPS_POINT_SPRITE) ? 1 : 0;
}

float klRenderingCoreOpenGL::_getPointSpriteMaxSize()
{
    return m_contexts.limits().pointSizeMax;
}

int klRenderingCoreOpenGL::_getMaxNumberOfLights()
{
    return m_contexts.limits().lights;
}

int klRenderingCoreOpenGL::_getMaxPixelShaderInstructions()
{
    return m_contexts.limits().pixelInstructions;
}

int klRenderingCoreOpenGL::_getMaxTextureSize()
{
    return m_contexts.caps().m_maxTextureSize;
}

int klRenderingCoreOpenGL::_getMaxVertexShaderInstructions()
{
    return m_contexts.limits().vertexInstructions;
}

int klRenderingCoreOpenGL::_getNumberOfVBO()
{
    return m_meshes.bufferCount();
}

int klRenderingCoreOpenGL::_getPixelShaderMaxTextureUnits()
{
    return m_contexts.limits().pixelImageUnits;
}

// Bytes, at most the largest int.
int klRenderingCoreOpenGL::_getVBOSize()
{
    return static_cast<int>(std::min<std::int64_t>(m_meshes.bufferBytes(), std::numeric_limits<int>::max()));
}

int klRenderingCoreOpenGL::_isS3TCSupported()
{
    return m_contexts.has(KL_HARDWARE_CAPS_TEXTURE_COMPRESSION_S3TC) ? 1 : 0;
}

namespace {

// Until something sets a viewport, the current context's is its whole surface, as a fresh
// context's own viewport is.
void fillEmptyViewport(klRenderingCore& core, const klGLContexts& contexts)
{
    klViewport viewport;
    core._getViewport(&viewport);
    int width = 0;
    int height = 0;
    bool isWindow = false;
    if ((viewport.m_width > 0 && viewport.m_height > 0)
        || !contexts.currentSurface(&width, &height, &isWindow))
        return;
    viewport.set(0, 0, width, height, viewport.m_nearDepth, viewport.m_farDepth);
    core._setViewport(&viewport);
}

} // namespace

// The kernel sees one state whatever context is current: each context that becomes current,
// the root one included, takes over the state the core holds.
int klRenderingCoreOpenGL::WRC_create(klWindowRenderingContext* context)
{
    const int before = m_contexts.current();
    if (!m_contexts.create(context))
        return 0;
    if (m_contexts.current() != before) {
        m_state.resend();
        fillEmptyViewport(*this, m_contexts);
    }
    return 1;
}

void klRenderingCoreOpenGL::WRC_destroy(klWindowRenderingContext* context)
{
    const int before = m_contexts.current();
    m_contexts.destroy(context);
    if (m_contexts.current() != before)
        m_state.resend();
}

void klRenderingCoreOpenGL::WRC_setCurrent(klWindowRenderingContext* context)
{
    if (!m_contexts.makeCurrent(context))
        return;
    m_state.resend();
    fillEmptyViewport(*this, m_contexts);
}

void klRenderingCoreOpenGL::WRC_getCurrent(klWindowRenderingContext* context)
{
    m_contexts.describeCurrent(context);
}

// EGL has no call that copies one context's state into another, and each context's state is
// rebuilt by the frames drawn in it; so there is nothing to copy.
void klRenderingCoreOpenGL::WRC_copy(klWindowRenderingContext*, klWindowRenderingContext*) { }

// Every context the core makes already shares textures, buffers and programs with all others.
void klRenderingCoreOpenGL::WRC_share(klWindowRenderingContext*, klWindowRenderingContext*) { }

void klRenderingCoreOpenGL::WRC_displayFrameBuffer(klWindowRenderingContext* context)
{
    m_contexts.present(context);
}

int klRenderingCoreOpenGL::_getVertexShaderMaxTextureUnits()
{
    return m_contexts.limits().vertexImageUnits;
}

int klRenderingCoreOpenGL::_isFrameBufferObjectSupported()
{
    return m_contexts.has(KL_HARDWARE_CAPS_FRAME_BUFFER_OBJECT) ? 1 : 0;
}

int klRenderingCoreOpenGL::_isHLSLSupported()
{
    return m_contexts.caps().isHLSLSupported();
}

int klRenderingCoreOpenGL::_isHardwareBumpMappingSupported()
{
    return m_contexts.has(KL_HARDWARE_CAPS_DOT3_BUMP_MAPPING) ? 1 : 0;
}

int klRenderingCoreOpenGL::_isHardwareVertexBufferSupported()
{
    return m_contexts.has(KL_HARDWARE_CAPS_VERTEX_BUFFER) ? 1 : 0;
}

int klRenderingCoreOpenGL::_isPixelBufferObjectSupported()
{
    return m_contexts.has(KL_HARDWARE_CAPS_PIXEL_BUFFER_OBJECT) ? 1 : 0;
}

int klRenderingCoreOpenGL::_isPixelShaderSupported()
{
    return m_contexts.has(KL_HARDWARE_CAPS_PIXEL_SHADER) ? 1 : 0;
}

int klRenderingCoreOpenGL::_isTextureCombinersSupported()
{
    return m_contexts.limits().textureCombiners ? 1 : 0;
}

int klRenderingCoreOpenGL::_isTextureCubeMappingSupported()
{
    return m_contexts.has(KL_HARDWARE_CAPS_CUBE_MAPPING) ? 1 : 0;
}

// A scene keeps the projection, the view and the viewport (with its depth range) it was drawn
// with, so that drawing it again in a frame shared with other scenes starts from its own.
void klRenderingCoreOpenGL::_getRenderingCoreContext(klRenderingCoreContext* context)
{
    if (context == nullptr)
        return;
    _getProjectionMatrix(&context->m_matrices132To163[0]);
    _getViewMatrix(&context->m_matrices132To163[1]);
    _getViewport(&context->m_viewport181To186);
}

void klRenderingCoreOpenGL::_setRenderingCoreContext(klRenderingCoreContext* context)
{
    if (context == nullptr)
        return;
    _setProjectionMatrix(&context->m_matrices132To163[0]);
    _setViewMatrix(&context->m_matrices132To163[1]);
    // A record that was never filled holds an empty viewport, which would hide everything.
    const klViewport& viewport = context->m_viewport181To186;
    if (viewport.m_width <= 0 || viewport.m_height <= 0)
        return;
    _setViewport(&viewport);
    _setDepthRange(viewport.m_nearDepth, viewport.m_farDepth);
}

int klRenderingCoreOpenGL::_isVertexShaderSupported()
{
    return m_contexts.has(KL_HARDWARE_CAPS_VERTEX_SHADER) ? 1 : 0;
}
