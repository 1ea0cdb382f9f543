#include "kl_rendering_core_opengl.h"

// pending
const char* klRenderingCoreOpenGL::_getFragmentProgramVersion()
{
    return nullptr;
}

// pending
const char* klRenderingCoreOpenGL::_getVertexProgramVersion()
{
    return nullptr;
}

// pending
const char* klRenderingCoreOpenGL::_getLatestPixelShaderCompilationOutput()
{
    return nullptr;
}

// pending
const char* klRenderingCoreOpenGL::_getLatestVertexShaderCompilationOutput()
{
    return nullptr;
}

// pending
std::uint32_t klRenderingCoreOpenGL::_createShaderObject(
    const char* vertexSource, const char* pixelSource, const char* name)
{
    return 0;
}

// pending
void klRenderingCoreOpenGL::_destroyShaderObject(std::uint32_t program) { }

// pending
void klRenderingCoreOpenGL::_activeShaderObject(std::uint32_t program) { }

// pending
void klRenderingCoreOpenGL::_setShaderConstant1f(const char* name, float x) { }

// pending
void klRenderingCoreOpenGL::_setShaderConstant2f(const char* name, float x, float y) { }

// pending
void klRenderingCoreOpenGL::_setShaderConstant3f(const char* name, float x, float y, float z) { }

// pending
void klRenderingCoreOpenGL::_setShaderConstant4f(const char* name, const klVector4* value) { }

// pending
void klRenderingCoreOpenGL::_setShaderConstant1i(const char* name, int value) { }

// pending
void klRenderingCoreOpenGL::_setShaderConstant3x3f(const char* name, const float* values) { }

// pending
void klRenderingCoreOpenGL::_setShaderConstant4x4f(const char* name, const float* values) { }

// pending
void klRenderingCoreOpenGL::_setShaderConstant4x4f(const char* name, const klMatrix4* matrix) { }

// pending
void klRenderingCoreOpenGL::_bindVertexAttrib(std::uint32_t program, int index, const char* name) { }
