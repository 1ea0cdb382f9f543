// A torus, a sphere and a box between two mirrors: a tall stencil mirror at the back, a
// reflection-texture mirror on the left, and a colour wheel thrown onto the floor by a
// projector hanging above it. Each frame draws the reflection texture first, then the scene
// with its stencil mirror, then the projector's pass over it.

#include "demo_scenes.h"

#include <kelvane/kelvane.h>

#include <cmath>

namespace {

constexpr int kReflectionTextureSize = 512;

class MirrorsScene final : public DemoScene {
public:
    DemoView view() const override
    {
        return {klVector4(-20.0f, 60.0f, -20.0f, 1.0f), 380.0f, 20.0f, 50.0f, {0.12f, 0.13f, 0.18f}, 500.0f,
            1500.0f};
    }

    void build(klScene* scene) override
    {
        scene->setGlobalAmbientLightColor(0.25f, 0.25f, 0.28f, 1.0f);
        addCheckerFloor(scene, 4000.0f, 50.0f);

        m_torus = addObject<klMeshTorus>(scene, "KL_OBJECT_MESH_TORUS");
        m_torus->setRadius(36.0f);
        m_torus->setSectionRadius(13.0f);
        m_torus->setPrecision(48);
        dressObject(m_torus, "demo mirrored torus",
            makeBandedGradientTexture(256, {1.0f, 0.45f, 0.25f}, {0.95f, 0.85f, 0.3f}, 6));

        // A blue sphere on one side and a red box on the other tell which way a reflection turns.
        m_sphere = addObject<klMeshSphere>(scene, "KL_OBJECT_MESH_SPHERE");
        m_sphere->setRadius(22.0f);
        m_sphere->setStacks(24);
        m_sphere->setSlices(32);
        dressObject(m_sphere, "demo mirrored sphere", nullptr)->setDiffuse(0.25f, 0.45f, 1.0f, 1.0f);
        m_sphere->getTripod()->setRelativePosition(-80.0f, 22.0f, 30.0f);

        auto* box = addObject<klBox>(scene, "KL_OBJECT_BOX");
        box->setBoxSize(40.0f, 80.0f, 40.0f);
        box->setBoxColor(1.0f, 1.0f, 1.0f, 1.0f);
        dressObject(
            box, "demo mirrored box", makeCheckerTexture(128, 4, {0.95f, 0.95f, 0.95f}, {0.9f, 0.3f, 0.25f}));
        box->getTripod()->setRelativePosition(70.0f, 40.0f, -10.0f);

        addStencilMirror(scene);
        addTextureMirror(scene);
        addProjector();

        m_warm.create(scene, "warm light", {1.0f, 0.8f, 0.6f});
        m_warm.place(120.0f, 200.0f, 160.0f);
    }

    void animate(float seconds) override
    {
        klTripod* torus = m_torus->getTripod();
        torus->setRelativePosition(0.0f, 70.0f + 8.0f * std::sin(seconds * 1.3f), 20.0f);
        torus->setRelativeOrientation(seconds * 40.0f, 0.0f, 1.0f, 0.0f);
        torus->rotate(60.0f, 1.0f, 0.0f, 0.0f, KL_TRIPOD_SPACE_LOCAL);
        m_projector->setProjectorPosition(40.0f * std::sin(seconds * 0.7f), 170.0f, 110.0f);
    }

    void renderFrame(klScene* scene) override
    {
        KelvaneEngine* engine = KelvaneEngine::getInstance();
        klWindowRenderingContext* wrc = scene->getWindowRenderingContext();
        engine->updateReflectionTextures(scene, &m_textureMirrors, nullptr);

        engine->setClearColorBufferState(1);
        engine->setClearDepthBufferState(1);
        engine->setClearStencilBufferState(1);
        engine->prepareFrameRendering(wrc);
        engine->renderSceneWithReflections(scene, &m_stencilMirrors);
        // The projector draws over the lists of a frame seen straight, not of the last reflection.
        klRenderingEngine* renderer = klSceneManager::getInstance()->getRenderingEngine(scene);
        renderer->initializeRenderScene(scene, 0);
        engine->renderSceneProjectors(scene, &m_projectors);
        renderer->finalizeRenderScene(scene, 0);
        engine->finalizeFrameRendering(wrc);
    }

private:
    // A pane standing at the back, its reflecting side (the plane's Y axis) toward the scene,
    // drawn over its reflection as a faint blue glass.
    void addStencilMirror(klScene* scene)
    {
        auto* mirror = addObject<klMeshPlane>(scene, "KL_OBJECT_MESH_PLANE");
        mirror->setWidth(320.0f);
        mirror->setHeight(170.0f);
        mirror->setWidthSegments(1);
        mirror->setHeightSegments(1);
        klMaterial* glass = dressObject(mirror, "demo mirror glass", nullptr);
        glass->setDiffuse(0.6f, 0.75f, 1.0f, 1.0f);
        glass->setOpacity(0.15f);
        mirror->_setUseRenderMethodState(1);
        mirror->getTripod()->setRelativePosition(0.0f, 85.0f, -140.0f);
        mirror->getTripod()->setRelativeOrientation(90.0f, 1.0f, 0.0f, 0.0f);
        m_stencilMirrors.addNode(mirror);
    }

    // A pane on the left, facing +x, showing the texture that its reflection is rendered into.
    void addTextureMirror(klScene* scene)
    {
        auto* mirror = addObject<klMeshPlane>(scene, "KL_OBJECT_MESH_PLANE");
        mirror->setWidth(150.0f);
        mirror->setHeight(240.0f);
        mirror->setWidthSegments(1);
        mirror->setHeightSegments(1);
        klTexture* reflection = klTextureManager::getInstance()->createTexture(kReflectionTextureSize,
            kReflectionTextureSize, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
        dressObject(mirror, "demo mirror texture", reflection);
        // The reflection is lit already.
        mirror->getShader()->setLightingState(0);
        mirror->getTripod()->setRelativePosition(-170.0f, 75.0f, -10.0f);
        mirror->getTripod()->setRelativeOrientation(-90.0f, 0.0f, 0.0f, 1.0f);
        m_record.init(mirror, reflection);
        m_textureMirrors.addNode(&m_record);
    }

    // Looking straight down; its colour wheel adds to the floor, its black rim adds nothing.
    void addProjector()
    {
        m_projector
            = static_cast<klProjector*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_PROJECTOR"));
        m_projectorOwner.reset(m_projector);
        m_projector->setProjectedTexture(makeColorWheelSlide(256), 0);
        m_projector->setProjectedTextureBlendingFactors(KL_BLEND_ONE, KL_BLEND_ONE);
        m_projector->setProjectorOrientation(-90.0f, 1.0f, 0.0f, 0.0f);
        m_projectors.addNode(m_projector);
    }

    klMeshTorus* m_torus = nullptr;
    klMeshSphere* m_sphere = nullptr;
    // The projector is not a scene object: the scene does not delete it, this does (before the
    // engine shuts down).
    klTrackedPtr<klProjector> m_projectorOwner;
    klProjector* m_projector = nullptr;
    klMirror m_record;
    klLinkedList m_stencilMirrors;
    klLinkedList m_textureMirrors;
    klLinkedList m_projectors;
    DemoLamp m_warm;
};

} // namespace

std::unique_ptr<DemoScene> makeMirrorsScene()
{
    return std::make_unique<MirrorsScene>();
}
