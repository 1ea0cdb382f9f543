#pragma once

#include <epoxy/gl.h>

#include <string>

class klGLStateCache;

/// The core's GPU programs: compiling and linking the two stages the kernel hands over, and
/// the outputs of the latest compilation, which stay readable until the next one.
class klGLPrograms {
public:
    /// Compiles the stages that are given (NULL: none), links them and returns the program, or
    /// 0 when a stage does not compile or the program does not link; the driver's messages are
    /// then logged and kept as the stages' latest outputs. `name` only labels the log lines.
    GLuint create(const char* vertexSource, const char* pixelSource, const char* name);
    /// Deletes a program made by `create`; 0 and names that are no program are ignored. A program
    /// in use is first put out of use, so that a later program under the same name is sent.
    void destroy(klGLStateCache& state, GLuint program);
    /// Binds attribute `index` to `name` and relinks, so that the binding takes effect.
    void bindAttribute(GLuint program, int index, const char* name);

    /// The location of uniform `name` in the program in use; -1 when there is none.
    static GLint uniformLocation(const klGLStateCache& state, const char* name);

    /// The driver's messages of the latest compilation of each stage, the link's appended;
    /// empty when the stage compiled silently or was not given.
    const char* vertexOutput() const { return m_vertexOutput.c_str(); }
    const char* pixelOutput() const { return m_pixelOutput.c_str(); }

private:
    GLuint compileStage(GLenum stage, const char* source, const char* name, std::string& output);
    bool link(GLuint program, const char* name);

    std::string m_vertexOutput;
    std::string m_pixelOutput;
};
