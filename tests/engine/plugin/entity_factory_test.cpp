/*
 * Tests how klEntityFactory maps a type key to a registered creator and what it does when no
 * creator can serve. Small local creators make klTestEntity objects whose mark tells which creator
 * answered, while heap counters and captured log lines confirm allocation and counting. The
 * factory is a single shared instance, so the fixture starts it before each test and shuts it down
 * afterwards. The last test leaves the fixture aside and lets the engine's own startup and
 * shutdown fill and empty the factory.
 */
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_exception.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/effects/kl_projector.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/view/kl_camera.h>

#include <support/debug_log.h>
#include <support/log_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

klEntityFactory* factory()
{
    return klEntityFactory::getInstance();
}

// The initial 42 shows that the constructor ran, and the payload makes the object large enough to
// stand out in the heap's byte count.
struct klTestEntity {
    int made = 42;
    char payload[100] = {};
};

// A creator that tells which one served a key.
class klMarkedCreator : public klEntityCreator {
public:
    explicit klMarkedCreator(int mark)
        : m_mark(mark)
    {
    }
    void* create() override
    {
        // The entity comes from the tracked heap because markOf releases it with
        // KL_TRACKED_DELETE. The mark then replaces the default 42.
        klTestEntity* entity = KL_TRACKED_NEW(klTestEntity);
        entity->made = m_mark;
        return entity;
    }

private:
    int m_mark;
};

// The mark of the entity that `type` makes, which is then destroyed.
int markOf(const char* type)
{
    // createEntity gives back an untyped pointer, so the cast is right only for keys whose creator
    // makes a klTestEntity. With no creator the call throws, so use this only where one is
    // expected to answer.
    auto* entity = static_cast<klTestEntity*>(factory()->createEntity(type));
    const int mark = entity->made;
    KL_TRACKED_DELETE(entity);
    return mark;
}

// The code of the klException that `step` throws, or 0.
int thrownCode(const std::function<void()>& step, std::string* message = nullptr)
{
    // Only klException is turned into a code; another exception type passes through to the test
    // framework. Since 0 stands for no exception, the codes compared against must not be 0.
    try {
        step();
    } catch (const klException& e) {
        // The message is written only when something was thrown; otherwise the caller's string
        // stays as it was.
        if (message != nullptr)
            *message = e.getFullMessage();
        return e.getCode();
    }
    return 0;
}

class EntityFactory : public testing::Test {
protected:
    void SetUp() override
    {
        // The log is started first so that the factory's own startup line is captured, which the
        // first test expects to see.
        klTestLog::startWithEveryLevel();
        factory()->_startup();
    }
    // This runs after the test body has ended, when creators declared there are already destroyed.
    // Shutdown must therefore drop its pointers without using them.
    void TearDown() override { factory()->_shutdown(); }
};

TEST_F(EntityFactory, CreatorMakesATrackedObjectAndEachCreationIsCounted)
{
    klCreatorOf<klTestEntity> creator;
    factory()->registerCreator("KL_OBJECT_TEST", &creator);
    // Taken after the registration, so that memory the factory may use to hold the key does not
    // count towards the entity.
    const int before = klLLKMA::getHeapInfo()->currentBytes;

    auto* first = static_cast<klTestEntity*>(factory()->createEntity("KL_OBJECT_TEST"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->made, 42);
    // The difference must be exactly one entity, so nothing else may stay allocated by a creation.
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes - before, static_cast<int>(sizeof(klTestEntity)));
    auto* second = static_cast<klTestEntity*>(factory()->createEntity("KL_OBJECT_TEST"));
    EXPECT_NE(second, first);
    KL_TRACKED_DELETE(first);
    KL_TRACKED_DELETE(second);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);

    // The list must match in full and in order. The running count goes from 1 to 2, and the two
    // deletions add no line and do not lower it.
    EXPECT_THAT(klTestLog::lines(),
        ElementsAre("4 klEntityFactory::_startup(): ok.",
            "4 klEntityFactory::registerCreator(): register creator for [KL_OBJECT_TEST] ok.",
            "4 klEntityFactory::createEntity(): create [KL_OBJECT_TEST] entity ok - NumEntities created=[1].",
            "4 klEntityFactory::createEntity(): create [KL_OBJECT_TEST] entity ok - NumEntities "
            "created=[2]."));
}

TEST_F(EntityFactory, RefusedCallsThrowTheirCodesAndChangeNothing)
{
    klCreatorOf<klTestEntity> creator;
    factory()->registerCreator("KL_OBJECT_TEST", &creator);
    // Starting the log again drops the startup and registration lines, so the emptiness check
    // below concerns the refused calls alone.
    klTestLog::startWithEveryLevel();

    const struct {
        const char* what;
        std::function<void()> step;
        int code;
        const char* message;
    } cases[] = {
        {"register NULL", [&] { factory()->registerCreator(nullptr, &creator); },
            KL_EXCEPTION_FACTORY_REGISTER_NULL_TYPE, "NULL entity type"},
        {"unregister NULL", [] { factory()->unregisterCreator(nullptr); },
            KL_EXCEPTION_FACTORY_UNREGISTER_NULL_TYPE,
            "klEntityFactory::unregisterCreator() failed. NULL entity type."},
        {"create NULL", [] { factory()->createEntity(nullptr); }, KL_EXCEPTION_FACTORY_CREATE_NULL_TYPE,
            "NULL entity type"},
        {"create unknown", [] { factory()->createEntity("KL_OBJECT_UNKNOWN"); },
            KL_EXCEPTION_FACTORY_NO_CREATOR,
            "klEntityFactory::createObject() invalid entity type: [KL_OBJECT_UNKNOWN]."},
    };
    // Each row is run once and both its code and a part of its message are compared, with the
    // row's name added to any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        EXPECT_EQ(thrownCode(c.step, &message), c.code);
        EXPECT_THAT(message, HasSubstr(c.message));
    }
    EXPECT_THAT(klTestLog::lines(), testing::IsEmpty());
    // Nothing was counted: the next creation is the first.
    KL_TRACKED_DELETE(static_cast<klTestEntity*>(factory()->createEntity("KL_OBJECT_TEST")));
    // The valid creator registered at the top is still in place after the refusals, and the last
    // log line shows the count starting at 1.
    EXPECT_THAT(klTestLog::lines().back(), HasSubstr("NumEntities created=[1]."));
}

TEST_F(EntityFactory, ALaterCreatorServesItsKeyOnlyOnceTheEarlierIsUnregistered)
{
    klMarkedCreator kernels(1);
    klMarkedCreator hosts(2);
    // Both registrations under one key are kept, and the earlier one answers. Each unregister call
    // removes one entry, so the marks go 1, then 2, and then the key has no creator left.
    factory()->registerCreator("KL_OBJECT_LIGHT", &kernels);
    factory()->registerCreator("KL_OBJECT_LIGHT", &hosts);
    EXPECT_EQ(markOf("KL_OBJECT_LIGHT"), 1);
    factory()->unregisterCreator("KL_OBJECT_LIGHT");
    EXPECT_EQ(markOf("KL_OBJECT_LIGHT"), 2);
    factory()->unregisterCreator("KL_OBJECT_LIGHT");
    EXPECT_EQ(
        thrownCode([] { factory()->createEntity("KL_OBJECT_LIGHT"); }), KL_EXCEPTION_FACTORY_NO_CREATOR);

    klTestLog::startWithEveryLevel();
    // An unknown key is not an error here: the call does not throw and logs the same ok line as a
    // real removal.
    factory()->unregisterCreator("KL_OBJECT_NEVER_REGISTERED");
    EXPECT_THAT(klTestLog::lines(),
        ElementsAre("4 klEntityFactory::unregisterCreator(): unregister creator for "
                    "[KL_OBJECT_NEVER_REGISTERED] ok."));
}

TEST_F(EntityFactory, ANullCreatorIsKeptAndServesNothing)
{
    klMarkedCreator later(3);
    // The null entry takes first place for the key, so the valid creator behind it is not reached
    // until the null one is unregistered.
    factory()->registerCreator("KL_OBJECT_TEST", nullptr);
    factory()->registerCreator("KL_OBJECT_TEST", &later);
    std::string message;
    EXPECT_EQ(thrownCode([] { factory()->createEntity("KL_OBJECT_TEST"); }, &message),
        KL_EXCEPTION_FACTORY_NO_CREATOR);
    EXPECT_THAT(message, HasSubstr("[KL_OBJECT_TEST]"));
    factory()->unregisterCreator("KL_OBJECT_TEST");
    EXPECT_EQ(markOf("KL_OBJECT_TEST"), 3);
}

TEST_F(EntityFactory, KeysOfTheSameCharactersInAnotherOrderAreTold)
{
    // Equal character sums hash alike.
    klMarkedCreator first(1);
    klMarkedCreator second(2);
    // A is 65 and B is 66, so both keys have the same character sum whatever the order. Only a
    // comparison of the strings themselves can tell them apart.
    factory()->registerCreator("KL_AB", &first);
    factory()->registerCreator("KL_BA", &second);
    EXPECT_EQ(markOf("KL_AB"), 1);
    EXPECT_EQ(markOf("KL_BA"), 2);
}

TEST_F(EntityFactory, ShutdownForgetsTheCreatorsWithoutDeletingThem)
{
    // This creator lives on the stack, so the factory must not delete it. It is registered a
    // second time below to show that it outlived the shutdown.
    klMarkedCreator creator(7);
    factory()->registerCreator("KL_OBJECT_TEST", &creator);
    factory()->_shutdown();
    EXPECT_EQ(thrownCode([] { factory()->createEntity("KL_OBJECT_TEST"); }), KL_EXCEPTION_FACTORY_NO_CREATOR);
    // A second shutdown finds nothing and only logs.
    klTestLog::startWithEveryLevel();
    factory()->_shutdown();
    EXPECT_THAT(klTestLog::lines(), ElementsAre("4 klEntityFactory::_shutdown(): ok."));
    // The creator still works: the factory never owned it.
    factory()->_startup();
    factory()->registerCreator("KL_OBJECT_TEST", &creator);
    EXPECT_EQ(markOf("KL_OBJECT_TEST"), 7);
}

// The engine's run registers a creator for each key of its resources, and no other.
TEST(EntityFactoryEngine, EngineRunServesTheResourceKeysAndShutdownForgetsThem)
{
    klTestLog::startWithEveryLevel();
    // No factory startup is called here, since the engine's own startup has to leave the creators
    // registered.
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    engine->startup(0, nullptr);
    // An object cannot be deleted through a void pointer, so each row carries a release that casts
    // back to the concrete type. Textures go through their own macro instead of KL_TRACKED_DELETE.
    const struct {
        const char* type;
        std::size_t size;
        std::function<void(void*)> destroy;
    } keys[] = {
        {"KL_OBJECT_CAMERA", sizeof(klCamera), [](void* p) { KL_TRACKED_DELETE(static_cast<klCamera*>(p)); }},
        {"KL_ENTITY_TEXTURE", sizeof(klTexture),
            [](void* p) { KL_DESTROY_TEXTURE_BLOCK(static_cast<klTexture*>(p)); }},
        {"KL_ENTITY_SHADER", sizeof(klShader), [](void* p) { KL_TRACKED_DELETE(static_cast<klShader*>(p)); }},
        {"KL_ENTITY_MATERIAL", sizeof(klMaterial),
            [](void* p) { KL_TRACKED_DELETE(static_cast<klMaterial*>(p)); }},
        {"KL_ENTITY_SHADER_PROGRAM", sizeof(klShaderProgramObject),
            [](void* p) { KL_TRACKED_DELETE(static_cast<klShaderProgramObject*>(p)); }},
        {"KL_ENTITY_PROJECTOR", sizeof(klProjector),
            [](void* p) { KL_TRACKED_DELETE(static_cast<klProjector*>(p)); }},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.type);
        // Measured anew for each key, so that the check after the release compares against the
        // state just before that creation.
        const int before = klLLKMA::getHeapInfo()->currentBytes;
        void* entity = factory()->createEntity(key.type);
        ASSERT_NE(entity, nullptr);
        // The object itself, and whatever it makes for itself in its constructor, all of it
        // released with it.
        EXPECT_GE(klLLKMA::getHeapInfo()->currentBytes - before, static_cast<int>(key.size));
        key.destroy(entity);
        EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
    }
    // A key outside the table must be refused, which shows that the engine registers no creator
    // for it.
    for (const char* later : {"KL_OBJECT_GRID_STRING"})
        EXPECT_EQ(thrownCode([later] { factory()->createEntity(later); }), KL_EXCEPTION_FACTORY_NO_CREATOR)
            << later;

    engine->shutdown();
    // The keys served a moment ago must now throw, so the engine's shutdown has to empty the
    // factory too.
    for (const auto& key : keys)
        EXPECT_EQ(thrownCode([&key] { factory()->createEntity(key.type); }), KL_EXCEPTION_FACTORY_NO_CREATOR);
}

} // namespace
