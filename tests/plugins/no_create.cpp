#include "test_plugin.h"

#include <kelvane/kernel/kl_tracked.h>

static const klTestLibraryMarker marker("no_create");

// A library that makes plug-ins, but not under the entry point's name.
extern "C" KL_API klPlugin* makePlugin()
{
    return KL_TRACKED_NEW(klTestPlugin, KL_PLUGIN_TYPE_COLLECTED_2, "klTestPluginNoCreate");
}
