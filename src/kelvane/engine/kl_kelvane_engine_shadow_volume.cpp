/*
 * Draws a whole frame with stencil shadow volumes, or with plain additive lighting when there are
 * no casters. With casters, an ambient pass comes first; then each light in view marks its shadows
 * in the stencil buffer and adds its light where the stencil stayed zero. The passes share
 * `m_techniqueRenderState` and build on values that the previous pass left in it, so their order
 * is fixed. Afterwards the usual state and lighting return for the remaining objects.
 */
#include <kelvane/engine/kl_kelvane_engine.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/render/pipeline/kl_rendering_engine.h>
#include <kelvane/render/pipeline/kl_rendering_lists.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_light.h>

namespace {

// The passes of one light that the lighting pass draws: opaque and transparent meshes, pass 1.
constexpr int ILLUMINATION_MESHES = KL_MESH_PASS_OPAQUE_1 | KL_MESH_PASS_TRANSPARENT_1;

// What one call draws with: the scene's engine and camera and the started core.
struct klShadowVolumeFrame {
    // Any of the three pointers can be null; the caller has to test them before drawing.
    klRenderingCore* core = nullptr;
    klRenderingEngine* engine = nullptr;
    klCamera* camera = nullptr;
};

klShadowVolumeFrame frameFor(klScene* scene)
{
    klShadowVolumeFrame frame;
    frame.core = g_pRenderingCore;
    frame.engine = klSceneManager::getInstance()->getRenderingEngine(scene);
    frame.camera = scene->getActiveCamera();
    return frame;
}

// Calls `draw(light, index)` for every light of the list in the camera's frustum, the index
// counting only those.
template <class Draw>
void forEachLightInView(klRenderingCore& core, klCamera& camera, klLinkedList& lights, Draw draw)
{
    // Lights out of view do not use up an index. With three lights and the second out of view, the
    // calls get 0 and 1. This matters because index 0 selects the pass that replaces the picture
    // instead of adding to it.
    int index = 0;
    for (klLight* light : klListItems<klLight>(lights)) {
        core._activeCurrentViewMatrix();
        if (light == nullptr || camera.isSphereInFrustum(light) != 1)
            continue;
        draw(light, index);
        ++index;
    }
}

} // namespace

// Does nothing unless the scene's active state is 1 and both lists are given; an empty caster list
// is valid and selects the plain branch.
void KelvaneEngine::renderSceneWithShadowVolume(
    klScene* scene, klLinkedList* lights, klLinkedList* casters, int stored, int illuminationCulling)
{
    if (scene == nullptr || lights == nullptr || casters == nullptr || scene->getActiveState() != 1)
        return;
    const klShadowVolumeFrame frame = frameFor(scene);
    if (frame.core == nullptr || frame.engine == nullptr || frame.camera == nullptr)
        return;
    klRenderingCore& core = *frame.core;
    klRenderingEngine& engine = *frame.engine;
    klCamera& camera = *frame.camera;
    klSceneManager& scenes = *klSceneManager::getInstance();
    // Both conditions are read once and kept, so the switch made before drawing and its reversal
    // afterwards take the same branch.
    const bool withCasters = casters->getSize() > 0;
    const bool depthClamp = core._isDepthClampSupported() == 1;

    // The volumes reach to infinity: their far ends must not be clipped by the far plane.
    if (withCasters) {
        m_shadowVolumeStoredArgument = stored;
        // Depth clamping is preferred because it leaves the projection alone, so it can be
        // switched off right after the lights. The infinite projection has to last until the
        // remaining objects are drawn.
        if (depthClamp)
            core._enable(KL_RENDER_STATE_DEPTH_CLAMP);
        else
            camera.switchToInfinitePerspectiveView();
    }
    scenes._buildScene(scene, KL_SCENE_PHASE_INITIALIZE);
    scenes._buildScene(scene, KL_SCENE_PHASE_UPDATE);
    engine.initializeRenderScene(scene, 0);
    engine.renderAllBackgroundObjects(scene, 0);

    if (withCasters) {
        // This pass runs with every light off, so it shows ambient light only. It must also fill
        // the depth buffer: the volumes are tested against those depths without writing any, and
        // the lit passes draw only where depth is equal.
        core._disableAllLights();
        engine.renderMeshes(scene, KL_MESH_PASS_OPAQUE_2);
        // Ambient light is already in the picture. Left on, it would be added again with each
        // further light.
        core._setGlobalAmbientLight(0.0f, 0.0f, 0.0f);
        // The order inside is fixed: clear and prepare the stencil, count the volumes of all
        // casters, draw the light through the result, switch the light off. Each light starts from
        // a cleared stencil, so shadows of one do not darken another.
        forEachLightInView(core, camera, *lights, [&](klLight* light, int index) {
            _shadowVolumePreLightingPass(scene, light, index);
            renderCasterVolumes(scene, light, *casters);
            _shadowVolumeDoIlluminationPass(scene, light, index, illuminationCulling);
            _postLightingPass(scene, light, index);
        });
        if (depthClamp)
            core._disable(KL_RENDER_STATE_DEPTH_CLAMP);
    } else {
        forEachLightInView(core, camera, *lights, [&](klLight* light, int index) {
            _preLightingPass(scene, light, index);
            _doIlluminationPass(scene, light, index);
            _postLightingPass(scene, light, index);
        });
    }

    // Must precede the remaining drawing, since the light passes leave blending on, depth writing
    // off and an equal-depth comparison behind.
    resetTechniqueRenderState();
    // The lighting passes leave the core without ambient light and with every light off: what
    // is drawn from here on is lit as in a plain frame.
    restoreSceneLighting(scene);
    engine.renderOtherObjects(scene, KL_OTHER_OBJECTS_OPAQUE);
    engine.renderMeshes(scene, KL_MESH_PASS_TRANSPARENT_0);
    engine.renderAllForegroundObjects(scene, 0);
    // The depth buffer holds the depths of the infinite projection: what is drawn into it must
    // be projected alike, or it would hide behind surfaces it stands in front of.
    if (withCasters && !depthClamp)
        camera.switchToFinitePerspectiveView();
    engine.finalizeRenderScene(scene, 0);
    scenes._buildScene(scene, KL_SCENE_PHASE_FINALIZE);
}

// Handles meshes and models and passes over other types and null entries. Either flag is enough,
// so a mesh that is not drawn itself still throws a shadow if it is marked as a caster. For a
// model the flags are read on the model, not again on its children.
void KelvaneEngine::renderCasterVolumes(klScene* scene, klLight* light, klLinkedList& casters)
{
    for (klObject* caster : klListItems<klObject>(casters)) {
        if (caster == nullptr)
            continue;
        if (caster->_isTypeOf(KL_OBJECT_MESH) == 1) {
            auto* mesh = static_cast<klMesh*>(caster);
            if (mesh->isRenderable() == 1 || mesh->isShadowCaster() == 1)
                _renderMeshShadowVolume(scene, light, mesh);
        } else if (caster->_isTypeOf(KL_OBJECT_MODEL) == 1) {
            auto* model = static_cast<klModel*>(caster);
            if (model->isRenderable() == 1 || model->isShadowCaster() == 1)
                _renderModelShadowVolume(scene, light, model);
        }
    }
}

void KelvaneEngine::restoreSceneLighting(klScene* scene)
{
    klRenderingCore* core = g_pRenderingCore;
    if (core == nullptr)
        return;
    // The scene must not be null here; the one caller has checked it.
    const klRGBAFloatColor& ambient = *scene->getGlobalAmbientLightColor();
    core->_setGlobalAmbientLight(ambient.r, ambient.g, ambient.b);
    scene->enableAllLights();
}

// Selects the blending, depth and stencil groups, sets them to ordinary opaque drawing and applies
// them at once. The stencil test goes off, but stencil writing stays on.
void KelvaneEngine::resetTechniqueRenderState()
{
    klRenderState& rs = m_techniqueRenderState;
    rs.clearAllRenderStateOp();
    rs.setRenderStateOp(KL_RENDER_STATE_GROUP_BLENDING);
    rs.setRenderStateOp(KL_RENDER_STATE_GROUP_DEPTH);
    rs.setRenderStateOp(KL_RENDER_STATE_GROUP_STENCIL);
    rs.disable(KL_RENDER_STATE_BLENDING);
    rs.disable(KL_RENDER_STATE_STENCIL_TEST);
    rs.enable(KL_RENDER_STATE_STENCIL_WRITING);
    rs.enable(KL_RENDER_STATE_DEPTH_TEST);
    rs.setDepthTestCmpFunc(KL_CMP_LESS);
    rs.enable(KL_RENDER_STATE_DEPTH_WRITING);
    rs.apply();
}

// Prepares the counting for one light. The values put into `rs` take effect when
// `_renderMeshShadowVolume` applies them, while the calls on `core` act at once.
void KelvaneEngine::_shadowVolumePreLightingPass(klScene*, klLight*, int)
{
    klRenderingCore* core = g_pRenderingCore;
    if (core == nullptr)
        return;
    klRenderState& rs = m_techniqueRenderState;
    rs.setAllRenderStateOp();
    rs.disable(KL_RENDER_STATE_LIGHTING);
    rs.disable(KL_RENDER_STATE_TEXTURING);
    rs.disable(KL_RENDER_STATE_BLENDING);
    // The volumes may change the stencil only, not the picture. The illumination pass switches
    // colour writing on again.
    core->_disable(KL_RENDER_STATE_COLOR_WRITING);
    core->_enable(KL_RENDER_STATE_STENCIL_TEST);
    // Comes before the clear because in OpenGL clearing the stencil buffer obeys the write mask.
    core->_enable(KL_RENDER_STATE_STENCIL_WRITING);
    core->_clearStencilBuffer(0);
    rs.enable(KL_RENDER_STATE_STENCIL_TEST);
    rs.enable(KL_RENDER_STATE_STENCIL_WRITING);
    rs.setStencilTestFunc(KL_CMP_ALWAYS, 1, KL_ALL_STENCIL_BITS);
    rs.enable(KL_RENDER_STATE_DEPTH_TEST);
    rs.setDepthTestCmpFunc(KL_CMP_LESS);
    // Volume faces must not enter the depth buffer, or the later equal-depth test would miss the
    // real surfaces.
    rs.disable(KL_RENDER_STATE_DEPTH_WRITING);
    rs.setPolygonRenderingMode(KL_POLYGON_FILLED);
    rs.enable(KL_RENDER_STATE_FACE_CULLING);
}

void KelvaneEngine::_renderMeshShadowVolume(klScene*, klLight* light, klMesh* mesh)
{
    klRenderingCore* core = g_pRenderingCore;
    if (core == nullptr || light == nullptr || mesh == nullptr)
        return;
    klBoundingVolume lightVolume;
    light->getBoundingVolume(&lightVolume);
    klBoundingVolume meshVolume;
    mesh->getBoundingVolume(&meshVolume);
    // A mesh whose bounding sphere lies outside the light's volume receives no light from it and
    // so throws no shadow; the costly silhouette is not built.
    if (lightVolume.checkBSCollision(&meshVolume.m_sphere) != 1)
        return;
    mesh->buildOccluderSilhouette(light);
    mesh->setShadowVolumeStencilMethod(KL_SHADOW_VOLUME_INFINITE);
    klVector4 at = *light->getTripod()->getAbsolutePosition();

    // Depth fail: where the volume lies behind what the buffer holds, its back faces count up and
    // its front faces down, so a point inside the volume ends above zero.
    klRenderState& rs = m_techniqueRenderState;
    // Take a closed volume. For a surface inside it only the back face lies behind, giving 1. For
    // a surface in front of it both faces lie behind, giving 1 - 1 = 0. For one beyond it both
    // faces pass the depth test and nothing is counted.
    if (core->_isStencilTwoSideSupported() == 1) {
        rs.enable(KL_RENDER_STATE_TWO_SIDED_STENCIL);
        rs.disable(KL_RENDER_STATE_FACE_CULLING);
        // One draw sends both kinds of face in no fixed order, so a decrement can come first.
        // Wrapping lets 0 go to 255 in an 8-bit buffer and return to 0 with the matching
        // increment; a clamped count would end at 1.
        rs.setStencilTwoSidesOpType(
            KL_FACE_BACK, KL_STENCIL_KEEP, KL_STENCIL_INCREMENT_WRAP, KL_STENCIL_KEEP);
        rs.setStencilTwoSidesOpType(
            KL_FACE_FRONT, KL_STENCIL_KEEP, KL_STENCIL_DECREMENT_WRAP, KL_STENCIL_KEEP);
        rs.apply();
        mesh->renderShadowVolume(&at);
        rs.disable(KL_RENDER_STATE_TWO_SIDED_STENCIL);
        return;
    }
    // Without two-sided stencil the volume is drawn twice. The incrementing draw has to be first:
    // these operations do not wrap, and a decrement at 0 would be lost, leaving a false shadow.
    rs.setStencilOpType(KL_STENCIL_KEEP, KL_STENCIL_INCREMENT, KL_STENCIL_KEEP);
    rs.setFaceCullingMode(KL_FACE_CULLING_FRONT);
    rs.apply();
    mesh->renderShadowVolume(&at);
    rs.setStencilOpType(KL_STENCIL_KEEP, KL_STENCIL_DECREMENT, KL_STENCIL_KEEP);
    rs.setFaceCullingMode(KL_FACE_CULLING_BACK);
    rs.apply();
    mesh->renderShadowVolume(&at);
}

// The model itself is not tested for being a mesh; only its descendants are, and non-mesh children
// are passed through to reach what hangs below them.
void KelvaneEngine::_renderModelShadowVolume(klScene* scene, klLight* light, klObject* model)
{
    if (model == nullptr)
        return;
    // Pre-order: each child, then its own children, at any depth.
    auto visit = [&](klObject* child) {
        if (child->_isTypeOf(KL_OBJECT_MESH) == 1)
            _renderMeshShadowVolume(scene, light, static_cast<klMesh*>(child));
    };
    auto descend = [](klObject*) { return true; };
    model->walkChildren(visit, descend);
}

void KelvaneEngine::_shadowVolumeDoIlluminationPass(
    klScene* scene, klLight* light, int index, int illuminationCulling)
{
    klRenderingCore* core = g_pRenderingCore;
    klRenderingEngine* engine = klSceneManager::getInstance()->getRenderingEngine(scene);
    if (core == nullptr || engine == nullptr || light == nullptr)
        return;
    // This acts on the core at once; the stencil test that `_shadowVolumePreLightingPass` enabled
    // in `rs` remains set there for the mesh drawing. Depth writing likewise stays off from that
    // pass.
    core->_disable(KL_RENDER_STATE_STENCIL_TEST);
    klRenderState& rs = m_techniqueRenderState;
    // Zero means that the point lies in no volume of this light, so only unshadowed pixels are
    // drawn; the operations below keep the counts as they are.
    rs.setStencilTestFunc(KL_CMP_EQUAL, 0, KL_ALL_STENCIL_BITS);
    rs.setStencilOpType(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_KEEP);
    rs.enable(KL_RENDER_STATE_DEPTH_TEST);
    rs.setDepthTestCmpFunc(KL_CMP_EQUAL);
    rs.enable(KL_RENDER_STATE_FACE_CULLING);
    // 0 culls back faces and 1 front faces. Other values keep the mode last set in `rs`, which may
    // come from the volume drawing.
    if (illuminationCulling == 0)
        rs.setFaceCullingMode(KL_FACE_CULLING_BACK);
    else if (illuminationCulling == 1)
        rs.setFaceCullingMode(KL_FACE_CULLING_FRONT);
    // The first light in view replaces the ambient pass where it reaches; the later ones add.
    rs.enable(KL_RENDER_STATE_BLENDING);
    rs.setBlendingSourceFactor(KL_BLEND_ONE);
    // Take an ambient value of 0.2 and two lights giving 0.5 and 0.3. Lit by both, a pixel becomes
    // 0.5 and then 0.8. In the shadow of the first only, it keeps 0.2 and becomes 0.5. In both
    // shadows it stays at 0.2.
    rs.setBlendingDestinationFactor(index == 0 ? KL_BLEND_ZERO : KL_BLEND_ONE);
    light->hdw_update();
    core->_enable(KL_RENDER_STATE_COLOR_WRITING);
    // Selects four groups for the meshes. Lighting and texturing, which the pre-lighting pass
    // disabled in this same object, are not among them.
    rs.clearAllRenderStateOp();
    rs.setRenderStateOp(KL_RENDER_STATE_GROUP_FACE_CULLING);
    rs.setRenderStateOp(KL_RENDER_STATE_GROUP_BLENDING);
    rs.setRenderStateOp(KL_RENDER_STATE_GROUP_DEPTH);
    rs.setRenderStateOp(KL_RENDER_STATE_GROUP_STENCIL);
    scene->setCurrentRenderState(&rs);
    scene->setActiveLightObject(light);
    engine->renderMeshes(scene, ILLUMINATION_MESHES);
    // Neither is the scene's beyond this pass: the light may be deleted before the next one.
    scene->setCurrentRenderState(nullptr);
    scene->setActiveLightObject(nullptr);
}

// The first light needs no special state: its pass draws the meshes normally and sets their
// depths. Later lights add to that picture, so they draw at equal depth only, write no depth and
// blend one to one.
void KelvaneEngine::_preLightingPass(klScene*, klLight* light, int index)
{
    klRenderingCore* core = g_pRenderingCore;
    if (core == nullptr || light == nullptr)
        return;
    if (index > 0) {
        klRenderState& rs = m_techniqueRenderState;
        rs.setDepthTestCmpFunc(KL_CMP_EQUAL);
        rs.disable(KL_RENDER_STATE_DEPTH_WRITING);
        rs.enable(KL_RENDER_STATE_FACE_CULLING);
        rs.setFaceCullingMode(KL_FACE_CULLING_BACK);
        rs.setPolygonRenderingMode(KL_POLYGON_FILLED);
        rs.enable(KL_RENDER_STATE_BLENDING);
        rs.setBlendingSourceFactor(KL_BLEND_ONE);
        rs.setBlendingDestinationFactor(KL_BLEND_ONE);
    }
    core->_enableLight(light->getLightData());
    core->_updateLight(light->getLightData());
}

void KelvaneEngine::_doIlluminationPass(klScene* scene, klLight* light, int index)
{
    klRenderingEngine* engine = klSceneManager::getInstance()->getRenderingEngine(scene);
    if (engine == nullptr)
        return;
    // The choice must match `_preLightingPass`, which fills the shared state for indices above 0
    // only; at index 0 it could still hold values from an earlier frame.
    scene->setCurrentRenderState(index > 0 ? &m_techniqueRenderState : nullptr);
    scene->setActiveLightObject(light);
    engine->renderMeshes(scene, ILLUMINATION_MESHES);
    scene->setCurrentRenderState(nullptr);
    scene->setActiveLightObject(nullptr);
}

// Switches the light off so that the next light's pass is lit by that light alone. Both branches
// of the frame use it.
void KelvaneEngine::_postLightingPass(klScene*, klLight* light, int)
{
    klRenderingCore* core = g_pRenderingCore;
    if (core != nullptr && light != nullptr)
        core->_disableLight(light->getLightData());
}
