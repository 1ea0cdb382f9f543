// A room under an evening sky, cut open by its own inward-facing walls: a torus turns above its
// floor and casts a planar shadow, a mirror ball in the middle reflects the room and the sky
// through a cube map refreshed every frame, and outside two stencil portholes show a checkered
// panel only inside, and only outside, a round mask.

#include "demo_scenes.h"

#include <kelvane/kelvane.h>
#include <kelvane/objects/effects/kl_dynamic_cube_env_mapper.h>
#include <kelvane/objects/effects/kl_room.h>
#include <kelvane/objects/effects/kl_shadow_planar.h>
#include <kelvane/objects/effects/kl_skybox.h>
#include <kelvane/objects/effects/kl_stencil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// The OpenGL core's reflection-map texture coordinates, for the mirror ball's cube map.
constexpr int kReflectionCoordinates = 2;
constexpr int kCubeMapSize = 128;
constexpr int kSkyImageSize = 64;

std::uint8_t toByte(float channel)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// An uncompressed 24-bit TGA image (bottom row first) painted by `paint(u, v)`, v growing up.
std::vector<unsigned char> paintTga(const std::function<DemoColor(float, float)>& paint)
{
    const int n = kSkyImageSize;
    std::vector<unsigned char> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(n), 0,
        static_cast<unsigned char>(n), 0, 24, 0};
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const DemoColor c = paint((x + 0.5f) / n, (y + 0.5f) / n);
            bytes.push_back(toByte(c.b));
            bytes.push_back(toByte(c.g));
            bytes.push_back(toByte(c.r));
        }
    }
    return bytes;
}

constexpr DemoColor kZenith {0.12f, 0.2f, 0.45f};
constexpr DemoColor kHorizon {0.95f, 0.6f, 0.4f};
constexpr DemoColor kGround {0.18f, 0.16f, 0.2f};

DemoColor mix(DemoColor a, DemoColor b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A side of the sky: ground below the horizon, a glow above it fading into the zenith.
DemoColor sideOfSky(float, float v)
{
    if (v < 0.5f)
        return mix(kGround, mix(kGround, kHorizon, 0.4f), v * 2.0f);
    return mix(kHorizon, kZenith, std::pow((v - 0.5f) * 2.0f, 0.6f));
}

class EnvironmentsScene final : public DemoScene {
public:
    DemoView view() const override
    {
        return {
            klVector4(0.0f, 50.0f, 0.0f, 1.0f), 520.0f, 28.0f, 35.0f, {0.12f, 0.2f, 0.45f}, 4000.0f, 9000.0f};
    }

    void build(klScene* scene) override
    {
        scene->setGlobalAmbientLightColor(0.3f, 0.3f, 0.32f, 1.0f);
        buildSky(scene);
        m_room = addObject<klRoom>(scene, "KL_OBJECT_ROOM");
        m_room->setRoomSize(300.0f, 130.0f, 300.0f);
        m_room->setWallTextures(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

        m_torus = addObject<klMeshTorus>(scene, "KL_OBJECT_MESH_TORUS");
        m_torus->setRadius(26.0f);
        m_torus->setSectionRadius(9.0f);
        m_torus->setPrecision(40);
        dressObject(m_torus, "demo environments torus",
            makeBandedGradientTexture(256, {1.0f, 0.45f, 0.25f}, {0.95f, 0.85f, 0.3f}, 6));

        m_lamp.create(scene, "room light", {1.0f, 0.9f, 0.75f});
        m_lightSpot = addObject<klObject>(scene, "KL_OBJECT_GIZMO");
        m_lightSpot->setRenderState(0);
        auto* shadow = addObject<klShadowPlanar>(scene, "KL_OBJECT_SHADOW_PLANAR");
        shadow->setMeshPlaneObject(m_room->getWall(KL_ROOM_FLOOR));
        shadow->setShadowCasterMesh(m_torus);
        shadow->addLightObject(m_lightSpot);
        shadow->setShadowColor(0.05f, 0.05f, 0.1f, 0.55f);

        buildMirrorBall(scene);
        buildPortholes(scene);
    }

    void animate(float seconds) override
    {
        klTripod* torus = m_torus->getTripod();
        torus->setRelativePosition(95.0f * std::cos(seconds * 0.7f), 70.0f, 95.0f * std::sin(seconds * 0.7f));
        torus->setPitchYawRollAngles(0.0f, 0.0f, 0.0f);
        torus->setRelativeOrientation(seconds * 40.0f, 1.0f, 0.0f, 0.3f);
        const float lx = 40.0f * std::sin(seconds * 0.4f);
        m_lamp.place(lx, 125.0f, 20.0f);
        m_lightSpot->getTripod()->setRelativePosition(lx, 125.0f, 20.0f);
    }

private:
    void buildSky(klScene* scene)
    {
        scene->createSkybox(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        klSkybox* sky = scene->getSkybox();
        const auto side = paintTga(sideOfSky);
        const auto top = paintTga([](float, float) { return kZenith; });
        const auto bottom = paintTga([](float, float) { return kGround; });
        for (int face = KL_SKYBOX_BACK; face <= KL_SKYBOX_RIGHT; ++face) {
            const auto& image = face == KL_SKYBOX_TOP ? top : face == KL_SKYBOX_BOTTOM ? bottom : side;
            sky->loadTextureFromMemory(image.data(), static_cast<int>(image.size()), face);
        }
        m_sky = sky;
    }

    void buildMirrorBall(klScene* scene)
    {
        auto* ball = addObject<klMeshSphere>(scene, "KL_OBJECT_MESH_SPHERE");
        ball->setRadius(36.0f);
        ball->setStacks(32);
        ball->setSlices(48);
        ball->getTripod()->setRelativePosition(0.0f, 38.0f, 0.0f);
        klTexture* cube = klTextureManager::getInstance()->createEmptyCubeMapTexture(
            kCubeMapSize, kCubeMapSize, 0, KL_TEXTURE_MEMORY_HEAP);
        cube->setTextureCoordGenMode(kReflectionCoordinates);
        dressObject(ball, "demo mirror ball", cube);
        // Unlit, the ball shows the cube map as it is: a mirror.
        ball->getShader()->setLightingState(0);

        auto* mapper = addObject<klDynamicCubeEnvMapper>(scene, "KL_OBJECT_DYN_CUBE_ENV_MAP");
        mapper->setCubeMapObject(ball);
        mapper->setCubeMapTexture(cube);
        mapper->addSkyboxToCubeEnvironmentObjectsList(m_sky);
        mapper->addCubeEnvironmentObjectsList(m_room);
        mapper->addCubeEnvironmentObjectsList(m_torus);
    }

    // Two checkered panels behind round masks: one seen only through its mask, the other only
    // round it.
    void buildPortholes(klScene* scene)
    {
        klTexture* checker = makeCheckerTexture(128, 8, {0.95f, 0.95f, 0.9f}, {0.2f, 0.5f, 0.8f});
        // The masks hang under a holder that the scene walk updates but does not draw into: the
        // stencil objects draw them, into the stencil buffer only.
        auto* masks = addObject<klObject>(scene, "KL_OBJECT_GIZMO");
        masks->setRenderState(0);
        const int areas[2] = {KL_STENCIL_AREA_INSIDE, KL_STENCIL_AREA_OUTSIDE};
        for (int i = 0; i < 2; ++i) {
            const float z = i == 0 ? -100.0f : 100.0f;
            auto* stencil = addObject<klStencil>(scene, "KL_OBJECT_STENCIL");
            auto* mask = static_cast<klMeshSphere*>(
                klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH_SPHERE"));
            mask->setRadius(45.0f);
            mask->setStacks(16);
            mask->setSlices(24);
            mask->getTripod()->setRelativePosition(-290.0f, 190.0f, z);
            masks->addChild(mask);
            masks->setChildrenRenderState(0);
            auto* panel = static_cast<klMeshPlane*>(
                klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH_PLANE"));
            panel->setWidth(130.0f);
            panel->setHeight(130.0f);
            panel->getTripod()->setRelativePosition(-320.0f, 190.0f, z);
            // Stood up facing +x, towards the camera.
            panel->getTripod()->roll(-90.0f, KL_TRIPOD_SPACE_PARENT);
            dressObject(panel, i == 0 ? "demo porthole inside" : "demo porthole outside", checker);
            stencil->addChild(panel);
            stencil->setChildrenRenderState(0);
            stencil->setStencilObject(mask);
            stencil->setStencilArea(areas[i]);
        }
    }

    klSkybox* m_sky = nullptr;
    klRoom* m_room = nullptr;
    klMeshTorus* m_torus = nullptr;
    klObject* m_lightSpot = nullptr;
    DemoLamp m_lamp;
};

} // namespace

std::unique_ptr<DemoScene> makeEnvironmentsScene()
{
    return std::make_unique<EnvironmentsScene>();
}
