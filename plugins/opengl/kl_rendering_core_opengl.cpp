#include "kl_rendering_core_opengl.h"

#include <kelvane/kernel/kl_tracked.h>

// pending: plug-in fields, startup and shutdown
klRenderingCoreOpenGL::klRenderingCoreOpenGL()
{
    m_pInstance = this;
    setType(KL_PLUGIN_TYPE_RENDERING_CORE);
    setName("klPluginRenderingCoreOpenGL");
}

klRenderingCoreOpenGL::~klRenderingCoreOpenGL() = default;

int klRenderingCoreOpenGL::startup()
{
    return 0;
}

int klRenderingCoreOpenGL::shutdown()
{
    return 1;
}

extern "C" KL_API klPlugin* createPlugin()
{
    return KL_TRACKED_NEW(klRenderingCoreOpenGL);
}
