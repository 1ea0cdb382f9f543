#pragma once

#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>

class klCamera;
class klObject;
class klProjector;
class klRenderState;
class klRenderingEngine;
class klScene;

/// Most scenes one frame builds together: a scene and its first sub-scenes.
inline constexpr int KL_SCENE_HIERARCHY_SIZE = 10;
/// The time quantum, in seconds, while real delta time is off.
inline constexpr float KL_STATIC_TIME_QUANTUM = 0.016f;

/// Phase bits of `_buildScene` and `KelvaneEngine::renderScene`.
inline constexpr int KL_SCENE_PHASE_INITIALIZE = 1;
inline constexpr int KL_SCENE_PHASE_UPDATE = 2;
inline constexpr int KL_SCENE_PHASE_RENDER = 4;
inline constexpr int KL_SCENE_PHASE_FINALIZE = 8;
inline constexpr int KL_SCENE_PHASE_ALL = 15;

/// The process-wide owner of every scene: it pairs each scene with the rendering engine that
/// draws it, keeps the frame clock and the rendered counts, and runs a scene, or a scene with
/// its sub-scenes in priority order, through the phases of its engine.
///
/// Ownership: the manager owns the scenes and the default engine it made; engines passed in by
/// the host stay the host's (and must outlive the scenes paired with them). A destroyed scene
/// is forgotten by its engine, its parent, its sub-scenes and the current scene. When the
/// default engine is replaced and deleted, the scenes paired with it move to the new default.
/// Host thread only.
class KL_API klSceneManager {
public:
    /// Built on first use, with a standard default engine; destroyed at process end.
    static klSceneManager* getInstance();
    virtual ~klSceneManager();
    klSceneManager(const klSceneManager&) = delete;
    klSceneManager& operator=(const klSceneManager&) = delete;

    /// Starts the clock, and makes a standard default engine when a shutdown took the last one.
    void _startup();
    /// Every scene goes; the default engine is shut down and deleted.
    void _shutdown();

    /// A new default engine of type 1 (basic), 3 (multipass) or, for any other value, 2
    /// (standard); the previous default is shut down and deleted.
    void chooseDefaultRenderingEngine(int type);
    /// `engine` (NULL for none) becomes the default and is started. With `destroyOld` 1 the
    /// previous default is shut down and deleted first, and the scenes paired with it move to
    /// `engine`; installing the current default so does nothing. Otherwise the scenes keep the
    /// previous default, which is no longer the manager's: whoever replaced it deletes it once
    /// those scenes are gone. The manager owns `engine` from now on.
    void setDefaultRenderingEngine(klRenderingEngine* engine, int destroyOld);
    /// NULL gives the default engine; otherwise the engine of `scene`, NULL when it is not listed.
    klRenderingEngine* getRenderingEngine(const klScene* scene) const;

    /// A new main scene drawn by `engine` (NULL: the default), its rendering priority the count
    /// of main scenes made before it.
    klScene* createScene(klRenderingEngine* engine);
    /// A new sub-scene of `parent` drawn by `engine` (NULL: the default), with the parent's
    /// window context. NULL for a NULL parent.
    klScene* createSubScene(klScene* parent, int priority, klRenderingEngine* engine);
    /// Deletes a listed scene with its tree, lights and cameras. Its sub-scenes stay listed,
    /// without a parent. Nothing for NULL or a scene not listed; the scene is matched by address,
    /// so a pointer to one already destroyed is never read.
    void destroyScene(klScene* scene);
    void _destroyAllScenes();
    /// NULL when no listed scene has that id.
    klScene* getScene(int sceneId) const;

    /// The scene that `addObject` and the object lookups use when given none.
    void setCurrentScene(klScene* scene) { m_pCurrentScene = scene; }
    klScene* getCurrentScene() const { return m_pCurrentScene; }
    /// The current scene's active camera; NULL without a current scene.
    klCamera* getActiveCamera() const;

    /// Under `parent` when given (and then also under `scene`'s root when that is given too),
    /// else under the root of `scene` or of the current scene. Nothing for a NULL object, or
    /// when no scene is named and none is current.
    void addObject(klObject* object, klObject* parent, klScene* scene);
    /// Takes `object` out of the first listed scene whose tree holds it; it is not destroyed.
    void removeObject(klObject* object);
    /// For `scene`, or the current scene when NULL; 0, NULL when there is neither.
    int getNumberOfObjects(klScene* scene) const;
    klObject* getObjectByIndex(int index, klScene* scene) const;
    klObject* getObjectById(int objectId, klScene* scene) const;
    klObject* getObjectByName(const char* name, klScene* scene) const;
    klObject* getFirstModelInScene(klScene* scene) const;

    /// Copied into each scene at its initialize phase; NULL for none. Not owned.
    void setCurrentRenderState(klRenderState* state) { m_pRenderStateOverride = state; }

    /// Runs the phases of `phases` (KL_SCENE_PHASE_* bits) of the engine of `scene`; nothing
    /// for a scene without an engine.
    void _buildScene(klScene* scene, int phases);
    /// Resets the rendered counts, then builds `scene` or, when it has sub-scenes, it and its
    /// first nine sub-scenes in descending rendering priority, the inactive ones skipped.
    void _renderSceneHierarchy(klScene* scene, int phases);
    /// Draws `scene` again for a shadow-volume pass with `state` as the scene's render state.
    void _renderSceneShadowVolume(klScene* scene, klRenderState* state);
    /// Draws `scene` again for `projector`'s pass, with its render state as the scene's, on the
    /// lists of the scene's last frame. Nothing for a NULL argument or a scene not listed.
    void _renderSceneProjector(klScene* scene, klProjector* projector);

    /// Seconds since the previous call (or the static quantum while real delta time is off).
    float updateTimeQuantum();
    /// Adds the time quantum to the elapsed time.
    void _updateElapsedTime() { m_elapsedTime += m_timeQuantum; }
    float getElapsedTime() const { return m_elapsedTime; }
    float getTimeQuantum() const { return m_timeQuantum; }
    float getStaticTimeQuantum() const { return m_staticTimeQuantum; }
    float getDynamicTimeQuantum() const { return m_dynamicTimeQuantum; }
    /// 1: the measured quantum is used; 0: the static one, from now on.
    void setUseRealDeltaTimeState(int state);

    /// Totals of the scenes finalized since the last `_renderSceneHierarchy` began.
    int getNumberOfObjectsRendered() const { return m_objectsRendered; }
    int getNumberOfMeshesRendered() const { return m_meshesRendered; }
    int getNumberOfPolygonsRendered() const { return m_polygonsRendered; }
    void incNumberOfObjectsRendered() { ++m_objectsRendered; }

    /// The listed scenes, in creation order, sub-scenes included.
    int getNumberOfScenes() const { return m_scenes.getSize(); }
    klScene* getSceneByIndex(int index) const;

private:
    klSceneManager();

    struct Record;
    Record* findRecord(const klScene* scene) const;
    bool makeScene(klRenderingEngine* engine, klScene* scene);
    void forgetScene(klScene* scene);
    void deleteRecord(Record* record);
    klScene* sceneOrCurrent(klScene* scene) const;
    void _sortScenesByRenderingPriority(klScene* scene);
    void _sortScenesArray(int left, int right);
    void linkToEngine(klScene* scene, klRenderingEngine* engine);

    /// Owned `Record*`, in creation order.
    klLinkedList m_scenes;
    klScene* m_pCurrentScene = nullptr;
    float m_elapsedTime = 0.0f;
    float m_staticTimeQuantum = KL_STATIC_TIME_QUANTUM;
    float m_dynamicTimeQuantum = 0.0f;
    float m_timeQuantum = 0.0f;
    klRenderingEngine* m_pDefaultEngine = nullptr;
    int m_objectsRendered = 0;
    int m_meshesRendered = 0;
    int m_polygonsRendered = 0;
    int m_useRealDeltaTime = 1;
    klScene* m_hierarchy[KL_SCENE_HIERARCHY_SIZE] = {};
    int m_hierarchyCount = 0;
    int m_mainSceneCounter = 0;
    klRenderState* m_pRenderStateOverride = nullptr;
    // The last scene `_buildScene` served and its engine, so that the phases of one scene look
    // the engine up once; dropped whenever a scene or the default engine goes.
    const klScene* m_pCachedScene = nullptr;
    klRenderingEngine* m_pCachedEngine = nullptr;
};
