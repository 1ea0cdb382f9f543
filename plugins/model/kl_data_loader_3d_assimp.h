#pragma once

#include <kelvane/engine/plugin/kl_plugin_data_loader_3d_interface.h>
#include <kelvane/engine/plugin/kl_plugin_without_params.h>

/// The model loader "klPluginDataLoader3dAssimp": reads every model format the Assimp library
/// reads (OBJ with its MTL, glTF, PLY, STL, COLLADA, FBX and many more) and writes the formats it
/// writes, chosen by the file name's extension (.obj, .stl, .ply, .gltf, .glb, .dae, ...).
///
/// Loading gives the model one mesh per node of the file that holds geometry, all directly under
/// the model, each placed by its node's position and orientation in the file's world; a node's
/// scale (and any shear) is applied to its vertices, since a mesh's tripod scale is not kept in
/// the kernel's own files. Each mesh holds the node's triangles (points and lines are dropped),
/// their normals (computed where the file has none), vertex colours (white without), up to eight
/// sets of texture coordinates and one shader material per material it uses, named as in the
/// file: colours, shininess, opacity and the diffuse textures on units 0 to 7. Materials are
/// the material manager's and shared by name, as every loader of the kernel shares them.
/// Textures are loaded only with `KL_MESH_LOAD_TEXTURES`, through the texture manager, from the
/// model's folder (texture paths are relative to it) or from the file itself when it embeds
/// them, and follow the loading options as klmsh textures do. A texture that cannot be read is
/// logged and left out. A successful load replaces the model's meshes; a failed one (no file, a
/// file Assimp does not read, one without any triangle, counts beyond the int range) leaves
/// the model as it was and returns 0.
///
/// Saving writes every mesh of the model's tree, each in its place relative to the model, with
/// one part per material, the materials' colours and texture file names. It returns 0 for an
/// extension Assimp does not write, a model without faces and a failed write. The saving
/// options are not used. Both '/' and '\' separate folders in file names. Host thread only.
class klDataLoader3dAssimp : public klPluginWithoutParams<klPluginDataLoader3dInterface> {
public:
    klDataLoader3dAssimp();

    int startup() override;
    int shutdown() override;

    int load(klModel* model, const char* fileName, KL_MESH_LOADING_OPTION options) override;
    int save(klModel* model, const char* fileName, KL_MESH_SAVING_OPTION options) override;
};
