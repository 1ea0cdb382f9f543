/*
 * Draws an object, or it and its visible descendants, for effect passes, raising a mesh's
 * use-render-method flag for the draw and restoring it, and pauses fog for a scope.
 */
#include <kelvane/objects/effects/kl_effect_draw.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/mesh/kl_mesh.h>

namespace {

klMesh* asMesh(klObject& object)
{
    return object._isTypeOf(KL_OBJECT_MESH) == 1 ? static_cast<klMesh*>(&object) : nullptr;
}

bool isDrawn(const klObject& object)
{
    return object.isActive() == 1 && object.isRenderable() == 1;
}

} // namespace

void klRenderEffectObject(klObject& object)
{
    klMesh* mesh = asMesh(object);
    if (mesh == nullptr) {
        object._render();
        return;
    }
    const int saved = mesh->_getUseRenderMethodState();
    mesh->_setUseRenderMethodState(1);
    mesh->_render();
    mesh->_setUseRenderMethodState(saved);
}

void klRenderEffectTree(klObject& object)
{
    // The root skips the active and renderable test that its descendants must pass.
    klRenderEffectObject(object);
    auto visit = [](klObject* child) {
        if (isDrawn(*child))
            klRenderEffectObject(*child);
    };
    // A child that is inactive or not renderable cuts off its whole subtree.
    auto descend = [](klObject* child) { return isDrawn(*child) && child->areChildrenRenderable() == 1; };
    if (object.areChildrenRenderable() == 1)
        object.walkChildren(visit, descend);
}

// Reading the state once lets pauses nest: an inner one finds fog off and leaves it to the outer
// one to restore.
klFogPause::klFogPause(klRenderingCore& core)
    : m_core(core)
    , m_fog(core._isEnabled(KL_RENDER_STATE_FOG) == 1)
{
    if (m_fog)
        m_core._disable(KL_RENDER_STATE_FOG);
}

klFogPause::~klFogPause()
{
    if (m_fog)
        m_core._enable(KL_RENDER_STATE_FOG);
}
