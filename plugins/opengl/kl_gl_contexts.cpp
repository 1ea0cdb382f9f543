#include "kl_rendering_core_opengl.h"

// pending
void klRenderingCoreOpenGL::_buildOpenGLExtensionsList(klLinkedList* extensions) { }

// pending
void klRenderingCoreOpenGL::_destroyOpenGLExtensionsList(klLinkedList* extensions) { }

void klRenderingCoreOpenGL::_beginFrameRendering()
{
    // A pass may have left a scissor box behind; the frame's clears must cover the whole target.
    m_state.setCapability(GL_SCISSOR_TEST, false);
}

void klRenderingCoreOpenGL::_endFrameRendering()
{
    glFlush();
}

// pending
klHardwareCaps* klRenderingCoreOpenGL::_getHardwareCaps()
{
    return nullptr;
}

int klRenderingCoreOpenGL::_getMaxNumberOfTexturingUnits()
{
    return m_contexts.maxTextureUnits();
}

// pending
klLinkedList* klRenderingCoreOpenGL::_get_FSAA_SamplesList()
{
    return nullptr;
}

// pending
float klRenderingCoreOpenGL::_getAnisotropicTextureFilteringMaxValue()
{
    return 0.0f;
}

// pending
const char* klRenderingCoreOpenGL::_getVendorString()
{
    return 0;
}

// pending
const char* klRenderingCoreOpenGL::_getAPIVersionString()
{
    return 0;
}

// pending
const char* klRenderingCoreOpenGL::_getRendererString()
{
    return 0;
}

// pending
const char* klRenderingCoreOpenGL::_getDriverString()
{
    return nullptr;
}

// pending
void klRenderingCoreOpenGL::_setVerticalSyncState(int state) { }

// pending
unsigned int klRenderingCoreOpenGL::_createFont(const char* face, int size, klWindowRenderingContext* context)
{
    return 0xFFFFFFFFu;
}

// pending
void klRenderingCoreOpenGL::_destroyFont(unsigned int font, klWindowRenderingContext* context) { }

// pending
void klRenderingCoreOpenGL::_renderFont(
    unsigned int font, const char* text, int x, int y, float r, float g, float b)
{
}

// pending
void klRenderingCoreOpenGL::_renderFontAbsoluteCoordinates(
    unsigned int font, const char* text, float x, float y, float z, float r, float g, float b)
{
}

// pending
void klRenderingCoreOpenGL::_getColorBufferSize(int* byteSize, int* width, int* height) { }

// pending
void klRenderingCoreOpenGL::_getColorBuffer(unsigned char* pixels) { }

// pending
int klRenderingCoreOpenGL::_getCombinedShaderMaxTextureUnits()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isDepthClampSupported()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isStencilTwoSideSupported()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isPointSpriteSupported()
{
    return 0;
}

// pending
float klRenderingCoreOpenGL::_getPointSpriteMaxSize()
{
    return 1.0f;
}

// pending
int klRenderingCoreOpenGL::_getMaxNumberOfLights()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_getMaxPixelShaderInstructions()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_getMaxTextureSize()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_getMaxVertexShaderInstructions()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_getNumberOfVBO()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_getPixelShaderMaxTextureUnits()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_getVBOSize()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isS3TCSupported()
{
    return 0;
}

int klRenderingCoreOpenGL::WRC_create(klWindowRenderingContext* context)
{
    if (!m_contexts.create(context))
        return 0;
    // The new context may have become current; nothing is known of its state yet.
    m_state.forget();
    return 1;
}

void klRenderingCoreOpenGL::WRC_destroy(klWindowRenderingContext* context)
{
    m_contexts.destroy(context);
    m_state.forget();
}

void klRenderingCoreOpenGL::WRC_setCurrent(klWindowRenderingContext* context)
{
    if (m_contexts.makeCurrent(context))
        m_state.forget();
}

// pending
void klRenderingCoreOpenGL::WRC_getCurrent(klWindowRenderingContext* context) { }

// pending
void klRenderingCoreOpenGL::WRC_copy(klWindowRenderingContext* target, klWindowRenderingContext* source) { }

// pending
void klRenderingCoreOpenGL::WRC_share(klWindowRenderingContext* first, klWindowRenderingContext* second) { }

void klRenderingCoreOpenGL::WRC_displayFrameBuffer(klWindowRenderingContext* context)
{
    m_contexts.present(context);
}

// pending
int klRenderingCoreOpenGL::_getVertexShaderMaxTextureUnits()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isFrameBufferObjectSupported()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isHLSLSupported()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isHardwareBumpMappingSupported()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isHardwareVertexBufferSupported()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isPixelBufferObjectSupported()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isPixelShaderSupported()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isTextureCombinersSupported()
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_isTextureCubeMappingSupported()
{
    return 0;
}

// pending
void klRenderingCoreOpenGL::_getRenderingCoreContext(klRenderingCoreContext* context) { }

// pending
void klRenderingCoreOpenGL::_setRenderingCoreContext(klRenderingCoreContext* context) { }

// pending
int klRenderingCoreOpenGL::_isVertexShaderSupported()
{
    return 0;
}
