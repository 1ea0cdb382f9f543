#include <kelvane/objects/effects/kl_cube_map_capture.h>

#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>

const klCubeMapFace* klCubeMapFaces()
{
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
    if (klCamera* camera = cameras->getCamera(cameraId))
        return camera;
    klCamera* camera = cameras->createCamera(name);
    if (camera != nullptr)
        cameraId = camera->getObjectId();
    return camera;
}
