#include "kl_gl_contexts.h"

#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/kernel/kl_trace_manager.h>

namespace {

// Answers for the OpenGL core while that one cannot draw: it accepts every call and draws
// nothing, like the kernel's own NULL core, but does not pretend that OpenGL can be started.
class klGLStandInCore : public klRenderingCoreNULL {
public:
    int startup() override
    {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_CRITICAL, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klRenderingCoreOpenGL::startup(): OpenGL cannot be used; nothing is drawn.");
        return 0;
    }
};

} // namespace

void klGLContexts::standIn(klRenderingCore* core)
{
    // Making a core makes it the current one; another core that is current keeps its place.
    klRenderingCore* const current = klRenderingCore::m_pInstance;
    if (m_standIn == nullptr)
        m_standIn = std::make_unique<klGLStandInCore>();
    klRenderingCore::m_pInstance = current == core ? m_standIn.get() : current;
}

void klGLContexts::restore(klRenderingCore* core)
{
    if (m_standIn != nullptr && klRenderingCore::m_pInstance == m_standIn.get())
        klRenderingCore::m_pInstance = core;
}
