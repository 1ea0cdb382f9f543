/*
 * Draws flat shadows of a mesh or a model on a planar receiver, using the stencil buffer.
 * markReceiver writes 1 where the receiver is visible; startShadowBlend then limits drawing to
 * those pixels, and for each held light the caster is drawn again through a matrix that flattens
 * it onto the receiver's plane. The caster's own vertices are recoloured for this, so they are
 * pushed before and popped after. Both paths share these steps; the model path walks the children
 * for each light.
 */
#include <kelvane/objects/effects/kl_shadow_planar.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_object_watch.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/objects/effects/kl_effect_draw.h>

namespace {

constexpr std::uint32_t RECEIVER_VALUE = 1;
constexpr float MODEL_SHADOW_DEPTH_BIAS_FACTOR = 2.0f;
constexpr float MODEL_SHADOW_DEPTH_BIAS_UNITS = 1.0f;

// May be NULL: the two render methods test it before they call markReceiver and startShadowBlend,
// which use it untested.
klRenderingCore* core()
{
    return klRenderingCore::getInstance();
}

klMesh* asMesh(klObject& object)
{
    return object._isTypeOf(KL_OBJECT_MESH) == 1 ? static_cast<klMesh*>(&object) : nullptr;
}

// One matrix serves the whole walk of a model, however deep.
klMatrix4 s_childMatrix;

} // namespace

klShadowPlanar::klShadowPlanar()
{
    klShadowPlanar::create();
}

klShadowPlanar::~klShadowPlanar()
{
    klShadowPlanar::destroy();
}

void klShadowPlanar::create()
{
    _setObjectType(KL_OBJECT_SHADOW_PLANAR, "KL_OBJECT_SHADOW_PLANAR");
    setChildrenRenderState(0);
    // The shadow appears on the receiver, not where this object stands, so culling by this
    // object's own bounds could drop a visible shadow.
    setFrustumCullingTestState(0);
    // The watch is made once; a repeated create() just empties it.
    if (!m_lights)
        m_lights.reset(KL_TRACKED_NEW(klObjectWatch));
    m_lights->releaseAll();
    m_pReceiver = nullptr;
    m_pCasterMesh = nullptr;
    m_pCasterModel = nullptr;
    m_shadowMatrix.identity();
    m_shadowColor.set(0.2f, 0.2f, 0.2f, 0.4f);
}

void klShadowPlanar::addLightObject(klObject* light)
{
    if (m_lights)
        m_lights->hold(light);
}

void klShadowPlanar::render()
{
    // A model takes precedence when both casters are set.
    if (m_pCasterModel != nullptr)
        _renderModelShadow(m_pCasterModel);
    else if (m_pCasterMesh != nullptr)
        _renderMeshShadow(m_pCasterMesh);
}

// The stencil becomes 1 wherever the receiver is seen (its depth equals what the frame holds).
void klShadowPlanar::markReceiver()
{
    klRenderingCore* c = core();
    c->_enable(KL_RENDER_STATE_STENCIL_TEST);
    // Wipes marks left by an earlier shadow, which would otherwise let this one show outside its
    // receiver.
    c->_clearStencilBuffer(0);
    c->_setStencilTestFunction(KL_CMP_ALWAYS, RECEIVER_VALUE, KL_ALL_STENCIL_BITS);
    c->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_REPLACE);
    // This pass is for the stencil; the receiver's colours are already in the frame.
    c->_disable(KL_RENDER_STATE_COLOR_WRITING);
    c->_enable(KL_RENDER_STATE_DEPTH_TEST);
    c->_setFaceCullingMode(KL_CMP_EQUAL);
    c->_disable(KL_RENDER_STATE_LIGHTING);
    c->_disable(KL_RENDER_STATE_TEXTURING);
    c->_activeCurrentViewMatrix();
    c->_setModelMatrix(m_pReceiver->getTripod()->getAbsoluteTransformationMatrix());
    m_pReceiver->renderRawGeometry();
}

// A shadowed pixel drops to 0, so a second shadow over it is not blended again.
void klShadowPlanar::startShadowBlend()
{
    klRenderingCore* c = core();
    c->_setStencilTestFunction(KL_CMP_EQUAL, RECEIVER_VALUE, KL_ALL_STENCIL_BITS);
    c->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_ZERO);
    c->_enable(KL_RENDER_STATE_BLENDING);
    // With the initial colour, 0.2 at alpha 0.4, a white pixel becomes 0.4 * 0.2 + 0.6 * 1 = 0.68.
    c->_setBlendingFactors(KL_BLEND_SRC_ALPHA, KL_BLEND_ONE_MINUS_SRC_ALPHA);
}

void klShadowPlanar::setShadowMatrix(klObject& light, const float (&plane)[4])
{
    // Overwrites the matrix of the previous light, so it has to run before each light's draws.
    // With a light at (0, 10, 0) and the plane y = 0, the point (2, 5, 0) lands where the ray
    // through it meets the plane, at (4, 0, 0).
    m_shadowMatrix.createShadowMatrix(light.getTripod()->getRelativePosition(), plane);
}

void klShadowPlanar::_renderMeshShadow(klMesh* caster)
{
    klRenderingCore* c = core();
    if (m_pReceiver == nullptr || caster == nullptr || c == nullptr)
        return;
    // The shadow matrix leaves w far from 1, so the eye distance that fog reads would put the
    // whole shadow deep in the fog; the receiver under it is fogged already.
    const klFogPause noFog(*c);
    markReceiver();
    // The flattened caster lies in the receiver's own plane, where depth comparisons would
    // flicker. The stencil already keeps the shadow off objects in front of the receiver, as their
    // pixels were never marked.
    c->_disable(KL_RENDER_STATE_DEPTH_TEST);
    c->_enable(KL_RENDER_STATE_COLOR_WRITING);
    // The colour is written into the caster's real vertices, so this push needs its matching pop
    // on every path out of the function.
    caster->pushVerticesList(KL_MESH_BACKUP_WHOLE_VERTEX);
    caster->setVerticesColor(&m_shadowColor);
    startShadowBlend();
    float plane[4];
    m_pReceiver->getPlaneEquation(plane);
    const klMatrix4 casterMatrix = *caster->getTripod()->getAbsoluteTransformationMatrix();
    m_lights->forEachHeld([&](klObject* light) {
        setShadowMatrix(*light, plane);
        // Starting again from the view keeps one light's matrices from piling onto the next. The
        // two model matrices accumulate: a vertex goes through the caster's matrix into the world
        // first and is flattened by the shadow matrix after that.
        c->_activeCurrentViewMatrix();
        c->_setModelMatrix(&m_shadowMatrix);
        c->_setModelMatrix(&casterMatrix);
        caster->renderRawGeometry();
    });
    c->_disable(KL_RENDER_STATE_STENCIL_TEST);
    caster->popVerticesList(KL_MESH_BACKUP_WHOLE_VERTEX);
}

void klShadowPlanar::_renderModelShadow(klModel* caster)
{
    klRenderingCore* c = core();
    if (m_pReceiver == nullptr || caster == nullptr || c == nullptr)
        return;
    // The shadow matrix leaves w far from 1, so the eye distance that fog reads would put the
    // whole shadow deep in the fog; the receiver under it is fogged already.
    const klFogPause noFog(*c);
    markReceiver();
    c->_enable(KL_RENDER_STATE_COLOR_WRITING);
    c->_disable(KL_RENDER_STATE_DEPTH_TEST);
    caster->pushVerticesListSubMeshes();
    // Done once for all lights, since the colour does not depend on the light.
    caster->setVerticesColorOfAllSubMeshes(&m_shadowColor);
    startShadowBlend();
    float plane[4];
    m_pReceiver->getPlaneEquation(plane);
    c->_enable(KL_RENDER_STATE_POLYGON_OFFSET);
    c->_setDepthBias(MODEL_SHADOW_DEPTH_BIAS_FACTOR, MODEL_SHADOW_DEPTH_BIAS_UNITS);
    m_lights->forEachHeld([&](klObject* light) {
        setShadowMatrix(*light, plane);
        _renderModelHierarchy(caster);
    });
    c->_disable(KL_RENDER_STATE_POLYGON_OFFSET);
    c->_disable(KL_RENDER_STATE_STENCIL_TEST);
    c->_setFaceCullingMode(KL_CMP_LESS);
    caster->popVerticesListSubMeshes();
}

void klShadowPlanar::_renderModelHierarchy(klObject* node)
{
    klRenderingCore* c = core();
    if (node == nullptr || c == nullptr)
        return;
    // A child marked as a low-resolution shadow caster counts even when it is inactive or hidden,
    // so it can cast a shadow without being seen itself.
    auto casts = [](klObject* child) {
        return child->getLowResShadowCasterState() == 1
            || (child->isActive() == 1 && child->isRenderable() == 1);
    };
    // Children that are not meshes draw nothing but are still descended into.
    auto visit = [&](klObject* child) {
        klMesh* mesh = asMesh(*child);
        if (mesh == nullptr || !casts(child))
            return;
        s_childMatrix = *mesh->getTripod()->getAbsoluteTransformationMatrix();
        c->_activeCurrentViewMatrix();
        c->_setModelMatrix(&m_shadowMatrix);
        c->_setModelMatrix(&s_childMatrix);
        mesh->renderRawGeometry();
    };
    // The same test governs descent, so a child that does not cast hides its whole subtree from
    // the shadow. The node itself is not drawn, only what hangs below it.
    node->walkChildren(visit, casts);
}
