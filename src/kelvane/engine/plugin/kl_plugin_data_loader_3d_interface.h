#pragma once

#include <kelvane/engine/plugin/kl_plugin.h>
#include <kelvane/mesh/kl_mesh_options.h>

class klModel;

/// A model loader and saver for foreign file formats (plug-in type
/// `KL_PLUGIN_TYPE_DATA_LOADER_3D`, which the plug-in sets itself). The engine asks its loaders
/// in turn, for every file that is not klmdl, until one returns 1.
class KL_API klPluginDataLoader3dInterface : public klPlugin {
public:
    /// Fills `model` from the file: 1 when it loaded it.
    virtual int load(klModel* model, const char* fileName, KL_MESH_LOADING_OPTION options) = 0;
    /// Writes `model` to the file: 1 when it saved it.
    virtual int save(klModel* model, const char* fileName, KL_MESH_SAVING_OPTION options) = 0;
};
