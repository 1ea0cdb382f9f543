#include <kelvane/kernel/kl_trace_manager.h>

#include <support/debug_log.h>
#include <support/file_text.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

namespace {

// Switches the whole process to a locale whose day and month names are not English, built in
// the test's folder from the system's locale sources. False when those are not installed.
bool useGermanLocale()
{
    std::filesystem::create_directory("locales");
    if (std::system("localedef -i de_DE -f UTF-8 locales/de_DE.UTF-8 >/dev/null 2>&1") != 0)
        return false;
    setenv("LOCPATH", std::filesystem::absolute("locales").c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

int currentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

TEST(LocalTime, LogLinesKeepTheirTimeTextInTheHostsLocale)
{
    if (!useGermanLocale())
        GTEST_SKIP() << "no locale sources to build a German locale from";
    const int yearBefore = currentYear();
    klTestLog::startWithEveryLevel();
    klTraceManager::getInstance()->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "line");
    const std::string text = klTestLog::text();
    const int yearAfter = currentYear();
    klTraceManager::getInstance()->_shutdown();
    std::setlocale(LC_ALL, "C");

    ASSERT_EQ(maskLogTimes(text), "<->[NORMAL]#TIME#line#\n") << text;
    // "Www Mmm dd hh:mm:ss yyyy" after the 12 characters of the tag.
    const std::string stamp = text.substr(12, 24);
    const std::set<std::string> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const std::set<std::string> months
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    EXPECT_EQ(days.count(stamp.substr(0, 3)), 1u) << stamp;
    EXPECT_EQ(months.count(stamp.substr(4, 3)), 1u) << stamp;
    const int year = std::stoi(stamp.substr(20));
    EXPECT_TRUE(year == yearBefore || year == yearAfter) << stamp;
}

} // namespace
