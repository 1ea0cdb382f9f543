/*
 * Builds, edits and tears down a scene: a root gizmo with an object tree below it, plus registries
 * that point into that tree. Lights and the active camera are held through watches, which drop an
 * object when it is deleted, while registered cameras are kept as ids in a fixed slot table and
 * looked up in the camera manager when needed. Adding a light or camera therefore touches both the
 * tree and its registry, and removal undoes both. create() must come first for whatever needs the
 * root; destroy() empties the registries before the root goes, and the destructor then unlinks the
 * scene from its parent and sub-scenes.
 */
#include <kelvane/engine/scene/kl_scene.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/plugin/kl_scene_post_processing_object_interface.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/objects/primitives/kl_plane.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>
#include <kelvane/render/view/kl_light.h>
#include <kelvane/render/view/kl_light_manager.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr float GROUND_PLANE_SIZE = 400.0f;
// Marks a free slot in the camera table. Ids passed in by callers have to be checked against it,
// since it would otherwise match the free slots.
constexpr int NO_CAMERA = -1;

klCameraManager* cameras()
{
    return klCameraManager::getInstance();
}

klLightManager* lights()
{
    return klLightManager::getInstance();
}

template <class Visit> void forEachDirectChild(klObject* node, Visit visit)
{
    // Answering false for each child keeps the walk on the first level. renderDebugNode() relies
    // on this: it recurses by itself and would log deeper objects repeatedly if the walk went down
    // too.
    auto stayAbove = [](klObject*) { return false; };
    node->walkChildren(visit, stayAbove);
}

} // namespace

klScene::klScene()
    : m_sceneId(klGlobalIdGenerator())
{
    // This is a second call of the id generator, so the number in the default name is not the
    // scene id.
    std::snprintf(m_name, sizeof m_name, "klScene_%d", klGlobalIdGenerator());
    setClearColorBufferState(1);
    setClearDepthBufferState(1);
    setClearStencilBufferState(1);
    setPrepareFrameRenderingState(1);
    // The slot array has no initializer of its own, and destroyCameras() reads it even when the
    // scene is deleted without create() having run.
    for (int& id : m_cameraIds)
        id = NO_CAMERA;
}

klScene::~klScene()
{
    // Runs while all members are still alive, because deleted sub-scenes call back into this scene
    // to take themselves off its lists.
    destroy();
    leaveSceneHierarchy();
    if (m_pComment != nullptr)
        KL_HEAP_FREE(m_pComment);
}

void klScene::create()
{
    // A created scene keeps its tree: making a second root would orphan the first.
    if (m_pRootObject == nullptr) {
        m_pRootObject = KL_TRACKED_NEW(klGizmo);
        char name[KL_OBJECT_NAME_SIZE];
        std::snprintf(name, sizeof name, "klSceneRootObject_%d", klGlobalIdGenerator());
        m_pRootObject->setName(name);
    }
    // Makes just the watches that are missing, so lights and an active camera already held survive
    // a second create().
    makeWatches();
    // Only the slots are emptied here. On a scene that kept its tree, cameras registered earlier
    // remain children of the root.
    m_numberOfCameras = 0;
    for (int& id : m_cameraIds)
        id = NO_CAMERA;
    setDefaults();
    // The buffer is cleared but kept, so getComment() then gives an empty text rather than NULL.
    if (m_pComment != nullptr)
        std::memset(m_pComment, 0, KL_SCENE_COMMENT_SIZE);
    m_ambientColor.set(0.2f, 0.2f, 0.2f, 1.0f);
}

void klScene::setDefaults()
{
    m_clearColor.set(0.0f, 0.0f, 0.0f, 1.0f);
    m_fogState = 0;
    m_fogMode = KL_SCENE_FOG_MODE_DEFAULT;
    m_fogStart = 0.0f;
    m_fogEnd = 1.0f;
    m_fogDensity = 0.002f;
    // Copied after the clear colour was reset above, so the default fog colour is the same opaque
    // black; later changes to one do not reach the other.
    m_fogColor = m_clearColor;
}

// Can be called repeatedly, as an existing watch is left alone. setActiveCamera() calls it too,
// which lets a camera be made active before create().
void klScene::makeWatches()
{
    if (!m_lights)
        m_lights.reset(KL_TRACKED_NEW(klObjectWatch));
    if (!m_activeCamera)
        m_activeCamera.reset(KL_TRACKED_NEW(klObjectWatch));
    if (!m_skybox)
        m_skybox.reset(KL_TRACKED_NEW(klObjectWatch));
}

// The root goes last: the lights, cameras and ground plane are first taken off it and destroyed by
// their own route, so deleting the tree does not meet them again.
void klScene::destroy()
{
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klScene::destroy() - name = [%s]", m_name);
    m_postProcessingObjects.eraseList();
    destroyLights();
    destroyCameras();
    destroyGroundPlane();
    destroySkybox();
    destroyBkgImage();
    destroyOwnSubScenes();
    destroyRootObject();
}

void klScene::destroyLights()
{
    if (!m_lights)
        return;
    // Destroying a light takes every listing of it off the watch; letting go of it first still
    // ends the loop should the light manager not know it.
    while (klObject* light = m_lights->first()) {
        // Read now because the light may not be touched once the manager has destroyed it.
        const int id = light->getObjectId();
        m_lights->release(light);
        if (m_pRootObject != nullptr)
            m_pRootObject->removeChild(id);
        lights()->destroyLight(id);
    }
}

void klScene::destroyCameras()
{
    for (int& id : m_cameraIds) {
        if (id == NO_CAMERA)
            continue;
        // An id may sit in two slots. With id 7 in slots 0 and 3, slot 0 destroys the camera, and
        // slot 3 then finds nothing in the manager and is merely freed.
        if (cameras()->getCamera(id) != nullptr) {
            if (m_pRootObject != nullptr)
                m_pRootObject->removeChild(id);
            cameras()->destroyCamera(id);
        }
        id = NO_CAMERA;
    }
    m_numberOfCameras = 0;
    // The active camera need not have been registered in a slot, in which case the loop did not
    // destroy it and it has to be let go of here.
    if (m_activeCamera)
        m_activeCamera->releaseAll();
}

void klScene::destroyGroundPlane()
{
    if (m_pGroundPlane == nullptr)
        return;
    if (m_pRootObject != nullptr)
        m_pRootObject->removeChild(m_pGroundPlane);
    KL_TRACKED_DELETE(m_pGroundPlane);
    m_pGroundPlane = nullptr;
}

void klScene::destroyOwnSubScenes()
{
    // Deleting a sub-scene erases it from its parent's m_ownSubScenes. Moving the entries to a
    // local vector first keeps that erase from changing the vector being looped over.
    std::vector<klScene*> own;
    own.swap(m_ownSubScenes);
    // Each one leaves this scene's sub-scene list as it goes.
    for (klScene* scene : own)
        KL_TRACKED_DELETE(scene);
}

void klScene::destroyRootObject()
{
    if (m_pRootObject == nullptr)
        return;
    klGizmo* root = m_pRootObject;
    // Cleared before the delete, so code that asks this scene for its root while the tree is being
    // deleted gets NULL instead of a half-destroyed object.
    m_pRootObject = nullptr;
    KL_TRACKED_DELETE(root);
}

void klScene::leaveSceneHierarchy()
{
    if (m_pParentScene != nullptr) {
        m_pParentScene->removeSubScene(this);
        // Needed when a sub-scene is deleted by someone other than the parent that made it: left
        // in this vector, it would be deleted a second time by destroyOwnSubScenes().
        auto& own = m_pParentScene->m_ownSubScenes;
        std::erase(own, this);
    }
    // After destroy() the sub-scenes made here are gone, which leaves those put in by
    // addSubScene(). That call does not set a parent, so the pointer is cleared only where it
    // really names this scene.
    for (klScene* sub : klListItems<klScene>(m_subScenes))
        if (sub->m_pParentScene == this)
            sub->m_pParentScene = nullptr;
    m_subScenes.eraseList();
}

void klScene::exportChunk(klChunkManipulator*, const char*) { }

void klScene::importChunk(klChunkManipulator*, const char*) { }

// Settings ---------------------------------------------------------------------------------------

void klScene::setFlag(std::uint32_t bit, int state)
{
    if (state != 0)
        m_flags |= bit;
    else
        m_flags &= ~bit;
}

void klScene::setName(const char* name)
{
    if (name != nullptr)
        klCopyName(m_name, name);
}

void klScene::setFogParameters(const klRGBAFloatColor* color, int mode, float start, float end, float density)
{
    if (color != nullptr)
        m_fogColor = *color;
    m_fogMode = mode;
    m_fogStart = start;
    m_fogEnd = end;
    m_fogDensity = density;
}

void klScene::setTextureRenderTarget(int textureId)
{
    // Sets the texture alone; whether the scene renders to the window or the texture is the
    // separate setRenderTarget() value.
    m_pTargetTexture = klTextureManager::getInstance()->getTexture(textureId);
}

void klScene::setComment(const char* comment)
{
    if (comment == nullptr)
        return;
    // Allocated once and reused by later calls. The destructor frees it, not destroy(), so the
    // text lasts until the next create().
    if (m_pComment == nullptr)
        m_pComment = static_cast<char*>(KL_HEAP_ALLOC(KL_SCENE_COMMENT_SIZE));
    // When the allocation fails the comment is dropped and getComment() stays NULL.
    if (m_pComment == nullptr)
        return;
    klCopyBounded(m_pComment, KL_SCENE_COMMENT_SIZE, comment);
}

void klScene::setPreProcessingCallback(Callback cb, void* arg)
{
    m_preProcessingCallback = cb;
    m_pPreProcessingArgument = arg;
}

void klScene::setPostProcessingCallback(Callback cb, void* arg)
{
    m_postProcessingCallback = cb;
    m_pPostProcessingArgument = arg;
}

void klScene::_preProcessing()
{
    if (m_preProcessingCallback != nullptr)
        m_preProcessingCallback(m_pPreProcessingArgument);
}

void klScene::_postProcessing()
{
    if (m_postProcessingCallback != nullptr)
        m_postProcessingCallback(m_pPostProcessingArgument);
}

void klScene::_setRenderingCoreContext(const klRenderingCoreContext* context)
{
    // The record's own copy writes itself into its argument.
    if (context != nullptr)
        context->copy(&m_renderingCoreContext);
}

void klScene::setRootObjectChildrenDestructionState(int state)
{
    setFlag(KL_SCENE_FLAG_ROOT_CHILDREN_DESTRUCTION, state);
    if (m_pRootObject != nullptr)
        m_pRootObject->setChildrenDestructionState(state);
}

// The object tree -------------------------------------------------------------------------------

int klScene::getNumberOfObjects() const
{
    if (m_pRootObject == nullptr)
        return 0;
    int count = 0;
    forEachDirectChild(m_pRootObject, [&count](klObject*) { ++count; });
    return count;
}

klObject* klScene::getObjectByIndex(int index) const
{
    return m_pRootObject != nullptr ? m_pRootObject->getChildByIndex(index) : nullptr;
}

klObject* klScene::getObject(int objectId, int recursive) const
{
    return m_pRootObject != nullptr ? m_pRootObject->getChild(objectId, recursive) : nullptr;
}

klObject* klScene::getObject(const char* name, int recursive) const
{
    return m_pRootObject != nullptr ? m_pRootObject->getChild(name, recursive) : nullptr;
}

int klScene::getNumberOfNodesInObjectTree(klObject* node) const
{
    // The 1 stands for the node itself, so a node without children gives 1.
    return node != nullptr ? 1 + node->getNumberOfChildren() : 0;
}

void klScene::walkThroughSceneTree(ObjectCallback cb, void* user)
{
    if (cb != nullptr && m_pRootObject != nullptr)
        m_pRootObject->walkThroughChildrenTree(cb, user);
}

namespace {

// 1 when `object` descends from `root` through parent pointers.
bool descendsFrom(const klObject* object, const klObject* root)
{
    // Starts at the parent, so an object is not its own descendant, and ends at the first object
    // that has no parent.
    for (const klObject* above = object->getParent(); above != nullptr; above = above->getParent())
        if (above == root)
            return true;
    return false;
}

} // namespace

void klScene::checkRootObjectChildrenListIntegrity()
{
    if (m_pRootObject == nullptr)
        return;
    // A root entry is cut only when the object stays in the tree under its own parent; lists
    // below the root (a model's meshes, for one) are never touched.
    std::vector<klObject*> cut;
    // Example: a mesh is listed by the root and by a group that is its parent. If the group hangs
    // below the root, the root's entry is a duplicate and is cut. If the group is outside the
    // tree, or does not list the mesh, the entry stays, since cutting it would drop the mesh from
    // the scene.
    forEachDirectChild(m_pRootObject, [&](klObject* child) {
        klObject* parent = child->getParent();
        if (parent != nullptr && parent != m_pRootObject && parent->isChildIn(child, 0) == 1
            && descendsFrom(child, m_pRootObject))
            cut.push_back(child);
    });
    // The cuts wait until the walk is over, because removing entries during it would change the
    // list being walked. _removeOwnListing() leaves the child's parent pointer alone, so it still
    // names the group.
    for (klObject* child : cut) {
        m_pRootObject->_removeOwnListing(child);
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klScene::checkRootObjectChildrenListIntegrity(): child [%s - %d] removed from the root "
            "object children list.",
            child->getName(), child->getObjectId());
    }
}

void klScene::renderDebugTree(klObject* node, int depth)
{
    klObject* start = node != nullptr ? node : m_pRootObject;
    if (start != nullptr)
        renderDebugNode(start, depth);
}

void klScene::renderDebugNode(klObject* node, int depth)
{
    // Two dashes a level, held between 0 and 254 so that the terminator fits in the 256-byte
    // buffer: depth 3 gives 6, depth 200 would give 400 and is cut to 254, and a negative depth
    // gives 0.
    const int dashes = std::min(std::max(2 * depth, 0), KL_SCENE_DEBUG_PREFIX_SIZE - 2);
    std::memset(m_debugPrefix, '-', static_cast<std::size_t>(dashes));
    m_debugPrefix[dashes] = '\0';
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE,
        "klScene::_renderDebugTree(): klObject name:%s [%s] - oid: %d", m_debugPrefix, node->getName(),
        node->getObjectId());
    // The prefix buffer is shared by all levels and overwritten by the children, so the node's own
    // line has to be logged before this recursion.
    forEachDirectChild(node, [&](klObject* child) { renderDebugNode(child, depth + 1); });
}

int klScene::isObjectInCameraFrustum(klObject* object)
{
    // Checked before the camera, so an object that opts out of culling counts as visible even when
    // there is no active camera. `object` must not be NULL.
    if (object->isFrustumCullingTestable() != 1 || m_frustumTest != 1)
        return 1;
    klCamera* camera = getActiveCamera();
    return camera != nullptr ? camera->isObjectInFrustum(object) : 0;
}

// Lights and cameras -----------------------------------------------------------------------------

int klScene::addLight(int objectId)
{
    klLight* light = lights()->getLight(objectId);
    // The root check also covers m_lights below: a root exists only after create(), which makes
    // the watches as well.
    if (light == nullptr || m_pRootObject == nullptr)
        return 0;
    m_pRootObject->addChild(light);
    m_lights->hold(light);
    return 1;
}

int klScene::removeLight(int objectId)
{
    if (!m_lights)
        return 0;
    klObject* found = nullptr;
    // The visit cannot stop the walk early, so the NULL test keeps the first match. The release
    // waits until after the walk, as the watch must not change during a visit.
    m_lights->forEachHeld([&found, objectId](klObject* light) {
        if (found == nullptr && light->getObjectId() == objectId)
            found = light;
    });
    if (found == nullptr)
        return 0;
    if (m_pRootObject != nullptr)
        m_pRootObject->removeChild(objectId);
    // The light itself lives on in its manager. One that was added twice is still listed once
    // after this.
    m_lights->release(found);
    return 1;
}

void klScene::enableAllLights()
{
    if (!m_lights)
        return;
    m_lights->forEachHeld([](klObject* light) {
        // The cast holds because addLight() is the one place that puts objects into this watch,
        // and it takes them from the light manager.
        if (light->isActive())
            static_cast<klLight*>(light)->hdw_update();
    });
}

void klScene::disableAllLights()
{
    klRenderingCore* core = g_pRenderingCore;
    if (!m_lights || core == nullptr)
        return;
    // Inactive lights are included, so a light switched off after enableAllLights() is also taken
    // off the core.
    m_lights->forEachHeld(
        [core](klObject* light) { core->_disableLight(static_cast<klLight*>(light)->getLightData()); });
}

// Slots hold ids, not pointers, so a camera destroyed through its manager is noticed only by
// looking it up. Methods that search or count slots call this first, which keeps m_numberOfCameras
// equal to the number of used slots.
void klScene::forgetDestroyedCameras()
{
    for (int& id : m_cameraIds)
        if (id != NO_CAMERA && cameras()->getCamera(id) == nullptr) {
            id = NO_CAMERA;
            --m_numberOfCameras;
        }
}

int klScene::addCamera(int objectId)
{
    // Frees stale slots before the search: with all 32 used and one of those cameras destroyed,
    // the new camera still finds a place.
    forgetDestroyedCameras();
    klCamera* camera = cameras()->getCamera(objectId);
    if (camera == nullptr || m_pRootObject == nullptr)
        return 0;
    // The tree is touched only once a slot is found, so a full table leaves the root's children as
    // they were.
    for (int& id : m_cameraIds) {
        if (id != NO_CAMERA)
            continue;
        id = objectId;
        ++m_numberOfCameras;
        m_pRootObject->addChild(camera);
        return 1;
    }
    return 0;
}

int klScene::removeCamera(int objectId)
{
    forgetDestroyedCameras();
    // Without this check -1 would match the first free slot and the count would drop although no
    // camera was removed.
    if (objectId == NO_CAMERA)
        return 0;
    for (int& id : m_cameraIds) {
        if (id != objectId)
            continue;
        // Frees one slot only; a second registration of the same id stays. The active camera is
        // not changed, even when it is the one removed.
        id = NO_CAMERA;
        --m_numberOfCameras;
        if (m_pRootObject != nullptr)
            m_pRootObject->removeChild(objectId);
        return 1;
    }
    return 0;
}

void klScene::setActiveCamera(klCamera* camera)
{
    if (camera != nullptr)
        setActiveCamera(camera->getObjectId());
}

void klScene::setActiveCamera(int objectId)
{
    klCamera* camera = cameras()->getCamera(objectId);
    if (camera == nullptr)
        return;
    makeWatches();
    // Emptied before the new camera goes in, so the watch holds at most one object and
    // getActiveCamera() can simply take the first.
    m_activeCamera->releaseAll();
    m_activeCamera->hold(camera);
    camera->_setCameraActive();
    camera->setActiveState(1);
    for (int id : m_cameraIds) {
        // Compared by id rather than by slot, so a camera registered twice is not switched off
        // again through its other slot.
        if (id == NO_CAMERA || id == objectId)
            continue;
        klCamera* other = cameras()->getCamera(id);
        if (other == nullptr)
            continue;
        other->setActiveState(0);
        other->_setCameraInactive();
    }
}

klCamera* klScene::getActiveCamera() const
{
    return m_activeCamera ? static_cast<klCamera*>(m_activeCamera->first()) : nullptr;
}

int klScene::getNumberOfCameras()
{
    forgetDestroyedCameras();
    return m_numberOfCameras;
}

// Sub-scenes and post-processing -----------------------------------------------------------------

klScene* klScene::createSubScene(int priority)
{
    auto* scene = KL_TRACKED_NEW(klScene);
    scene->setParentScene(this);
    scene->setType(KL_SCENE_TYPE_SUB);
    scene->_setSceneId(klGlobalIdGenerator());
    scene->create();
    // Taken over once, at this moment; a later change of this scene's window context does not
    // reach the sub-scene.
    scene->setWindowRenderingContext(m_pWindowRenderingContext);
    scene->setRenderingPriorityLevel(priority);
    m_subScenes.addNode(scene);
    // m_subScenes lists the sub-scenes of any origin, while this vector records which of them this
    // scene has to delete.
    m_ownSubScenes.push_back(scene);
    return scene;
}

void klScene::addSubScene(klScene* scene)
{
    // The sub-scene's parent pointer is not set. Unless the caller sets it with setParentScene(),
    // the sub-scene must be removed from this list by hand before it is deleted.
    m_subScenes.addNode(scene);
}

void klScene::removeSubScene(klScene* scene)
{
    for (klLinkedListNode* node = m_subScenes.getNodeByIndex(0); node != nullptr; node = node->next)
        if (node->data == scene) {
            // The node is gone after this call, so the loop has to end here instead of reading
            // node->next.
            m_subScenes.delNode(node->id);
            return;
        }
}

void klScene::addPostProcessingObject(klScenePostProcessingObjectInterface* object)
{
    m_postProcessingObjects.addNode(object);
    m_postProcessingUseState = 1;
}

void klScene::removePostProcessingEntry(klLinkedListNode* node)
{
    // The node is invalid from here on, which is why the callers return at once instead of
    // continuing their loops.
    m_postProcessingObjects.delNode(node->id);
    if (m_postProcessingObjects.getSize() == 0)
        m_postProcessingUseState = 0;
}

void klScene::removePostProcessingObject(klScenePostProcessingObjectInterface* object)
{
    for (klLinkedListNode* node = m_postProcessingObjects.getNodeByIndex(0); node != nullptr;
         node = node->next)
        if (node->data == object)
            return removePostProcessingEntry(node);
}

void klScene::removePostProcessingObject(const char* pluginName)
{
    if (pluginName == nullptr)
        return;
    for (klLinkedListNode* node = m_postProcessingObjects.getNodeByIndex(0); node != nullptr;
         node = node->next) {
        auto* object = static_cast<klScenePostProcessingObjectInterface*>(node->data);
        if (std::strncmp(object->getName(), pluginName, KL_SCENE_NAME_SIZE) == 0)
            return removePostProcessingEntry(node);
    }
}

void klScene::removePostProcessingObject(int id)
{
    for (klLinkedListNode* node = m_postProcessingObjects.getNodeByIndex(0); node != nullptr;
         node = node->next) {
        auto* object = static_cast<klScenePostProcessingObjectInterface*>(node->data);
        if (object->getId() == id)
            return removePostProcessingEntry(node);
    }
}

// Ground plane -----------------------------------------------------------------------------------

klPlane* klScene::createGroundPlane()
{
    // Gives back the existing plane, or NULL when there is neither a plane nor a root to put it
    // under. The callers below therefore test the result.
    if (m_pGroundPlane != nullptr || m_pRootObject == nullptr)
        return m_pGroundPlane;
    m_pGroundPlane = KL_TRACKED_NEW(klPlane);
    m_pRootObject->addChild(m_pGroundPlane);
    m_pGroundPlane->setName("SceneGroundPlane");
    m_pGroundPlane->setXZSize(GROUND_PLANE_SIZE, GROUND_PLANE_SIZE);
    m_groundPlaneColor.set(0.4f, 0.4f, 0.4f, 1.0f);
    m_pGroundPlane->setWireFrameColor(
        m_groundPlaneColor.r, m_groundPlaneColor.g, m_groundPlaneColor.b, m_groundPlaneColor.a);
    if (klShader* shader = m_pGroundPlane->getShader()) {
        shader->setLightingState(0);
        shader->setTexturingState(0);
    }
    // Starts inactive, so merely asking for the plane through getGroundPlane() does not make it
    // appear.
    m_pGroundPlane->setActiveState(0);
    return m_pGroundPlane;
}

void klScene::showGroundPlane()
{
    if (klPlane* plane = createGroundPlane())
        plane->setActiveState(1);
}

void klScene::hideGroundPlane()
{
    // Hiding also makes a missing plane, which then exists but stays inactive.
    if (klPlane* plane = createGroundPlane())
        plane->setActiveState(0);
}

klPlane* klScene::getGroundPlane()
{
    return createGroundPlane();
}

void klScene::setGroundPlaneColor(float r, float g, float b)
{
    klPlane* plane = createGroundPlane();
    if (plane == nullptr)
        return;
    plane->setWireFrameColor(r, g, b, 1.0f);
    m_groundPlaneColor.set(r, g, b, 1.0f);
}

// Render to texture ------------------------------------------------------------------------------

void klScene::_prepareRenderToTexture()
{
    klCamera* camera = getActiveCamera();
    if (m_pTargetTexture == nullptr || camera == nullptr)
        return;
    // Saved by value, because the setViewport() call below overwrites the camera's own record.
    m_savedViewport = *camera->getViewport();
    // Example: with a 1280 x 720 window and a 512 x 512 texture, the camera draws into (0, 0, 512,
    // 512) until _finalizeRenderToTexture() gives it 1280 x 720 back. The depth range is carried
    // over from the camera.
    m_textureViewport.set(0, 0, m_pTargetTexture->getWidth(), m_pTargetTexture->getHeight(),
        m_savedViewport.m_nearDepth, m_savedViewport.m_farDepth);
    camera->setViewport(0, 0, m_textureViewport.m_width, m_textureViewport.m_height);
}

void klScene::_finalizeRenderToTexture()
{
    klCamera* camera = getActiveCamera();
    if (m_pTargetTexture == nullptr || camera == nullptr)
        return;
    // The target is bound to unit 0 before the frame is copied into it. Without a rendering core
    // the copy is skipped, but the viewport is still restored.
    if (klRenderingCore* core = g_pRenderingCore) {
        core->_resetTexturingUnits();
        core->_bindAndLoadTexture(m_pTargetTexture->getContext(), 0);
        core->_renderToTexture(m_pTargetTexture->getContext(), 0);
    }
    // Relies on a preceding _prepareRenderToTexture() with the same active camera; after a switch
    // in between, the new camera would receive the old one's viewport.
    camera->setViewport(&m_savedViewport);
}
