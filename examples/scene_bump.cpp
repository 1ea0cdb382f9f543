// Per-pixel lighting: a slab of raised, bossed tiles and a ball of the same relief, both
// bump-mapped from one height image, under a warm and a cool light that circle them low, so
// that each bevel and boss is bright on the side facing a light and dark on the far side.

#include "demo_scenes.h"

#include <kelvane/kelvane.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

// The normal map comes from a height image through the engine, which reads and writes files:
// both images are written to the temporary folder.
std::string makeNormalMapFile()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string heights = (folder / "kelvane_demo_bump_heights.tga").string();
    const std::string normals = (folder / "kelvane_demo_bump_normals.tga").string();
    klTextureManager::getInstance()->saveTexture(makeTileHeightTexture(256, 8), heights.c_str());
    KelvaneEngine::getInstance()->createHeightAndNormalMapFromImage(
        heights.c_str(), nullptr, normals.c_str());
    return normals;
}

// The normal map on unit 0, the cube map on unit 1 (both by the set-up) and the colours on unit 2.
void bumpMap(klMesh* mesh, const char* name, const std::string& normals, klTexture* colors)
{
    klMaterial* material = dressObject(mesh, name, nullptr);
    material->setSpecular(0.0f, 0.0f, 0.0f, 1.0f);
    klShader* shader = mesh->getShader();
    shader->setTexturingState(1);
    mesh->setupBumpMapping(normals.c_str(), name, KL_RGB_BYTE_PIXEL_FORMAT, 0);
    shader->setTextureId(material->getMaterialId(), colors->getTextureID(), 2);
}

class BumpScene final : public DemoScene {
public:
    DemoView view() const override
    {
        return {
            klVector4(0.0f, 0.0f, 0.0f, 1.0f), 330.0f, 38.0f, 90.0f, {0.1f, 0.1f, 0.13f}, 500.0f, 1200.0f};
    }

    void build(klScene* scene) override
    {
        scene->setGlobalAmbientLightColor(0.3f, 0.3f, 0.3f, 1.0f);
        const std::string normals = makeNormalMapFile();
        klTexture* stone = makeCheckerTexture(64, 8, {0.85f, 0.78f, 0.68f}, {0.75f, 0.7f, 0.62f});

        m_slab = addObject<klMeshPlane>(scene, "KL_OBJECT_MESH_PLANE");
        m_slab->setWidth(320.0f);
        m_slab->setHeight(320.0f);
        m_slab->setWidthSegments(48);
        m_slab->setHeightSegments(48);
        bumpMap(m_slab, "demo bumped slab", normals, stone);

        m_ball = addObject<klMeshSphere>(scene, "KL_OBJECT_MESH_SPHERE");
        m_ball->setRadius(45.0f);
        m_ball->setStacks(32);
        m_ball->setSlices(48);
        bumpMap(m_ball, "demo bumped ball", normals, stone);

        m_warm.create(scene, "warm light", {1.0f, 0.75f, 0.5f});
        m_cool.create(scene, "cool light", {0.5f, 0.7f, 1.0f});
        // A build empties the mesh, lights included: they are registered once it is built.
        m_slab->buildGeometry();
        m_ball->buildGeometry();
        for (klMesh* mesh : {static_cast<klMesh*>(m_slab), static_cast<klMesh*>(m_ball)})
            for (const DemoLamp* lamp : {&m_warm, &m_cool})
                mesh->addDOT3BumpMappingLightInfo(lamp->light());
    }

    void animate(float seconds) override
    {
        klTripod* ball = m_ball->getTripod();
        ball->setRelativePosition(0.0f, 60.0f, 0.0f);
        ball->setRelativeOrientation(-90.0f, 1.0f, 0.0f, 0.0f);
        ball->rotate(seconds * 20.0f, 0.0f, 0.0f, 1.0f, KL_TRIPOD_SPACE_LOCAL);

        const float turn = seconds * 0.5f;
        m_warm.place(140.0f * std::cos(turn), 60.0f, 140.0f * std::sin(turn));
        m_cool.place(-140.0f * std::cos(turn), 60.0f, -140.0f * std::sin(turn));
    }

private:
    klMeshPlane* m_slab = nullptr;
    klMeshSphere* m_ball = nullptr;
    DemoLamp m_warm;
    DemoLamp m_cool;
};

} // namespace

std::unique_ptr<DemoScene> makeBumpScene()
{
    return std::make_unique<BumpScene>();
}
