/*
 * Checks the two ways to build a klException, from a code with a printf format or from a message
 * with code, file and line, and what each leaves in the short and the full message. Further tests
 * cover overlong texts and copies made by throwing.
 */
#include <kelvane/kernel/kl_exception.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Exception, FormattedFormFillsOnlyTheFullMessage)
{
    const klException error(KL_EXCEPTION_FACTORY_NO_CREATOR, "no creator for type [%s]", "KL_OBJECT_MESH");
    EXPECT_EQ(error.getCode(), 11002);
    EXPECT_STREQ(error.getFullMessage(), "no creator for type [KL_OBJECT_MESH]");
    // A handler for errors built this way must read the full message, as the short one stays
    // empty.
    EXPECT_STREQ(error.getMessage(), "");
}

TEST(Exception, PlacedFormAppendsCodeFileAndLine)
{
    const klException error("font refused", KL_EXCEPTION_FONT_REFUSED, "kl_font.cpp", 42);
    EXPECT_STREQ(error.getMessage(), "font refused");
    EXPECT_STREQ(error.getFullMessage(), "font refused *** CODE:12000 *** FILE:kl_font.cpp *** LINE:42");
}

TEST(Exception, LongTextsAreCutToTheirFields)
{
    const std::string longText(3000, 'y');
    const klException formatted(1, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(formatted.getFullMessage()), 512u);

    const klException placed(longText.c_str(), 2, longText.c_str(), 7);
    EXPECT_EQ(std::strlen(placed.getMessage()), 511u);
    EXPECT_EQ(std::strlen(placed.getFullMessage()), 1023u);
    // The cut message takes indices 0 to 510, so the code part starts at 511: the full text is
    // built from the shortened message.
    EXPECT_EQ(std::string(placed.getFullMessage()).substr(511, 10), " *** CODE:");
}

TEST(Exception, ThrownByValueCarriesItsTextIntact)
{
    try {
        klException original("cube face without descriptor", KL_EXCEPTION_NO_TEXTURE_DESCRIPTOR, "f.cpp", 3);
        // The thrown object is made from this local one, and catching by value copies it again, so
        // the texts must outlive the original.
        throw original;
    } catch (klException caught) {
        EXPECT_EQ(caught.getCode(), 6001);
        EXPECT_STREQ(caught.getMessage(), "cube face without descriptor");
        EXPECT_STREQ(caught.getFullMessage(), "cube face without descriptor *** CODE:6001 *** FILE:f.cpp *** LINE:3");
    }
}

} // namespace
