#pragma once

#include "gl_fixture.h"

#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>

/// A scene of the kernel's own on the fixture's surface, drawn by renderFrame and cleared to
/// black: a camera on the z axis 10 units from the origin, with a field of view of 90 degrees,
/// sees x and y from -10 to 10 at z = 0.
class klGLSceneTest : public klGLTest {
protected:
    void SetUp() override
    {
        klGLTest::SetUp();
        if (HasFatalFailure())
            return;
        m_scene = klSceneManager::getInstance()->createScene(nullptr);
        ASSERT_NE(m_scene, nullptr);
        m_scene->setWindowRenderingContext(wrc());
        m_scene->setClearColorBufferState(1);
        m_scene->setClearDepthBufferState(1);
        m_scene->setBackgroundColor(0.0f, 0.0f, 0.0f, 1.0f);
        klViewport viewport;
        viewport.m_width = width();
        viewport.m_height = height();
        const klVector4 position(0.0f, 0.0f, 10.0f, 1.0f);
        const klVector4 lookAt(0.0f, 0.0f, 0.0f, 1.0f);
        klVector4 up(0.0f, 1.0f, 0.0f, 1.0f);
        m_camera = klCameraManager::getInstance()->createPerspectiveCamera(
            &viewport, &position, &lookAt, &up, 90.0f, 1.0f, 1.0f, 100.0f);
        ASSERT_NE(m_camera, nullptr);
        m_scene->addCamera(m_camera->getObjectId());
        m_scene->setActiveCamera(m_camera->getObjectId());
    }

    void render() { KelvaneEngine::getInstance()->renderFrame(m_scene); }

    klScene* m_scene = nullptr;
    klCamera* m_camera = nullptr;
};
