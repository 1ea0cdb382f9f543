#pragma once

#include <kelvane/engine/plugin/kl_plugin.h>

class klScene;

/// The flare that a bright light throws across the lens of a scene's camera. The kernel declares
/// it for hosts and never calls it; objects carry a flag that marks them for use with it. The
/// plug-in sets its own type. Colours and intensity are in 0..1.
class KL_API klPluginLensFlareInterface : public klPlugin {
public:
    /// The light the flare comes from, in world space.
    virtual void setLightPosition(klVector4 position) = 0;
    virtual klVector4 getLightPosition() = 0;
    virtual void setColor(float r, float g, float b, float a) = 0;
    virtual void setIntensity(float intensity) = 0;
    virtual float getIntensity() = 0;
    /// The size of the flare's elements, 1 as made.
    virtual void setScale(float scale) = 0;
    /// 1 shows the flare, 0 hides it.
    virtual void setVisibility(int visible) = 0;
    virtual int isVisible() = 0;
    /// Places the flare for the scene's active camera and tests whether the light is hidden.
    virtual void update(klScene* scene) = 0;
    /// Draws the flare over the scene.
    virtual void render(klScene* scene) = 0;
};
