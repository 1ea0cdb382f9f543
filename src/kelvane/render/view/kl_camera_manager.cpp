/*
 * Keeps the list that owns the cameras. Each creation function gets its camera from makeCamera(),
 * which asks the entity factory for one and lists it, and then applies the settings it was given.
 * Lookups walk the list from the front and compare ids, names or positions. Destruction takes a
 * camera off the list and deletes it, so pointers handed out earlier must not be used afterwards.
 */
#include <kelvane/render/view/kl_camera_manager.h>

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/render/view/kl_camera.h>

#include <cstring>

namespace {

klTraceManager* trace()
{
    return klTraceManager::getInstance();
}

} // namespace

klCameraManager* klCameraManager::getInstance()
{
    static klCameraManager instance;
    return &instance;
}

klCameraManager::~klCameraManager()
{
    _shutdown();
}

void klCameraManager::_startup()
{
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klCameraManager::_startup(): ok");
}

void klCameraManager::_shutdown()
{
    destroyAllCameras();
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klCameraManager::_shutdown(): ok");
}

klCamera* klCameraManager::makeCamera()
{
    // The cast is unchecked, so the creator registered under this name has to produce a klCamera.
    auto* camera = static_cast<klCamera*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_CAMERA"));
    if (camera == nullptr)
        return nullptr;
    // A negative result means the camera was not listed. It is deleted here because no later
    // destroy call could find it; callers therefore get either a listed camera or NULL.
    if (m_cameras.addNode(camera) < 0) {
        KL_TRACKED_DELETE(camera);
        return nullptr;
    }
    return camera;
}

klCamera* klCameraManager::createCamera(const char* name)
{
    klCamera* camera = makeCamera();
    if (camera == nullptr)
        return nullptr;
    if (name != nullptr)
        camera->setName(name);
    trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klCameraManager::createCamera(): create default camera [%s] ok", camera->getName());
    return camera;
}

klCamera* klCameraManager::createPerspectiveCamera(const klViewport* viewport, const klVector4* position,
    const klVector4* lookAt, klVector4* up, float fov, float aspect, float nearDistance, float farDistance)
{
    klCamera* camera = makeCamera();
    if (camera == nullptr)
        return nullptr;
    camera->setPerspectiveView(fov, aspect, nearDistance, farDistance);
    if (viewport != nullptr)
        camera->setViewport(viewport);
    camera->setViewParams(position, lookAt, up);
    trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klCameraManager::createPerspectiveCamera(): create camera [%s] ok.", camera->getName());
    return camera;
}

klCamera* klCameraManager::createOrthographiqueCamera(const klViewport* viewport, const klVector4* position,
    const klVector4* lookAt, klVector4* up, float left, float right, float bottom, float top,
    float nearDistance, float farDistance)
{
    klCamera* camera = makeCamera();
    if (camera == nullptr)
        return nullptr;
    camera->setOrthographicView(left, right, bottom, top, nearDistance, farDistance);
    if (viewport != nullptr)
        camera->setViewport(viewport);
    camera->setViewParams(position, lookAt, up);
    trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klCameraManager::createOrthographiqueCamera(): create camera [%s] ok.", camera->getName());
    return camera;
}

void klCameraManager::destroyCamera(int objectId)
{
    // The cursor belongs to the list itself, so nothing called from this loop may move it.
    for (m_cameras.setIterator(0); m_cameras.getIterator() != nullptr; m_cameras.incIterator()) {
        auto* camera = static_cast<klCamera*>(m_cameras.getIteratorData());
        if (camera->getObjectId() != objectId)
            continue;
        // Traced before the deletion, since the name is read from the camera.
        trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klCameraManager::destroyCamera(): destroy camera [%s] ok.", camera->getName());
        m_cameras.eraseIteratorNode();
        camera->destroy();
        KL_TRACKED_DELETE(camera);
        // Leaving at once means the cursor is not advanced after its node was erased.
        return;
    }
}

void klCameraManager::destroyCamera(klCamera* camera)
{
    // Only the id is taken from the pointer, which must still refer to a live camera; what gets
    // deleted is the listed camera with that id.
    if (camera != nullptr)
        destroyCamera(camera->getObjectId());
}

void klCameraManager::destroyAllCameras()
{
    for (klCamera* camera : klListItems<klCamera>(m_cameras)) {
        trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klCameraManager::destroyAllCameras(): destroy camera [%s] ok.", camera->getName());
        camera->destroy();
        KL_TRACKED_DELETE(camera);
    }
    // Until this call the nodes still hold pointers to the deleted cameras. With the list empty, a
    // second _shutdown(), such as the destructor's after an explicit one, finds nothing to delete.
    m_cameras.eraseList();
}

klCamera* klCameraManager::getCamera(int objectId) const
{
    for (klCamera* camera : klListItems<klCamera>(m_cameras))
        if (camera->getObjectId() == objectId)
            return camera;
    return nullptr;
}

klCamera* klCameraManager::getCamera(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // Names need not be unique: of two cameras with the same name, the one nearer the front is
    // returned.
    for (klCamera* camera : klListItems<klCamera>(m_cameras))
        if (std::strncmp(camera->getName(), name, KL_OBJECT_NAME_SIZE) == 0)
            return camera;
    return nullptr;
}

klCamera* klCameraManager::getCameraByIndex(int index) const
{
    if (index < 0)
        return nullptr;
    // The index counts down during the walk: for 2 the tests see 2, 1 and 0, so the third camera
    // is returned. An index past the end runs out of cameras before reaching 0.
    for (klCamera* camera : klListItems<klCamera>(m_cameras))
        if (index-- == 0)
            return camera;
    return nullptr;
}
