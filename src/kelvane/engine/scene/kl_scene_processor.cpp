/*
 * Renders a planar reflection around a normal scene pass by changing shared state before it and
 * putting it back after. The first hook marks the mirror's pixels in the stencil buffer, then
 * walks the scene to hide objects or give them the reflection matrix. The engine's pass then draws
 * the altered scene, and the second hook draws the mirror's surface and walks the scene again to
 * restore it. The hooks must run as a pair with the same mirror: after the first alone, the
 * stencil test stays on and objects stay hidden or reflected.
 */
#include <kelvane/engine/scene/kl_scene_processor.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/render/material/kl_shader.h>

namespace {

// The 127-byte field that names keep: 126 characters and the terminator, the last byte spare.
constexpr int PROCESSOR_NAME_CAPACITY = KL_SCENE_PROCESSOR_NAME_SIZE - 1;

// Face culling modes of the reflected pass: reflection turns the winding of every face round.
constexpr int CULL_FRONT_FACES = 1;
constexpr int CULL_BACK_FACES = 0;

// The stencil value that marks the mirror's pixels.
constexpr std::uint32_t MIRROR_MARK = 1;

// What the tree walk hands to its static callback, which has no `this`. It holds pointers only and
// lives on the stack of preprocessScene, so it is valid just for the length of that walk.
struct ReflectionContext {
    klObject* mirror;
    klLinkedList* unreflectable;
    const klMatrix4* reflection;
};

} // namespace

klSceneProcessor::klSceneProcessor() = default;

klSceneProcessor::~klSceneProcessor() = default;

void klSceneProcessor::preprocessScene(klScene*) { }

void klSceneProcessor::postprocessScene(klScene*) { }

void klSceneProcessor::setName(const char* name)
{
    if (name == nullptr)
        return;
    klCopyBounded(m_name, PROCESSOR_NAME_CAPACITY, name);
    m_name[KL_SCENE_PROCESSOR_NAME_SIZE - 1] = '\0';
}

void klSceneProcessor::setActive(int state)
{
    // Only the lowest bit counts, so 2 switches the processor off and 3 switches it on; the other
    // flag bits are kept.
    m_flags = (m_flags & ~1u) | (static_cast<std::uint32_t>(state) & 1u);
}

klSceneProcessorMirror::klSceneProcessorMirror()
{
    setName("klSceneProcessorMirror");
}

klSceneProcessorMirror::~klSceneProcessorMirror() = default;

void klSceneProcessorMirror::setMirror(klObject* mirror, const klMatrix4* reflection)
{
    if (mirror == nullptr)
        return;
    m_pMirror = mirror;
    m_pMirror->setMirrorState(1);
    // The matrix is copied, so a mirror that moves needs another setMirror call with its new
    // reflection.
    if (reflection != nullptr)
        m_reflection = *reflection;
}

void klSceneProcessorMirror::addUnreflectableObject(klObject* object)
{
    m_unreflectable.addNode(object);
}

int klSceneProcessorMirror::_isObjectInFrontOfMirror(klObject* mirror, klObject* object)
{
    klVector4 xAxis;
    klVector4 yAxis;
    klVector4 zAxis;
    mirror->getTripod()->getAbsoluteAxes(&xAxis, &yAxis, &zAxis);
    klVector4 toObject
        = *object->getTripod()->getAbsolutePosition() - *mirror->getTripod()->getAbsolutePosition();
    toObject.normalize();
    // The sign of the dot product tells the side: positive along the mirror's Y axis, negative
    // behind it. An object exactly in the plane gives 0 and counts as in front. Only the object's
    // position is tested, not its extent, so one that straddles the plane is judged by its origin.
    return yAxis * toObject >= 0.0f ? 1 : 0;
}

void klSceneProcessorMirror::preprocessScene(klScene* scene)
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (m_pMirror == nullptr || core == nullptr || scene == nullptr)
        return;
    // The mirror's pixels get the mark, without showing yet.
    core->_enable(KL_RENDER_STATE_STENCIL_TEST);
    // The buffer is zeroed before the mirror is drawn, so that marks from an earlier mirror or
    // frame do not let the reflection show elsewhere.
    core->_clearStencilBuffer(0);
    core->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_REPLACE);
    core->_setStencilTestFunction(KL_CMP_ALWAYS, MIRROR_MARK, KL_ALL_STENCIL_BITS);
    core->_disable(KL_RENDER_STATE_COLOR_WRITING);
    m_pMirror->_render();
    // The reflected pass draws inside the mark only, over a fresh depth buffer.
    core->_setStencilTestFunction(KL_CMP_EQUAL, MIRROR_MARK, KL_ALL_STENCIL_BITS);
    core->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_KEEP);
    // Drawing the mirror may have left its depth in the buffer. Reflected objects lie behind the
    // mirror's plane and would fail the depth test against it.
    core->_clearDepthBuffer(1.0f);
    core->_enable(KL_RENDER_STATE_COLOR_WRITING);
    ReflectionContext context {m_pMirror, &m_unreflectable, &m_reflection};
    scene->walkThroughSceneTree(&klSceneProcessorMirror::_prepareObjectForReflection, &context);
}

void klSceneProcessorMirror::_prepareObjectForReflection(klObject* object, void* user)
{
    const auto* context = static_cast<const ReflectionContext*>(user);
    // One reason is enough to hide an object: it is not reflectable, it is on the exclusion list,
    // or it is behind the mirror. The list is searched linearly for each reflectable object
    // walked.
    const bool hidden = object->isReflectable() != 1
        || klFindListItem<klObject>(
               context->unreflectable, [object](const klObject* listed) { return listed == object; })
            != nullptr
        || _isObjectInFrontOfMirror(context->mirror, object) != 1;
    // An object that was already not renderable does not get the flag, so the restoring walk will
    // not switch it on by mistake.
    if (object->isRenderable() == 1 && hidden) {
        object->m_reflectionHidden = 1;
        object->setRenderState(0);
        return;
    }
    object->m_reflectionHidden = 0;
    object->getTripod()->setEffectMatrix(context->reflection);
    // The tripod is updated after the effect matrix changes, so that the coming pass draws with
    // the reflected placement.
    object->updateTripod();
    if (klShader* shader = object->getShader()) {
        shader->setFaceCullingState(1);
        shader->setFaceCullingMode(CULL_FRONT_FACES);
    }
}

void klSceneProcessorMirror::postprocessScene(klScene* scene)
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (m_pMirror == nullptr || core == nullptr || scene == nullptr)
        return;
    // This has to come before the mark is zeroed below, while the stencil test still confines
    // drawing to this mirror's pixels.
    if (m_pOtherMirrors != nullptr)
        drawOtherMirrorsReflected();
    // The mirror's surface goes over the reflection, where the mark is, without colour; the
    // depth it leaves keeps what lies behind the mirror hidden from then on.
    core->_disable(KL_RENDER_STATE_COLOR_WRITING);
    // Drawing the surface now also wipes the mark, pixel by pixel, as the stencil test passes.
    core->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_ZERO);
    klShader* shader = m_pMirror->getShader();
    // The reflected pass has filled the depth buffer inside the mark; with this function the
    // mirror's depth replaces those values whatever they are.
    if (shader != nullptr)
        shader->setDepthTestFunction(KL_CMP_ALWAYS);
    m_pMirror->_render();
    if (shader != nullptr)
        shader->setDepthTestFunction(KL_CMP_LESS);
    core->_enable(KL_RENDER_STATE_COLOR_WRITING);
    core->_disable(KL_RENDER_STATE_STENCIL_TEST);
    if (m_pMirror->isRenderable() == 1)
        m_pMirror->_render();
    // No context is needed: what must be undone is read from each object's own m_reflectionHidden
    // flag.
    scene->walkThroughSceneTree(&klSceneProcessorMirror::_restoreObjectAfterReflection, nullptr);
}

void klSceneProcessorMirror::drawOtherMirrorsReflected()
{
    for (klObject* other : klListItems<klObject>(*m_pOtherMirrors)) {
        // The list may contain this mirror itself, which must not appear in its own reflection.
        if (other == nullptr || other == m_pMirror || other->isMirror() != 1 || other->isReflectable() != 1
            || other->isRenderable() != 1)
            continue;
        klTripod* tripod = other->getTripod();
        tripod->setEffectMatrix(&m_reflection);
        other->updateTripod();
        other->_render();
        // The matrix is reset right after the draw, so the reflected placement lasts for this one
        // `_render` call.
        tripod->initEffectMatrix();
        other->updateTripod();
    }
}

void klSceneProcessorMirror::_restoreObjectAfterReflection(klObject* object, void*)
{
    // The flag separates objects hidden for the reflection from those that were off beforehand;
    // clearing it keeps a later walk from showing them again.
    if (object->m_reflectionHidden == 1) {
        object->m_reflectionHidden = 0;
        object->setRenderState(1);
    }
    if (klShader* shader = object->getShader())
        shader->setFaceCullingMode(CULL_BACK_FACES);
    object->getTripod()->initEffectMatrix();
    object->updateTripod();
}
