#include "test_plugin.h"

#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/kernel/kl_tracked.h>

static const klTestLibraryMarker marker("rendering_core");

// A rendering core plug-in under the name the engine looks for. It draws nothing, as the
// kernel's own NULL core, and like every core makes itself the current one when it is made.
class klTestRenderingCore : public klRenderingCoreNULL {
public:
    klTestRenderingCore()
    {
        setName("klPluginRenderingCoreOpenGL");
        setDescription("Rendering core plug-in that the tests build");
    }
};

extern "C" KL_API klPlugin* createPlugin()
{
    return KL_TRACKED_NEW(klTestRenderingCore);
}
