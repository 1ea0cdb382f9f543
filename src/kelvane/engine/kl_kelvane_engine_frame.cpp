/*
 * Drives rendering in two ways. renderFrame does a whole frame in one call, for one scene or,
 * given null, for the listed scenes in turn. Alternatively the host calls prepareFrameRendering,
 * then renderScene for the scenes and phases it wants, then finalizeFrameRendering. Both ways
 * share the remembered window context, the flag set and the scene manager that walks the scene
 * hierarchy.
 */
#include <kelvane/engine/kl_kelvane_engine.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/render/pipeline/kl_rendering_engine.h>

namespace {

klSceneManager* scenes()
{
    return klSceneManager::getInstance();
}

void switchState(klRenderingCore* core, int state, bool on)
{
    if (on)
        core->_enable(state);
    else
        core->_disable(state);
}

bool rendersToTexture(const klScene* scene)
{
    return scene->getRenderTarget() == KL_SCENE_RENDER_TARGET_TEXTURE;
}

} // namespace

void KelvaneEngine::renderFrame(klScene* scene)
{
    if (scene == nullptr) {
        for (int i = 0; i < scenes()->getNumberOfScenes(); ++i) {
            klScene* listed = scenes()->getSceneByIndex(i);
            klWindowRenderingContext* wrc = listed->getWindowRenderingContext();
            if (wrc != nullptr && m_flags.isSet(FLAG_USE_MULTIPLE_WRC))
                makeCurrent(wrc);
            renderWholeScene(listed, wrc);
        }
        // Called after the loop, so with three scenes listed the elapsed time is still updated
        // once for the frame.
        scenes()->_updateElapsedTime();
        return;
    }
    klWindowRenderingContext* wrc = scene->getWindowRenderingContext();
    if (wrc != nullptr) {
        // Only the switch is skipped when the context is already current; the frame settings are
        // applied either way.
        if (wrc != m_pCurrentWRC)
            makeCurrent(wrc);
        applyFrameSettings();
    }
    renderWholeScene(scene, wrc);
    scenes()->_updateElapsedTime();
}

// A scene drawn into a window begins, clears and ends its own frame and is presented; one
// without a window only runs its phases, inside whatever frame the host has open.
void KelvaneEngine::renderWholeScene(klScene* scene, klWindowRenderingContext* wrc)
{
    if (wrc == nullptr) {
        scenes()->_renderSceneHierarchy(scene, KL_SCENE_PHASE_ALL);
        return;
    }
    if (rendersToTexture(scene))
        scene->_prepareRenderToTexture();
    scene->setPrepareFrameRenderingState(1);
    scenes()->_renderSceneHierarchy(scene, KL_SCENE_PHASE_ALL);
    // A scene that targets a texture is finalized instead of presented, even though it has a
    // window context.
    if (rendersToTexture(scene))
        scene->_finalizeRenderToTexture();
    else if (klRenderingCore* core = klRenderingCore::getInstance())
        core->WRC_displayFrameBuffer(wrc);
}

void KelvaneEngine::makeCurrent(klWindowRenderingContext* wrc)
{
    // renderFrame and prepareFrameRendering compare against this pointer to skip a switch, so a
    // context made current by other means would leave it stale.
    m_pCurrentWRC = wrc;
    if (klRenderingCore* core = klRenderingCore::getInstance())
        core->WRC_setCurrent(wrc);
}

void KelvaneEngine::applyFrameSettings()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    // Both states are written on each call, on or off, so unsetting a flag takes effect the next
    // time.
    switchState(core, KL_RENDER_STATE_VERTICAL_SYNC, m_flags.isSet(FLAG_VERTICAL_SYNC));
    switchState(core, KL_RENDER_STATE_ANTIALIASING, m_flags.isSet(FLAG_FSAA));
}

void KelvaneEngine::prepareFrameRendering(klWindowRenderingContext* wrc)
{
    if (wrc != nullptr && m_flags.isSet(FLAG_USE_MULTIPLE_WRC) && wrc != m_pCurrentWRC)
        makeCurrent(wrc);
    applyFrameSettings();
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    core->_beginFrameRendering();
    serveClearRequests();
}

// Each request is served once. A stencil clear goes only with a depth clear, so a stencil
// request alone waits for the next depth request.
void KelvaneEngine::serveClearRequests()
{
    // Needs an existing core: prepareFrameRendering returns before this call when there is none.
    klRenderingCore* core = klRenderingCore::getInstance();
    if (m_flags.isSet(FLAG_CLEAR_COLOR)) {
        core->_clearColorBuffer(m_clearColor.x, m_clearColor.y, m_clearColor.z, m_clearColor.w);
        m_flags.clear(FLAG_CLEAR_COLOR);
    }
    // With colour and stencil requested but not depth, the colour is cleared above and the method
    // leaves here with FLAG_CLEAR_STENCIL still set.
    if (!m_flags.isSet(FLAG_CLEAR_DEPTH))
        return;
    if (m_flags.isSet(FLAG_CLEAR_STENCIL)) {
        core->_clearDepthStencilBuffers(m_clearDepth, m_clearStencil);
        m_flags.clear(FLAG_CLEAR_STENCIL);
    } else {
        core->_clearDepthBuffer(m_clearDepth);
    }
    m_flags.clear(FLAG_CLEAR_DEPTH);
}

void KelvaneEngine::renderScene(klScene* scene, int phases)
{
    if (scene == nullptr || scene->getActiveState() != 1)
        return;
    // Held at 0 while the phases run, because prepareFrameRendering is what begins the frame and
    // serves the clears on this path. Afterwards it becomes 1, whatever it was before.
    scene->setPrepareFrameRenderingState(0);
    if (rendersToTexture(scene))
        scene->_prepareRenderToTexture();
    scenes()->_renderSceneHierarchy(scene, phases);
    if (rendersToTexture(scene))
        scene->_finalizeRenderToTexture();
    scene->setPrepareFrameRenderingState(1);
}

void KelvaneEngine::finalizeFrameRendering(klWindowRenderingContext* wrc)
{
    if (klRenderingCore* core = klRenderingCore::getInstance()) {
        core->_endFrameRendering();
        // With a null context the frame still ends and the time still advances, but nothing is
        // presented.
        if (wrc != nullptr)
            core->WRC_displayFrameBuffer(wrc);
    }
    scenes()->_updateElapsedTime();
}

void KelvaneEngine::setFrustumCullingTestState(int state)
{
    if (!_isStartupOk())
        return;
    // The state goes straight to the engine and is not kept here, so a call that finds no engine
    // has no later effect.
    if (klRenderingEngine* engine = scenes()->getRenderingEngine(nullptr))
        engine->setCameraFrustumCullingTestState(state);
}

int KelvaneEngine::getNumberOfObjectsRendered()
{
    return scenes()->getNumberOfObjectsRendered();
}
