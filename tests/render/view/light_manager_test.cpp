/*
 * Drives the light manager singleton through its public calls and checks what comes out: the
 * lights it hands back, the enable and disable calls that reach a recording core, and the lines it
 * logs. The fixture registers a light creator with the entity factory before each test and empties
 * the manager afterwards, because the singleton outlives a test. Expected core calls are built as
 * text from a light's record, so they have to be taken while that light still exists. The last
 * test does without the fixture and lets the engine's start-up and shutdown do the same work.
 */
#include <kelvane/render/view/kl_light_manager.h>

#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/render/view/kl_light.h>
#include <kelvane/render/view/kl_light_creator.h>

#include <engine/scene/test_object.h>
#include <support/debug_log.h>
#include <support/log_lines.h>
#include <support/recording_core.h>
#include <support/trace_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

klLightManager* lights()
{
    return klLightManager::getInstance();
}

// The log lines the manager wrote.
std::vector<std::string> managerLines()
{
    std::vector<std::string> lines;
    // Matches anywhere in the line because the level comes before the manager's name. Log order is
    // kept, so callers can compare whole sequences.
    for (const std::string& line : klTestLog::lines())
        if (line.find("klLightManager::") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// The manager's key served as after the engine's start-up, beside the kernel's resource keys.
class LightManager : public testing::Test {
protected:
    LightManager()
    {
        // A light takes a shader when it is made, so the shader creator is set up before a test
        // can create one.
        useTestShaderCreator();
        // The factory is given the address of a member, so this registration must not outlive the
        // fixture; the destructor withdraws it.
        klEntityFactory::getInstance()->registerCreator("KL_OBJECT_LIGHT", &m_creator);
    }
    ~LightManager() override
    {
        // Runs while the members are still alive, since they are destroyed only after this body.
        // The disable calls it causes therefore still reach `m_core`.
        lights()->destroyAllLights();
        klEntityFactory::getInstance()->unregisterCreator("KL_OBJECT_LIGHT");
    }

    // The light records the core was handed by `_enableLight` or `_disableLight`, as texts.
    std::vector<std::string> switches() const
    {
        // Keeps the order of the calls and leaves out other core calls, so a test can compare the
        // complete list of switches.
        std::vector<std::string> texts;
        for (const klRecordedCall& call : m_core.calls())
            if (call.name == "_enableLight" || call.name == "_disableLight")
                texts.push_back(call.text());
        return texts;
    }
    // The text an enable call for this light would leave in the recording. It reads the light's
    // record, so the light must still exist.
    static std::string on(klLight* light)
    {
        return "_enableLight(" + klRecording::describe(light->getLightData()) + ")";
    }
    static std::string off(klLight* light)
    {
        return "_disableLight(" + klRecording::describe(light->getLightData()) + ")";
    }

    // Built before the constructor's body runs, so it records from the first light on.
    klRecordingCore m_core;
    klLightCreator m_creator;
};

TEST_F(LightManager, CreatesNamedLightsAndFindsThem)
{
    klLight* named = lights()->createLight("sun");
    // A null name is accepted; the manager then makes one up.
    klLight* unnamed = lights()->createLight(nullptr);
    ASSERT_NE(named, nullptr);
    ASSERT_NE(unnamed, nullptr);

    EXPECT_STREQ(named->getName(), "sun");
    // A fresh global id, made after the object's own.
    const std::string name = unnamed->getName();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The prefix has 8 characters, hence `substr(8)` below for the number.
    ASSERT_EQ(name.rfind("klLight_", 0), 0u);
    EXPECT_GT(std::stoi(name.substr(8)), unnamed->getObjectId());

    EXPECT_EQ(lights()->getNumberOfLights(), 2);
    EXPECT_EQ(lights()->getLightByIndex(0), named);
    EXPECT_EQ(lights()->getLightByIndex(1), unnamed);
    // With two lights the valid indices are 0 and 1; one past the end and a negative index both
    // give null.
    EXPECT_EQ(lights()->getLightByIndex(2), nullptr);
    EXPECT_EQ(lights()->getLightByIndex(-1), nullptr);
    EXPECT_EQ(lights()->getLight(unnamed->getObjectId()), unnamed);
    EXPECT_EQ(lights()->getLight(-5), nullptr);
    EXPECT_EQ(lights()->getLight("sun"), named);
    EXPECT_EQ(lights()->getLight(name.c_str()), unnamed);
    EXPECT_EQ(lights()->getLight("moon"), nullptr);
    EXPECT_EQ(lights()->getLight(static_cast<const char*>(nullptr)), nullptr);
}

TEST_F(LightManager, DestroyingDisablesInTheCoreFirstAndLeavesTheParent)
{
    klTestObject parent;
    klTestLog::startWithEveryLevel();
    klLight* first = lights()->createLight("first");
    klLight* second = lights()->createLight("second");
    parent.addChild(first);
    // Taken now because the record is gone once the light is destroyed.
    const std::string offFirst = off(first);
    const int id = first->getObjectId();
    m_core.clearCalls();

    lights()->destroyLight(id);
    EXPECT_THAT(switches(), ElementsAre(offFirst));
    EXPECT_EQ(lights()->getNumberOfLights(), 1);
    EXPECT_EQ(lights()->getLight(id), nullptr);
    EXPECT_EQ(parent.getNumberOfChildren(), 0);

    // The id is no longer known and the pointer is null: both calls do nothing, and the four log
    // lines expected below show that they write nothing either.
    lights()->destroyLight(id);
    lights()->destroyLight(static_cast<klLight*>(nullptr));
    EXPECT_EQ(lights()->getNumberOfLights(), 1);

    const std::string offSecond = off(second);
    lights()->destroyLight(second);
    EXPECT_THAT(switches(), ElementsAre(offFirst, offSecond));
    EXPECT_EQ(lights()->getNumberOfLights(), 0);
    EXPECT_THAT(managerLines(),
        ElementsAre("5 klLightManager::createLight(): light [first] created ok.",
            "5 klLightManager::createLight(): light [second] created ok.",
            "5 klLightManager::destroyLight(): light [first] destroyed ok.",
            "5 klLightManager::destroyLight(): light [second] destroyed ok."));
}

TEST_F(LightManager, DestroyAllLightsLogsAndDisablesEachInOrder)
{
    klTestLog::startWithEveryLevel();
    klLight* a = lights()->createLight("a");
    klLight* b = lights()->createLight("b");
    // Both texts are built before the lights go, in creation order, which is the order the manager
    // must follow.
    const std::vector<std::string> expected = {off(a), off(b)};
    m_core.clearCalls();

    lights()->destroyAllLights();

    EXPECT_EQ(switches(), expected);
    EXPECT_EQ(lights()->getNumberOfLights(), 0);
    EXPECT_THAT(managerLines(),
        ElementsAre("5 klLightManager::createLight(): light [a] created ok.",
            "5 klLightManager::createLight(): light [b] created ok.",
            "5 klLightManager::destroyAllLights(): light [a] destroyed ok.",
            "5 klLightManager::destroyAllLights(): light [b] destroyed ok."));
}

TEST_F(LightManager, HardwareStateOnlyForItsOwnLights)
{
    klLight* held = lights()->createLight("held");
    // Made directly and not through the manager, so the manager does not hold it.
    klLight stranger;
    m_core.clearCalls();

    lights()->setLightHardwareState(held, 1);
    lights()->setLightHardwareState(held, 0);
    // A state that is neither 0 nor 1 is still passed on, as a disable.
    lights()->setLightHardwareState(held, 2);
    lights()->setLightHardwareState(&stranger, 1);
    lights()->setLightHardwareState(nullptr, 1);
    lights()->setLightHardwareStateByIndex(0, 1);
    // Only index 0 exists, so this call is dropped.
    lights()->setLightHardwareStateByIndex(1, 1);
    lights()->enableLight(held->getObjectId());
    lights()->disableLight(held->getObjectId());
    lights()->enableLight(stranger.getObjectId());
    lights()->enableLight(held);
    lights()->disableLight(held);
    lights()->enableLight(static_cast<klLight*>(nullptr));
    lights()->disableLight(&stranger);

    // Eight of the fourteen calls get through. The six dropped ones name the stranger, a null
    // light or the index past the end.
    EXPECT_THAT(switches(),
        ElementsAre(on(held), off(held), off(held), on(held), on(held), off(held), on(held), off(held)));
}

TEST_F(LightManager, EveryLineGoesToTheFileAndTheDebuggerAtItsLevel)
{
    const klTraceLines written = klTraceLinesOf([] {
        lights()->_startup();
        lights()->createLight("one");
        lights()->createLight("two");
        lights()->destroyLight(lights()->getLight("one"));
        // Light "two" is left alive on purpose: shutdown destroys it, and that line comes before
        // shutdown's own "ok".
        lights()->_shutdown();
    });
    klExpectTraces(klTraceLinesHolding(written, "klLightManager::"),
        {
            {4, 3, "klLightManager::_startup(): ok."},
            {5, 3, "klLightManager::createLight(): light [one] created ok."},
            {5, 3, "klLightManager::createLight(): light [two] created ok."},
            {5, 3, "klLightManager::destroyLight(): light [one] destroyed ok."},
            {5, 3, "klLightManager::destroyAllLights(): light [two] destroyed ok."},
            {4, 3, "klLightManager::_shutdown(): ok."},
        });
}

TEST(LightManagerEngine, EngineServesTheKeyAndShutdownDestroysTheLights)
{
    // Started before the engine so that the manager's start-up line is caught as well.
    klTestLog::startWithEveryLevel();
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    ASSERT_EQ(engine->startup(0, nullptr), 1);
    // No creator was registered here by the test, so the light can only come from the engine's own
    // registration.
    klLight* light = lights()->createLight("kept");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->_getObjectType(), KL_OBJECT_LIGHT);

    // Destroys the light too, so `light` must not be used after this. The manager itself can still
    // be asked for its count.
    engine->shutdown();

    EXPECT_EQ(lights()->getNumberOfLights(), 0);
    EXPECT_THAT(managerLines(),
        ElementsAre("4 klLightManager::_startup(): ok.",
            "5 klLightManager::createLight(): light [kept] created ok.",
            "5 klLightManager::destroyAllLights(): light [kept] destroyed ok.",
            "4 klLightManager::_shutdown(): ok."));
}

} // namespace
