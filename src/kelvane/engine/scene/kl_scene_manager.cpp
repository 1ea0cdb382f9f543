/*
 * Lists scenes, each with the engine that draws it, and drives them through their frames. Creation
 * lists a scene in a record and links it to its engine; destruction first drops the pointers that
 * the manager and the engine hold, then deletes the scene. A frame enters through
 * _renderSceneHierarchy, which orders a scene and its sub-scenes, and _buildScene takes each
 * through its engine's phases, advancing the clock on initialize and adding up the rendered counts
 * on finalize. The current scene, the hierarchy array and the cached pair are plain pointers, so
 * forgetScene has to run before a listed scene is deleted.
 */
#include <kelvane/engine/scene/kl_scene_manager.h>

#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/kernel/kl_quicksort.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/effects/kl_projector.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/pipeline/kl_rendering_engine_basic.h>
#include <kelvane/render/pipeline/kl_rendering_engine_multipass.h>
#include <kelvane/render/pipeline/kl_rendering_engine_standard.h>
#include <kelvane/render/view/kl_camera.h>

#include <algorithm>

// Ties one listed scene to its engine. The engine is settled when the record is made, so a scene
// created without naming one holds the default of that moment; only setDefaultRenderingEngine with
// destroyOld 1 changes it later.
struct klSceneManager::Record {
    klScene* scene;
    klRenderingEngine* engine;
};

namespace {

constexpr float SECONDS_PER_MILLISECOND = 0.001f;

// The clock of `updateTimeQuantum`, kept for the whole process.
bool g_clockStarted = false;
float g_previousSeconds = 0.0f;

// The engine that keeps per-scene lists for `engine`, or NULL.
klRenderingEngineStandard* listKeeping(klRenderingEngine* engine)
{
    if (engine == nullptr)
        return nullptr;
    const int type = engine->getRenderingEngineType();
    // The reported type decides first: an engine that reports another type gets NULL here even if
    // its class derives from the standard one. The cast below still yields NULL when the class
    // does not match the reported type.
    if (type != KL_RENDERING_ENGINE_STANDARD && type != KL_RENDERING_ENGINE_MULTIPASS)
        return nullptr;
    return dynamic_cast<klRenderingEngineStandard*>(engine);
}

} // namespace

klSceneManager* klSceneManager::getInstance()
{
    // Built once, on the first call. The constructor already starts a default engine, so nothing
    // in an engine's startup may call getInstance(): that would re-enter the initialization of
    // this static, which is undefined behaviour.
    static klSceneManager instance;
    return &instance;
}

klSceneManager::klSceneManager()
{
    chooseDefaultRenderingEngine(KL_RENDERING_ENGINE_STANDARD);
    m_useRealDeltaTime = 1;
}

// Scenes left at process end are not touched: the managers their teardown calls may be gone.
klSceneManager::~klSceneManager()
{
    KL_TRACKED_DELETE(m_pDefaultEngine);
    m_pDefaultEngine = nullptr;
}

void klSceneManager::_startup()
{
    // A shutdown took the default engine with it; a new run needs one for its scenes.
    if (m_pDefaultEngine == nullptr)
        chooseDefaultRenderingEngine(KL_RENDERING_ENGINE_STANDARD);
    // Moves the clock's reference point to now, so that the time between a shutdown and this start
    // does not end up in the first frame's quantum. The elapsed time is not advanced here.
    updateTimeQuantum();
}

void klSceneManager::_shutdown()
{
    // Scenes go first because deleteRecord calls into each scene's engine, which may be the
    // default engine deleted on the next line.
    _destroyAllScenes();
    setDefaultRenderingEngine(nullptr, 1);
}

// Each call builds a fresh engine, even for the type already in use, so the scenes paired with the
// old default always move to a new object and are linked to it again.
void klSceneManager::chooseDefaultRenderingEngine(int type)
{
    klRenderingEngine* engine = nullptr;
    const char* chosen = nullptr;
    if (type == KL_RENDERING_ENGINE_BASIC) {
        engine = KL_TRACKED_NEW(klRenderingEngineBasic);
        chosen = "klSceneManager::chooseDefaultRenderingEngine(): KL_RENDERING_ENGINE_BASIC choosen.";
    } else if (type == KL_RENDERING_ENGINE_MULTIPASS) {
        engine = KL_TRACKED_NEW(klRenderingEngineMultipass);
        chosen = "klSceneManager::chooseDefaultRenderingEngine(): KL_RENDERING_ENGINE_MULTIPASS choosen.";
    } else {
        engine = KL_TRACKED_NEW(klRenderingEngineStandard);
        chosen = "klSceneManager::chooseDefaultRenderingEngine(): KL_RENDERING_ENGINE_STANDARD choosen.";
    }
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "%s", chosen);
    setDefaultRenderingEngine(engine, 1);
}

void klSceneManager::setDefaultRenderingEngine(klRenderingEngine* engine, int destroyOld)
{
    klRenderingEngine* old = m_pDefaultEngine;
    // Deleting the engine that is being installed would leave the default dangling.
    if (destroyOld == 1 && engine == old && engine != nullptr)
        return;
    // The cached engine may be the one about to be deleted, and cached scenes may be about to
    // change engine; the next _buildScene looks the pair up anew.
    m_pCachedScene = nullptr;
    m_pCachedEngine = nullptr;
    if (destroyOld == 1 && old != nullptr) {
        old->shutdown();
        // The scenes it drew would otherwise name a deleted engine.
        for (Record* record : klListItems<Record>(m_scenes))
            if (record->engine == old) {
                // With a NULL `engine` the scenes stay listed but are no longer drawn:
                // linkToEngine ignores NULL and _buildScene returns early. The records must be
                // repointed before the delete below, since deleteRecord later calls through
                // record->engine.
                record->engine = engine;
                linkToEngine(record->scene, engine);
            }
        KL_TRACKED_DELETE(old);
    }
    m_pDefaultEngine = engine;
    if (engine != nullptr)
        engine->startup();
}

klRenderingEngine* klSceneManager::getRenderingEngine(const klScene* scene) const
{
    if (scene == nullptr)
        return m_pDefaultEngine;
    const Record* record = findRecord(scene);
    return record != nullptr ? record->engine : nullptr;
}

klSceneManager::Record* klSceneManager::findRecord(const klScene* scene) const
{
    if (scene == nullptr)
        return nullptr;
    // Compares addresses only and never reads through `scene`, so a stale pointer can be passed
    // in; the listed scenes are not read either.
    return klFindListItem<Record>(m_scenes, [scene](const Record* record) { return record->scene == scene; });
}

void klSceneManager::linkToEngine(klScene* scene, klRenderingEngine* engine)
{
    if (klRenderingEngineStandard* standard = listKeeping(engine))
        standard->linkScene(scene);
}

klScene* klSceneManager::createScene(klRenderingEngine* engine)
{
    klScene* scene = KL_TRACKED_NEW(klScene);
    if (scene == nullptr)
        return nullptr;
    scene->create();
    // The first main scene gets 0, the second 1, the third 2. The counter does not go down when a
    // scene is destroyed, so a priority is not handed out twice here.
    scene->setRenderingPriorityLevel(m_mainSceneCounter++);
    return makeScene(engine, scene) ? scene : nullptr;
}

klScene* klSceneManager::createSubScene(klScene* parent, int priority, klRenderingEngine* engine)
{
    if (parent == nullptr)
        return nullptr;
    klScene* scene = KL_TRACKED_NEW(klScene);
    if (scene == nullptr)
        return nullptr;
    scene->setParentScene(parent);
    scene->setType(KL_SCENE_TYPE_SUB);
    scene->_setSceneId(klGlobalIdGenerator());
    scene->create();
    scene->setWindowRenderingContext(parent->getWindowRenderingContext());
    scene->setRenderingPriorityLevel(priority);
    // The parent knows the scene before it is listed. If makeScene then fails, it has already
    // deleted the scene, and the caller gets NULL with nothing left to free.
    parent->addSubScene(scene);
    return makeScene(engine, scene) ? scene : nullptr;
}

// Lists `scene` with `engine` (the default for NULL); a scene that cannot be listed goes.
bool klSceneManager::makeScene(klRenderingEngine* engine, klScene* scene)
{
    // A new scene may take the address of one freed outside the manager that `_buildScene`
    // last looked up.
    m_pCachedScene = nullptr;
    m_pCachedEngine = nullptr;
    Record* record = KL_TRACKED_NEW(Record, Record {scene, engine != nullptr ? engine : m_pDefaultEngine});
    if (record == nullptr || m_scenes.addNode(record) == -1) {
        KL_TRACKED_DELETE(record);
        forgetScene(scene);
        KL_TRACKED_DELETE(scene);
        return false;
    }
    // Linking comes only after the scene is listed, so the failure path above has no engine list
    // to undo.
    linkToEngine(scene, record->engine);
    return true;
}

void klSceneManager::destroyScene(klScene* scene)
{
    for (m_scenes.setIterator(0); m_scenes.getIterator() != nullptr; m_scenes.incIterator()) {
        auto* record = static_cast<Record*>(m_scenes.getIteratorData());
        // The NULL test makes a NULL argument match no record.
        if (record->scene != scene || scene == nullptr)
            continue;
        // The record leaves the list before anything is deleted, so lookups made during the
        // teardown no longer find the scene. Returning right after also means the loop does not
        // step an iterator whose node was just erased.
        m_scenes.eraseIteratorNode();
        deleteRecord(record);
        return;
    }
}

void klSceneManager::_destroyAllScenes()
{
    // The loop has no increment: it relies on eraseIteratorNode moving the iterator on to the next
    // node. Adding incIterator here would skip every other scene.
    for (m_scenes.setIterator(0); m_scenes.getIterator() != nullptr;) {
        auto* record = static_cast<Record*>(m_scenes.getIteratorData());
        m_scenes.eraseIteratorNode();
        record->scene->destroy();
        deleteRecord(record);
    }
    m_scenes.eraseList();
}

// Expects a record already taken out of m_scenes. The order matters: the manager's pointers go
// first, then the engine's, while the scene is still alive, then the scene, and the record last
// because the earlier steps read it. A NULL engine passes through both branches, as listKeeping
// and dynamic_cast each give NULL for it.
void klSceneManager::deleteRecord(Record* record)
{
    forgetScene(record->scene);
    if (klRenderingEngineStandard* standard = listKeeping(record->engine))
        standard->unlinkScene(record->scene);
    else if (auto* basic = dynamic_cast<klRenderingEngineBasic*>(record->engine))
        basic->_forgetScene(record->scene);
    KL_TRACKED_DELETE(record->scene);
    KL_TRACKED_DELETE(record);
}

// What the manager keeps of the scene goes before the scene does; the scene itself leaves its
// parent and sub-scenes.
void klSceneManager::forgetScene(klScene* scene)
{
    if (m_pCurrentScene == scene)
        m_pCurrentScene = nullptr;
    // The slot is set to NULL, not closed up, so a _renderSceneHierarchy loop running over the
    // array keeps its index and count and just skips the entry. The cast is needed because
    // std::replace deduces one type from both values.
    std::replace(std::begin(m_hierarchy), std::end(m_hierarchy), scene, static_cast<klScene*>(nullptr));
    // Dropped whichever scene is cached; the cost is one extra lookup in the next _buildScene.
    m_pCachedScene = nullptr;
    m_pCachedEngine = nullptr;
}

klScene* klSceneManager::getScene(int sceneId) const
{
    const Record* record = klFindListItem<Record>(
        m_scenes, [sceneId](const Record* listed) { return listed->scene->getSceneId() == sceneId; });
    return record != nullptr ? record->scene : nullptr;
}

klScene* klSceneManager::getSceneByIndex(int index) const
{
    auto* record = static_cast<Record*>(m_scenes.getNodeDataByIndex(index));
    return record != nullptr ? record->scene : nullptr;
}

klCamera* klSceneManager::getActiveCamera() const
{
    return m_pCurrentScene != nullptr ? m_pCurrentScene->getActiveCamera() : nullptr;
}

klScene* klSceneManager::sceneOrCurrent(klScene* scene) const
{
    return scene != nullptr ? scene : m_pCurrentScene;
}

void klSceneManager::addObject(klObject* object, klObject* parent, klScene* scene)
{
    if (object == nullptr)
        return;
    if (parent != nullptr) {
        parent->addChild(object);
        // The object takes the parent's scene id. When `scene` is given as well, the code below
        // adds the object to that scene's root too, and the id of that scene replaces this one.
        object->_setSceneId(parent->_getSceneId());
        if (scene == nullptr)
            return;
    }
    klScene* target = sceneOrCurrent(scene);
    if (target == nullptr)
        return;
    target->getRootObject()->addChild(object);
    object->_setSceneId(target->getSceneId());
}

void klSceneManager::removeObject(klObject* object)
{
    if (object == nullptr)
        return;
    for (Record* record : klListItems<Record>(m_scenes)) {
        klObject* root = record->scene->getRootObject();
        // The search covers the whole tree, and the first scene that holds the object ends it, so
        // an object placed under two scenes leaves only the one listed earlier.
        if (root->isChildIn(object, 1) == 1) {
            root->removeChild(object->getObjectId());
            return;
        }
    }
}

int klSceneManager::getNumberOfObjects(klScene* scene) const
{
    klScene* target = sceneOrCurrent(scene);
    return target != nullptr ? target->getNumberOfNodesInObjectTree(target->getRootObject()) : 0;
}

klObject* klSceneManager::getObjectByIndex(int index, klScene* scene) const
{
    klScene* target = sceneOrCurrent(scene);
    return target != nullptr ? target->getRootObject()->getChildByIndex(index) : nullptr;
}

klObject* klSceneManager::getObjectById(int objectId, klScene* scene) const
{
    klScene* target = sceneOrCurrent(scene);
    return target != nullptr ? target->getRootObject()->getChild(objectId, 1) : nullptr;
}

klObject* klSceneManager::getObjectByName(const char* name, klScene* scene) const
{
    klScene* target = sceneOrCurrent(scene);
    return target != nullptr ? target->getRootObject()->getChild(name, 1) : nullptr;
}

klObject* klSceneManager::getFirstModelInScene(klScene* scene) const
{
    klScene* target = sceneOrCurrent(scene);
    if (target == nullptr)
        return nullptr;
    // One pass over the direct children: a lookup by index per child would walk the list again
    // for each of them.
    klObject* found = nullptr;
    // The walk goes on after a match, so the NULL test is what keeps the first model and not the
    // last.
    auto visit = [&found](klObject* child) {
        if (found == nullptr && child->_isTypeOf(KL_OBJECT_MODEL) == 1)
            found = child;
    };
    // Returning false keeps the walk from descending, so a model nested under another child is not
    // found.
    auto directChildrenOnly = [](klObject*) { return false; };
    target->getRootObject()->walkChildren(visit, directChildrenOnly);
    return found;
}

void klSceneManager::_buildScene(klScene* scene, int phases)
{
    if (scene == nullptr)
        return;
    // Calls for one phase at a time, in a row for the same scene, search the list only once. The
    // cache is valid only while setDefaultRenderingEngine, makeScene and forgetScene clear it; new
    // code that changes a record's engine has to clear it too.
    if (scene != m_pCachedScene) {
        m_pCachedEngine = getRenderingEngine(scene);
        m_pCachedScene = scene;
    }
    klRenderingEngine* engine = m_pCachedEngine;
    if (engine == nullptr)
        return;
    // The bits are tested one by one in a fixed order, so a mask of 5 runs initialize and then
    // render, whatever order the caller combined them in.
    if ((phases & KL_SCENE_PHASE_INITIALIZE) != 0) {
        // The quantum has to be refreshed before _updateElapsedTime, which adds m_timeQuantum; the
        // engine thus gets both values of this frame before initializeScene runs.
        engine->setTimeQuantum(updateTimeQuantum());
        _updateElapsedTime();
        engine->setElapsedTime(m_elapsedTime);
        scene->_preProcessing();
        scene->setCurrentRenderState(m_pRenderStateOverride);
        engine->initializeScene(scene);
    }
    if ((phases & KL_SCENE_PHASE_UPDATE) != 0)
        engine->updateScene(scene);
    if ((phases & KL_SCENE_PHASE_RENDER) != 0)
        engine->renderScene(scene);
    if ((phases & KL_SCENE_PHASE_FINALIZE) != 0) {
        engine->finalizeScene(scene);
        scene->_postProcessing();
        // Added, not assigned, so that the scenes of one hierarchy sum up: two scenes of 300 and
        // 200 polygons give 500.
        m_objectsRendered += engine->getNumberOfObjectsRenderedPerFrame();
        m_meshesRendered += engine->getNumberOfMeshesRenderedPerFrame();
        m_polygonsRendered += engine->getNumberOfPolygonsRenderedPerFrame();
        scene->_incFramesCounter();
    }
}

void klSceneManager::_renderSceneHierarchy(klScene* scene, int phases)
{
    // Reset even for a NULL scene, so the getters then report 0 and not the previous frame's
    // totals.
    m_objectsRendered = 0;
    m_meshesRendered = 0;
    m_polygonsRendered = 0;
    if (scene == nullptr)
        return;
    if (scene->getSubScenes().getSize() == 0) {
        _buildScene(scene, phases);
        return;
    }
    _sortScenesByRenderingPriority(scene);
    // A scene's callbacks may destroy a scene of the hierarchy, which then leaves the array.
    for (int i = 0; i < m_hierarchyCount; ++i)
        if (m_hierarchy[i] != nullptr && m_hierarchy[i]->getActiveState() == 1)
            _buildScene(m_hierarchy[i], phases);
}

void klSceneManager::_sortScenesByRenderingPriority(klScene* scene)
{
    m_hierarchyCount = 0;
    m_hierarchy[m_hierarchyCount++] = scene;
    for (klScene* sub : klListItems<klScene>(scene->getSubScenes())) {
        // The cap applies in list order, before the sort: with twelve sub-scenes the first nine
        // are kept and the last three dropped, even if those have the highest priorities. Only
        // direct sub-scenes are gathered, not their own sub-scenes.
        if (m_hierarchyCount == KL_SCENE_HIERARCHY_SIZE)
            break;
        m_hierarchy[m_hierarchyCount++] = sub;
    }
    _sortScenesArray(0, m_hierarchyCount - 1);
}

// Highest rendering priority first.
void klSceneManager::_sortScenesArray(int left, int right)
{
    // Both bounds are inclusive, hence the + 1: 0 and 3 sort four scenes. The strict comparison
    // treats equal priorities as equivalent.
    klQuickSort(m_hierarchy + left, right - left + 1, [](const klScene* a, const klScene* b) {
        return a->getRenderingPriorityLevel() > b->getRenderingPriorityLevel();
    });
}

void klSceneManager::_renderSceneShadowVolume(klScene* scene, klRenderState* state)
{
    klRenderingEngine* engine = getRenderingEngine(scene);
    // The scene needs its own test, because getRenderingEngine answers NULL with the default
    // engine and not with NULL.
    if (scene == nullptr || engine == nullptr)
        return;
    scene->setCurrentRenderState(state);
    engine->renderSceneShadowVolume(scene);
    scene->setCurrentRenderState(nullptr);
}

// The engine is looked up on every pass rather than kept, so that no pass can reach a scene or
// an engine deleted since the last one.
void klSceneManager::_renderSceneProjector(klScene* scene, klProjector* projector)
{
    klRenderingEngine* engine = getRenderingEngine(scene);
    if (scene == nullptr || projector == nullptr || engine == nullptr)
        return;
    scene->setCurrentRenderState(projector->getRenderState());
    engine->renderSceneProjector(scene, projector);
    // The projector's state applies to this pass only; leaving it set would keep the scene
    // pointing at a render state that belongs to the projector.
    scene->setCurrentRenderState(nullptr);
}

float klSceneManager::updateTimeQuantum()
{
    const float now = static_cast<float>(klGetMilliseconds()) * SECONDS_PER_MILLISECOND;
    // The first call has nothing to measure from, so it yields 0. If the clock then reads 5000 ms
    // and 5016 ms on two successive calls, the second gives about 0.016.
    if (!g_clockStarted) {
        g_previousSeconds = now;
        g_clockStarted = true;
    }
    m_dynamicTimeQuantum = now - g_previousSeconds;
    // Advanced in static mode as well, so that when real delta time is switched back on, the next
    // quantum covers one interval and not the whole time it was off.
    g_previousSeconds = now;
    m_timeQuantum = m_useRealDeltaTime == 1 ? m_dynamicTimeQuantum : m_staticTimeQuantum;
    return m_timeQuantum;
}

void klSceneManager::setUseRealDeltaTimeState(int state)
{
    m_useRealDeltaTime = state;
    // Switching to static takes effect at once; switching to real time keeps the old quantum until
    // the next updateTimeQuantum measures one.
    if (state == 0)
        m_timeQuantum = m_staticTimeQuantum;
}
