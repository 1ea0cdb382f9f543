#include <render/pipeline/standard_scene.h>

#include <kelvane/render/pipeline/kl_rendering_engine_multipass.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A processor whose hooks leave tags among the draws: `tag` before, `tag` + 1 after.
class klTaggingProcessor : public klSceneProcessor {
public:
    klTaggingProcessor(const char* name, int tag)
        : m_tag(tag)
    {
        setName(name);
    }
    void preprocessScene(klScene*) override { g_pRenderingCore->_setLineSize(static_cast<float>(m_tag)); }
    void postprocessScene(klScene*) override
    {
        g_pRenderingCore->_setLineSize(static_cast<float>(m_tag + 1));
    }

private:
    int m_tag;
};

class Multipass : public StandardScene {
protected:
    void SetUp() override
    {
        StandardScene::SetUp();
        multipass.startup();
        multipass.linkScene(scene);
        mesh("wall", {material("stone")}, -1.0f);
    }
    void TearDown() override
    {
        multipass.shutdown();
        StandardScene::TearDown();
    }

    std::vector<std::string> render()
    {
        core->clearCalls();
        multipass.renderScene(scene);
        return drawLog();
    }

    klRenderingEngineMultipass multipass;
};

TEST_F(Multipass, EachActiveProcessorWrapsOneWholeStandardRender)
{
    EXPECT_EQ(multipass.getRenderingEngineType(), KL_RENDERING_ENGINE_MULTIPASS);
    EXPECT_STREQ(multipass.getName(), "klRenderingEngineMultipass");
    // The default processor alone draws the scene once.
    EXPECT_THAT(render(), ElementsAre("wall/stone"));
    // A NULL processor never reaches the list.
    multipass.addSceneProcessor(nullptr);
    EXPECT_THAT(render(), ElementsAre("wall/stone"));

    multipass.removeSceneProcessor(KL_DEFAULT_SCENE_PROCESSOR_NAME);
    klTaggingProcessor first("first", 10);
    klTaggingProcessor skipped("skipped", 20);
    klTaggingProcessor second("second", 30);
    skipped.setActive(0);
    multipass.addSceneProcessor(&first);
    multipass.addSceneProcessor(&skipped);
    multipass.addSceneProcessor(&second);
    EXPECT_THAT(render(), ElementsAre("#10", "wall/stone", "#11", "#30", "wall/stone", "#31"));

    // Removed by pointer and by name, the host's processors are left to the host.
    multipass.removeSceneProcessor(&first);
    multipass.removeSceneProcessor("second");
    EXPECT_THAT(render(), IsEmpty());
    multipass.removeSceneProcessor(&skipped);
}

// The host may delete its processors before the engine. The engine's destructor then reads
// nothing of theirs, even with its default processor off the list, where a search by name would
// read every name left on it (under the address sanitizer, a read of the freed processor fails
// the test); it frees its default processor all the same.
TEST_F(Multipass, AnEngineOutlivingTheHostsProcessorsReadsNoneOfThem)
{
    auto* engine = KL_TRACKED_NEW(klRenderingEngineMultipass);
    engine->removeSceneProcessor(KL_DEFAULT_SCENE_PROCESSOR_NAME);
    auto* host = KL_TRACKED_NEW(klTaggingProcessor, "host", 1);
    engine->addSceneProcessor(host);
    KL_TRACKED_DELETE(host);
    KL_TRACKED_DELETE(engine);
}

} // namespace
