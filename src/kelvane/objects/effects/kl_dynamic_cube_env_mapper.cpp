/*
 * Renders the surroundings of one object into the six faces of a cube-map texture. The setters put
 * objects into three watches: the mapped object, the skybox, and the environment to be drawn.
 * render() saves the hardware context, sets up the shared capture camera, lets captureFace() draw
 * and store each face as seen from the object's position, and then restores the context and the
 * skybox's camera.
 */
#include <kelvane/objects/effects/kl_dynamic_cube_env_mapper.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_object_watch.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/objects/effects/kl_cube_map_capture.h>
#include <kelvane/objects/effects/kl_effect_draw.h>
#include <kelvane/objects/effects/kl_skybox.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/view/kl_camera.h>

namespace {

constexpr int CUBE_MAP_UNIT = 0;

// Shared by all mappers; the camera manager owns both, so none outlives its shutdown.
int s_captureCameraId = -1;
int s_contextCameraId = -1;

klObjectWatch* makeWatch()
{
    return KL_TRACKED_NEW(klObjectWatch);
}

} // namespace

klDynamicCubeEnvMapper::klDynamicCubeEnvMapper()
{
    klDynamicCubeEnvMapper::create();
}

klDynamicCubeEnvMapper::~klDynamicCubeEnvMapper()
{
    klDynamicCubeEnvMapper::destroy();
}

void klDynamicCubeEnvMapper::create()
{
    _setObjectType(KL_OBJECT_DYN_CUBE_ENV_MAP, "KL_OBJECT_DYN_CUBE_ENV_MAP");
    setFrustumCullingTestState(0);
    // create() can run again: watches that already exist are kept, and clear() below empties them.
    if (!m_object)
        m_object.reset(makeWatch());
    if (!m_skybox)
        m_skybox.reset(makeWatch());
    if (!m_environment)
        m_environment.reset(makeWatch());
    clear();
}

void klDynamicCubeEnvMapper::clear()
{
    // Only the pointers are dropped; neither the texture nor the camera is released here.
    m_pTexture = nullptr;
    m_pCamera = nullptr;
    for (klObjectWatch* watch : {m_object.get(), m_skybox.get(), m_environment.get()})
        if (watch != nullptr)
            watch->releaseAll();
}

void klDynamicCubeEnvMapper::setCubeMapObject(klObject* object)
{
    // Emptied first so that first() returns the new object and not an earlier one.
    m_object->releaseAll();
    m_object->hold(object);
}

klObject* klDynamicCubeEnvMapper::getCubeMapObject() const
{
    return m_object->first();
}

void klDynamicCubeEnvMapper::addCubeEnvironmentObjectsList(klObject* object)
{
    m_environment->hold(object);
}

void klDynamicCubeEnvMapper::addSkyboxToCubeEnvironmentObjectsList(klSkybox* skybox)
{
    // The skybox goes into both watches. Its own watch lets captureFace() draw it ahead of the
    // rest and recognise it when it turns up again in the environment.
    m_environment->hold(skybox);
    m_skybox->releaseAll();
    m_skybox->hold(skybox);
}

klSkybox* klDynamicCubeEnvMapper::getSkybox() const
{
    // The cast relies on addSkyboxToCubeEnvironmentObjectsList() being what fills this watch, as
    // its parameter admits only a klSkybox.
    return static_cast<klSkybox*>(m_skybox->first());
}

void klDynamicCubeEnvMapper::render()
{
    klObject* object = getCubeMapObject();
    klRenderingCore* core = klRenderingCore::getInstance();
    if (object == nullptr || m_pTexture == nullptr || core == nullptr)
        return;
    klCamera* context = klCubeMapCaptureCamera(s_contextCameraId, "klDynamicCubeEnvMapper_ContextCamera");
    klCamera* capture = klCubeMapCaptureCamera(s_captureCameraId, "klDynamicCubeEnvMapper_CaptureCamera");
    if (context == nullptr || capture == nullptr)
        return;
    // Every early return lies above this line, so the push is always matched by the pop below.
    context->pushHardwareContext();
    klStartCubeMapCapture(*capture, *m_pTexture->getContext());
    // Held by value, so all six faces are taken from the same point.
    const klVector4 eye = *object->getTripod()->getAbsolutePosition();
    klSkybox* skybox = getSkybox();
    // The skybox is lent the capture camera for the six faces. Its previous camera, which may be
    // NULL, is remembered here and given back at the end.
    klCamera* skyboxCamera = skybox != nullptr ? skybox->getCamera() : nullptr;
    if (skybox != nullptr)
        skybox->setCamera(capture);
    for (int face = 0; face < KL_CUBE_MAP_FACES; ++face)
        captureFace(face, eye, *capture, skybox);
    context->popHardwareContext();
    if (skybox != nullptr)
        skybox->setCamera(skyboxCamera);
}

void klDynamicCubeEnvMapper::captureFace(int face, const klVector4& eye, klCamera& capture, klSkybox* skybox)
{
    klRenderingCore& core = *klRenderingCore::getInstance();
    const klCubeMapFace& f = klCubeMapFaces()[face];
    // The camera looks one unit along the face's axis. For face 3 (-y) and an eye at (2, 5, 1) the
    // target is (2, 4, 1), with up (0, 0, -1).
    const klVector4 lookAt = eye + f.direction;
    klVector4 up = f.up;
    capture.setViewParams(&eye, &lookAt, &up);
    // Has to follow the new view parameters and precede the draws and the frustum test, which
    // depend on this face's view.
    capture.update();
    // All faces are drawn through the same buffers, so without these clears the previous face's
    // colour and depth would show in this one.
    core._clearColorBuffer(0.0f, 0.0f, 0.0f, 1.0f);
    core._clearDepthBuffer(1.0f);
    // The skybox surrounds the eye, so every face sees it whatever its bounding volume says.
    if (skybox != nullptr)
        skybox->render();
    // The skybox is passed over because it has just been drawn. The others are tested against this
    // face's view, so an object that spans several faces is drawn once for each.
    m_environment->forEachHeld([&](klObject* object) {
        if (object != skybox && capture.isObjectInFrustum(object) == 1)
            klRenderEffectTree(*object);
    });
    klTextureContext* ctx = m_pTexture->getContext();
    core._bindTexture(ctx, CUBE_MAP_UNIT);
    core._loadTextureCubeMap(ctx);
    // Must be set before _renderToTexture(), because this word tells which of the six faces the
    // context refers to.
    ctx->m_cubeMapFace = face;
    core._renderToTexture(ctx, CUBE_MAP_UNIT);
    // Switched off again so that the next face's objects are not drawn with cube mapping enabled.
    core._disable(KL_RENDER_STATE_CUBE_MAPPING);
}
