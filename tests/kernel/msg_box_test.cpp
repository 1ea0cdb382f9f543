/*
 * Checks the message box and debug string calls by capturing the standard error stream around them
 * and looking for the formatted text there.
 */
#include <kelvane/kernel/kl_msg_box.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(MessageBox, EachBoxShowsItsTitleAndTheFormattedText)
{
    const struct {
        void (*show)(const char*, ...);
        const char* title;
    } cases[] = {
        {KL_INFORMATION_MSG_BOX, "Kelvane Engine Information"},
        {KL_WARNING_MSG_BOX, "Kelvane Engine Warning"},
        {KL_ERROR_MSG_BOX, "Kelvane Engine Error"},
    };
    for (const auto& [show, title] : cases) {
        SCOPED_TRACE(title);
        CaptureStderr();
        // `%d%%` with 50 must come out as `50%`, which shows that the format is applied once with
        // its arguments.
        show("%d%% of [%s]", 50, "texture");
        const std::string shown = GetCapturedStderr();
        EXPECT_NE(shown.find(title), std::string::npos) << shown;
        EXPECT_NE(shown.find("50% of [texture]"), std::string::npos) << shown;
    }
}

TEST(MessageBox, DebugStringGoesOutAsItStandsAndIsCut)
{
    CaptureStderr();
    KL_SHOW_DEBUG_STRING("value %d", 12);
    EXPECT_EQ(GetCapturedStderr(), "value 12");

    const std::string longText(5000, 'z');
    CaptureStderr();
    // Of the 5000 characters, KL_MSG_BOX_TEXT_SIZE - 1 remain, since the terminator takes one
    // place.
    KL_SHOW_DEBUG_STRING("%s", longText.c_str());
    EXPECT_EQ(GetCapturedStderr(), std::string(KL_MSG_BOX_TEXT_SIZE - 1, 'z'));
}

TEST(MessageBox, BreakPointWithoutDebuggerLetsTheProgramGoOn)
{
    // Getting past this call is the whole check.
    KL_SET_BREAK_POINT();
    SUCCEED();
}

} // namespace
