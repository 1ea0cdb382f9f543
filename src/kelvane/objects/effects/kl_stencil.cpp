/*
 * Clips child objects to the shape of a mask in two passes within one render() call. The first
 * writes the mask into the stencil buffer without touching colour or depth, the second draws the
 * children under a comparison with that value. The mask has to be set after create(), which
 * forgets it.
 */
#include <kelvane/objects/effects/kl_stencil.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/objects/effects/kl_effect_draw.h>
#include <kelvane/render/material/kl_shader.h>

namespace {

constexpr std::uint32_t MASK_VALUE = 1;
constexpr int DEPTH_WRITES_OFF = 0;
constexpr int DEPTH_WRITES_ON = 1;

void setMaskDepthWrites(klObject& mask, int mode)
{
    if (klShader* shader = mask.getShader())
        shader->setDepthBufferReadWriteMode(mode);
}

} // namespace

klStencil::klStencil()
{
    klStencil::create();
}

klStencil::~klStencil()
{
    klStencil::destroy();
}

void klStencil::create()
{
    _setObjectType(KL_OBJECT_STENCIL, "KL_OBJECT_STENCIL");
    setChildrenRenderState(0);
    setFrustumCullingTestState(0);
    m_pStencilObject = nullptr;
    m_stencilArea = KL_STENCIL_AREA_INSIDE;
}

void klStencil::render()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (m_pStencilObject == nullptr || core == nullptr)
        return;
    core->_enable(KL_RENDER_STATE_STENCIL_TEST);
    core->_clearStencilBuffer(0);
    // The buffer starts at 0 and the mask replaces it with 1 where it is drawn.
    core->_setStencilTestFunction(KL_CMP_ALWAYS, MASK_VALUE, KL_ALL_STENCIL_BITS);
    core->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_REPLACE);
    core->_disable(KL_RENDER_STATE_COLOR_WRITING);

    // Depth left by the invisible mask would hide children lying behind it.
    setMaskDepthWrites(*m_pStencilObject, DEPTH_WRITES_OFF);
    klRenderEffectTree(*m_pStencilObject);
    setMaskDepthWrites(*m_pStencilObject, DEPTH_WRITES_ON);

    core->_enable(KL_RENDER_STATE_COLOR_WRITING);
    // For area 2 a pixel holding 1 fails and one holding 0 passes; another value, such as 7, acts
    // as inside.
    const int comparison = m_stencilArea == KL_STENCIL_AREA_OUTSIDE ? KL_CMP_NOT_EQUAL : KL_CMP_EQUAL;
    core->_setStencilTestFunction(comparison, MASK_VALUE, KL_ALL_STENCIL_BITS);
    // Keeping the values stops one child from changing the mask for the next.
    core->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_KEEP);

    auto visit = [](klObject* child) {
        if (child->isRenderable() == 1 && child->isActive() == 1)
            klRenderEffectObject(*child);
    };
    // A hidden child is not drawn, but its own children are still visited.
    auto descend = [](klObject*) { return true; };
    walkChildren(visit, descend);

    core->_disable(KL_RENDER_STATE_STENCIL_TEST);
}
