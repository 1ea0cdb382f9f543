/*
 * Drives the rendering core's state calls and checks their effect in two ways: by drawing squares
 * and reading pixels back, and by asking the driver for its own values. GLState sets up a 64 x 64
 * view in which x and y run from -1 to 1, so x = -0.5 is pixel 16 and x = 0.5 is pixel 48. Later
 * tests replace libepoxy's function pointers with counting ones to show that repeated state is not
 * sent again. Others make a second context current and check that the core's state follows into
 * it. Tests that switch contexts go back to the fixture's own before they end.
 */
#include "gl_fixture.h"

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>
#include <kelvane/render/view/kl_light_data.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Alpha defaults to 1, so the named colours are opaque and the blending tests can write {1, 0, 0,
// 0.5f} for half-transparent red.
struct klRGB {
    float r, g, b, a = 1.0f;
};

constexpr klRGB kRed {1, 0, 0};
constexpr klRGB kGreen {0, 1, 0};
constexpr klRGB kBlue {0, 0, 1};
constexpr klRGB kWhite {1, 1, 1};

// A square from (x0, y0) to (x1, y1) at depth z, facing +z (counter-clockwise seen from there),
// cut into n x n cells so that lighting, computed per vertex, shows across it.
void square(float x0, float y0, float x1, float y1, float z, const klRGB& c, int n = 1)
{
    // Colour and normal are current state in OpenGL, so setting them once before glBegin gives
    // them to every vertex of every cell.
    glColor4f(c.r, c.g, c.b, c.a);
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // With x from -1 to 1 and n = 32, cell 0 runs from -1 to -0.9375. The right edge of a
            // cell is computed by the same expression as the left edge of the next, so neighbours
            // share exact coordinates and leave no gaps.
            const float ax = x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(n);
            const float bx = x0 + (x1 - x0) * static_cast<float>(i + 1) / static_cast<float>(n);
            const float ay = y0 + (y1 - y0) * static_cast<float>(j) / static_cast<float>(n);
            const float by = y0 + (y1 - y0) * static_cast<float>(j + 1) / static_cast<float>(n);
            glVertex3f(ax, ay, z);
            glVertex3f(bx, ay, z);
            glVertex3f(bx, by, z);
            glVertex3f(ax, by, z);
        }
    }
    glEnd();
}

// The same square wound the other way, facing -z.
void clockwiseSquare(float x0, float y0, float x1, float y1, float z, const klRGB& c)
{
    // The second and fourth corners are swapped compared with square(), which reverses the
    // winding. No normal is set, so the one from an earlier draw stays current and lighting would
    // use that.
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x0, y1, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x1, y0, z);
    glEnd();
}

// The small tolerance absorbs rounding: half of 255 may come back as 127 or 128. Alpha is not
// compared.
bool near(const klGLPixel& p, int r, int g, int b, int tolerance = 3)
{
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance
        && std::abs(p[2] - b) <= tolerance;
}

klMatrix4 translation(float x, float y, float z)
{
    klMatrix4 m;
    m.createTranslationMatrix(x, y, z);
    return m;
}

} // namespace

/// A 64 x 64 frame looked at through x and y in [-1, 1], depths 1 to 10 in front of the eye.
class GLState : public klGLTest {
protected:
    // Gives each test the same start: whole frame as viewport, an identity view, black colour and
    // far depth. With the identity view a square at z = -5 is five units in front of the eye,
    // within the depth range of 1 to 10.
    void SetUp() override
    {
        klGLTest::SetUp();
        if (HasFatalFailure())
            return;
        klViewport viewport;
        viewport.set(0, 0, 64, 64, 0.0f, 1.0f);
        core()->_setViewport(&viewport);
        core()->_setOrthographicProjection(-1, 1, -1, 1, 1, 10);
        const klMatrix4 identity;
        core()->_setViewMatrix(&identity);
        // Texturing goes off so that the colour given to a square is the colour that reaches the
        // frame.
        core()->_disable(KL_RENDER_STATE_TEXTURING);
        core()->_clearColorBuffer(0, 0, 0, 1);
        core()->_clearDepthBuffer(1.0f);
    }

    klGLPixel centre() const { return pixel(32, 32); }
};

TEST_F(GLState, TheNearerSquareHidesTheFartherOneInEitherOrder)
{
    core()->_enable(KL_RENDER_STATE_DEPTH_TEST);
    // Drawing in both orders separates a working depth test from mere painting order: without the
    // test, whichever square came last would win and one of the two rounds would show red.
    for (const bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near drawn first" : "far drawn first");
        core()->_clearColorBuffer(0, 0, 0, 1);
        core()->_clearDepthBuffer(1.0f);
        if (nearFirst)
            square(-1, -1, 1, 1, -3, kGreen);
        square(-1, -1, 1, 1, -5, kRed);
        if (!nearFirst)
            square(-1, -1, 1, 1, -3, kGreen);
        EXPECT_TRUE(near(centre(), 0, 255, 0));
    }
    // The depth comparison also arrives through _setFaceCullingMode: "always" lets the far one win.
    core()->_setFaceCullingMode(KL_CMP_ALWAYS);
    // The far square replaces the green one and also writes its own depth, which the two EQUAL
    // draws below depend on: -5 now matches and the nearer -3 does not.
    square(-1, -1, 1, 1, -5, kRed);
    EXPECT_TRUE(near(centre(), 255, 0, 0));
    core()->_setFaceCullingMode(KL_CMP_EQUAL);
    square(-1, -1, 1, 1, -5, kBlue);
    EXPECT_TRUE(near(centre(), 0, 0, 255)) << "equal depth passes";
    square(-1, -1, 1, 1, -3, kGreen);
    EXPECT_TRUE(near(centre(), 0, 0, 255)) << "another depth fails";
}

TEST_F(GLState, CullingRemovesTheFacesItsModeAndOrientationName)
{
    const struct {
        const char* what;
        int culling, mode, counterClockwiseFront;
        bool counterClockwiseShows, clockwiseShows;
    } cases[] = {
        {"back faces culled", 1, KL_FACE_CULLING_BACK, 1, true, false},
        {"front faces culled", 1, KL_FACE_CULLING_FRONT, 1, false, true},
        {"clockwise front, back faces culled", 1, KL_FACE_CULLING_BACK, 0, false, true},
        {"both culled", 1, KL_FACE_CULLING_FRONT_AND_BACK, 1, false, false},
        {"culling off", 0, KL_FACE_CULLING_FRONT_AND_BACK, 1, true, true},
    };
    // Only the face culling group is in the mask, so the rest of each fresh record is not applied.
    klBitset32 culling;
    culling.set(KL_RENDER_STATE_GROUP_FACE_CULLING);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        klRenderStateData record;
        record.m_states[KL_RENDER_STATE_FACE_CULLING] = c.culling;
        record.m_states[KL_RENDER_STATE_FACE_ORIENTATION] = c.counterClockwiseFront;
        record.m_faceCullingMode = static_cast<KL_RENDER_STATE_FACE_CULLING_MODE>(c.mode);
        core()->_applyRenderingStates(&record, culling);
        core()->_clearColorBuffer(0, 0, 0, 1);
        // The left half winds counter-clockwise and the right half clockwise, so one frame shows
        // both outcomes. Pixels 16 and 48 are the middles of the halves, and a culled half keeps
        // the black of the clear.
        square(-1, -1, 0, 1, -5, kGreen);
        clockwiseSquare(0, -1, 1, 1, -5, kBlue);
        EXPECT_EQ(near(pixel(16, 32), 0, 255, 0), c.counterClockwiseShows);
        EXPECT_EQ(near(pixel(48, 32), 0, 0, 255), c.clockwiseShows);
    }
}

// The lit square spans the frame at world depth 0, the eye 5 units in front of it. Material and
// light are white and diffuse only, so a pixel's grey is its diffuse term.
TEST_F(GLState, EachLightTypeLightsWhereItShinesAndNowhereElse)
{
    // A pixel to read and whether the light should reach it.
    struct klProbe {
        int x, y;
        bool lit;
    };
    const struct {
        const char* what;
        int type;
        klVector4 position, direction;
        // The cut-off is the half angle of the cone in degrees, with 180 meaning no cone at all in
        // OpenGL. A cone of 15 degrees from 2 units away lights a circle of radius 2 * tan(15) =
        // 0.54, so the centre is lit and pixel 2, at x = -0.92, is not.
        float cutOff, quadratic;
        klProbe probes[3];
    } cases[] = {
        {"point light over the left edge, fading with distance", 1, {-1, 0, 1, 1}, {0, 0, -1, 1}, 180, 1,
            {{2, 32, true}, {61, 32, false}, {61, 2, false}}},
        {"point light behind the square", 1, {0, 0, -1, 1}, {0, 0, -1, 1}, 180, 0,
            {{2, 32, false}, {32, 32, false}, {61, 61, false}}},
        {"spot light on the centre", 2, {0, 0, 2, 1}, {0, 0, -1, 1}, 15, 0,
            {{32, 32, true}, {2, 32, false}, {61, 61, false}}},
        {"spot light turned away", 2, {0, 0, 2, 1}, {0, 0, 1, 1}, 15, 0,
            {{32, 32, false}, {2, 32, false}, {61, 61, false}}},
        {"directional light onto the square", 3, {0, 100, 0, 1}, {0, 0, -1, 1}, 180, 0,
            {{2, 2, true}, {32, 32, true}, {61, 61, true}}},
        {"directional light from behind", 3, {0, 100, 0, 1}, {0, 0, 1, 1}, 180, 0,
            {{2, 2, false}, {32, 32, false}, {61, 61, false}}},
    };
    // Moves the square, drawn at world depth 0, into the visible range. The lights are placed in
    // the same world space.
    const klMatrix4 view = translation(0, 0, -5);
    klMaterial material;
    material.setAmbient(0, 0, 0, 1);
    material.setDiffuse(1, 1, 1, 1);
    material.setSpecular(0, 0, 0, 1);
    core()->_setGlobalAmbientLight(0, 0, 0);
    core()->_setMaterial(&material);
    core()->_enable(KL_RENDER_STATE_LIGHTING);
    core()->_setViewMatrix(&view);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        klLightData light;
        light.m_type = c.type;
        light.m_position = c.position;
        light.m_direction = c.direction;
        light.m_spotCutOff = c.cutOff;
        light.m_ambient = klRGBAFloatColor(0, 0, 0, 1);
        light.m_specular = klRGBAFloatColor(0, 0, 0, 1);
        // A fading light drops its constant term, so the strength goes with 1 / d². From (-1, 0,
        // 1) to pixel 61 at x = 0.92, d² is about 4.7 and the cosine 0.46, which gives roughly
        // 0.1, or 25 of 255. At pixel 2 the light is almost straight above and close to full.
        light.m_constantAttenuation = c.quadratic > 0 ? 0.0f : 1.0f;
        light.m_quadraticAttenuation = c.quadratic;
        // As the scene hands its lights over each frame.
        core()->_enableLight(&light);
        // OpenGL transforms a light's position by the model-view matrix current when it is sent,
        // so the view has to be loaded before the update. With another matrix loaded the light
        // would end up elsewhere in relation to the square.
        core()->_activeCurrentViewMatrix();
        core()->_updateLight(&light);
        core()->_clearColorBuffer(0, 0, 0, 1);
        // Lighting is worked out at the vertices, so 32 x 32 cells are needed for the spot's
        // circle and the fading to show. A single quad would only blend its four corners.
        square(-1, -1, 1, 1, 0, kWhite, 32);
        // The wide gap between 60 and 180 leaves room for differences in rounding, while a
        // half-lit pixel fails either way.
        for (const klProbe& probe : c.probes) {
            const klGLPixel p = pixel(probe.x, probe.y);
            if (probe.lit)
                EXPECT_GT(p[1], 180) << "at " << probe.x << ", " << probe.y;
            else
                EXPECT_LT(p[1], 60) << "at " << probe.x << ", " << probe.y;
        }
        // Without this the next case would be lit by this light as well.
        core()->_disableLight(&light);
    }
    EXPECT_EQ(core()->_isLightAddingPossible(), 1);
}

TEST_F(GLState, LightSlotsAreHandedOutAndGivenBack)
{
    // One more than the eight slots, so that the last light finds none free.
    klLightData lights[9];
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(core()->_isLightAddingPossible(), 1);
        core()->_enableLight(&lights[i]);
        core()->_enableLight(&lights[i]); // once is enough: the light keeps its slot
    }
    EXPECT_EQ(core()->_isLightAddingPossible(), 0);
    core()->_enableLight(&lights[8]); // no slot: ignored
    EXPECT_EQ(glIsEnabled(GL_LIGHT7), GL_TRUE);
    // Light 3 sits in GL_LIGHT3 because the slots were filled in the order the lights were
    // switched on. Giving back one from the middle must free that slot and no other.
    core()->_disableLight(&lights[3]);
    EXPECT_EQ(core()->_isLightAddingPossible(), 1);
    EXPECT_EQ(glIsEnabled(GL_LIGHT3), GL_FALSE);
    core()->_disableAllLights();
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(glIsEnabled(GL_LIGHT0 + slot), GL_FALSE);
}

// Red at alpha 0.5 goes over solid blue. The alpha factors give 0.5 of each, or 128, 0, 128; ONE
// and ONE add up to 255, 0, 255; ONE and ZERO leave plain red. With blending off at the end the
// alpha must have no effect.
TEST_F(GLState, BlendingMixesWithTheFactorsGiven)
{
    const struct {
        const char* what;
        int source, destination;
        int r, g, b;
    } cases[] = {
        {"source alpha over", KL_BLEND_SRC_ALPHA, KL_BLEND_ONE_MINUS_SRC_ALPHA, 128, 0, 128},
        {"additive", KL_BLEND_ONE, KL_BLEND_ONE, 255, 0, 255},
        {"source only", KL_BLEND_ONE, KL_BLEND_ZERO, 255, 0, 0},
    };
    core()->_enable(KL_RENDER_STATE_BLENDING);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core()->_setBlendingFactors(c.source, c.destination);
        core()->_clearColorBuffer(0, 0, 1, 1);
        square(-1, -1, 1, 1, -5, {1, 0, 0, 0.5f});
        EXPECT_TRUE(near(centre(), c.r, c.g, c.b)) << int(centre()[0]) << " " << int(centre()[2]);
    }
    core()->_disable(KL_RENDER_STATE_BLENDING);
    core()->_clearColorBuffer(0, 0, 1, 1);
    square(-1, -1, 1, 1, -5, {1, 0, 0, 0.5f});
    EXPECT_TRUE(near(centre(), 255, 0, 0));
}

TEST_F(GLState, FogThickensWithDistanceWhileSwitchedOn)
{
    const klRGBAFloatColor white(1, 1, 1, 1);
    core()->_setFogParameters(1, 1.0f, 10.0f, 0.0f, &white); // linear from 1 to 10
    core()->_enable(KL_RENDER_STATE_FOG);
    square(-1, -1, 0, 1, -1.5f, kRed);
    // The squares are red and the fog white, so green shows the share of fog alone. Linear fog
    // from 1 to 10 keeps (10 - 9) / 9 = 0.11 of the colour at distance 9, giving green of about
    // 227; at distance 1.5 it keeps 0.94, giving about 14.
    square(0, -1, 1, 1, -9.0f, kRed);
    EXPECT_LT(pixel(16, 32)[1], 50) << "near: mostly its own colour";
    EXPECT_GT(pixel(48, 32)[1], 180) << "far: mostly fog";
    EXPECT_EQ(core()->_isEnabled(KL_RENDER_STATE_FOG), 1);

    core()->_disable(KL_RENDER_STATE_FOG);
    EXPECT_EQ(core()->_isEnabled(KL_RENDER_STATE_FOG), 0);
    square(0, -1, 1, 1, -9.0f, kRed);
    EXPECT_TRUE(near(pixel(48, 32), 255, 0, 0));

    // Squared exponential fog of the kind scenes start with.
    core()->_setFogParameters(3, 0.0f, 1.0f, 0.2f, &white);
    core()->_enable(KL_RENDER_STATE_FOG);
    square(0, -1, 1, 1, -9.0f, kRed);
    // The squared exponent is (0.2 * 9)² = 3.24, and e to the power of -3.24 is about 0.04, so
    // green comes out near 245.
    EXPECT_GT(pixel(48, 32)[1], 200) << "exp2 at density 0.2, distance 9";
}

TEST_F(GLState, ScissorAndColourWritingFollowEnableAndDisable)
{
    core()->_clearColorBuffer(0, 0, 1, 1);
    klViewport left;
    left.set(0, 0, 32, 64, 0.0f, 1.0f);
    core()->_setViewport(&left);
    core()->_enable(KL_RENDER_STATE_SCISSOR_TEST);
    // A clear obeys the scissor rectangle but not the viewport, so pixel 48 staying blue shows
    // that the rectangle was set from the left-half viewport.
    core()->_clearColorBuffer(1, 0, 0, 1);
    EXPECT_TRUE(near(pixel(16, 32), 255, 0, 0));
    EXPECT_TRUE(near(pixel(48, 32), 0, 0, 255)) << "the scissor keeps to the viewport";

    // A record with every group set leaves the pass switches as they are.
    klRenderStateData record;
    record.m_groupMask.setAll();
    // Applying every group must not switch the scissor off. Both the core's own answer and the
    // driver's are checked, as the two could drift apart.
    core()->_applyRenderingStates(&record, record.m_groupMask);
    EXPECT_EQ(core()->_isEnabled(KL_RENDER_STATE_SCISSOR_TEST), 1);
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);
    core()->_disable(KL_RENDER_STATE_SCISSOR_TEST);
    // With the scissor off the clear reaches the right half again, although the viewport still
    // covers only the left.
    core()->_clearColorBuffer(0, 1, 0, 1);
    EXPECT_TRUE(near(pixel(48, 32), 0, 255, 0));

    klViewport whole;
    whole.set(0, 0, 64, 64, 0.0f, 1.0f);
    core()->_setViewport(&whole);
    core()->_disable(KL_RENDER_STATE_COLOR_WRITING);
    core()->_applyRenderingStates(&record, record.m_groupMask); // colour writing on in the record
    // The record may have switched depth testing on. With it off, a missing red square can only
    // come from colour writing being disabled.
    core()->_disable(KL_RENDER_STATE_DEPTH_TEST);
    square(-1, -1, 1, 1, -5, kRed);
    EXPECT_TRUE(near(centre(), 0, 255, 0)) << "nothing written";
    core()->_clearColorBuffer(0, 0, 1, 1);
    EXPECT_TRUE(near(centre(), 0, 0, 255)) << "clears work whatever the write masks";
    square(-1, -1, 1, 1, -5, kRed);
    EXPECT_TRUE(near(centre(), 0, 0, 255)) << "and put the mask back";
    core()->_enable(KL_RENDER_STATE_COLOR_WRITING);
    square(-1, -1, 1, 1, -5, kRed);
    EXPECT_TRUE(near(centre(), 255, 0, 0));
}

TEST_F(GLState, ClearsReachBuffersWhoseWritingIsOff)
{
    core()->_enable(KL_RENDER_STATE_DEPTH_TEST);
    core()->_disable(KL_RENDER_STATE_DEPTH_WRITING);
    core()->_disable(KL_RENDER_STATE_STENCIL_WRITING);
    // The write masks also govern clears in OpenGL, so the core has to open them for the clear and
    // then restore them.
    core()->_clearDepthStencilBuffers(0.5f, 3);
    GLfloat depth = 0;
    GLint stencil = 0;
    glReadPixels(32, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glReadPixels(32, 32, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
    EXPECT_NEAR(depth, 0.5f, 1e-3f);
    EXPECT_EQ(stencil, 3);
    // Starts as the opposite of the expected answer, so the check cannot pass unless the query
    // wrote to it.
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_FALSE) << "the mask is put back";
}

TEST_F(GLState, StencilMarksAnAreaThatLaterDrawsKeepTo)
{
    core()->_enable(KL_RENDER_STATE_STENCIL_TEST);
    core()->_clearStencilBuffer(0);
    // The first draw passes everywhere and replaces the stencil value with the reference 1, which
    // marks the left half. Colour is off meanwhile, so the mark itself stays invisible.
    core()->_setStencilTestFunction(KL_CMP_ALWAYS, 1, KL_ALL_STENCIL_BITS);
    core()->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_REPLACE);
    core()->_disable(KL_RENDER_STATE_COLOR_WRITING);
    square(-1, -1, 0, 1, -5, kWhite);
    core()->_enable(KL_RENDER_STATE_COLOR_WRITING);
    core()->_setStencilTestFunction(KL_CMP_EQUAL, 1, KL_ALL_STENCIL_BITS);
    // KEEP in all three places protects the marks, so the red pass after the green one still finds
    // the same area.
    core()->_setStencilTestOperation(KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_KEEP);
    square(-1, -1, 1, 1, -5, kGreen);
    EXPECT_TRUE(near(pixel(16, 32), 0, 255, 0));
    EXPECT_TRUE(near(pixel(48, 32), 0, 0, 0));
    // The same full-frame square now fills only the unmarked right half, and the green on the left
    // must survive.
    core()->_setStencilTestFunction(KL_CMP_NOT_EQUAL, 1, KL_ALL_STENCIL_BITS);
    square(-1, -1, 1, 1, -5, kRed);
    EXPECT_TRUE(near(pixel(16, 32), 0, 255, 0));
    EXPECT_TRUE(near(pixel(48, 32), 255, 0, 0));
}

// Each row ties a group and a core switch to the GL capability behind it. Lighting and normalizing
// share one group, which is why the expected result below compares groups and not switches.
TEST_F(GLState, ApplyingARecordTakesOnlyTheGroupsOfTheMask)
{
    const struct {
        int group, state;
        GLenum capability;
    } groups[] = {
        {KL_RENDER_STATE_GROUP_FACE_CULLING, KL_RENDER_STATE_FACE_CULLING, GL_CULL_FACE},
        {KL_RENDER_STATE_GROUP_LIGHTING, KL_RENDER_STATE_LIGHTING, GL_LIGHTING},
        {KL_RENDER_STATE_GROUP_LIGHTING, KL_RENDER_STATE_NORMALIZE, GL_NORMALIZE},
        {KL_RENDER_STATE_GROUP_ALPHA_TEST, KL_RENDER_STATE_ALPHA_TEST, GL_ALPHA_TEST},
        {KL_RENDER_STATE_GROUP_BLENDING, KL_RENDER_STATE_BLENDING, GL_BLEND},
        {KL_RENDER_STATE_GROUP_DEPTH, KL_RENDER_STATE_DEPTH_TEST, GL_DEPTH_TEST},
        {KL_RENDER_STATE_GROUP_STENCIL, KL_RENDER_STATE_STENCIL_TEST, GL_STENCIL_TEST},
        {KL_RENDER_STATE_GROUP_POLYGON, KL_RENDER_STATE_POLYGON_OFFSET, GL_POLYGON_OFFSET_FILL},
    };
    klRenderStateData everythingOn;
    for (const auto& g : groups)
        everythingOn.m_states[g.state] = 1;
    for (const auto& applied : groups) {
        SCOPED_TRACE(applied.state);
        klRenderStateData off;
        for (const auto& g : groups)
            off.m_states[g.state] = 0;
        klBitset32 all;
        all.setAll();
        // Everything is turned off through the full mask first, so anything found on afterwards
        // came from the single group applied next.
        core()->_applyRenderingStates(&off, all);
        klBitset32 one;
        one.set(applied.group);
        core()->_applyRenderingStates(&everythingOn, one);
        for (const auto& g : groups) {
            // The record asks for every switch to be on, so a switch from another group that comes
            // on means the mask was ignored.
            const bool expected = g.group == applied.group;
            EXPECT_EQ(core()->_isEnabled(g.state), expected ? 1 : 0) << "switch " << g.state;
            EXPECT_EQ(glIsEnabled(g.capability), expected ? GL_TRUE : GL_FALSE) << "switch " << g.state;
        }
    }
    // The switches set around whole passes are never taken from a record.
    klRenderStateData passes;
    for (const int state : {KL_RENDER_STATE_SCISSOR_TEST, KL_RENDER_STATE_FOG, KL_RENDER_STATE_ANTIALIASING,
             KL_RENDER_STATE_DEPTH_CLAMP})
        passes.m_states[state] = 1;
    // Off in the record while the core has it on, the opposite of the four switches above, so
    // taking any of the five from the record would show.
    passes.m_states[KL_RENDER_STATE_COLOR_WRITING] = 0;
    klBitset32 all;
    all.setAll();
    core()->_applyRenderingStates(&passes, all);
    for (const int state : {KL_RENDER_STATE_SCISSOR_TEST, KL_RENDER_STATE_FOG, KL_RENDER_STATE_ANTIALIASING,
             KL_RENDER_STATE_DEPTH_CLAMP})
        EXPECT_EQ(core()->_isEnabled(state), 0) << "switch " << state;
    EXPECT_EQ(core()->_isEnabled(KL_RENDER_STATE_COLOR_WRITING), 1);
    EXPECT_EQ(glIsEnabled(GL_FOG), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_CLAMP), GL_FALSE);
}

TEST_F(GLState, PushedRenderStatesComeBackOnPop)
{
    core()->_enable(KL_RENDER_STATE_BLENDING);
    core()->_setBlendingFactors(KL_BLEND_SRC_ALPHA, KL_BLEND_ONE_MINUS_SRC_ALPHA);
    // The push has to keep the switches and the blending factors alike, since both are changed
    // before the pop.
    core()->_pushRenderStates();
    core()->_disable(KL_RENDER_STATE_BLENDING);
    core()->_enable(KL_RENDER_STATE_DEPTH_TEST);
    core()->_setBlendingFactors(KL_BLEND_ONE, KL_BLEND_ONE);
    core()->_popRenderStates();
    core()->_popRenderStates(); // nothing pushed: nothing happens
    EXPECT_EQ(core()->_isEnabled(KL_RENDER_STATE_BLENDING), 1);
    EXPECT_EQ(core()->_isEnabled(KL_RENDER_STATE_DEPTH_TEST), 0);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
    core()->_clearColorBuffer(0, 0, 1, 1);
    // Half red over blue gives 128, 0, 128 only if the switch and both factors are back. ONE and
    // ONE would leave 255 in blue.
    square(-1, -1, 1, 1, -5, {1, 0, 0, 0.5f});
    EXPECT_TRUE(near(centre(), 128, 0, 128));
}

TEST_F(GLState, ModelMatricesMultiplyOntoTheViewAndTheViewComesBack)
{
    const klMatrix4 view = translation(0, 0, -5);
    const klMatrix4 right = translation(0.5f, 0, 0);
    const klMatrix4 up = translation(0, 0.5f, 0);
    core()->_setViewMatrix(&view);
    // Each model matrix multiplies onto what is already there, so the second call adds to the
    // first and does not replace it.
    core()->_setModelMatrix(&right);
    core()->_setModelMatrix(&up);
    klMatrix4 modelView;
    core()->_getModelViewMatrix(&modelView);
    EXPECT_EQ(modelView, view * right * up);
    // The square spans 0.25 to 0.75 after the moves, or pixels 40 to 55, which includes 48 and
    // leaves the centre black.
    square(-0.25f, -0.25f, 0.25f, 0.25f, 0, kGreen); // lands at (0.5, 0.5) on screen
    EXPECT_TRUE(near(pixel(48, 48), 0, 255, 0));
    EXPECT_TRUE(near(centre(), 0, 0, 0));

    // The kept view must not have taken in the model matrices, or the next object would start from
    // the wrong place.
    klMatrix4 saved;
    core()->_getViewMatrix(&saved);
    EXPECT_EQ(saved, view);
    core()->_activeCurrentViewMatrix();
    core()->_getModelViewMatrix(&modelView);
    EXPECT_EQ(modelView, view);
    klMatrix4 transposed;
    // After the view is made active again only this one model matrix is in effect. Transposing the
    // answer back must give the plain product.
    core()->_setModelMatrix(&right);
    core()->_getTransposeModelViewMatrix(&transposed);
    transposed.transpose();
    EXPECT_EQ(transposed, view * right);
}

TEST_F(GLState, ATextureMatrixIsKeptAndLoadedForItsUnitAlone)
{
    const klMatrix4 shift = translation(0.25f, 0.5f, 0);
    core()->_setTextureMatrix(&shift, 7);
    // Units 0 to 7 are kept. Unit 8 is one past the end, so this call must change nothing, and
    // reading it or unit -1 gives the identity.
    core()->_setTextureMatrix(&shift, 8);
    core()->_setTextureMatrix(&shift, 2);
    klMatrix4 kept;
    for (const int unit : {2, 7}) {
        core()->_getTextureMatrix(&kept, unit);
        EXPECT_TRUE(kept == shift) << "unit " << unit;
    }
    for (const int other : {0, 3, 8, -1}) {
        core()->_getTextureMatrix(&kept, other);
        EXPECT_TRUE(kept == klMatrix4()) << "unit " << other;
    }
    glActiveTexture(GL_TEXTURE2); // the unit the core loaded last
    float loaded[16] = {};
    glGetFloatv(GL_TEXTURE_MATRIX, loaded);
    // The arrays are compared element by element, which also fixes the layout: the core's 16
    // floats are in the order OpenGL uses.
    EXPECT_EQ(std::vector<float>(loaded, loaded + 16), std::vector<float>(shift.m, shift.m + 16));
    core()->_setTextureMatrixToIdentity(2);
    glGetFloatv(GL_TEXTURE_MATRIX, loaded);
    // Element 12 is the x translation in OpenGL's column order. It held 0.25 until the reset.
    EXPECT_EQ(loaded[12], 0.0f);
    core()->_getTextureMatrix(&kept, 2);
    EXPECT_TRUE(kept == klMatrix4());
}

TEST_F(GLState, ViewOrthoCountsPixelsFromTheViewportCentre)
{
    klMatrix4 projection;
    // Kept so that the last line can put it back, since the pixel projection replaces it.
    core()->_getProjectionMatrix(&projection);
    core()->_setViewOrtho();
    klMatrix4 view;
    core()->_getViewMatrix(&view);
    EXPECT_EQ(view, klMatrix4());
    // A 10 x 10 square with its lower left corner 12 pixels right of and above the centre.
    square(12, 12, 22, 22, 0, kGreen);
    // From 12 to 22 the square covers pixels 44 to 53. The first and last of these are green, and
    // 43 and 54 just outside are black, so an error of a single pixel fails.
    EXPECT_TRUE(near(pixel(32 + 12, 32 + 12), 0, 255, 0));
    EXPECT_TRUE(near(pixel(32 + 21, 32 + 21), 0, 255, 0));
    EXPECT_TRUE(near(pixel(32 + 11, 32 + 12), 0, 0, 0));
    EXPECT_TRUE(near(pixel(32 + 22, 32 + 21), 0, 0, 0));
    core()->_setProjectionMatrix(&projection);
}

TEST_F(GLState, ProjectingAPointAndBackGivesThePoint)
{
    core()->_setPerspectiveProjection(60, 1, 1, 100);
    const klMatrix4 view = translation(0.5f, -0.25f, -10);
    core()->_setViewMatrix(&view);
    // The view turns this into (1.5, 1.75, -13) in front of the eye, right of and above the
    // middle. At 13 units the frame reaches about 7.5 to each side, so the point lands near pixel
    // 38, 39.
    const klVector4 world(1, 2, -3, 1);
    klVector4 window;
    core()->_project3DPositionIn2DViewport(&world, &window);
    EXPECT_GT(window.x, 32);
    EXPECT_GT(window.y, 32);
    // The window position carries the depth in z, which is what makes the way back to one point
    // possible. The tolerance covers the precision lost in the divisions.
    klVector4 back;
    core()->_project2DViewportPositionIn3DWorldSpace(&window, &back);
    EXPECT_NEAR(back.x, 1, 1e-2);
    EXPECT_NEAR(back.y, 2, 1e-2);
    EXPECT_NEAR(back.z, -3, 1e-2);
}

/// A 640 x 480 frame, as the kernel's cameras and picking see it.
class GLPicking : public klGLTest {
protected:
    GLPicking()
        : klGLTest(640, 480)
    {
    }
};

TEST_F(GLPicking, TheScalingMatrixPutsAnObjectOnThePixelItsPickingRayLeavesFrom)
{
    klScene* scene = klSceneManager::getInstance()->createScene(nullptr);
    ASSERT_NE(scene, nullptr);
    klViewport viewport;
    viewport.set(0, 0, 640, 480, 0.0f, 1.0f);
    const klVector4 position(3, 2, 12, 1);
    const klVector4 lookAt(0, 0, 0, 1);
    klVector4 up(0, 1, 0, 1);
    klCamera* camera = klCameraManager::getInstance()->createPerspectiveCamera(
        &viewport, &position, &lookAt, &up, 60.0f, 640.0f / 480.0f, 1.0f, 100.0f);
    ASSERT_NE(camera, nullptr);
    scene->addCamera(camera->getObjectId());
    scene->setActiveCamera(camera);
    camera->update(); // viewport, projection and view into the core
    auto* target = KL_TRACKED_NEW(klGizmo);

    // The middle of the frame and four places near its edges, where a wrong aspect ratio or a
    // flipped y would show most.
    const struct {
        int x, y;
    } pixels[] = {{320, 240}, {10, 20}, {600, 50}, {100, 400}, {630, 470}};
    for (const auto& p : pixels) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        klVector4 origin;
        klVector4 direction;
        scene->getRayOriginAndDirection(p.x, p.y, &origin, &direction);
        // Any point on the ray projects to the same pixel, so 7 units is just a distance within
        // the range of 1 to 100.
        const klVector4 onRay(
            origin.x + direction.x * 7, origin.y + direction.y * 7, origin.z + direction.z * 7, 1);
        target->getTripod()->setRelativePosition(&onRay);
        int x = -1;
        int y = -1;
        // Asks the opposite question of the ray call, so the two must undo each other. Coordinates
        // come back as whole pixels, hence the tolerance of one. The start value of -1 cannot be
        // taken for a right answer.
        scene->computeObjectScreenCoords(target, &x, &y, 0, 0, 0);
        EXPECT_NEAR(x, p.x, 1);
        EXPECT_NEAR(y, p.y, 1);
    }
    target->destroy();
    KL_TRACKED_DELETE(target);
}

namespace {

// Counts the calls that reach the driver, by standing in for libepoxy's entry points, which the
// core reaches through the same pointers.
class klDriverCalls {
public:
    // The counting lasts as long as the object, so state sent before it is made is not counted.
    klDriverCalls()
    {
        s_calls = 0;
        install();
    }
    // The pointers are global to the process, so leaving them in place would keep counting in
    // later tests.
    ~klDriverCalls() { uninstall(); }
    // Only one of these may exist at a time. The saved pointers are static, and a second install
    // would save the counting functions as if they were the driver's, so each would end up calling
    // itself.
    klDriverCalls(const klDriverCalls&) = delete;
    klDriverCalls& operator=(const klDriverCalls&) = delete;

    int count() const { return s_calls; }
    void reset() { s_calls = 0; }

private:
// One row for each counted function: its name, its parameters and the arguments passed on. The
// list is expanded three times, to define, install and uninstall, so a new function needs just its
// row. Calls not listed here, such as glBegin or glGetFloatv, go uncounted.
#define KL_COUNTED_GL_CALLS(X)                                                                               \
    X(glEnable, (GLenum a), (a))                                                                             \
    X(glDisable, (GLenum a), (a))                                                                            \
    X(glDepthFunc, (GLenum a), (a))                                                                          \
    X(glDepthMask, (GLboolean a), (a))                                                                       \
    X(glBlendFunc, (GLenum a, GLenum b), (a, b))                                                             \
    X(glCullFace, (GLenum a), (a))                                                                           \
    X(glFrontFace, (GLenum a), (a))                                                                          \
    X(glPolygonMode, (GLenum a, GLenum b), (a, b))                                                           \
    X(glPolygonOffset, (GLfloat a, GLfloat b), (a, b))                                                       \
    X(glShadeModel, (GLenum a), (a))                                                                         \
    X(glAlphaFunc, (GLenum a, GLfloat b), (a, b))                                                            \
    X(glLineWidth, (GLfloat a), (a))                                                                         \
    X(glPointSize, (GLfloat a), (a))                                                                         \
    X(glMaterialfv, (GLenum a, GLenum b, const GLfloat* c), (a, b, c))                                       \
    X(glMaterialf, (GLenum a, GLenum b, GLfloat c), (a, b, c))                                               \
    X(glLightfv, (GLenum a, GLenum b, const GLfloat* c), (a, b, c))                                          \
    X(glLightf, (GLenum a, GLenum b, GLfloat c), (a, b, c))                                                  \
    X(glLightModelfv, (GLenum a, const GLfloat* b), (a, b))                                                  \
    X(glMatrixMode, (GLenum a), (a))                                                                         \
    X(glLoadMatrixf, (const GLfloat* a), (a))                                                                \
    X(glViewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))                                    \
    X(glStencilFunc, (GLenum a, GLint b, GLuint c), (a, b, c))                                               \
    X(glStencilOp, (GLenum a, GLenum b, GLenum c), (a, b, c))                                                \
    X(glClipPlane, (GLenum a, const GLdouble* b), (a, b))

// Defines a saved pointer and a counting function for one row. The name is used only next to ##,
// which stops the preprocessor from first expanding glEnable, a macro in libepoxy's header. For
// the call itself the library's pointer is put back, then read again in case it was resolved, and
// the counting function is installed once more.
#define KL_COUNTING_STAND_IN(name, parameters, arguments)                                                    \
    static inline decltype(epoxy_##name) s_##name = nullptr;                                                 \
    static void EPOXY_CALLSPEC counted_##name parameters                                                     \
    {                                                                                                        \
        ++s_calls;                                                                                           \
        /* The first call through the library's pointer resolves it, and only while it is its own. */        \
        epoxy_##name = s_##name;                                                                             \
        s_##name arguments;                                                                                  \
        s_##name = epoxy_##name;                                                                             \
        epoxy_##name = counted_##name;                                                                       \
    }
    KL_COUNTED_GL_CALLS(KL_COUNTING_STAND_IN)
#undef KL_COUNTING_STAND_IN

    static void install()
    {
// Save first, then replace. The other way round would lose the driver's function.
#define KL_INSTALL(name, parameters, arguments)                                                              \
    s_##name = epoxy_##name;                                                                                 \
    epoxy_##name = counted_##name;
        KL_COUNTED_GL_CALLS(KL_INSTALL)
#undef KL_INSTALL
    }
    static void uninstall()
    {
// The saved pointer may have been resolved in the meantime, and the resolved one is what goes
// back.
#define KL_UNINSTALL(name, parameters, arguments) epoxy_##name = s_##name;
        KL_COUNTED_GL_CALLS(KL_UNINSTALL)
#undef KL_UNINSTALL
    }
#undef KL_COUNTED_GL_CALLS

    // Static because the driver's entry points are plain functions with no object to count in.
    static inline int s_calls = 0;
};

} // namespace

// What every lit mesh subset sends: its matrices, its material and its shader's render state.
TEST_F(GLState, RepeatedStateReachesTheDriverOnce)
{
    klMaterial material;
    klLightData light;
    klRenderStateData record;
    record.m_states[KL_RENDER_STATE_LIGHTING] = 1;
    const klMatrix4 view = translation(0, 0, -5);
    const klMatrix4 models[2] = {translation(-0.5f, 0, 0), translation(0.5f, 0, 0)};
    klViewport viewport;
    viewport.set(0, 0, 64, 64, 0.0f, 1.0f);
    // One frame with two objects, in the order a scene sends it. The view is made active again
    // before each model matrix, because model matrices multiply onto the current one.
    auto frame = [&] {
        core()->_setViewport(&viewport);
        core()->_setViewMatrix(&view);
        core()->_setGlobalAmbientLight(0.2f, 0.2f, 0.2f);
        core()->_enableLight(&light);
        core()->_activeCurrentViewMatrix();
        core()->_updateLight(&light);
        for (const klMatrix4& model : models) {
            core()->_activeCurrentViewMatrix();
            core()->_setModelMatrix(&model);
            core()->_setMaterial(&material);
            core()->_applyRenderingStates(&record, record.m_groupMask);
            core()->_enable(KL_RENDER_STATE_DEPTH_WRITING);
        }
    };
    klDriverCalls calls;
    frame();
    EXPECT_GT(calls.count(), 20) << "the first frame sends its state";
    calls.reset();
    frame();
    // Only model-views are loaded: the view, the first model's, the view and the second model's.
    EXPECT_EQ(calls.count(), 4);

    calls.reset();
    // One material colour and one switch change between the frames. Each may cost a single call on
    // top of the four matrices, so sending the whole material or the whole record again would
    // fail.
    material.setDiffuse(1, 0, 0, 1);
    record.m_states[KL_RENDER_STATE_BLENDING] = 1;
    frame();
    EXPECT_EQ(calls.count(), 4 + 2) << "one new colour and one new switch";
}

TEST_F(GLState, AUserClipPlaneGivenAgainReachesTheDriverOnlyWhenItOrTheModelViewChanged)
{
    const float keepPositiveX[4] = {1, 0, 0, 0};
    // Sent before the counting starts, so the same plane given below is a true repeat.
    core()->_setUserClipPlane(0, keepPositiveX);
    klDriverCalls calls;
    core()->_setUserClipPlane(0, keepPositiveX);
    EXPECT_EQ(calls.count(), 0);
    const klMatrix4 model = translation(0.5f, 0, 0);
    core()->_setModelMatrix(&model);
    // Loading the model matrix was counted too, so the count starts over to leave only the plane.
    calls.reset();
    core()->_setUserClipPlane(0, keepPositiveX);
    // OpenGL turns a plane into eye space with the model-view of the moment. The same four numbers
    // therefore mean a different plane now and have to be sent again.
    EXPECT_EQ(calls.count(), 1) << "the plane again, under the new model-view";
    core()->_setUserClipPlane(0, nullptr);
}

TEST_F(GLState, AContextMadeCurrentTakesOverTheCoresState)
{
    klMaterial material;
    material.setDiffuse(0.25f, 0.5f, 0.75f, 1.0f);
    material.setShininess(40.0f);
    core()->_setMaterial(&material);
    core()->_enable(KL_RENDER_STATE_BLENDING);
    core()->_setBlendingFactors(KL_BLEND_SRC_ALPHA, KL_BLEND_ONE_MINUS_SRC_ALPHA);
    const klMatrix4 view = translation(0.5f, 0, -5);
    core()->_setViewMatrix(&view);
    // A new context starts with OpenGL's own defaults, blending off among them, so whatever is
    // found in it below must have been sent by the core.
    const int id = KelvaneEngine::getInstance()->createWindowRenderingContext(nullptr, 64, 64, 32, 24, 8);
    klWindowRenderingContext* second = KelvaneEngine::getInstance()->getWRC(id);
    ASSERT_NE(second, nullptr);
    core()->WRC_setCurrent(second);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    float diffuse[4] = {};
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    EXPECT_EQ(std::vector<float>(diffuse, diffuse + 4), (std::vector<float> {0.25f, 0.5f, 0.75f, 1.0f}));
    float shininess = 0.0f;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 40.0f);
    core()->_clearColorBuffer(0, 0, 1, 1);
    square(-0.5f, -1, 0.5f, 1, 0, {1, 0, 0, 0.5f}); // moved right by the view
    // The view moves the square to x = 0 to 1. Pixel 48 then shows the blend and pixel 8 the bare
    // clear colour, which proves the view matrix and the factors arrived along with the switch.
    EXPECT_TRUE(near(pixel(48, 32), 128, 0, 128));
    EXPECT_TRUE(near(pixel(8, 32), 0, 0, 255));
    core()->WRC_setCurrent(wrc());
}

// A light may be deleted while it is on; what a context made current later gets is the light
// as it was last handed over, read from the core's own copy (asan catches a read of the record).
TEST_F(GLState, ALightDeletedWhileOnIsSentAgainFromTheCoresCopy)
{
    // Held by pointer so that it can be deleted while its slot is still on.
    auto light = std::make_unique<klLightData>();
    light->m_diffuse = klRGBAFloatColor(0.5f, 0.25f, 1.0f, 1.0f);
    core()->_enableLight(light.get());
    light.reset();
    const int id = KelvaneEngine::getInstance()->createWindowRenderingContext(nullptr, 64, 64, 32, 24, 8);
    klWindowRenderingContext* second = KelvaneEngine::getInstance()->getWRC(id);
    ASSERT_NE(second, nullptr);
    core()->WRC_setCurrent(second);
    float diffuse[4] = {};
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    EXPECT_EQ(std::vector<float>(diffuse, diffuse + 4), (std::vector<float> {0.5f, 0.25f, 1.0f, 1.0f}));
    // A new record at whatever address is a light of its own, sent when it is switched on.
    klLightData other;
    other.m_diffuse = klRGBAFloatColor(0.0f, 1.0f, 0.0f, 1.0f);
    // Empties slot 0, which the deleted light still holds. The new light then gets that slot, and
    // the values read from GL_LIGHT0 are its own.
    core()->_disableAllLights();
    core()->_enableLight(&other);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    EXPECT_EQ(std::vector<float>(diffuse, diffuse + 4), (std::vector<float> {0.0f, 1.0f, 0.0f, 1.0f}));
    core()->WRC_setCurrent(wrc());
}

TEST_F(GLState, AUserClipPlaneCutsAwayWhatLiesBehindItInModelSpace)
{
    const klMatrix4 view = translation(0, 0, -5);
    const klMatrix4 model = translation(0.5f, 0, 0);
    core()->_setViewMatrix(&view);
    core()->_setModelMatrix(&model);
    const float keepPositiveX[4] = {1, 0, 0, 0}; // x >= 0 of the model, x >= 0.5 on screen
    // Given while the model matrix is in effect, so x >= 0 of the model becomes x >= 0.5 of the
    // view. OpenGL keeps the plane in eye space, so going back to the bare view does not move it.
    core()->_setUserClipPlane(0, keepPositiveX);
    core()->_activeCurrentViewMatrix();
    square(-1, -1, 1, 1, 0, kGreen);
    // Pixel 56 is at x = 0.77, on the kept side, and pixel 40 at x = 0.27 on the cut side.
    EXPECT_TRUE(near(pixel(56, 32), 0, 255, 0));
    EXPECT_TRUE(near(pixel(40, 32), 0, 0, 0));
    // Null switches the plane off, and pixel 40 is filled again.
    core()->_setUserClipPlane(0, nullptr);
    square(-1, -1, 1, 1, 0, kGreen);
    EXPECT_TRUE(near(pixel(40, 32), 0, 255, 0));
}

TEST_F(GLState, AUserClipPlaneStillCutsInAContextMadeCurrentAfterIt)
{
    const klMatrix4 view = translation(0, 0, -5);
    const klMatrix4 model = translation(0.5f, 0, 0);
    core()->_setViewMatrix(&view);
    core()->_setModelMatrix(&model);
    const float keepPositiveX[4] = {1, 0, 0, 0}; // x >= 0.5 on screen, as above
    core()->_setUserClipPlane(0, keepPositiveX);
    core()->_activeCurrentViewMatrix();
    const int id = KelvaneEngine::getInstance()->createWindowRenderingContext(nullptr, 64, 64, 32, 24, 8);
    klWindowRenderingContext* second = KelvaneEngine::getInstance()->getWRC(id);
    ASSERT_NE(second, nullptr);
    // Only the view is active at this point. If the plane were sent again under it, the cut would
    // be at x = 0 and pixel 40 would turn green, so the core has to hand over the plane as it
    // stood under the model matrix.
    core()->WRC_setCurrent(second);
    core()->_clearColorBuffer(0, 0, 0, 1);
    square(-1, -1, 1, 1, 0, kGreen);
    EXPECT_TRUE(near(pixel(56, 32), 0, 255, 0));
    EXPECT_TRUE(near(pixel(40, 32), 0, 0, 0)) << "the plane reached the new context";
    core()->WRC_setCurrent(wrc());
}

TEST_F(GLState, PolygonModesFillOrOutline)
{
    core()->_setPolygonRenderingMode(KL_POLYGON_WIREFRAME);
    square(-0.5f, -0.5f, 0.5f, 0.5f, -5, kGreen);
    EXPECT_TRUE(near(centre(), 0, 0, 0)) << "an outline leaves the inside";
    // The edge at x = -0.5 falls exactly between pixels 15 and 16, so a driver may draw it on
    // either one.
    EXPECT_TRUE(near(pixel(15, 32), 0, 255, 0) || near(pixel(16, 32), 0, 255, 0)) << "and draws the edge";
    core()->_setPolygonRenderingMode(KL_POLYGON_FILLED);
    square(-0.5f, -0.5f, 0.5f, 0.5f, -5, kGreen);
    EXPECT_TRUE(near(centre(), 0, 255, 0));
}

TEST_F(GLState, AZeroedLightGivesNoLightUntilRestored)
{
    klMaterial material;
    material.setAmbient(0, 0, 0, 1);
    material.setDiffuse(1, 1, 1, 1);
    material.setSpecular(0, 0, 0, 1);
    core()->_setMaterial(&material);
    core()->_setGlobalAmbientLight(0, 0, 0);
    core()->_enable(KL_RENDER_STATE_LIGHTING);
    klLightData light;
    // A directional light shining straight at the square, whose normal faces it, so the diffuse
    // term is full at every vertex.
    light.m_type = 3;
    light.m_direction = klVector4(0, 0, -1, 1);
    core()->_enableLight(&light);
    core()->_updateLight(&light);
    // The argument is the slot and not the light. This light was the first switched on, so it sits
    // in slot 0. It stays on while its colours are zeroed.
    core()->_zeroLightColor(0);
    square(-1, -1, 1, 1, -5, kWhite);
    EXPECT_TRUE(near(centre(), 0, 0, 0));
    core()->_restoreLightColor(0);
    square(-1, -1, 1, 1, -5, kWhite);
    EXPECT_TRUE(near(centre(), 255, 255, 255)) << "diffuse 1 plus the light's own ambient";
}

/// A frame whose viewport nobody has set.
class GLUnsetViewport : public klGLTest { };

TEST_F(GLUnsetViewport, EachContextMadeCurrentCoversItsSurfaceUntilAViewportIsGiven)
{
    // Returns eight numbers, the viewport the core keeps and then the one the driver uses, so a
    // single comparison catches either of them being stale.
    const auto viewports = [this] {
        klViewport kept;
        core()->_getViewport(&kept);
        GLint driver[4] = {};
        glGetIntegerv(GL_VIEWPORT, driver);
        return std::vector<int> {
            kept.m_x, kept.m_y, kept.m_width, kept.m_height, driver[0], driver[1], driver[2], driver[3]};
    };
    EXPECT_EQ(viewports(), (std::vector<int> {0, 0, 64, 64, 0, 0, 64, 64}));
    // A size that differs from the fixture's in both directions, so a viewport left over from the
    // other context cannot pass.
    const int id = KelvaneEngine::getInstance()->createWindowRenderingContext(nullptr, 100, 30, 32, 24, 8);
    klWindowRenderingContext* wide = KelvaneEngine::getInstance()->getWRC(id);
    ASSERT_NE(wide, nullptr);
    core()->WRC_setCurrent(wide);
    EXPECT_EQ(viewports(), (std::vector<int> {0, 0, 100, 30, 0, 0, 100, 30}));
    // Going back must bring the first surface's size again, so the default follows each switch and
    // not just the first.
    core()->WRC_setCurrent(wrc());
    EXPECT_EQ(viewports(), (std::vector<int> {0, 0, 64, 64, 0, 0, 64, 64}));

    klViewport given;
    given.set(2, 3, 10, 12, 0.0f, 1.0f);
    core()->_setViewport(&given);
    core()->WRC_setCurrent(wide);
    // Once a viewport has been given it holds across contexts, and the size of the new surface no
    // longer matters.
    EXPECT_EQ(viewports(), (std::vector<int> {2, 3, 10, 12, 2, 3, 10, 12}));
    core()->WRC_setCurrent(wrc());
}
