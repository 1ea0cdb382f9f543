/*
 * Checks a light on its own, without the manager: the layout and defaults of its 128-byte record,
 * how scene node, range and setters feed that record, and what the light sends to the core.
 * Setters write to the record at once, while `update` overwrites position and direction from the
 * node, whose absolute values `updateTripod` must have refreshed first. The drawing tests use a
 * core that keeps line ends and look at the sphere gizmo, which is an ordinary child of the light
 * and may vanish without its knowledge. The remaining tests cover running without a core, copying,
 * and saving and loading.
 */
#include <kelvane/render/view/kl_light.h>

#include <engine/scene/test_object.h>
#include <objects/primitives/primitive_core.h>
#include <support/recording_core.h>

#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/objects/primitives/kl_sphere.h>
#include <kelvane/render/material/kl_shader.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// Allows a small absolute error, since coordinates that went through a rotation seldom come out as
// exact zeros. The fourth component is not compared.
void expectNear(const klVector4& p, float x, float y, float z)
{
    EXPECT_NEAR(p.x, x, 1e-5f);
    EXPECT_NEAR(p.y, y, 1e-5f);
    EXPECT_NEAR(p.z, z, 1e-5f);
}

// The core reads the record word by word: each word's bits, read at its place.
float floatWord(const klLightData& data, int word)
{
    // The offset is in bytes: word 21 starts at byte 84. Copying the bits avoids reading the
    // record through a pointer of another type.
    float value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&data) + 4 * word, sizeof value);
    return value;
}

int intWord(const klLightData& data, int word)
{
    int value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&data) + 4 * word, sizeof value);
    return value;
}

// The test's lights take their shader from the kernel's creators.
class LightTest : public testing::Test {
protected:
    // Runs before a test body can make a light, whose construction already needs the shader
    // creator.
    LightTest() { useTestShaderCreator(); }
};

TEST_F(LightTest, RecordHoldsItsDefaultsAtTheirWords)
{
    klLightData data;
    // 128 bytes are 32 words, so indices 0 to 31 are in range for the reads below. An assertion,
    // because a smaller record would make those reads run past its end.
    ASSERT_EQ(sizeof data, 128u);
    const struct {
        int word;
        float value;
    } floats[] = {
        {0, 0.0f}, {1, 100.0f}, {2, 0.0f}, {3, 1.0f}, // position
        {4, 1.0f}, {5, 1.0f}, {6, 1.0f}, {7, 1.0f}, // diffuse
        {8, 0.2f}, {9, 0.2f}, {10, 0.2f}, {11, 1.0f}, // ambient
        {12, 0.1f}, {13, 0.1f}, {14, 0.1f}, {15, 1.0f}, // specular
        {17, 0.0f}, {18, 0.0f}, {19, -1.0f}, {20, 1.0f}, // direction
        {21, 10000.0f}, {22, 1.0f}, {23, 0.0f}, {24, 0.0f}, // range, attenuation
        {25, 30.0f}, {26, 60.0f}, {28, 180.0f}, // spot angles, cut-off
    };
    for (const auto& f : floats)
        EXPECT_FLOAT_EQ(floatWord(data, f.word), f.value) << "word " << f.word;
    // These three words hold integers and are compared as such. Read as a float, the bits of -1
    // would be a NaN, which equals nothing.
    EXPECT_EQ(intWord(data, 16), 1);
    EXPECT_EQ(intWord(data, 30), -1);
    EXPECT_EQ(intWord(data, 31), 0);
}

TEST_F(LightTest, CreateGivesTypeNameRangeAndNodePosition)
{
    klLight light;
    EXPECT_EQ(light._getObjectType(), KL_OBJECT_LIGHT);
    EXPECT_EQ(light._isTypeOf("KL_OBJECT_LIGHT"), 1);
    // The name uses the light's own id, unlike the names the manager makes up, which take a later
    // one.
    EXPECT_EQ(std::string(light.getName()), "klLight_" + std::to_string(light.getObjectId()));
    EXPECT_FLOAT_EQ(light.getRadius(), 10000.0f);
    EXPECT_EQ(light.isFrustumCullingTestable(), 0);
    EXPECT_EQ(light.clone(), nullptr);
    // The position is the first member, so the record's address is also the position's address.
    EXPECT_EQ(
        static_cast<void*>(light.getLightData()), static_cast<void*>(&light.getLightData()->m_position));

    // The node's absolute position is read only after this refresh. It starts at (0, 100, 0), the
    // same as the record's default position.
    light.updateTripod();
    const klVector4* node = light.getTripod()->getAbsolutePosition();
    EXPECT_FLOAT_EQ(node->x, 0.0f);
    EXPECT_FLOAT_EQ(node->y, 100.0f);
    EXPECT_FLOAT_EQ(node->z, 0.0f);
}

TEST_F(LightTest, UpdateFollowsTheNodeAndReplacesASetDirection)
{
    klLight light;
    light.setRange(50.0f);
    light.getTripod()->setRelativePosition(5.0f, 6.0f, 7.0f);
    // Must come before `update`, which takes the node's absolute position and axes.
    light.updateTripod();
    const klVector4 pointing(1.0f, 0.0f, 0.0f, 1.0f);
    // Reaches the record at once, but lasts only until the next `update`, which puts the node's z
    // axis in its place.
    light.setDirection(&pointing);
    EXPECT_FLOAT_EQ(light.getLightData()->m_direction.x, 1.0f);

    light.update();

    const klLightData* data = light.getLightData();
    EXPECT_FLOAT_EQ(data->m_position.x, 5.0f);
    EXPECT_FLOAT_EQ(data->m_position.y, 6.0f);
    EXPECT_FLOAT_EQ(data->m_position.z, 7.0f);
    klVector4 x;
    klVector4 y;
    klVector4 z;
    light.getTripod()->getAbsoluteAxes(&x, &y, &z);
    EXPECT_FLOAT_EQ(data->m_direction.x, z.x);
    EXPECT_FLOAT_EQ(data->m_direction.y, z.y);
    EXPECT_FLOAT_EQ(data->m_direction.z, z.z);
    // An unrotated node points along +z, which no default or set direction did.
    EXPECT_FLOAT_EQ(z.z, 1.0f);

    klBoundingVolume volume;
    light.getBoundingVolume(&volume);
    // The volume's radius is the range times 1.414: for a range of 50 that is 70.7.
    EXPECT_FLOAT_EQ(volume.m_sphere.m_radius, 1.414f * 50.0f);
}

TEST_F(LightTest, AttenuationFactorsBySelector)
{
    klLight light;
    light.setAttenuationFactor(KL_LIGHT_ATTENUATION_CONSTANT, 0.5f);
    light.setAttenuationFactor(KL_LIGHT_ATTENUATION_LINEAR, 0.25f);
    light.setAttenuationFactor(KL_LIGHT_ATTENUATION_QUADRATIC, 0.125f);
    // Selectors outside 0 to 2 are ignored when setting, so 9.0 must not turn up in any of the
    // three factors.
    light.setAttenuationFactor(3, 9.0f);
    light.setAttenuationFactor(-1, 9.0f);
    const struct {
        int which;
        // Reading with an unknown selector falls back to the constant factor, hence 0.5 for 3 and
        // -1.
        float expected;
    } cases[] = {{0, 0.5f}, {1, 0.25f}, {2, 0.125f}, {3, 0.5f}, {-1, 0.5f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(light.getAttenuationFactor(c.which), c.expected) << c.which;
    const klLightData* data = light.getLightData();
    EXPECT_FLOAT_EQ(data->m_constantAttenuation, 0.5f);
    EXPECT_FLOAT_EQ(data->m_linearAttenuation, 0.25f);
    EXPECT_FLOAT_EQ(data->m_quadraticAttenuation, 0.125f);
}

TEST_F(LightTest, CoreSeesTheRecordOnEnableUpdateAndDisable)
{
    klRecordingCore core;
    klLight light;
    const std::string data = klRecording::describe(light.getLightData());
    // Drops whatever making the light sent to the core, so the list below starts with the
    // activation.
    core.clearCalls();

    light.setActiveState(1);
    EXPECT_EQ(light.isActive(), 1);
    light.hdw_update();
    light.setActiveState(0);
    EXPECT_EQ(light.isActive(), 0);

    std::vector<std::string> texts;
    for (const klRecordedCall& call : core.calls())
        texts.push_back(call.text());
    // The list covers all three steps together. The record goes out with a second enable and the
    // view matrix is made active before the update call.
    EXPECT_THAT(texts,
        ElementsAre("_enableLight(" + data + ")", "_enableLight(" + data + ")", "_activeCurrentViewMatrix()",
            "_updateLight(" + data + ")", "_disableLight(" + data + ")"));
}

// A light draws through the core the primitives draw through, which keeps the ends of lines.
class LightDrawing : public LightTest {
protected:
    klPrimitiveCore core;
    // Declared after the core it refers to, so it is also destroyed first.
    klPrimitiveCoreScope scope {core};
};

// Relies on the gizmo being the first child, as it is on a fresh light. Gives null when there is
// no child or the first one is not a sphere; the type is checked before the cast.
klSphere* gizmoOf(klLight& light)
{
    klObject* child = light.getChildByIndex(0);
    return child != nullptr && child->_isTypeOf(KL_OBJECT_SPHERE) == 1 ? static_cast<klSphere*>(child)
                                                                       : nullptr;
}

TEST_F(LightDrawing, TheGizmoIsAWhiteWireSphereAmongTheChildrenSizedByTheRange)
{
    klLight light;
    ASSERT_EQ(light.getNumberOfChildren(), 1);
    klSphere* gizmo = gizmoOf(light);
    ASSERT_NE(gizmo, nullptr);
    EXPECT_EQ(gizmo->getParent(), &light);
    // Made at radius 1 with 3 rings, then sized by the range the light starts with.
    EXPECT_FLOAT_EQ(gizmo->getOuterRadius(), 2.0f);
    EXPECT_EQ(gizmo->getRings(), 4);
    EXPECT_FLOAT_EQ(gizmo->getInnerRadius(), 0.0f);
    EXPECT_FLOAT_EQ(gizmo->m_color.r, 1.0f);
    EXPECT_FLOAT_EQ(gizmo->m_color.g, 1.0f);
    EXPECT_FLOAT_EQ(gizmo->m_color.b, 1.0f);

    // Values the light would not choose itself, so that the reset by `setRange` shows. Radius,
    // rings and inner radius are all overwritten, and a range of 50 gives the same 2, 4 and 0 as
    // the initial 10000.
    gizmo->setSphereParams(7.0f, 9, 1.0f);
    light.setRange(50.0f);
    EXPECT_FLOAT_EQ(gizmo->getOuterRadius(), 2.0f);
    EXPECT_EQ(gizmo->getRings(), 4);
    EXPECT_FLOAT_EQ(gizmo->getInnerRadius(), 0.0f);

    // Takes three channels; alpha stays at 1.
    light.setWireframeColor(1.0f, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(gizmo->m_color.r, 1.0f);
    EXPECT_FLOAT_EQ(gizmo->m_color.g, 0.5f);
    EXPECT_FLOAT_EQ(gizmo->m_color.b, 0.25f);
    EXPECT_FLOAT_EQ(gizmo->m_color.a, 1.0f);
}

TEST_F(LightDrawing, APointLightDrawsItsGizmoWhereTheLightStands)
{
    klLight light;
    light.setWireframeColor(1.0f, 0.5f, 0.25f);
    light.getTripod()->setRelativePosition(3.0f, 100.0f, -2.0f);
    light.updateTripod();
    core.clearCalls();

    light.render();

    // Four circles of the disc's twenty segments, at the gizmo's radius, in the wireframe colour.
    ASSERT_EQ(core.lines.size(), 4u * 20u);
    // The ends are relative to the gizmo's centre: they lie 2 from the origin although the light
    // stands at (3, 100, -2). That offset is in the model matrix checked below.
    for (const auto& [start, end] : core.lines) {
        EXPECT_NEAR(start.position.magnitude(), 2.0f, 1e-4f);
        EXPECT_FLOAT_EQ(start.color.g, 0.5f);
        EXPECT_FLOAT_EQ(end.color.b, 0.25f);
    }
    // The view made active by the light, then the sphere's own draw with the gizmo brought up to
    // date under the light's node.
    const std::vector<std::string> matrices = core.callTexts({"_activeCurrentViewMatrix", "_setModelMatrix"});
    // Guards the indexing that follows.
    ASSERT_GE(matrices.size(), 3u);
    klMatrix4 at;
    at.createTranslationMatrix(3.0f, 100.0f, -2.0f);
    EXPECT_EQ(matrices[0], "_activeCurrentViewMatrix()");
    EXPECT_EQ(matrices[1], "_activeCurrentViewMatrix()");
    EXPECT_EQ(
        matrices[2], "_setModelMatrix(" + klRecording::describe(static_cast<const klMatrix4*>(&at)) + ")");
}

TEST_F(LightDrawing, ADirectionalLightDrawsItsDirectionInsideItsOwnShaderState)
{
    klLight light;
    light.setType(3);
    // The turn reaches the record in three steps: set on the node, made absolute by
    // `updateTripod`, copied as the direction by `update`.
    light.getTripod()->setRelativeOrientation(90.0f, 0.0f, 1.0f, 0.0f); // z turns to +x
    light.updateTripod();
    light.update();
    core.clearCalls();

    light.render();

    ASSERT_EQ(core.lines.size(), 1u);
    // The line runs from the origin to five times the direction, so (1, 0, 0) ends at (5, 0, 0).
    expectNear(core.lines[0].first.position, 0.0f, 0.0f, 0.0f);
    expectNear(core.lines[0].second.position, 5.0f, 0.0f, 0.0f);
    // Identifies the light's own render state, so that it can be told from the state the drawn
    // vector applies for itself.
    const std::string lightState
        = klRecording::describe(light.getShader()->getRenderState()->getRenderStateData());
    const std::set<std::string> drawing
        = {"_activeCurrentViewMatrix", "_setModelMatrix", "_applyRenderingStates", "_renderLine", "_enable"};
    // Reduces the recording to the calls whose order matters, and renames the one that applies the
    // light's state.
    std::vector<std::string> names;
    for (const klRecordedCall& call : core.calls())
        if (drawing.count(call.name) != 0)
            names.push_back(call.name == "_applyRenderingStates" && call.arguments[0] == lightState
                    ? "light state"
                    : call.name);
    // The vector draws as any object does (from the world origin), between the light's state
    // and its undoing.
    EXPECT_THAT(names,
        ElementsAre("_activeCurrentViewMatrix", "light state", "_activeCurrentViewMatrix", "_setModelMatrix",
            "_applyRenderingStates", "_renderLine", "_enable", "_enable"));
    // Identity, because the vector is not moved to where the light stands.
    klMatrix4 identity;
    EXPECT_EQ(core.lastCall("_setModelMatrix")->text(),
        "_setModelMatrix(" + klRecording::describe(static_cast<const klMatrix4*>(&identity)) + ")");

    // The next draw shows the direction the record holds then.
    const klVector4 down(0.0f, -2.0f, 0.0f, 1.0f);
    // The direction is not normalised: (0, -2, 0) times five ends at -10. There is no `update`
    // before the draw, as it would put the node's axis back.
    light.setDirection(&down);
    // Lines pile up over draws, so the first one has to go for the count of 1 to hold.
    core.lines.clear();
    light.render();
    ASSERT_EQ(core.lines.size(), 1u);
    expectNear(core.lines[0].second.position, 0.0f, -10.0f, 0.0f);
}

TEST_F(LightDrawing, OtherTypesDrawNothing)
{
    klLight light;
    core.clearCalls();
    // Any type but 1 and 3 is stored as given, yet rendering makes no core call at all, not even
    // for the view matrix.
    for (int type : {0, 2, 4, -1}) {
        light.setType(type);
        EXPECT_EQ(light.getType(), type);
        light.render();
        EXPECT_TRUE(core.calls().empty()) << "type " << type;
    }
}

// The gizmo is a child like any other: children operations may take it away or delete it.
TEST_F(LightDrawing, AGizmoGoneBehindTheLightsBackIsLeftAlone)
{
    const struct {
        const char* how;
        // Lambdas without captures convert to plain function pointers, which lets the table hold
        // them.
        void (*takeAway)(klLight&);
    } cases[] = {
        {"destroyed as a child", [](klLight& light) { light.destroyAllChildren(); }},
        {"removed and deleted",
            [](klLight& light) {
                // Fetched before the removal, after which the light no longer leads to it and the
                // test has to delete it.
                klObject* gizmo = light.getChildByIndex(0);
                light.removeChild(gizmo);
                KL_TRACKED_DELETE(gizmo);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Allocated so that its deletion falls inside the loop: the light's own teardown must cope
        // with a missing gizmo too.
        auto* light = KL_TRACKED_NEW(klLight);
        c.takeAway(*light);
        EXPECT_EQ(light->getNumberOfChildren(), 0);
        // This and the next calls would normally resize, recolour and draw the gizmo. With it
        // deleted they must not touch the old object, while the range itself still takes effect.
        light->setRange(20.0f);
        light->setWireframeColor(1.0f, 0.0f, 0.0f);
        core.clearCalls();
        light->render();
        EXPECT_TRUE(core.lines.empty());
        EXPECT_FLOAT_EQ(light->getRadius(), 20.0f);
        KL_TRACKED_DELETE(light);
    }

    // Destroying twice, or rebuilding the light, leaves exactly one gizmo or none.
    klLight light;
    light.destroy();
    // The second call finds nothing left to destroy and must not delete the gizmo again.
    light.destroy();
    EXPECT_EQ(light.getNumberOfChildren(), 0);
    light.constructObject();
    EXPECT_EQ(light.getNumberOfChildren(), 1);
    // Building an already built light must not add a second gizmo.
    light.constructObject();
    EXPECT_EQ(light.getNumberOfChildren(), 1);
    light.destroyObject();
    EXPECT_EQ(light.getNumberOfChildren(), 0);
    light.constructObject();
    EXPECT_EQ(light._getObjectType(), KL_OBJECT_LIGHT);
    EXPECT_NE(gizmoOf(light), nullptr);
}

TEST_F(LightTest, WithoutACoreNothingIsCalledAndNothingBreaks)
{
    // A precondition: with a core still in place the calls below would not test the case without
    // one.
    ASSERT_EQ(klRenderingCore::getInstance(), nullptr);
    klLight light;
    light.setActiveState(1);
    light.hdw_update();
    light.render();
    light.setActiveState(0);
    EXPECT_EQ(light.isActive(), 0);
}

TEST_F(LightTest, CopyTakesEveryParameterAndTheRange)
{
    klLight source;
    // A reference to the source's own record, so direct writes and setter calls fill the same
    // data.
    klLightData& s = *source.getLightData();
    s.m_coreWord0 = 7;
    s.m_coreWord1 = 8;
    s.m_position = klVector4(1.0f, 2.0f, 3.0f, 1.0f);
    source.setDiffuse(0.1f, 0.2f, 0.3f, 0.4f);
    const klRGBAFloatColor ambient(0.5f, 0.6f, 0.7f, 0.8f);
    source.setAmbient(&ambient);
    source.setSpecular(0.9f, 0.8f, 0.7f, 0.6f);
    source.setType(2);
    const klVector4 direction(0.0f, 1.0f, 0.0f, 1.0f);
    source.setDirection(&direction);
    source.setRange(42.0f);
    source.setAttenuationFactor(0, 2.0f);
    source.setAttenuationFactor(1, 3.0f);
    source.setAttenuationFactor(2, 4.0f);
    source.setSpotInnerAngle(11.0f);
    s.m_secondSpotAngle = 22.0f;
    source.setSpotCutOff(33.0f);
    // Set to non-zero values on the source, so that the zeros expected in the target show that
    // these two are not carried over.
    s.m_reserved0 = 5.0f;
    s.m_reserved1 = 6.0f;

    klLight target;
    target.copy(&source);

    // The record copied whole: every word the kernel writes matches, the reserved ones aside.
    const klLightData& t = *target.getLightData();
    // Compares bits, also for the words that hold floats, so the copy has to be exact.
    for (int word = 0; word < 32; ++word) {
        if (word == 27 || word == 29)
            continue;
        EXPECT_EQ(intWord(t, word), intWord(s, word)) << "word " << word;
    }
    // The radius follows the copied range, so it is 42 and no longer the default 10000.
    EXPECT_FLOAT_EQ(target.getRadius(), 42.0f);
    EXPECT_FLOAT_EQ(t.m_reserved0, 0.0f);
    EXPECT_FLOAT_EQ(t.m_reserved1, 0.0f);
}

TEST_F(LightTest, SaveAndLoadCarryTheObjectStateButNotTheLightRecord)
{
    klLight light;
    light.setName("saved");
    klChunkManipulator out;
    light.save(&out, "light.chunk");
    EXPECT_GT(out.getChunkSize(), 0u);

    // Name and type both change after the save. Loading brings back the name, while the type stays
    // 3, which shows that the light record is not part of what is stored.
    light.setName("renamed");
    light.setType(3);
    klChunkManipulator in;
    light.load(&in, "light.chunk");
    EXPECT_STREQ(light.getName(), "saved");
    EXPECT_EQ(light.getType(), 3);
}

} // namespace
