#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_matrix4.h>

class klMesh;
class klModel;
class klObjectWatch;

/// Flattens a caster (a mesh, or a whole model, which wins when both are set) onto a receiving
/// plane mesh from each light object and blends it in the shadow colour over the receiver, once
/// per pixel and only where the receiver is seen (type "KL_OBJECT_SHADOW_PLANAR"). A light object
/// is any object whose tripod position (relative to its parent) is the light's. Nothing is owned;
/// a light object that is deleted drops out of the list, the receiver and casters must outlive
/// their use here. Afterwards blending stays on (source alpha, one minus source alpha), depth test,
/// lighting and texturing off, for the next object's shader to set its own.
class KL_API klShadowPlanar : public klObjectSteps<klObject> {
public:
    klShadowPlanar();
    ~klShadowPlanar() override;

    void create() override;
    void destroy() override { }
    void clear() override { }
    void update() override { }
    void render() override;
    void* clone() override { return nullptr; }

    /// Appends a light object (NULL ignored).
    void addLightObject(klObject* light);
    void setMeshPlaneObject(klMesh* receiver) { m_pReceiver = receiver; }
    void setShadowCasterMesh(klMesh* caster) { m_pCasterMesh = caster; }
    void setShadowCasterModel(klModel* caster) { m_pCasterModel = caster; }
    void setShadowColor(float r, float g, float b, float a) { m_shadowColor.set(r, g, b, a); }
    const klRGBAFloatColor& getShadowColor() const { return m_shadowColor; }
    /// The projection of the last light drawn.
    const klMatrix4& getShadowMatrix() const { return m_shadowMatrix; }

    /// The caster's shadow from each light; nothing without a receiver or a rendering core.
    void _renderMeshShadow(klMesh* caster);
    void _renderModelShadow(klModel* caster);
    /// Every descendant of `node` that casts (active and renderable, or flagged as a low-resolution
    /// shadow caster) under the current shadow matrix; meshes draw their shape, other objects are
    /// only walked through. A descendant that does not cast is skipped with its subtree.
    void _renderModelHierarchy(klObject* node);

private:
    void markReceiver();
    void startShadowBlend();
    void setShadowMatrix(klObject& light, const float (&plane)[4]);

    klTrackedPtr<klObjectWatch> m_lights;
    klMesh* m_pReceiver = nullptr;
    klMesh* m_pCasterMesh = nullptr;
    klModel* m_pCasterModel = nullptr;
    klMatrix4 m_shadowMatrix;
    klRGBAFloatColor m_shadowColor {0.2f, 0.2f, 0.2f, 0.4f};
};
