#pragma once

#include <kelvane/kl_api.h>

class klObject;

/// Draws `object` for an effect pass (a stencil mask or child, an environment object): a mesh
/// whole, with its overlays, whatever its use-render-method flag (the scene walk leaves meshes to
/// its mesh passes, so that flag is usually off), anything else through `klObject::_render`.
KL_API void klRenderEffectObject(klObject& object);

/// `klRenderEffectObject` on `object` and, while children are renderable, on each active and
/// renderable descendant: so a model or a room, which draw nothing themselves, show their meshes.
KL_API void klRenderEffectTree(klObject& object);
