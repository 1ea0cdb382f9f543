/*
 * Checks how klShaderProgramManager creates, finds and destroys shader programs, using a recording
 * core in place of a real renderer. The manager is one shared instance, so the fixture starts it
 * before each test and shuts it down afterwards, which empties it for the next one. Most tests run
 * their calls inside klTraceLinesOf and compare the trace in order, which also shows which steps
 * were not reached. The calls recorded by the core and the heap size show what was built and
 * released. The tests that need a different lifetime of core or manager do without the fixture.
 */
#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/render/material/kl_shader_program_manager.h>

#include <support/file_bytes.h>
#include <support/kernel_creators.h>
#include <support/recording_core.h>
#include <support/trace_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using testing::ElementsAre;

namespace {

// Every call reaches the same instance, so a program that one test leaves behind would be counted
// and found by the next.
klShaderProgramManager& manager()
{
    return *klShaderProgramManager::getInstance();
}

// A small source with one vertex and one pixel section. A text without any section marker makes
// the creation fail.
constexpr const char* TEXT = "[Vertex_Shader]v[Pixel_Shader]p";
// The start of the success message; the tests append the id and the name.
const std::string CREATED
    = "klShaderProgramManager::createShaderProgram(): shader program creation ok - shaderID:";

// The trace of the entity factory making its `count`-th program.
klExpectedTrace madeByFactory(int count)
{
    // The number counts entities made and not programs kept. A creation that fails while loading
    // its source still uses one up, because the entity is made first.
    return {KL_TRACE_DEBUG, 3,
        "klEntityFactory::createEntity(): create [KL_ENTITY_SHADER_PROGRAM] entity ok - NumEntities created=["
            + std::to_string(count) + "]."};
}

void writeFile(const std::string& path, const std::string& text)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as sky.glsl has an empty parent path, so there is no folder to create.
    if (!folder.empty())
        std::filesystem::create_directories(folder);
    klTest::writeFileBytes(path, klTest::Bytes(text.begin(), text.end()));
}

// Each test meets an empty, started manager over a core that compiles.
class ShaderProgramManager : public testing::Test {
protected:
    void SetUp() override
    {
        // Creation is refused when the core answers 0 here, so this has to be set before a test
        // makes its first program.
        core.setAnswer("_isHLSLSupported", 1);
        manager()._startup();
    }
    // gtest calls this before the fixture's members are destroyed, so the programs are released
    // while the core and the creators still exist.
    void TearDown() override { manager()._shutdown(); }

    // Declared before the core, so it is constructed first and destroyed last.
    klKernelCreators creators;
    klRecordingCore core;
};

TEST_F(ShaderProgramManager, ProgramsFromTextsAreNamedAndListedInCreationOrder)
{
    int unnamed = 0;
    int named = 0;
    const klTraceLines lines = klTraceLinesOf([&] {
        unnamed = manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, nullptr);
        named = manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "glow");
    });
    ASSERT_NE(unnamed, -1);
    ASSERT_NE(named, -1);
    // Without a name, the program is named after its own id.
    const std::string defaultName = "klShaderProgramObject_" + std::to_string(unnamed);
    klExpectTraces(lines,
        {madeByFactory(1),
            {KL_TRACE_DETAILED_DEBUG, 3, CREATED + std::to_string(unnamed) + " - name:" + defaultName + "."},
            madeByFactory(2),
            {KL_TRACE_DETAILED_DEBUG, 3, CREATED + std::to_string(named) + " - name:glow."}});

    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 2);
    EXPECT_EQ(manager().getShaderProgramByIndex(0)->getShaderId(), unnamed);
    EXPECT_EQ(manager().getShaderProgramByIndex(1)->getShaderId(), named);
    // With two programs the valid indices are 0 and 1; anything outside gives null.
    EXPECT_EQ(manager().getShaderProgramByIndex(2), nullptr);
    EXPECT_EQ(manager().getShaderProgramByIndex(-1), nullptr);
    EXPECT_EQ(manager().getShaderProgram(defaultName.c_str())->getShaderId(), unnamed);
    // The core built the program under its name.
    EXPECT_EQ(core.lastCall("_createShaderObject")->arguments[2], "\"glow\"");
}

// Files are told apart by the last part of the path, with both slash and backslash as separators.
// The second call therefore returns the id of a/water.fx, although b/water.fx has other contents,
// and its name "other" is ignored. The program's name is the file name without its extension.
TEST_F(ShaderProgramManager, AFileIsKnownByItsNameAloneWhateverItsFolder)
{
    writeFile("a/water.fx", "[Vertex_Shader]first");
    writeFile("b/water.fx", "[Vertex_Shader]second");
    int first = 0;
    int again = 0;
    const klTraceLines lines = klTraceLinesOf([&] {
        first = manager().createShaderProgram("a/water.fx", KL_SHADER_PROGRAM_SOURCE_FILE, nullptr);
        again = manager().createShaderProgram("b\\water.fx", KL_SHADER_PROGRAM_SOURCE_FILE, "other");
    });
    ASSERT_NE(first, -1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 1);
    const klShaderProgramObject* program = manager().getShaderProgram(first);
    EXPECT_STREQ(program->getName(), "water");
    EXPECT_STREQ(program->getSourceFilename(), "water.fx");
    // The second file was never built, and the expected trace has no second factory line either.
    EXPECT_EQ(core.countCalls("_createShaderObject"), 1);
    klExpectTraces(lines,
        {madeByFactory(1), {KL_TRACE_DETAILED_DEBUG, 3, CREATED + std::to_string(first) + " - name:water."},
            {KL_TRACE_DETAILED_DEBUG, 3,
                "klShaderProgramManager::createShaderProgram(): shader program filename [water.fx] already "
                "loaded."}});

    // A name given with the file wins over the base name.
    writeFile("sky.glsl", "[Pixel_Shader]p");
    const int sky = manager().createShaderProgram("sky.glsl", KL_SHADER_PROGRAM_SOURCE_FILE, "dome");
    EXPECT_STREQ(manager().getShaderProgram(sky)->getName(), "dome");
}

// The program entity is made before its source is loaded, so each failure has to destroy it again.
// The unchanged heap size and program count show that it does.
TEST_F(ShaderProgramManager, AFailedCreationLeavesNothingBehind)
{
    writeFile("flat.fx", "no markers here");
    manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "kept");
    // Measured after the program that stays, so that only the failed creations can change it.
    const int heapBefore = klLLKMA::getHeapInfo()->currentBytes;
    const std::string error
        = "klShaderProgramManager::createShaderProgram(): shader program creation error - source file ";
    const klTraceLines lines = klTraceLinesOf([&] {
        // Four ways to fail: a text without markers, a file without markers, a missing file and a
        // null text. Each takes a factory number, 2 to 5, and ends with an error line quoting the
        // source, which is empty for null.
        EXPECT_EQ(manager().createShaderProgram("plain text", KL_SHADER_PROGRAM_SOURCE_MEMORY, nullptr), -1);
        EXPECT_EQ(manager().createShaderProgram("flat.fx", KL_SHADER_PROGRAM_SOURCE_FILE, nullptr), -1);
        EXPECT_EQ(manager().createShaderProgram("none.fx", KL_SHADER_PROGRAM_SOURCE_FILE, nullptr), -1);
        EXPECT_EQ(manager().createShaderProgram(nullptr, KL_SHADER_PROGRAM_SOURCE_MEMORY, nullptr), -1);
    });
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 1);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, heapBefore);
    klExpectTraces(lines,
        {madeByFactory(2), {KL_TRACE_DETAILED_DEBUG, 3, error + "[plain text]."}, madeByFactory(3),
            {KL_TRACE_DETAILED_DEBUG, 3, error + "[flat.fx]."}, madeByFactory(4),
            {KL_TRACE_WARNING, 3,
                "klShaderProgramObject::loadShaderFromFile(): Could not load shader source file [none.fx]."},
            {KL_TRACE_DETAILED_DEBUG, 3, error + "[none.fx]."}, madeByFactory(5),
            {KL_TRACE_DETAILED_DEBUG, 3,
                "klShaderProgramObject::loadShaderFromMemory(): Invalid memory buffer - null pointer."},
            {KL_TRACE_DETAILED_DEBUG, 3, error + "[]."}});

    // A core that cannot build the text fails the creation the same way.
    core.setAnswer("_createShaderObject", 0);
    EXPECT_EQ(manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, nullptr), -1);
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 1);
}

// An unknown source kind, or a null file name, skips the building step but still counts as
// success. The program gets an id and a place in the list, while its handle stays 0. A null text
// from memory is different and fails.
TEST_F(ShaderProgramManager, OtherKindsMakeAProgramWithNothingBuilt)
{
    const int other = manager().createShaderProgram(TEXT, 7, "empty");
    const int noFile = manager().createShaderProgram(nullptr, KL_SHADER_PROGRAM_SOURCE_FILE, nullptr);
    ASSERT_NE(other, -1);
    ASSERT_NE(noFile, -1);
    EXPECT_EQ(manager().getShaderProgram(other)->getShaderHandle(), 0u);
    EXPECT_EQ(core.countCalls("_createShaderObject"), 0);
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 2);
}

TEST_F(ShaderProgramManager, WithoutAShadingLanguageNothingIsMade)
{
    const std::string message
        = "klShaderProgramManager::createShaderProgram(): your graphics hardware does not "
          "supports HLSL - shader program creation error.";
    // The language is checked before the factory is asked, so the refusal is the only line traced
    // and no entity is made.
    core.setAnswer("_isHLSLSupported", 0);
    const klTraceLines lines = klTraceLinesOf([&] {
        EXPECT_EQ(manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, nullptr), -1);
    });
    klExpectTraces(lines, {{KL_TRACE_DEBUG, 3, message}});
    {
        // The result must be the same while a null core exists.
        klRenderingCoreNULL null;
        EXPECT_EQ(manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, nullptr), -1);
    }
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 0);
}

// Does not use the fixture, because that would bring a core with it. The manager has to refuse
// creation without a core, and destroying programs must also work when there is none.
TEST(ShaderProgramManagerWithoutCore, CreatesNothingAndDestroysSafely)
{
    const klKernelCreators creators;
    ASSERT_EQ(klRenderingCore::getInstance(), nullptr);
    EXPECT_EQ(manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, nullptr), -1);
    manager().destroyAllShaderPrograms();
    {
        // A program made while a core was there outlives it.
        klRecordingCore core;
        // Creation succeeds here although this test never calls _startup().
        core.setAnswer("_isHLSLSupported", 1);
        ASSERT_NE(manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "left"), -1);
    }
    // The core has gone out of scope, so begin() and the destruction must both manage without one.
    manager().getShaderProgram("left")->begin();
    manager().destroyShaderProgram("left");
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 0);
}

// The manager remembers the last program it found, together with the name it had at that moment. A
// lookup by name can therefore succeed with an outdated name, but only for that one program.
TEST_F(ShaderProgramManager, LookupsGoThroughTheLastProgramFound)
{
    EXPECT_EQ(manager().getShaderProgram(-1), nullptr);
    EXPECT_EQ(manager().getShaderProgram(""), nullptr);
    EXPECT_EQ(manager().getShaderProgram(static_cast<const char*>(nullptr)), nullptr);
    const int a = manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "a");
    const int b = manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "b");
    klShaderProgramObject* pa = manager().getShaderProgram(a);
    klShaderProgramObject* pb = manager().getShaderProgram("b");
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->getShaderId(), b);
    // A failed lookup does not displace the remembered program: "b" is still answered below after
    // the renaming.
    EXPECT_EQ(manager().getShaderProgram(b + 1000), nullptr);
    EXPECT_EQ(manager().getShaderProgram("c"), nullptr);

    // The remembered program answers to the name it had when it was found.
    pb->setName("renamed");
    EXPECT_EQ(manager().getShaderProgram("b"), pb);
    EXPECT_EQ(manager().getShaderProgram("renamed"), pb);
    // The remembered program is the other one, so this one loses its old name at once. Finding it
    // as "alpha" then makes it the remembered one.
    pa->setName("alpha");
    EXPECT_EQ(manager().getShaderProgram("a"), nullptr);
    EXPECT_EQ(manager().getShaderProgram("alpha"), pa);

    // Found by id, a program is remembered under the name it had then, however it is renamed.
    EXPECT_EQ(manager().getShaderProgram(b), pb);
    pb->setName("beta");
    pb->setName("gamma");
    EXPECT_EQ(manager().getShaderProgram("renamed"), pb);
    // No lookup took place while the program was called "beta", so that name was never remembered.
    // "gamma" is its current name and is found.
    EXPECT_EQ(manager().getShaderProgram("beta"), nullptr);
    EXPECT_EQ(manager().getShaderProgram("gamma"), pb);
}

// Destroying a program must also make the manager forget it as the last one found; otherwise a
// lookup would return a pointer to a destroyed object. The test does this once by id and once by
// name, each time right after a lookup.
TEST_F(ShaderProgramManager, ADestroyedProgramIsFoundByNoRoad)
{
    const int a = manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "a");
    const int b = manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "b");
    const std::uint32_t handle = manager().getShaderProgram(a)->getShaderHandle();
    ASSERT_NE(manager().getShaderProgram("a"), nullptr); // remembered now
    // Drops the calls made during creation, so that only those of the destruction are compared.
    core.clearCalls();
    const klTraceLines lines = klTraceLinesOf([&] { manager().destroyShaderProgram(a); });
    klExpectTraces(lines,
        {{KL_TRACE_DETAILED_DEBUG, 3,
            "klShaderProgramManager::destroyShaderProgram(): shader program [" + std::to_string(a)
                + " - a] destroyed."}});
    // The core is called twice, but only the first call carries the real handle. The second passes
    // 0, so the handle is not released twice.
    EXPECT_THAT(core.callTexts({"_destroyShaderObject"}),
        ElementsAre("_destroyShaderObject(" + std::to_string(handle) + ")", "_destroyShaderObject(0)"));
    EXPECT_EQ(manager().getShaderProgram(a), nullptr);
    EXPECT_EQ(manager().getShaderProgram("a"), nullptr);
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 1);
    EXPECT_EQ(manager().getShaderProgramByIndex(0)->getShaderId(), b);

    ASSERT_NE(manager().getShaderProgram(b), nullptr); // remembered now
    manager().destroyShaderProgram("b");
    EXPECT_EQ(manager().getShaderProgram(b), nullptr);
    EXPECT_EQ(manager().getShaderProgram("b"), nullptr);
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 0);
}

// An unknown id, an unknown name and a null name each leave one trace line and the list as it was.
TEST_F(ShaderProgramManager, DestroyingWhatIsNotThereIsOnlyLogged)
{
    manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "kept");
    const klTraceLines lines = klTraceLinesOf([&] {
        manager().destroyShaderProgram(-5);
        manager().destroyShaderProgram("ghost");
        manager().destroyShaderProgram(static_cast<const char*>(nullptr));
    });
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 1);
    const std::string prefix = "klShaderProgramManager::destroyShaderProgram(): ";
    klExpectTraces(lines,
        {{KL_TRACE_DETAILED_DEBUG, 3, prefix + "shader program [-5] does not exist."},
            {KL_TRACE_DETAILED_DEBUG, 3, prefix + "shader program [ghost] does not exist."},
            {KL_TRACE_DETAILED_DEBUG, 3, prefix + "null name - error."}});
}

TEST_F(ShaderProgramManager, NamesOfDestructionAreComparedInSixtyFourCharacters)
{
    const std::string name(63, 'p');
    manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, name.c_str());
    // The two names agree in their first 63 characters and differ in the 64th, where the stored
    // one ends. Comparing only 63 would destroy the wrong program.
    manager().destroyShaderProgram((name + "x").c_str());
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 1);
    manager().destroyShaderProgram(name.c_str());
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 0);
}

// Calls _startup() and _shutdown() itself, each twice, so it cannot use the fixture. The second
// call of each must do nothing, which is why the trace has only one line for either. Shutdown
// destroys the programs in creation order before it reports success.
TEST(ShaderProgramManagerLife, StartsAndStopsOnceAndShutdownDestroysEveryProgram)
{
    const klKernelCreators creators;
    klRecordingCore core;
    core.setAnswer("_isHLSLSupported", 1);
    int a = 0;
    int b = 0;
    const klTraceLines lines = klTraceLinesOf([&] {
        manager()._startup();
        manager()._startup();
        a = manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "a");
        b = manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "b");
        // Makes this the remembered program, so the lookup after the shutdown shows that it was
        // forgotten too.
        manager().getShaderProgram(a);
        manager()._shutdown();
        manager()._shutdown();
    });
    const std::string all = "klShaderProgramManager::destroyAllShaderPrograms(): shader program ";
    klExpectTraces(lines,
        {{KL_TRACE_DEBUG, 3, "klShaderProgramManager::_startup(): ok."}, madeByFactory(1),
            {KL_TRACE_DETAILED_DEBUG, 3, CREATED + std::to_string(a) + " - name:a."}, madeByFactory(2),
            {KL_TRACE_DETAILED_DEBUG, 3, CREATED + std::to_string(b) + " - name:b."},
            {KL_TRACE_DETAILED_DEBUG, 3, all + "[a] destroyed."},
            {KL_TRACE_DETAILED_DEBUG, 3, all + "[b] destroyed."},
            {KL_TRACE_DEBUG, 3, "klShaderProgramManager::_shutdown(): ok."}});
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 0);
    EXPECT_EQ(manager().getShaderProgram(a), nullptr);
    EXPECT_TRUE(core.programs().empty());
}

TEST_F(ShaderProgramManager, ARenumberedProgramIsFoundAndDestroyedUnderItsNewId)
{
    // Taken before the creation, so that the whole cycle of making, resetting and destroying the
    // program must return to the same heap size.
    const int before = klLLKMA::getHeapInfo()->currentBytes;
    const int id = manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "a");
    klShaderProgramObject* program = manager().getShaderProgram(id);
    ASSERT_NE(program, nullptr);
    // Resets the listed program in place and gives it a new id. The manager is not told, so its
    // lookups have to go by the id the object has now.
    program->constructObject();
    const int newId = program->getShaderId();
    ASSERT_NE(newId, id);

    EXPECT_EQ(manager().getShaderProgram(newId), program);
    EXPECT_EQ(manager().getShaderProgram(id), nullptr);
    // The old id no longer belongs to any program, so this must destroy nothing.
    manager().destroyShaderProgram(id);
    EXPECT_EQ(manager().getShaderProgram(newId), program);

    manager().destroyShaderProgram(newId);
    EXPECT_EQ(manager().getShaderProgram(newId), nullptr);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
}

// A host that serves the key with its own creator gets its programs made there; with no creator
// at all the factory's refusal reaches the caller and nothing is listed.
TEST_F(ShaderProgramManager, ProgramsComeFromTheCreatorOfTheirKey)
{
    klEntityFactory* factory = klEntityFactory::getInstance();
    klCountingCreator<klShaderProgramCreator> host;
    // The standard creator is taken off the key before the host's own is registered for it.
    factory->unregisterCreator("KL_ENTITY_SHADER_PROGRAM");
    factory->registerCreator("KL_ENTITY_SHADER_PROGRAM", &host);
    const int id = manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "host");
    EXPECT_EQ(host.made, 1);
    EXPECT_EQ(host.last, manager().getShaderProgram(id));

    // Also needed because host is a local object: the factory must not keep a pointer to it after
    // the test ends.
    factory->unregisterCreator("KL_ENTITY_SHADER_PROGRAM");
    klExpectNoCreatorFor("KL_ENTITY_SHADER_PROGRAM",
        [] { manager().createShaderProgram(TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "orphan"); });
    // The one program left is "host"; the refused "orphan" was never listed.
    EXPECT_EQ(manager().getNumberOfShaderPrograms(), 1);
    EXPECT_EQ(manager().getShaderProgram("orphan"), nullptr);
}

} // namespace
