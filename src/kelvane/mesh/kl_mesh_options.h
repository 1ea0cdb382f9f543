#pragma once

/// How meshes and models are loaded: bits that combine, handed on from a model to each of its
/// meshes and to the 3D loader plug-ins.
enum KL_MESH_LOADING_OPTION : int {
    /// Load the materials' textures; without this bit no texture is loaded.
    KL_MESH_LOAD_TEXTURES = 0x1,
    /// Make the textures RGB bytes (pixel format 2).
    KL_MESH_LOAD_TEXTURES_RGB_BYTE = 0x2,
    /// Make the textures RGBA floats (pixel format 1); wins over `KL_MESH_LOAD_TEXTURES_RGB_BYTE`.
    KL_MESH_LOAD_TEXTURES_RGBA_FLOAT = 0x8,
    /// Make the textures with hardware compression.
    KL_MESH_LOAD_TEXTURES_HW_COMPRESSED = 0x10,
    /// Only recorded in the mesh's loading options; the load itself does not change.
    KL_MESH_LOAD_RECORDED_ONLY = 0x20,
    /// Give each texture 4 mipmap levels, filtering mode 2 and anisotropy 8.
    KL_MESH_LOAD_TEXTURES_MIPMAPPED = 0x80,
    /// Let each texture release its pixmaps once the rendering core has them.
    KL_MESH_LOAD_TEXTURES_RELEASE_PIXMAPS = 0x100,
};

constexpr KL_MESH_LOADING_OPTION operator|(KL_MESH_LOADING_OPTION a, KL_MESH_LOADING_OPTION b)
{
    return static_cast<KL_MESH_LOADING_OPTION>(static_cast<int>(a) | static_cast<int>(b));
}

/// How meshes and models are saved. No option is defined: 0 saves them as they are.
enum KL_MESH_SAVING_OPTION : int {};
