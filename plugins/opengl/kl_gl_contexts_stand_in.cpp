#include "kl_gl_contexts.h"

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/plugin/kl_plugin_without_params.h>
#include <kelvane/kernel/kl_trace_manager.h>

namespace {

template <class... Arguments> void ignore(const Arguments&...) { }

// Answers for the OpenGL core while that one cannot draw: it accepts every call and draws
// nothing, with the answers of the kernel's own NULL core, but it does not pretend that OpenGL
// can be started, and it writes nothing of its own to the log.
class klGLStandInCore : public klPluginWithoutParams<klRenderingCore> {
public:
    klGLStandInCore()
    {
        setType(KL_PLUGIN_TYPE_RENDERING_CORE);
        setName("klPluginRenderingCoreOpenGL");
        setDescription("Kelvane OpenGL Rendering Core Plugin, not started: nothing is drawn");
        setVersion(1, 0, 0);
        setAuthor("The Kelvane developers");
    }

    int startup() override
    {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_CRITICAL, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klRenderingCoreOpenGL::startup(): OpenGL cannot be used; nothing is drawn.");
        return 0;
    }

    int shutdown() override { return 1; }

#define KL_DEFINE_STAND_IN_OPERATION(result, name, parameters, arguments, nullAnswer)                        \
    result name parameters override                                                                          \
    {                                                                                                        \
        ignore arguments;                                                                                    \
        return static_cast<result>(nullAnswer);                                                              \
    }
    KL_RENDERING_CORE_OPERATIONS(KL_DEFINE_STAND_IN_OPERATION)
#undef KL_DEFINE_STAND_IN_OPERATION
};

} // namespace

void klGLContexts::standIn(klRenderingCore* core)
{
    if (m_standIn == nullptr)
        m_standIn = std::make_unique<klGLStandInCore>();
    // Another core that is current or started keeps its place.
    if (klRenderingCore::m_pInstance == core)
        klRenderingCore::m_pInstance = m_standIn.get();
    if (g_pRenderingCore == core)
        g_pRenderingCore = m_standIn.get();
}

void klGLContexts::restore(klRenderingCore* core)
{
    if (m_standIn == nullptr)
        return;
    if (klRenderingCore::m_pInstance == m_standIn.get())
        klRenderingCore::m_pInstance = core;
    if (g_pRenderingCore == m_standIn.get())
        g_pRenderingCore = core;
}
