/*
 * Creates, finds and destroys the window rendering contexts that the current core draws into. The
 * creation overloads end in registerWindowRenderingContext(), which lets the core set the context
 * up and then lists it in m_windowContexts; the destruction paths take it off that list and end in
 * releaseWindowRenderingContext(). Creating and destroying need a started engine and an available
 * core, and otherwise log a warning and change nothing. m_engineOwned decides whether the engine
 * deletes the object or leaves it to the caller.
 */
#include <kelvane/engine/kl_kelvane_engine.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>

namespace {

// The core's answer for a context it has set up.
constexpr int WRC_CREATED = 1;

constexpr const char* NO_CORE_AT_CREATION
    = "Rendering Core not initialized. Call to KelvaneEngine::createWindowRenderingContext() failed.";
constexpr const char* NO_CORE_AT_DESTRUCTION
    = "Rendering Core not initialized. Call to KelvaneEngine::destroyWindowRenderingContext() failed.";
constexpr const char* NO_CORE_AT_SHUTDOWN
    = "Rendering Core not initialized. Call to KelvaneEngine::_destroyAllWindowRenderingContexts() failed.";

// The current core, or NULL (with `complaint` logged) when none is available.
klRenderingCore* availableCore(int coreAvailable, int outputs, const char* complaint)
{
    klRenderingCore* core = klRenderingCore::getInstance();
    // Both tests are needed: the flag says that this run chose a core, the pointer that one is
    // still there.
    if (coreAvailable == 1 && core != nullptr)
        return core;
    klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, outputs, "%s", complaint);
    return nullptr;
}

// `scene` and the sub-scenes below it forget `wrc`.
void dropWindowRenderingContext(klScene* scene, const klWindowRenderingContext* wrc)
{
    if (scene->getWindowRenderingContext() == wrc)
        scene->setWindowRenderingContext(nullptr);
    // Sub-scenes are searched even if the parent did not match, since each scene holds its own
    // context pointer. The recursion needs a scene tree without cycles.
    for (klScene* sub : klListItems<klScene>(scene->getSubScenes()))
        dropWindowRenderingContext(sub, wrc);
}

} // namespace

int KelvaneEngine::createWindowRenderingContext(int width, int height, int colorBits, void* window)
{
    // Built only to read the default depth and stencil sizes; it is never registered.
    const klWindowRenderingContext defaults;
    return createWindowRenderingContext(
        window, width, height, colorBits, defaults.m_depthBits, defaults.m_stencilBits);
}

int KelvaneEngine::createWindowRenderingContext(
    void* window, int width, int height, int colorBits, int depthBits, int stencilBits)
{
    if (!_isStartupOk() || availableCore(m_coreAvailable, KL_TRACE_TO_FILE, NO_CORE_AT_CREATION) == nullptr)
        return -1;
    klTrackedPtr<klWindowRenderingContext> wrc = KL_MAKE_TRACKED(klWindowRenderingContext);
    if (!wrc)
        return -1;
    // Marks the object for deletion in releaseWindowRenderingContext().
    wrc->m_engineOwned = 1;
    wrc->m_renderingCoreType = m_requestedCoreType;
    wrc->m_window = window;
    wrc->m_width = width;
    wrc->m_height = height;
    wrc->m_colorBits = colorBits;
    wrc->m_depthBits = depthBits;
    wrc->m_stencilBits = stencilBits;
    const int id = registerWindowRenderingContext(wrc.get());
    // Once listed, the context belongs to the engine, so the smart pointer must let go. On -1 it
    // keeps the object and deletes it on return.
    if (id != -1)
        wrc.release();
    return id;
}

int KelvaneEngine::createWindowRenderingContext(klWindowRenderingContext* wrc)
{
    if (!_isStartupOk() || availableCore(m_coreAvailable, KL_TRACE_TO_FILE, NO_CORE_AT_CREATION) == nullptr
        || wrc == nullptr)
        return -1;
    // m_engineOwned is left as the caller set it. Unless it is 1, the caller must keep the object
    // alive while it is listed and delete it afterwards.
    return registerWindowRenderingContext(wrc);
}

// A context the core could not set up is not listed: nothing could draw into it, and destroying
// it would hand the core a context it never made.
int KelvaneEngine::registerWindowRenderingContext(klWindowRenderingContext* wrc)
{
    if (klRenderingCore::getInstance()->WRC_create(wrc) != WRC_CREATED) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "KelvaneEngine::createWindowRenderingContext(): the rendering core could not set up the "
            "context [%d].",
            wrc->m_id);
        return -1;
    }
    // If listing fails, the core's setup is undone at once, because no later destroy call could
    // find the context.
    if (m_windowContexts.addNode(wrc) == -1) {
        klRenderingCore::getInstance()->WRC_destroy(wrc);
        return -1;
    }
    return wrc->m_id;
}

klWindowRenderingContext* KelvaneEngine::getWRC(int id)
{
    if (!_isStartupOk())
        return nullptr;
    // Ids are compared with m_id, the value that creation returned.
    return klFindListItem<klWindowRenderingContext>(
        m_windowContexts, [id](const klWindowRenderingContext* wrc) { return wrc->m_id == id; });
}

void KelvaneEngine::destroyWindowRenderingContext(klWindowRenderingContext* wrc)
{
    if (!_isStartupOk()
        || availableCore(m_coreAvailable, KL_TRACE_TO_FILE, NO_CORE_AT_DESTRUCTION) == nullptr)
        return;
    for (m_windowContexts.setIterator(0); m_windowContexts.getIterator() != nullptr;
         m_windowContexts.incIterator()) {
        // `wrc` is only compared until it is found, so a null or unlisted pointer has no effect.
        if (m_windowContexts.getIteratorData() == wrc) {
            // The node goes first, since the release may delete the object the node points to. The
            // return then ends the walk over the changed list.
            m_windowContexts.eraseIteratorNode();
            releaseWindowRenderingContext(wrc);
            return;
        }
    }
}

void KelvaneEngine::destroyWindowRenderingContext(int id)
{
    if (!_isStartupOk()
        || availableCore(m_coreAvailable, KL_TRACE_TO_FILE, NO_CORE_AT_DESTRUCTION) == nullptr)
        return;
    // An id that is not listed does nothing.
    if (klWindowRenderingContext* wrc = getWRC(id))
        destroyWindowRenderingContext(wrc);
}

void KelvaneEngine::_destroyAllWindowRenderingContexts()
{
    if (!_isStartupOk()
        || availableCore(m_coreAvailable, KL_TRACE_TO_FILE_AND_DEBUGGER, NO_CORE_AT_SHUTDOWN) == nullptr)
        return;
    // The loop has no step of its own: it counts on eraseIteratorNode() to move the iterator on.
    for (m_windowContexts.setIterator(0); m_windowContexts.getIterator() != nullptr;) {
        auto* wrc = static_cast<klWindowRenderingContext*>(m_windowContexts.getIteratorData());
        m_windowContexts.eraseIteratorNode();
        releaseWindowRenderingContext(wrc);
    }
}

// Nothing may go on naming a context that is gone: neither the facade's current one nor a scene.
void KelvaneEngine::releaseWindowRenderingContext(klWindowRenderingContext* wrc)
{
    // The core gets the context while the object is still whole; the deletion below has to stay
    // last.
    klRenderingCore::getInstance()->WRC_destroy(wrc);
    if (m_pCurrentWRC == wrc)
        m_pCurrentWRC = nullptr;
    klSceneManager* scenes = klSceneManager::getInstance();
    // Goes through the scenes for engine-owned and caller-owned contexts alike, as both are gone
    // for the core.
    for (int i = 0; i < scenes->getNumberOfScenes(); ++i)
        dropWindowRenderingContext(scenes->getSceneByIndex(i), wrc);
    if (wrc->m_engineOwned == 1)
        KL_TRACKED_DELETE(wrc);
}
