#pragma once

#include <kelvane/engine/plugin/kl_plugin.h>

class klScene;

/// An offline renderer that traces a scene. The kernel declares it for hosts and never calls it;
/// the plug-in sets its own type.
class KL_API klPluginRaytracerInterface : public klPlugin {
public:
    /// Traces `scene` as its active camera sees it. 1 on success.
    virtual int renderScene(klScene* scene) = 0;
};
