#include <kelvane/engine/kl_kelvane_engine.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/objects/effects/kl_mirror.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/view/kl_camera.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

constexpr int kObjectStates = KL_OBJECT_ATTRIB_STATES;
constexpr int kShaderRenderState = 1;
constexpr int kClampAddressing = 2;
constexpr int kTexGenObjectLinear = 4;
constexpr float kFrontOfMirror[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr float kBehindMirror[4] = {0.0f, -1.0f, 0.0f, 0.0f};

template <class Visit> void walkScene(klScene* scene, Visit visit)
{
    scene->walkThroughSceneTree(
        [](klObject* object, void* user) { (*static_cast<Visit*>(user))(object); }, &visit);
}

void saveObject(klObject* object)
{
    object->pushAttribs(kObjectStates);
    if (klShader* shader = object->getShader())
        shader->pushAttribs(kShaderRenderState);
}

void restoreObject(klObject* object)
{
    object->popAttribs();
    if (klShader* shader = object->getShader())
        shader->popAttribs();
}

// Hiding an object passes the state down to its children, so every object's state is saved
// before any is changed: each is then put back exactly as it was.
void saveEveryObject(klScene* scene, const klObject* except)
{
    walkScene(scene, [except](klObject* object) {
        if (object != except)
            saveObject(object);
    });
}

void restoreEveryObject(klScene* scene, const klObject* except)
{
    walkScene(scene, [except](klObject* object) {
        if (object != except)
            restoreObject(object);
    });
}

// The objects of a reflected pass are decided on their states as the frame left them, then set
// parents first, so that what a parent passes down is overruled by each child's own decision.
void showOnly(const std::vector<std::pair<klObject*, bool>>& decisions)
{
    for (const auto& [object, shown] : decisions)
        object->setRenderState(shown ? 1 : 0);
}

void switchOff(klRenderingCore* core, std::initializer_list<KL_RENDER_STATE> states)
{
    for (const KL_RENDER_STATE state : states)
        core->_disable(state);
}

bool isSkyboxFace(const klObject* object)
{
    const klObject* parent = object->getParent();
    return parent != nullptr && parent->_isTypeOf(KL_OBJECT_SKYBOX) == 1;
}

} // namespace

// Stencil mirrors ---------------------------------------------------------------------------------

void KelvaneEngine::renderSceneWithReflections(klScene* scene, klLinkedList* mirrors)
{
    if (scene == nullptr || mirrors == nullptr || scene->getActiveState() != 1)
        return;
    klCamera* camera = scene->getActiveCamera();
    if (camera == nullptr)
        return;
    // Each mirror pass shows and hides the mirrors and objects; the host gets them back as they
    // were. Only the objects' states: a shader keeps one saved level, which the passes use.
    walkScene(scene, [](klObject* object) { object->pushAttribs(kObjectStates); });
    m_mirrorList.eraseList();
    for (klMesh* mirror : klListItems<klMesh>(*mirrors)) {
        m_mirrorList.addNode(mirror);
        mirror->setRenderState(0);
    }
    camera->setReflectionMatrix(nullptr);
    renderScene(scene, KL_SCENE_PHASE_ALL);
    for (klMesh* mirror : klListItems<klMesh>(m_mirrorList))
        _renderSceneInMirror(scene, mirror, mirrors);
    m_mirrorList.eraseList();
    walkScene(scene, [](klObject* object) { object->popAttribs(); });
}

void KelvaneEngine::_renderSceneInMirror(klScene* scene, klMesh* mirror, klLinkedList* mirrors)
{
    klRenderingCore* core = klRenderingCore::getInstance();
    klCamera* camera = scene->getActiveCamera();
    if (core == nullptr || camera == nullptr || mirror == nullptr)
        return;
    for (klMesh* other : klListItems<klMesh>(*mirrors))
        other->setRenderState(other == mirror ? 0 : 1);
    camera->setReflectionMatrix(nullptr);
    camera->update();

    // The mirror's visible area alone is marked: the marks of earlier mirrors go first, or their
    // areas would show this mirror's reflection too.
    core->_clearStencilBuffer(0);
    core->_enable(KL_RENDER_STATE_STENCIL_TEST);
    core->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_REPLACE);
    core->_setStencilTestFunction(KL_CMP_ALWAYS, 1, KL_ALL_STENCIL_BITS);
    core->_enable(KL_RENDER_STATE_DEPTH_TEST);
    core->_setFaceCullingMode(KL_CMP_LESS);
    showMirrorOnlyInStencil(mirror, KL_CMP_LESS);

    // The depth of the marked area goes to the far plane, so that the reflection can be drawn
    // there; the frame may have left depth writes off.
    core->_enable(KL_RENDER_STATE_DEPTH_WRITING);
    core->_setStencilTestFunction(KL_CMP_EQUAL, 1, KL_ALL_STENCIL_BITS);
    core->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_KEEP);
    core->_setDepthRange(1.0f, 1.0f);
    core->_setFaceCullingMode(KL_CMP_ALWAYS);
    mirror->renderRawGeometry();
    core->_setDepthRange(0.0f, 1.0f);
    core->_setFaceCullingMode(KL_CMP_LESS);
    core->_enable(KL_RENDER_STATE_COLOR_WRITING);

    prepareObjectsForMirror(scene, mirror);
    mirror->getPlaneEquation(m_mirrorPlane);
    m_reflectionMatrix.createReflectionMatrix(m_mirrorPlane);
    camera->setReflectionMatrix(&m_reflectionMatrix);
    renderScene(scene, KL_SCENE_PHASE_ALL);
    camera->setReflectionMatrix(nullptr);
    camera->update();
    restoreEveryObject(scene, mirror);

    // The mirror's own depth back, over the reflection.
    core->_setStencilTestFunction(KL_CMP_EQUAL, 1, KL_ALL_STENCIL_BITS);
    core->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_KEEP);
    core->_enable(KL_RENDER_STATE_DEPTH_TEST);
    core->_enable(KL_RENDER_STATE_DEPTH_WRITING);
    showMirrorOnlyInStencil(mirror, KL_CMP_ALWAYS);
    core->_setDepthRange(0.0f, 1.0f);
    core->_setFaceCullingMode(KL_CMP_LESS);
    core->_enable(KL_RENDER_STATE_COLOR_WRITING);
    core->_disable(KL_RENDER_STATE_STENCIL_TEST);

    mirror->setRenderState(1);
    mirror->getShader()->setDepthTestFunction(KL_CMP_LESS);
    mirror->_render();
}

// The mirror's bare geometry, with colour writes and everything that colours off.
void KelvaneEngine::showMirrorOnlyInStencil(klMesh* mirror, int depthComparison)
{
    klRenderingCore* core = klRenderingCore::getInstance();
    core->_setFaceCullingMode(depthComparison);
    switchOff(core,
        {KL_RENDER_STATE_LIGHTING, KL_RENDER_STATE_TEXTURING, KL_RENDER_STATE_BLENDING, KL_RENDER_STATE_FOG,
            KL_RENDER_STATE_COLOR_WRITING});
    core->_activeCurrentViewMatrix();
    core->_setModelMatrix(mirror->getTripod()->getAbsoluteTransformationMatrix());
    core->_setPolygonRenderingMode(KL_POLYGON_FILLED);
    mirror->renderRawGeometry();
}

// What the mirror shows: the reflectable objects in front of it that the frame draws. Hidden
// objects stay hidden in the reflection.
void KelvaneEngine::prepareObjectsForMirror(klScene* scene, klMesh* mirror)
{
    saveEveryObject(scene, mirror);
    std::vector<std::pair<klObject*, bool>> decisions;
    walkScene(scene, [&](klObject* object) {
        if (object == mirror)
            return;
        const bool shown = object->isRenderable() == 1 && object->isReflectable() == 1
            && mirror->findObjectLocation(object) == 1;
        decisions.emplace_back(object, shown);
    });
    showOnly(decisions);
    for (const auto& [object, shown] : decisions)
        if (shown && object->getShader() != nullptr)
            object->getShader()->setFaceCullingMode(KL_FACE_CULLING_FRONT);
}

// Reflection textures -----------------------------------------------------------------------------

void KelvaneEngine::updateReflectionTextures(
    klScene* scene, klLinkedList* mirrors, klLinkedList* programUpdates)
{
    if (scene == nullptr || mirrors == nullptr || scene->getActiveState() != 1)
        return;
    // A scene that the host draws into a texture of its own goes on doing so.
    const int target = scene->getRenderTarget();
    const klTexture* targetTexture = scene->getTargetTexture();
    scene->setRenderTarget(KL_SCENE_RENDER_TARGET_TEXTURE);
    for (klMirror* mirror : klListItems<klMirror>(*mirrors))
        if (mirror != nullptr)
            _updateReflectionTexture(scene, mirror, programUpdates);
    scene->setRenderTarget(target);
    scene->setTextureRenderTarget(targetTexture != nullptr ? targetTexture->getTextureID() : -1);
}

void KelvaneEngine::_updateReflectionTexture(klScene* scene, klMirror* mirror, klLinkedList* programUpdates)
{
    reflectIntoTexture(
        scene, mirror, programUpdates, [this, scene] { renderScene(scene, KL_SCENE_PHASE_ALL); });
}

// The steps of every reflection-texture update around `draw`, which renders the reflected scene
// and copies it into the texture.
void KelvaneEngine::reflectIntoTexture(
    klScene* scene, klMirror* mirror, klLinkedList* programUpdates, const std::function<void()>& draw)
{
    klObject* object = mirror->m_pMirrorObject;
    klTexture* texture = mirror->m_pReflectionTexture;
    klCamera* camera = scene->getActiveCamera();
    klRenderingCore* core = klRenderingCore::getInstance();
    if (object == nullptr || texture == nullptr || camera == nullptr || core == nullptr)
        return;
    setClearColorBufferState(1);
    setClearDepthBufferState(1);
    setClearStencilBufferState(1);
    prepareFrameRendering(scene->getWindowRenderingContext());

    const int side = object->findObjectLocation(camera);
    object->_update();
    object->getPlaneEquation(m_mirrorPlane);
    m_reflectionMatrix.createReflectionMatrix(m_mirrorPlane);

    const klQuaternion orientation = camera->getOrientation();
    const klVector4 position = camera->getPosition();
    const klViewport viewport = *camera->getViewport();
    camera->setViewport(0, 0, std::min(viewport.m_width, texture->getWidth()),
        std::min(viewport.m_height, texture->getHeight()));
    camera->setReflectionMatrix(&m_reflectionMatrix);
    camera->update();

    for (klShaderProgReflectionUpdate* update : klListItems<klShaderProgReflectionUpdate>(programUpdates)) {
        if (update == nullptr || update->m_program == nullptr || update->m_position == nullptr)
            continue;
        const klVector4 seen = *camera->getViewMatrix() * *update->m_position;
        update->m_program->setShaderConstant(update->m_constantName, seen.x, seen.y, seen.z);
    }

    prepareObjectsForReflectionTexture(scene, object);
    texture->setUseTransformationMatrixState(0);
    // The plane is given in the mirror's own space: what lies behind it is clipped away.
    core->_activeCurrentViewMatrix();
    core->_setModelMatrix(object->getTripod()->getAbsoluteTransformationMatrix());
    core->_setUserClipPlane(0, side == 1 ? kFrontOfMirror : kBehindMirror);
    scene->setTextureRenderTarget(texture->getTextureID());

    draw();

    core->_setUserClipPlane(0, nullptr);
    walkScene(scene, [object](klObject* listed) {
        if (listed != object && !isSkyboxFace(listed))
            restoreObject(listed);
    });
    object->popAttribs();

    klMatrix4 projective;
    projective.createTranslationMatrix(0.5f, 0.5f, 0.5f);
    projective.scale(0.5f, 0.5f, 0.5f);
    projective *= *camera->getProjectionMatrix();
    projective *= *camera->getViewMatrix();
    projective *= *object->getTripod()->getAbsoluteTransform();
    texture->setTextureAddressingMode(kClampAddressing);
    for (int plane = 0; plane < 4; ++plane)
        texture->setTexGenPlaneEquation(plane, plane == 0 ? 1.0f : 0.0f, plane == 1 ? 1.0f : 0.0f,
            plane == 2 ? 1.0f : 0.0f, plane == 3 ? 1.0f : 0.0f);
    texture->setTextureCoordGenMode(kTexGenObjectLinear);
    texture->setTransformationMatrix(&projective);
    // Switched off for the pass only, so that the mirror's own texture is not projected into it.
    texture->setUseTransformationMatrixState(1);

    camera->setReflectionMatrix(nullptr);
    camera->setViewport(&viewport);
    camera->setPosition(&position);
    camera->setOrientation(&orientation);
    camera->update();
}

// Every object but the mirror (and the faces of a skybox, which keep their state) is drawn with
// its winding reversed, as the reflection reverses it; the mirror and what cannot be reflected
// are hidden.
void KelvaneEngine::prepareObjectsForReflectionTexture(klScene* scene, klObject* mirror)
{
    mirror->pushAttribs(kObjectStates);
    std::vector<std::pair<klObject*, bool>> decisions;
    walkScene(scene, [&](klObject* object) {
        if (object == mirror || isSkyboxFace(object))
            return;
        saveObject(object);
        decisions.emplace_back(object, object->isRenderable() == 1 && object->isReflectable() == 1);
    });
    showOnly(decisions);
    // Hidden last, so that what it passes down hides what it carries.
    mirror->setRenderState(0);
    for (const auto& [object, shown] : decisions)
        if (klShader* shader = object->getShader())
            shader->setFaceOrientationMode(KL_FACE_ORIENTATION_CLOCKWISE);
}
