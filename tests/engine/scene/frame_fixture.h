#pragma once

#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/render/pipeline/kl_rendering_engine_basic.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>

#include <support/recording_core.h>

#include <engine/scene/test_object.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Puts `object` at depth `z` (negative: in front of a camera at the origin looking down -z) with
// a unit bounding volume.
inline void klPlaceAtDepth(klObject* object, float z)
{
    object->getTripod()->setRelativePosition(0.0f, 0.0f, z);
    object->updateTripod();
    klBoundingVolume volume;
    volume.setRadius(1.0f);
    volume.setWidth(1.0f);
    volume.setHeight(1.0f);
    volume.setDepth(1.0f);
    object->setBoundingVolume(&volume);
    object->_updateBoundingVolume();
}

// A run of the engine on its NULL core, with a recording core in front of it that every draw,
// clear and window-context call reaches.
class klFrameTest : public ::testing::Test {
protected:
    klFrameTest()
    {
        std::filesystem::create_directories("no_plugins");
        engine()->startup(0, "no_plugins");
        // Current and started from here on; the NULL core behind it goes with the run.
        m_core = std::make_unique<klRecordingCore>(klRecordingCoreOptions {true, false});
    }
    ~klFrameTest() override
    {
        engine()->shutdown();
        m_core.reset();
    }

    static KelvaneEngine* engine() { return KelvaneEngine::getInstance(); }
    static klSceneManager* scenes() { return klSceneManager::getInstance(); }
    klRecordingCore& core() { return *m_core; }

    // A main scene named `name` drawn by `engine` (NULL: the default), with an active camera.
    static klScene* makeScene(const char* name, klRenderingEngine* engine = nullptr)
    {
        klScene* scene = scenes()->createScene(engine);
        scene->setName(name);
        giveCamera(scene);
        return scene;
    }
    // A sub-scene of `parent` named `name`, with an active camera.
    static klScene* makeSubScene(
        klScene* parent, const char* name, int priority, klRenderingEngine* engine = nullptr)
    {
        klScene* scene = scenes()->createSubScene(parent, priority, engine);
        scene->setName(name);
        giveCamera(scene);
        return scene;
    }
    // A camera at the origin looking down -z, 60 degrees wide, from 1 to 100 units.
    static klCamera* giveCamera(klScene* scene)
    {
        klCamera* camera = klCameraManager::getInstance()->createCamera(nullptr);
        camera->setPerspectiveView(60.0f, 1.0f, 1.0f, 100.0f);
        camera->setPosition(0.0f, 0.0f, 0.0f);
        camera->setLookAt(0.0f, 0.0f, -1.0f, 1.0f);
        scene->addCamera(camera->getObjectId());
        scene->setActiveCamera(camera);
        return camera;
    }

    static void placeAt(klObject* object, float z) { klPlaceAtDepth(object, z); }

private:
    std::unique_ptr<klRecordingCore> m_core;
};

// An object whose drawing runs a test's check, then notes it as test objects do.
class klCheckingObject : public klTestObject {
public:
    void render() override
    {
        if (check)
            check();
        klTestObject::render();
    }
    std::function<void()> check;
};

// An engine that writes its phases into a journal as "phase scene-name" and reports the counts
// it is given.
class klProbeEngine : public klRenderingEngineBasic {
public:
    explicit klProbeEngine(std::vector<std::string>* journal = nullptr)
        : m_journal(journal)
    {
    }
    ~klProbeEngine() override
    {
        if (m_deleted != nullptr)
            *m_deleted = true;
    }

    void startup() override
    {
        note("startup", nullptr);
        klRenderingEngineBasic::startup();
    }
    void shutdown() override
    {
        note("shutdown", nullptr);
        klRenderingEngineBasic::shutdown();
    }
    void initializeScene(klScene* scene) override { note("initialize", scene); }
    void updateScene(klScene* scene) override { note("update", scene); }
    void renderScene(klScene* scene) override
    {
        note("render", scene);
        m_pCurrentScene = scene;
    }
    void renderSceneShadowVolume(klScene* scene) override
    {
        note("shadow volume", scene);
        stateSeen = scene->getCurrentRenderState();
    }
    void finalizeScene(klScene* scene) override
    {
        note("finalize", scene);
        m_objectsPerFrame = objects;
        m_meshesPerFrame = meshes;
        m_polygonsPerFrame = polygons;
    }

    int objects = 0;
    int meshes = 0;
    int polygons = 0;
    // The scene's render state during the last shadow-volume pass.
    klRenderState* stateSeen = nullptr;
    bool* m_deleted = nullptr;

private:
    void note(const char* phase, klScene* scene)
    {
        if (m_journal != nullptr)
            m_journal->push_back(
                std::string(phase) + (scene != nullptr ? std::string(" ") + scene->getName() : ""));
    }
    std::vector<std::string>* m_journal;
};
