/*
 * Renders skyboxes, rooms, stencil masks, planar shadows and dynamic cube maps through whole
 * engine frames and compares single pixels with colours worked out in advance. A common fixture
 * supplies one scene and one 90 degree camera; tests place objects, aim the camera, render and
 * probe. Fixtures derived from it add the objects for masks and shadows. Objects kept outside the
 * scene are deleted by hand, and one taken out of it must be removed before its deletion. A few
 * tests render nothing and check chunks, reference counts and placement instead.
 */
#include "opengl/gl_fixture.h"
#include "support/file_bytes.h"
#include "support/log_lines.h"

#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/mesh/kl_model.h>
#include <kelvane/mesh/procedural/kl_mesh_plane.h>
#include <kelvane/objects/effects/kl_dynamic_cube_env_mapper.h>
#include <kelvane/objects/effects/kl_room.h>
#include <kelvane/objects/effects/kl_shadow_planar.h>
#include <kelvane/objects/effects/kl_skybox.h>
#include <kelvane/objects/effects/kl_stencil.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/objects/primitives/kl_plane.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>
#include <kelvane/render/view/kl_light.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using klRGB = std::array<int, 3>;

// The six skybox faces (back, front, bottom, top, left, right) each in a colour of its own.
constexpr klRGB FACE_COLOURS[klSkybox::FACES]
    = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
constexpr klRGB BACKGROUND = {0, 0, 128};

// An uncompressed 24-bit TGA of 4 x 4 pixels of one colour, read by the image plug-in.
std::string writeFaceImage(int face)
{
    char name[16];
    std::snprintf(name, sizeof name, "face%d.tga", face);
    // The header's byte 2 is the image type, uncompressed true colour. Width and height follow as
    // two-byte little-endian numbers, and 24 is the bits per pixel; pixels are stored blue, green,
    // red.
    klTest::Bytes bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
    const klRGB& c = FACE_COLOURS[face - 1];
    for (int i = 0; i < 16; ++i)
        for (const int channel : {c[2], c[1], c[0]})
            bytes.push_back(static_cast<klByte>(channel));
    klTest::writeFileBytes(name, bytes);
    return name;
}

// Compares the three colour channels and ignores alpha. The tolerance is inclusive: with the
// default of 8, 247 still matches 255 and 246 does not.
bool near(const klGLPixel& p, const klRGB& c, int tolerance = 8)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - c[i]) > tolerance)
            return false;
    return true;
}

std::string text(const klGLPixel& p)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "(%d, %d, %d)", p[0], p[1], p[2]);
    return buffer;
}

// The cast is unchecked, so the key must name an entity of type T.
template <class T> T* make(const char* key)
{
    return static_cast<T*>(klEntityFactory::getInstance()->createEntity(key));
}

// An unlit, untextured mesh plane of one colour, its use-render-method flag off as the scene
// walk leaves it.
klMeshPlane* flatPlane(float size, float r, float g, float b)
{
    auto* plane = make<klMeshPlane>("KL_OBJECT_MESH_PLANE");
    plane->setWidth(size);
    plane->setHeight(size);
    plane->setWidthSegments(1);
    plane->setHeightSegments(1);
    klShader* shader = plane->getShader();
    shader->setLightingState(0);
    shader->setTexturingState(0);
    shader->setPolygonRenderingMode(KL_MESH_POLYGON_MODE_SUBSETS);
    if (klMaterial* material = shader->getMaterialByIndex(0)) {
        material->setDiffuse(r, g, b, 1.0f);
        material->setAmbient(r, g, b, 1.0f);
    }
    // The colour is set both before and after update(), so the finished vertices carry it even if
    // update() builds them anew.
    plane->setVerticesColor(r, g, b, 1.0f);
    plane->update();
    plane->setVerticesColor(r, g, b, 1.0f);
    plane->_setUseRenderMethodState(0);
    return plane;
}

class Environments : public klGLTest {
protected:
    void SetUp() override
    {
        klGLTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be looked for
        // here before its results are used.
        if (HasFatalFailure())
            return;
        KelvaneEngine* engine = KelvaneEngine::getInstance();
        m_scene = engine->createScene(wrc(), nullptr);
        engine->setSceneBackgroundColor(
            m_scene, BACKGROUND[0] / 255.0f, BACKGROUND[1] / 255.0f, 128 / 255.0f, 1.0f);
        klViewport viewport;
        viewport.set(0, 0, width(), height(), 0.0f, 1.0f);
        klVector4 position(0.0f, 0.0f, 0.0f, 1.0f);
        klVector4 lookAt(0.0f, 0.0f, -1.0f, 1.0f);
        klVector4 up(0.0f, 1.0f, 0.0f, 1.0f);
        // With a field of view of 90 degrees and an aspect of 1, the view is twice as wide as its
        // distance: 20 units at 10, 600 at 300. The placements in the tests rest on this.
        m_camera = engine->createPerspectiveCamera(
            &position, &lookAt, &up, 90.0f, 1.0f, 0.5f, 10000.0f, &viewport, m_scene, 1);
        ASSERT_NE(m_camera, nullptr);
    }

    void look(const klVector4& from, const klVector4& direction, const klVector4& upVector)
    {
        klVector4 to = from + direction;
        klVector4 up = upVector;
        m_camera->setViewParams(&from, &to, &up);
    }

    klGLPixel frameCentre()
    {
        KelvaneEngine::getInstance()->renderFrame(m_scene);
        return pixel(width() / 2, height() / 2);
    }

    void add(klObject* object) { klSceneManager::getInstance()->addObject(object, nullptr, m_scene); }

    klScene* m_scene = nullptr;
    klCamera* m_camera = nullptr;
};

// A direction to look in, with a label for failure messages. AXIS_VIEWS keeps the order of
// FACE_COLOURS, -z with the back face first and +x with the right face last, and the skybox test
// pairs the two by index.
struct klViewCase {
    const char* what;
    klVector4 direction;
    klVector4 up;
};

// Looking along each axis, with an up vector across it.
const klViewCase AXIS_VIEWS[] = {
    {"-z", {0, 0, -1, 1}, {0, 1, 0, 1}},
    {"+z", {0, 0, 1, 1}, {0, 1, 0, 1}},
    {"-y", {0, -1, 0, 1}, {0, 0, -1, 1}},
    {"+y", {0, 1, 0, 1}, {0, 0, -1, 1}},
    {"-x", {-1, 0, 0, 1}, {0, 1, 0, 1}},
    {"+x", {1, 0, 0, 1}, {0, 1, 0, 1}},
};

TEST_F(Environments, TheSkyboxShowsTheFaceOfEachDirectionAroundTheCameraWhereverItIs)
{
    const char* names[klSkybox::FACES];
    // The strings own the characters that names points to, so they must live until the textures
    // have been loaded.
    std::string files[klSkybox::FACES];
    for (int face = 1; face <= klSkybox::FACES; ++face) {
        files[face - 1] = writeFaceImage(face);
        names[face - 1] = files[face - 1].c_str();
    }
    m_scene->createSkybox(names[0], names[1], names[2], names[3], names[4], names[5]);
    klSkybox* skybox = m_scene->getSkybox();
    ASSERT_NE(skybox, nullptr);
    ASSERT_EQ(skybox->getAllFacesLoadedState(), 1);
    // Far from the origin, the faces 2000 units away still surround the camera.
    const klVector4 eye(1500.0f, -700.0f, 2500.0f, 1.0f);
    for (int i = 0; i < klSkybox::FACES; ++i) {
        SCOPED_TRACE(AXIS_VIEWS[i].what);
        look(eye, AXIS_VIEWS[i].direction, AXIS_VIEWS[i].up);
        const klGLPixel centre = frameCentre();
        EXPECT_TRUE(near(centre, FACE_COLOURS[i])) << text(centre);
    }

    // A mesh in front is drawn over the backdrop.
    klMeshPlane* wall = flatPlane(40.0f, 1.0f, 1.0f, 1.0f);
    wall->getTripod()->setRelativePosition(eye.x, eye.y, eye.z - 10.0f);
    // The plane faces +y by itself; a quarter turn stands it up to face the camera. At 40 units
    // wide and 10 away it more than fills the 20-unit view.
    wall->getTripod()->pitch(90.0f, KL_TRIPOD_SPACE_PARENT);
    add(wall);
    look(eye, AXIS_VIEWS[0].direction, AXIS_VIEWS[0].up);
    EXPECT_TRUE(near(frameCentre(), {255, 255, 255}));
    klSceneManager::getInstance()->removeObject(wall);
    KL_TRACKED_DELETE(wall);

    // Once its camera is deleted the skybox draws nothing.
    klCameraManager::getInstance()->destroyCamera(m_camera);
    // A new camera takes over the rendering. It stands at the origin, inside the skybox, so the
    // bare background shows that nothing was drawn rather than that nothing was in view.
    klVector4 position(0.0f, 0.0f, 0.0f, 1.0f);
    klVector4 lookAt(0.0f, 0.0f, -1.0f, 1.0f);
    klVector4 up(0.0f, 1.0f, 0.0f, 1.0f);
    klViewport viewport;
    viewport.set(0, 0, width(), height(), 0.0f, 1.0f);
    m_camera = KelvaneEngine::getInstance()->createPerspectiveCamera(
        &position, &lookAt, &up, 90.0f, 1.0f, 0.5f, 10000.0f, &viewport, m_scene, 1);
    EXPECT_EQ(skybox->getCamera(), nullptr);
    EXPECT_TRUE(near(frameCentre(), BACKGROUND));
}

TEST_F(Environments, TheRoomIsAClosedBoxWhoseSixFacesAreLitFromInside)
{
    auto* room = make<klRoom>("KL_OBJECT_ROOM");
    add(room);
    klLight* light = KelvaneEngine::getInstance()->createLight(m_scene, "roomLight");
    ASSERT_NE(light, nullptr);
    light->setType(1);
    light->setDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
    light->setAmbient(0.0f, 0.0f, 0.0f, 1.0f);
    // Its own drawing would stand in front of the camera.
    light->setRenderState(0);

    const struct {
        const char* what;
        float w, h, d;
        bool resize;
    } rooms[] = {{"new room", 256, 124, 256, false}, {"resized to 100 x 50 x 80", 100, 50, 80, true}};
    // Both passes use the same room: the first checks the size it is made with, the second the
    // size after setRoomSize.
    for (const auto& r : rooms) {
        SCOPED_TRACE(r.what);
        if (r.resize)
            room->setRoomSize(r.w, r.h, r.d);
        // The camera and the light in the middle of the room.
        const klVector4 middle(0.0f, r.h / 2, 0.0f, 1.0f);
        // The room stands on y = 0, so half the height is its middle: 62 at first, 25 after the
        // resize.
        light->getTripod()->setRelativePosition(&middle);
        for (const klViewCase& view : AXIS_VIEWS) {
            SCOPED_TRACE(view.what);
            look(middle, view.direction, view.up);
            const klGLPixel c = frameCentre();
            // A face seen from outside would be culled, leaving the background.
            EXPECT_FALSE(near(c, BACKGROUND, 2)) << text(c);
            const bool roof = view.direction.y > 0.5f;
            const bool floor = view.direction.y < -0.5f;
            // The faces are told apart by red against blue: roof more red by over 20, walls more
            // blue by over 20, floor equal within 6.
            if (roof)
                EXPECT_GT(c[0], c[2] + 20) << "the warm roof " << text(c);
            else if (floor)
                EXPECT_NEAR(c[0], c[2], 6) << "the grey floor " << text(c);
            else
                EXPECT_GT(c[2], c[0] + 20) << "a blue wall " << text(c);
        }
    }
}

class StencilMask : public Environments {
protected:
    // A white plane across the whole view, clipped by a mask plane over the left half.
    void build(int area)
    {
        look({0, 0, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1});
        m_stencil = make<klStencil>("KL_OBJECT_STENCIL");
        // The mask is 100 units wide about x = -50, so its right edge is at x = 0. Seen from
        // straight above, that edge runs down the middle of the picture.
        m_mask = flatPlane(100.0f, 0.0f, 1.0f, 0.0f);
        m_mask->getTripod()->setRelativePosition(-50.0f, -10.0f, 0.0f);
        // The mask is handed to the stencil and not added to the scene, so its transform is
        // brought up to date here.
        m_mask->updateTripod();
        m_child = flatPlane(400.0f, 1.0f, 1.0f, 1.0f);
        // Below the mask and far wider than the 40 units in view at this distance, so only the
        // mask can cut it off.
        m_child->getTripod()->setRelativePosition(0.0f, -20.0f, 0.0f);
        m_stencil->addChild(m_child);
        m_stencil->setChildrenRenderState(0);
        m_stencil->setStencilObject(m_mask);
        m_stencil->setStencilArea(area);
        add(m_stencil);
    }
    // The mask stays outside the scene and belongs to the test. Since m_mask is null after a
    // completed case, only a mask left behind is deleted here.
    void TearDown() override
    {
        if (m_mask != nullptr)
            KL_TRACKED_DELETE(m_mask);
        Environments::TearDown();
    }

    klStencil* m_stencil = nullptr;
    klMeshPlane* m_mask = nullptr;
    klMeshPlane* m_child = nullptr;
};

TEST_F(StencilMask, ChildrenShowOnlyInsideOrOnlyOutsideTheMask)
{
    const struct {
        const char* what;
        int area;
        bool leftShown, rightShown;
    } cases[] = {
        {"inside", KL_STENCIL_AREA_INSIDE, true, false},
        {"outside", KL_STENCIL_AREA_OUTSIDE, false, true},
        {"any other area is inside", 5, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.area);
        KelvaneEngine::getInstance()->renderFrame(m_scene);
        const klGLPixel left = pixel(width() / 4, height() / 2);
        const klGLPixel right = pixel(3 * width() / 4, height() / 2);
        // The mask itself (green) never shows.
        EXPECT_TRUE(near(left, c.leftShown ? klRGB {255, 255, 255} : BACKGROUND)) << text(left);
        EXPECT_TRUE(near(right, c.rightShown ? klRGB {255, 255, 255} : BACKGROUND)) << text(right);
        klSceneManager::getInstance()->removeObject(m_stencil);
        KL_TRACKED_DELETE(m_stencil);
        KL_TRACKED_DELETE(m_mask);
        m_mask = nullptr;
    }
}

// Sets up a floor seen from above, a caster and the shadow object that joins them, without lights;
// each test adds its own through light(). Floor and shadow go into the scene. The caster stays
// out, so it cannot cover the floor it shades, and its transform is updated by hand.
class PlanarShadow : public Environments {
protected:
    void SetUp() override
    {
        Environments::SetUp();
        if (HasFatalFailure())
            return;
        // Looking down on a white floor from 300 units up: the view spans 600 units.
        look({0, 300, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1});
        m_floor = flatPlane(600.0f, 1.0f, 1.0f, 1.0f);
        add(m_floor);
        m_caster = flatPlane(40.0f, 1.0f, 0.0f, 0.0f);
        m_caster->getTripod()->setRelativePosition(0.0f, 20.0f, 0.0f);
        m_caster->updateTripod();
        m_shadow = make<klShadowPlanar>("KL_OBJECT_SHADOW_PLANAR");
        m_shadow->setMeshPlaneObject(m_floor);
        m_shadow->setShadowCasterMesh(m_caster);
        add(m_shadow);
    }
    void TearDown() override
    {
        if (m_caster != nullptr)
            KL_TRACKED_DELETE(m_caster);
        for (klGizmo* light : m_lights)
            KL_TRACKED_DELETE(light);
        Environments::TearDown();
    }
    // The light is just a gizmo placed at the given point. It is remembered for TearDown and joins
    // the lights already added.
    klGizmo* light(float x, float y, float z)
    {
        auto* g = make<klGizmo>("KL_OBJECT_GIZMO");
        g->getTripod()->setRelativePosition(x, y, z);
        m_lights.push_back(g);
        m_shadow->addLightObject(g);
        return g;
    }
    // Column of world x on the floor, on the middle row.
    klGLPixel floorAt(float x) const
    {
        // The view is 600 units wide with x = 0 in the middle, so x must stay from -300 to just
        // under 300. On 64 pixels, x = -30 gives 64 * 0.45 = 28.8, column 28.
        return pixel(static_cast<int>(static_cast<float>(width()) * (0.5f + x / 600.0f)), height() / 2);
    }

    klMeshPlane* m_floor = nullptr;
    klMeshPlane* m_caster = nullptr;
    klShadowPlanar* m_shadow = nullptr;
    std::vector<klGizmo*> m_lights;
};

TEST_F(PlanarShadow, TheCasterDarkensTheFloorWhereItsShadowFallsAndOnlyOnce)
{
    // No light object: the floor stays as it is.
    KelvaneEngine::getInstance()->renderFrame(m_scene);
    const klGLPixel lit = floorAt(-30.0f);
    EXPECT_TRUE(near(lit, {255, 255, 255})) << text(lit);

    // From (60, 60, 0) the 40-unit caster 20 units up falls 60 units wide about x = -30.
    light(60.0f, 60.0f, 0.0f);
    // Light height over light height minus caster height is 60 / 40 = 1.5. The caster's edges at
    // -20 and 20 land at 60 - 1.5 * 80 = -60 and 60 - 1.5 * 40 = 0, so the probes at -150 and 60
    // lie clear of the shadow.
    KelvaneEngine::getInstance()->renderFrame(m_scene);
    const klGLPixel shadow = floorAt(-30.0f);
    // 0.4 of the shadow colour 0.2 over 0.6 of white.
    const int expected = static_cast<int>(255 * (0.4f * 0.2f + 0.6f));
    EXPECT_TRUE(near(shadow, {expected, expected, expected})) << text(shadow);
    EXPECT_TRUE(near(floorAt(-150.0f), {255, 255, 255})) << "beside the shadow";
    EXPECT_TRUE(near(floorAt(60.0f), {255, 255, 255})) << "under the light";
    // The caster's own colours are given back.
    EXPECT_FLOAT_EQ(m_caster->m_pMeshData->m_pVertices[0].color.g, 0.0f);

    // A second light a little apart: where both shadows fall the floor is darkened once.
    light(61.0f, 60.0f, 0.0f);
    // This shadow reaches from -60.5 to -0.5 and so covers x = -30 as well. Blending there twice
    // would give 0.08 + 0.6 * 0.68 = 0.488, or about 124, far outside the tolerance.
    KelvaneEngine::getInstance()->renderFrame(m_scene);
    EXPECT_TRUE(near(floorAt(-30.0f), {expected, expected, expected})) << text(floorAt(-30.0f));
}

TEST_F(Environments, ACubeMapHoldsInEachFaceWhatLiesInItsDirection)
{
    constexpr int SIZE = 16;
    auto* skybox = make<klSkybox>("KL_OBJECT_SKYBOX");
    for (int face = 1; face <= klSkybox::FACES; ++face)
        ASSERT_EQ(skybox->loadTexture(writeFaceImage(face).c_str(), face), 1);
    klSkybox* sceneSky = nullptr;
    (void)sceneSky;
    skybox->setCamera(m_camera);
    klTexture* cube = klTextureManager::getInstance()->createEmptyCubeMapTexture(SIZE, SIZE, 0, 1);
    ASSERT_NE(cube, nullptr);
    auto* target = make<klGizmo>("KL_OBJECT_GIZMO");
    // Away from the origin, so the wall lands in the right face only if the faces are captured
    // from the object and not from the camera.
    target->getTripod()->setRelativePosition(100.0f, 0.0f, 0.0f);
    add(target);
    // A white mesh 5 units along +x of the object covers the middle of that face only.
    klMeshPlane* wall = flatPlane(2.0f, 1.0f, 1.0f, 1.0f);
    wall->getTripod()->setRelativePosition(105.0f, 0.0f, 0.0f);
    // The quarter turn makes the plane look along x, towards the object. A face spans 10 units at
    // distance 5, so 2 units cover 3.2 of its 16 texels: the middle shows the wall and texel (1,
    // 1) the sky.
    wall->getTripod()->roll(90.0f, KL_TRIPOD_SPACE_PARENT);
    wall->updateTripod();
    wall->update();
    auto* mapper = make<klDynamicCubeEnvMapper>("KL_OBJECT_DYN_CUBE_ENV_MAP");
    mapper->setCubeMapObject(target);
    mapper->setCubeMapTexture(cube);
    mapper->addSkyboxToCubeEnvironmentObjectsList(skybox);
    mapper->addCubeEnvironmentObjectsList(wall);
    add(mapper);

    KelvaneEngine::getInstance()->renderFrame(m_scene);
    // Nothing of the captures shows in the frame, which the camera sees on an empty scene.
    for (const auto& [x, y] : {std::pair {0, 0}, {SIZE / 2, SIZE / 2}, {SIZE - 1, SIZE - 1}, {32, 32}})
        EXPECT_TRUE(near(pixel(x, y), BACKGROUND)) << x << ", " << y << " " << text(pixel(x, y));
    // The skybox follows the scene's camera again.
    EXPECT_EQ(skybox->getCamera(), m_camera);

    // +x, -x, +y, -y, +z, -z: right, left, top, bottom, front, back.
    const klRGB expected[6] = {
        FACE_COLOURS[5], FACE_COLOURS[4], FACE_COLOURS[3], FACE_COLOURS[2], FACE_COLOURS[1], FACE_COLOURS[0]};
    // The engine's texture is bound through the core to learn its GL name, which the raw calls
    // below need.
    core()->_bindTexture(cube->getContext(), 0);
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &name);
    ASSERT_NE(name, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(name));
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        std::vector<std::uint8_t> rgb(SIZE * SIZE * 3);
        // Tells GL to pack rows without padding, as the index in at() assumes for any SIZE.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        const auto at = [&](int x, int y) {
            const std::size_t i = (static_cast<std::size_t>(y) * SIZE + x) * 3;
            return klGLPixel {rgb[i], rgb[i + 1], rgb[i + 2], 255};
        };
        EXPECT_TRUE(near(at(1, 1), expected[face])) << text(at(1, 1));
        const klRGB middle = face == 0 ? klRGB {255, 255, 255} : expected[face];
        EXPECT_TRUE(near(at(SIZE / 2, SIZE / 2), middle)) << text(at(SIZE / 2, SIZE / 2));
    }
    KL_TRACKED_DELETE(wall);
    KL_TRACKED_DELETE(skybox);
}

// The texture unit of a skybox face: the id its material holds.
int faceTextureId(klSkybox& skybox, int face)
{
    // The face must be 1 to 6, since getPlane gives null outside that range. An id of -1 means the
    // unit is empty.
    return skybox.getPlane(face)->getShader()->getTextureIdByMaterialIndex(0, 0);
}

TEST_F(Environments, ASkyboxReleasesEachFaceTextureOnceAndEmptiesItsUnits)
{
    auto* skybox = make<klSkybox>("KL_OBJECT_SKYBOX");
    klTextureManager* textures = klTextureManager::getInstance();
    // Faces 1 and 2 share one image, so one texture.
    const std::string shared = writeFaceImage(1);
    EXPECT_EQ(skybox->loadTexture(shared.c_str(), 7), 0);
    EXPECT_EQ(skybox->getPlane(0), nullptr);
    EXPECT_EQ(skybox->getPlane(7), nullptr);
    for (int face = 1; face <= 5; ++face)
        ASSERT_EQ(skybox->loadTexture(face <= 2 ? shared.c_str() : writeFaceImage(face).c_str(), face), 1);
    klTexture* sharedTexture = textures->getTexture(faceTextureId(*skybox, 1));
    ASSERT_NE(sharedTexture, nullptr);
    EXPECT_EQ(faceTextureId(*skybox, 2), sharedTexture->getTextureID());
    // The host keeps a reference of its own, so the texture outlives the skybox's release.
    sharedTexture->_incReferenceCounter();
    // The count taken here holds the host's reference and those of faces 1 and 2. Releasing the
    // two faces must therefore lower it by exactly 2.
    const int hostAndFaces = sharedTexture->_getReferenceCounter();

    // Five faces loaded: nothing to release yet.
    skybox->clear();
    EXPECT_EQ(sharedTexture->_getReferenceCounter(), hostAndFaces);
    EXPECT_EQ(faceTextureId(*skybox, 3), textures->getTexture(faceTextureId(*skybox, 3))->getTextureID());

    ASSERT_EQ(skybox->loadTexture(writeFaceImage(6).c_str(), 6), 1);
    const int sixth = faceTextureId(*skybox, 6);
    EXPECT_EQ(skybox->loadTexture(writeFaceImage(3).c_str(), 6), 0) << "a face keeps its first texture";
    EXPECT_EQ(faceTextureId(*skybox, 6), sixth);

    skybox->clear();
    EXPECT_EQ(sharedTexture->_getReferenceCounter(), hostAndFaces - 2) << "one release per face";
    // Only the skybox held the sixth texture, so its release removes it from the manager, unlike
    // the shared one the host still refers to.
    EXPECT_EQ(textures->getTexture(sixth), nullptr);
    for (int face = 1; face <= klSkybox::FACES; ++face)
        EXPECT_EQ(faceTextureId(*skybox, face), -1) << face;
    // Released, the faces load again; deleting the skybox releases nothing twice.
    EXPECT_EQ(skybox->loadTexture(writeFaceImage(6).c_str(), 6), 1);
    // Only face 6 is loaded at this point, so the shared texture's count must not move again.
    KL_TRACKED_DELETE(skybox);
    EXPECT_EQ(sharedTexture->_getReferenceCounter(), hostAndFaces - 2);
}

TEST_F(Environments, ASkyboxChunkReadsBackAndADamagedOneIsRefusedWhole)
{
    auto* saved = make<klSkybox>("KL_OBJECT_SKYBOX");
    // Two planes get values of their own, so that reading back cannot succeed on defaults.
    saved->getPlane(KL_SKYBOX_TOP)->setWireFrameColor(0.1f, 0.2f, 0.3f, 1.0f);
    saved->getPlane(KL_SKYBOX_LEFT)->setXYSize(300.0f, 200.0f);
    klChunkManipulator chunk;
    saved->exportChunk(&chunk, nullptr);
    std::uint32_t planes = 0;
    for (int face = 1; face <= klSkybox::FACES; ++face) {
        klChunkManipulator plane;
        saved->getPlane(face)->exportChunk(&plane, nullptr);
        planes += plane.getChunkSize();
    }
    // A header of 12 bytes, then for each face a four-byte length followed by that plane's own
    // chunk.
    ASSERT_EQ(chunk.getChunkSize(), 12 + 6 * 4 + planes);
    const std::vector<klByte> bytes(chunk.getChunk(), chunk.getChunk() + chunk.getChunkSize());

    auto* read = make<klSkybox>("KL_OBJECT_SKYBOX");
    read->importChunk(&chunk, nullptr);
    EXPECT_FLOAT_EQ(read->getPlane(KL_SKYBOX_TOP)->getWireFrameColor().g, 0.2f);
    EXPECT_FLOAT_EQ(read->getPlane(KL_SKYBOX_LEFT)->getWidth(), 300.0f);
    EXPECT_FLOAT_EQ(read->getPlane(KL_SKYBOX_LEFT)->getHeight(), 200.0f);

    std::uint32_t firstLength = 0;
    // The first plane's length comes right after the 12-byte header. It is copied out, since the
    // bytes need not be aligned for a 32-bit read.
    std::memcpy(&firstLength, &bytes[12], 4);
    // Each row keeps the first size bytes and overwrites four of them at offset. Taking 8 off the
    // first length keeps it inside the chunk, so only comparing it with what the plane needs can
    // reveal it.
    const struct {
        const char* fault;
        std::size_t offset;
        std::uint32_t value;
        std::size_t size;
    } cases[] = {
        {"another chunk type", 0, 0xA0000080u, bytes.size()},
        {"another header size", 4, 200, bytes.size()},
        {"another version", 8, 2, bytes.size()},
        {"a length past the end", 12, 0x7fffffffu, bytes.size()},
        {"the last plane chunk cut short", 0, 0xA0000060u, bytes.size() - 10},
        {"a plane chunk of the wrong size", 12, firstLength - 8, bytes.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        auto* target = make<klSkybox>("KL_OBJECT_SKYBOX");
        // The target gets textures on all its faces first, so that an import which cleared it
        // before finding the fault would be noticed.
        for (int face = 1; face <= klSkybox::FACES; ++face)
            ASSERT_EQ(target->loadTexture(writeFaceImage(face).c_str(), face), 1);
        std::vector<klByte> damaged(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.size));
        std::memcpy(&damaged[c.offset], &c.value, 4);
        klChunkManipulator input;
        ASSERT_NE(input.loadFromMemory(damaged.data(), static_cast<int>(damaged.size())), nullptr);
        klTestLog::startWithEveryLevel();
        target->importChunk(&input, nullptr);
        EXPECT_THAT(klTestLog::lines(), testing::Contains(testing::HasSubstr("damaged skybox chunk")));
        // Not even cleared: the textures are still on their faces.
        EXPECT_EQ(target->getAllFacesLoadedState(), 1);
        EXPECT_NE(faceTextureId(*target, 1), -1);
        // The saved chunk holds 300 here, so a width still at FACE_SIZE shows that this plane was
        // not read before the refusal.
        EXPECT_FLOAT_EQ(target->getPlane(KL_SKYBOX_LEFT)->getWidth(), klSkybox::FACE_SIZE);
        KL_TRACKED_DELETE(target);
    }
    KL_TRACKED_DELETE(read);
    KL_TRACKED_DELETE(saved);
}

TEST_F(Environments, TheRoomsPartsStandAtItsFacesAndLookInward)
{
    auto* room = make<klRoom>("KL_OBJECT_ROOM");
    EXPECT_EQ(room->getWall(-1), nullptr);
    EXPECT_EQ(room->getWall(6), nullptr);
    room->setWallTextures(nullptr);
    const struct {
        float w, h, d;
    } sizes[] = {{256, 124, 256}, {100, 50, 80}};
    for (const auto& [w, h, d] : sizes) {
        SCOPED_TRACE(w);
        // A new room already has the first size, so setRoomSize is left out there and the defaults
        // are what gets checked.
        if (w != 256)
            room->setRoomSize(w, h, d);
        const klVector4 centre(0.0f, h / 2, 0.0f, 1.0f);
        // The room stands on y = 0 and is centred on x and z. The side walls take the depth as
        // their width: at 100 x 50 x 80 the left one is at (-50, 25, 0), 80 wide and 50 high.
        const struct {
            int wall;
            klVector4 position;
            float width, height;
        } walls[] = {
            {KL_ROOM_BACK_WALL, {0, h / 2, -d / 2, 1}, w, h},
            {KL_ROOM_FRONT_WALL, {0, h / 2, d / 2, 1}, w, h},
            {KL_ROOM_LEFT_WALL, {-w / 2, h / 2, 0, 1}, d, h},
            {KL_ROOM_RIGHT_WALL, {w / 2, h / 2, 0, 1}, d, h},
            {KL_ROOM_ROOF, {0, h, 0, 1}, w, d},
            {KL_ROOM_FLOOR, {0, 0, 0, 1}, w, d},
        };
        for (const auto& wall : walls) {
            SCOPED_TRACE(wall.wall);
            klMeshPlane* part = room->getWall(wall.wall);
            // The room is not in a scene here, so the absolute position has to be brought up to
            // date before it is read.
            part->updateTripod();
            const klVector4 at = *part->getTripod()->getAbsolutePosition();
            EXPECT_NEAR(at.x, wall.position.x, 1e-3f);
            EXPECT_NEAR(at.y, wall.position.y, 1e-3f);
            EXPECT_NEAR(at.z, wall.position.z, 1e-3f);
            EXPECT_FLOAT_EQ(part->getWidth(), wall.width);
            EXPECT_FLOAT_EQ(part->getHeight(), wall.height);
            // The mesh faces +y of its own space; that axis must point at the middle of the room.
            float plane[4];
            // The first three numbers are the plane's normal. Its dot product with the vector to
            // the centre is positive when the part looks inward: for the first roof that vector is
            // (0, -62, 0), so the normal must point down.
            part->getPlaneEquation(plane);
            const float towardsCentre
                = plane[0] * (centre.x - at.x) + plane[1] * (centre.y - at.y) + plane[2] * (centre.z - at.z);
            EXPECT_GT(towardsCentre, 0.0f);
        }
    }
    KL_TRACKED_DELETE(room);
}

TEST_F(PlanarShadow, AModelCastsFromItsMeshesAloneAndWinsOverTheMesh)
{
    // Beside the caster mesh the model holds a gizmo, which is not drawn as a mesh; the mesh set
    // beside the model casts nothing.
    auto* model = make<klModel>("KL_OBJECT_MODEL");
    auto* gizmo = make<klGizmo>("KL_OBJECT_GIZMO");
    model->addChild(gizmo);
    model->addChild(m_caster);
    // The model is outside the scene, so its own and its children's transforms are updated here.
    model->updateTripodHierarchy();
    klMeshPlane* ignored = flatPlane(40.0f, 1.0f, 0.0f, 0.0f);
    ignored->getTripod()->setRelativePosition(-60.0f, 20.0f, 0.0f);
    ignored->updateTripod();
    m_shadow->setShadowCasterMesh(ignored);
    m_shadow->setShadowCasterModel(model);
    light(60.0f, 60.0f, 0.0f);
    KelvaneEngine::getInstance()->renderFrame(m_scene);
    const int expected = static_cast<int>(255 * (0.4f * 0.2f + 0.6f));
    EXPECT_TRUE(near(floorAt(-30.0f), {expected, expected, expected})) << text(floorAt(-30.0f));
    // The ignored mesh's shadow would fall about x = -150.
    EXPECT_TRUE(near(floorAt(-150.0f), {255, 255, 255})) << text(floorAt(-150.0f));
    // TearDown deletes the caster, so the model must let go of it before being deleted itself.
    model->removeChild(m_caster);
    KL_TRACKED_DELETE(model);
    KL_TRACKED_DELETE(ignored);
}

TEST_F(Environments, TheScenesSkyboxIsForgottenWhereverItIsDeleted)
{
    const char* oneMissing = nullptr;
    m_scene->createSkybox("a.tga", "b.tga", "c.tga", oneMissing, "e.tga", "f.tga");
    klSkybox* skybox = m_scene->getSkybox();
    ASSERT_NE(skybox, nullptr);
    EXPECT_EQ(skybox->getCamera(), m_camera);
    EXPECT_EQ(skybox->getParent(), m_scene->getRootObject());
    EXPECT_EQ(faceTextureId(*skybox, 1), -1) << "one name missing loads no face";
    m_scene->createSkybox(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_scene->getSkybox(), skybox) << "a scene has one skybox";
    m_scene->hideSkybox();
    EXPECT_EQ(skybox->isActive(), 0);
    m_scene->showSkybox();
    EXPECT_EQ(skybox->isActive(), 1);

    // Deleted through the facade, the scene no longer names it.
    KelvaneEngine::getInstance()->destroySkybox(skybox);
    EXPECT_EQ(m_scene->getSkybox(), nullptr);

    // The host's own: put in and taken out again, not deleted.
    klSkybox* own = KelvaneEngine::getInstance()->createSkybox(m_scene, nullptr);
    ASSERT_NE(own, nullptr);
    m_scene->setSkybox(own);
    EXPECT_EQ(m_scene->getSkybox(), own);
    EXPECT_EQ(own->getCamera(), m_camera);
    // Null takes the skybox out of the scene without deleting it, which is why it can still be
    // asked for its parent and has to be deleted by the test.
    m_scene->setSkybox(nullptr);
    EXPECT_EQ(m_scene->getSkybox(), nullptr);
    EXPECT_EQ(own->getParent(), nullptr);
    KL_TRACKED_DELETE(own);
}

} // namespace
