#include "test_plugin.h"

#include <kelvane/engine/plugin/kl_plugin_manager.h>
#include <kelvane/kernel/kl_tracked.h>

static const klTestLibraryMarker marker("lookup_at_shutdown");

// A plug-in that, while it stops, looks up every plug-in the manager still lists and logs
// "test plug-in [name] sees [other]" for each.
class klTestLookupAtShutdown : public klTestPlugin {
public:
    klTestLookupAtShutdown()
        : klTestPlugin(KL_PLUGIN_TYPE_COLLECTED_2, "klTestPluginLookupAtShutdown")
    {
    }

    int shutdown() override
    {
        klPluginManager* manager = klPluginManager::getInstance();
        for (int i = 0; i < manager->getNumberOfPlugins(); ++i)
            klTraceManager::getInstance()->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE,
                "test plug-in [%s] sees [%s]", getName(), manager->getPluginByIndex(i)->getName());
        return klTestPlugin::shutdown();
    }
};

extern "C" KL_API klPlugin* createPlugin()
{
    return KL_TRACKED_NEW(klTestLookupAtShutdown);
}
