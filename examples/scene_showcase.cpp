// A torus turning above a checkered floor inside a gold ring, three striped spheres circling
// it, a box spinning on the floor, and two lights, one warm and one cool, going round the scene.

#include "demo_scenes.h"

#include <kelvane/kelvane.h>

#include <cmath>

namespace {

// Builds the objects and lights once, then poses them from the elapsed time alone. animate() works
// out each position and angle afresh from `seconds` and adds nothing to the previous pose, so
// uneven frame times cause no drift. build() must run first, because animate() follows the
// pointers it stores.
class ShowcaseScene final : public DemoScene {
public:
    DemoView view() const override
    {
        return {
            klVector4(0.0f, 40.0f, 0.0f, 1.0f), 340.0f, 24.0f, 55.0f, {0.17f, 0.18f, 0.26f}, 300.0f, 1200.0f};
    }

    void build(klScene* scene) override
    {
        scene->setGlobalAmbientLightColor(0.2f, 0.2f, 0.24f, 1.0f);
        addCheckerFloor(scene, 4000.0f, 50.0f);

        m_torus = addObject<klMeshTorus>(scene, "KL_OBJECT_MESH_TORUS");
        m_torus->setRadius(42.0f);
        m_torus->setSectionRadius(15.0f);
        m_torus->setPrecision(48);
        dressObject(m_torus, "demo torus",
            makeBandedGradientTexture(256, {1.0f, 0.45f, 0.25f}, {0.95f, 0.85f, 0.3f}, 6));

        // A thin gold ring lies on the floor round the torus.
        auto* ring = addObject<klMeshTorus>(scene, "KL_OBJECT_MESH_TORUS");
        ring->setRadius(140.0f);
        ring->setSectionRadius(3.0f);
        ring->setPrecision(96);
        dressObject(ring, "demo ring", nullptr)->setGoldValues();
        // The height equals the section radius, 3, so the tube rests on y = 0 instead of being
        // half sunk in it.
        ring->getTripod()->setRelativePosition(0.0f, 3.0f, 0.0f);

        const DemoColor sphereColors[kSpheres][2] = {
            {{0.2f, 0.55f, 1.0f}, {0.35f, 0.9f, 0.85f}},
            {{0.85f, 0.25f, 0.6f}, {1.0f, 0.55f, 0.4f}},
            {{0.4f, 0.85f, 0.35f}, {0.95f, 0.95f, 0.4f}},
        };
        for (int i = 0; i < kSpheres; ++i) {
            m_spheres[i] = addObject<klMeshSphere>(scene, "KL_OBJECT_MESH_SPHERE");
            m_spheres[i]->setRadius(20.0f);
            m_spheres[i]->setStacks(24);
            m_spheres[i]->setSlices(32);
            dressObject(m_spheres[i], kSphereNames[i],
                makeBandedGradientTexture(256, sphereColors[i][0], sphereColors[i][1], 4));
        }

        m_box = addObject<klBox>(scene, "KL_OBJECT_BOX");
        m_box->setBoxSize(44.0f, 44.0f, 44.0f);
        m_box->setBoxColor(1.0f, 1.0f, 1.0f, 1.0f);
        dressObject(
            m_box, "demo box", makeCheckerTexture(128, 4, {0.95f, 0.95f, 0.95f}, {0.9f, 0.35f, 0.3f}));

        m_warm.create(scene, "warm light", {1.0f, 0.72f, 0.45f});
        m_cool.create(scene, "cool light", {0.4f, 0.6f, 1.0f});
    }

    void animate(float seconds) override
    {
        // The torus stands on edge and turns about the vertical axis while it rolls.
        klTripod* torus = m_torus->getTripod();
        // The centre moves between 64 and 76. Even at 64 the torus, which reaches at most 42 + 15
        // = 57 from its centre, stays above y = 0.
        torus->setRelativePosition(0.0f, 70.0f + 6.0f * std::sin(seconds * 1.3f), 0.0f);
        // This replaces the last frame's orientation, so it must come before the tilt of 60 to 80
        // degrees that is added to it.
        torus->setRelativeOrientation(seconds * 35.0f, 0.0f, 1.0f, 0.0f);
        torus->rotate(70.0f + 10.0f * std::sin(seconds * 0.7f), 1.0f, 0.0f, 0.0f, KL_TRIPOD_SPACE_LOCAL);

        for (int i = 0; i < kSpheres; ++i) {
            // Radians, for std::cos and std::sin, while the tripod takes degrees. At 0 seconds the
            // sphere with i = 1 has angle 2.094 and stands near x = -55, z = 95.
            const float angle = seconds * 0.6f + i * kThirdOfATurn;
            klTripod* sphere = m_spheres[i]->getTripod();
            // With radius 20 on a path of radius 110, the spheres keep between 90 and 130 from the
            // axis, clear of the torus inside and the ring outside.
            sphere->setRelativePosition(110.0f * std::cos(angle),
                45.0f + 18.0f * std::sin(seconds * 2.0f + i), 110.0f * std::sin(angle));
            // Poles up, spinning about them.
            sphere->setRelativeOrientation(-90.0f, 1.0f, 0.0f, 0.0f);
            // The local z axis points up only after the turn of -90 degrees about x, so the spin
            // has to follow it.
            sphere->rotate(seconds * 90.0f, 0.0f, 0.0f, 1.0f, KL_TRIPOD_SPACE_LOCAL);
        }

        klTripod* box = m_box->getTripod();
        // 22 is half the box's side of 44, which puts its base at y = 0.
        box->setRelativePosition(-175.0f, 22.0f, 95.0f);
        box->setRelativeOrientation(seconds * 25.0f + 20.0f, 0.0f, 1.0f, 0.0f);

        const float turn = seconds * 0.35f;
        m_warm.place(170.0f * std::cos(turn), 120.0f, 170.0f * std::sin(turn));
        // The lights start on opposite sides, but this one goes round 1.3 times as fast, so the
        // angle between them keeps changing.
        m_cool.place(-170.0f * std::cos(turn * 1.3f), 100.0f, -170.0f * std::sin(turn * 1.3f));
    }

private:
    // A change here also needs a matching name, colour pair and angle step: a name left out would
    // be a null pointer.
    static constexpr int kSpheres = 3;
    static constexpr float kThirdOfATurn = 2.0943951f; // radians
    static constexpr const char* kSphereNames[kSpheres] = {"demo sphere 1", "demo sphere 2", "demo sphere 3"};

    klMeshTorus* m_torus = nullptr;
    klMeshSphere* m_spheres[kSpheres] = {};
    klBox* m_box = nullptr;
    DemoLamp m_warm;
    DemoLamp m_cool;
};

} // namespace

std::unique_ptr<DemoScene> makeShowcaseScene()
{
    return std::make_unique<ShowcaseScene>();
}
