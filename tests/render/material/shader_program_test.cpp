/*
 * Exercises klShaderProgramObject against a recording core that keeps the calls it receives as
 * text. A load cuts one source text into a vertex and a pixel stage, hands both to the core and
 * keeps the handle that comes back. From then on begin() makes that handle current and sends the
 * constants changed since the last upload, and end() makes handle 0 current. The tests therefore
 * clear the recorded calls, act, and compare what was recorded next. A core has to exist before
 * the load: without one the load returns 0 and no handle is held.
 */
#include <kelvane/render/material/kl_shader_program.h>

#include <support/file_bytes.h>
#include <support/recording_core.h>
#include <support/trace_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;
using namespace std::string_literals;

namespace {

// The stage sources handed to the core by the latest `_createShaderObject`, as the recording
// core writes them ("NULL" for a stage without source).
std::vector<std::string> lastStages(const klRecordingCore& core)
{
    // The call is missing when the load failed before reaching the core. The empty result then
    // fails the two-element matcher with a readable message instead of dereferencing null.
    const klRecordedCall* call = core.lastCall("_createShaderObject");
    if (call == nullptr)
        return {};
    // The vertex source comes first and the pixel source second, whatever their order in the text.
    return {call->arguments[0], call->arguments[1]};
}

// The recording core writes string arguments in quotes, so an empty source shows as a pair of
// quotes and cannot be confused with the bare NULL of a missing stage.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

TEST(ShaderProgramText, EachStageRunsFromItsMarkerToTheOtherOrToTheEnd)
{
    // A null and an empty expectation differ: a stage whose marker is absent gets no source, while
    // a marker directly followed by the other marker or by the end gives an empty source.
    const struct {
        const char* shape;
        const char* text;
        const char* vertex; // NULL: the stage gets no source
        const char* pixel;
    } cases[] = {
        {"vertex then pixel", "[Vertex_Shader]v1\n[Pixel_Shader]p1\n", "v1\n", "p1\n"},
        {"pixel then vertex", "[Pixel_Shader]p2[Vertex_Shader]v2", "v2", "p2"},
        {"pixel only", "[Pixel_Shader] p3 ", nullptr, " p3 "},
        {"vertex only", "[Vertex_Shader]v4", "v4", nullptr},
        {"a preamble belongs to neither", "// header\n[Vertex_Shader]v5[Pixel_Shader]p5", "v5", "p5"},
        {"markers inside lines, line ends kept", "a [Vertex_Shader] v\r\n b [Pixel_Shader]\tp\r\n",
            " v\r\n b ", "\tp\r\n"},
        {"only the first of each marker counts",
            "[Vertex_Shader]x[Vertex_Shader]y[Pixel_Shader]z[Pixel_Shader]", "x[Vertex_Shader]y",
            "z[Pixel_Shader]"},
        {"empty stages", "[Vertex_Shader][Pixel_Shader]", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        // A fresh core and program for each row, so the last recorded call cannot stem from an
        // earlier shape.
        klRecordingCore core;
        klShaderProgramObject program;
        // A literal goes in as it stands: the text is cut in a copy, so nothing is written here.
        EXPECT_EQ(program.loadShaderFromMemory(c.text), 1);
        // For "[Pixel_Shader]p2[Vertex_Shader]v2" this expects "v2" and then "p2": the text order
        // decides where a stage ends, not which argument it becomes.
        EXPECT_THAT(lastStages(core),
            ElementsAre(c.vertex ? quoted(c.vertex) : "NULL", c.pixel ? quoted(c.pixel) : "NULL"));
        // No name was set here, so the third argument is the default name the object gave itself.
        EXPECT_EQ(core.lastCall("_createShaderObject")->arguments[2], quoted(program.getName()));
        EXPECT_NE(program.getShaderHandle(), 0u);
    }
}

TEST(ShaderProgramText, TheCallersTextIsLeftWhole)
{
    klRecordingCore core;
    // A writable array, so a cut made in place would be legal and would show up as changed
    // characters below.
    char text[] = "[Vertex_Shader]v[Pixel_Shader]p";
    const std::string before = text;
    klShaderProgramObject program;
    ASSERT_EQ(program.loadShaderFromMemory(text), 1);
    // Built with an explicit length, without the final zero. A zero written over a marker would
    // then make the strings differ instead of ending the comparison early.
    EXPECT_EQ(std::string(text, sizeof text - 1), before);
}

TEST(ShaderProgramText, WithoutMarkersOrWithoutTextNothingIsBuilt)
{
    klRecordingCore core;
    klShaderProgramObject program;
    // Markers are matched with their exact case, so neither spelling in the first text counts.
    // That text fails without a trace; the null pointer accounts for the single expected line.
    const klTraceLines lines = klTraceLinesOf([&] {
        EXPECT_EQ(program.loadShaderFromMemory("void main() {} [vertex_shader] [Pixel_shader]"), 0);
        EXPECT_EQ(program.loadShaderFromMemory(nullptr), 0);
    });
    EXPECT_EQ(core.countCalls("_createShaderObject"), 0);
    EXPECT_EQ(program.getShaderHandle(), 0u);
    klExpectTraces(lines,
        {{KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klShaderProgramObject::loadShaderFromMemory(): Invalid memory buffer - null pointer."}});
}

TEST(ShaderProgramText, ACoreThatCannotBuildLeavesNoHandle)
{
    klRecordingCore core;
    // The core now answers creation with 0, which is also the value the program holds when nothing
    // is loaded. The load must report failure and not keep anything else.
    core.setAnswer("_createShaderObject", 0);
    klShaderProgramObject program;
    EXPECT_EQ(program.loadShaderFromMemory("[Vertex_Shader]broken"), 0);
    EXPECT_EQ(program.getShaderHandle(), 0u);
}

TEST(ShaderProgramText, WithoutACoreLoadingFailsQuietly)
{
    // No core is constructed in this test. The last three calls have no expectation of their own:
    // the point is that they return without a core to talk to.
    klShaderProgramObject program;
    EXPECT_EQ(program.loadShaderFromMemory("[Vertex_Shader]v"), 0);
    program.begin();
    program.end();
    program.destroyShader();
}

TEST(ShaderProgramText, AReloadReleasesTheProgramBuiltBefore)
{
    klRecordingCore core;
    klShaderProgramObject program;
    ASSERT_EQ(program.loadShaderFromMemory("[Vertex_Shader]first"), 1);
    // Kept because the object forgets it on the second load, and it is needed to look the old
    // program up in the core.
    const std::uint32_t first = program.getShaderHandle();
    ASSERT_EQ(program.loadShaderFromMemory("[Vertex_Shader]second"), 1);
    EXPECT_NE(program.getShaderHandle(), first);
    // The core's table of live programs no longer has the first handle, and its size of 1 shows
    // that the reload did not leave a second program behind.
    EXPECT_EQ(core.programs().count(first), 0u);
    EXPECT_EQ(core.programs().size(), 1u);
}

TEST(ShaderProgramFile, IsReadWholeAsBytesUpToAZero)
{
    klRecordingCore core;
    // The s suffix keeps the embedded zero and what follows it; a plain literal would end there.
    // The vertex stage comes last and runs to the end of the text, so reading past the zero would
    // add "[Pixel_Shader]after" to it.
    const std::string bytes = "[Pixel_Shader]p\r\n[Vertex_Shader]v\r\n\0[Pixel_Shader]after"s;
    klTest::writeFileBytes("water.fx", klTest::Bytes(bytes.begin(), bytes.end()));
    klShaderProgramObject program;
    EXPECT_EQ(program.loadShaderFromFile("water.fx"), 1);
    EXPECT_THAT(lastStages(core), ElementsAre(quoted("v\r\n"), quoted("p\r\n")));
}

TEST(ShaderProgramFile, AMissingFileIsLogged)
{
    klRecordingCore core;
    klShaderProgramObject program;
    // A null file name takes the same path as an absent file and is logged with empty brackets, at
    // warning level. A null text in loadShaderFromMemory is logged at detailed debug level
    // instead.
    const klTraceLines lines = klTraceLinesOf([&] {
        EXPECT_EQ(program.loadShaderFromFile("absent.fx"), 0);
        EXPECT_EQ(program.loadShaderFromFile(nullptr), 0);
    });
    EXPECT_EQ(core.countCalls("_createShaderObject"), 0);
    const std::string message
        = "klShaderProgramObject::loadShaderFromFile(): Could not load shader source file ";
    klExpectTraces(lines,
        {{KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER, message + "[absent.fx]."},
            {KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER, message + "[]."}});
}

TEST(ShaderProgramObject, StartsActiveUnnamedAfterItsIdAndEmpty)
{
    // Built without a core: names, flags and the constant table need none.
    klShaderProgramObject program;
    EXPECT_EQ(program.getShaderObjectActiveState(), 1);
    EXPECT_EQ(program.getVertexShaderProgramActiveState(), 1);
    EXPECT_EQ(program.getPixelShaderProgramActiveState(), 1);
    EXPECT_EQ(
        std::string(program.getName()), "klShaderProgramObject_" + std::to_string(program.getShaderId()));
    EXPECT_STREQ(program.getSourceFilename(), "");
    EXPECT_EQ(program.getShaderHandle(), 0u);
    EXPECT_EQ(program.getNumberOfShaderConstant(), 0);
    EXPECT_EQ(program.getShaderConstantByIndex(0), nullptr);
    klShaderProgramObject other;
    EXPECT_NE(other.getShaderId(), program.getShaderId());

    // Each flag keeps bit 0 of what it is given and leaves the others alone.
    program.setVertexShaderProgramActiveState(2);
    // 2 has bit 0 clear, so the vertex flag goes off. The 3 given to the pixel flag below has it
    // set and reads back as 1, not as 3.
    EXPECT_EQ(program.getVertexShaderProgramActiveState(), 0);
    EXPECT_EQ(program.getShaderObjectActiveState(), 1);
    program.setPixelShaderProgramActiveState(3);
    EXPECT_EQ(program.getPixelShaderProgramActiveState(), 1);

    // Texts that are too long are cut, not refused: a name keeps its first 63 characters and a
    // source file name its first 255. A null name empties the stored one.
    const std::string seventy(70, 'n');
    program.setName(seventy.c_str());
    EXPECT_EQ(std::string(program.getName()), seventy.substr(0, 63));
    program.setName(nullptr);
    EXPECT_STREQ(program.getName(), "");
    const std::string threeHundred(300, 'f');
    program.setSourceFilename(threeHundred.c_str());
    EXPECT_EQ(std::string(program.getSourceFilename()), threeHundred.substr(0, 255));
}

TEST(ShaderProgramObject, ReleasingTheShaderAndDestroyingTheObjectReachTheCore)
{
    klRecordingCore core;
    std::uint32_t handle = 0;
    {
        // The inner scope ends before the core does, so the call made by the destructor is still
        // recorded.
        klShaderProgramObject program;
        ASSERT_EQ(program.loadShaderFromMemory("[Vertex_Shader]v"), 1);
        handle = program.getShaderHandle();
        program.setShaderConstant("a", 1);
        core.clearCalls();
        // Releasing the shader also drops its constants. Of the two calls expected at the end,
        // this one carries the real handle; the second destroyShader adds none, since the handle
        // is already 0.
        program.destroyShader();
        EXPECT_EQ(program.getShaderHandle(), 0u);
        EXPECT_EQ(program.getNumberOfShaderConstant(), 0);
        program.destroyShader(); // nothing left to release
    }
    // The destructor hands over whatever handle it holds, 0 included.
    EXPECT_THAT(core.callTexts({"_destroyShaderObject"}),
        ElementsAre("_destroyShaderObject(" + std::to_string(handle) + ")", "_destroyShaderObject(0)"));
}

// Gives each test a loaded program with both stages and a live core, and turns one begin() into
// the list of calls it caused.
class ShaderProgramBegin : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a valid
    // handle.
    void SetUp() override { ASSERT_EQ(program.loadShaderFromMemory("[Vertex_Shader]v[Pixel_Shader]p"), 1); }

    // The calls of one begin().
    std::vector<std::string> callsOfBegin()
    {
        // Cleared first, so that neither the load nor an earlier begin() appears in the result.
        core.clearCalls();
        program.begin();
        return core.callTexts();
    }

    // The text expected as the first call of begin() while the program is active; it has to be
    // sent before any constant.
    std::string active() const
    {
        return "_activeShaderObject(" + std::to_string(program.getShaderHandle()) + ")";
    }

    // Declared before the program: members are built in order and destroyed in reverse, so the
    // program finds the core both when it loads and when its destructor runs.
    klRecordingCore core;
    klShaderProgramObject program;
};

TEST_F(ShaderProgramBegin, EachFormUploadsItsValueOnceAfterEachChange)
{
    const klVector4 v(1, 2, 3, 4);
    klMatrix4 m;
    // A new matrix is the identity, so one changed element is enough to see the element order: the
    // 7 shows up at position 12 of the uploaded sixteen.
    m.m[12] = 7;
    float sixteen[16];
    for (int i = 0; i < 16; ++i)
        sixteen[i] = static_cast<float>(i);
    // Nine different values, so a transposed or reordered upload cannot pass unnoticed.
    const float nine[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    program.setShaderConstant("i", 5);
    program.setShaderConstant("f", 0.5f);
    program.setShaderConstant("f2", 1.0f, 2.0f);
    program.setShaderConstant("f3", 1.0f, 2.0f, 3.0f);
    program.setShaderConstant("v", &v);
    program.setShaderConstant("m", &m);
    program.setShaderConstant_4x4("m16", sixteen);
    program.setShaderConstant_3x3("m9", nine);
    EXPECT_EQ(program.getNumberOfShaderConstant(), 8);

    const std::vector<std::string> calls = callsOfBegin();
    // One call makes the program current and eight carry constants, in the order in which the
    // constants were first set.
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.end() - 1),
        ElementsAre(active(), "_setShaderConstant1i(\"i\", 5)", "_setShaderConstant1f(\"f\", 0.5)",
            "_setShaderConstant2f(\"f2\", 1, 2)", "_setShaderConstant3f(\"f3\", 1, 2, 3)",
            "_setShaderConstant4f(\"v\", (1 2 3 4))",
            "_setShaderConstant4x4f(\"m\", [1 0 0 0 0 1 0 0 0 0 1 0 7 0 0 1])",
            "_setShaderConstant4x4f(\"m16\", [0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15])"));
    // The text of the 3x3 call is checked by its start alone; its values are read back from the
    // core on the next line.
    EXPECT_THAT(calls.back(), testing::StartsWith("_setShaderConstant3x3f(\"m9\", "));
    EXPECT_THAT(core.shaderConstant("m9"), ElementsAre(9, 8, 7, 6, 5, 4, 3, 2, 1));

    // Unchanged constants cost nothing more than making the program current.
    EXPECT_THAT(callsOfBegin(), ElementsAre(active()));
    // An upload clears the changed mark and a new set puts it back on that one constant, so the
    // seven others stay unsent.
    program.setShaderConstant("f", 0.25f);
    EXPECT_THAT(callsOfBegin(), ElementsAre(active(), "_setShaderConstant1f(\"f\", 0.25)"));

    core.clearCalls();
    program.end();
    EXPECT_THAT(core.callTexts(), ElementsAre("_activeShaderObject(0)"));
}

TEST_F(ShaderProgramBegin, AConstantKeepsTheTypeItWasMadeWith)
{
    program.setShaderConstant("c", 1.0f);
    // The name exists as a single float, so it stays one: the 4 is stored and uploaded, and the 5
    // and 6 never reach the core.
    program.setShaderConstant("c", 4.0f, 5.0f, 6.0f);
    EXPECT_THAT(callsOfBegin(), ElementsAre(active(), "_setShaderConstant1f(\"c\", 4)"));
    EXPECT_EQ(program.getShaderConstant("c")->m_type, KL_SHADER_CONSTANT_FLOAT);
}

TEST_F(ShaderProgramBegin, SixteenNamesFitAndASeventeenthIsIgnored)
{
    for (int i = 0; i < 16; ++i) {
        std::string name = "c";
        name += std::to_string(i);
        program.setShaderConstant(name.c_str(), i);
    }
    // The table is full after c0 to c15. The new name is dropped without any report, so the count
    // and the lookup below are the only signs of it.
    program.setShaderConstant("extra", 99);
    EXPECT_EQ(program.getNumberOfShaderConstant(), 16);
    EXPECT_EQ(program.getShaderConstant("extra"), nullptr);
    // 17 is the call that makes the program current plus sixteen uploads.
    EXPECT_EQ(callsOfBegin().size(), 17u);

    // A full table still accepts new values for names it already holds.
    program.setShaderConstant("c15", 150);
    EXPECT_THAT(callsOfBegin(), ElementsAre(active(), "_setShaderConstant1i(\"c15\", 150)"));
    EXPECT_STREQ(program.getShaderConstantByIndex(15)->m_name, "c15");
    EXPECT_EQ(program.getShaderConstantByIndex(16), nullptr);
    EXPECT_EQ(program.getShaderConstantByIndex(-1), nullptr);
}

TEST_F(ShaderProgramBegin, NamesAreComparedInSixtyThreeCharacters)
{
    // The two names differ in the 64th character alone, which is cut off. The second set therefore
    // finds the first constant and overwrites its 1 with 2, and a lookup with the long name is cut
    // the same way.
    const std::string long1 = std::string(63, 'k') + "1";
    const std::string long2 = std::string(63, 'k') + "2";
    program.setShaderConstant(long1.c_str(), 1);
    program.setShaderConstant(long2.c_str(), 2);
    EXPECT_EQ(program.getNumberOfShaderConstant(), 1);
    EXPECT_EQ(program.getShaderConstant(long1.c_str())->m_intValue, 2);
    EXPECT_EQ(program.getShaderConstant(long1.c_str())->m_nameLength, 63);
}

TEST_F(ShaderProgramBegin, MissingArgumentsAreIgnored)
{
    program.setShaderConstant(nullptr, 1);
    // The cast picks the overload; a bare nullptr would fit both pointer versions and not compile.
    // A missing value must not even create the constant.
    program.setShaderConstant("v", static_cast<const klVector4*>(nullptr));
    program.setShaderConstant("m", static_cast<const klMatrix4*>(nullptr));
    program.setShaderConstant_4x4("m16", nullptr);
    program.setShaderConstant_3x3("m9", nullptr);
    program.setShaderConstantType(nullptr, KL_SHADER_CONSTANT_AUTO_NORMAL_MATRIX);
    EXPECT_EQ(program.getNumberOfShaderConstant(), 0);
    EXPECT_EQ(program.getShaderConstant(nullptr), nullptr);
    EXPECT_THAT(callsOfBegin(), ElementsAre(active()));
}

TEST_F(ShaderProgramBegin, AutomaticMatricesAreReadAtUploadAndSentOncePerMarking)
{
    // Model-view with rows (1 2 3 4), (5 6 7 8), (9 10 11 12), (0 0 0 1); its transpose's
    // upper-left block in element order is the rows' first three values, row after row.
    klMatrix4 modelView;
    const float rows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {0, 0, 0, 1}};
    // Row r, column c lands in element c * 4 + r, so the 4 at the end of the first row becomes
    // m[12].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            modelView.m[c * 4 + r] = rows[r][c];
    core._setModelViewMatrix(&modelView);
    // A view that moves by (1, 2, 3) and scales by 2: its inverse scales by 0.5 and moves back.
    klMatrix4 view;
    // The inverse moves by the negated offset times 0.5, which gives the -0.5, -1 and -1.5
    // expected in elements 12 to 14.
    view.m[0] = view.m[5] = view.m[10] = 2;
    view.m[12] = 1;
    view.m[13] = 2;
    view.m[14] = 3;
    core._setViewMatrix(&view);

    program.setShaderConstantType("normalMatrix", KL_SHADER_CONSTANT_AUTO_NORMAL_MATRIX);
    program.setShaderConstantType("inverseView", KL_SHADER_CONSTANT_AUTO_INVERSE_VIEW_MATRIX);
    // An unknown type still makes a constant, but leaves it unmarked, so begin() does not send it.
    program.setShaderConstantType("unknown", 42);
    const std::vector<std::string> first = callsOfBegin();
    EXPECT_THAT(core.shaderConstant("normalMatrix"), ElementsAre(1, 2, 3, 5, 6, 7, 9, 10, 11));
    EXPECT_THAT(core.shaderConstant("inverseView"),
        ElementsAre(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, -0.5f, -1, -1.5f, 1));
    EXPECT_EQ(first.size(), 5u); // current, transpose read, 3x3, view read, 4x4
    EXPECT_EQ(program.getShaderConstant("unknown")->m_dirty, 0);

    // Not again until marked again, and then with the matrices of that moment.
    EXPECT_THAT(callsOfBegin(), ElementsAre(active()));
    view.m[12] = 5;
    core._setViewMatrix(&view);
    program.setShaderConstantType("inverseView", KL_SHADER_CONSTANT_AUTO_INVERSE_VIEW_MATRIX);
    // Three calls: make current, read the view, send the 4x4. The normal matrix was not marked
    // again and stays out; the new offset 5 gives -0.5 * 5 = -2.5.
    EXPECT_EQ(callsOfBegin().size(), 3u);
    EXPECT_FLOAT_EQ(core.shaderConstant("inverseView")[12], -2.5f);
}

TEST_F(ShaderProgramBegin, AnInactiveProgramMakesNoCall)
{
    program.setShaderConstant("a", 1);
    // While the flag is off, begin() and end() both return before reaching the core, and the
    // changed mark of the constant is kept.
    program.setShaderObjectActiveState(0);
    core.clearCalls();
    program.begin();
    program.end();
    EXPECT_TRUE(core.calls().empty());

    // The constant waited for the next upload.
    program.setShaderObjectActiveState(1);
    EXPECT_THAT(callsOfBegin(), ElementsAre(active(), "_setShaderConstant1i(\"a\", 1)"));
}

TEST_F(ShaderProgramBegin, AResetForgetsTheConstantsSoNewValuesAreUploaded)
{
    program.setShaderConstant("a", 1);
    program.setShaderConstant("b", 2);
    // Uploads both constants, so they are unmarked when the reset comes. The new b is then a fresh
    // entry, placed at index 0 rather than its old index 1.
    program.begin();
    program.resetConstantArray();
    EXPECT_EQ(program.getNumberOfShaderConstant(), 0);
    EXPECT_EQ(program.getShaderConstant("b"), nullptr);
    program.setShaderConstant("b", 3);
    EXPECT_THAT(callsOfBegin(), ElementsAre(active(), "_setShaderConstant1i(\"b\", 3)"));
    EXPECT_EQ(program.getShaderConstantByIndex(0), program.getShaderConstant("b"));
}

TEST(ShaderProgramAttribs, IndicesOneToFiveBindOnceWithTheHandleOfTheMoment)
{
    klRecordingCore core;
    klShaderProgramObject program;
    // Binding does not wait for a load: the call goes out with the handle held now, which is 0.
    // The index counts as used from here on.
    program.bindVertexAttrib(2, "beforeLoad");
    ASSERT_EQ(program.loadShaderFromMemory("[Vertex_Shader]v"), 1);
    const std::string handle = std::to_string(program.getShaderHandle());
    program.bindVertexAttrib(0, "zero");
    program.bindVertexAttrib(6, "six");
    program.bindVertexAttrib(3, "tangent");
    // Index 3 already has a name, so this one is ignored and "tangent" stays. Indices 0 and 6 lie
    // outside the range, and a null or empty name leaves index 1 free.
    program.bindVertexAttrib(3, "binormal");
    program.bindVertexAttrib(5, "weights");
    program.bindVertexAttrib(1, nullptr);
    program.bindVertexAttrib(1, "");

    EXPECT_THAT(core.callTexts({"_bindVertexAttrib"}),
        ElementsAre("_bindVertexAttrib(0, 2, \"beforeLoad\")",
            "_bindVertexAttrib(" + handle + ", 3, \"tangent\")",
            "_bindVertexAttrib(" + handle + ", 5, \"weights\")"));
    EXPECT_STREQ(program.getVertexAttribName(3), "tangent");
    EXPECT_STREQ(program.getVertexAttribName(5), "weights");
    EXPECT_EQ(program.getVertexAttribName(1), nullptr);
    EXPECT_EQ(program.getVertexAttribName(0), nullptr);
    EXPECT_EQ(program.getVertexAttribName(6), nullptr);
    EXPECT_EQ(program.getVertexAttribUseState(3), 1);
    EXPECT_EQ(program.getVertexAttribUseState(4), 0);
    EXPECT_EQ(program.getVertexAttribUseState(6), 0);
    // Filled with 7 so that the zeros must be written as well as the ones. Element i stands for
    // index i + 1: indices 2, 3 and 5 are bound, which reads 0 1 1 0 1.
    int used[5] = {7, 7, 7, 7, 7};
    program.getVertexAttribUseStateArray(used);
    EXPECT_THAT(used, ElementsAre(0, 1, 1, 0, 1));
    program.getVertexAttribUseStateArray(nullptr);
}

} // namespace
