#include "kl_rendering_core_opengl.h"

#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>

#include <cstdio>

klRenderingCoreOpenGL::klRenderingCoreOpenGL()
{
    m_pInstance = this;
    setType(KL_PLUGIN_TYPE_RENDERING_CORE);
    setName("klPluginRenderingCoreOpenGL");
    setDescription("Kelvane OpenGL Rendering Core Plugin (compatibility profile, through EGL)");
    char buildDate[256];
    std::snprintf(buildDate, sizeof buildDate, "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    setBuildDate(buildDate);
    setVersion(1, 0, 0);
    setAuthor("The Kelvane developers");
}

klRenderingCoreOpenGL::~klRenderingCoreOpenGL()
{
    m_contexts.shutdown();
}

int klRenderingCoreOpenGL::startup()
{
    if (!m_contexts.startup()) {
        m_contexts.standIn(this);
        return 0;
    }
    m_contexts.restore(this);
    // State remembered from an earlier start says nothing about the new contexts, so it is dropped
    // on every successful start.
    m_state.forget();
    return 1;
}

int klRenderingCoreOpenGL::shutdown()
{
    // Shutting down a core that is not started counts as success, and writes no trace.
    if (!m_contexts.isStarted())
        return 1;
    m_contexts.shutdown();
    m_contexts.standIn(this);
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "Kelvane OpenGL Rendering Core is shutted down.");
    return 1;
}

extern "C" KL_API klPlugin* createPlugin()
{
    return KL_TRACKED_NEW(klRenderingCoreOpenGL);
}
