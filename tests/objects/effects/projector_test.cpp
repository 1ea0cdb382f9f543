/*
 * Checks a texture projector from its matrices to the lifetime of its gizmo, on an engine started
 * and shut down around each test. The matrix tests project a texture and compare the result with
 * values worked out by hand, first at the origin, where the view drops out, then from a moved and
 * turned position. The others cover settings, the side test along the X axis, and what is left
 * when projector or parent is deleted first.
 */
#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_quaternion.h>
#include <kelvane/objects/effects/kl_projector.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Starts the engine before each test and stops it after, so entities come from the factory while
// it runs. The tests delete their projectors and gizmos themselves before TearDown(); the textures
// come from the texture manager and are not deleted here.
class Projector : public testing::Test {
protected:
    void SetUp() override { KelvaneEngine::getInstance()->startup(0, nullptr); }
    void TearDown() override { KelvaneEngine::getInstance()->shutdown(); }

    static klProjector* makeProjector()
    {
        return static_cast<klProjector*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_PROJECTOR"));
    }
    static klGizmo* makeObject()
    {
        return static_cast<klGizmo*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_GIZMO"));
    }
    static klTexture* makeTexture()
    {
        return klTextureManager::getInstance()->createTexture(
            4, 4, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    }
};

void expectMatrixNear(const klMatrix4& a, const klMatrix4& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << "element " << i;
}

TEST_F(Projector, AtTheOriginItsPlanesAreTheRowsOfTheBiasProjection)
{
    klProjector* projector = makeProjector();
    klTexture* texture = makeTexture();
    projector->setProjectedTexture(texture, 0);
    projector->projectTexture();

    // T(0.5) S(0.5) P, built by hand: a 60-degree perspective from 1 to 10.
    const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    const float n = 1.0f;
    const float fa = 10.0f;
    // The sixteen values are listed column by column. With n = 1 and fa = 10 the depth terms are
    // 11 / -9 = -1.222 and 20 / -9 = -2.222: a point at z = -1 gets depth 1.222 - 2.222 = -1 over
    // w = 1, and one at z = -10 gets 10 over w = 10, so the range runs from -1 to 1. The bias then
    // takes that to 0 to 1.
    klMatrix4 perspective(
        f, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1, 0, 0, 2 * fa * n / (n - fa), 0);
    klMatrix4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1);
    const klMatrix4 expected = bias * perspective;
    expectMatrixNear(*projector->getBiasProjectionMatrix(), expected);
    // Unmoved and unturned, the projector has an identity view, so the full texture projection
    // equals the bias projection.
    expectMatrixNear(*projector->getTextureProjectionMatrix(), expected);

    const klTextureContext& context = *texture->getContext();
    // Storage is by column, so a row is gathered with a stride of four: plane 1 must hold elements
    // 1, 5, 9 and 13.
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(context.m_texGenPlanes[row][c], expected.m[c * 4 + row], 1e-5f);
    EXPECT_EQ(context.m_texCoordGenMode, 5);
    EXPECT_EQ(context.m_addressingMode, 2);
    EXPECT_EQ(context.m_useTextureMatrix, 1);
    EXPECT_EQ(context.m_textureMatrix, klMatrix4());
    EXPECT_EQ(projector->getRenderState()->getTexCtx(0), texture->getContext());
    KL_TRACKED_DELETE(projector);
}

TEST_F(Projector, AMovedProjectorsViewTakesWorldPointsIntoItsOwnSpace)
{
    klProjector* projector = makeProjector();
    projector->setProjectedTexture(makeTexture(), 0);
    projector->setProjectorPosition(1.0f, 2.0f, 3.0f);
    // This overload takes an angle in degrees and an axis; the one with three arguments takes
    // three angles.
    projector->setProjectorOrientation(90.0f, 0.0f, 1.0f, 0.0f);
    projector->projectTexture();

    // The bias projection undone leaves the view: the projector's own position goes to the
    // origin, and a point one unit along its -Z axis (world -X after the turn) to (0, 0, -1).
    klMatrix4 unbias(*projector->getBiasProjectionMatrix());
    unbias.inverse();
    const klMatrix4 view = unbias * *projector->getTextureProjectionMatrix();
    const klVector4 origin = view * klVector4(1.0f, 2.0f, 3.0f, 1.0f);
    // Worked through: (0, 2, 3) less the position (1, 2, 3) is (-1, 0, 0), and undoing the quarter
    // turn about Y makes that (0, 0, -1).
    const klVector4 ahead = view * klVector4(0.0f, 2.0f, 3.0f, 1.0f);
    EXPECT_NEAR(origin.x, 0.0f, 1e-4f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-4f);
    EXPECT_NEAR(origin.z, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.z, -1.0f, 1e-4f);
    KL_TRACKED_DELETE(projector);
}

TEST_F(Projector, SettingsAndTheirLimits)
{
    klProjector* projector = makeProjector();
    EXPECT_EQ(projector->getActiveState(), 1);
    // The setter is given 2 to switch off and 3 to switch on, while the getter answers 0 or 1.
    projector->setActiveState(2);
    EXPECT_EQ(projector->getActiveState(), 0);
    projector->setActiveState(3);
    EXPECT_EQ(projector->getActiveState(), 1);
    // Searching backwards from index 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(std::string(projector->getName()).rfind("klProjector_", 0), 0u);

    // Without a texture nothing changes, not even the render state.
    const klRenderStateData before = *projector->getRenderState()->getRenderStateData();
    // The state was copied by value before this call, so the byte comparison that follows shows a
    // change in any field.
    projector->projectTexture();
    EXPECT_EQ(std::memcmp(&before, projector->getRenderState()->getRenderStateData(), sizeof before), 0);

    const klRenderState& rs = *projector->getRenderState();
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_TEXTURE_COORDS_GENERATION), 1);
    EXPECT_EQ(rs.isEnabled(KL_RENDER_STATE_LIGHTING), 0);
    EXPECT_EQ(rs.getDepthTestCmpFunc(), KL_CMP_LESS_OR_EQUAL);
    // rs refers to the live render state, so the new factors are seen without fetching it again.
    projector->setProjectedTextureBlendingFactors(KL_BLEND_DST_COLOR, KL_BLEND_ZERO);
    EXPECT_EQ(rs.getBlendingSourceFactor(), KL_BLEND_DST_COLOR);
    EXPECT_EQ(rs.getBlendingDestinationFactor(), KL_BLEND_ZERO);

    // Turns add up: two quarter turns of yaw make a half turn.
    projector->setProjectorOrientation(0.0f, 90.0f, 0.0f);
    projector->setProjectorOrientation(0.0f, 90.0f, 0.0f);
    klTripod* tripod = projector->getGizmo()->getTripod();
    // Nothing is drawn in this test, so the tripod is updated by hand before its absolute axes are
    // read.
    tripod->update(nullptr);
    klVector4 zAxis;
    tripod->getAbsoluteAxes(nullptr, nullptr, &zAxis);
    // A half turn takes +Z to -Z. Had the second call replaced the first instead of adding to it,
    // the quarter turn would leave z at 0.
    EXPECT_NEAR(zAxis.z, -1.0f, 1e-5f);
    KL_TRACKED_DELETE(projector);
}

TEST_F(Projector, FindObjectLocationTellsTheSidesOfItsXAxis)
{
    klProjector* projector = makeProjector();
    klGizmo* object = makeObject();
    const struct {
        float x;
        int side;
    } cases[] = {{5.0f, 1}, {-5.0f, -1}, {0.0f, 0}};
    for (const auto& [x, side] : cases) {
        object->getTripod()->setRelativePosition(x, 0.0f, 0.0f);
        object->getTripod()->update(nullptr);
        // Object and projector are both updated before the question is asked, since each has its
        // own tripod. The projector stays at the origin, so the sign of x alone decides the side.
        projector->getGizmo()->getTripod()->update(nullptr);
        EXPECT_EQ(projector->findObjectLocation(object), side) << "at x " << x;
    }
    KL_TRACKED_DELETE(object);
    KL_TRACKED_DELETE(projector);
}

TEST_F(Projector, TheGizmoFollowsItsParentAndEitherMayGoFirst)
{
    klGizmo* first = makeObject();
    klGizmo* second = makeObject();
    klProjector* projector = makeProjector();
    klGizmo* gizmo = projector->getGizmo();

    projector->setParentObject(first);
    EXPECT_EQ(first->isChildIn(gizmo, 0), 1);
    // A second parent takes the gizmo over.
    projector->setParentObject(second);
    EXPECT_EQ(first->isChildIn(gizmo, 0), 0);
    EXPECT_EQ(second->isChildIn(gizmo, 0), 1);
    EXPECT_EQ(projector->getParentObject(), second);

    // The projector goes first: its gizmo leaves the parent.
    KL_TRACKED_DELETE(projector);
    EXPECT_EQ(second->getNumberOfChildren(), 0);

    // The parent goes first, keeping its children: the projector forgets it and keeps its gizmo.
    projector = makeProjector();
    projector->setParentObject(first);
    KL_TRACKED_DELETE(first);
    EXPECT_EQ(projector->getParentObject(), nullptr);
    EXPECT_NE(projector->getGizmo(), nullptr);
    EXPECT_EQ(projector->getGizmo()->getParent(), nullptr);

    // The parent goes first, deleting its children, gizmo included: the projector makes a new
    // one at the position it was given.
    projector->setProjectorPosition(1.0f, 2.0f, 3.0f);
    // With this state set, deleting the parent deletes its children as well, unlike the deletion
    // of the first parent above.
    second->setChildrenDestructionState(1);
    projector->setParentObject(second);
    KL_TRACKED_DELETE(second);
    klGizmo* fresh = projector->getGizmo();
    ASSERT_NE(fresh, nullptr);
    // The position was set before the old gizmo was lost, so finding y = 2 here shows that the
    // projector keeps it apart from the gizmo.
    EXPECT_FLOAT_EQ(fresh->getTripod()->getRelativePosition()->y, 2.0f);
    projector->setProjectedTexture(makeTexture(), 0);
    // A projection through the new gizmo has no result to compare; it must simply complete.
    projector->projectTexture();
    KL_TRACKED_DELETE(projector);
}

} // namespace
