/*
 * Carries out the engine's calls for scenes, cameras, lights, object textures, models, surfaces,
 * image maps and cube-map captures, handing the real work to the singleton managers, the entity
 * factory and the plugin loaders. The create and destroy calls first test `_isStartupOk()` and
 * then do nothing, or return null, when it fails. An object from the factory is created, filled or
 * loaded, and put into a scene; on destruction it leaves the scene manager first and is deleted
 * second. Textures are reference counted, so attaching and detaching have to be paired by the
 * caller.
 */
#include <kelvane/engine/kl_kelvane_engine.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/plugin/kl_plugin_data_loader_3d_interface.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/mesh/kl_octree.h>
#include <kelvane/objects/effects/kl_cube_map_capture.h>
#include <kelvane/objects/effects/kl_skybox.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/objects/primitives/kl_surface.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>
#include <kelvane/render/view/kl_light.h>
#include <kelvane/render/view/kl_light_manager.h>

#include <cstring>

namespace {

constexpr int MAIN_SCENE_TYPE = 1;

klTraceManager* trace()
{
    return klTraceManager::getInstance();
}

// Objects made by the entity factory are tracked; this is their one way out.
template <class T> void unregisterAndDelete(T* object)
{
    KL_TRACKED_DELETE(object);
}

// Scenes and objects ---------------------------------------------------------------------------

} // namespace

// Beyond creating the scene, this makes it the current one, so a second call moves the manager's
// current scene to the newer one. The rendering context is stored on the scene without a null test
// here.
klScene* KelvaneEngine::createScene(klWindowRenderingContext* wrc, klRenderingEngine* engine)
{
    if (!_isStartupOk())
        return nullptr;
    klSceneManager* scenes = klSceneManager::getInstance();
    klScene* scene = scenes->createScene(engine);
    if (scene == nullptr)
        return nullptr;
    scene->setWindowRenderingContext(wrc);
    scene->setType(MAIN_SCENE_TYPE);
    scenes->setCurrentScene(scene);
    return scene;
}

void KelvaneEngine::setSceneBackgroundColor(klScene* scene, float r, float g, float b, float a)
{
    if (scene != nullptr)
        scene->setBackgroundColor(r, g, b, a);
}

// The colour has no alpha parameter; it is passed on as 1.0.
void KelvaneEngine::setGlobalAmbientLight(klScene* scene, float r, float g, float b)
{
    if (scene != nullptr)
        scene->setGlobalAmbientLightColor(r, g, b, 1.0f);
}

void KelvaneEngine::addObject(klObject* obj, klObject* parent, klScene* scene)
{
    if (_isStartupOk())
        klSceneManager::getInstance()->addObject(obj, parent, scene);
}

// Without a scene the scene manager is asked to remove the object; with one, the request goes to
// that scene's root, and a scene that has no root is left as it is. The object is only unlinked
// here, not deleted.
void KelvaneEngine::removeObject(klObject* obj, klScene* scene)
{
    if (!_isStartupOk())
        return;
    if (scene == nullptr)
        klSceneManager::getInstance()->removeObject(obj);
    else if (scene->getRootObject() != nullptr)
        scene->getRootObject()->removeChild(obj);
}

// Cameras and lights -----------------------------------------------------------------------------

klCamera* KelvaneEngine::placeCamera(klCamera* camera, klScene* scene, int active)
{
    // The camera is handed back unchanged when either argument is null, so the create methods can
    // pass on a failed creation without testing it, and a camera made without a scene is still
    // returned to its owner.
    if (camera == nullptr || scene == nullptr)
        return camera;
    scene->addCamera(camera->getObjectId());
    // Only the exact value 1 activates the camera; 0, 2 or -1 all mark it inactive and leave the
    // scene's active camera as it was.
    if (active == 1)
        scene->setActiveCamera(camera);
    else
        camera->_setCameraInactive();
    return camera;
}

klCamera* KelvaneEngine::createPerspectiveCamera(klVector4* position, klVector4* lookAt, klVector4* up,
    float fov, float aspect, float nearDistance, float farDistance, klViewport* viewport, klScene* scene,
    int active)
{
    if (!_isStartupOk())
        return nullptr;
    klCamera* camera = klCameraManager::getInstance()->createPerspectiveCamera(
        viewport, position, lookAt, up, fov, aspect, nearDistance, farDistance);
    return placeCamera(camera, scene, active);
}

// Makes a camera by name, with no viewport and no view or projection values; the caller sets those
// afterwards. The null test has to stand before `setName`, whereas the longer overload can leave
// it to `placeCamera`.
klCamera* KelvaneEngine::createPerspectiveCamera(klScene* scene, const char* name, int active)
{
    if (!_isStartupOk())
        return nullptr;
    klCamera* camera = klCameraManager::getInstance()->createCamera(nullptr);
    if (camera == nullptr)
        return nullptr;
    camera->setName(name);
    return placeCamera(camera, scene, active);
}

// Unlike the perspective overloads, this one insists on a scene: with a null scene it returns null
// before the camera manager is asked for anything.
klCamera* KelvaneEngine::createOrthographicCamera(klVector4* position, klVector4* lookAt, klVector4* up,
    float left, float right, float bottom, float top, float nearDistance, float farDistance,
    klViewport* viewport, klScene* scene, int active)
{
    if (!_isStartupOk() || scene == nullptr)
        return nullptr;
    klCamera* camera = klCameraManager::getInstance()->createOrthographiqueCamera(
        viewport, position, lookAt, up, left, right, bottom, top, nearDistance, farDistance);
    return placeCamera(camera, scene, active);
}

// The scene is optional. Without one the light exists in the light manager only, and the caller
// has to add its id to a scene before it can take part there.
klLight* KelvaneEngine::createLight(klScene* scene, const char* name)
{
    if (!_isStartupOk())
        return nullptr;
    klLight* light = klLightManager::getInstance()->createLight(name);
    if (light != nullptr && scene != nullptr)
        scene->addLight(light->getObjectId());
    return light;
}

void KelvaneEngine::destroyLight(klLight* light, klScene* scene)
{
    if (!_isStartupOk() || light == nullptr)
        return;
    // The scene refers to the light by id, and that id is read from the light itself, so this must
    // come before the manager destroys it. Pass the scene that holds the light; with null, no
    // scene is told.
    if (scene != nullptr)
        scene->removeLight(light->getObjectId());
    klLightManager::getInstance()->destroyLight(light);
}

// Textures on objects ----------------------------------------------------------------------------

namespace {

// How one material of an object's shader is named, with the lines that the attach and detach
// operations write about it.
struct MaterialKey {
    // The kind decides which of the two fields below is read: BY_NAME uses `name`, the other two
    // use `number`.
    enum Kind { BY_INDEX, BY_ID, BY_NAME } kind;
    int number;
    // Borrowed from the caller for the length of one attach or detach call; null for the two
    // numeric kinds.
    const char* name;
};

// The one place where a key turns into a material, so that attach and detach cannot differ in how
// they look it up. Null means that the shader has no such material.
klMaterial* findMaterial(const klShader* shader, const MaterialKey& key)
{
    switch (key.kind) {
    case MaterialKey::BY_INDEX:
        return shader->getMaterialByIndex(key.number);
    case MaterialKey::BY_ID:
        return shader->getMaterial(key.number);
    case MaterialKey::BY_NAME:
        return shader->getMaterial(key.name);
    }
    return nullptr;
}

// Asks the shader directly for the id bound at the unit, by the same three routes as
// `findMaterial`. The fallback of -1 equals the value that `detachTexture` writes into an emptied
// unit.
int currentTextureId(const klShader* shader, const MaterialKey& key, int unit)
{
    switch (key.kind) {
    case MaterialKey::BY_INDEX:
        return shader->getTextureIdByMaterialIndex(key.number, unit);
    case MaterialKey::BY_ID:
        return shader->getTextureId(key.number, unit);
    case MaterialKey::BY_NAME:
        return shader->getTextureId(key.name, unit);
    }
    return -1;
}

// The format must hold exactly one `%d`, since the id is the only argument passed along.
void note(const char* format, int tid)
{
    trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, format, tid);
}

// Takes three formats because the placeholders differ: `byName` must hold a `%s`, the other two a
// `%d`. A BY_ID key with number 7 thus writes "[7] is an invalid material id". A null name is
// written as an empty string, as `%s` must not be given a null pointer.
void noteMissingMaterial(const MaterialKey& key, const char* byIndex, const char* byId, const char* byName)
{
    if (key.kind == MaterialKey::BY_NAME)
        trace()->writeTrace(
            KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, byName, key.name ? key.name : "");
    else
        note(key.kind == MaterialKey::BY_INDEX ? byIndex : byId, key.number);
}

// Returns 1 only if the unit really changed. A result of 0 covers a missing shader, an unknown
// texture, an unknown material and also a texture that is already in place, so it must not be read
// as an error without looking further.
int attachTexture(klObject* obj, int tid, int unit, const MaterialKey& key)
{
    const bool byIndex = key.kind == MaterialKey::BY_INDEX;
    const klShader* shader = obj->getShader();
    // Attaching the same texture twice stops here. If texture 5 is already at unit 0, a second
    // call leaves the counter alone; without this test it would count two holders for one binding,
    // and a single detach would not bring it back.
    if (shader == nullptr || currentTextureId(shader, key, unit) == tid)
        return 0;
    klTexture* texture = klTextureManager::getInstance()->getTexture(tid);
    if (texture == nullptr) {
        note(byIndex
                ? "KelvaneEngine::attachTextureToObjectByMaterialIndex(): [%d] is an invalid texture id. "
                  "Texture is not attached."
                : "KelvaneEngine::attachTextureToObject(): [%d] is an invalid texture id. Texture is not "
                  "attached.",
            tid);
        return 0;
    }
    klMaterial* material = findMaterial(shader, key);
    if (material == nullptr) {
        noteMissingMaterial(key,
            "KelvaneEngine::attachTextureToObjectByMaterialIndex(): [%d] is an invalid material index. "
            "Texture is "
            "not attached.",
            "KelvaneEngine::attachTextureToObject(): [%d] is an invalid material id. Texture is not "
            "attached.",
            "KelvaneEngine::attachTextureToObject(): [%s] is an invalid material name. Texture is not "
            "attached.");
        return 0;
    }
    // The counter goes up only after both the texture and the material were found, so no failing
    // path above has anything to undo.
    texture->_incReferenceCounter();
    material->setTextureId(tid, unit);
    // The file name is stored beside the id for the same unit; detaching clears both, so the two
    // should be kept in step.
    material->setTextureMapFilename(texture->getTextureFilename(), unit);
    if (key.kind == MaterialKey::BY_NAME)
        trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "KelvaneEngine::attachTextureToObject(): Texture with texture id [%d] is successfully attached "
            "to "
            "object [%s] and material [%s].",
            tid, obj->getName(), material->getName());
    else
        trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            byIndex
                ? "KelvaneEngine::attachTextureToObjectByMaterialIndex(): Texture with texture id [%d] is "
                  "successfully attached to object [%s]."
                : "KelvaneEngine::attachTextureToObject(): Texture with texture id [%d] is successfully "
                  "attached to object [%s].",
            tid, obj->getName());
    return 1;
}

// Undoes `attachTexture` for one unit. The caller must pass the id that was attached there: `tid`
// selects the texture whose counter goes down, while the unit is cleared without comparing the id
// it holds.
void detachTexture(klObject* obj, int tid, int unit, const MaterialKey& key)
{
    const bool byIndex = key.kind == MaterialKey::BY_INDEX;
    const klShader* shader = obj->getShader();
    // A missing shader is folded into a missing material, so both end in the same trace line.
    // `attachTexture` differs here: it returns silently when there is no shader.
    klMaterial* material = shader == nullptr ? nullptr : findMaterial(shader, key);
    if (material == nullptr) {
        noteMissingMaterial(key,
            "KelvaneEngine::detachTextureFromObjectByMaterialIndex(): [%d] is an invalid material index. "
            "Texture "
            "is not detached.",
            "KelvaneEngine::detachTextureFromObject(): [%d] is an invalid material id. Texture is not "
            "detached.",
            "KelvaneEngine::detachTextureFromObject(): [%s] is an invalid material name. Texture is not "
            "detached.");
        return;
    }
    klTexture* texture = klTextureManager::getInstance()->getTexture(tid);
    if (texture == nullptr) {
        note(byIndex
                ? "KelvaneEngine::detachTextureFromObjectByMaterialIndex(): [%d] is an invalid texture id. "
                  "Texture is not detached."
                : "KelvaneEngine::detachTextureFromObject(): [%d] is an invalid texture id. Texture is not "
                  "detached.",
            tid);
        return;
    }
    texture->_decReferenceCounter();
    // An id of -1 together with a null file name marks the unit as empty.
    material->setTextureId(-1, unit);
    material->setTextureMapFilename(nullptr, unit);
    trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        byIndex ? "KelvaneEngine::detachTextureFromObjectByMaterialIndex(): Texture with texture id [%d] is "
                  "successfully detached from object [%s]."
                : "KelvaneEngine::detachTextureFromObject(): Texture with texture id [%d] is successfully "
                  "detached from object [%s].",
        tid, obj->getName());
}

} // namespace

// This and the five methods below only guard against a stopped engine and a null object, then
// choose the kind of key. The helpers use `obj` unchecked and rely on that guard.
int KelvaneEngine::attachTextureToObjectByMaterialIndex(klObject* obj, int tid, int unit, int materialIndex)
{
    if (!_isStartupOk() || obj == nullptr)
        return 0;
    return attachTexture(obj, tid, unit, {MaterialKey::BY_INDEX, materialIndex, nullptr});
}

int KelvaneEngine::attachTextureToObject(klObject* obj, int tid, int unit, int materialId)
{
    if (!_isStartupOk() || obj == nullptr)
        return 0;
    return attachTexture(obj, tid, unit, {MaterialKey::BY_ID, materialId, nullptr});
}

// A literal 0 as last argument selects the overload by material id, while `nullptr` selects this
// one.
int KelvaneEngine::attachTextureToObject(klObject* obj, int tid, int unit, const char* materialName)
{
    if (!_isStartupOk() || obj == nullptr)
        return 0;
    return attachTexture(obj, tid, unit, {MaterialKey::BY_NAME, 0, materialName});
}

void KelvaneEngine::detachTextureFromObjectByMaterialIndex(
    klObject* obj, int tid, int unit, int materialIndex)
{
    if (_isStartupOk() && obj != nullptr)
        detachTexture(obj, tid, unit, {MaterialKey::BY_INDEX, materialIndex, nullptr});
}

void KelvaneEngine::detachTextureFromObject(klObject* obj, int tid, int unit, int materialId)
{
    if (_isStartupOk() && obj != nullptr)
        detachTexture(obj, tid, unit, {MaterialKey::BY_ID, materialId, nullptr});
}

void KelvaneEngine::detachTextureFromObject(klObject* obj, int tid, int unit, const char* materialName)
{
    if (_isStartupOk() && obj != nullptr)
        detachTexture(obj, tid, unit, {MaterialKey::BY_NAME, 0, materialName});
}

// Models -----------------------------------------------------------------------------------------

namespace {

// Two spellings count, all lower and all upper case. A mixed one such as "Klmdl" is not matched
// and goes to the plugins. A null extension gives false.
bool isKlmdl(const char* extension)
{
    return extension != nullptr
        && (std::strcmp(extension, "klmdl") == 0 || std::strcmp(extension, "KLMDL") == 0);
}

void notSupported(const char* format, const char* extension)
{
    trace()->writeTrace(
        KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER, format, extension != nullptr ? extension : "");
}

// The cast is unchecked, so the factory must produce a `klModel` under this name. The result can
// be null, which both callers test.
klModel* newModel()
{
    return static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL"));
}

} // namespace

// Takes over the model whatever happens: it comes back placed in the scene, or it is deleted and
// null is returned. Callers must not touch their own pointer after a failed load.
klModel* KelvaneEngine::placeModel(klModel* model, int loaded, klScene* scene)
{
    if (loaded != 1) {
        // The model has not been added to any scene yet at this point, so deleting it needs no
        // removal first.
        unregisterAndDelete(model);
        return nullptr;
    }
    if (scene != nullptr) {
        addObject(model, nullptr, scene);
        model->_setSceneId(scene->getSceneId());
    }
    return model;
}

klModel* KelvaneEngine::createModel(
    klScene* scene, const char* fileName, KL_MESH_LOADING_OPTION options, int zipArchive)
{
    if (!_isStartupOk())
        return nullptr;
    klModel* model = newModel();
    if (model == nullptr)
        return nullptr;
    // No file name is a valid request for an empty model and counts as loaded. A name that fails
    // to load makes the whole call return null.
    const int loaded = fileName == nullptr ? 1 : loadModel(model, fileName, options, zipArchive);
    return placeModel(model, loaded, scene);
}

// Unlike `createModel`, a null source is no request for an empty model: `loadModelFromMemory`
// answers 0 to it, and `placeModel` then deletes the new model.
klModel* KelvaneEngine::createModelFromMemory(
    klScene* scene, const void* memory, int size, KL_MESH_LOADING_OPTION options, int zipArchive)
{
    if (!_isStartupOk())
        return nullptr;
    klModel* model = newModel();
    if (model == nullptr)
        return nullptr;
    return placeModel(model, loadModelFromMemory(model, memory, size, options, zipArchive), scene);
}

// Asks the plugin loaders in list order and stops at the first that returns 1. The extension is
// not handed to them; each gets the file name and decides for itself. With two loaders able to
// read a format, the one earlier in the list wins.
int KelvaneEngine::loadModelByPlugins(
    klModel* model, const char* fileName, const char* extension, KL_MESH_LOADING_OPTION options)
{
    // A name without an extension has nothing to choose a loader by.
    if (extension != nullptr)
        for (auto* loader : klListItems<klPluginDataLoader3dInterface>(&m_loaders3d))
            if (loader->load(model, fileName, options) == 1)
                return 1;
    notSupported("KelvaneEngine::loadModel(): File format [%s] not supported.", extension);
    return 0;
}

// Fills a model that the caller owns and leaves it with the caller on failure too. The engine's
// own format goes straight to the model, and its result is final: a file of that kind which fails
// is not offered to the plugins.
int KelvaneEngine::loadModel(
    klModel* model, const char* fileName, KL_MESH_LOADING_OPTION options, int zipArchive)
{
    if (!_isStartupOk() || model == nullptr || fileName == nullptr)
        return 0;
    const char* extension = klGetFilenameExtension(fileName);
    if (isKlmdl(extension)) {
        klChunkManipulator chunk;
        return model->load_klmdl(&chunk, fileName, options, zipArchive);
    }
    return loadModelByPlugins(model, fileName, extension, options);
}

int KelvaneEngine::loadModelFromMemory(
    klModel* model, const void* memory, int size, KL_MESH_LOADING_OPTION options, int zipArchive)
{
    // A negative size has to be refused before the cast below: -1 would turn into the largest
    // `std::size_t` value and pass for an enormous block.
    if (!_isStartupOk() || model == nullptr || memory == nullptr || size < 0)
        return 0;
    klChunkManipulator chunk;
    std::uint32_t payload = 0;
    if (chunk.load(static_cast<const klByte*>(memory), static_cast<std::size_t>(size), &payload) == nullptr) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "KelvaneEngine::loadModelFromMemory(): the block of [%d] bytes holds no complete chunk.", size);
        return 0;
    }
    // The chunk is already filled from memory, so no file name is given.
    return model->load_klmdl(&chunk, nullptr, options, zipArchive);
}

// Chooses the format by extension in the same way as loading, with the same plugin list serving
// both directions. The saving options reach the plugins only; the engine's own format is written
// without them.
int KelvaneEngine::saveModel(klModel* model, const char* fileName, KL_MESH_SAVING_OPTION options)
{
    if (!_isStartupOk() || model == nullptr || fileName == nullptr)
        return 0;
    const char* extension = klGetFilenameExtension(fileName);
    if (isKlmdl(extension)) {
        klChunkManipulator chunk;
        return model->save_klmdl(&chunk, fileName);
    }
    if (extension != nullptr)
        for (auto* saver : klListItems<klPluginDataLoader3dInterface>(&m_loaders3d))
            if (saver->save(model, fileName, options) == 1)
                return 1;
    notSupported("KelvaneEngine::saveModel(): File format [%s] not supported.", extension);
    return 0;
}

void KelvaneEngine::destroyModel(klScene* scene, klModel* model)
{
    (void)scene;
    if (!_isStartupOk() || model == nullptr)
        return;
    // The scene tree refers to objects by pointer, so the model has to leave it before it is
    // deleted. The `scene` argument plays no part: removal goes through the manager without naming
    // a scene.
    klSceneManager::getInstance()->removeObject(model);
    unregisterAndDelete(model);
}

// Surfaces and the octree ------------------------------------------------------------------------

klSurface* KelvaneEngine::createSurface(klScene* scene, int width, int height, int createTexture,
    int pixelFormat, int textureUnit, int useTextureManager)
{
    if (!_isStartupOk())
        return nullptr;
    auto* surface
        = static_cast<klSurface*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_SURFACE"));
    if (surface == nullptr)
        return nullptr;
    // A surface may be made without a scene; it is then initialised all the same, and the caller
    // can add it later.
    if (scene != nullptr)
        addObject(surface, nullptr, scene);
    surface->initialize(width, height, createTexture, pixelFormat, textureUnit, useTextureManager);
    return surface;
}

// The caller's pointer is dead after this call. The same holds for `destroySkybox`, which follows
// the same order.
void KelvaneEngine::destroySurface(klSurface* surface)
{
    if (!_isStartupOk() || surface == nullptr)
        return;
    klSceneManager::getInstance()->removeObject(surface);
    unregisterAndDelete(surface);
}

klSkybox* KelvaneEngine::createSkybox(klScene* scene, klCamera* camera)
{
    if (!_isStartupOk())
        return nullptr;
    auto* skybox = static_cast<klSkybox*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_SKYBOX"));
    if (skybox == nullptr)
        return nullptr;
    // The scene is passed on even when it is null, so that case is left to the scene manager, as
    // in `createOctree`; `createSurface` skips the call instead.
    addObject(skybox, nullptr, scene);
    // `updateCubeMapTexture` replaces this camera for the length of a capture and then sets the
    // skybox to the scene's active camera.
    skybox->setCamera(camera);
    return skybox;
}

void KelvaneEngine::destroySkybox(klSkybox* skybox)
{
    if (!_isStartupOk() || skybox == nullptr)
        return;
    klSceneManager::getInstance()->removeObject(skybox);
    unregisterAndDelete(skybox);
}

klOctree* KelvaneEngine::createOctree(klScene* scene)
{
    if (!_isStartupOk())
        return nullptr;
    auto* octree = static_cast<klOctree*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_OCTREE"));
    if (octree != nullptr)
        addObject(octree, nullptr, scene);
    return octree;
}

// Height and normal maps -------------------------------------------------------------------------

namespace {

constexpr int SOURCE_PIXEL_FORMAT = 1;
constexpr int NO_HW_COMPRESSION = 0;
constexpr int SOURCE_MEMORY_POLICY = 1;
constexpr float NORMAL_MAP_SCALE = 1.0f;

// Normals lie in [-1, 1]; an image holds [0, 1], so each component is moved into that range.
void packNormals(klTextureContext* map)
{
    // Works in place on four floats per pixel and leaves the fourth alone. `m_size` therefore has
    // to be a count of pixels, not of floats. A normal of (0, 0, 1) becomes (0.5, 0.5, 1), and a
    // component of -1 becomes 0.
    float* pixel = map->m_pRgbaFloatPixmap;
    for (int i = 0; i < map->m_size; ++i, pixel += 4)
        for (int c = 0; c < 3; ++c)
            pixel[c] = pixel[c] * 0.5f + 0.5f;
}

// A texture of the manager made from `map`, which is then freed.
klTexture* textureFromMap(klTextureContext* map)
{
    // Null passes through, so the result of a map-making call can be handed in directly and tested
    // once, after the conversion. The map is freed even when the manager returns no texture.
    if (map == nullptr)
        return nullptr;
    klTexture* texture = klTextureManager::getInstance()->createTexture(map);
    KL_TRACKED_DELETE(map);
    return texture;
}

// A null file name means that this map is not wanted on disk.
void saveMap(klTexture* map, const char* fileName)
{
    if (fileName != nullptr)
        klTextureManager::getInstance()->saveTexture(map, fileName);
}

} // namespace

// Works as a chain: image, height map, normal map. Each step needs the one before, so a failure
// ends the call, but a height map saved earlier stays on disk. Either output name may be null; the
// normal map is computed from the height texture even if that one is not saved.
void KelvaneEngine::createHeightAndNormalMapFromImage(
    const char* imageFile, const char* heightMapFile, const char* normalMapFile)
{
    if (!_isStartupOk() || imageFile == nullptr)
        return;
    klTextureManager* textures = klTextureManager::getInstance();
    klTexture* source
        = textures->createTexture(imageFile, SOURCE_PIXEL_FORMAT, NO_HW_COMPRESSION, SOURCE_MEMORY_POLICY);
    if (source == nullptr)
        return;
    klTexture* height = textureFromMap(source->createHeightMap());
    if (height == nullptr)
        return;
    saveMap(height, heightMapFile);
    klTextureContext* normals = height->createNormalMap(NORMAL_MAP_SCALE);
    if (normals == nullptr)
        return;
    // Must run before `textureFromMap`, which builds the texture from these values and frees them.
    packNormals(normals);
    klTexture* normal = textureFromMap(normals);
    if (normal != nullptr)
        saveMap(normal, normalMapFile);
}

// Cube-map captures -------------------------------------------------------------------------------

namespace {

constexpr int ALL_PHASES = 15;
constexpr const char* CAPTURE_CAMERA_NAME = "updateCubeMapTexture_Camera";

} // namespace

// Renders the scene once for each cube face from `position` and copies each picture into the cube
// map. All early returns lie before the first change to the scene, so they leave nothing to
// restore; an exit added further down would have to put back the object, the skybox and the active
// camera.
void KelvaneEngine::updateCubeMapTexture(klScene* scene, klTexture* cubeMap, klVector4* position,
    klObject* object, int textureUnit, klSkybox* skybox)
{
    if (cubeMap == nullptr || position == nullptr || scene == nullptr)
        return;
    // Needed twice: its frustum decides whether the update is worth doing, and it becomes the
    // active camera again at the end.
    klCamera* previous = scene->getActiveCamera();
    if (previous == nullptr)
        return;
    klCamera* capture = klCubeMapCaptureCamera(m_cubeMapCameraId, CAPTURE_CAMERA_NAME);
    if (capture == nullptr)
        return;
    // Without an object there is nothing whose visibility could skip the update.
    if (object != nullptr && previous->isObjectInFrustum(object) == 0)
        return;
    klTextureContext* ctx = cubeMap->getContext();
    klStartCubeMapCapture(*capture, *ctx);
    // A cube map has faces that look straight up and straight down, which a limit on the pitch
    // would keep the camera from reaching.
    capture->setLimitPitchAngleState(0);
    scene->setActiveCamera(capture);
    // The object is hidden during the capture, since a view taken from its own place would
    // otherwise be blocked by its geometry.
    if (object != nullptr)
        object->setRenderState(0);
    if (skybox != nullptr)
        skybox->setCamera(capture);
    klRenderingCore* core = klRenderingCore::getInstance();
    for (int face = 0; face < KL_CUBE_MAP_FACES; ++face) {
        const klCubeMapFace& f = klCubeMapFaces()[face];
        // The target is one direction step away from the eye: from (2, 0, 5) a face along (1, 0,
        // 0) looks at (3, 0, 5). Target and up vector are local copies, so the shared face table
        // is not handed out by address.
        klVector4 lookAt = *position + f.direction;
        klVector4 up = f.up;
        capture->setViewParams(position, &lookAt, &up);
        if (core != nullptr) {
            // All faces are drawn into the same buffers, so colour and depth of the previous face
            // have to go first.
            core->_clearColorBuffer(0, 0, 0, 1.0f);
            core->_clearDepthBuffer(1.0f);
        }
        klSceneManager::getInstance()->_renderSceneHierarchy(scene, ALL_PHASES);
        if (core != nullptr) {
            core->_resetTexturingUnits();
            core->_bindTexture(ctx, textureUnit);
            core->_loadTextureCubeMap(ctx);
            // `_renderToTexture` takes no face argument; the number travels in the context and has
            // to be set before that call.
            ctx->m_cubeMapFace = face;
            core->_renderToTexture(ctx, textureUnit);
        }
    }
    if (object != nullptr)
        object->setRenderState(1);
    if (skybox != nullptr)
        skybox->setCamera(previous);
    scene->setActiveCamera(previous);
}
