#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>

/// Stencil areas of `klStencil::setStencilArea`.
inline constexpr int KL_STENCIL_AREA_INSIDE = 1;
inline constexpr int KL_STENCIL_AREA_OUTSIDE = 2;

/// Draws a mask object into the stencil buffer only, then its own children clipped to where the
/// mask was drawn (area 1, and any area but 2) or to where it was not (area 2) (type
/// "KL_OBJECT_STENCIL"). The mask and the children are drawn as they look, meshes whole whatever
/// their use-render-method flag. A new stencil object keeps its children from the scene walk;
/// `addChild` opens them to it again, until the host switches that off
/// (`setChildrenRenderState(0)`).
class KL_API klStencil : public klObjectSteps<klObject> {
public:
    klStencil();
    ~klStencil() override;

    void create() override;
    void destroy() override { }
    void clear() override { }
    void update() override { }
    /// Nothing without a mask or a rendering core. Leaves the stencil test off and colour writing
    /// on; the mask's depth writes are on again afterwards.
    void render() override;
    void* clone() override { return nullptr; }

    /// The mask; not owned, NULL for none. The caller keeps it alive while it is set.
    void setStencilObject(klObject* mask) { m_pStencilObject = mask; }
    klObject* getStencilObject() const { return m_pStencilObject; }
    void setStencilArea(int area) { m_stencilArea = area; }
    int getStencilArea() const { return m_stencilArea; }

private:
    klObject* m_pStencilObject = nullptr;
    int m_stencilArea = KL_STENCIL_AREA_INSIDE;
};
