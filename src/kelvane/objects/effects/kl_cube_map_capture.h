#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

class klCamera;
class klTextureContext;

/// Capture settings shared by the cube-map updates: 90 degrees square, 0.1 to 10000 units.
inline constexpr int KL_CUBE_MAP_FACES = 6;
inline constexpr float KL_CUBE_MAP_CAPTURE_FOV = 90.0f;
inline constexpr float KL_CUBE_MAP_CAPTURE_ASPECT = 1.0f;
inline constexpr float KL_CUBE_MAP_CAPTURE_NEAR = 0.1f;
inline constexpr float KL_CUBE_MAP_CAPTURE_FAR = 10000.0f;

/// The view direction and up vector of one cube-map face, indexed by the texture context's
/// cube-face word: +x, -x, +y, -y, +z, -z (w = 1).
struct klCubeMapFace {
    klVector4 direction;
    klVector4 up;
};

/// The six faces in face-word order.
KL_API const klCubeMapFace* klCubeMapFaces();

/// The camera of the camera manager whose object id `cameraId` holds; when the manager holds none
/// of that id (first use, or after a shutdown destroyed its cameras), a new one named `name`,
/// whose id is stored. The camera belongs to the manager. NULL when none can be made.
KL_API klCamera* klCubeMapCaptureCamera(int& cameraId, const char* name);

/// Makes `capture` the core's camera for the faces of `cubeMap`: 90 degrees square, 0.1 to
/// 10000 units, over a viewport of the cube map's size (depth 0 to 1).
KL_API void klStartCubeMapCapture(klCamera& capture, const klTextureContext& cubeMap);
