/*
 * Implements a core that answers each rendering operation with the fixed value from its row in the
 * shared list, so a row added there needs no code here.
 */
#include <kelvane/engine/core/kl_rendering_core_null.h>

#include <kelvane/kernel/kl_trace_manager.h>

#include <cstdio>

namespace {

// Also accepts an empty list, as operations without parameters need.
template <class... Arguments> void ignore(const Arguments&...) { }

} // namespace

klRenderingCoreNULL::klRenderingCoreNULL()
{
    // Replaces any earlier current core, which is not restored when this one is destroyed.
    m_pInstance = this;
    setType(KL_PLUGIN_TYPE_RENDERING_CORE);
    setName("klPluginRenderingCoreNULL");
    setDescription("Kelvane NULL Rendering Core Plugin");
    char buildDate[256];
    std::snprintf(buildDate, sizeof buildDate, "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    setBuildDate(buildDate);
    setVersion(1, 0, 0);
    setAuthor("The Kelvane developers");
}

klRenderingCoreNULL::~klRenderingCoreNULL()
{
    // A core that was shut down has said so already.
    if (m_shutdownLinePending)
        logShutdown();
}

int klRenderingCoreNULL::startup()
{
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "Kelvane NULL Rendering Core is started up.");
    // Re-arms the destructor's line for a core restarted after a shutdown.
    m_shutdownLinePending = true;
    return 1;
}

int klRenderingCoreNULL::shutdown()
{
    logShutdown();
    m_shutdownLinePending = false;
    return 1;
}

void klRenderingCoreNULL::logShutdown()
{
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "Kelvane NULL Rendering Core is shutted down.");
}

// The argument column carries its own parentheses, so _setDepthRange yields ignore (nearDepth,
// farDepth). In void rows the cast makes 0 a void expression, which a void function may return.
#define KL_DEFINE_NULL_OPERATION(result, name, parameters, arguments, nullAnswer)                            \
    result klRenderingCoreNULL::name parameters                                                              \
    {                                                                                                        \
        ignore arguments;                                                                                    \
        return static_cast<result>(nullAnswer);                                                              \
    }
KL_RENDERING_CORE_OPERATIONS(KL_DEFINE_NULL_OPERATION)
#undef KL_DEFINE_NULL_OPERATION
