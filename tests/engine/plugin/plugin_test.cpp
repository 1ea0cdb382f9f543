#include <kelvane/engine/plugin/kl_plugin.h>
#include <kelvane/engine/plugin/kl_plugin_without_params.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A plug-in as a library makes one: it fills its own fields in its constructor.
class klFieldsPlugin : public klPluginWithoutParams<klPlugin> {
public:
    klFieldsPlugin() = default;
    explicit klFieldsPlugin(const std::string& author) { setAuthor(author.c_str()); }
    int startup() override { return 1; }
    int shutdown() override { return 1; }
};

TEST(Plugin, StartsEmptyWithAProcessWideIdOfItsOwn)
{
    const klFieldsPlugin first;
    const klFieldsPlugin second;
    EXPECT_GT(second.getPluginId(), first.getPluginId());
    EXPECT_EQ(first.getType(), 0);
    EXPECT_EQ(first.getMajorVersion(), 0);
    EXPECT_EQ(first.getMinorVersion(), 0);
    EXPECT_EQ(first.getPatchVersion(), 0);
    for (const char* text : {first.getName(), first.getDescription(), first.getBuildDate(), first.getAuthor(),
             first.getFullFilename()})
        EXPECT_STREQ(text, "");
}

// Names from a library or a host may be longer than their fields: they are cut, never overrun.
TEST(Plugin, TextFieldsAreCutToTheirCapacity)
{
    klFieldsPlugin plugin(std::string(200, 'a'));
    plugin.setName(std::string(300, 'n').c_str());
    plugin.setDescription(std::string(2000, 'd').c_str());
    plugin.setFullFilename(std::string(600, 'f').c_str());
    EXPECT_EQ(std::string(plugin.getName()), std::string(255, 'n'));
    EXPECT_EQ(std::string(plugin.getDescription()), std::string(1023, 'd'));
    EXPECT_EQ(std::string(plugin.getFullFilename()), std::string(511, 'f'));
    EXPECT_EQ(std::string(plugin.getAuthor()), std::string(127, 'a'));

    plugin.setName(nullptr);
    EXPECT_STREQ(plugin.getName(), "");
}

} // namespace
