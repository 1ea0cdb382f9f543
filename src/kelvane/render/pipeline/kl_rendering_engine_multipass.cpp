/*
 * Overwrites the name and engine type that the standard engine's constructor has already set.
 */
#include <kelvane/render/pipeline/kl_rendering_engine_multipass.h>

klRenderingEngineMultipass::klRenderingEngineMultipass()
{
    setName("klRenderingEngineMultipass");
    setRenderingEngineType(KL_RENDERING_ENGINE_MULTIPASS);
}

klRenderingEngineMultipass::~klRenderingEngineMultipass() = default;
