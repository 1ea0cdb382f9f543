#pragma once

#include <kelvane/kl_api.h>

class klObject;
class klRenderingCore;

/// Draws `object` for an effect pass (a stencil mask or child, an environment object): a mesh
/// whole, with its overlays, whatever its use-render-method flag (the scene walk leaves meshes to
/// its mesh passes, so that flag is usually off), anything else through `klObject::_render`.
KL_API void klRenderEffectObject(klObject& object);

/// `klRenderEffectObject` on `object` and, while children are renderable, on each active and
/// renderable descendant: so a model or a room, which draw nothing themselves, show their meshes.
KL_API void klRenderEffectTree(klObject& object);

/// Switches fog off for its lifetime when it is on, and on again afterwards: for draws whose
/// depth is not a distance (a backdrop, a projected shadow).
class KL_API klFogPause {
public:
    explicit klFogPause(klRenderingCore& core);
    ~klFogPause();
    klFogPause(const klFogPause&) = delete;
    klFogPause& operator=(const klFogPause&) = delete;

private:
    klRenderingCore& m_core;
    bool m_fog;
};
