/*
 * Pins down the order of core calls that each primitive makes when it renders: matrices, material
 * and states, shader program, draw, and program again. Each table row builds an object, gives it a
 * program and compares its filtered call list with the expected one. Runs of the same draw call
 * are folded into one entry with a count, which keeps the expectations short but still exact.
 */
#include "primitive_core.h"

#include <engine/scene/test_object.h>

#include <kelvane/objects/primitives/kl_box.h>
#include <kelvane/objects/primitives/kl_curve.h>
#include <kelvane/objects/primitives/kl_disc.h>
#include <kelvane/objects/primitives/kl_line.h>
#include <kelvane/objects/primitives/kl_plane.h>
#include <kelvane/objects/primitives/kl_quad.h>
#include <kelvane/objects/primitives/kl_triangle.h>
#include <kelvane/objects/primitives/kl_vector_field.h>
#include <kelvane/objects/primitives/kl_vector_object.h>
#include <kelvane/objects/primitives/kl_vertex_object.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program_manager.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using testing::ElementsAreArray;

namespace {

class DrawProtocol : public testing::Test {
protected:
    void SetUp() override
    {
        useTestShaderCreator();
        // No engine is started in this fixture, so the program manager is started by hand.
        klShaderProgramManager::getInstance()->_startup();
        // With these two answers the test core claims shader support and reports a created shader
        // object, which lets the programs be set up although nothing is drawn.
        core.setAnswer("_isHLSLSupported", 1);
        core.setAnswer("_createShaderObject", 1);
    }
    // Runs before the fixture's members are destroyed, so the programs go while the core is still
    // installed.
    void TearDown() override { klShaderProgramManager::getInstance()->destroyAllShaderPrograms(); }

    // The matrix, shader, program and draw calls of one render, a run of one draw call
    // written once with its count.
    std::vector<std::string> protocolOf(klObject& object)
    {
        // Drops the calls made while the object was built and its program was set, leaving those
        // of this render alone.
        core.clearCalls();
        object.render();
        // Names not listed here, such as line size changes, are left out of the comparison.
        const std::vector<std::string> names = core.callNames({"_activeCurrentViewMatrix", "_setModelMatrix",
            "_getViewMatrix", "_setViewMatrix", "_getModelViewMatrix", "_setModelViewMatrix", "_setMaterial",
            "_applyRenderingStates", "_activeShaderObject", "_renderLine", "_renderVertex", "_renderTriangle",
            "_renderCurve", "_renderQuad", "_renderQuad_v3", "_renderVectorField"});
        std::vector<std::string> runs;
        for (std::size_t i = 0; i < names.size();) {
            std::size_t end = i + 1;
            // Draw calls alone are folded: twelve _renderTriangle in a row become "_renderTriangle
            // x12", while two neighbouring matrix or program calls would stay two entries. Without
            // any calls the result is empty.
            while (end < names.size() && names[end] == names[i] && names[i].starts_with("_render"))
                ++end;
            runs.push_back(end - i > 1 ? names[i] + " x" + std::to_string(end - i) : names[i]);
            i = end;
        }
        return runs;
    }

    klPrimitiveCore core;
    // Declared after the core it refers to, so it is built later and destroyed earlier.
    klPrimitiveCoreScope scope {core};
};

TEST_F(DrawProtocol, EachObjectWrapsItsDrawInMatricesShaderAndProgramInOrder)
{
    using Make = std::function<std::unique_ptr<klObject>()>;
    const std::vector<std::string> opening
        = {"_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial", "_applyRenderingStates"};
    // Puts the given draw calls between two _activeShaderObject calls, after the common opening.
    // The opening is captured by reference and copied on each use.
    const auto withProgram = [&opening](std::vector<std::string> middle) {
        std::vector<std::string> calls = opening;
        calls.push_back("_activeShaderObject");
        calls.insert(calls.end(), middle.begin(), middle.end());
        calls.push_back("_activeShaderObject");
        return calls;
    };
    // The counts come from the shapes: the box has 6 faces of 2 triangles, 12 in all, and the wire
    // plane has 40 grid lines, 4 outline edges and 2 axes, 46 in all. The factories run inside the
    // loop, so each object is built just before its own check.
    const struct {
        const char* name;
        Make make;
        std::vector<std::string> calls;
    } cases[] = {
        {"line", [] { return std::make_unique<klLine>(); }, withProgram({"_renderLine"})},
        {"vector", [] { return std::make_unique<klVectorObject>(); }, withProgram({"_renderLine"})},
        {"vertex", [] { return std::make_unique<klVertexObject>(); }, withProgram({"_renderVertex"})},
        {"triangle", [] { return std::make_unique<klTriangle>(); }, withProgram({"_renderTriangle"})},
        {"disc, outer circle only", [] { return std::make_unique<klDisc>(); },
            withProgram({"_renderLine x20"})},
        {"box, six faces", [] { return std::make_unique<klBox>(); }, withProgram({"_renderTriangle x12"})},
        {"vector field",
            [] {
                auto field = std::make_unique<klVectorField>();
                // Needed for anything to be drawn: the last row shows a field without elements
                // making no calls.
                field->initVectorField(2);
                return field;
            },
            withProgram({"_renderVectorField"})},
        {"wire plane: grid, outline, axes", [] { return std::make_unique<klPlane>(); },
            withProgram({"_renderLine x46"})},
        {"solid plane",
            [] {
                auto plane = std::make_unique<klPlane>();
                plane->getShader()->setPolygonRenderingMode(KL_POLYGON_FILLED);
                return plane;
            },
            withProgram({"_renderQuad"})},
        {"billboarded plane: its own view, restored after the shader",
            [] {
                auto plane = std::make_unique<klPlane>();
                // The plane then replaces the usual matrix pair with a view of its own, so the
                // common opening does not apply and the list is written out.
                plane->setDoBillboardingState(1);
                return plane;
            },
            {"_getViewMatrix", "_setViewMatrix", "_setMaterial", "_applyRenderingStates",
                "_activeShaderObject", "_renderLine x46", "_activeShaderObject", "_setViewMatrix"}},
        {"billboarded quad: the model-view without rotation", [] { return std::make_unique<klQuad>(); },
            {"_activeCurrentViewMatrix", "_setModelMatrix", "_getModelViewMatrix", "_setModelViewMatrix",
                "_setMaterial", "_applyRenderingStates", "_activeShaderObject", "_renderQuad_v3",
                "_activeShaderObject"}},
        {"quad facing its own way",
            [] {
                auto quad = std::make_unique<klQuad>();
                // A new quad is billboarded, as the row before shows, so it has to be switched off
                // here.
                quad->setDoBillboardingState(0);
                return quad;
            },
            withProgram({"_renderQuad_v3"})},
        {"curve: no program",
            [] {
                auto curve = std::make_unique<klCurve>();
                curve->allocArray(4);
                return curve;
            },
            {"_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial", "_applyRenderingStates",
                "_renderCurve"}},
        {"curve without points: nothing", [] { return std::make_unique<klCurve>(); }, {}},
        {"vector field without elements: nothing", [] { return std::make_unique<klVectorField>(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<klObject> object = c.make();
        klShader* shader = object->getShader();
        ASSERT_NE(shader, nullptr);
        // The curve is given a program like the others, so its missing _activeShaderObject calls
        // are its own doing and not for want of one.
        ASSERT_NE(shader->setGPUShaderProgramObjectFromMemory(
                      nullptr, "[Vertex_Shader]v", shader->getMaterialByIndex(0)->getMaterialId()),
            -1);
        EXPECT_THAT(protocolOf(*object), ElementsAreArray(c.calls));
    }
}

} // namespace
