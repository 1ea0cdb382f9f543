#include <kelvane/render/view/kl_light.h>

#include <engine/scene/test_object.h>
#include <support/recording_core.h>

#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/math/kl_bounding_volume.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using testing::ElementsAre;

namespace {

// The core reads the record word by word: each word's bits, read at its place.
float floatWord(const klLightData& data, int word)
{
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
    LightTest() { useTestShaderCreator(); }
};

TEST_F(LightTest, RecordHoldsItsDefaultsAtTheirWords)
{
    klLightData data;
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
    EXPECT_EQ(intWord(data, 16), 1);
    EXPECT_EQ(intWord(data, 30), -1);
    EXPECT_EQ(intWord(data, 31), 0);
}

TEST_F(LightTest, CreateGivesTypeNameRangeAndNodePosition)
{
    klLight light;
    EXPECT_EQ(light._getObjectType(), KL_OBJECT_LIGHT);
    EXPECT_EQ(light._isTypeOf("KL_OBJECT_LIGHT"), 1);
    EXPECT_EQ(std::string(light.getName()), "klLight_" + std::to_string(light.getObjectId()));
    EXPECT_FLOAT_EQ(light.getRadius(), 10000.0f);
    EXPECT_EQ(light.isFrustumCullingTestable(), 0);
    EXPECT_EQ(light.clone(), nullptr);
    EXPECT_EQ(
        static_cast<void*>(light.getLightData()), static_cast<void*>(&light.getLightData()->m_position));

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
    light.updateTripod();
    const klVector4 pointing(1.0f, 0.0f, 0.0f, 1.0f);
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
    EXPECT_FLOAT_EQ(volume.m_sphere.m_radius, 1.414f * 50.0f);
}

TEST_F(LightTest, AttenuationFactorsBySelector)
{
    klLight light;
    light.setAttenuationFactor(KL_LIGHT_ATTENUATION_CONSTANT, 0.5f);
    light.setAttenuationFactor(KL_LIGHT_ATTENUATION_LINEAR, 0.25f);
    light.setAttenuationFactor(KL_LIGHT_ATTENUATION_QUADRATIC, 0.125f);
    light.setAttenuationFactor(3, 9.0f);
    light.setAttenuationFactor(-1, 9.0f);
    const struct {
        int which;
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
    core.clearCalls();

    light.setActiveState(1);
    EXPECT_EQ(light.isActive(), 1);
    light.hdw_update();
    light.setActiveState(0);
    EXPECT_EQ(light.isActive(), 0);

    std::vector<std::string> texts;
    for (const klRecordedCall& call : core.calls())
        texts.push_back(call.text());
    EXPECT_THAT(texts,
        ElementsAre("_enableLight(" + data + ")", "_enableLight(" + data + ")", "_activeCurrentViewMatrix()",
            "_updateLight(" + data + ")", "_disableLight(" + data + ")"));
}

TEST_F(LightTest, OnlyPointAndDirectionalTypesPrepareTheViewMatrix)
{
    klRecordingCore core;
    klLight light;
    const struct {
        int type;
        std::size_t calls;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
    for (const auto& c : cases) {
        core.clearCalls();
        light.setType(c.type);
        EXPECT_EQ(light.getType(), c.type);
        light.render();
        EXPECT_EQ(core.callNames({"_activeCurrentViewMatrix"}).size(), c.calls) << "type " << c.type;
    }
}

TEST_F(LightTest, WithoutACoreNothingIsCalledAndNothingBreaks)
{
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
    s.m_reserved0 = 5.0f;
    s.m_reserved1 = 6.0f;

    klLight target;
    target.copy(&source);

    // The record copied whole: every word the kernel writes matches, the reserved ones aside.
    const klLightData& t = *target.getLightData();
    for (int word = 0; word < 32; ++word) {
        if (word == 27 || word == 29)
            continue;
        EXPECT_EQ(intWord(t, word), intWord(s, word)) << "word " << word;
    }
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

    light.setName("renamed");
    light.setType(3);
    klChunkManipulator in;
    light.load(&in, "light.chunk");
    EXPECT_STREQ(light.getName(), "saved");
    EXPECT_EQ(light.getType(), 3);
}

} // namespace
