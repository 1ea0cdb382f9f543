/*
 * Runs klPluginManager against built plug-in libraries and checks what it returns, lists, logs and
 * leaves on the heap. The fixture gives each test a folder of its own, a library is copied there
 * under the path the test needs, and the manager loads it from that relative path. The order of
 * events is read from the log, where the manager and the test plug-ins both write, so a test
 * restarts the log just before the step it examines. The manager is one shared instance, so
 * plug-ins left loaded would show up in the next test.
 */
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/plugin/kl_plugin.h>
#include <kelvane/engine/plugin/kl_plugin_data_loader_2d_interface.h>
#include <kelvane/engine/plugin/kl_plugin_manager.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>

#include <support/debug_log.h>
#include <support/plugin_files.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// One line of the log as "level message", e.g. "2 Unable to load plugin [a.klp]".
std::vector<std::string> logLines()
{
    // The position of a tag is the level number that ends up in the result, so the order matters,
    // and the loop bound of 6 below has to match the number of tags.
    static const char* const TAGS[] = {"<+>[USER]#", "<!!>[CRITICAL]#", "<!>[WARNING]#", "<->[NORMAL]#",
        "<*>[DEBUG]#", "<**>[DETAILED_DEBUG]#"};
    std::vector<std::string> lines;
    const std::string text = klTestLog::text();
    // A last line without a newline is still read: `end` is then npos, substr() stops at the end
    // of the text, and `at` jumps to text.size() to end the loop.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        for (int level = 0; level < 6; ++level) {
            // rfind() with position 0 matches only at the start of the line. A line that starts
            // with none of the tags is left out of the result.
            if (line.rfind(TAGS[level], 0) != 0)
                continue;
            // The tag, the time and '#', the message, and a closing '#'.
            const std::size_t message = line.find('#', std::strlen(TAGS[level])) + 1;
            // For "<->[NORMAL]#t#ok#" the tag takes 12 characters and the next '#' is at 13, so
            // the message starts at 14. With 17 characters in the line its length is 17 - 14 - 1 =
            // 2, which gives "3 ok".
            lines.push_back(std::to_string(level) + " " + line.substr(message, line.size() - message - 1));
            break;
        }
    }
    return lines;
}

// What `step` writes to the debugger output and the message box, which share the standard error
// stream: empty when it logs to the file alone.
std::string standardErrorOf(const std::function<void()>& step)
{
    // GoogleTest allows one capture of this stream at a time, so `step` must not start another.
    testing::internal::CaptureStderr();
    step();
    return testing::internal::GetCapturedStderr();
}

// Only differences mean something: a test takes the number before a step and expects the same one
// afterwards, which shows that the step kept no memory from this heap.
int liveHeapBytes()
{
    return klLLKMA::getHeapInfo()->currentBytes;
}

// The form in which the manager's messages show an id right after the plug-in's name: 7 becomes
// "[7]".
std::string id(int pluginId)
{
    std::string text = "[";
    text += std::to_string(pluginId);
    text += ']';
    return text;
}

// Each test works in a folder of its own and leaves no plug-in loaded, so that tests also run
// one after another in one process.
class PluginManager : public testing::Test {
protected:
    // The starting folder is kept before the change, since `folder` is built from it and
    // TearDown() goes back to it. From here on the relative paths in a test mean files in the
    // folder named after that test.
    void SetUp() override
    {
        m_previous = fs::current_path();
        const fs::path folder = m_previous / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
        fs::current_path(folder);
        klTestLog::startWithEveryLevel();
    }

    // Runs even when an ASSERT ended the test early, so plug-ins the test did not get round to
    // unloading still leave the shared manager.
    void TearDown() override
    {
        manager().unregisterPlugins();
        klTestLog::text();
        fs::current_path(m_previous);
    }

    static klPluginManager& manager() { return *klPluginManager::getInstance(); }

    // Loads a copy of a built plug-in placed at `path`.
    static klPlugin* load(const std::string& plugin, const std::string& path)
    {
        klTestPlugins::copy(plugin, path);
        // A failed load gives -1, and getPlugin(-1) is NULL, so the caller gets NULL and has to
        // test for it before using the plug-in.
        return manager().getPlugin(manager().loadPlugin(path.c_str()));
    }

private:
    fs::path m_previous;
};

// The second load of the same path comes before the log is read, so the exact list of three lines
// also proves that the repeated call neither loads nor registers anything.
TEST_F(PluginManager, LoadsALibraryOnceAndLogsEachStep)
{
    klTestPlugins::copy("plain", "plain.klp");
    // Starts as the failure value, so the assertion below cannot pass unless loadPlugin() really
    // delivered an id.
    int first = -1;
    EXPECT_EQ(standardErrorOf([&] { first = manager().loadPlugin("plain.klp"); }), "");

    ASSERT_NE(first, -1);
    const klPlugin* plugin = manager().getPlugin(first);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->getName(), "klTestPluginPlain");
    EXPECT_EQ(plugin->getType(), KL_PLUGIN_TYPE_COLLECTED_2);
    EXPECT_EQ(plugin->getPluginId(), first);
    EXPECT_STREQ(plugin->getFullFilename(), "plain.klp");

    EXPECT_EQ(manager().loadPlugin("plain.klp"), first);
    EXPECT_EQ(manager().getNumberOfPlugins(), 1);
    EXPECT_THAT(logLines(),
        ElementsAre("4 klPluginManager::loadPlugin(): plugin [plain.klp] loaded ok.",
            "4 klPluginManager::loadPlugin(): plugin [plain.klp] - createPlugin() entry point found ok.",
            "3 Plugin [klTestPluginPlain]" + id(first) + " has been successfully registered."));
}

// Only the same path is the same plug-in, however long the beginning two paths share.
TEST_F(PluginManager, LongPathsThatShareTheirBeginningAreDifferentPlugins)
{
    // The two paths agree in their first 257 characters: 250 for the folder, one for the slash and
    // six for "plain_". A comparison cut off at 255 or 256 characters would take them for the same
    // plug-in.
    const std::string folder(250, 'f');
    const klPlugin* first = load("plain", folder + "/plain_one.klp");
    const klPlugin* second = load("plain", folder + "/plain_two.klp");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(manager().getNumberOfPlugins(), 2);
    // Loading the second path again must find the second plug-in, not the first one with the same
    // beginning.
    EXPECT_EQ(manager().loadPlugin((folder + "/plain_two.klp").c_str()), second->getPluginId());
}

// The cases cover the stages at which loading can stop: no file, no path, a file that is no
// library, no entry point, and an entry point that yields nothing. In the last two the library is
// already open, and its "released" line has to come before the warning.
TEST_F(PluginManager, EveryLoadFailureIsAWarningThatLeavesNothingBehind)
{
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before anything tries to load it.
    std::ofstream("text.klp") << "not a library";
    klTestPlugins::copy("no_create", "no_create.klp");
    klTestPlugins::copy("null_create", "null_create.klp");
    const struct {
        const char* path;
        std::vector<std::string> lines;
    } cases[] = {
        {"missing.klp", {"2 Unable to load plugin [missing.klp]"}},
        {nullptr, {"2 Unable to load plugin []"}},
        {"text.klp", {"2 Unable to load plugin [text.klp]"}},
        {"no_create.klp",
            {"4 klPluginManager::loadPlugin(): plugin [no_create.klp] loaded ok.",
                "3 test library [no_create] released",
                "2 Plugin [no_create.klp] not valid: function createPlugin() not found."}},
        {"null_create.klp",
            {"4 klPluginManager::loadPlugin(): plugin [null_create.klp] loaded ok.",
                "4 klPluginManager::loadPlugin(): plugin [null_create.klp] - createPlugin() entry point "
                "found ok.",
                "3 test library [null_create] released",
                "2 Plugin [null_create.klp] is not valid: function createPlugin() failed."}},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.path != nullptr ? failure.path : "NULL");
        // The log restarts for each case, so its lines can be compared as a whole, and it does so
        // before the heap is measured, which keeps the restart out of the difference.
        klTestLog::startWithEveryLevel();
        const int before = liveHeapBytes();
        // Starts as something other than -1, so the check below cannot pass on the initial value.
        int result = 0;
        EXPECT_EQ(standardErrorOf([&] { result = manager().loadPlugin(failure.path); }), "");
        EXPECT_EQ(result, -1);
        EXPECT_EQ(manager().getNumberOfPlugins(), 0);
        EXPECT_EQ(liveHeapBytes(), before);
        EXPECT_EQ(logLines(), failure.lines);
    }
}

// The system's loader would find a bare file name among the libraries already loaded and on
// its search path; a plug-in path always means a file, here the one in the current folder.
TEST_F(PluginManager, AFileNameWithoutAFolderIsTheFileInTheCurrentFolder)
{
    // This is the name of a library rather than of a file in the test folder. The first load must
    // therefore fail; once a copy of the plain plug-in lies here under that name, getting
    // "klTestPluginPlain" shows that this file was opened.
    const char* kernelName = KELVANE_MAIN_SONAME;
    EXPECT_EQ(manager().loadPlugin(kernelName), -1);
    EXPECT_THAT(logLines(), ElementsAre("2 Unable to load plugin [" + std::string(kernelName) + "]"));

    const klPlugin* plugin = load("plain", kernelName);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->getName(), "klTestPluginPlain");

    klTestPlugins::copy("plain", "sub/plain.klp");
    // The copy was made with a slash, yet the path with a backslash reaches it. The plug-in keeps
    // the path as it was passed in, backslash included.
    plugin = manager().getPlugin(manager().loadPlugin("sub\\plain.klp"));
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->getFullFilename(), "sub\\plain.klp");
}

// The files fix which names are taken: "aklp", "B.KlP" and "c.klp" are, while "a.klp2", "d.kLp",
// "e.KLP" and "notes.txt" are not. no_create.klp is tried and fails with a warning, so it adds
// nothing to the count.
TEST_F(PluginManager, RegisterPluginsWalksTheTreeInNameOrderAndEndsAtLinksBackUp)
{
    klTestPlugins::copy("plain", "plugins/c.klp");
    klTestPlugins::copy("plain", "plugins/aklp");
    klTestPlugins::copy("plain", "plugins/a.klp2");
    klTestPlugins::copy("plain", "plugins/B.KlP");
    klTestPlugins::copy("plain", "plugins/d.kLp");
    klTestPlugins::copy("plain", "plugins/e.KLP");
    klTestPlugins::copy("loader_2d", "plugins/sub/a.klp");
    klTestPlugins::copy("no_create", "plugins/zz/no_create.klp");
    std::ofstream("plugins/notes.txt") << "no plug-in";
    // Link targets are resolved from the folder that holds the link: "up" leads back to plugins
    // and "self" to plugins/sub. A walk that followed them without end would never return or would
    // list files under longer paths.
    fs::create_directory_symlink("..", "plugins/sub/up");
    fs::create_directory_symlink(".", "plugins/sub/self");

    // Three files directly in plugins and one in plugins/sub.
    EXPECT_EQ(manager().registerPlugins("plugins"), 4);

    std::vector<std::string> loaded;
    for (int i = 0; i < manager().getNumberOfPlugins(); ++i)
        loaded.push_back(manager().getPluginByIndex(i)->getFullFilename());
    // Names are ordered by character code, not by alphabet: 'B' (66) comes before 'a' (97).
    EXPECT_THAT(loaded, ElementsAre("plugins/B.KlP", "plugins/aklp", "plugins/c.klp", "plugins/sub/a.klp"));
    // With four plug-ins the valid indexes are 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(manager().getPluginByIndex(4), nullptr);
    EXPECT_EQ(manager().getPluginByIndex(-1), nullptr);
    EXPECT_THAT(logLines(),
        testing::Contains("2 Plugin [plugins/zz/no_create.klp] not valid: function "
                          "createPlugin() not found."));

    // What is loaded already counts again and is not loaded twice.
    EXPECT_EQ(manager().registerPlugins("plugins"), 4);
    EXPECT_EQ(manager().getNumberOfPlugins(), 4);
}

// NULL and the empty string both mean the current folder. The second call returns 1 again because
// it counts the plug-in that is already loaded, and the list still holds one.
TEST_F(PluginManager, RegisterPluginsWithoutAFolderScansTheCurrentOne)
{
    klTestPlugins::copy("plain", "plain.klp");

    EXPECT_EQ(manager().registerPlugins(nullptr), 1);
    EXPECT_EQ(manager().registerPlugins(""), 1);
    ASSERT_EQ(manager().getNumberOfPlugins(), 1);
    // The path carries no "./" in front, so it equals what a caller would pass to loadPlugin() for
    // the same file.
    EXPECT_STREQ(manager().getPluginByIndex(0)->getFullFilename(), "plain.klp");

    // A folder that does not exist and a path that names a file both give 0 instead of an error
    // value.
    EXPECT_EQ(manager().registerPlugins("missing"), 0);
    EXPECT_EQ(manager().registerPlugins("plain.klp"), 0);
}

// Copies the pointers into a vector so that a matcher can compare identity and order. The plug-ins
// still belong to the manager, and the result is valid only while they stay loaded.
std::vector<klPlugin*> items(const klLinkedList& list)
{
    std::vector<klPlugin*> plugins;
    for (klPlugin* plugin : klListItems<klPlugin>(list))
        plugins.push_back(plugin);
    return plugins;
}

// Two plug-ins of one type are loaded with others between them, so the checks can tell filtering
// from order. Of the values tried for the last argument, 1 starts what it collects, while 0 and 2
// only collect.
TEST_F(PluginManager, StartupPluginsCollectsOneTypeOrAllInLoadOrder)
{
    klPlugin* plain = load("plain", "plain.klp");
    klPlugin* loader = load("loader_2d", "loader_2d.klp");
    klPlugin* core = load("rendering_core", "rendering_core.klp");
    klPlugin* plainAgain = load("plain", "plain_again.klp");
    klTestLog::startWithEveryLevel();

    klLinkedList collected;
    // The plug-ins are started in the order they were loaded, and each one's own line comes before
    // the manager's report on it.
    EXPECT_EQ(manager().startupPlugins(&collected, KL_PLUGIN_TYPE_COLLECTED_2, 1), 2);
    EXPECT_THAT(items(collected), ElementsAre(plain, plainAgain));
    const std::string started = "3 Plugin [klTestPluginPlain]";
    EXPECT_THAT(logLines(),
        ElementsAre("3 test plug-in [klTestPluginPlain] started up",
            started + id(plain->getPluginId()) + " has been successfully started up.",
            "3 test plug-in [klTestPluginPlain] started up",
            started + id(plainAgain->getPluginId()) + " has been successfully started up."));

    // A second call appends and starts them again.
    EXPECT_EQ(manager().startupPlugins(&collected, KL_PLUGIN_TYPE_COLLECTED_2, 1), 4);
    // Without a list to fill the result is 0. The 4 above is the length of the list, two old
    // entries and two new ones, not the number added by that call.
    EXPECT_EQ(manager().startupPlugins(nullptr, KL_PLUGIN_TYPE_COLLECTED_2, 1), 0);

    // The log stays untouched from here to the end of the test, so the final check for an empty
    // log covers all three calls below.
    klTestLog::startWithEveryLevel();
    klLinkedList all;
    EXPECT_EQ(manager().startupPlugins(&all, KL_PLUGIN_TYPE_ANY, 0), 4);
    EXPECT_THAT(items(all), ElementsAre(plain, loader, core, plainAgain));
    klLinkedList loaders;
    EXPECT_EQ(manager().startupPlugins(&loaders, KL_PLUGIN_TYPE_DATA_LOADER_2D, 2), 1);
    EXPECT_THAT(items(loaders), ElementsAre(loader));
    klLinkedList none;
    EXPECT_EQ(manager().startupPlugins(&none, KL_PLUGIN_TYPE_PARTICLE_ACTION, 1), 0);
    EXPECT_THAT(logLines(), IsEmpty());
}

// The result is still 1, so a failed start is visible only in the log. The plug-in's own "started
// up" line proves that its startup ran; the manager's warning follows from what came back.
TEST_F(PluginManager, APluginThatFailsToStartStaysListedWithAWarning)
{
    const klPlugin* failing = load("failing_startup", "failing_startup.klp");
    ASSERT_NE(failing, nullptr);
    const int failingId = failing->getPluginId();
    klTestLog::startWithEveryLevel();

    klLinkedList collected;
    EXPECT_EQ(manager().startupPlugins(&collected, KL_PLUGIN_TYPE_COLLECTED_11, 1), 1);

    EXPECT_THAT(logLines(),
        ElementsAre("3 test plug-in [klTestPluginFailingStartup] started up",
            "2 Plugin [klTestPluginFailingStartup]" + id(failingId) + " failed to start up."));
    EXPECT_EQ(manager().getPlugin(failingId), failing);
    EXPECT_EQ(manager().getNumberOfPlugins(), 1);
}

// Each way of looking up gets a hit and a miss, and a miss is NULL. Names and paths must match as
// a whole: "klTestPlugin" merely begins both names, and "plain.klp" is only the end of the path
// "a/plain.klp".
TEST_F(PluginManager, FindsPluginsByIdNameFileAndIndex)
{
    klPlugin* plain = load("plain", "a/plain.klp");
    klPlugin* loader = load("loader_2d", "loader_2d.klp");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(loader, nullptr);

    EXPECT_EQ(manager().getPlugin(plain->getPluginId()), plain);
    EXPECT_EQ(manager().getPlugin(loader->getPluginId()), loader);
    EXPECT_EQ(manager().getPlugin(-1), nullptr);
    EXPECT_EQ(manager().getPlugin(loader->getPluginId() + 1000), nullptr);

    EXPECT_EQ(manager().getPlugin("klTestPluginLoader2d"), loader);
    EXPECT_EQ(manager().getPlugin("klTestPlugin"), nullptr);
    EXPECT_EQ(manager().getPlugin(static_cast<const char*>(nullptr)), nullptr);

    EXPECT_EQ(manager().getPluginByFullFilename("a/plain.klp"), plain);
    EXPECT_EQ(manager().getPluginByFullFilename("plain.klp"), nullptr);
    EXPECT_EQ(manager().getPluginByFullFilename(nullptr), nullptr);

    EXPECT_EQ(manager().getPluginByIndex(0), plain);
    EXPECT_EQ(manager().getPluginByIndex(1), loader);
    EXPECT_EQ(manager().getPluginByIndex(manager().getNumberOfPlugins()), nullptr);
}

// A plug-in is stopped, then deleted while its code is still there, and only then is its library
// released and the plug-in reported gone.
TEST_F(PluginManager, UnloadingStopsDeletesAndThenReleasesTheLibrary)
{
    // Taken before the first load and compared after the last unload, so the plug-ins and the
    // manager's records of them must all be given back.
    const int before = liveHeapBytes();
    const klPlugin* plain = load("plain", "plain.klp");
    const klPlugin* loader = load("loader_2d", "loader_2d.klp");
    const klPlugin* core = load("rendering_core", "rendering_core.klp");
    ASSERT_NE(loader, nullptr);
    // The ids are copied because the plug-in objects are deleted below, after which the pointers
    // must not be read.
    const int plainId = plain->getPluginId();
    const int loaderId = loader->getPluginId();

    klTestLog::startWithEveryLevel();
    manager().unloadPlugin(loaderId);
    EXPECT_THAT(logLines(),
        ElementsAre("3 test plug-in [klTestPluginLoader2d] shut down",
            "3 test plug-in [klTestPluginLoader2d] destroyed", "3 test library [loader_2d] released",
            "3 Plugin [klTestPluginLoader2d] successfully unregistered."));
    EXPECT_EQ(manager().getPlugin(loaderId), nullptr);
    EXPECT_EQ(manager().getNumberOfPlugins(), 2);
    // The list closes the gap: the rendering core moves from index 2 to index 1.
    EXPECT_EQ(manager().getPluginByIndex(1), core);

    klTestLog::startWithEveryLevel();
    // An id that is no longer loaded and one that never was are ignored without a log line.
    manager().unloadPlugin(loaderId);
    manager().unloadPlugin(-1);
    EXPECT_THAT(logLines(), IsEmpty());
    EXPECT_EQ(manager().getNumberOfPlugins(), 2);

    // The log was just seen to be empty, so the lines that follow come from this call alone. It
    // takes the plug-ins in load order and finishes each one, library included, before it goes on
    // to the next.
    manager().unregisterPlugins();
    EXPECT_THAT(logLines(),
        ElementsAre("3 test plug-in [klTestPluginPlain] shut down",
            "3 test plug-in [klTestPluginPlain] destroyed", "3 test library [plain] released",
            "3 Plugin [klTestPluginPlain] has been successfully unregistered.",
            "3 Kelvane NULL Rendering Core is shutted down.", "3 test library [rendering_core] released",
            "3 Plugin [klPluginRenderingCoreOpenGL] has been successfully unregistered."));
    EXPECT_EQ(manager().getNumberOfPlugins(), 0);
    EXPECT_EQ(manager().getPlugin(plainId), nullptr);
    EXPECT_EQ(liveHeapBytes(), before);
}

// A plug-in that looks up plug-ins while it stops meets only living ones: each is off the list
// before it stops, and those stopped before it are gone from the list, not just deleted.
TEST_F(PluginManager, APluginStoppingMeetsOnlyPluginsThatAreStillLoaded)
{
    // Loads the looking-up plug-in between two others, so that one neighbour is older and one
    // newer. The log restarts after loading, which leaves only lines from the unloading that
    // follows.
    const auto loadThree = [] {
        load("plain", "plain.klp");
        const int lookupId = load("lookup_at_shutdown", "lookup.klp")->getPluginId();
        load("loader_2d", "loader_2d.klp");
        klTestLog::startWithEveryLevel();
        return lookupId;
    };
    // What the stopping plug-in saw listed, as "[name]".
    const auto seen = [] {
        const std::string sees = "3 test plug-in [klTestPluginLookupAtShutdown] sees ";
        std::vector<std::string> names;
        for (const std::string& line : logLines())
            if (line.rfind(sees, 0) == 0)
                names.push_back(line.substr(sees.size()));
        return names;
    };

    // Unloaded alone, the plug-in sees both neighbours but not itself.
    manager().unloadPlugin(loadThree());
    EXPECT_THAT(seen(), ElementsAre("[klTestPluginPlain]", "[klTestPluginLoader2d]"));

    // Removes the two plug-ins left over from the first part, so that loadThree() starts from an
    // empty list again.
    manager().unregisterPlugins();
    loadThree();
    manager().unregisterPlugins();
    // Unregistering goes in load order, so the plain plug-in is already gone when this one stops,
    // and only the loader after it is left to see.
    EXPECT_THAT(seen(), ElementsAre("[klTestPluginLoader2d]"));
}

TEST_F(PluginManager, ARenderingCorePluginIsTheCurrentCoreWhileItIsLoaded)
{
    const klPlugin* core = load("rendering_core", "rendering_core.klp");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->getType(), KL_PLUGIN_TYPE_RENDERING_CORE);
    EXPECT_EQ(manager().getPlugin("klPluginRenderingCoreOpenGL"), core);
    // Both sides are compared as klPlugin pointers, so equality means the same object: loading
    // alone made it the current core, with no startupPlugins() call.
    EXPECT_EQ(static_cast<const klPlugin*>(klRenderingCore::getInstance()), core);

    manager().unregisterPlugins();
    EXPECT_EQ(klRenderingCore::getInstance(), nullptr);
}

TEST_F(PluginManager, StartupAndShutdownAreLoggedOnceAndLoadNothing)
{
    // Brings the manager into the stopped state, whatever ran before in this process. It does so
    // before the log restarts, so a line it may write is not counted.
    manager()._shutdown();
    klTestPlugins::copy("plain", "plain.klp");
    klTestLog::startWithEveryLevel();

    // Each call is made twice and logged once, so a repeated call is harmless. The plug-in file in
    // the current folder shows that starting the manager does not scan for plug-ins.
    manager()._startup();
    manager()._startup();
    manager()._shutdown();
    manager()._shutdown();

    EXPECT_THAT(
        logLines(), ElementsAre("4 klPluginManager::_startup(): ok", "4 klPluginManager::_shutdown(): ok"));
    EXPECT_EQ(manager().getNumberOfPlugins(), 0);
}

// The kernel calls a loader's own operations through the interface it declares; the library,
// built apart, must agree with it on every slot.
TEST_F(PluginManager, ALoaderPluginIsCalledThroughItsInterface)
{
    load("loader_2d", "loader_2d.klp");
    klLinkedList loaders;
    ASSERT_EQ(manager().startupPlugins(&loaders, KL_PLUGIN_TYPE_DATA_LOADER_2D, 1), 1);
    // The cast is not checked at run time. It holds because the list was collected for the loader
    // type only, and the assertion above guarantees an entry at index 0.
    auto* loader = static_cast<klPluginDataLoader2dInterface*>(loaders.getNodeDataByIndex(0));

    // A binary PPM image of 2 by 1 pixels with three bytes each, so six bytes follow the header.
    // None of them is zero, because a zero byte would end the literal early when it is appended to
    // the string.
    const std::string file = std::string("P6\n# two pixels\n2 1\n255\n") + "\xff\x01\x02\x03\x04\xfe";
    klMemoryTextureDescriptor image {};
    ASSERT_EQ(loader->loadFromMemory(&image, file.data(), static_cast<int>(file.size())), 1);
    EXPECT_EQ(image.pixelFormat, 2);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    // The pixels must arrive in the file's byte order and without padding.
    EXPECT_EQ(std::string(static_cast<const char*>(image.pixmap), 6), file.substr(file.size() - 6));

    ASSERT_EQ(loader->saveToFile(&image, "copy.ppm", 0), 1);
    klMemoryTextureDescriptor reread {};
    ASSERT_EQ(loader->loadFromFile(&reread, "copy.ppm"), 1);
    EXPECT_EQ(std::memcmp(reread.pixmap, image.pixmap, 6), 0);
    // The loaded pixels belong to the caller and come from the kernel's heap, so they are released
    // there and not with free() or delete.
    klLLKMA::heap_free(image.pixmap, __FILE__, __LINE__);
    klLLKMA::heap_free(reread.pixmap, __FILE__, __LINE__);

    klMemoryTextureDescriptor untouched {};
    // One byte less leaves five of the six pixel bytes. The load must fail and leave the pixmap
    // NULL, so there is nothing to release.
    EXPECT_EQ(loader->loadFromMemory(&untouched, file.data(), static_cast<int>(file.size()) - 1), 0);
    EXPECT_EQ(untouched.pixmap, nullptr);
}

} // namespace
