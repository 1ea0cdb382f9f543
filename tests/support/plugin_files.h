#pragma once

#include <filesystem>
#include <string>

// The plug-in libraries that the build makes for the tests (see tests/plugins): "plain" (type
// 2, "klTestPluginPlain"), "loader_2d" (type 3, "klTestPluginLoader2d", binary portable
// pixmaps), "loader_3d" (type 4, "klTestPluginLoader3d", takes ".t3d" names only), "rendering_core"
// (type 1, "klPluginRenderingCoreOpenGL", draws nothing), "failing_startup" (type 11,
// "klTestPluginFailingStartup", startup() gives 0), "no_create" (no entry point), "null_create"
// (the entry point gives NULL) and "lookup_at_shutdown" (type 2, "klTestPluginLookupAtShutdown",
// logs every plug-in still listed while it stops). Tests copy them into their own working folder
// to lay out plug-in folders.
namespace klTestPlugins {

inline std::filesystem::path builtFile(const std::string& plugin)
{
    return std::filesystem::path(KELVANE_TEST_PLUGIN_FOLDER) / (plugin + ".klp");
}

// Copies the built plug-in to `to`, making the folders on the way and replacing what was there.
inline void copy(const std::string& plugin, const std::filesystem::path& to)
{
    if (to.has_parent_path())
        std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(builtFile(plugin), to, std::filesystem::copy_options::overwrite_existing);
}

} // namespace klTestPlugins
