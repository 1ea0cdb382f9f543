#include "test_plugin.h"

#include <kelvane/engine/plugin/kl_plugin_data_loader_3d_interface.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/mesh/kl_model.h>

#include <cstdio>
#include <cstring>

static const klTestLibraryMarker marker("loader_3d");

namespace {

bool isT3d(const char* fileName)
{
    const char* extension = klGetFilenameExtension(fileName);
    return extension != nullptr && std::strcmp(extension, "t3d") == 0;
}

} // namespace

// A 3D loader of one made-up format, ".t3d": loading names the model "t3d:" and the file name
// (the file need not exist); saving writes the model's name into the file. Every other name is
// refused, so that the engine's search over its loaders can be seen.
class klTestLoader3d : public klTestPluginOf<klPluginDataLoader3dInterface> {
public:
    klTestLoader3d()
        : klTestPluginOf(KL_PLUGIN_TYPE_DATA_LOADER_3D, "klTestPluginLoader3d")
    {
    }

    int load(klModel* model, const char* fileName, KL_MESH_LOADING_OPTION) override
    {
        if (!isT3d(fileName))
            return 0;
        char name[256];
        std::snprintf(name, sizeof name, "t3d:%s", fileName);
        model->setName(name);
        return 1;
    }
    int save(klModel* model, const char* fileName, KL_MESH_SAVING_OPTION) override
    {
        if (!isT3d(fileName))
            return 0;
        std::FILE* file = std::fopen(fileName, "wb");
        if (file == nullptr)
            return 0;
        std::fputs(model->getName(), file);
        std::fclose(file);
        return 1;
    }
};

extern "C" KL_API klPlugin* createPlugin()
{
    return KL_TRACKED_NEW(klTestLoader3d);
}
