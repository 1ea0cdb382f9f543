/*
 * Runs the engine facade through whole start-up and shutdown cycles and checks them by the lines
 * left in the test log and by the state of the singletons. A typical test builds a plug-in folder,
 * restarts the log just before the phase it studies, starts a run, asks for the rendering core and
 * shuts the run down, while small helpers cut the log to the lines worth comparing. The
 * singletons, g_pRenderingCore, the log and the working folder are shared within a process, so a
 * run must not stay open from one test to the next. What happens when a process ends in mid-run
 * can't be seen from inside it, so the closing tests start this same binary as a child and read
 * its output.
 */
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/plugin/kl_plugin_manager.h>
#include <kelvane/kernel/kl_exception.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program.h>
#include <kelvane/render/material/kl_shader_program_manager.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <kelvane/render/view/kl_light_manager.h>

#include <support/debug_log.h>
#include <support/log_lines.h>
#include <support/plugin_files.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// Expected lines are compared whole, with the digit and space that lead them. The digit is the
// level: linesUpTo(KL_TRACE_NORMAL) keeps lines with 2 or 3 in front and drops the start-up steps,
// which carry 4 or 5.
const std::string STARTING = "3 Kelvane Engine is starting up - kernel version: 2.66";
const std::string STARTED = "3 Kelvane Engine kernel version 2.66 started up ok.";
const std::string NULL_CORE = "3 Kelvane Engine is started up with NULL Rendering Core.";
const std::string OPENGL_CORE = "3 Kelvane Engine is started up with OpenGL Rendering Core.";
const std::string NO_OPENGL_CORE = "1 Kelvane Engine startup: Unable to load OpenGL Rendering Core Plugin. "
                                   "Switching to NULL Rendering Core.";
const std::string SHUTTED_DOWN = "3 Kelvane Engine kernel shutted down ok.";

// The order here is deliberately not the order of starting, which goes by plug-in type.
// failing_startup belongs in the list because its library loads and its startup() still writes a
// line; no_create and null_create stay out because nothing loads from them.
const std::vector<std::string> LOADABLE
    = {"rendering_core", "plain", "loader_2d", "loader_3d", "failing_startup"};

KelvaneEngine* engine()
{
    return KelvaneEngine::getInstance();
}

// A plug-in folder under the working folder holding the named test plug-ins.
std::string pluginFolder(const std::string& name, const std::vector<std::string>& plugins)
{
    // An existing folder is no error, so "." and repeated names work. Nothing is emptied, though:
    // plug-ins copied there earlier stay and would be loaded too, so cases that need different
    // sets in one test need folders of their own.
    fs::create_directories(name);
    for (const std::string& plugin : plugins)
        klTestPlugins::copy(plugin, fs::path(name) / (plugin + ".klp"));
    return name;
}

// The facade's own lines: those that begin with "Kelvane Engine".
std::vector<std::string> engineLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> result;
    // Position 2 skips the level digit and its space, and 14 is the length of "Kelvane Engine". "3
    // Kelvane NULL Rendering Core is started up." is therefore left out. compare() throws
    // std::out_of_range when a line has fewer than two characters, so the helper relies on the
    // level prefix being there.
    for (const std::string& line : lines)
        if (line.compare(2, 14, "Kelvane Engine") == 0)
            result.push_back(line);
    return result;
}

// The names of the test plug-ins in the order their startup() ran.
std::vector<std::string> startedTestPlugins(const std::vector<std::string>& lines)
{
    std::vector<std::string> names;
    const std::string prefix = "3 test plug-in [";
    const std::string suffix = "] started up";
    // The length test comes before the subtraction, whose unsigned result would wrap on a short
    // line. For "3 test plug-in [klTestPluginPlain] started up" the line has 45 characters, the
    // prefix 16 and the suffix 12, which leaves the 17 of the name. Lines about shutting down
    // share the prefix and fail on the suffix.
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + suffix.size()
            && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
    return names;
}

// Digits in brackets replaced by "#", so that the lines of two runs compare whatever ids they got.
std::vector<std::string> withoutIds(std::vector<std::string> lines)
{
    // "[12]" becomes "[#]": the 1 writes a "#", and the 2 finds it already there and adds nothing,
    // so ids of different lengths compare equal too. Digits outside brackets, such as the level
    // and the version 2.66, are kept and still have to match. The lines come in by value, so the
    // caller's own copy is unchanged.
    for (std::string& line : lines) {
        std::string masked;
        bool inBrackets = false;
        for (const char c : line) {
            inBrackets = c == '[' ? true : c == ']' ? false : inBrackets;
            if (inBrackets && c >= '0' && c <= '9') {
                // back() never meets an empty string here, since the opening bracket that set
                // inBrackets was itself appended first.
                if (masked.back() != '#')
                    masked += '#';
            } else {
                masked += c;
            }
        }
        line = masked;
    }
    return lines;
}

// A 2 x 1 binary portable pixmap, which only the test 2D loader plug-in reads.
const char* writePixmap()
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its name is returned. The six bytes are the pixel data the header
    // promises: 2 x 1 pixels of three bytes.
    std::ofstream("stone.ppm", std::ios::binary) << "P6\n2 1\n255\n" << std::string(6, '\x7f');
    return "stone.ppm";
}

const char* const PROGRAM_TEXT = "[Vertex_Shader]\nvoid main() {}\n[Pixel_Shader]\nvoid main() {}\n";

klTextureManager* textures()
{
    return klTextureManager::getInstance();
}

// Having no core gets a name of its own, so tables of expected names can cover that case with a
// plain string comparison.
const char* currentCoreName()
{
    return klRenderingCore::getInstance() != nullptr ? klRenderingCore::getInstance()->getName() : "none";
}

// Every test starts with a fresh log of every level and leaves the engine shut down, so tests
// also run one after another in one process.
class Engine : public testing::Test {
protected:
    void SetUp() override { klTestLog::startWithEveryLevel(); }
    // A shutdown outside a run does nothing and writes nothing, so tests are free to end their
    // runs themselves. It also closes the run of a test that an ASSERT cut short.
    void TearDown() override { engine()->shutdown(); }
};

TEST_F(Engine, WithoutPluginFolderNoCoreIsMadeAndNoPluginLoaded)
{
    // Plug-ins in the working folder show that no folder does not mean the current one.
    pluginFolder(".", {"rendering_core", "plain"});
    for (const char* folder : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(folder == nullptr ? "NULL" : "empty");
        klTestLog::startWithEveryLevel();
        EXPECT_EQ(engine()->startup(KL_RENDERING_CORE_TYPE_OPENGL, folder), 1);
        EXPECT_THAT(klTestLog::linesUpTo(KL_TRACE_NORMAL), ElementsAre(STARTING, STARTED));
        EXPECT_EQ(klPluginManager::getInstance()->getNumberOfPlugins(), 0);
        EXPECT_EQ(klRenderingCore::getInstance(), nullptr);
        EXPECT_EQ(engine()->createRenderingCore(), 0);
        EXPECT_EQ(g_pRenderingCore, nullptr);
        // Ends the run before the next pass. Left open, it would be shut down inside the next
        // startup(), whose extra lines would land between STARTING and STARTED.
        engine()->shutdown();
    }
}

TEST_F(Engine, PluginFolderChoosesTheCoreAndStartsPluginsByType)
{
    // Types 4, 3, 2 and 11 in that order, whatever the order the folder lists them in.
    const std::vector<std::string> byType
        = {"klTestPluginLoader3d", "klTestPluginLoader2d", "klTestPluginPlain", "klTestPluginFailingStartup"};
    // The rows differ in when the fallback is announced. NO_OPENGL_CORE is expected only where
    // type 1 is asked for and other plug-ins did load without that core. With an empty folder, or
    // with libraries that all fail to load, the NULL core is taken without that line, and the same
    // goes for the unknown type 2.
    const struct {
        const char* what;
        int coreType;
        std::vector<std::string> plugins;
        std::vector<std::string> engineLines;
        const char* core;
        std::vector<std::string> started;
    } cases[] = {
        {"OpenGL core asked for and found", 1, LOADABLE, {STARTING, OPENGL_CORE, STARTED},
            "klPluginRenderingCoreOpenGL", byType},
        {"NULL core asked for", 0, LOADABLE, {STARTING, NULL_CORE, STARTED}, "klPluginRenderingCoreNULL",
            byType},
        {"unknown core type", 2, LOADABLE, {STARTING, NULL_CORE, STARTED}, "klPluginRenderingCoreNULL",
            byType},
        {"OpenGL core missing", 1, {"plain", "loader_2d", "loader_3d", "failing_startup"},
            {STARTING, NO_OPENGL_CORE, NULL_CORE, STARTED}, "klPluginRenderingCoreNULL", byType},
        {"empty folder", 1, {}, {STARTING, NULL_CORE, STARTED}, "klPluginRenderingCoreNULL", {}},
        {"no library loads", 1, {"no_create", "null_create"}, {STARTING, NULL_CORE, STARTED},
            "klPluginRenderingCoreNULL", {}},
    };
    int folderIndex = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A numbered folder per row keeps the plug-ins of one row from being found by the next,
        // which matters most for the rows that expect few or none.
        const std::string folder = pluginFolder("plugins" + std::to_string(folderIndex++), c.plugins);
        klTestLog::startWithEveryLevel();
        ASSERT_EQ(engine()->startup(c.coreType, folder.c_str()), 1);
        const std::vector<std::string> startup = klTestLog::lines();
        EXPECT_THAT(engineLines(startup), ElementsAreArray(c.engineLines));
        EXPECT_STREQ(currentCoreName(), c.core);
        EXPECT_THAT(startedTestPlugins(startup), ElementsAreArray(c.started));
        // The core itself only starts on request, and only once a run.
        EXPECT_THAT(startup, Not(testing::Contains("3 Kelvane NULL Rendering Core is started up.")));
        // After startup() the core object already exists, as its name above shows, but the global
        // pointer is set only by createRenderingCore(). The second call further down returns 0 and
        // changes nothing the test relies on.
        EXPECT_EQ(g_pRenderingCore, nullptr);
        EXPECT_EQ(engine()->createRenderingCore(), 1);
        // This line is expected in the OpenGL rows as well, because the core in the test plug-in
        // writes the same text when it starts.
        EXPECT_THAT(klTestLog::lines(), testing::Contains("3 Kelvane NULL Rendering Core is started up."));
        EXPECT_EQ(g_pRenderingCore, klRenderingCore::getInstance());
        EXPECT_EQ(engine()->createRenderingCore(), 0);

        engine()->shutdown();
        EXPECT_EQ(klRenderingCore::getInstance(), nullptr);
        EXPECT_EQ(g_pRenderingCore, nullptr);
        EXPECT_EQ(klPluginManager::getInstance()->getNumberOfPlugins(), 0);
    }
}

TEST_F(Engine, StartupRunsItsStepsInOrder)
{
    // Capturing has to begin before startup(), as the output compared below is written during that
    // call.
    testing::internal::CaptureStderr();
    engine()->startup(0, nullptr);
    const std::string debuggerOutput = testing::internal::GetCapturedStderr();

    // The log is matched in full and in order, so a new start-up step, a new creator or a changed
    // registration order must be entered here as well. The run has no plug-in folder, which keeps
    // plug-in and core lines out of the list.
    EXPECT_THAT(klTestLog::lines(),
        ElementsAre(STARTING, "5 klLLKMA::_startup(): ok.", "4 klKMA::_startup(): ok.",
            "4 klPluginManager::_startup(): ok",
            // The scene manager, built here, makes its default engine.
            "5 klSceneManager::chooseDefaultRenderingEngine(): KL_RENDERING_ENGINE_STANDARD choosen.",
            "4 klCameraManager::_startup(): ok", "4 klLightManager::_startup(): ok.",
            "4 klTextureManager::_startup(): texture manager started up ok.",
            "4 klMaterialManager::_startup(): material manager started up ok.",
            "4 klShaderProgramManager::_startup(): ok.", "4 klEntityFactory::_startup(): ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_CAMERA] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_GIZMO] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_LIGHT] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MESH] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MESH_PLANE] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MESH_TORUS] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MESH_DISC] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MESH_TERRAIN] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MESH_VB_QUAD] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MESH_SPHERE] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MESH_CYLINDER] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MESH_DELAUNAY] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MESH_BEZIER] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MESH_SHOCKWAVE] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_MODEL] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_OCTREE] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_BOX] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_DISC] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_LINE] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_PLANE] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_QUAD] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_SPHERE] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_TRIANGLE] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_VECTOR] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_VERTEX] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_STENCIL] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_SURFACE] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_SURFACE_INFOS] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_BEZIER_PATH] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_DYN_CUBE_ENV_MAP] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_CURVE] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_VECTOR_FIELD] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_SHADOW_PLANAR] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_SKYBOX] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_ROOM] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_ENTITY_TEXTURE] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_ENTITY_SHADER] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_ENTITY_MATERIAL] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_ENTITY_SHADER_PROGRAM] ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_ENTITY_PROJECTOR] ok.", STARTED));
    // The facade's own start-up lines go to the file alone; the factory's also to the debugger.
    EXPECT_THAT(debuggerOutput, Not(HasSubstr("Kelvane Engine")));
    EXPECT_THAT(debuggerOutput, HasSubstr("klEntityFactory::_startup(): ok."));
}

TEST_F(Engine, OutsideARunNothingHappens)
{
    // SetUp has only prepared the log, so no run is open at this point and the empty log shows
    // that shutdown() returned without doing its steps.
    engine()->shutdown();
    EXPECT_THAT(klTestLog::lines(), IsEmpty());

    testing::internal::CaptureStderr();
    EXPECT_EQ(engine()->createRenderingCore(), 0);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
        HasSubstr("Call KelvaneEngine::startup() method to initialize the engine."));
    EXPECT_THAT(
        klTestLog::lines(), ElementsAre("2 Call KelvaneEngine::startup() method to initialize the engine."));
}

TEST_F(Engine, ShutdownStopsEverythingInOrder)
{
    const std::string folder = pluginFolder("plugins", {"rendering_core", "plain"});
    engine()->startup(KL_RENDERING_CORE_TYPE_OPENGL, folder.c_str());
    engine()->createRenderingCore();
    // The log is restarted once the core is running, so that the search below sees shutdown lines
    // alone.
    klTestLog::startWithEveryLevel();

    testing::internal::CaptureStderr();
    engine()->shutdown();
    const std::string debuggerOutput = testing::internal::GetCapturedStderr();

    // These lines must appear in this order, but others may stand between them. The entity
    // factory's line is listed twice because its shutdown is expected to be logged twice in one
    // run.
    const std::vector<std::string> expected = {
        "4 klEntityFactory::_shutdown(): ok.",
        "4 klEntityFactory::_shutdown(): ok.",
        "4 klShaderProgramManager::_shutdown(): ok.",
        "4 klMaterialManager::_shutdown(): material manager shutted down ok.",
        "4 klTextureManager::_shutdown(): texture manager shutted down ok.",
        // The started core is stopped before the plug-ins go.
        "3 Kelvane NULL Rendering Core is shutted down.",
        "3 test plug-in [klTestPluginPlain] shut down",
        "3 test plug-in [klTestPluginPlain] destroyed",
        "3 test library [plain] released",
        "4 klPluginManager::_shutdown(): ok",
        "4 klKMA::_shutdown(): ok.",
        "4 klLLKMA::dumpMemoryLeaks():<----------------------- HEAP MEMORY LEAKS [START] "
        "------------------------------>",
        "5 klLLKMA::_shutdown(): ok.",
        SHUTTED_DOWN,
    };
    const std::vector<std::string> lines = klTestLog::lines();
    std::size_t next = 0;
    // next is the index of the line still awaited and moves on only when that line turns up. If
    // the factory's line came just once, next would stop at 1 and no later entry could match, so
    // the failure message names the first entry not found in its turn.
    for (const std::string& line : lines)
        if (next < expected.size() && line == expected[next])
            ++next;
    EXPECT_EQ(next, expected.size()) << "missing or out of order: "
                                     << expected[std::min(next, expected.size() - 1)];
    EXPECT_EQ(lines.back(), SHUTTED_DOWN);
    EXPECT_THAT(debuggerOutput, HasSubstr("Kelvane Engine kernel shutted down ok."));
}

// The NULL core is released at shutdown, yet says once that it shut down, started or not.
TEST_F(Engine, TheNullCoreLogsItsShutdownOnce)
{
    // The folder holds no rendering core, so although OpenGL is asked for, the run falls back to
    // the NULL core this test is about. Restarting the log before shutdown() limits the count to
    // what the shutdown itself writes.
    const std::string folder = pluginFolder("plugins", {"plain"});
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "started" : "never started");
        engine()->startup(KL_RENDERING_CORE_TYPE_OPENGL, folder.c_str());
        if (started) {
            ASSERT_EQ(engine()->createRenderingCore(), 1);
        }
        klTestLog::startWithEveryLevel();
        engine()->shutdown();
        const std::vector<std::string> lines = klTestLog::lines();
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(), "3 Kelvane NULL Rendering Core is shutted down."), 1);
    }
}

TEST_F(Engine, ACoreUnloadedByTheHostIsReportedAtShutdownAndTheNextShutdownEndsTheRun)
{
    const std::string folder = pluginFolder("plugins", {"rendering_core"});
    engine()->startup(KL_RENDERING_CORE_TYPE_OPENGL, folder.c_str());
    ASSERT_EQ(engine()->createRenderingCore(), 1);
    klPluginManager* plugins = klPluginManager::getInstance();
    // Unloading the plug-in takes its core away in mid-run and resets the global pointer, so the
    // engine has nothing left to destroy when it gets to that step.
    plugins->unloadPlugin(plugins->getPlugin(KL_OPENGL_RENDERING_CORE_PLUGIN_NAME)->getPluginId());
    EXPECT_EQ(g_pRenderingCore, nullptr);

    // The code stays 0 if shutdown() does not throw, which then fails the comparison below.
    // Catching by hand, instead of with EXPECT_THROW, gives access to the code.
    int code = 0;
    try {
        engine()->shutdown();
    } catch (const klException& e) {
        code = e.getCode();
    }
    EXPECT_EQ(code, KL_EXCEPTION_RENDERING_CORE_MISSING);
    EXPECT_THAT(klTestLog::lines(),
        testing::Contains(
            "2 Rendering Core not initialized. Call to KelvaneEngine::_destroyRenderingCore() failed."));

    // The exception left the run open. This second call carries it through to the closing line,
    // and the one in TearDown then finds no run.
    engine()->shutdown();
    EXPECT_EQ(klTestLog::lines().back(), SHUTTED_DOWN);
}

TEST_F(Engine, StartupShutsThePreviousRunDown)
{
    engine()->startup(0, nullptr);
    // The new run writes its STARTING line before it shuts the old one down. That is why the old
    // run's warning and SHUTTED_DOWN stand between the second STARTING and the second STARTED.
    engine()->startup(0, nullptr);
    // A run without a rendering core has no window contexts to release.
    EXPECT_THAT(klTestLog::linesUpTo(KL_TRACE_NORMAL),
        ElementsAre(STARTING, STARTED, STARTING,
            "2 Rendering Core not initialized. Call to KelvaneEngine::_destroyAllWindowRenderingContexts() "
            "failed.",
            SHUTTED_DOWN, STARTED));
}

TEST_F(Engine, ASecondRunStartsAsTheFirstDid)
{
    const std::string withCore = pluginFolder("plugins", LOADABLE);
    const char* pixmap = writePixmap();
    const struct {
        const char* what;
        const char* secondFolder;
        const char* core;
    } cases[] = {
        {"same folder", withCore.c_str(), "klPluginRenderingCoreOpenGL"},
        {"no folder", nullptr, "none"},
    };
    // The first run is the same in both passes, with all plug-ins and a started core, and only the
    // folder of the second run changes. Anything the first run failed to give up, such as its core
    // or its image loaders, would show in the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        klTestLog::startWithEveryLevel();
        engine()->startup(KL_RENDERING_CORE_TYPE_OPENGL, withCore.c_str());
        const std::vector<std::string> firstStartup = klTestLog::linesUpTo(KL_TRACE_NORMAL);
        ASSERT_EQ(engine()->createRenderingCore(), 1);
        // The material and the texture are left alive on purpose, the texture with a reference
        // still counted, so the shutdown has to destroy things that count as in use.
        klMaterialManager::getInstance()->createMaterial(nullptr);
        klTexture* decoded
            = textures()->createTexture(pixmap, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
        ASSERT_NE(decoded, nullptr);
        decoded->_incReferenceCounter();
        engine()->shutdown();
        EXPECT_EQ(klRenderingCore::getInstance(), nullptr);
        EXPECT_EQ(g_pRenderingCore, nullptr);

        klTestLog::startWithEveryLevel();
        engine()->startup(KL_RENDERING_CORE_TYPE_OPENGL, c.secondFolder);
        const std::vector<std::string> secondStartup = klTestLog::linesUpTo(KL_TRACE_NORMAL);
        EXPECT_STREQ(currentCoreName(), c.core);
        // The 2D loaders are those of this run: the plug-ins of the first are gone.
        klTexture* again
            = textures()->createTexture(pixmap, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
        if (c.secondFolder != nullptr) {
            // Ids in brackets may differ between the runs, so they are masked before the two
            // start-ups are compared line by line.
            EXPECT_EQ(withoutIds(secondStartup), withoutIds(firstStartup));
            EXPECT_NE(again, nullptr);
            EXPECT_EQ(engine()->createRenderingCore(), 1);
            EXPECT_EQ(g_pRenderingCore, klRenderingCore::getInstance());
        } else {
            EXPECT_EQ(again, nullptr);
            EXPECT_EQ(engine()->createRenderingCore(), 0);
            EXPECT_EQ(g_pRenderingCore, nullptr);
        }
        // Forced destruction ended with the first run.
        klTexture* used
            = textures()->createTexture(2, 2, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
        ASSERT_NE(used, nullptr);
        // With one reference counted, destroyTexture() must leave the texture alone, and finding
        // it by its id proves that it did. Were forced destruction still on from the first
        // shutdown, the lookup would no longer return it.
        used->_incReferenceCounter();
        textures()->destroyTexture(used);
        EXPECT_EQ(textures()->getTexture(used->getTextureID()), used);
        engine()->shutdown();
    }
}

// The dump's lines of blocks still recorded, and its heap total.
struct LeakReport {
    std::vector<std::string> unfreed;
    std::string total;
};

// An empty total means that no dump was written, which one test below relies on. The two searches
// don't overlap: "Total heap unfreed: 0 bytes" does not contain "bytes unfreed". If the log held
// several dumps, their block lines would add up and the last total would win.
LeakReport leakReport()
{
    LeakReport report;
    for (const std::string& line : klTestLog::lines()) {
        if (line.find("bytes unfreed") != std::string::npos)
            report.unfreed.push_back(line);
        if (line.find("Total heap unfreed:") != std::string::npos)
            report.total = line;
    }
    return report;
}

TEST_F(Engine, ARunThatReleasesWhatItMadeLeavesAnEmptyLeakReport)
{
    const std::string folder = pluginFolder("plugins", LOADABLE);
    engine()->setTraceWritingLevel(KL_TRACE_DEBUG);
    engine()->startup(KL_RENDERING_CORE_TYPE_OPENGL, folder.c_str());
    engine()->createRenderingCore();
    // Three ways of ownership are covered for materials: one left to its manager until shutdown,
    // one destroyed through the manager, and one made by the entity factory, which belongs to the
    // caller and has to be deleted here. Textures and shader programs follow below in the same
    // spirit.
    klMaterialManager* materials = klMaterialManager::getInstance();
    const int kept = materials->createMaterial(nullptr);
    materials->destroyMaterial(materials->createMaterial("gone"));
    KL_TRACKED_DELETE(
        static_cast<klMaterial*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_MATERIAL")));
    ASSERT_NE(materials->getMaterial(kept), nullptr);
    // Textures still counted as used go at shutdown all the same.
    klTexture* decoded
        = textures()->createTexture(writePixmap(), KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    ASSERT_NE(decoded, nullptr);
    decoded->_incReferenceCounter();
    decoded->_incReferenceCounter();
    textures()
        ->createTexture(8, 8, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_VIRTUAL)
        ->_incReferenceCounter();
    textures()->destroyTexture(
        textures()->createTexture(4, 4, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP));
    KL_DESTROY_TEXTURE_BLOCK(
        static_cast<klTexture*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_TEXTURE")));
    klShaderProgramManager::getInstance()->createShaderProgram(
        PROGRAM_TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "kept");
    klShaderProgramManager::getInstance()->createShaderProgram(
        nullptr, KL_SHADER_PROGRAM_SOURCE_FILE, "unbuilt");
    KL_TRACKED_DELETE(static_cast<klShaderProgramObject*>(
        klEntityFactory::getInstance()->createEntity("KL_ENTITY_SHADER_PROGRAM")));
    // Restarting the log drops the lines of the set-up. The level is set again afterwards because
    // the leak report is written only if the level in force at shutdown lets it through.
    klTestLog::startWithEveryLevel();
    engine()->setTraceWritingLevel(KL_TRACE_DEBUG);

    engine()->shutdown();

    const LeakReport report = leakReport();
    EXPECT_THAT(report.unfreed, IsEmpty());
    EXPECT_THAT(report.total, HasSubstr("Total heap unfreed: 0 byte"));
}

TEST_F(Engine, TheLeakReportNamesWhatARunLeftBehind)
{
    engine()->startup(0, nullptr);
    // No manager knows about an entity taken straight from the factory, so shutdown() cannot free
    // it and exactly one block remains to be reported.
    auto* leaked
        = static_cast<klMaterial*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_MATERIAL"));
    engine()->setTraceWritingLevel(KL_TRACE_DEBUG);
    engine()->shutdown();

    const LeakReport report = leakReport();
    ASSERT_EQ(report.unfreed.size(), 1u);
    // The tab in front anchors the number. Without it, a size of 96 would also be found in a line
    // that reports 196 bytes.
    std::string size = "\t";
    size += std::to_string(sizeof(klMaterial));
    size += " bytes unfreed";
    EXPECT_THAT(report.unfreed[0], HasSubstr(size));
    // Shutdown reports the block but does not free it, so the pointer is still valid after the run
    // and has to be deleted here.
    KL_TRACKED_DELETE(leaked);

    // At the default level the report is not written.
    klTestLog::startWithEveryLevel();
    engine()->setTraceWritingLevel(KL_TRACE_NORMAL);
    engine()->startup(0, nullptr);
    engine()->shutdown();
    EXPECT_EQ(leakReport().total, "");
}

TEST_F(Engine, ResourcesAreMadeAndDestroyedWithoutAStartedCore)
{
    // An empty folder gives a run whose NULL core exists but is never started, because
    // createRenderingCore() is not called. The null folder gives a run with no core at all. The
    // same steps must work in both.
    const std::string folder = pluginFolder("plugins", {});
    for (const char* pluginFolderName : {static_cast<const char*>(nullptr), folder.c_str()}) {
        SCOPED_TRACE(pluginFolderName == nullptr ? "no core" : "NULL core not started");
        engine()->startup(0, pluginFolderName);
        klMaterialManager* materials = klMaterialManager::getInstance();
        const int id = materials->createMaterial("made without a core");
        ASSERT_NE(id, -1);
        EXPECT_EQ(materials->destroyMaterial(id), 1);
        materials->createMaterial(nullptr);
        KL_TRACKED_DELETE(
            static_cast<klMaterial*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_MATERIAL")));

        klTexture* texture
            = textures()->createTexture(4, 4, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
        ASSERT_NE(texture, nullptr);
        // The texture is made active in slot 0 before it is destroyed, so the null result
        // afterwards shows that destruction also clears the slot and leaves no dangling pointer in
        // it.
        textures()->activeTexture2D(texture, 0);
        textures()->destroyTexture(texture);
        EXPECT_EQ(textures()->getTextureByIndex(0), nullptr);
        textures()->createTexture(4, 4, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_VIRTUAL);
        KL_DESTROY_TEXTURE_BLOCK(
            static_cast<klTexture*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_TEXTURE")));

        // An object's render-state bundle holding a material, and drawn with it.
        auto* shader
            = static_cast<klShader*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_SHADER"));
        ASSERT_NE(shader, nullptr);
        const int held = materials->createMaterial("held");
        shader->addMaterial(held);
        shader->_preRendering(materials->getMaterial(held), nullptr);
        shader->_postRendering(materials->getMaterial(held), nullptr);
        // The shader still holds the material when it is deleted, and the manager is still there
        // to be told. The shutdown that ends the pass comes after both.
        KL_TRACKED_DELETE(shader);

        klShaderProgramManager* programs = klShaderProgramManager::getInstance();
        programs->destroyShaderProgram(
            programs->createShaderProgram(PROGRAM_TEXT, KL_SHADER_PROGRAM_SOURCE_MEMORY, "p"));
        programs->createShaderProgram(nullptr, KL_SHADER_PROGRAM_SOURCE_FILE, "unbuilt");
        KL_TRACKED_DELETE(static_cast<klShaderProgramObject*>(
            klEntityFactory::getInstance()->createEntity("KL_ENTITY_SHADER_PROGRAM")));
        engine()->shutdown();
    }
}

TEST_F(Engine, StartupSwitchesTheClearRequestsOff)
{
    // The test expects this state to be 1 when it begins and leaves it at 1 when it ends, so it
    // can be repeated in one process.
    EXPECT_EQ(engine()->getUseMultipleWRCState(), 1);
    engine()->setClearColorBufferState(1);
    // The value 3 has bit 0 set and reads back as 1. All three requests are switched on before the
    // run starts, so the zeros read later can only come from startup().
    engine()->setClearDepthBufferState(3);
    engine()->setClearStencilBufferState(1);
    EXPECT_EQ(engine()->getClearDepthBufferState(), 1);
    engine()->startup(0, nullptr);
    EXPECT_EQ(engine()->getClearColorBufferState(), 0);
    EXPECT_EQ(engine()->getClearDepthBufferState(), 0);
    EXPECT_EQ(engine()->getClearStencilBufferState(), 0);
    EXPECT_EQ(engine()->getUseMultipleWRCState(), 1);
    // Only bit 0 of a state counts.
    engine()->setUseMultipleWRCState(2);
    EXPECT_EQ(engine()->getUseMultipleWRCState(), 0);
    engine()->setUseMultipleWRCState(3);
    EXPECT_EQ(engine()->getUseMultipleWRCState(), 1);
}

TEST_F(Engine, TraceSettingsReachTheLog)
{
    const std::string folder = pluginFolder("plain_only", {"plain"});
    // The level is set before startup() because the lines in question are written during it. At
    // this level the lines led by 3 are dropped and the one led by 1 remains, which the folder
    // provokes by having a plug-in but no OpenGL core.
    engine()->setTraceWritingLevel(KL_TRACE_CRITICAL);
    engine()->startup(KL_RENDERING_CORE_TYPE_OPENGL, folder.c_str());
    EXPECT_THAT(klTestLog::lines(), ElementsAre(NO_OPENGL_CORE));
    engine()->shutdown();

    klTestLog::startWithEveryLevel();
    // The log has just been opened to all levels, so an empty log after a complete run is due to
    // the writing state alone.
    engine()->setTraceWritingState(0);
    engine()->startup(0, nullptr);
    engine()->shutdown();
    EXPECT_THAT(klTestLog::lines(), IsEmpty());
    engine()->setTraceWritingState(1);
    engine()->startup(0, nullptr);
    EXPECT_THAT(klTestLog::linesUpTo(KL_TRACE_NORMAL), ElementsAre(STARTING, STARTED));
}

TEST_F(Engine, SignatureCarriesTheKernelVersion)
{
    // MatchesRegex has to match the whole string, hence the open ending. Date and time have the
    // form of __DATE__ and __TIME__, where a day below 10 is padded with a space, as in "Mar  5",
    // so the first place of the day admits a blank.
    EXPECT_THAT(engine()->getKLStringFullSignature(),
        testing::MatchesRegex(
            "Kelvane Engine - Kernel version:\\[2\\.66\\] - Building date:\\[[A-Z][a-z][a-z] "
            "[ 0-9][0-9] [0-9]+\\] - Building time:\\[[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\] - .+"));
    EXPECT_FLOAT_EQ(engine()->getKLFloatKernelVersion(), 2.66f);
}

TEST_F(Engine, FramesPerSecondCountsTheCallsOfTheLastWholeSecond)
{
    // The first five calls fall within the first second, when no whole second has been counted
    // yet, so they return 0. The sleep passes the one-second mark by 50 ms, and the sixth call
    // counts itself and closes that second with 6. The seventh falls in the new second and repeats
    // the last result.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(engine()->getFPS(), 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    EXPECT_EQ(engine()->getFPS(), 6.0f);
    EXPECT_EQ(engine()->getFPS(), 6.0f);
}

// A process that ends during a run, without shutdown, is run as a child: the test binary itself
// with one of the child tests below, which skip themselves unless the child's variable is set.
constexpr const char* CHILD_VARIABLE = "KELVANE_EXIT_WITHOUT_SHUTDOWN_CHILD";

class ExitWithoutShutdown : public testing::Test { };

// Not derived from Engine, whose TearDown would shut the run down and so remove the very situation
// to be tested. Skipping in SetUp also keeps the test body from running when the whole binary is
// run normally.
class ExitWithoutShutdownChild : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv(CHILD_VARIABLE) == nullptr)
            GTEST_SKIP() << "runs only as the child of ExitWithoutShutdown";
    }
};

// Leaves a run open with a started core and with a material, a texture, a shader program and a
// light still held by their managers. The trace level is raised so that the leak report appears in
// the output the parent reads.
void startARunAndLeave()
{
    const std::string folder = pluginFolder("plugins", LOADABLE);
    KelvaneEngine::getInstance()->setTraceWritingLevel(KL_TRACE_DEBUG);
    KelvaneEngine::getInstance()->startup(KL_RENDERING_CORE_TYPE_OPENGL, folder.c_str());
    KelvaneEngine::getInstance()->createRenderingCore();
    klMaterialManager::getInstance()->createMaterial(nullptr);
    klTextureManager::getInstance()->createTexture(
        writePixmap(), KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    klShaderProgramManager::getInstance()->createShaderProgram(
        nullptr, KL_SHADER_PROGRAM_SOURCE_FILE, "unbuilt");
    klLightManager::getInstance()->createLight(nullptr);
}

// The two child tests differ only in what is built first. C++ destroys static objects in the
// reverse order of their construction, so the order of building can decide what still exists while
// the process exits.
TEST_F(ExitWithoutShutdownChild, EngineBuiltFirst)
{
    KelvaneEngine::getInstance();
    startARunAndLeave();
}

TEST_F(ExitWithoutShutdownChild, ManagersBuiltFirst)
{
    // Built only: before start-up no creator serves the managers' keys.
    klMaterialManager::getInstance();
    klTextureManager::getInstance();
    klShaderProgramManager::getInstance();
    klLightManager::getInstance();
    klEntityFactory::getInstance();
    klPluginManager::getInstance();
    startARunAndLeave();
}

// The status is the one pclose() returns, or -1 if the child could not be started. It is 0 only
// for a normal exit with code 0, so a crash during exit shows up as well.
struct ChildResult {
    int status;
    std::string output;
};

ChildResult runThisBinary(const std::string& test)
{
    // The command has the form VARIABLE=1 'path'
    // --gtest_filter=ExitWithoutShutdownChild.EngineBuiltFirst 2>&1. The shell sets the variable
    // for the child alone, so the skip still applies in this process, and stderr is merged because
    // popen() passes on stdout only.
    std::string command = CHILD_VARIABLE;
    command += "=1 '";
    // The link is resolved here, in the parent, since inside the command /proc/self would refer to
    // another process.
    command += fs::read_symlink("/proc/self/exe").string();
    command += "' --gtest_filter=ExitWithoutShutdownChild.";
    command += test;
    command += " 2>&1";
    ChildResult result {-1, ""};
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr)
        return result;
    char buffer[4096];
    // Reading goes on until fread() returns 0 at the end of the output. Draining the pipe before
    // pclose() matters, because pclose() waits for a child that could itself be blocked on a full
    // pipe.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, child))
        result.output.append(buffer, n);
    result.status = pclose(child);
    return result;
}

TEST_F(ExitWithoutShutdown, TheRunIsShutDownCleanlyWhateverTheOrderOfBuilding)
{
    for (const char* test : {"EngineBuiltFirst", "ManagersBuiltFirst"}) {
        SCOPED_TRACE(test);
        const ChildResult child = runThisBinary(test);
        EXPECT_EQ(child.status, 0) << child.output;
        // An exit status of 0 is not enough: a skipped test or a filter that matches nothing can
        // end with 0 too. This line proves that the one child test really ran and passed.
        EXPECT_THAT(child.output, HasSubstr("[  PASSED  ] 1 test"));
        EXPECT_THAT(child.output, HasSubstr("Kelvane Engine kernel shutted down ok."));
        // The total shows that the leak report was written at all, and only then does the absence
        // of block lines in the next check mean that nothing was left behind.
        EXPECT_THAT(child.output, HasSubstr("Total heap unfreed: 0 bytes"));
        EXPECT_THAT(child.output, Not(HasSubstr("bytes unfreed")));
    }
}

} // namespace
