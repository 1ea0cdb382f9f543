#include "gl_scene_fixture.h"

#include <image/image_bytes.h>

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>
#include <kelvane/render/view/kl_light.h>
#include <kelvane/render/view/kl_light_manager.h>
#include <support/file_bytes.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kHeightMapSize = 16;

// A square pyramid of heights, 0 at the border and 1 in the middle: four flat slopes, each
// rising towards the centre. Symmetric, so that the image's row order cannot matter.
klTestImages::Pixmap pyramid()
{
    klTestImages::Pixmap image {kHeightMapSize, kHeightMapSize, 3, {}};
    const float half = (kHeightMapSize - 1) / 2.0f;
    for (int y = 0; y < kHeightMapSize; ++y)
        for (int x = 0; x < kHeightMapSize; ++x) {
            const float d = std::max(std::fabs(x - half), std::fabs(y - half));
            const auto grey = static_cast<unsigned char>(std::lround(255.0f * (1.0f - d / half)));
            image.bytes.insert(image.bytes.end(), {grey, grey, grey});
        }
    return image;
}

// The camera sees x and y from -10 to 10 over 64 pixels: 3.2 pixels a unit.
class GLBumpMapping : public klGLSceneTest {
protected:
    void SetUp() override
    {
        klGLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        klTest::writeFileBytes("pyramid.tga", klTestImages::tga(pyramid()));
        KelvaneEngine::getInstance()->createHeightAndNormalMapFromImage(
            "pyramid.tga", nullptr, "pyramid_normals.tga");
    }

    // A square from -8 to 8 on x and y at z = 0, facing the camera, u along +x and v along +y,
    // bump-mapped with the pyramid's normal map; unlit, so that only the per-pixel term shows.
    klMesh* addBumpedSquare()
    {
        auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        klMeshData& data = *mesh->m_pMeshData;
        data.m_numVertices = 4;
        data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, 4);
        data.m_numFaces = 2;
        data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 2);
        const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int k = 0; k < 4; ++k) {
            klVertex& v = data.m_pVertices[k];
            v.position = klVector4(-8.0f + 16.0f * corners[k][0], -8.0f + 16.0f * corners[k][1], 0.0f, 1.0f);
            v.color.set(1.0f, 1.0f, 1.0f, 1.0f);
            v.texCoord[0][0] = corners[k][0];
            v.texCoord[0][1] = corners[k][1];
        }
        data.m_pFaces[0] = klMeshFace {{0, 1, 2}};
        data.m_pFaces[1] = klMeshFace {{2, 1, 3}};
        klShader* shader = mesh->getShader();
        shader->delKLDefaultMaterial();
        shader->createNewMaterial("bumps");
        shader->setLightingState(0);
        shader->setTexturingState(1);
        EXPECT_EQ(mesh->setupBumpMapping("pyramid_normals.tga", "bumps", KL_RGB_BYTE_PIXEL_FORMAT, 0), 1);
        m_scene->getRootObject()->addChild(mesh);
        return mesh;
    }

    klLight* addLight(const char* name)
    {
        klLight* light = KelvaneEngine::getInstance()->createLight(m_scene, name);
        light->setRenderState(0);
        return light;
    }

    int brightness(int x, int y) const
    {
        const klGLPixel p = pixel(x, y);
        return p[0] + p[1] + p[2];
    }
};

// Probes in the middle of each slope: u or v a quarter or three quarters of the way, the
// other one half way.
struct Slope {
    const char* name;
    int x, y;
};
constexpr Slope kLeft {"left slope, rising along u", 19, 32};
constexpr Slope kRight {"right slope, falling along u", 45, 32};
constexpr Slope kBottom {"bottom slope, rising along v", 32, 19};
constexpr Slope kTop {"top slope, falling along v", 32, 45};

TEST_F(GLBumpMapping, TheSlopeFacingTheLightIsTheBrightOneAlongUAndAlongV)
{
    klMesh* mesh = addBumpedSquare();
    klLight* light = addLight("lamp");
    mesh->addDOT3BumpMappingLightInfo(light);

    // A low light on each side in turn: the slope turned towards it is lit, the one turned
    // away from it is not, and the other two (lit from their side) lie between.
    const struct {
        const char* side;
        float x, y;
        Slope bright, dark;
    } cases[] = {
        {"light at -x (against u)", -30.0f, 0.0f, kLeft, kRight},
        {"light at +x (along u)", 30.0f, 0.0f, kRight, kLeft},
        {"light at -y (against v)", 0.0f, -30.0f, kBottom, kTop},
        {"light at +y (along v)", 0.0f, 30.0f, kTop, kBottom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        light->getTripod()->setRelativePosition(c.x, c.y, 12.0f);
        render();
        const int bright = brightness(c.bright.x, c.bright.y);
        const int dark = brightness(c.dark.x, c.dark.y);
        EXPECT_GT(bright, dark + 3 * 80) << c.bright.name << " against " << c.dark.name;
        for (const Slope& side : {kLeft, kRight, kBottom, kTop}) {
            if (side.x == c.bright.x && side.y == c.bright.y)
                continue;
            EXPECT_LT(brightness(side.x, side.y), bright) << side.name;
        }
        // The pixels are grey: each is the dot product alone.
        const klGLPixel p = pixel(c.bright.x, c.bright.y);
        EXPECT_LE(std::abs(p[0] - p[2]), 2);
    }
}

TEST_F(GLBumpMapping, LightVectorsFollowTheMeshAsItMovesUnderAStillLight)
{
    klMesh* mesh = addBumpedSquare();
    klLight* light = addLight("lamp");
    light->getTripod()->setRelativePosition(-30.0f, 0.0f, 12.0f);
    mesh->addDOT3BumpMappingLightInfo(light);
    render();
    ASSERT_GT(brightness(kLeft.x, kLeft.y), brightness(kRight.x, kRight.y));

    // Turned half round about the view axis, the mesh shows its right slope where the left one
    // was: that slope now faces away from the light, and the lit one lies on the other side.
    mesh->getTripod()->setRelativeOrientation(180.0f, 0.0f, 0.0f, 1.0f);
    render();
    EXPECT_GT(brightness(kLeft.x, kLeft.y), brightness(kRight.x, kRight.y) + 3 * 80);
    EXPECT_GT(brightness(kBottom.x, kBottom.y), brightness(kRight.x, kRight.y));
}

TEST_F(GLBumpMapping, TwoLightsAddUpAndADeletedLightLightsNothing)
{
    klMesh* mesh = addBumpedSquare();
    klLight* left = addLight("left lamp");
    left->getTripod()->setRelativePosition(-30.0f, 0.0f, 12.0f);
    mesh->addDOT3BumpMappingLightInfo(left);
    render();
    const int leftAlone = brightness(kLeft.x, kLeft.y);
    const int rightAlone = brightness(kRight.x, kRight.y);

    klLight* right = addLight("right lamp");
    right->getTripod()->setRelativePosition(30.0f, 0.0f, 12.0f);
    mesh->addDOT3BumpMappingLightInfo(right);
    render();
    // Each slope along u now has the light it faces and the one it turns from: the two alike.
    EXPECT_NEAR(brightness(kLeft.x, kLeft.y), brightness(kRight.x, kRight.y), 3 * 8);
    EXPECT_GT(brightness(kLeft.x, kLeft.y), leftAlone);
    EXPECT_GT(brightness(kRight.x, kRight.y), rightAlone + 3 * 80);

    klLightManager::getInstance()->destroyLight(right);
    render();
    EXPECT_NEAR(brightness(kLeft.x, kLeft.y), leftAlone, 3 * 2);
    EXPECT_NEAR(brightness(kRight.x, kRight.y), rightAlone, 3 * 2);
}

} // namespace
