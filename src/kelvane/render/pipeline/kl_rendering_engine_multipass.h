#pragma once

#include <kelvane/render/pipeline/kl_rendering_engine_standard.h>
// --- Scene processors (kl_rendering_engine_multipass_processors.cpp) ---
#include <kelvane/render/pipeline/kl_scene_processor_list.h>
// --- end of scene processors ---

/// A standard engine that runs its render phase once for each active scene processor, between
/// that processor's two hooks.
class KL_API klRenderingEngineMultipass : public klRenderingEngineStandard {
public:
    /// Named "klRenderingEngineMultipass", of type KL_RENDERING_ENGINE_MULTIPASS.
    klRenderingEngineMultipass();
    ~klRenderingEngineMultipass() override;

    // --- Scene processors ---
    /// For each active processor in list order: its `preprocessScene`, the whole standard
    /// render phase, its `postprocessScene`. No active processor: nothing is drawn.
    void renderScene(klScene* scene) override;
    /// Appends (not owned; no duplicate test). NULL is ignored.
    void addSceneProcessor(klSceneProcessor* processor);
    /// Takes the first entry holding `processor`, or the first processor named `name` (128
    /// characters), off the list; nothing is deleted.
    void removeSceneProcessor(klSceneProcessor* processor);
    void removeSceneProcessor(const char* name);

protected:
    klSceneProcessorList m_sceneProcessors;
    // --- end of scene processors ---
};
