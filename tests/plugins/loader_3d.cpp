#include "test_plugin.h"

#include <kelvane/engine/plugin/kl_plugin_data_loader_3d_interface.h>
#include <kelvane/kernel/kl_tracked.h>

static const klTestLibraryMarker marker("loader_3d");

// A 3D loader that knows no format: it shows where the engine collects and starts such loaders.
class klTestLoader3d : public klTestPluginOf<klPluginDataLoader3dInterface> {
public:
    klTestLoader3d()
        : klTestPluginOf(KL_PLUGIN_TYPE_DATA_LOADER_3D, "klTestPluginLoader3d")
    {
    }

    int load(klModel*, const char*, KL_MESH_LOADING_OPTION) override { return 0; }
    int save(klModel*, const char*, KL_MESH_SAVING_OPTION) override { return 0; }
};

extern "C" KL_API klPlugin* createPlugin()
{
    return KL_TRACKED_NEW(klTestLoader3d);
}
