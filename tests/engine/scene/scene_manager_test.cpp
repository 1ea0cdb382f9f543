/*
 * Drives the scene manager through a probe engine that writes each phase and scene name it is
 * called with into m_journal, which the tests compare with the expected order. _buildScene runs
 * the chosen phases of one scene, and _renderSceneHierarchy sorts a scene with its sub-scenes and
 * builds them in turn. Further tests cover which engine a scene belongs to, where objects are
 * added, and what is forgotten when a scene, an engine or the whole manager goes.
 */
#include "frame_fixture.h"
#include "test_object.h"

#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/pipeline/kl_rendering_engine_standard.h>

#include <support/debug_log.h>
#include <support/log_lines.h>
#include <support/trace_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class SceneManager : public klFrameTest {
protected:
    // The probe goes before the run ends, so its scenes go first.
    ~SceneManager() override { scenes()->_destroyAllScenes(); }

    // Declared before m_probe, which writes through its address: members are destroyed in reverse
    // order, so the journal outlives the probe.
    std::vector<std::string> m_journal;
    klProbeEngine m_probe {&m_journal};
};

// An object that counts as a model.
class klTestModel : public klTestObject {
public:
    // getFirstModelInScene goes by this type; a plain klTestObject in the same scene is passed
    // over.
    klTestModel() { _setObjectType(KL_OBJECT_MODEL, "KL_OBJECT_MODEL"); }
};

} // namespace

TEST_F(SceneManager, PhaseBitsRunTheEnginesPhasesInOrder)
{
    klScene* scene = makeScene("s", &m_probe);
    scenes()->_buildScene(scene, KL_SCENE_PHASE_ALL);
    EXPECT_THAT(m_journal, ElementsAre("initialize s", "update s", "render s", "finalize s"));
    m_journal.clear();
    // The phases run in the manager's fixed order, however the bits are combined, and a phase
    // without its bit is left out.
    scenes()->_buildScene(scene, KL_SCENE_PHASE_RENDER | KL_SCENE_PHASE_INITIALIZE);
    EXPECT_THAT(m_journal, ElementsAre("initialize s", "render s"));
    // Two builds but one frame: the second ran neither update nor finalize, so initialize and
    // render alone do not advance the counter.
    EXPECT_EQ(scene->getFramesCounter(), 1);

    // A scene the manager does not know has no engine.
    m_journal.clear();
    klScene* unlisted = scene->createSubScene(3);
    scenes()->_buildScene(unlisted, KL_SCENE_PHASE_ALL);
    EXPECT_THAT(m_journal, IsEmpty());
    EXPECT_EQ(scenes()->getRenderingEngine(unlisted), nullptr);
}

TEST_F(SceneManager, InitializePhaseSetsTheTimesCallbackAndRenderStateBeforeTheEngine)
{
    klScene* scene = makeScene("s", &m_probe);
    // With real delta time off, the initialize phase adds the fixed quantum of 0.016, which makes
    // the elapsed time below predictable.
    scenes()->setUseRealDeltaTimeState(0);
    EXPECT_FLOAT_EQ(scenes()->getTimeQuantum(), 0.016f);
    klRenderState override;
    scenes()->setCurrentRenderState(&override);
    // The callback is a plain function pointer, so this carries both what it reads and what it
    // records. It cannot record -1 or 99 here, so a callback that never ran would fail the checks.
    struct Seen {
        klScene* scene;
        klProbeEngine* engine;
        float elapsed = -1.0f;
        klRenderState* state = nullptr;
        std::size_t journalSize = 99;
        std::vector<std::string>* journal;
    } seen {scene, &m_probe, -1.0f, nullptr, 99, &m_journal};
    scene->setPreProcessingCallback(
        [](void* user) {
            auto* s = static_cast<Seen*>(user);
            s->elapsed = s->engine->getElapsedTime();
            s->state = s->scene->getCurrentRenderState();
            s->journalSize = s->journal->size();
        },
        &seen);
    const float before = scenes()->getElapsedTime();

    scenes()->_buildScene(scene, KL_SCENE_PHASE_INITIALIZE);

    EXPECT_FLOAT_EQ(scenes()->getElapsedTime(), before + 0.016f);
    EXPECT_FLOAT_EQ(seen.elapsed, scenes()->getElapsedTime());
    EXPECT_FLOAT_EQ(m_probe.getTimeQuantum(), 0.016f);
    // The callback runs before the override is copied in and before the engine's phase.
    EXPECT_EQ(seen.state, nullptr);
    EXPECT_EQ(seen.journalSize, 0u);
    EXPECT_EQ(scene->getCurrentRenderState(), &override);
    // The override is a local of this test, so the manager drops its address before it goes out of
    // scope.
    scenes()->setCurrentRenderState(nullptr);
}

TEST_F(SceneManager, AShadowVolumePassDrawsTheSceneWithTheGivenRenderStateOnlyMeanwhile)
{
    klScene* scene = makeScene("s", &m_probe);
    klRenderState volumes;
    scenes()->_renderSceneShadowVolume(scene, &volumes);
    EXPECT_THAT(m_journal, ElementsAre("shadow volume s"));
    // The probe saw the given state during the pass, and the scene has its earlier one, null, back
    // afterwards.
    EXPECT_EQ(m_probe.stateSeen, &volumes);
    EXPECT_EQ(scene->getCurrentRenderState(), nullptr);

    // Neither an unlisted scene nor NULL reaches an engine.
    m_journal.clear();
    klScene unlisted;
    scenes()->_renderSceneShadowVolume(&unlisted, &volumes);
    scenes()->_renderSceneShadowVolume(nullptr, &volumes);
    EXPECT_THAT(m_journal, IsEmpty());
    EXPECT_EQ(unlisted.getCurrentRenderState(), nullptr);
}

TEST_F(SceneManager, RealDeltaTimeMeasuresTheTimeSinceThePreviousCall)
{
    // Sets the starting point; its own result covers an unknown stretch of time and is not looked
    // at.
    scenes()->updateTimeQuantum();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const float quantum = scenes()->updateTimeQuantum();
    // The bound is 5 ms below the sleep, as slack for clock rounding. There is no upper bound,
    // since a busy machine may wake the thread late.
    EXPECT_GE(quantum, 0.025f);
    EXPECT_EQ(quantum, scenes()->getDynamicTimeQuantum());
    EXPECT_EQ(scenes()->getStaticTimeQuantum(), 0.016f);
}

TEST_F(SceneManager, AHierarchyIsBuiltInDescendingPriorityWithoutInactiveScenes)
{
    klScene* main = makeScene("main", &m_probe);
    main->setRenderingPriorityLevel(10);
    makeSubScene(main, "five", 5, &m_probe);
    klScene* twenty = makeSubScene(main, "twenty", 20, &m_probe);
    makeSubScene(main, "one", 1, &m_probe);

    scenes()->_renderSceneHierarchy(main, KL_SCENE_PHASE_INITIALIZE);
    // The main scene is sorted like the others: its 10 falls between the 20 and the 5 of its own
    // sub-scenes.
    EXPECT_THAT(
        m_journal, ElementsAre("initialize twenty", "initialize main", "initialize five", "initialize one"));

    m_journal.clear();
    twenty->setActiveState(0);
    // An inactive main scene drops out alone; its active sub-scenes are still built.
    main->setActiveState(0);
    scenes()->_renderSceneHierarchy(main, KL_SCENE_PHASE_INITIALIZE);
    EXPECT_THAT(m_journal, ElementsAre("initialize five", "initialize one"));
}

TEST_F(SceneManager, AHierarchyHoldsTheSceneAndItsFirstNineSubScenes)
{
    klScene* main = makeScene("main", &m_probe);
    // 1000 puts main first, and the sub-scenes get 100 down to 90 as they are made, so sorting
    // keeps the order of creation. Main and nine sub-scenes make ten builds, which leaves out sub9
    // and sub10.
    main->setRenderingPriorityLevel(1000);
    std::vector<std::string> expected = {"initialize main"};
    for (int i = 0; i < 11; ++i) {
        const std::string name = "sub" + std::to_string(i);
        makeSubScene(main, name.c_str(), 100 - i, &m_probe);
        if (i < 9)
            expected.push_back("initialize " + name);
    }
    scenes()->_renderSceneHierarchy(main, KL_SCENE_PHASE_INITIALIZE);
    EXPECT_EQ(m_journal, expected);
}

TEST_F(SceneManager, ASceneWithoutSubScenesIsBuiltEvenWhenInactive)
{
    klScene* scene = makeScene("alone", &m_probe);
    // Without sub-scenes the active state is not looked at, unlike in the hierarchies above.
    scene->setActiveState(0);
    scenes()->_renderSceneHierarchy(scene, KL_SCENE_PHASE_UPDATE);
    EXPECT_THAT(m_journal, ElementsAre("update alone"));
}

TEST_F(SceneManager, FinalizeAddsTheEnginesCountsWhichEachHierarchyStartsAgainFrom)
{
    m_probe.objects = 3;
    m_probe.meshes = 2;
    m_probe.polygons = 7;
    klScene* main = makeScene("main", &m_probe);
    makeSubScene(main, "sub", 1, &m_probe);
    scenes()->_renderSceneHierarchy(main, KL_SCENE_PHASE_ALL);
    // The probe finalizes two scenes and its counts are added each time: 2 * 3 = 6 objects, 2 * 2
    // = 4 meshes and 2 * 7 = 14 polygons.
    EXPECT_EQ(scenes()->getNumberOfObjectsRendered(), 6);
    EXPECT_EQ(scenes()->getNumberOfMeshesRendered(), 4);
    EXPECT_EQ(scenes()->getNumberOfPolygonsRendered(), 14);
    EXPECT_EQ(engine()->getNumberOfObjectsRendered(), 6);
    scenes()->incNumberOfObjectsRendered();
    EXPECT_EQ(scenes()->getNumberOfObjectsRendered(), 7);

    // There is no finalize phase this time: the counts go back to zero at the start and nothing is
    // added, so the 7 from above is gone too.
    scenes()->_renderSceneHierarchy(main, KL_SCENE_PHASE_RENDER);
    EXPECT_EQ(scenes()->getNumberOfObjectsRendered(), 0);
    EXPECT_EQ(scenes()->getNumberOfPolygonsRendered(), 0);
}

TEST_F(SceneManager, ScenesGetPrioritiesIdsTypesAndTheirParentsWindow)
{
    klScene* first = scenes()->createScene(nullptr);
    klScene* second = scenes()->createScene(nullptr);
    EXPECT_EQ(second->getRenderingPriorityLevel(), first->getRenderingPriorityLevel() + 1);
    EXPECT_EQ(first->getType(), KL_SCENE_TYPE_MAIN);
    EXPECT_EQ(scenes()->getRenderingEngine(first), scenes()->getRenderingEngine(nullptr));

    klWindowRenderingContext window;
    first->setWindowRenderingContext(&window);
    klScene* sub = scenes()->createSubScene(first, 42, &m_probe);
    EXPECT_EQ(sub->getType(), KL_SCENE_TYPE_SUB);
    EXPECT_EQ(sub->getParentScene(), first);
    EXPECT_EQ(sub->getWindowRenderingContext(), &window);
    EXPECT_EQ(sub->getRenderingPriorityLevel(), 42);
    EXPECT_NE(sub->getSceneId(), first->getSceneId());
    EXPECT_EQ(first->getSubScenes().getSize(), 1);
    EXPECT_EQ(scenes()->getRenderingEngine(sub), &m_probe);
    EXPECT_EQ(scenes()->getScene(sub->getSceneId()), sub);
    EXPECT_EQ(scenes()->getScene(-5), nullptr);
    EXPECT_EQ(scenes()->createSubScene(nullptr, 1, nullptr), nullptr);
    // The window is a local, while the scenes live until the fixture is torn down, so both let go
    // of it here. The sub-scene took its own pointer from its parent and has to be cleared
    // separately.
    first->setWindowRenderingContext(nullptr);
    sub->setWindowRenderingContext(nullptr);
}

TEST_F(SceneManager, ObjectsGoUnderAParentTheNamedSceneOrTheCurrentScene)
{
    klScene* current = scenes()->createScene(nullptr);
    klScene* other = scenes()->createScene(nullptr);
    scenes()->setCurrentScene(current);
    klTestObject* loose = makeObject("loose");
    klTestObject* parent = makeObject("parent");
    klTestObject* twice = makeObject("twice");
    klTestModel* model = KL_TRACKED_NEW(klTestModel);

    scenes()->addObject(loose, nullptr, nullptr);
    scenes()->addObject(parent, nullptr, other);
    scenes()->addObject(model, nullptr, other);
    // Ends up in two places: under parent, which belongs to other, and in current, whose id it
    // takes. The checks below therefore find it by index in one scene and by name in the other.
    scenes()->addObject(twice, parent, current);
    scenes()->addObject(nullptr, nullptr, nullptr);

    EXPECT_EQ(scenes()->getObjectByIndex(0, nullptr), loose);
    EXPECT_EQ(loose->_getSceneId(), current->getSceneId());
    EXPECT_EQ(parent->getChildByIndex(0), twice);
    EXPECT_EQ(scenes()->getObjectByIndex(1, current), twice);
    EXPECT_EQ(twice->_getSceneId(), current->getSceneId());
    EXPECT_EQ(scenes()->getObjectByName("twice", other), twice);
    EXPECT_EQ(scenes()->getObjectById(model->getObjectId(), other), model);
    EXPECT_EQ(scenes()->getFirstModelInScene(other), model);
    EXPECT_EQ(scenes()->getFirstModelInScene(current), nullptr);
    EXPECT_EQ(scenes()->getObjectByIndex(9, other), nullptr);
    // Root, parent, its child and the model.
    EXPECT_EQ(scenes()->getNumberOfObjects(other), 4);

    // Taken from the first scene that holds it in its tree, by id, and not destroyed.
    scenes()->removeObject(loose);
    EXPECT_EQ(scenes()->getObjectById(loose->getObjectId(), current), nullptr);
    scenes()->removeObject(model);
    EXPECT_EQ(scenes()->getFirstModelInScene(other), nullptr);
    KL_TRACKED_DELETE(loose);
    KL_TRACKED_DELETE(model);
}

TEST_F(SceneManager, ChoosingADefaultEngineReplacesTheOldOneAndLogsTheChoice)
{
    bool probeDeleted = false;
    auto* probe = KL_TRACKED_NEW(klProbeEngine, &m_journal);
    probe->m_deleted = &probeDeleted;
    // The 1 asks for the engine being replaced to be deleted; with 0 it is left alive.
    scenes()->setDefaultRenderingEngine(probe, 1);
    EXPECT_THAT(m_journal, ElementsAre("startup"));

    // A type that names no engine, such as 7, gives the standard one, and the log line names the
    // engine made and not the number asked for.
    const struct {
        int type;
        int made;
        const char* line;
    } cases[] = {
        {KL_RENDERING_ENGINE_BASIC, KL_RENDERING_ENGINE_BASIC, "KL_RENDERING_ENGINE_BASIC"},
        {KL_RENDERING_ENGINE_MULTIPASS, KL_RENDERING_ENGINE_MULTIPASS, "KL_RENDERING_ENGINE_MULTIPASS"},
        {KL_RENDERING_ENGINE_STANDARD, KL_RENDERING_ENGINE_STANDARD, "KL_RENDERING_ENGINE_STANDARD"},
        {7, KL_RENDERING_ENGINE_STANDARD, "KL_RENDERING_ENGINE_STANDARD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const klTraceLines written = klTraceLinesOf([&] { scenes()->chooseDefaultRenderingEngine(c.type); });
        klRenderingEngine* chosen = scenes()->getRenderingEngine(nullptr);
        EXPECT_EQ(chosen->getRenderingEngineType(), c.made);
        EXPECT_EQ(static_cast<klRenderingEngineBasic*>(chosen)->isStarted(), 1);
        klExpectTraces(written,
            {{KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
                std::string("klSceneManager::chooseDefaultRenderingEngine(): ") + c.line + " choosen."}});
    }
    // One shutdown for four choices: the first ends and deletes the probe, and the later ones
    // replace engines that do not write to this journal.
    EXPECT_THAT(m_journal, ElementsAre("startup", "shutdown"));
    EXPECT_TRUE(probeDeleted);
}

TEST_F(SceneManager, InstallingTheDefaultAgainKeepsItAlive)
{
    bool probeDeleted = false;
    auto* probe = KL_TRACKED_NEW(klProbeEngine, &m_journal);
    probe->m_deleted = &probeDeleted;
    scenes()->setDefaultRenderingEngine(probe, 1);
    klScene* scene = makeScene("s");

    // The old and the new default are the same engine, so deleting the old one as the 1 asks would
    // destroy the engine being installed.
    scenes()->setDefaultRenderingEngine(probe, 1);
    EXPECT_FALSE(probeDeleted);
    EXPECT_THAT(m_journal, ElementsAre("startup"));
    EXPECT_EQ(scenes()->getRenderingEngine(nullptr), probe);
    scenes()->_buildScene(scene, KL_SCENE_PHASE_UPDATE);
    EXPECT_THAT(m_journal, ElementsAre("startup", "update s"));

    // Kept, it is only started again.
    scenes()->setDefaultRenderingEngine(probe, 0);
    EXPECT_THAT(m_journal, ElementsAre("startup", "update s", "startup"));
    EXPECT_FALSE(probeDeleted);

    scenes()->destroyScene(scene);
    // Deletes the default it replaces, even though probe was last installed with 0. This has to
    // happen while probeDeleted still exists, because the probe writes to it when it is deleted.
    scenes()->chooseDefaultRenderingEngine(KL_RENDERING_ENGINE_STANDARD);
    EXPECT_TRUE(probeDeleted);
}

// The engine `_buildScene` looked up last is not taken for a new scene that got the address of a
// scene freed outside the manager.
TEST_F(SceneManager, ANewSceneAtAFreedScenesAddressIsDrawnByItsOwnEngine)
{
    klScene* scene = nullptr;
    // Reuse of an address is up to the allocator, so each round builds and frees an unlisted scene
    // and then has the manager make one, until the two addresses match. Building loose makes it
    // the scene looked up last.
    for (int attempt = 0; attempt < 64 && scene == nullptr; ++attempt) {
        auto* loose = KL_TRACKED_NEW(klScene);
        scenes()->_buildScene(loose, KL_SCENE_PHASE_UPDATE);
        // Kept as a number: a pointer's value is not to be used once it is freed.
        const auto freed = reinterpret_cast<std::uintptr_t>(loose);
        KL_TRACKED_DELETE(loose);
        klScene* made = scenes()->createScene(&m_probe);
        if (reinterpret_cast<std::uintptr_t>(made) == freed)
            scene = made;
    }
    if (scene == nullptr)
        GTEST_SKIP() << "no freed address was reused";
    scene->setName("s");
    scenes()->_buildScene(scene, KL_SCENE_PHASE_UPDATE);
    // loose had no engine, so an answer remembered from it would have left the journal empty.
    EXPECT_THAT(m_journal, ElementsAre("update s"));
}

TEST_F(SceneManager, ScenesOfAReplacedAndDeletedDefaultMoveToTheNewOne)
{
    klScene* scene = scenes()->createScene(nullptr);
    klScene* own = scenes()->createScene(&m_probe);
    scenes()->chooseDefaultRenderingEngine(KL_RENDERING_ENGINE_MULTIPASS);
    auto* multipass = static_cast<klRenderingEngineStandard*>(scenes()->getRenderingEngine(nullptr));
    EXPECT_EQ(scenes()->getRenderingEngine(scene), multipass);
    EXPECT_NE(multipass->getSceneRenderingLists(scene), nullptr);
    EXPECT_EQ(scenes()->getRenderingEngine(own), &m_probe);

    // Kept, the old default stays with its scenes, and is the caller's again.
    auto* kept = KL_TRACKED_NEW(klProbeEngine);
    scenes()->setDefaultRenderingEngine(kept, 0);
    EXPECT_EQ(scenes()->getRenderingEngine(scene), multipass);
    // The scene still belongs to multipass, so it goes before that engine is deleted.
    scenes()->destroyScene(scene);
    KL_TRACKED_DELETE(multipass);
}

TEST_F(SceneManager, ARestartedManagerHasAStandardDefaultEngineAgain)
{
    engine()->shutdown();
    // Shutdown takes the default engine with it; the startup that follows makes a new one and
    // starts it.
    EXPECT_EQ(scenes()->getRenderingEngine(nullptr), nullptr);
    engine()->startup(0, "no_plugins");
    klRenderingEngine* fresh = scenes()->getRenderingEngine(nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getRenderingEngineType(), KL_RENDERING_ENGINE_STANDARD);
    EXPECT_EQ(static_cast<klRenderingEngineBasic*>(fresh)->isStarted(), 1);
}

TEST_F(SceneManager, ADestroyedSceneIsForgottenByEveryoneThatNamedIt)
{
    klScene* main = scenes()->createScene(nullptr);
    klScene* sub = scenes()->createSubScene(main, 1, nullptr);
    klScene* subSub = scenes()->createSubScene(sub, 1, nullptr);
    auto* standard = static_cast<klRenderingEngineStandard*>(scenes()->getRenderingEngine(nullptr));
    scenes()->setCurrentScene(sub);
    // Checked first, so that a null after the destruction means the lists were removed and not
    // that they never existed.
    ASSERT_NE(standard->getSceneRenderingLists(sub), nullptr);
    const int subId = sub->getSceneId();

    scenes()->destroyScene(sub);

    EXPECT_EQ(scenes()->getScene(subId), nullptr);
    EXPECT_EQ(scenes()->getCurrentScene(), nullptr);
    EXPECT_EQ(scenes()->getActiveCamera(), nullptr);
    EXPECT_EQ(main->getSubScenes().getSize(), 0);
    // Destroying a scene does not destroy its sub-scenes: subSub lives on without a parent.
    EXPECT_EQ(subSub->getParentScene(), nullptr);
    for (int i = 0; i < scenes()->getNumberOfScenes(); ++i)
        EXPECT_NE(scenes()->getSceneByIndex(i), sub);
    EXPECT_EQ(standard->getSceneRenderingLists(sub), nullptr);
    EXPECT_NE(standard->getSceneRenderingLists(main), nullptr);
    // The rest still renders.
    scenes()->_renderSceneHierarchy(main, KL_SCENE_PHASE_ALL);

    // Unknown and NULL scenes change nothing.
    const int count = scenes()->getNumberOfScenes();
    scenes()->destroyScene(nullptr);
    EXPECT_EQ(scenes()->getNumberOfScenes(), count);
}

TEST_F(SceneManager, AllScenesGoAtShutdownAndTheHostsEngineForgetsThem)
{
    klScene* scene = makeScene("s", &m_probe);
    // Makes the probe name the scene as its current one, so that it has something to forget. The
    // probe belongs to the fixture and outlives the shutdown, so a pointer it kept would name a
    // freed scene.
    scenes()->_buildScene(scene, KL_SCENE_PHASE_RENDER);
    engine()->shutdown();
    EXPECT_EQ(scenes()->getNumberOfScenes(), 0);
    EXPECT_EQ(m_probe.getCurrentScene(), nullptr);
    engine()->startup(0, "no_plugins");
}
