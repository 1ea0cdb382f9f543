/*
 * Compares what the rendering core reports about the driver with what OpenGL itself answers for
 * the same question. The limits, feature switches and strings are read twice, once through the
 * core (and for many of them its capability record) and once straight from GL in the fixture's
 * context, and the two must agree. The remaining tests follow data the core builds or counts: the
 * extension list, the multisample counts and the bytes held in vertex and index buffers.
 */
#include "opengl/gl_fixture.h"

#include <kelvane/engine/core/kl_hardware_caps.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/mesh/kl_mesh_face.h>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The value starts at 0, so a name the driver rejects yields 0, because glGetIntegerv leaves its
// output alone on an error.
GLint driverInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The copy into std::string makes the comparisons go by content and not by pointer. A context must
// be current: glGetString returns null without one, and a std::string cannot be built from null.
std::string driverString(GLenum name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}

using GLQueries = klGLTest;

TEST_F(GLQueries, LimitsAreTheDriversOwn)
{
    klRenderingCore* gl = core();
    struct Case {
        const char* what;
        int answer;
        GLenum name;
    };
    const Case cases[] = {
        {"texture size", gl->_getMaxTextureSize(), GL_MAX_TEXTURE_SIZE},
        {"lights", gl->_getMaxNumberOfLights(), GL_MAX_LIGHTS},
        {"pixel shader units", gl->_getPixelShaderMaxTextureUnits(), GL_MAX_TEXTURE_IMAGE_UNITS},
        {"vertex shader units", gl->_getVertexShaderMaxTextureUnits(), GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS},
        {"combined units", gl->_getCombinedShaderMaxTextureUnits(), GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS},
    };
    // Each row names its limit on failure, so one wrong answer does not hide the others.
    for (const Case& limit : cases)
        EXPECT_EQ(limit.answer, driverInteger(limit.name)) << limit.what;

    // The range query writes two floats, the smallest size and then the largest, so the buffer
    // needs both places and points[1] is the maximum.
    GLfloat points[2] = {};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, points);
    EXPECT_EQ(gl->_getPointSpriteMaxSize(), points[1]);
    GLfloat anisotropy = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(gl->_getAnisotropicTextureFilteringMaxValue(), anisotropy);
    GLint instructions = 0;
    glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, &instructions);
    EXPECT_EQ(gl->_getMaxPixelShaderInstructions(), instructions);
    glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, &instructions);
    EXPECT_EQ(gl->_getMaxVertexShaderInstructions(), instructions);

    const klHardwareCaps* caps = gl->_getHardwareCaps();
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->getMaxTextureSize(), driverInteger(GL_MAX_TEXTURE_SIZE));
    EXPECT_EQ(caps->getMaxNumberOfDynamicLights(), driverInteger(GL_MAX_LIGHTS));
    // This row is checked against the core's own query, so it proves only that the two agree.
    EXPECT_EQ(caps->getMaxNumberOfTexturingUnits(), gl->_getMaxNumberOfTexturingUnits());
    EXPECT_EQ(caps->getMaxIndices(), driverInteger(GL_MAX_ELEMENTS_INDICES));
    EXPECT_EQ(caps->getAnisotropicTextureFilteringMaxValue(), anisotropy);
}

// The software driver here offers every feature the engine draws with; each answer must say so,
// in the core's own query and in its capability record alike.
TEST_F(GLQueries, EveryFeatureOfTheDriverIsReportedSupported)
{
    klRenderingCore* gl = core();
    const klHardwareCaps* caps = gl->_getHardwareCaps();
    struct Case {
        const char* what;
        int query;
        int record;
    };
    // The last two rows have an answer on one side only. The constant 1 on the other side makes
    // that half of the check pass by itself.
    const Case cases[] = {
        {"shading language", gl->_isHLSLSupported(), caps->isHLSLSupported()},
        {"vertex shaders", gl->_isVertexShaderSupported(), caps->isVertexShaderSupported()},
        {"pixel shaders", gl->_isPixelShaderSupported(), caps->isPixelShaderSupported()},
        {"DOT3", gl->_isHardwareBumpMappingSupported(), caps->isDOT3BumpMappingSupported()},
        {"cube maps", gl->_isTextureCubeMappingSupported(), caps->isTextureCubeMappingSupported()},
        {"vertex buffers", gl->_isHardwareVertexBufferSupported(), caps->isVertexBufferSupported()},
        {"two-sided stencil", gl->_isStencilTwoSideSupported(), caps->isTwoSidedStencilSupported()},
        {"depth clamp", gl->_isDepthClampSupported(), caps->isDepthClampSupported()},
        {"point sprites", gl->_isPointSpriteSupported(), caps->isPointSpriteSupported()},
        {"framebuffer objects", gl->_isFrameBufferObjectSupported(), caps->isFrameBufferObjectSupported()},
        {"pixel buffer objects", gl->_isPixelBufferObjectSupported(), caps->isPixelBufferObjectSupported()},
        {"S3TC", gl->_isS3TCSupported(), caps->isTextureCompressionS3TCSupported()},
        {"texture compression", 1, caps->isTextureCompressionSupported()},
        {"texture combiners", gl->_isTextureCombinersSupported(), 1},
    };
    // Both answers must be exactly 1. Another non-zero value would fail, which keeps the callers'
    // comparisons with 1 valid.
    for (const Case& feature : cases) {
        EXPECT_EQ(feature.query, 1) << feature.what;
        EXPECT_EQ(feature.record, 1) << feature.what;
    }
}

TEST_F(GLQueries, StringsAreTheDriversOwn)
{
    EXPECT_EQ(core()->_getVendorString(), driverString(GL_VENDOR));
    EXPECT_EQ(core()->_getRendererString(), driverString(GL_RENDERER));
    EXPECT_EQ(core()->_getAPIVersionString(), driverString(GL_VERSION));
    // Searching backwards from position 0 can match only at the start, so the result is 0 for "EGL
    // 1.5" and npos for a text that merely contains the prefix.
    EXPECT_EQ(std::string(core()->_getDriverString()).rfind("EGL 1.", 0), 0u) << core()->_getDriverString();
}

TEST_F(GLQueries, TheExtensionsListHoldsEveryExtensionAndIsReleasedWhole)
{
    klLinkedList extensions;
    core()->_buildOpenGLExtensionsList(&extensions);
    ASSERT_EQ(extensions.getSize(), driverInteger(GL_NUM_EXTENSIONS));
    bool depthClamp = false;
    // The count alone could match with wrong entries, so one extension known by name must be found
    // among them too.
    for (const char* name : klListItems<char>(extensions))
        depthClamp = depthClamp || std::string(name) == "GL_ARB_depth_clamp";
    EXPECT_TRUE(depthClamp);
    core()->_destroyOpenGLExtensionsList(&extensions);
    EXPECT_EQ(extensions.getSize(), 0);
    // Both calls must accept a null list. The test checks this simply by getting past them.
    core()->_buildOpenGLExtensionsList(nullptr);
    core()->_destroyOpenGLExtensionsList(nullptr);
}

TEST_F(GLQueries, TheMultisampleCountsRiseAndAreAllMultisampled)
{
    klLinkedList* samples = core()->_get_FSAA_SamplesList();
    ASSERT_NE(samples, nullptr);
    // Starting from 1 forces the first count to be at least 2, so a single-sample entry fails. 2,
    // 4, 8 passes, while 4, 4 fails because the counts must rise strictly. An empty list passes as
    // well.
    int previous = 1;
    for (const int* count : klListItems<int>(samples)) {
        EXPECT_GT(*count, previous);
        previous = *count;
    }
}

TEST_F(GLQueries, TheMeshBuffersAreCountedWithTheirBytes)
{
    EXPECT_EQ(core()->_getNumberOfVBO(), 0);
    EXPECT_EQ(core()->_getVBOSize(), 0);
    klVertex vertices[3];
    klMeshFace face {{0, 1, 2}};
    klMeshData mesh;
    mesh.m_numVertices = 3;
    mesh.m_pVertices = vertices;
    mesh.m_numFaces = 1;
    mesh.m_pFaces = &face;
    mesh.m_useHardwareBuffers = 1;
    ASSERT_EQ(core()->_createVertexBuffer(&mesh, 0), 1);
    ASSERT_EQ(core()->_createIndexBuffer(&mesh, 0), 1);
    EXPECT_EQ(core()->_getNumberOfVBO(), 2);
    GLint bytes = 0;
    GLint total = 0;
    const GLenum targets[2] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER};
    // Handle 0 belongs to the vertex buffer and handle 1 to the index buffer, the same order as
    // the targets. Each target is unbound again before the next is looked at.
    for (int i = 0; i < 2; ++i) {
        glBindBuffer(targets[i], mesh.m_coreHandles[i]);
        glGetBufferParameteriv(targets[i], GL_BUFFER_SIZE, &bytes);
        glBindBuffer(targets[i], 0);
        total += bytes;
    }
    EXPECT_EQ(core()->_getVBOSize(), total);
    // This is only a lower bound, three vertices and one face, since the core may store more bytes
    // than the raw arrays hold.
    EXPECT_GE(total, static_cast<GLint>(3 * sizeof(klVertex) + sizeof(klMeshFace)));
    core()->_destroyVertexBuffer(&mesh, 0);
    core()->_destroyIndexBuffer(&mesh, 0);
}

} // namespace
