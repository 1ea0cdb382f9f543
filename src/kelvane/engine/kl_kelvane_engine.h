#pragma once

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/mesh/kl_mesh_options.h>

#include <cstdint>
#include <functional>

class klCamera;
class klEntityCreator;
class klLight;
class klMesh;
class klMirror;
class klModel;
class klObject;
class klOctree;
class klProjector;
class klRenderingCoreNULL;
class klRenderingEngine;
class klScene;
class klSkybox;
class klSurface;
class klTexture;
class klViewport;
class klWindowRenderingContext;

/// The kernel's version, as the facade reports it and signs with.
inline constexpr double KL_KERNEL_VERSION = 2.66;

/// Rendering-core types that `KelvaneEngine::startup` understands: 1 asks for the OpenGL core
/// plug-in; any other value gives the built-in NULL core.
inline constexpr int KL_RENDERING_CORE_TYPE_OPENGL = 1;

/// The name under which the OpenGL rendering-core plug-in is found among the loaded plug-ins.
inline constexpr const char* KL_OPENGL_RENDERING_CORE_PLUGIN_NAME = "klPluginRenderingCoreOpenGL";

/// The one object through which a host drives the kernel: it starts and stops every manager in
/// a fixed order, loads the plug-ins of a plug-in folder, chooses the rendering core (the OpenGL
/// core plug-in, or the built-in NULL core) and starts it on request, keeps the engine-wide
/// settings and owns the entity creators. Host thread only; nothing is locked.
///
/// A run lasts from a `startup` to the next `shutdown` (or the next `startup`, which shuts the
/// previous run down first). A process that ends during a run is shut down at exit, before any
/// manager the run used is destroyed, whatever order they were built in. After `shutdown`
/// nothing refers to a released plug-in or core: the current core (`klRenderingCore::getInstance`
/// and `g_pRenderingCore`) is NULL, and the next run starts as the first did.
class KL_API KelvaneEngine {
public:
    /// Built on first use, which starts the trace log; destroyed at process exit.
    static KelvaneEngine* getInstance();

    KelvaneEngine(const KelvaneEngine&) = delete;
    KelvaneEngine& operator=(const KelvaneEngine&) = delete;

    /// Starts a run: the managers, then, for a non-empty `pluginFolder` (NULL and "" name none),
    /// every plug-in library under it. With no plug-in loaded from the folder the NULL core
    /// becomes current; otherwise `coreType` `KL_RENDERING_CORE_TYPE_OPENGL` chooses the plug-in
    /// named `KL_OPENGL_RENDERING_CORE_PLUGIN_NAME` (the NULL core, with a warning, when it is
    /// missing) and any other type the NULL core; the plug-ins of types 4, 3 (handed to the
    /// texture manager as its 2D loaders), 2 and 11 are then started. Without a folder no core is
    /// current and none can be started. The clear requests are switched off, the clear values
    /// reset and the entity creators registered. Returns 1.
    int startup(int coreType, const char* pluginFolder);
    /// Ends the run: the entity creators, every manager's contents (every texture, whatever its
    /// reference count), the started core, every plug-in and the NULL core go, and the memory
    /// leaks are reported (at the debug trace level). Nothing happens outside a run. Throws
    /// `klException` with `KL_EXCEPTION_RENDERING_CORE_MISSING`, leaving the rest of the run
    /// in place, when the started core was unloaded by the host; a second call then ends the run.
    void shutdown();

    /// Runs `startup()` of the current core, once a run. 1 when it succeeded; 0 outside a run,
    /// when no core is current, when the core is started already or when its `startup()` fails
    /// (the core then stays unstarted). Only this starts a core; `g_pRenderingCore` then names it.
    int createRenderingCore();

    /// Registers a window context for `window` (not owned) made by the facade, with depth 24
    /// and stencil 8 bits, or with the bits given, and has the core set it up. The context's id,
    /// or -1 outside a run, without a rendering core, or when the core cannot set it up (nothing
    /// is registered then).
    int createWindowRenderingContext(int width, int height, int colorBits, void* window);
    int createWindowRenderingContext(
        void* window, int width, int height, int colorBits, int depthBits, int stencilBits);
    /// Registers the host's own record, which stays the host's: it is released in the core but
    /// never freed by the facade. Its id, or -1 as above and for NULL.
    int createWindowRenderingContext(klWindowRenderingContext* wrc);
    /// The registered context with that id; NULL when none or outside a run.
    klWindowRenderingContext* getWRC(int id);
    /// Releases a registered context in the core, frees it when the facade made it, and unlists
    /// it; it is then no longer the current context nor any scene's. Nothing for one not listed.
    void destroyWindowRenderingContext(klWindowRenderingContext* wrc);
    void destroyWindowRenderingContext(int id);
    /// Every registered context, as above (run by shutdown, before the core stops).
    void _destroyAllWindowRenderingContexts();

    /// A whole frame of `scene` and its sub-scenes: its context made current when it changed,
    /// vertical sync and antialiasing applied, all four phases, and the frame presented (or
    /// copied into the scene's target texture). NULL renders every listed scene so, without the
    /// vertical-sync and antialiasing settings. Either way the elapsed time advances once more.
    void renderFrame(klScene* scene);
    /// Begins a split frame: the context made current (when several are in use and it changed),
    /// vertical sync and antialiasing, the frame begin and the pending one-shot clears.
    void prepareFrameRendering(klWindowRenderingContext* wrc);
    /// Runs `phases` (KL_SCENE_PHASE_* bits) of an active scene and its sub-scenes inside a split
    /// frame, without the frame's begin and end or the scene's own clears. Nothing for NULL or an
    /// inactive scene.
    void renderScene(klScene* scene, int phases);
    /// Ends a split frame, presents `wrc` when given and advances the elapsed time.
    void finalizeFrameRendering(klWindowRenderingContext* wrc);

    /// The frustum switch of the scene manager's default engine (`state` 1 tests objects).
    void setFrustumCullingTestState(int state);
    /// The scene manager's count of objects rendered.
    int getNumberOfObjectsRendered();

    /// "Kelvane Engine - Kernel version:[2.66] - Building date:[...] - Building time:[...] - ..."
    const char* getKLStringFullSignature() const;
    float getKLFloatKernelVersion() const;

    /// The trace log's writing state (1 on, 0 off) and the highest level it writes.
    void setTraceWritingState(int state);
    void setTraceWritingLevel(int level);

    /// Bit 0 of `state` turns vertical sync or full-scene antialiasing on or off for the frame
    /// entry points; `scene` is not used.
    void setVerticalSyncState(int state, klScene* scene);
    void setFSAAState(int state, klScene* scene);
    /// Whether several window contexts are in use (default 1): bit 0 of `state`.
    void setUseMultipleWRCState(int state);
    int getUseMultipleWRCState() const;

    /// One-shot clear requests (bit 0 of `state`), served and switched off by the next frame.
    void setClearColorBufferState(int state);
    int getClearColorBufferState() const;
    void setClearDepthBufferState(int state);
    int getClearDepthBufferState() const;
    void setClearStencilBufferState(int state);
    int getClearStencilBufferState() const;
    /// The values those clears use; nothing is cleared here.
    void clearColorBuffer(float r, float g, float b, float a);
    void clearDepthBuffer(float depth);
    void clearStencilBuffer(unsigned char value);

    /// Milliseconds of the frame clock (`klGetMilliseconds`).
    std::uint32_t getElapsedTime();
    /// The number of calls in the last completed window of at least one second (0 during the
    /// first); meant to be called once a frame.
    float getFPS();

    // Object services. Unless said otherwise each needs a run: outside one it logs the start-up
    // reminder and does nothing, returning NULL or 0. A NULL argument that an operation needs
    // gives the same result without a line.

    /// A new scene of the scene manager, drawn into `wrc` with `engine` (NULL: the manager's
    /// default engine), of the main-scene type and made the manager's current scene.
    klScene* createScene(klWindowRenderingContext* wrc, klRenderingEngine* engine);

    /// No run needed; nothing for a NULL scene.
    void setSceneBackgroundColor(klScene* scene, float r, float g, float b, float a);
    /// No run needed; nothing for a NULL scene. Alpha is 1.
    void setGlobalAmbientLight(klScene* scene, float r, float g, float b);

    /// A camera of the camera manager (which owns it) with the perspective projection given
    /// (`fov` in degrees). With a scene it is listed there and made the active camera when
    /// `active` is 1, else it is marked inactive; without one it is returned as made.
    klCamera* createPerspectiveCamera(klVector4* position, klVector4* lookAt, klVector4* up, float fov,
        float aspect, float nearDistance, float farDistance, klViewport* viewport, klScene* scene,
        int active);
    /// A camera named `name`, without a projection; listed and activated as above.
    klCamera* createPerspectiveCamera(klScene* scene, const char* name, int active);
    /// As the perspective camera, with an orthographic projection; needs a scene (NULL without
    /// one, and no camera is made).
    klCamera* createOrthographicCamera(klVector4* position, klVector4* lookAt, klVector4* up, float left,
        float right, float bottom, float top, float nearDistance, float farDistance, klViewport* viewport,
        klScene* scene, int active);

    /// A light of the light manager (which owns it), listed in `scene` when one is given.
    klLight* createLight(klScene* scene, const char* name);
    /// Unlists the light from `scene` when given, then destroys it through its manager.
    void destroyLight(klLight* light, klScene* scene);

    /// Puts `obj` under `parent`, or under the root of `scene` (NULL: the current scene).
    void addObject(klObject* obj, klObject* parent, klScene* scene);
    /// Takes `obj` out of its scene (or off the root of `scene` when given); it is not destroyed.
    void removeObject(klObject* obj, klScene* scene);

    /// Puts texture `tid` of the texture manager on `unit` of one material of the object's shader
    /// (by index, id or name) and counts one more reference to it. 1 when attached; 0 when that
    /// unit holds `tid` already (silently), or, with a line at the detailed-debug level, when the
    /// texture or the material is unknown; nothing changes then. The unit's previous texture keeps its count.
    int attachTextureToObjectByMaterialIndex(klObject* obj, int tid, int unit, int materialIndex);
    int attachTextureToObject(klObject* obj, int tid, int unit, int materialId);
    int attachTextureToObject(klObject* obj, int tid, int unit, const char* materialName);
    /// Empties `unit` of the material, whatever it held, and counts one reference less to
    /// texture `tid`. An unknown material or texture is only reported, at the detailed-debug level.
    void detachTextureFromObjectByMaterialIndex(klObject* obj, int tid, int unit, int materialIndex);
    void detachTextureFromObject(klObject* obj, int tid, int unit, int materialId);
    void detachTextureFromObject(klObject* obj, int tid, int unit, const char* materialName);

    /// A new model (tracked; the scene owns it once added) loaded from `fileName` when one is
    /// given (see `loadModel`) and put into `scene` when one is given. NULL when the load failed:
    /// the model made is deleted then.
    klModel* createModel(
        klScene* scene, const char* fileName, KL_MESH_LOADING_OPTION options, int zipArchive);
    /// The same, loaded from the framed klmdl block of `size` bytes at `memory`.
    klModel* createModelFromMemory(
        klScene* scene, const void* memory, int size, KL_MESH_LOADING_OPTION options, int zipArchive);
    /// Loads `model` from a file: ".klmdl" or ".KLMDL" (no other spelling) through the model's own
    /// reader, from zip archive `zipArchive` when it is not 0; any other extension through the
    /// engine's 3D loader plug-ins in turn, until one takes it (the archive is not theirs).
    /// Returns what the reader or the taking plug-in returned: 1 loaded; 0 when the file is missing or
    /// damaged (the reader's line says why) or when no loader takes the extension, a name without one
    /// included (logged as "not supported").
    int loadModel(klModel* model, const char* fileName, KL_MESH_LOADING_OPTION options, int zipArchive);
    /// Loads `model` from a framed klmdl block: the block's first four bytes give its payload
    /// length, which must fit in `size`. 1 loaded, 0 when the block is short, damaged or not
    /// klmdl (a block that holds no complete chunk is warned about here, the rest by the reader).
    int loadModelFromMemory(
        klModel* model, const void* memory, int size, KL_MESH_LOADING_OPTION options, int zipArchive);
    /// Saves `model` to a file chosen by extension as `loadModel` loads it; `options` go to the
    /// plug-ins only. 1 written, 0 when the writer failed or no saver takes the extension. The
    /// model is not changed.
    int saveModel(klModel* model, const char* fileName, KL_MESH_SAVING_OPTION options);
    /// Takes `model` out of its scene and deletes it; `scene` is not used.
    void destroyModel(klScene* scene, klModel* model);

    /// A new surface, put into `scene` when given, then initialized with those settings (which
    /// may make its texture).
    klSurface* createSurface(klScene* scene, int width, int height, int createTexture, int pixelFormat,
        int textureUnit, int useTextureManager);
    /// Takes the surface out of its scene and deletes it.
    void destroySurface(klSurface* surface);

    /// A new skybox put into `scene` (NULL: the current scene), following `camera`.
    klSkybox* createSkybox(klScene* scene, klCamera* camera);
    /// Takes the skybox out of its scene and deletes it.
    void destroySkybox(klSkybox* skybox);

    /// A new, empty octree put into `scene` (NULL: the current scene); the host builds it once
    /// the scene's static meshes are in place.
    klOctree* createOctree(klScene* scene);

    /// Loads `imageFile` through the texture manager and makes from it a height map and, from
    /// that, a normal map (normals packed from [-1, 1] into colour range); the three textures stay
    /// in the texture manager. Each map is written, in RGB order, to its file name when one is
    /// given, by the texture manager's `saveTexture` (the writer is chosen by extension). Stops at
    /// the first step that fails: an image that cannot be loaded, or one that is not 2D.
    void createHeightAndNormalMapFromImage(
        const char* imageFile, const char* heightMapFile, const char* normalMapFile);

    /// Renders `scene` six times from `position`, with a 90-degree capture camera of the camera
    /// manager, into the faces of `cubeMap` on texture unit `textureUnit`. No run needed; nothing
    /// without a cube map, a position or a scene, and the scene must have an active camera. With
    /// an `object`, nothing happens while the active camera does not see it, and the object is
    /// kept out of its own reflection; without one every face is rendered. `skybox`, when given,
    /// follows the capture camera meanwhile and the active camera afterwards. The active camera
    /// is put back afterwards.
    void updateCubeMapTexture(klScene* scene, klTexture* cubeMap, klVector4* position, klObject* object,
        int textureUnit, klSkybox* skybox);

    // Stencil shadow volumes (kl_kelvane_engine_shadow_volume.cpp).
    //
    // Called between `prepareFrameRendering` and `finalizeFrameRendering` in place of
    // `renderScene`; no run needed. The scene is drawn through its own rendering engine, looked
    // up at every call, so nothing is kept of a scene or an engine between calls. With casters:
    // an ambient pass of the opaque meshes, then for each light in the camera's frustum the
    // casters' volumes counted into the stencil buffer (depth fail: back faces up, front faces
    // down, on the two-sided road when the core offers it, else in two draws) and an additive
    // lighting pass where the stencil stayed 0. The scene's ambient light and lights are back
    // before the other objects, the transparent meshes and the foreground are drawn.

    /// Nothing unless `scene`, `lights` (`klLight*`) and `casters` (meshes or models) are given,
    /// the scene is active and has an active camera, and the scene manager pairs it with an
    /// engine. `stored` is kept and has no effect; `illuminationCulling` 0 or 1 chooses the
    /// culling mode of the lighting passes (back or front faces), any other value keeps it.
    void renderSceneWithShadowVolume(
        klScene* scene, klLinkedList* lights, klLinkedList* casters, int stored, int illuminationCulling);
    /// The volume of `mesh` for `light` into the stencil buffer, when the light's volume
    /// reaches the mesh's bounding sphere.
    void _renderMeshShadowVolume(klScene* scene, klLight* light, klMesh* mesh);
    /// The same for every mesh below `model`, at any depth.
    void _renderModelShadowVolume(klScene* scene, klLight* light, klObject* model);
    void _shadowVolumePreLightingPass(klScene* scene, klLight* light, int index);
    void _shadowVolumeDoIlluminationPass(klScene* scene, klLight* light, int index, int illuminationCulling);
    void _preLightingPass(klScene* scene, klLight* light, int index);
    void _doIlluminationPass(klScene* scene, klLight* light, int index);
    void _postLightingPass(klScene* scene, klLight* light, int index);
    /// The render state of the shadow-volume passes, as the last pass left it.
    const klRenderState* _getTechniqueRenderState() const { return &m_techniqueRenderState; }
    // Projectors, stencil mirrors and reflection textures: passes drawn on top of the frame road.
    /// Draws every active projector of `projectors` (`klProjector*`, in list order) over the
    /// last frame of `scene`, on the lists that frame built. Nothing for a NULL argument or an
    /// inactive scene. The scene manager's render-state override is NULL afterwards.
    void renderSceneProjectors(klScene* scene, klLinkedList* projectors);
    /// One projector's pass: its render state is the override while the scene is drawn again.
    void _renderProjector(klScene* scene, klProjector* projector);
    /// Draws `scene` whole, then, for each mirror of `mirrors` (`klMesh*`, whose reflecting plane
    /// is its local XZ plane), the scene reflected in it, kept inside that mirror's visible area
    /// by the stencil buffer, and then the mirror itself. Needs a stencil buffer and an active
    /// camera; the host calls it between `prepareFrameRendering` and `finalizeFrameRendering`.
    /// Afterwards every object is as renderable as it was before (each mirror's shader keeps the
    /// depth comparison `KL_CMP_LESS`); the stencil test is off. Nothing for a NULL argument or
    /// an inactive scene.
    void renderSceneWithReflections(klScene* scene, klLinkedList* mirrors);
    /// One mirror's pass; `mirrors` are all of them, the other mirrors being seen in this one.
    void _renderSceneInMirror(klScene* scene, klMesh* mirror, klLinkedList* mirrors);
    /// Renders, for each `klMirror*` of `mirrors`, the reflection of `scene` in its object into
    /// its texture, which then carries the texture matrix that lays the reflection onto the
    /// object when the scene is drawn normally. Each update begins a frame of its own on the
    /// scene's window context and clears it; the host draws the frame that shows the mirrors
    /// afterwards. `programUpdates` (`klShaderProgReflectionUpdate*`, NULL for none) receive
    /// their positions in the reflected view. A mirror without object or texture is skipped.
    /// The scene's render target and target texture are left as they were. Nothing for a NULL
    /// scene or list, or an inactive scene.
    void updateReflectionTextures(klScene* scene, klLinkedList* mirrors, klLinkedList* programUpdates);
    void _updateReflectionTexture(klScene* scene, klMirror* mirror, klLinkedList* programUpdates);

private:
    KelvaneEngine();
    ~KelvaneEngine();

    /// The started flag; outside a run it first logs a warning that start-up is missing.
    int _isStartupOk() const;
    /// Stops the core that `createRenderingCore` started. Throws `klException` with
    /// `KL_EXCEPTION_RENDERING_CORE_MISSING` when that core is no longer there (a host unloaded
    /// it); the core then counts as stopped, so that a second `shutdown` completes.
    void _destroyRenderingCore();

    void startManagers();
    void stopManagers();
    void loadPlugins(int coreType, const char* pluginFolder);
    void chooseOpenGLCore();
    void useNullCore();
    void startPlugins();
    void resetClears();
    void registerCreators();
    template <class Creator> void addCreator(const char* type);
    void deleteCreators();
    void destroyTextures();
    void releasePlugins();
    void shutdownQuietly();
    int registerWindowRenderingContext(klWindowRenderingContext* wrc);
    void releaseWindowRenderingContext(klWindowRenderingContext* wrc);
    void makeCurrent(klWindowRenderingContext* wrc);
    void applyFrameSettings();
    void renderWholeScene(klScene* scene, klWindowRenderingContext* wrc);
    void serveClearRequests();
    void armShutdownAtExit();
    int loadModelByPlugins(
        klModel* model, const char* fileName, const char* extension, KL_MESH_LOADING_OPTION options);
    klCamera* placeCamera(klCamera* camera, klScene* scene, int active);
    klModel* placeModel(klModel* model, int loaded, klScene* scene);

    static constexpr int CREATOR_SLOTS = 100;
    // Bits of the engine flags.
    static constexpr int FLAG_USE_MULTIPLE_WRC = 0;
    static constexpr int FLAG_CLEAR_COLOR = 1;
    static constexpr int FLAG_CLEAR_DEPTH = 2;
    static constexpr int FLAG_CLEAR_STENCIL = 3;
    static constexpr int FLAG_VERTICAL_SYNC = 4;
    static constexpr int FLAG_FSAA = 5;

    klLinkedList m_renderingCorePlugins;
    klLinkedList m_loaders3d;
    klLinkedList m_loaders2d;
    klLinkedList m_plugins2;
    klLinkedList m_plugins11;
    /// `klWindowRenderingContext*` registered through the facade, in creation order.
    klLinkedList m_windowContexts;
    klWindowRenderingContext* m_pCurrentWRC = nullptr;
    klBitset32 m_flags;
    klEntityCreator* m_creators[CREATOR_SLOTS] = {};
    int m_numCreators = 0;
    klVector4 m_clearColor;
    float m_clearDepth = 1.0f;
    unsigned char m_clearStencil = 0;
    int m_corePluginId = -1;
    int m_coreAvailable = 0;
    int m_requestedCoreType = 0;
    int m_coreStarted = 0;
    int m_started = 0;
    char m_signature[256] = {};
    klRenderingCoreNULL* m_nullCore = nullptr;
    std::uint32_t m_lastElapsedTime = 0;
    // Projectors, stencil mirrors and reflection textures.
    void showMirrorOnlyInStencil(klMesh* mirror, int depthComparison);
    void prepareObjectsForMirror(klScene* scene, klMesh* mirror);
    void prepareObjectsForReflectionTexture(klScene* scene, klObject* mirror);
    void reflectIntoTexture(
        klScene* scene, klMirror* mirror, klLinkedList* programUpdates, const std::function<void()>& draw);
    /// The mirrors of the pass running, copied from the host's list.
    klLinkedList m_mirrorList;
    float m_mirrorPlane[4] = {};
    klMatrix4 m_reflectionMatrix;

    /// The capture camera of `updateCubeMapTexture`, owned by the camera manager; a new one is
    /// made once the manager no longer holds it.
    int m_cubeMapCameraId = -1;
    // Stencil shadow volumes: the passes' render state and the stored fourth argument.
    klRenderState m_techniqueRenderState;
    int m_shadowVolumeStoredArgument = 2;
    void renderCasterVolumes(klScene* scene, klLight* light, klLinkedList& casters);
    void restoreSceneLighting(klScene* scene);
    void resetTechniqueRenderState();
};
