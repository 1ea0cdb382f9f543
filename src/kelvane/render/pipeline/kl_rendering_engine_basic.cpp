/*
 * Takes a scene through a frame in four phases that share the engine's times. initializeScene
 * clears buffers and sets up camera, ambient light and fog; updateScene walks the object tree to
 * update it; renderScene turns the lights on and draws in a second walk; finalizeScene runs
 * post-processing and turns the lights off. The order matters, because drawing depends on the view
 * and transforms set up earlier. Only a main scene begins and ends the core's frame.
 */
#include <kelvane/render/pipeline/kl_rendering_engine_basic.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/plugin/kl_scene_post_processing_object_interface.h>
#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/view/kl_camera.h>

klRenderingEngineBasic::klRenderingEngineBasic()
{
    setName("klRenderingEngineBasic");
    setRenderingEngineType(KL_RENDERING_ENGINE_BASIC);
}

klRenderingEngineBasic::~klRenderingEngineBasic()
{
    klRenderingEngineBasic::shutdown();
}

void klRenderingEngineBasic::startup()
{
    m_started = 1;
}

void klRenderingEngineBasic::shutdown()
{
    m_started = 0;
}

// Compares addresses only, so nothing of the scene is read; without this call getCurrentScene
// would keep returning a deleted scene.
void klRenderingEngineBasic::_forgetScene(const klScene* scene)
{
    if (m_pCurrentScene == scene)
        m_pCurrentScene = nullptr;
}

namespace {

void prepareFrame(klRenderingCore* core, klScene* scene)
{
    // finalizeScene ends the frame under the same two conditions, main type and prepare state 1,
    // so neither may change between the phases or begin and end lose their pairing.
    if (scene->getType() == KL_SCENE_TYPE_MAIN)
        core->_beginFrameRendering();
    klRenderingEngineBasic::_clearSceneBuffers(core, scene);
}

} // namespace

void klRenderingEngineBasic::_clearSceneBuffers(klRenderingCore* core, klScene* scene)
{
    if (scene->getType() != KL_SCENE_TYPE_MAIN) {
        // A sub-scene draws over its parent's frame, in front of whatever the parent drew.
        klRenderingCore* current = klRenderingCore::getInstance();
        // A sub-scene's colour and stencil clear states are not consulted, and the core argument
        // stays unused on this path.
        if (scene->getClearDepthBufferState() == 1 && current != nullptr)
            current->_clearDepthBuffer(scene->getClearDepth());
        return;
    }
    if (scene->getClearColorBufferState() == 1) {
        const klRGBAFloatColor& colour = *scene->getClearColor();
        core->_clearColorBuffer(colour.r, colour.g, colour.b, colour.a);
    }
    // Stencil is cleared only along with depth: with stencil on and depth off, neither is touched.
    if (scene->getClearDepthBufferState() != 1)
        return;
    if (scene->getClearStencilBufferState() == 1)
        core->_clearDepthStencilBuffers(scene->getClearDepth(), scene->getClearStencil());
    else
        core->_clearDepthBuffer(scene->getClearDepth());
}

namespace {

void setAmbientAndFog(klRenderingCore* core, klScene* scene)
{
    const klRGBAFloatColor& ambient = *scene->getGlobalAmbientLightColor();
    core->_setGlobalAmbientLight(ambient.r, ambient.g, ambient.b);
    if (scene->getFogState() != 1) {
        // Switched off explicitly, so that fog enabled for a scene drawn earlier does not carry
        // over into this one.
        core->_disable(KL_RENDER_STATE_FOG);
        return;
    }
    core->_enable(KL_RENDER_STATE_FOG);
    core->_setFogParameters(scene->getFogMode(), scene->getFogStart(), scene->getFogEnd(),
        scene->getFogDensity(), scene->getFogColor());
}

} // namespace

void klRenderingEngineBasic::initializeScene(klScene* scene)
{
    klRenderingCore* core = g_pRenderingCore;
    if (scene == nullptr || core == nullptr)
        return;
    if (scene->getPrepareFrameRenderingState() == 1)
        prepareFrame(core, scene);
    if (klCamera* camera = scene->getActiveCamera()) {
        camera->_setElapsedTime(m_elapsedTime);
        camera->_setTimeQuantum(m_timeQuantum);
        camera->update();
    }
    setAmbientAndFog(core, scene);
}

void klRenderingEngineBasic::updateScene(klScene* scene)
{
    if (scene == nullptr)
        return;
    klObject* root = scene->getRootObject();
    root->updateTripod();
    auto visit = [this](klObject* child) {
        // Inactive objects get the times too, so they already hold current values when they become
        // active.
        child->_setElapsedTime(m_elapsedTime);
        child->_setTimeQuantum(m_timeQuantum);
        if (child->isActive() == 1 && child->isUpdatable() == 1)
            child->_update();
    };
    auto descend = [](klObject* child) { return child->areChildrenUpdatable() == 1; };
    root->walkChildren(visit, descend);
}

// Empty because renderScene draws everything in one walk and has no separate steps; the base class
// declares these methods pure virtual, so bodies are needed to create the engine.
void klRenderingEngineBasic::initializeRenderScene(klScene*, int) { }

void klRenderingEngineBasic::finalizeRenderScene(klScene*, int) { }

void klRenderingEngineBasic::renderScene(klScene* scene)
{
    if (scene == nullptr)
        return;
    // Reset before the camera test, so a scene without a camera reports 0 objects instead of the
    // previous count.
    m_objectsPerFrame = 0;
    m_pCurrentScene = scene;
    klCamera* camera = scene->getActiveCamera();
    // Without a camera there is no view to draw the objects in.
    if (camera == nullptr)
        return;
    scene->enableAllLights();
    auto visit = [this, camera](klObject* child) {
        // Returning here skips this object alone: descend decides separately about its children,
        // so a parent outside the frustum can still have visible children drawn.
        if (child->isActive() != 1 || child->isRenderable() != 1
            || isObjectInCameraFrustum(child, camera) != 1)
            return;
        if (child->_isTypeOf(KL_OBJECT_MESH) == 1)
            static_cast<klMesh*>(child)->renderMesh();
        else
            child->_render();
        ++m_objectsPerFrame;
    };
    auto descend = [](klObject* child) { return child->areChildrenRenderable() == 1; };
    scene->getRootObject()->walkChildren(visit, descend);
}

void klRenderingEngineBasic::renderAllBackgroundObjects(klScene*, int) { }

void klRenderingEngineBasic::renderAllForegroundObjects(klScene*, int) { }

void klRenderingEngineBasic::renderMeshes(klScene*, int) { }

void klRenderingEngineBasic::renderOtherObjects(klScene*, int) { }

void klRenderingEngineBasic::renderSceneProjector(klScene*, klProjector*) { }

void klRenderingEngineBasic::renderSceneShadowVolume(klScene*) { }

void klRenderingEngineBasic::finalizeScene(klScene* scene)
{
    if (scene == nullptr)
        return;
    // Comes before the lights go off and the frame ends, so a main scene's frame is still open for
    // the processing.
    if (scene->getPostProcessingObjectsUseState() == 1)
        for (klScenePostProcessingObjectInterface* object :
            klListItems<klScenePostProcessingObjectInterface>(scene->getPostProcessingObjects()))
            object->process();
    // Also reached for a scene without a camera, for which renderScene returned before turning the
    // lights on.
    scene->disableAllLights();
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core != nullptr && scene->getPrepareFrameRenderingState() == 1
        && scene->getType() == KL_SCENE_TYPE_MAIN)
        core->_endFrameRendering();
}
