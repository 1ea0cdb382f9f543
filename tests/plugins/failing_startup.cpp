/*
 * Makes a plug-in whose creation succeeds but whose startup() logs and returns 0.
 */
#include "test_plugin.h"

#include <kelvane/kernel/kl_tracked.h>

static const klTestLibraryMarker marker("failing_startup");

extern "C" KL_API klPlugin* createPlugin()
{
    return KL_TRACKED_NEW(klTestPlugin, KL_PLUGIN_TYPE_COLLECTED_11, "klTestPluginFailingStartup", 0);
}
