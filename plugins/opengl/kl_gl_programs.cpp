/*
 * Shader entry points of the OpenGL core: thin calls that hand compiling, linking and deleting to
 * `m_programs`, and the choice of the program in use to the state cache `m_state`. A program is
 * created, given attribute bindings where needed, made active, and then receives its constants.
 * The constant setters take no program: they look the uniform up in the program that `m_state`
 * holds as current, so activation has to come first.
 */
#include "kl_rendering_core_opengl.h"

#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vector4.h>

// Both stages share one GLSL version string, so this and the vertex variant differ only in the
// support check; nullptr means the stage is unsupported.
const char* klRenderingCoreOpenGL::_getFragmentProgramVersion()
{
    return _isPixelShaderSupported() != 0 ? m_contexts.strings().shadingLanguage.c_str() : nullptr;
}

const char* klRenderingCoreOpenGL::_getVertexProgramVersion()
{
    return _isVertexShaderSupported() != 0 ? m_contexts.strings().shadingLanguage.c_str() : nullptr;
}

// The text belongs to `m_programs` and is rewritten by the next `_createShaderObject`, so a caller
// that needs it longer must copy it.
const char* klRenderingCoreOpenGL::_getLatestPixelShaderCompilationOutput()
{
    return m_programs.pixelOutput();
}

const char* klRenderingCoreOpenGL::_getLatestVertexShaderCompilationOutput()
{
    return m_programs.vertexOutput();
}

std::uint32_t klRenderingCoreOpenGL::_createShaderObject(
    const char* vertexSource, const char* pixelSource, const char* name)
{
    return m_programs.create(vertexSource, pixelSource, name);
}

void klRenderingCoreOpenGL::_destroyShaderObject(std::uint32_t program)
{
    m_programs.destroy(m_state, program);
}

// A handle that names no program (one destroyed already) would leave a driver error and the
// cache believing it in use; the program in use stays as it was then.
void klRenderingCoreOpenGL::_activeShaderObject(std::uint32_t program)
{
    // The cheap tests come first: 0, which puts the current program out of use, and the program
    // already in use never cost a driver query.
    if (program != 0 && program != m_state.currentProgram() && glIsProgram(program) != GL_TRUE)
        return;
    m_state.useProgram(program);
}

void klRenderingCoreOpenGL::_setShaderConstant1f(const char* name, float x)
{
    // A negative location covers no program in use, a null name and a uniform the linker dropped
    // as unused; the value is then ignored silently.
    const GLint location = klGLPrograms::uniformLocation(m_state, name);
    if (location >= 0)
        glUniform1f(location, x);
}

void klRenderingCoreOpenGL::_setShaderConstant2f(const char* name, float x, float y)
{
    const GLint location = klGLPrograms::uniformLocation(m_state, name);
    if (location >= 0)
        glUniform2f(location, x, y);
}

void klRenderingCoreOpenGL::_setShaderConstant3f(const char* name, float x, float y, float z)
{
    const GLint location = klGLPrograms::uniformLocation(m_state, name);
    if (location >= 0)
        glUniform3f(location, x, y, z);
}

void klRenderingCoreOpenGL::_setShaderConstant4f(const char* name, const klVector4* value)
{
    const GLint location = klGLPrograms::uniformLocation(m_state, name);
    if (location >= 0 && value != nullptr)
        glUniform4f(location, value->x, value->y, value->z, value->w);
}

void klRenderingCoreOpenGL::_setShaderConstant1i(const char* name, int value)
{
    // Also the way to point a sampler uniform at a texture unit, since OpenGL takes the unit's
    // number as an integer.
    const GLint location = klGLPrograms::uniformLocation(m_state, name);
    if (location >= 0)
        glUniform1i(location, value);
}

// Matrices arrive column after column, as OpenGL reads them untransposed.
void klRenderingCoreOpenGL::_setShaderConstant3x3f(const char* name, const float* values)
{
    const GLint location = klGLPrograms::uniformLocation(m_state, name);
    if (location >= 0 && values != nullptr)
        glUniformMatrix3fv(location, 1, GL_FALSE, values);
}

void klRenderingCoreOpenGL::_setShaderConstant4x4f(const char* name, const float* values)
{
    // Sixteen floats are read, so a translation sits in elements 12 to 14.
    const GLint location = klGLPrograms::uniformLocation(m_state, name);
    if (location >= 0 && values != nullptr)
        glUniformMatrix4fv(location, 1, GL_FALSE, values);
}

void klRenderingCoreOpenGL::_setShaderConstant4x4f(const char* name, const klMatrix4* matrix)
{
    // A null matrix goes on as a null float pointer, which the overload above ignores.
    _setShaderConstant4x4f(name, matrix != nullptr ? matrix->m : nullptr);
}

void klRenderingCoreOpenGL::_bindVertexAttrib(std::uint32_t program, int index, const char* name)
{
    // This links the program again, which resets its uniforms, so bind attributes before setting
    // constants.
    m_programs.bindAttribute(program, index, name);
}
