/*
 * Runs the cube mapper twice in one process on a core that records its calls, to show that the
 * capture camera does not outlive the engine run it was made in. Each run renders without a
 * texture, then twice with one, then once more after the target object is deleted. A struct ties
 * startup, core, entities and shutdown to one scope, so the second run begins with a fresh engine.
 */
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/effects/kl_dynamic_cube_env_mapper.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>

#include <support/recording_core.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr const char* CAPTURE_CAMERA = "klDynamicCubeEnvMapper_CaptureCamera";

klCamera* captureCamera()
{
    return klCameraManager::getInstance()->getCamera(CAPTURE_CAMERA);
}

// One run of the engine on the NULL core with a mapper that has all it needs but the texture.
struct klMapperRun {
    klMapperRun()
    {
        KelvaneEngine::getInstance()->startup(0, nullptr);
        core.emplace();
        mapper = static_cast<klDynamicCubeEnvMapper*>(
            klEntityFactory::getInstance()->createEntity("KL_OBJECT_DYN_CUBE_ENV_MAP"));
        target = static_cast<klGizmo*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_GIZMO"));
        mapper->setCubeMapObject(target);
        cube = klTextureManager::getInstance()->createEmptyCubeMapTexture(8, 8, 0, 1);
    }
    ~klMapperRun()
    {
        KL_TRACKED_DELETE(mapper);
        KL_TRACKED_DELETE(target);
        core.reset();
        KelvaneEngine::getInstance()->shutdown();
    }
    // A copy would delete the same entities and shut the engine down a second time.
    klMapperRun(const klMapperRun&) = delete;
    klMapperRun& operator=(const klMapperRun&) = delete;

    klDynamicCubeEnvMapper* mapper = nullptr;
    klGizmo* target = nullptr;
    klTexture* cube = nullptr;
    // Optional because a plain member would be built before the constructor's body calls startup()
    // and destroyed after shutdown(); this way the core is installed after the one and removed
    // before the other.
    std::optional<klRecordingCore> core;
};

TEST(CubeEnvMapper, TheCaptureCamerasBelongToTheCameraManagerOfEachRun)
{
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        klMapperRun engine;
        // Without a texture nothing happens, not even the cameras.
        engine.core->clearCalls();
        engine.mapper->render();
        // In the second run this also fails if the first run's camera survived shutdown.
        EXPECT_EQ(captureCamera(), nullptr);
        EXPECT_TRUE(engine.core->calls().empty());
        engine.mapper->setCubeMapTexture(engine.cube);
        engine.mapper->render();
        klCamera* first = captureCamera();
        ASSERT_NE(first, nullptr);
        // Six faces, each cleared before it is copied.
        EXPECT_EQ(engine.core->countCalls("_renderToTexture"), 6);
        EXPECT_EQ(engine.core->countCalls("_clearColorBuffer"), 6);
        engine.mapper->render();
        EXPECT_EQ(captureCamera(), first) << "one camera serves every draw";
        // The object deleted, the mapper draws nothing and reads nothing of it.
        KL_TRACKED_DELETE(engine.target);
        // The destructor deletes target too, so the pointer is cleared to keep the gizmo from
        // being deleted twice.
        engine.target = nullptr;
        EXPECT_EQ(engine.mapper->getCubeMapObject(), nullptr);
        engine.core->clearCalls();
        engine.mapper->render();
        EXPECT_TRUE(engine.core->calls().empty());
    }
}

} // namespace
