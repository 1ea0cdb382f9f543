#pragma once

#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>

class klCamera;
class klVector4;
class klViewport;

/// Owns every camera made through it, in creation order, and finds them by object id, name or
/// position. One instance, built on first use and destroyed at process exit, which shuts it down.
///
/// Cameras come from the entity factory's "KL_OBJECT_CAMERA" creator, which must make them as
/// that creator does (tracked `new`); with none registered the factory's klException passes to
/// the caller. Destroying a camera tells nobody: whoever keeps its id finds no camera under it.
/// Host thread only.
class KL_API klCameraManager {
public:
    static klCameraManager* getInstance();

    void _startup();
    /// Destroys every camera.
    void _shutdown();

    /// A camera without projection (identity matrix); a NULL name keeps "klCamera_<object id>".
    /// NULL when the factory made nothing.
    klCamera* createCamera(const char* name);
    /// Projection first, then the viewport, then position, look-at and up (each may be NULL;
    /// `up` is normalised in place). NULL when the factory made nothing.
    klCamera* createPerspectiveCamera(const klViewport* viewport, const klVector4* position,
        const klVector4* lookAt, klVector4* up, float fov, float aspect, float nearDistance,
        float farDistance);
    klCamera* createOrthographiqueCamera(const klViewport* viewport, const klVector4* position,
        const klVector4* lookAt, klVector4* up, float left, float right, float bottom, float top,
        float nearDistance, float farDistance);

    /// Nothing when no camera has the id (or for NULL).
    void destroyCamera(int objectId);
    void destroyCamera(klCamera* camera);
    void destroyAllCameras();

    /// NULL when none; names are compared on 128 characters, and NULL names none.
    klCamera* getCamera(int objectId) const;
    klCamera* getCamera(const char* name) const;
    /// NULL outside 0 .. count - 1.
    klCamera* getCameraByIndex(int index) const;
    int getNumberOfCameras() const { return m_cameras.getSize(); }

    klCameraManager(const klCameraManager&) = delete;
    klCameraManager& operator=(const klCameraManager&) = delete;

private:
    klCameraManager() = default;
    ~klCameraManager();

    klCamera* makeCamera();

    klLinkedList m_cameras;
};
