/*
 * Turns GLSL source into linked programs and keeps the driver's messages of the latest attempt in
 * two strings, one for each stage. `create` runs the whole path: compile the given stages, attach
 * them, link, and let the stage objects go; a failure on the way releases what was made and yields
 * 0. `destroy` and `bindAttribute` take the resulting handles back and check them with the driver
 * first. Uniform lookup depends on the state cache to know the program in use.
 */
#include "kl_gl_programs.h"
#include "kl_gl_state.h"

#include <kelvane/kernel/kl_trace_manager.h>

#include <algorithm>
#include <string>

namespace {

// The driver's messages about a shader or a program.
std::string infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The length counts the terminating zero, so an 11-character message reports 12, and 0 means
    // there is no log.
    if (length <= 0)
        return std::string();
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    if (isProgram)
        glGetProgramInfoLog(object, length, &written, log.data());
    else
        glGetShaderInfoLog(object, length, &written, log.data());
    // `written` leaves the terminator out, so the resize cuts it off: 12 becomes 11. It stays 0 if
    // the driver writes nothing, which gives an empty string.
    log.resize(static_cast<std::size_t>(std::max(written, 0)));
    return log;
}

const char* labelOf(const char* name)
{
    return name != nullptr ? name : "";
}

} // namespace

GLuint klGLPrograms::compileStage(GLenum stage, const char* source, const char* name, std::string& output)
{
    const GLuint shader = glCreateShader(stage);
    // With no length array, OpenGL reads the source up to its terminating zero.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    // Fetched before the status is checked, so warnings of a stage that compiles are kept too, and
    // before the shader is deleted, as its log goes with it.
    output = infoLog(shader, false);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return shader;
    klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klRenderingCoreOpenGL::_createShaderObject(): the %s shader of [%s] does not compile: %s",
        stage == GL_VERTEX_SHADER ? "vertex" : "pixel", labelOf(name), output.c_str());
    glDeleteShader(shader);
    return 0;
}

bool klGLPrograms::link(GLuint program, const char* name)
{
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    const std::string log = infoLog(program, true);
    // Link messages belong to neither stage alone, so they are appended to both texts, after
    // anything the compiler said.
    m_vertexOutput += log;
    m_pixelOutput += log;
    if (linked == GL_TRUE)
        return true;
    klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klRenderingCoreOpenGL::_createShaderObject(): [%s] does not link: %s", labelOf(name), log.c_str());
    return false;
}

GLuint klGLPrograms::create(const char* vertexSource, const char* pixelSource, const char* name)
{
    // Cleared before any early return, so no message of a previous program survives, even when
    // both sources are null.
    m_vertexOutput.clear();
    m_pixelOutput.clear();
    if (vertexSource == nullptr && pixelSource == nullptr)
        return 0;
    GLuint vertex = 0;
    GLuint pixel = 0;
    if (vertexSource != nullptr
        && (vertex = compileStage(GL_VERTEX_SHADER, vertexSource, name, m_vertexOutput)) == 0)
        return 0;
    if (pixelSource != nullptr
        && (pixel = compileStage(GL_FRAGMENT_SHADER, pixelSource, name, m_pixelOutput)) == 0) {
        // `vertex` is 0 when only a pixel stage was given; OpenGL ignores deleting shader 0.
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    if (vertex != 0)
        glAttachShader(program, vertex);
    if (pixel != 0)
        glAttachShader(program, pixel);
    const bool linked = link(program, name);
    // The program keeps what it linked; the stage objects are needed no longer.
    glDeleteShader(vertex);
    // The stages are still attached, so deleting only marks them; they live until the program is
    // deleted, which lets `bindAttribute` link it again.
    glDeleteShader(pixel);
    if (linked)
        return program;
    glDeleteProgram(program);
    return 0;
}

void klGLPrograms::destroy(klGLStateCache& state, GLuint program)
{
    if (program == 0 || glIsProgram(program) != GL_TRUE)
        return;
    // OpenGL only marks a program in use for deletion, so it is released first to let the delete
    // take effect at once.
    if (state.currentProgram() == program)
        state.useProgram(0);
    glDeleteProgram(program);
}

void klGLPrograms::bindAttribute(GLuint program, int index, const char* name)
{
    if (program == 0 || name == nullptr || index < 0 || glIsProgram(program) != GL_TRUE)
        return;
    GLint maxAttributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
    // Valid indices end one below the limit: with 16 attributes, 0 to 15.
    if (index >= maxAttributes)
        return;
    glBindAttribLocation(program, static_cast<GLuint>(index), name);
    // A binding counts only from the next link on. A successful link also sets the uniforms back
    // to their initial values and may move their locations.
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
        klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klRenderingCoreOpenGL::_bindVertexAttrib(): program [%u] does not link again: %s", program,
            infoLog(program, true).c_str());
}

GLint klGLPrograms::uniformLocation(const klGLStateCache& state, const char* name)
{
    const GLuint program = state.currentProgram();
    if (program == 0 || name == nullptr)
        return -1;
    // Asked of the driver on each call and not stored, so a relink cannot leave an outdated
    // location behind.
    return glGetUniformLocation(program, name);
}
