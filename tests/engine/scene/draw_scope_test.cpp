/*
 * Checks the calls klDrawScope makes on the rendering core around a draw. A recording core notes
 * each call, a test object supplies transformation and shader, and the tests compare the order of
 * the calls for the scope's variants. Closing calls are made when the scope is destroyed, so the
 * record is complete only after that.
 */
#include "test_object.h"

#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program_manager.h>

#include <support/recording_core.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace {

class DrawScope : public testing::Test {
protected:
    void SetUp() override
    {
        useTestShaderCreator();
        klShaderProgramManager::getInstance()->_startup();
        core.setAnswer("_isHLSLSupported", 1);
        // A position away from the origin makes the object's matrix differ from the identity, so
        // the matrix check can notice a wrong one.
        object.getTripod()->setRelativePosition(1.0f, 2.0f, 3.0f);
        object.updateTripod();
    }
    // The program manager outlives the fixture, so programs made by one test are destroyed before
    // the next.
    void TearDown() override { klShaderProgramManager::getInstance()->destroyAllShaderPrograms(); }

    void giveFirstMaterialAProgram()
    {
        ASSERT_NE(object.getShader()->setGPUShaderProgramObjectFromMemory(nullptr, "[Vertex_Shader]v",
                      object.getShader()->getMaterialByIndex(0)->getMaterialId()),
            -1);
    }
    // Clears the record first, so it holds this draw only. The scope ends with this function,
    // which puts its closing calls into the record before the caller looks.
    void drawALine(klDrawMatrices matrices, klDrawProgram program)
    {
        core.clearCalls();
        const klDrawScope draw(object, matrices, program);
        ASSERT_TRUE(draw);
        draw.core()._renderLine(nullptr, nullptr);
    }
    // Keeps only the calls that show the order; others, such as "_enable", are left out.
    std::vector<std::string> protocolCalls() const
    {
        return core.callNames({"_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial",
            "_applyRenderingStates", "_activeShaderObject", "_renderLine"});
    }

    // Declared before the object, so the core is created first and destroyed last.
    klRecordingCore core;
    klTestObject object;
};

TEST_F(DrawScope, WrapsTheDrawInMatricesShaderAndProgram)
{
    giveFirstMaterialAProgram();
    drawALine(klDrawMatrices::OBJECT, klDrawProgram::FIRST_MATERIAL);
    EXPECT_THAT(protocolCalls(),
        ElementsAre("_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial", "_applyRenderingStates",
            "_activeShaderObject", "_renderLine", "_activeShaderObject"));
    // The recorder stores arguments as text, so the expected matrix goes through the same
    // describe(). The last "_activeShaderObject" has "0", which switches the program off.
    EXPECT_EQ(core.lastCall("_setModelMatrix")->arguments[0],
        klRecording::describe(object.getTripod()->getAbsoluteTransformationMatrix()));
    EXPECT_EQ(core.lastCall("_activeShaderObject")->arguments[0], "0");
    // The shader's closing step comes after the program ended.
    EXPECT_EQ(core.calls().back().name, "_enable");
}

TEST_F(DrawScope, VariantsLeaveOutTheMatricesOrTheProgram)
{
    // Without a program on the first material nothing is begun.
    drawALine(klDrawMatrices::OBJECT, klDrawProgram::FIRST_MATERIAL);
    EXPECT_THAT(protocolCalls(),
        ElementsAre("_activeCurrentViewMatrix", "_setModelMatrix", "_setMaterial", "_applyRenderingStates",
            "_renderLine"));

    giveFirstMaterialAProgram();
    // The first material has a program by now, so its absence from the calls is due to NONE, just
    // as CALLER drops both matrix calls.
    drawALine(klDrawMatrices::CALLER, klDrawProgram::NONE);
    EXPECT_THAT(protocolCalls(), ElementsAre("_setMaterial", "_applyRenderingStates", "_renderLine"));
}

// Uses no fixture, because the fixture's core would become the current one. The assertion makes
// sure that no other test left a core behind.
TEST(DrawScopeWithoutCore, DoesNothingAndTestsFalse)
{
    klTestObject object;
    ASSERT_EQ(klRenderingCore::getInstance(), nullptr);
    const klDrawScope draw(object);
    EXPECT_FALSE(draw);
    EXPECT_EQ(draw.shader(), nullptr);
}

} // namespace
