#pragma once

#include <kelvane/kl_api.h>

class klObject;

/// The two log lines of `klLoadMaterialTextureFiles`, printf formats written at (5, 3): `failed`
/// takes the path, the unit and the reason; `loaded` the path and the unit.
struct klMaterialTextureTraces {
    const char* failed;
    const char* loaded;
};

/// After an object's chunk is read: every unit 0 to 7 of material 0 of the object's shader that
/// names a texture file gets that texture from the texture manager, read from the folder of
/// `fileName` or, when it is NULL, from `directory` (a prefix, may be empty). A texture that
/// cannot be made is logged and its unit keeps what it had; the rest are still tried. A loaded
/// texture is counted once more, bound to its unit, owned by the object's scene and handed to
/// the core, and texturing is switched on. Nothing happens without a shader or material 0.
KL_API void klLoadMaterialTextureFiles(
    klObject& object, const char* fileName, const char* directory, const klMaterialTextureTraces& traces);
