#include "opengl/gl_fixture.h"
#include "opengl/model_files.h"

#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_zip.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/view/kl_camera.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

namespace {

constexpr KL_MESH_LOADING_OPTION kWithTextures = KL_MESH_LOAD_TEXTURES | KL_MESH_LOAD_TEXTURES_RGB_BYTE;

class ModelPicture : public klGLTest {
protected:
    void SetUp() override
    {
        klGLTest::SetUp();
        if (HasFatalFailure())
            return;
        // Through the facade's services: a scene on the test's context, a camera 3 units up the
        // z axis that sees the whole model.
        KelvaneEngine* engine = KelvaneEngine::getInstance();
        m_scene = engine->createScene(wrc(), nullptr);
        engine->setSceneBackgroundColor(m_scene, 0.0f, 0.0f, 0.0f, 1.0f);
        klViewport viewport;
        viewport.set(0, 0, width(), height(), 0.0f, 1.0f);
        klVector4 position(0.0f, 0.0f, 3.0f, 1.0f);
        klVector4 lookAt(0.0f, 0.0f, 0.0f, 1.0f);
        klVector4 up(0.0f, 1.0f, 0.0f, 1.0f);
        ASSERT_NE(engine->createPerspectiveCamera(
                      &position, &lookAt, &up, 45.0f, 1.0f, 0.5f, 100.0f, &viewport, m_scene, 1),
            nullptr);
    }

    // Every pixel of one frame of the scene, showing `model` alone.
    std::vector<std::uint8_t> pictureOf(klModel* model)
    {
        // The model hands its shader's switches to its meshes: textured, unlit.
        model->getShader()->setTexturingState(1);
        model->getShader()->setLightingState(0);
        klSceneManager::getInstance()->addObject(model, nullptr, m_scene);
        KelvaneEngine::getInstance()->renderFrame(m_scene);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width() * height() * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width(), height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        klSceneManager::getInstance()->removeObject(model);
        return rgba;
    }

    klScene* m_scene = nullptr;
};

TEST_F(ModelPicture, KlmdlFromAZipArchiveDrawsLikeTheLoadedFile)
{
    // An OBJ file goes to the model loader plug-in.
    writeSquareObj();
    ASSERT_NE(modelLoader(), nullptr);
    KelvaneEngine* engine = KelvaneEngine::getInstance();
    klModel* loaded = engine->createModel(nullptr, "square.obj", kWithTextures, 0);
    ASSERT_NE(loaded, nullptr);
    const std::vector<std::uint8_t> first = pictureOf(loaded);

    // The picture shows both materials: more than the background's one colour.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < first.size(); i += 4)
        colours.insert(first[i] << 16 | first[i + 1] << 8 | first[i + 2]);
    EXPECT_GE(colours.size(), 3u);

    // Saved as klmdl and packed with its texture; only the archive remains to load from.
    ASSERT_EQ(engine->saveModel(loaded, "square.klmdl", KL_MESH_SAVING_OPTION {}), 1);
    engine->destroyModel(nullptr, loaded);
    ASSERT_EQ(std::system("zip -q -X square.zip square.klmdl maps/tile.bmp"), 0)
        << "the zip program is needed";
    std::filesystem::remove("square.klmdl");
    std::filesystem::remove_all("maps");

    const int archive = klOpenZIP("square.zip");
    ASSERT_GE(archive, 1);
    klModel* reloaded = engine->createModel(nullptr, "square.klmdl", kWithTextures, archive);
    klCloseZIP(archive);
    ASSERT_NE(reloaded, nullptr);
    const std::vector<std::uint8_t> second = pictureOf(reloaded);
    engine->destroyModel(nullptr, reloaded);

    ASSERT_EQ(first.size(), second.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        differing += first[i] != second[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

} // namespace
