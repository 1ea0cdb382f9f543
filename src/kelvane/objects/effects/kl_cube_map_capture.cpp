/*
 * Supplies what cube-map updates share: the face directions, a capture camera found by id, and its
 * projection and viewport. The caller obtains the camera, starts the capture, and then aims the
 * camera at each face itself.
 */
#include <kelvane/objects/effects/kl_cube_map_capture.h>

#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>

const klCubeMapFace* klCubeMapFaces()
{
    // The up vector must not be parallel to the direction, so the two y faces use z instead of -y.
    static const klCubeMapFace faces[KL_CUBE_MAP_FACES] = {
        {{1, 0, 0, 1}, {0, -1, 0, 1}},
        {{-1, 0, 0, 1}, {0, -1, 0, 1}},
        {{0, 1, 0, 1}, {0, 0, 1, 1}},
        {{0, -1, 0, 1}, {0, 0, -1, 1}},
        {{0, 0, 1, 1}, {0, -1, 0, 1}},
        {{0, 0, -1, 1}, {0, -1, 0, 1}},
    };
    return faces;
}

klCamera* klCubeMapCaptureCamera(int& cameraId, const char* name)
{
    klCameraManager* cameras = klCameraManager::getInstance();
    // Looking the id up each time avoids keeping a pointer that would dangle once the manager
    // destroys its cameras.
    if (klCamera* camera = cameras->getCamera(cameraId))
        return camera;
    klCamera* camera = cameras->createCamera(name);
    if (camera != nullptr)
        cameraId = camera->getObjectId();
    return camera;
}

void klStartCubeMapCapture(klCamera& capture, const klTextureContext& cubeMap)
{
    klViewport viewport;
    viewport.set(0, 0, cubeMap.m_width, cubeMap.m_height, 0.0f, 1.0f);
    capture.setPerspectiveView(KL_CUBE_MAP_CAPTURE_FOV, KL_CUBE_MAP_CAPTURE_ASPECT, KL_CUBE_MAP_CAPTURE_NEAR,
        KL_CUBE_MAP_CAPTURE_FAR);
    capture.setViewport(&viewport);
    capture._setCameraActive();
}
