/*
 * Builds GLSL programs from text holding a vertex and a pixel section, and checks them by reading
 * pixels and OpenGL state back. Most tests get their program from the manager through make(), then
 * use either the program object or the core's own functions. The core's constant setters take no
 * program handle, so _activeShaderObject has to select the program before them. Tests that select
 * a program also check or restore that none is left in use.
 */
#include "opengl/gl_fixture.h"

#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/render/material/kl_shader_program.h>
#include <kelvane/render/material/kl_shader_program_manager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A full-surface square in clip coordinates, coloured by the program in use.
void drawSurfaceSquare()
{
    // The corners are already clip coordinates, so -1 to 1 covers the whole viewport, provided
    // that the program passes gl_Vertex through unchanged.
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}

// The bracketed markers separate the two stages in one text. The vertex stage applies no matrix,
// so whatever the matrix stacks hold does not move the square.
const char* const kColourProgram = "[Vertex_Shader]\n"
                                   "void main() { gl_Position = gl_Vertex; }\n"
                                   "[Pixel_Shader]\n"
                                   "uniform vec4 colour;\n"
                                   "void main() { gl_FragColor = colour; }\n";

class GLPrograms : public klGLTest {
protected:
    // createShaderProgram's result is only a key for getShaderProgram, which hands out the object.
    // Text that does not compile or link must come out as null here;
    // AStageThatFailsGivesNoProgramAndItsLog depends on that. The name is what
    // destroyShaderProgram later finds the program by.
    klShaderProgramObject* make(const char* text, const char* name = "test program")
    {
        klShaderProgramManager* programs = klShaderProgramManager::getInstance();
        return programs->getShaderProgram(
            programs->createShaderProgram(text, KL_SHADER_PROGRAM_SOURCE_MEMORY, name));
    }
};

TEST_F(GLPrograms, AProgramWithAColourConstantDrawsThatColour)
{
    ASSERT_EQ(core()->_isHLSLSupported(), 1);
    klShaderProgramObject* program = make(kColourProgram);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->getShaderHandle(), 0u);
    const klVector4 colour(0.2f, 0.4f, 0.6f, 1.0f);
    program->setShaderConstant("colour", &colour);
    program->begin();
    drawSurfaceSquare();
    program->end();
    // An 8-bit channel holds the value times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
    EXPECT_EQ(pixel(width() / 2, height() / 2), (klGLPixel {51, 102, 153, 255}));
    // Starts at -1, so a 0 afterwards can only come from the query.
    GLint inUse = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
    EXPECT_EQ(inUse, 0) << "end() leaves no program in use";
}

TEST_F(GLPrograms, EveryConstantFormReachesItsUniformInColumnOrder)
{
    // Every uniform contributes to gl_Position. A linker may drop one that has no effect, and then
    // its location would be -1 and there would be nothing to read back.
    klShaderProgramObject* program
        = make("[Vertex_Shader]\n"
               "uniform float f1; uniform vec2 f2; uniform vec3 f3; uniform vec4 f4;\n"
               "uniform int i1; uniform mat3 m3; uniform mat4 m4; uniform mat4 n4;\n"
               "void main() {\n"
               "  gl_Position = m4 * n4 * gl_Vertex + vec4(m3 * f3, f1) + f4\n"
               "    + vec4(f2, float(i1), 0.0);\n"
               "}\n"
               "[Pixel_Shader]\n"
               "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_NE(program, nullptr);
    const GLuint handle = program->getShaderHandle();
    core()->_activeShaderObject(handle);
    const klVector4 four(4.0f, 5.0f, 6.0f, 7.0f);
    const float nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    float sixteen[16];
    klMatrix4 matrix;
    // All elements differ, 10 to 25 in one matrix and 30 to 45 in the other, so a transposed or
    // swapped upload cannot pass unnoticed.
    for (int i = 0; i < 16; ++i) {
        sixteen[i] = static_cast<float>(i + 10);
        matrix.m[i] = static_cast<float>(i + 30);
    }
    core()->_setShaderConstant1f("f1", 1.5f);
    core()->_setShaderConstant2f("f2", 2.0f, 3.0f);
    core()->_setShaderConstant3f("f3", 4.0f, 5.0f, 6.0f);
    core()->_setShaderConstant4f("f4", &four);
    core()->_setShaderConstant1i("i1", 9);
    core()->_setShaderConstant3x3f("m3", nine);
    core()->_setShaderConstant4x4f("m4", sixteen);
    core()->_setShaderConstant4x4f("n4", &matrix);
    // No uniform has this name; the reads below show that the call left the real ones as they
    // were.
    core()->_setShaderConstant1f("noSuchConstant", 1.0f);

    struct Expected {
        const char* name;
        std::vector<float> values;
    };
    // OpenGL returns matrices column by column, so equal lists mean that the input was taken in
    // column order: the 1, 2, 3 of m3 are its first column.
    const Expected table[] = {
        {"f1", {1.5f}},
        {"f2", {2.0f, 3.0f}},
        {"f3", {4.0f, 5.0f, 6.0f}},
        {"f4", {4.0f, 5.0f, 6.0f, 7.0f}},
        {"m3", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"m4", std::vector<float>(sixteen, sixteen + 16)},
        {"n4", std::vector<float>(matrix.m, matrix.m + 16)},
    };
    for (const Expected& expected : table) {
        SCOPED_TRACE(expected.name);
        // Sixteen floats hold the largest uniform, a mat4; the comparison then takes only as many
        // as the expected list has.
        float read[16] = {};
        glGetUniformfv(handle, glGetUniformLocation(handle, expected.name), read);
        EXPECT_EQ(std::vector<float>(read, read + expected.values.size()), expected.values);
    }
    GLint integer = 0;
    glGetUniformiv(handle, glGetUniformLocation(handle, "i1"), &integer);
    EXPECT_EQ(integer, 9);
    core()->_activeShaderObject(0);
}

TEST_F(GLPrograms, AStageThatFailsGivesNoProgramAndItsLog)
{
    // The two flags say which stage's log must hold text after the failure.
    struct Case {
        const char* what;
        const char* text;
        bool vertexLog;
        bool pixelLog;
    };
    // In the link case both stages compile, but the vertex stage has no main, so the failure
    // belongs to neither alone and both logs are expected to be filled. The order matters too: the
    // second case needs an empty vertex log right after the first has filled it.
    const Case cases[] = {
        {"vertex stage",
            "[Vertex_Shader] void main() { gl_Position = ; }"
            "[Pixel_Shader] void main() { gl_FragColor = vec4(1.0); }",
            true, false},
        {"pixel stage",
            "[Vertex_Shader] void main() { gl_Position = gl_Vertex; }"
            "[Pixel_Shader] void main() { gl_FragColor = undefinedName; }",
            false, true},
        {"link",
            "[Vertex_Shader] void notMain() { }"
            "[Pixel_Shader] void main() { gl_FragColor = vec4(1.0); }",
            true, true},
    };
    for (const Case& failing : cases) {
        SCOPED_TRACE(failing.what);
        const GLuint program = core()->_createShaderObject(nullptr, nullptr, nullptr);
        EXPECT_EQ(program, 0u) << "no stage at all";
        EXPECT_EQ(make(failing.text), nullptr);
        EXPECT_EQ(std::string(core()->_getLatestVertexShaderCompilationOutput()).empty(), !failing.vertexLog);
        EXPECT_EQ(std::string(core()->_getLatestPixelShaderCompilationOutput()).empty(), !failing.pixelLog);
    }
    EXPECT_NE(make(kColourProgram), nullptr);
    EXPECT_STREQ(core()->_getLatestPixelShaderCompilationOutput(), "") << "a later success clears the log";
}

TEST_F(GLPrograms, DestroyingTheProgramInUseDeletesItAndPutsItOutOfUse)
{
    klShaderProgramObject* program = make(kColourProgram, "doomed");
    ASSERT_NE(program, nullptr);
    // Read now, because the program object must not be used once the manager has destroyed it.
    const GLuint handle = program->getShaderHandle();
    program->begin();
    klShaderProgramManager::getInstance()->destroyShaderProgram("doomed");
    GLint inUse = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
    EXPECT_EQ(inUse, 0);
    // OpenGL only marks a program for deletion while it is in use, and glIsProgram stays true
    // until then. False therefore shows that it was also taken out of use.
    EXPECT_EQ(glIsProgram(handle), GL_FALSE);
    // Repeats the destruction with a handle that is already gone, then with zero.
    core()->_destroyShaderObject(handle);
    core()->_destroyShaderObject(0);
    // A handle that outlived its program is refused without a driver error.
    core()->_activeShaderObject(handle);
    glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
    EXPECT_EQ(inUse, 0);
}

TEST_F(GLPrograms, AnAttributeBindingTakesEffectAtOnce)
{
    klShaderProgramObject* program = make("[Vertex_Shader]\n"
                                          "attribute vec4 position;\n"
                                          "attribute vec4 tint;\n"
                                          "varying vec4 v;\n"
                                          "void main() { v = tint; gl_Position = position; }\n"
                                          "[Pixel_Shader]\n"
                                          "varying vec4 v;\n"
                                          "void main() { gl_FragColor = v; }\n");
    ASSERT_NE(program, nullptr);
    // In OpenGL a binding counts only from the next link, while glGetAttribLocation reports the
    // linked state. Finding 3 and 5 below therefore requires that the program was linked again
    // after these calls.
    program->bindVertexAttrib(3, "tint");
    program->bindVertexAttrib(5, "position");
    EXPECT_EQ(glGetAttribLocation(program->getShaderHandle(), "tint"), 3);
    EXPECT_EQ(glGetAttribLocation(program->getShaderHandle(), "position"), 5);
}

TEST_F(GLPrograms, TheProgramVersionsNameTheShadingLanguage)
{
    // glGetString returns unsigned characters, hence the cast, and needs the fixture's current
    // context. A driver that reports "1.20" would make the expected text "GLSL 1.20" for both
    // stages.
    const std::string expected
        = std::string("GLSL ") + reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    EXPECT_EQ(core()->_getVertexProgramVersion(), expected);
    EXPECT_EQ(core()->_getFragmentProgramVersion(), expected);
}

} // namespace
