/*
 * Draws a floor and a cube with stencil shadow volumes and judges the picture by reading single
 * pixels. Every test runs once for each of four capability settings, which SetUp writes into the
 * core's capability record before it builds the scene. A test then adds its lights and any further
 * meshes, calls renderFrame, and asks for the pixel where a world point shows. That lookup goes
 * through the camera made last by look, so the camera must be in place before the frame is drawn
 * and stay the same until the pixels are read.
 */
#include "opengl/gl_fixture.h"

#include <kelvane/engine/core/kl_hardware_caps.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/procedural/kl_mesh_plane.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_light.h>
#include <mesh/shadow_volume_geometry.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A box of the given extent, consistently wound, centred on `centre`.
klTestGeometry box(klVector4 half)
{
    klTestGeometry g = klTestCube24();
    // The source cube reaches from -1 to 1, so the factors are half extents: 0.5 gives a cube one
    // unit wide. The w of the argument is ignored and each position gets w = 1.
    for (klVertex& v : g.vertices)
        v.position = klVector4(v.position.x * half.x, v.position.y * half.y, v.position.z * half.z, 1.0f);
    return g;
}

// The stencil roads and far-plane handling the core may offer: both are hardware caps.
struct Road {
    // Becomes the suffix of the test's name, so it must be unique among the roads and made of
    // letters and digits.
    const char* name;
    bool twoSided;
    bool depthClamp;
};

// A floor of 8 x 8 under a unit cube standing 0.5 above it, a camera looking down on both, a
// light up and to the +x side: the cube's shadow falls on the floor toward -x.
class ShadowVolumePicture : public klGLTest, public testing::WithParamInterface<Road> {
protected:
    ShadowVolumePicture()
        : klGLTest(128, 128)
    {
    }

    void SetUp() override
    {
        klGLTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be asked
        // for here before the core is used.
        if (HasFatalFailure())
            return;
        klHardwareCaps* caps = core()->_getHardwareCaps();
        ASSERT_NE(caps, nullptr);
        ASSERT_EQ(1, core()->_isStencilTwoSideSupported()) << "the driver offers two-sided stencil";
        // The enumerator is a bit position and not a mask: position 3 changes the value 8. The
        // other capabilities keep their bits.
        const auto offer = [caps](KL_HARDWARE_CAPS bit, bool on) {
            caps->m_capabilities
                = on ? caps->m_capabilities | (1u << bit) : caps->m_capabilities & ~(1u << bit);
        };
        offer(KL_HARDWARE_CAPS_TWO_SIDED_STENCIL, GetParam().twoSided);
        // The argument is worked out before the bit is written, so it still reads the driver's
        // real answer. Depth clamping can be switched off here but never claimed on a driver that
        // lacks it.
        offer(KL_HARDWARE_CAPS_DEPTH_CLAMP, GetParam().depthClamp && caps->isDepthClampSupported() == 1);

        KelvaneEngine* engine = KelvaneEngine::getInstance();
        m_scene = engine->createScene(wrc(), nullptr);
        // With white materials this leaves 0.2 * 255 = 51 in a full shadow, which is why the tests
        // look for values between 20 and 70 there.
        m_scene->setGlobalAmbientLightColor(0.2f, 0.2f, 0.2f, 1.0f);
        m_scene->setClearStencilBufferState(1);
        // Lighting is per vertex: a finely divided floor, and a cube of hard edges.
        auto* plane
            = static_cast<klMeshPlane*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH_PLANE"));
        plane->setWidth(8.0f);
        plane->setHeight(8.0f);
        plane->setWidthSegments(48);
        plane->setHeightSegments(48);
        floor = place(plane, {0.0f, 0.0f, 0.0f, 1.0f}, {1, 1, 1, 1});
        // Half extents of 0.5 around y = 1 put the cube between y = 0.5 and y = 1.5.
        caster = addMesh(box({0.5f, 0.5f, 0.5f, 1.0f}), {0.0f, 1.0f, 0.0f, 1.0f}, {1, 1, 1, 1});
        m_casters.addNode(caster);
        look({0.0f, 10.0f, 8.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
    }

    void TearDown() override
    {
        m_casters.eraseList();
        m_lights.eraseList();
        klGLTest::TearDown();
    }

    klMesh* addMesh(const klTestGeometry& g, klVector4 at, klRGBAFloatColor colour)
    {
        auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        klTestFill(*mesh, g);
        return place(mesh, at, colour);
    }

    // Gives the mesh a material of its own in place of the default one, positions it and adds it
    // to the scene. Specular is black, so a pixel shows only ambient and diffuse light, and the
    // colour's alpha becomes the opacity.
    klMesh* place(klMesh* mesh, klVector4 at, klRGBAFloatColor colour)
    {
        klShader* shader = mesh->getShader();
        shader->delKLDefaultMaterial();
        // The counter keeps the names distinct: the floor gets "shadow test 1" and the cube
        // "shadow test 2".
        klMaterial* m = shader->getMaterial(
            shader->createNewMaterial(("shadow test " + std::to_string(++m_materials)).c_str()));
        m->setAmbient(colour.r, colour.g, colour.b, 1.0f);
        m->setDiffuse(colour.r, colour.g, colour.b, 1.0f);
        m->setSpecular(0.0f, 0.0f, 0.0f, 1.0f);
        m->setOpacity(colour.a);
        shader->setLightingState(1);
        mesh->getTripod()->setRelativePosition(&at);
        KelvaneEngine::getInstance()->addObject(mesh, nullptr, m_scene);
        return mesh;
    }

    // The light carries no ambient or specular part, so a point in its shadow receives nothing
    // from it. It also joins m_lights, the list that renderFrame hands to the shadow pass.
    klLight* addLight(float x, float y, float z, klRGBAFloatColor colour)
    {
        klLight* light = KelvaneEngine::getInstance()->createLight(m_scene, nullptr);
        light->setDiffuse(colour.r, colour.g, colour.b, 1.0f);
        light->setAmbient(0.0f, 0.0f, 0.0f, 1.0f);
        light->setSpecular(0.0f, 0.0f, 0.0f, 1.0f);
        light->setRenderState(0);
        light->getTripod()->setRelativePosition(x, y, z);
        m_lights.addNode(light);
        return light;
    }

    // A second call makes another camera, and at() projects through that one from then on. The
    // aspect of 1 fits the square 128 x 128 frame.
    void look(klVector4 from, klVector4 at)
    {
        klViewport viewport;
        viewport.set(0, 0, width(), height(), 0.0f, 1.0f);
        klVector4 up(0.0f, 1.0f, 0.0f, 1.0f);
        m_camera = KelvaneEngine::getInstance()->createPerspectiveCamera(
            &from, &at, &up, 60.0f, 1.0f, 0.05f, 50.0f, &viewport, m_scene, 1);
        ASSERT_NE(m_camera, nullptr);
    }

    void renderFrame()
    {
        KelvaneEngine* engine = KelvaneEngine::getInstance();
        engine->prepareFrameRendering(wrc());
        engine->renderSceneWithShadowVolume(m_scene, &m_lights, &m_casters, 2, 0);
        engine->finalizeFrameRendering(wrc());
        expectNoGLError();
    }

    // The pixel where world point `p` shows.
    klGLPixel at(float x, float y, float z)
    {
        // The product is taken as already divided by w, so x and y run from -1 to 1 across the
        // frame: 0 becomes (0 + 1) * 0.5 * 128 = pixel 64.
        const klVector4 ndc
            = *m_camera->getProjectionMatrix() * (*m_camera->getViewMatrix() * klVector4(x, y, z, 1.0f));
        const int px = static_cast<int>((ndc.x + 1.0f) * 0.5f * static_cast<float>(width()));
        const int py = static_cast<int>((ndc.y + 1.0f) * 0.5f * static_cast<float>(height()));
        EXPECT_TRUE(px >= 0 && px < width() && py >= 0 && py < height()) << x << " " << y << " " << z;
        return pixel(px, py);
    }

    klScene* m_scene = nullptr;
    klCamera* m_camera = nullptr;
    klMesh* floor = nullptr;
    klMesh* caster = nullptr;
    klLinkedList m_lights;
    klLinkedList m_casters;
    int m_materials = 0;
};

// Floor points: in the cube's shadow from a light at +x, the same for a light at -x, and in
// neither.
constexpr float kShadowFromPlusX[3] = {-1.3f, 0.0f, 0.0f};
// The light at (3, 5, 0) throws the cube's shadow from about x = 0.22 to x = -2 on the floor. The
// point -1.3 lies well inside that and 1.3 well outside, with the sides swapped for the light at
// -3.
constexpr float kShadowFromMinusX[3] = {1.3f, 0.0f, 0.0f};
constexpr float kInTheOpen[3] = {0.0f, 0.0f, 2.5f};

TEST_P(ShadowVolumePicture, ShadowIsDarkWhereItFallsAndLitBeside)
{
    addLight(3.0f, 5.0f, 0.0f, {1, 1, 1, 1});
    renderFrame();
    const klGLPixel shadow = at(kShadowFromPlusX[0], kShadowFromPlusX[1], kShadowFromPlusX[2]);
    const klGLPixel lit = at(kInTheOpen[0], kInTheOpen[1], kInTheOpen[2]);
    const klGLPixel mirrored = at(kShadowFromMinusX[0], kShadowFromMinusX[1], kShadowFromMinusX[2]);
    EXPECT_LT(shadow[0], 70) << "the shadow keeps the ambient light only";
    EXPECT_GT(shadow[0], 20) << "the ambient light reaches the shadow";
    EXPECT_GT(lit[0], 150);
    EXPECT_GT(mirrored[0], 150) << "no shadow on the light's side";
    // The cube's top faces the light.
    EXPECT_GT(at(0.0f, 1.5f, 0.0f)[0], 150);
}

TEST_P(ShadowVolumePicture, TwoLightsEachCastTheirOwnShadow)
{
    addLight(3.0f, 5.0f, 0.0f, {1, 0, 0, 1});
    addLight(-3.0f, 5.0f, 0.0f, {0, 1, 0, 1});
    renderFrame();
    // Where the red light is blocked the green one still arrives, so red falls to the ambient 51
    // while green stays bright, and the other way round on the far side.
    const klGLPixel fromRed = at(kShadowFromPlusX[0], kShadowFromPlusX[1], kShadowFromPlusX[2]);
    const klGLPixel fromGreen = at(kShadowFromMinusX[0], kShadowFromMinusX[1], kShadowFromMinusX[2]);
    const klGLPixel open = at(kInTheOpen[0], kInTheOpen[1], kInTheOpen[2]);
    EXPECT_LT(fromRed[0], 70);
    EXPECT_GT(fromRed[1], 150);
    EXPECT_GT(fromGreen[0], 150);
    EXPECT_LT(fromGreen[1], 70);
    EXPECT_GT(open[0], 150);
    EXPECT_GT(open[1], 150);
}

TEST_P(ShadowVolumePicture, CameraInsideTheVolume)
{
    addLight(3.0f, 5.0f, 0.0f, {1, 1, 1, 1});
    // Just under the cube, where its volume starts, looking along the shadow to the lit floor
    // beyond it and beside it.
    look({0.2f, 0.45f, 0.0f, 1.0f}, {-2.5f, 0.0f, 0.4f, 1.0f});
    renderFrame();
    // The shadow ends at x = -2 and is about 0.6 wide to each side here, so -2.9 lies beyond it
    // and z = 1 beside it. A volume count that ignored the eye starting inside would get these the
    // wrong way round.
    EXPECT_LT(at(-1.3f, 0.0f, 0.0f)[0], 70);
    EXPECT_GT(at(-2.9f, 0.0f, 0.0f)[0], 120);
    EXPECT_GT(at(-1.3f, 0.0f, 1.0f)[0], 120);
}

TEST_P(ShadowVolumePicture, HiddenCasterPrintsOnlyItsShadow)
{
    addLight(3.0f, 5.0f, 0.0f, {1, 1, 1, 1});
    klMesh* hidden = addMesh(box({0.5f, 0.5f, 0.5f, 1.0f}), {2.0f, 1.0f, 2.0f, 1.0f}, {1, 1, 1, 1});
    // The cube is no longer drawn but still casts, which are two separate switches.
    hidden->setRenderState(0);
    hidden->setShadowCasterState(1);
    m_casters.addNode(hidden);
    renderFrame();
    // Seen through the hidden cube, yet out of its shadow: lit.
    EXPECT_GT(at(2.22f, 0.0f, 1.33f)[0], 150);
    // Its shadow, away from the light.
    EXPECT_LT(at(1.25f, 0.0f, 3.25f)[0], 70);
    // Drawing the shadows must leave the render states as they were: the hidden cube hidden, the
    // other still visible.
    EXPECT_EQ(0, hidden->isRenderable());
    EXPECT_EQ(1, caster->isRenderable());
}

TEST_P(ShadowVolumePicture, TransparentMeshesAreLitAfterTheShadows)
{
    addLight(3.0f, 5.0f, 0.0f, {1, 1, 1, 1});
    // The box spans y = 0.1 to 0.9, so the point read below lies on its top face. It is not put
    // among the casters.
    addMesh(box({0.4f, 0.4f, 0.4f, 1.0f}), {-2.5f, 0.5f, 2.5f, 1.0f}, {0, 0, 1, 0.5f});
    renderFrame();
    const klGLPixel glass = at(-2.5f, 0.9f, 2.5f);
    EXPECT_GT(glass[2], 150) << "lit blue over the lit floor";
    EXPECT_LT(glass[0], glass[2]) << "the floor seen through the blue glass";
}

// The two flags give four combinations, and all of them must pass the same pixel checks.
INSTANTIATE_TEST_SUITE_P(Roads, ShadowVolumePicture,
    testing::Values(Road {"TwoSided", true, true}, Road {"TwoDraws", false, true},
        Road {"TwoSidedInfiniteFar", true, false}, Road {"TwoDrawsInfiniteFar", false, false}),
    [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

} // namespace
