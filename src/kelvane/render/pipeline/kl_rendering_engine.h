#pragma once

#include <kelvane/kl_api.h>

class klCamera;
class klObject;
class klProjector;
class klScene;

/// Engine types of `klRenderingEngine::getRenderingEngineType`.
inline constexpr int KL_RENDERING_ENGINE_BASIC = 1;
inline constexpr int KL_RENDERING_ENGINE_STANDARD = 2;
inline constexpr int KL_RENDERING_ENGINE_MULTIPASS = 3;

/// Size of an engine's name buffer, terminator included.
inline constexpr int KL_RENDERING_ENGINE_NAME_SIZE = 256;

/// How one scene becomes one frame. The scene manager pairs every scene with an engine and
/// drives it, within one scene, through `initializeScene`, `updateScene`, `renderScene` and
/// `finalizeScene`, in that order (phase bits 1, 2, 4 and 8). An engine owns nothing of the
/// scenes it draws. The phases use the scene's active camera; a scene without one is updated
/// but neither its camera nor its objects are drawn. Host thread only.
class KL_API klRenderingEngine {
public:
    /// Name empty, times 0, frustum culling on, counters 0, context switching on, type 0.
    klRenderingEngine();
    virtual ~klRenderingEngine();
    klRenderingEngine(const klRenderingEngine&) = delete;
    klRenderingEngine& operator=(const klRenderingEngine&) = delete;

    /// Run by the scene manager when the engine becomes its default; `shutdown` when it goes.
    virtual void startup() = 0;
    virtual void shutdown() = 0;

    /// Phase bit 1: frame begin and clears (when the scene prepares the frame), camera, ambient
    /// light, fog.
    virtual void initializeScene(klScene* scene) = 0;
    /// Phase bit 2: transforms and per-frame work of the object tree.
    virtual void updateScene(klScene* scene) = 0;
    /// The steps of a render phase, for engines that split it.
    virtual void initializeRenderScene(klScene* scene, int flags) = 0;
    virtual void finalizeRenderScene(klScene* scene, int flags) = 0;
    /// Phase bit 4: draws the scene.
    virtual void renderScene(klScene* scene) = 0;
    virtual void renderAllBackgroundObjects(klScene* scene, int flags) = 0;
    virtual void renderAllForegroundObjects(klScene* scene, int flags) = 0;
    virtual void renderMeshes(klScene* scene, int passBits) = 0;
    virtual void renderOtherObjects(klScene* scene, int passBits) = 0;
    /// Draws the scene again for a projector pass or a shadow-volume pass.
    virtual void renderSceneProjector(klScene* scene, klProjector* projector) = 0;
    virtual void renderSceneShadowVolume(klScene* scene) = 0;
    /// Phase bit 8: post-processing objects, lights off, frame end (when the scene prepares the
    /// frame).
    virtual void finalizeScene(klScene* scene) = 0;

    /// Copies at most 255 characters; NULL clears the name.
    void setName(const char* name);
    char* getName() { return m_name; }

    /// Seconds; the scene manager sets both before each `initializeScene`.
    void setElapsedTime(float seconds) { m_elapsedTime = seconds; }
    void setTimeQuantum(float seconds) { m_timeQuantum = seconds; }
    float getElapsedTime() const { return m_elapsedTime; }
    float getTimeQuantum() const { return m_timeQuantum; }

    /// 1 (the default) lets `isObjectInCameraFrustum` test objects; any other value passes all.
    void setCameraFrustumCullingTestState(int state) { m_frustumCullingTest = state; }
    int getCameraFrustumCullingTestState() const { return m_frustumCullingTest; }
    /// 1 when the frustum switch is not 1, when `object` is not frustum-culling testable or when
    /// it lies in `camera`'s frustum. A NULL camera passes every object.
    int isObjectInCameraFrustum(klObject* object, klCamera* camera) const;

    /// What the last render phase drew or listed: objects, meshes and their faces.
    int getNumberOfObjectsRenderedPerFrame() const { return m_objectsPerFrame; }
    int getNumberOfMeshesRenderedPerFrame() const { return m_meshesPerFrame; }
    int getNumberOfPolygonsRenderedPerFrame() const { return m_polygonsPerFrame; }

    /// One of the KL_RENDERING_ENGINE_* types; the scene manager keeps per-scene lists only in
    /// engines of the standard and multipass types.
    void setRenderingEngineType(int type) { m_engineType = type; }
    int getRenderingEngineType() const { return m_engineType; }

    /// Kept for the host; no phase reads it.
    void doSceneRenderingCoreContextSwitching(int state) { m_contextSwitching = state; }
    int getSceneRenderingCoreContextSwitching() const { return m_contextSwitching; }

protected:
    char m_name[KL_RENDERING_ENGINE_NAME_SIZE] = {};
    float m_elapsedTime = 0.0f;
    float m_timeQuantum = 0.0f;
    int m_frustumCullingTest = 1;
    int m_objectsPerFrame = 0;
    int m_meshesPerFrame = 0;
    int m_polygonsPerFrame = 0;
    int m_contextSwitching = 1;
    int m_engineType = 0;
};
