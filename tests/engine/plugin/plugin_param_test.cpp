/*
 * Checks the value holder klPluginParam: its initial state, how each setter changes the reported
 * size, who owns the string, and how long texts are cut. The tests share no objects; the string
 * test also reads the kernel's heap counter to follow the parameter's copy.
 */
#include <kelvane/engine/plugin/kl_plugin_param.h>
#include <kelvane/kernel/kl_llkma.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PluginParam, StartsEmptyWithAnIdOfItsOwn)
{
    const klPluginParam first;
    const klPluginParam second;
    EXPECT_GT(second.getId(), first.getId());
    EXPECT_EQ(first.getValueSize(), 0);
    // The index starts at -1, so 0 remains free to mean a first position.
    EXPECT_EQ(first.getIndex(), -1);
    EXPECT_STREQ(first.getName(), "");
    EXPECT_STREQ(first.getDescription(), "");
    EXPECT_EQ(first.getType(), 0);
    EXPECT_EQ(first.getValue(), nullptr);
    EXPECT_EQ(first.getValueFloat(), 0.0f);
    EXPECT_EQ(first.getValueInt(), 0);
    EXPECT_EQ(first.getValueString(), nullptr);
    EXPECT_EQ(first.getValueBool(), 0);
    const klVector4 vector = first.getValueVector4();
    EXPECT_EQ(vector.x, 0.0f);
    EXPECT_EQ(vector.y, 0.0f);
    EXPECT_EQ(vector.z, 0.0f);
}

// Each case begins with a nine-character string. A size of 9 afterwards means the setter left it
// alone, and 4 means it was overwritten.
TEST(PluginParam, ScalarSettersSetTheSizeToFourWhileBoolAndVectorKeepIt)
{
    int target = 0;
    const struct {
        const char* setter;
        void (*set)(klPluginParam&, void*);
        int size;
    } cases[] = {
        {"pointer", [](klPluginParam& p, void* v) { p.setValue(v); }, 4},
        {"float", [](klPluginParam& p, void*) { p.setValueFloat(2.5f); }, 4},
        {"int", [](klPluginParam& p, void*) { p.setValueInt(-7); }, 4},
        {"bool", [](klPluginParam& p, void*) { p.setValueBool(1); }, 9},
        {"vector", [](klPluginParam& p, void*) { p.setValueVector4(klVector4(1, 2, 3, 4)); }, 9},
    };
    for (const auto& [setter, set, size] : cases) {
        SCOPED_TRACE(setter);
        klPluginParam param;
        param.setValueString("ninechars");
        set(param, &target);
        EXPECT_EQ(param.getValueSize(), size);
    }

    // The values do not share storage: after all five setters have run, each getter still returns
    // its own value.
    klPluginParam param;
    param.setValue(&target);
    param.setValueFloat(2.5f);
    param.setValueInt(-7);
    param.setValueBool(1);
    param.setValueVector4(klVector4(1, 2, 3, 4));
    EXPECT_EQ(param.getValue(), &target);
    EXPECT_EQ(param.getValueFloat(), 2.5f);
    EXPECT_EQ(param.getValueInt(), -7);
    EXPECT_EQ(param.getValueBool(), 1);
    EXPECT_EQ(param.getValueVector4().w, 4.0f);
}

TEST(PluginParam, AStringIsCopiedAndOnlyANonEmptyOneReplacesIt)
{
    const int before = klLLKMA::getHeapInfo()->currentBytes;
    {
        klPluginParam param;
        std::string text = "first";
        param.setValueString(text.c_str());
        // Changes the source after the call; the parameter must still hold its own "first".
        text[0] = 'F';
        EXPECT_STREQ(param.getValueString(), "first");
        EXPECT_EQ(param.getValueSize(), 5);

        // The steps run in order on one parameter. An empty or NULL string sets the size to 0 but
        // keeps the old text, so the size is not always the length of what getValueString()
        // returns.
        const struct {
            const char* value;
            const char* kept;
            int size;
        } steps[] = {
            {"", "first", 0},
            {"second", "second", 6},
            {nullptr, "second", 0},
            {"x", "x", 1},
        };
        for (const auto& [value, kept, size] : steps) {
            SCOPED_TRACE(value != nullptr ? value : "NULL");
            param.setValueString(value);
            EXPECT_STREQ(param.getValueString(), kept);
            EXPECT_EQ(param.getValueSize(), size);
        }
        // Only "x" and its terminator are left, two bytes, so the copies of "first" and "second"
        // were released when they were replaced.
        EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before + 2);
    }
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
}

// Texts that are too long are cut, not refused: 100 characters become 63 for the name and 300
// become 255 for the description. NULL empties the name.
TEST(PluginParam, NameAndDescriptionAreBounded)
{
    klPluginParam param;
    param.setName(std::string(100, 'n').c_str());
    param.setDescription(std::string(300, 'd').c_str());
    EXPECT_EQ(std::string(param.getName()), std::string(63, 'n'));
    EXPECT_EQ(std::string(param.getDescription()), std::string(255, 'd'));
    param.setName(nullptr);
    EXPECT_STREQ(param.getName(), "");
}

} // namespace
