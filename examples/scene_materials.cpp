// A row of spheres dressed with the kernel's material presets, from gold to black plastic,
// with a warm and a cool light sweeping over them.

#include "demo_scenes.h"

#include <kelvane/kelvane.h>

#include <cmath>

namespace {

// Lines up one sphere per entry of a preset table and moves them under two lamps. build creates
// the spheres and lamps and applies the presets; animate then derives each position from the
// elapsed seconds alone, so frames may be skipped or repeated. It must follow build, which fills
// the sphere pointers it dereferences.
class MaterialsScene final : public DemoScene {
public:
    DemoView view() const override
    {
        return {
            klVector4(0.0f, 35.0f, 0.0f, 1.0f), 270.0f, 16.0f, 90.0f, {0.16f, 0.14f, 0.2f}, 250.0f, 1000.0f};
    }

    void build(klScene* scene) override
    {
        scene->setGlobalAmbientLightColor(0.25f, 0.25f, 0.25f, 1.0f);
        addCheckerFloor(scene, 4000.0f, 50.0f);

        for (int i = 0; i < kSpheres; ++i) {
            m_spheres[i] = addObject<klMeshSphere>(scene, "KL_OBJECT_MESH_SPHERE");
            m_spheres[i]->setRadius(22.0f);
            m_spheres[i]->setStacks(32);
            m_spheres[i]->setSlices(48);
            kPresets[i].apply(*dressObject(m_spheres[i], kPresets[i].name, nullptr));
        }

        m_warm.create(scene, "warm light", {1.0f, 0.8f, 0.55f});
        m_cool.create(scene, "cool light", {0.5f, 0.7f, 1.0f});
    }

    void animate(float seconds) override
    {
        for (int i = 0; i < kSpheres; ++i) {
            // Centres the row on x = 0: six spheres stand at -145, -87, -29, 29, 87 and 145,
            // leaving gaps of 14 between radii of 22. The float divisor keeps the middle at 2.5.
            const float x = (i - (kSpheres - 1) / 2.0f) * 58.0f;
            // The absolute value turns the sine into hops, so the centre stays between y = 22, one
            // radius, and 52.
            const float bounce = std::fabs(std::sin(seconds * 2.0f + i * 0.6f));
            klTripod* sphere = m_spheres[i]->getTripod();
            sphere->setRelativePosition(x, 22.0f + 30.0f * bounce, 0.0f);
            // Poles up, and the seam where the sphere's texture coordinates wrap turned away.
            sphere->setRelativeOrientation(kPolesUp, 1.0f, 0.0f, 0.0f);
        }
        m_warm.place(180.0f * std::sin(seconds * 0.8f), 110.0f, 140.0f);
        m_cool.place(-180.0f * std::sin(seconds * 0.6f), 140.0f, -140.0f);
    }

private:
    struct Preset {
        const char* name;
        void (*apply)(klMaterial&);
    };
    static constexpr int kSpheres = 6;
    static constexpr float kPolesUp = -90.0f;
    // An entry left out would still compile, but its null apply would be called in build.
    static constexpr Preset kPresets[kSpheres] = {
        {"demo gold", [](klMaterial& m) { m.setGoldValues(); }},
        {"demo brass", [](klMaterial& m) { m.setBrassValues(); }},
        {"demo bronze", [](klMaterial& m) { m.setBronzeValues(); }},
        {"demo silver", [](klMaterial& m) { m.setSilverValues(); }},
        {"demo chrome", [](klMaterial& m) { m.setChromeValues(); }},
        {"demo black plastic", [](klMaterial& m) { m.setBlackPlasticValues(); }},
    };

    klMeshSphere* m_spheres[kSpheres] = {};
    DemoLamp m_warm;
    DemoLamp m_cool;
};

} // namespace

std::unique_ptr<DemoScene> makeMaterialsScene()
{
    return std::make_unique<MaterialsScene>();
}
