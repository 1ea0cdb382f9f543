#pragma once

// The two halves of the model loader: an Assimp scene turned into a klModel's meshes, and a
// klModel's meshes turned into an Assimp scene for its exporters.

#include <kelvane/mesh/kl_mesh_options.h>

#include <memory>
#include <string>

class klModel;
struct aiScene;

/// `fileName` with every '\' turned into '/', the separator Assimp and the system take.
std::string klAssimpNativePath(const char* fileName);

/// The folder of `path` with its trailing '/', or "" for a bare file name.
std::string klAssimpFolderOf(const std::string& path);

/// Replaces the meshes of `model` by those of `scene` (see klDataLoader3dAssimp). Textures are
/// named relative to `folder`; embedded ones are named after `fileName`. Returns false, with
/// `why` set and the model untouched, for a scene that holds no triangle or whose counts do not
/// fit the kernel's records.
bool klImportAssimpScene(const aiScene& scene, const std::string& folder, const std::string& fileName,
    KL_MESH_LOADING_OPTION options, klModel& model, std::string& why);

/// A new scene holding every mesh of `model` (see klDataLoader3dAssimp), or NULL with `why`
/// set when the model has no face to write.
std::unique_ptr<aiScene> klExportAssimpScene(klModel& model, std::string& why);
