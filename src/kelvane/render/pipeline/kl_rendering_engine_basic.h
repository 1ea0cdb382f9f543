#pragma once

#include <kelvane/render/pipeline/kl_rendering_engine.h>

class klRenderingCore;

/// The simplest complete engine: it clears, sets the camera, ambient light and fog, updates and
/// draws the object tree by recursive walks in children-list order, and ends the frame. It
/// counts the objects it draws; meshes and polygons stay 0. A NULL scene makes every phase
/// return at once.
class KL_API klRenderingEngineBasic : public klRenderingEngine {
public:
    /// Named "klRenderingEngineBasic", of type KL_RENDERING_ENGINE_BASIC.
    klRenderingEngineBasic();
    /// Runs `shutdown()`.
    ~klRenderingEngineBasic() override;

    void startup() override;
    void shutdown() override;
    /// With the prepare-frame-rendering state on, a main scene begins the frame and runs its own
    /// clears (colour; depth, with stencil when both are on); a sub-scene clears only depth.
    /// Then the active camera is updated into the core, the ambient light and the fog are set.
    void initializeScene(klScene* scene) override;
    /// The root's transform, then every object that is active and updatable, with the engine's
    /// times. The walk descends where the children are updatable, whatever the parent's states.
    void updateScene(klScene* scene) override;
    /// Nothing.
    void initializeRenderScene(klScene* scene, int flags) override;
    void finalizeRenderScene(klScene* scene, int flags) override;
    /// Lights on, then every active, renderable object inside the camera's frustum is drawn (a
    /// mesh through its mesh path); the walk descends where the children are renderable,
    /// whether or not the parent was drawn.
    void renderScene(klScene* scene) override;
    /// Nothing.
    void renderAllBackgroundObjects(klScene* scene, int flags) override;
    void renderAllForegroundObjects(klScene* scene, int flags) override;
    void renderMeshes(klScene* scene, int passBits) override;
    void renderOtherObjects(klScene* scene, int passBits) override;
    void renderSceneProjector(klScene* scene, klProjector* projector) override;
    void renderSceneShadowVolume(klScene* scene) override;
    /// The scene's post-processing objects (while they are in use), lights off, and with the
    /// prepare-frame-rendering state on, the frame end of a main scene.
    void finalizeScene(klScene* scene) override;

    /// The scene of the last render phase; NULL before the first.
    klScene* getCurrentScene() const { return m_pCurrentScene; }
    /// 1 from `startup()` to `shutdown()`.
    int isStarted() const { return m_started; }
    /// Drops every reference to `scene`, which is about to go.
    void _forgetScene(const klScene* scene);
    /// The buffer clears `scene` asks for at the start of its frame (a sub-scene clears only
    /// depth, when it clears), without starting a frame. `core` is the core of a main scene.
    static void _clearSceneBuffers(klRenderingCore* core, klScene* scene);

protected:
    klScene* m_pCurrentScene = nullptr;
    int m_started = 0;
};
