#pragma once

#include <kelvane/engine/core/kl_rendering_core_context.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/scene/kl_object_watch.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/mesh/kl_mesh_picking.h>

#include <cstdint>
#include <vector>

class klCamera;
class klChunkManipulator;
class klGizmo;
class klLight;
class klObject;
class klPlane;
class klRenderState;
class klScenePostProcessingObjectInterface;
class klSkybox;
class klSurface;
class klTexture;
class klVector4;
class klWindowRenderingContext;

/// Bits of a scene's flag word.
inline constexpr std::uint32_t KL_SCENE_FLAG_CLEAR_COLOR = 1u << 1;
inline constexpr std::uint32_t KL_SCENE_FLAG_CLEAR_DEPTH = 1u << 2;
inline constexpr std::uint32_t KL_SCENE_FLAG_CLEAR_STENCIL = 1u << 3;
inline constexpr std::uint32_t KL_SCENE_FLAG_ROOT_CHILDREN_DESTRUCTION = 1u << 5;
inline constexpr std::uint32_t KL_SCENE_FLAG_PREPARE_FRAME_RENDERING = 1u << 6;

/// Scene types of `setType`.
inline constexpr int KL_SCENE_TYPE_MAIN = 1;
inline constexpr int KL_SCENE_TYPE_SUB = 2;
/// Render targets of `setRenderTarget`.
inline constexpr int KL_SCENE_RENDER_TARGET_WINDOW = 1;
inline constexpr int KL_SCENE_RENDER_TARGET_TEXTURE = 2;
/// Fog modes of `setFogParameters`; a new scene uses KL_SCENE_FOG_MODE_DEFAULT.
inline constexpr int KL_SCENE_FOG_MODE_DEFAULT = 3;

/// Sizes of the fixed text fields and tables.
inline constexpr int KL_SCENE_NAME_SIZE = 128;
inline constexpr int KL_SCENE_COMMENT_SIZE = 512;
inline constexpr int KL_SCENE_DEBUG_PREFIX_SIZE = 256;
inline constexpr int KL_SCENE_MAX_CAMERAS = 32;
/// Distances at or beyond this are no hit for `doPicking`.
inline constexpr float KL_SCENE_NO_HIT_DISTANCE = 1.0e13f;

/// One drawable world: an object tree under a root gizmo, the lights and cameras registered in
/// it and its active camera, background, ambient light and fog, its own buffer clears, the
/// window context it is drawn into (or a texture it renders into), its sub-scenes, its
/// post-processing objects and callbacks, and the optional ground plane and background image.
///
/// Ownership. The scene owns its root object and, through it (while the root's
/// children-destruction state is 1, the default), every object left in the tree when it is
/// destroyed; it owns the ground plane and the background image it made, and the sub-scenes made
/// by its own `createSubScene`. Lights and cameras belong to their managers: the scene lists
/// them, and `destroy()` destroys them through their managers. A light or camera destroyed
/// through its manager meanwhile is gone from the scene: off the lights list, out of its camera
/// slot, and no longer the active camera. Window context, target texture, post-processing
/// objects, render state, active light object, user data and sub-scenes added by `addSubScene`
/// are not owned.
///
/// A scene without an active camera draws nothing: `getActiveCamera()` is then NULL, and the
/// operations that need a camera (frustum test, render to texture, picking rays, screen
/// coordinates) do nothing or report nothing.
///
/// A destroyed scene leaves its parent's sub-scene list, and its sub-scenes lose it as parent.
/// Host thread only.
class KL_API klScene {
public:
    using ObjectCallback = void (*)(klObject* object, void* user);
    using Callback = void (*)(void* user);

    /// The defaults; no root object until `create()`.
    klScene();
    /// `destroy()`, then the members go.
    ~klScene();
    klScene(const klScene&) = delete;
    klScene& operator=(const klScene&) = delete;

    /// Makes the root object ("klSceneRootObject_<fresh id>"), empties the camera slots and sets
    /// the clear colour, fog, comment and ambient colour back to their defaults. A scene that has
    /// a root keeps it, with its tree.
    void create();
    /// Destroys the post-processing list (not its objects), the lights and cameras (through their
    /// managers), the ground plane, the background image, the own sub-scenes and the root object
    /// with the tree below it. Safe to call twice; a destroyed scene can be `create()`d again.
    void destroy();
    /// No scene file format exists: both do nothing.
    void exportChunk(klChunkManipulator* chunk, const char* fileName);
    void importChunk(klChunkManipulator* chunk, const char* fileName);

    // Settings.
    void setActiveState(int state) { m_active = state; }
    int getActiveState() const { return m_active; }
    /// KL_SCENE_TYPE_MAIN or KL_SCENE_TYPE_SUB.
    void setType(int type) { m_type = type; }
    int getType() const { return m_type; }
    /// NULL is ignored; at most 127 characters are kept.
    void setName(const char* name);
    const char* getName() const { return m_name; }
    int getSceneId() const { return m_sceneId; }
    /// The scene manager sets it; a new id comes with `createSubScene`.
    void _setSceneId(int id) { m_sceneId = id; }
    /// Higher is drawn first among a scene and its sub-scenes.
    void setRenderingPriorityLevel(int level) { m_renderingPriority = level; }
    int getRenderingPriorityLevel() const { return m_renderingPriority; }
    /// Not owned; NULL for none.
    void setWindowRenderingContext(klWindowRenderingContext* wrc) { m_pWindowRenderingContext = wrc; }
    klWindowRenderingContext* getWindowRenderingContext() const { return m_pWindowRenderingContext; }
    /// Not owned; NULL for a scene of its own.
    void setParentScene(klScene* parent) { m_pParentScene = parent; }
    klScene* getParentScene() const { return m_pParentScene; }
    void setUserData(void* data) { m_pUserData = data; }
    void* getUserData() const { return m_pUserData; }
    /// 1: the scene's engine begins and ends the frame and runs the scene's own clears.
    void setPrepareFrameRenderingState(int state) { setFlag(KL_SCENE_FLAG_PREPARE_FRAME_RENDERING, state); }
    int getPrepareFrameRenderingState() const { return getFlag(KL_SCENE_FLAG_PREPARE_FRAME_RENDERING); }
    /// Which buffers a main scene drawn as a whole frame clears when it is initialized.
    void setClearColorBufferState(int state) { setFlag(KL_SCENE_FLAG_CLEAR_COLOR, state); }
    void setClearDepthBufferState(int state) { setFlag(KL_SCENE_FLAG_CLEAR_DEPTH, state); }
    void setClearStencilBufferState(int state) { setFlag(KL_SCENE_FLAG_CLEAR_STENCIL, state); }
    int getClearColorBufferState() const { return getFlag(KL_SCENE_FLAG_CLEAR_COLOR); }
    int getClearDepthBufferState() const { return getFlag(KL_SCENE_FLAG_CLEAR_DEPTH); }
    int getClearStencilBufferState() const { return getFlag(KL_SCENE_FLAG_CLEAR_STENCIL); }
    void resetColorBufferAtSceneInitialization(int state) { setClearColorBufferState(state); }
    void resetDepthBufferAtSceneInitialization(int state) { setClearDepthBufferState(state); }
    void resetStencilBufferAtSceneInitialization(int state) { setClearStencilBufferState(state); }
    /// The clear values only; whether a buffer is cleared is the state above. The clear colour
    /// is also the background colour.
    void clearColorBuffer(float r, float g, float b, float a) { m_clearColor.set(r, g, b, a); }
    void setBackgroundColor(float r, float g, float b, float a) { m_clearColor.set(r, g, b, a); }
    void clearDepthBuffer(float depth) { m_clearDepth = depth; }
    void clearStencilBuffer(unsigned char stencil) { m_clearStencil = stencil; }
    const klRGBAFloatColor* getClearColor() const { return &m_clearColor; }
    float getClearDepth() const { return m_clearDepth; }
    unsigned char getClearStencil() const { return m_clearStencil; }
    void setGlobalAmbientLightColor(float r, float g, float b, float a) { m_ambientColor.set(r, g, b, a); }
    const klRGBAFloatColor* getGlobalAmbientLightColor() const { return &m_ambientColor; }
    /// 1 switches fog on.
    void setFogState(int state) { m_fogState = state; }
    int getFogState() const { return m_fogState; }
    /// A NULL colour keeps the fog colour.
    void setFogParameters(const klRGBAFloatColor* color, int mode, float start, float end, float density);
    int getFogMode() const { return m_fogMode; }
    float getFogStart() const { return m_fogStart; }
    float getFogEnd() const { return m_fogEnd; }
    float getFogDensity() const { return m_fogDensity; }
    klRGBAFloatColor* getFogColor() { return &m_fogColor; }
    /// 1 lets `isObjectInCameraFrustum` test against the active camera.
    void doCameraFrustumCullingTest(int state) { m_frustumTest = state; }
    int getCameraFrustumCullingTestState() const { return m_frustumTest; }
    /// KL_SCENE_RENDER_TARGET_WINDOW or KL_SCENE_RENDER_TARGET_TEXTURE.
    void setRenderTarget(int target) { m_renderTarget = target; }
    int getRenderTarget() const { return m_renderTarget; }
    /// The texture manager's texture of that id becomes the target texture; NULL when unknown.
    void setTextureRenderTarget(int textureId);
    klTexture* getTargetTexture() const { return m_pTargetTexture; }
    /// NULL is ignored; the first call takes a 512-byte tracked-heap buffer; text is cut to 511.
    void setComment(const char* comment);
    /// NULL before the first `setComment`.
    const char* getComment() const { return m_pComment; }
    /// `cb(arg)` before the scene is drawn (`_preProcessing`) and after it (`_postProcessing`);
    /// NULL for none.
    void setPreProcessingCallback(Callback cb, void* arg);
    void setPostProcessingCallback(Callback cb, void* arg);
    void _preProcessing();
    void _postProcessing();
    /// The render-state override of the current pass; not owned, NULL for none.
    void setCurrentRenderState(klRenderState* state) { m_pCurrentRenderState = state; }
    klRenderState* getCurrentRenderState() const { return m_pCurrentRenderState; }
    /// The light of per-pixel lighting and shadow passes; not owned, NULL for none.
    void setActiveLightObject(klObject* light) { m_pActiveLightObject = light; }
    klObject* getActiveLightObject() const { return m_pActiveLightObject; }
    /// Copies `*context` into the scene's record. NULL does nothing.
    void _setRenderingCoreContext(const klRenderingCoreContext* context);
    klRenderingCoreContext* _getRenderingCoreContext() { return &m_renderingCoreContext; }
    void _incFramesCounter() { ++m_framesCounter; }
    /// Frames finalized.
    int getFramesCounter() const { return m_framesCounter; }
    /// 1 until the first frame is finalized.
    int _isFirstRendering() const { return m_framesCounter == 0 ? 1 : 0; }
    /// Also the root's children-destruction state: 1 lets `destroy()` delete what is left in the
    /// tree, 0 lets those objects outlive the scene without a parent.
    void setRootObjectChildrenDestructionState(int state);

    // The object tree.
    /// NULL before `create()` and after `destroy()`.
    klGizmo* getRootObject() const { return m_pRootObject; }
    /// Direct children of the root (0 without a root).
    int getNumberOfObjects() const;
    /// The n-th direct child of the root, from 0; NULL past the end.
    klObject* getObjectByIndex(int index) const;
    /// The first child of the root with that id or name (128 characters); with recursive 1 each
    /// child's subtree is searched before the next child. NULL when none.
    klObject* getObject(int objectId, int recursive) const;
    klObject* getObject(const char* name, int recursive) const;
    /// `node` and all its descendants, each listing counted; 0 for NULL.
    int getNumberOfNodesInObjectTree(klObject* node) const;
    /// `cb(object, user)` for every descendant of the root in pre-order (the root itself is not
    /// visited); nothing for NULL.
    void walkThroughSceneTree(ObjectCallback cb, void* user);
    /// Takes off the root's own list every direct child that is also held deeper in the tree
    /// under another parent (its parent is not the root), with a log line for each. Lists below
    /// the root are left alone.
    void checkRootObjectChildrenListIntegrity();
    /// Logs `node` (the root for NULL) and its subtree, each line prefixed by two '-' a level.
    void renderDebugTree(klObject* node, int depth);
    /// 1 when `object` or the scene does not test frustum culling; otherwise the active camera's
    /// frustum test. 0 without an active camera.
    int isObjectInCameraFrustum(klObject* object);

    // Lights and cameras, by object id. The objects live in their managers.
    /// The light becomes a child of the root and is listed. 0 when the light manager has none,
    /// or before `create()`.
    int addLight(int objectId);
    /// The first listed light with that id leaves the root and the list; 0 when none.
    int removeLight(int objectId);
    /// Pushes every listed active light to the rendering core.
    void enableAllLights();
    /// Takes every listed light off the rendering core.
    void disableAllLights();
    /// Registers the camera in the first free slot (an id may be registered twice) and makes it
    /// a child of the root. 0 when the camera manager has none, all 32 slots are used, or before
    /// `create()`.
    int addCamera(int objectId);
    /// Frees the slot holding the id and takes the camera off the root; 0 when no slot holds it.
    int removeCamera(int objectId);
    /// The camera becomes the active camera and every other registered one inactive. Nothing
    /// for NULL or a camera the manager does not hold.
    void setActiveCamera(klCamera* camera);
    void setActiveCamera(int objectId);
    /// NULL when none, or when it was destroyed.
    klCamera* getActiveCamera() const;
    /// Registered cameras still held by the camera manager.
    int getNumberOfCameras();

    // Sub-scenes and post-processing.
    /// A new sub-scene, owned by this scene: this scene as parent, type 2, a fresh scene id, this
    /// scene's window context and `priority`, appended to the sub-scene list. It is not known to
    /// the scene manager, so it has no rendering engine of its own.
    klScene* createSubScene(int priority);
    /// Appends or removes (the first entry holding it); nothing is made or deleted.
    void addSubScene(klScene* scene);
    void removeSubScene(klScene* scene);
    /// `klScene*` entries, in the order added.
    const klLinkedList& getSubScenes() const { return m_subScenes; }
    /// Appends (not owned) and sets the use state to 1.
    void addPostProcessingObject(klScenePostProcessingObjectInterface* object);
    /// Removes the first match by pointer, plug-in name (128 characters) or id; an emptied list
    /// sets the use state to 0.
    void removePostProcessingObject(klScenePostProcessingObjectInterface* object);
    void removePostProcessingObject(const char* pluginName);
    void removePostProcessingObject(int id);
    int getPostProcessingObjectsUseState() const { return m_postProcessingUseState; }
    void setPostProcessingObjectsUseState(int state) { m_postProcessingUseState = state; }
    /// `klScenePostProcessingObjectInterface*` entries, in the order added.
    const klLinkedList& getPostProcessingObjects() const { return m_postProcessingObjects; }

    // Built-in objects.
    /// The ground plane, made when there is none: an inactive 400 x 400 plane under the root
    /// named "SceneGroundPlane", drawn as a grey wireframe, unlit and untextured.
    klPlane* createGroundPlane();
    void showGroundPlane();
    void hideGroundPlane();
    klPlane* getGroundPlane();
    /// Wireframe colour (r, g, b, 1); makes the plane when needed.
    void setGroundPlaneColor(float r, float g, float b);
    /// The scene's skybox; NULL for none, and once it was deleted elsewhere.
    klSkybox* getSkybox() const;
    /// Makes the skybox when there is none (under the root, following the active camera); when
    /// all six image files are named (back, front, bottom, top, left, right), loads them into
    /// faces 1 to 6.
    void createSkybox(const char* back, const char* front, const char* bottom, const char* top,
        const char* left, const char* right);
    /// With a skybox, loads each face whose name is not NULL (a face keeps its first texture).
    void updateSkybox(const char* back, const char* front, const char* bottom, const char* top,
        const char* left, const char* right);
    void showSkybox();
    void hideSkybox();
    /// The scene's skybox becomes `skybox` (NULL: none), which is put under the root and follows
    /// the active camera; a previous one is taken off the root but not deleted.
    void setSkybox(klSkybox* skybox);
    /// Takes the skybox off the root and deletes it.
    void destroySkybox();
    /// Makes the background image when there is none (a surface under the root with a material
    /// of its own), then sizes it and shows texture `textureId` on it (texturing off when the
    /// texture manager does not know the id).
    void createBkgImage(int width, int height, int textureId);
    void showBkgImage();
    void hideBkgImage();
    void destroyBkgImage();
    /// NULL for none.
    klSurface* getBkgImage() const { return m_pBkgImage; }

    // Render to texture. Both do nothing without a target texture or an active camera.
    /// Gives the active camera a viewport the size of the target texture, saving its own.
    void _prepareRenderToTexture();
    /// Copies the frame buffer into the target texture and gives the camera its viewport back.
    void _finalizeRenderToTexture();

    // Picking and projection. All need an active camera: without one they report nothing.
    /// The world-space ray through window pixel (x, y), y growing downwards: origin at the
    /// camera, unit direction. Leaves the outputs alone without an active camera.
    void getRayOriginAndDirection(int x, int y, klVector4* origin, klVector4* direction);
    void getRayOriginAndDirection(int x, int y, klMeshPicking* record);
    /// The nearest hit, below 1e13, among the pickable, active, renderable meshes under `start`
    /// (the root for NULL) is copied into `record`; a record with no hit keeps what it held.
    /// 1 when the record's picked object is not NULL. `list` is not read.
    int doPicking(klMeshPicking* record, klObject* start, klLinkedList* list);
    /// Window coordinates of `object`'s absolute position moved by (dx, dy, dz); x mirrored.
    /// Leaves x and y alone without an active camera.
    void computeObjectScreenCoords(klObject* object, int* x, int* y, float dx, float dy, float dz);

private:
    int getFlag(std::uint32_t bit) const { return (m_flags & bit) != 0 ? 1 : 0; }
    void setFlag(std::uint32_t bit, int state);
    void setDefaults();
    void makeWatches();
    void forgetDestroyedCameras();
    void renderDebugNode(klObject* node, int depth);
    void destroyLights();
    void destroyCameras();
    void destroyGroundPlane();
    void destroyOwnSubScenes();
    void leaveSceneHierarchy();
    void removePostProcessingEntry(klLinkedListNode* node);
    void destroyRootObject();

    std::uint32_t m_flags = 0;
    int m_active = 1;
    klGizmo* m_pRootObject = nullptr;
    // The active camera is the one listing of this watch: destroying the camera takes it off.
    klTrackedPtr<klObjectWatch> m_activeCamera;
    int m_frustumTest = 1;
    int m_sceneId;
    klRGBAFloatColor m_ambientColor {0.2f, 0.2f, 0.2f, 1.0f};
    int m_fogState = 0;
    int m_fogMode = KL_SCENE_FOG_MODE_DEFAULT;
    float m_fogStart = 0.0f;
    float m_fogEnd = 1.0f;
    float m_fogDensity = 0.002f;
    klRGBAFloatColor m_fogColor {0.0f, 0.0f, 0.0f, 1.0f};
    char m_name[KL_SCENE_NAME_SIZE] = {};
    int m_type = KL_SCENE_TYPE_MAIN;
    int m_renderingPriority = 0;
    klWindowRenderingContext* m_pWindowRenderingContext = nullptr;
    klLinkedList m_subScenes;
    klScene* m_pParentScene = nullptr;
    klLinkedList m_postProcessingObjects;
    int m_postProcessingUseState = 0;
    klPlane* m_pGroundPlane = nullptr;
    klRGBAFloatColor m_groundPlaneColor {1.0f, 1.0f, 1.0f, 1.0f};
    klTrackedPtr<klObjectWatch> m_skybox;
    /// `skybox` becomes the scene's, under the root, following the active camera.
    void adoptSkybox(klSkybox* skybox);
    klSurface* m_pBkgImage = nullptr;
    klRGBAFloatColor m_clearColor {0.0f, 0.0f, 0.0f, 1.0f};
    float m_clearDepth = 1.0f;
    unsigned char m_clearStencil = 0;
    void* m_pUserData = nullptr;
    klRenderingCoreContext m_renderingCoreContext;
    int m_renderTarget = KL_SCENE_RENDER_TARGET_WINDOW;
    klTexture* m_pTargetTexture = nullptr;
    char m_debugPrefix[KL_SCENE_DEBUG_PREFIX_SIZE] = {};
    int m_framesCounter = 0;
    // The lights list, as the listings of this watch: destroying a light takes it off.
    klTrackedPtr<klObjectWatch> m_lights;
    std::vector<klMeshPicking> m_pickingResults;
    int m_cameraIds[KL_SCENE_MAX_CAMERAS];
    int m_numberOfCameras = 0;
    klViewport m_savedViewport;
    klViewport m_textureViewport;
    char* m_pComment = nullptr;
    Callback m_preProcessingCallback = nullptr;
    void* m_pPreProcessingArgument = nullptr;
    Callback m_postProcessingCallback = nullptr;
    void* m_pPostProcessingArgument = nullptr;
    klRenderState* m_pCurrentRenderState = nullptr;
    klObject* m_pActiveLightObject = nullptr;
    // Sub-scenes made by `createSubScene`, which this scene deletes.
    std::vector<klScene*> m_ownSubScenes;
};
