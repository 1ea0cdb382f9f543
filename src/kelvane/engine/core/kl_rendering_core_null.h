#pragma once

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/plugin/kl_plugin_without_params.h>

/// The built-in core that accepts every call and draws nothing, so that a host can run the whole
/// kernel without a graphics back end. Making one makes it the current core.
class KL_API klRenderingCoreNULL : public klPluginWithoutParams<klRenderingCore> {
public:
    klRenderingCoreNULL();
    ~klRenderingCoreNULL() override;

    /// Log that the core started or stopped; both return 1. The shutdown line is written once:
    /// by `shutdown()`, or else by the destructor.
    int startup() override;
    int shutdown() override;

#define KL_DECLARE_NULL_OPERATION(result, name, parameters, arguments, nullAnswer)                           \
    result name parameters override;
    KL_RENDERING_CORE_OPERATIONS(KL_DECLARE_NULL_OPERATION)
#undef KL_DECLARE_NULL_OPERATION

private:
    void logShutdown();

    bool m_shutdownLinePending = true;
};
