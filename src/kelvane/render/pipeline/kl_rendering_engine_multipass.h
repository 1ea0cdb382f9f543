#pragma once

#include <kelvane/render/pipeline/kl_rendering_engine_standard.h>

/// A standard engine that runs its render phase once for each active scene processor, between
/// that processor's two hooks.
class KL_API klRenderingEngineMultipass : public klRenderingEngineStandard {
public:
    /// Named "klRenderingEngineMultipass", of type KL_RENDERING_ENGINE_MULTIPASS.
    klRenderingEngineMultipass();
    ~klRenderingEngineMultipass() override;
};
