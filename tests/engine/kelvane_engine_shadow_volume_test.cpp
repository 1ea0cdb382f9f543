#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/view/kl_light.h>
#include <kelvane/render/view/kl_light_manager.h>

#include <engine/scene/frame_fixture.h>
#include <mesh/shadow_volume_geometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A scene of the default (standard) engine with a camera at the origin looking down -z, a cube
// caster 10 units ahead and a light above it.
class klShadowVolumeTechnique : public klFrameTest {
protected:
    klShadowVolumeTechnique()
    {
        // The two-draw road is the test of its own below.
        core().setAnswer("_isStencilTwoSideSupported", 1);
        scene = makeScene("shadows");
        camera = scene->getActiveCamera();
        cube = addMesh(klTestCube24(), -10.0f, 1.0f);
        casters.addNode(cube);
        light = addLight(0.0f, 5.0f, -10.0f);
    }
    ~klShadowVolumeTechnique() override
    {
        casters.eraseList();
        lights.eraseList();
    }

    klMesh* addMesh(const klTestGeometry& geometry, float z, float opacity)
    {
        auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        klTestFill(*mesh, geometry);
        if (opacity < 1.0f) {
            klShader* shader = mesh->getShader();
            shader->delKLDefaultMaterial();
            shader->getMaterial(shader->createNewMaterial("technique glass"))->setOpacity(opacity);
        }
        mesh->getTripod()->setRelativePosition(0.0f, 0.0f, z);
        engine()->addObject(mesh, nullptr, scene);
        return mesh;
    }

    klLight* addLight(float x, float y, float z)
    {
        klLight* l = engine()->createLight(scene, nullptr);
        l->getTripod()->setRelativePosition(x, y, z);
        lights.addNode(l);
        return l;
    }

    void render() { engine()->renderSceneWithShadowVolume(scene, &lights, &casters, 2, 0); }

    // The position of the last call with that text, or -1.
    std::ptrdiff_t lastAt(const std::string& text)
    {
        const std::vector<std::string> texts = core().callTexts();
        const auto at = std::find(texts.rbegin(), texts.rend(), text);
        return at == texts.rend() ? -1 : std::distance(at, texts.rend()) - 1;
    }

    klScene* scene = nullptr;
    klCamera* camera = nullptr;
    klMesh* cube = nullptr;
    klLight* light = nullptr;
    klLinkedList lights;
    klLinkedList casters;
};

TEST_F(klShadowVolumeTechnique, DrawsNothingWithoutSceneListsOrActiveScene)
{
    klLinkedList empty;
    const struct {
        const char* fault;
        klScene* scene;
        klLinkedList* lights;
        klLinkedList* casters;
    } cases[] = {
        {"no scene", nullptr, &lights, &casters},
        {"no lights", scene, nullptr, &casters},
        {"no casters", scene, &lights, nullptr},
    };
    for (const auto& [fault, s, l, c] : cases) {
        SCOPED_TRACE(fault);
        core().clearCalls();
        engine()->renderSceneWithShadowVolume(s, l, c, 2, 0);
        EXPECT_TRUE(core().calls().empty());
    }
    scene->setActiveState(0);
    render();
    EXPECT_TRUE(core().calls().empty());
}

TEST_F(klShadowVolumeTechnique, CastsForEveryLightInViewThatReachesTheCaster)
{
    // Behind the camera, out of view; ahead but short of the cube.
    klLight* behind = addLight(0.0f, 0.0f, 50.0f);
    behind->setRange(1.0f);
    klLight* short_ = addLight(0.0f, 0.0f, -3.0f);
    short_->setRange(1.0f);
    // The out-of-view light comes first: the first light in view still replaces the ambient
    // pass (blending factors 1, 0).
    lights.eraseList();
    lights.addNode(behind);
    lights.addNode(light);
    lights.addNode(short_);
    render();
    // One stencil pass per light in view, a volume only for the light that reaches the cube.
    EXPECT_EQ(2, core().countCalls("_clearStencilBuffer"));
    EXPECT_EQ(1, core().countCalls("_renderIndexedTriangles"));
    EXPECT_EQ(4, core().countCalls("_renderQuad_v0"));
    // The technique render state keeps the factors of the last lighting pass: light index 1.
    EXPECT_EQ(KL_BLEND_ONE, engine()->_getTechniqueRenderState()->getBlendingDestinationFactor());

    lights.eraseList();
    lights.addNode(behind);
    lights.addNode(light);
    render();
    EXPECT_EQ(KL_BLEND_ZERO, engine()->_getTechniqueRenderState()->getBlendingDestinationFactor());
}

TEST_F(klShadowVolumeTechnique, BothStencilRoadsCountDepthFails)
{
    for (const int twoSided : {1, 0}) {
        SCOPED_TRACE(twoSided);
        core().setAnswer("_isStencilTwoSideSupported", twoSided);
        core().clearCalls();
        render();
        EXPECT_EQ(twoSided == 1 ? 1 : 2, core().countCalls("_renderIndexedTriangles"));
        // The cube was drawn opaque this frame: its caps count as behind the depth buffer.
        EXPECT_NE(-1, lastAt("_setFaceCullingMode(0)"));
    }
}

TEST_F(klShadowVolumeTechnique, SceneLightingIsBackBeforeTheTransparentMeshes)
{
    klMesh* glass = addMesh(klTestCube24(), -6.0f, 0.5f);
    render();
    // Before the glass's last draw (its own pass, after the lighting passes): the last light
    // switched off, then the ambient light and the light back.
    const std::vector<std::string> texts = core().callTexts();
    const auto glassDrawn = std::find(texts.rbegin(), texts.rend(),
        "_renderNonTexturedMesh(" + klRecording::describe(glass->m_pMeshData) + ")");
    ASSERT_NE(texts.rend(), glassDrawn);
    const std::string lightData = klRecording::describe(light->getLightData());
    const auto lightOff = std::find(glassDrawn, texts.rend(), "_disableLight(" + lightData + ")");
    const auto ambient = std::find(glassDrawn, texts.rend(), "_setGlobalAmbientLight(0.2, 0.2, 0.2)");
    const auto lightOn = std::find(glassDrawn, texts.rend(), "_enableLight(" + lightData + ")");
    ASSERT_NE(texts.rend(), lightOff);
    EXPECT_LT(ambient, lightOff);
    EXPECT_LT(lightOn, lightOff);
    EXPECT_EQ(nullptr, scene->getActiveLightObject());
    EXPECT_EQ(nullptr, scene->getCurrentRenderState());
}

TEST_F(klShadowVolumeTechnique, FarPlaneIsBackAfterTheFrame)
{
    camera->update();
    const klMatrix4 finite = *camera->getProjectionMatrix();
    for (const int clamp : {0, 1}) {
        SCOPED_TRACE(clamp);
        core().setAnswer("_isDepthClampSupported", clamp);
        core().clearCalls();
        render();
        EXPECT_EQ(clamp == 1, lastAt("_enable(34)") != -1);
        EXPECT_EQ(clamp == 1, lastAt("_disable(34)") != -1);
        EXPECT_TRUE(*camera->getProjectionMatrix() == finite);
    }
}

TEST_F(klShadowVolumeTechnique, ObjectsKeepTheirRenderability)
{
    klMesh* hidden = addMesh(klTestCube24(), -14.0f, 1.0f);
    hidden->setRenderState(0);
    hidden->setShadowCasterState(1);
    casters.addNode(hidden);
    render();
    EXPECT_EQ(0, hidden->isRenderable());
    EXPECT_EQ(1, cube->isRenderable());
    // A hidden caster is not in the depth buffer: its caps are depth tested.
    EXPECT_NE(-1, lastAt("_setFaceCullingMode(1)"));
}

TEST_F(klShadowVolumeTechnique, DrawsTheSceneItIsGivenAfterAnotherIsDestroyed)
{
    render();
    klScene* other = makeScene("other");
    klMesh* otherCube = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
    klTestFill(*otherCube, klTestCube24());
    otherCube->getTripod()->setRelativePosition(0.0f, 0.0f, -10.0f);
    engine()->addObject(otherCube, nullptr, other);
    casters.eraseList();
    casters.addNode(otherCube);
    lights.eraseList();
    klLight* otherLight = engine()->createLight(other, nullptr);
    otherLight->getTripod()->setRelativePosition(0.0f, 5.0f, -10.0f);
    lights.addNode(otherLight);
    scenes()->destroyScene(scene);
    core().clearCalls();
    engine()->renderSceneWithShadowVolume(other, &lights, &casters, 2, 0);
    EXPECT_GT(core().countCalls("_renderNonTexturedMesh"), 0);
    EXPECT_EQ(1, core().countCalls("_renderIndexedTriangles"));
}

} // namespace
