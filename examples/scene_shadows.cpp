// Stencil shadows: a torus rolling over a checkered floor, a sphere bouncing beside it and a
// ring floating over the floor, all casting shadow volumes from two lights, a warm and a cool
// one, going round the scene. Where one light is hidden the other still lights the floor in its
// colour; where both are, only the ambient light remains.

#include "demo_scenes.h"

#include <kelvane/kelvane.h>

#include <cmath>

namespace {

class ShadowsScene final : public DemoScene {
public:
    DemoView view() const override
    {
        return {
            klVector4(0.0f, 30.0f, 0.0f, 1.0f), 300.0f, 38.0f, 35.0f, {0.12f, 0.13f, 0.18f}, 450.0f, 1400.0f};
    }

    void build(klScene* scene) override
    {
        scene->setGlobalAmbientLightColor(0.22f, 0.22f, 0.26f, 1.0f);
        // The scene clears its stencil buffer with the others at the start of each frame.
        scene->setClearStencilBufferState(1);
        addCheckerFloor(scene, 4000.0f, 50.0f);

        m_torus = addObject<klMeshTorus>(scene, "KL_OBJECT_MESH_TORUS");
        m_torus->setRadius(34.0f);
        m_torus->setSectionRadius(12.0f);
        m_torus->setPrecision(40);
        dressObject(m_torus, "demo shadow torus", nullptr)->setDiffuse(1.0f, 0.55f, 0.3f, 1.0f);

        m_sphere = addObject<klMeshSphere>(scene, "KL_OBJECT_MESH_SPHERE");
        m_sphere->setRadius(20.0f);
        m_sphere->setStacks(20);
        m_sphere->setSlices(28);
        dressObject(m_sphere, "demo shadow sphere", nullptr)->setDiffuse(0.35f, 0.75f, 1.0f, 1.0f);

        // A ring floating flat: its hole lets the light through.
        auto* ring = addObject<klMeshTorus>(scene, "KL_OBJECT_MESH_TORUS");
        ring->setRadius(28.0f);
        ring->setSectionRadius(7.0f);
        ring->setPrecision(40);
        dressObject(ring, "demo shadow ring", nullptr)->setDiffuse(0.9f, 0.9f, 0.85f, 1.0f);
        ring->getTripod()->setRelativePosition(-70.0f, 36.0f, -50.0f);
        ring->getTripod()->setRelativeOrientation(20.0f, 0.0f, 1.0f, 0.0f);

        for (klObject* caster :
            {static_cast<klObject*>(m_torus), static_cast<klObject*>(m_sphere), static_cast<klObject*>(ring)})
            m_casters.addNode(caster);

        m_warm.create(scene, "warm light", {1.0f, 0.75f, 0.5f});
        m_cool.create(scene, "cool light", {0.45f, 0.6f, 1.0f});
        m_lights.addNode(m_warm.light());
        m_lights.addNode(m_cool.light());
    }

    void animate(float seconds) override
    {
        klTripod* torus = m_torus->getTripod();
        torus->setRelativePosition(60.0f * std::cos(seconds * 0.5f), 50.0f, 40.0f * std::sin(seconds * 0.5f));
        torus->setRelativeOrientation(seconds * 40.0f, 0.0f, 1.0f, 0.0f);
        torus->rotate(60.0f, 1.0f, 0.0f, 0.0f, KL_TRIPOD_SPACE_LOCAL);

        const float bounce = std::fabs(std::sin(seconds * 1.8f));
        m_sphere->getTripod()->setRelativePosition(70.0f, 20.0f + 50.0f * bounce, 70.0f);

        m_warm.place(200.0f * std::cos(seconds * 0.3f), 220.0f, 200.0f * std::sin(seconds * 0.3f));
        m_cool.place(
            -180.0f * std::cos(seconds * 0.4f + 1.0f), 260.0f, 160.0f * std::sin(seconds * 0.4f + 1.0f));
    }

    void renderFrame(klScene* scene) override
    {
        KelvaneEngine* engine = KelvaneEngine::getInstance();
        klWindowRenderingContext* wrc = scene->getWindowRenderingContext();
        engine->prepareFrameRendering(wrc);
        engine->renderSceneWithShadowVolume(scene, &m_lights, &m_casters, 2, 0);
        engine->finalizeFrameRendering(wrc);
    }

private:
    klMeshTorus* m_torus = nullptr;
    klMeshSphere* m_sphere = nullptr;
    DemoLamp m_warm;
    DemoLamp m_cool;
    // Not owned: the scene deletes the objects, the light manager the lights.
    klLinkedList m_casters;
    klLinkedList m_lights;
};

} // namespace

std::unique_ptr<DemoScene> makeShadowsScene()
{
    return std::make_unique<ShadowsScene>();
}
