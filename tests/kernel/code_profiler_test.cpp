#include <kelvane/kernel/kl_code_profiler.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string profilingText()
{
    std::ifstream in(KL_CODE_PROFILER_FILE_NAME);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CodeProfiler, EntriesCarryTheTimeSinceResetAndSinceTheLastEntry)
{
    klCodeProfiler::openProfiler();
    klCodeProfiler::resetTrackTime();
    klCodeProfiler::trackTime("start");
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    klCodeProfiler::trackTime("after sleep");
    klCodeProfiler::trackTime(nullptr);
    klCodeProfiler::flush();
    klCodeProfiler::closeProfiler();

    const std::string text = profilingText();
    const std::regex entry(R"(\n([^\n]*) \|\| curtime=(\d+\.\d{6}) - dt=(-?\d+\.\d{6}))");
    std::vector<std::smatch> entries;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
        entries.push_back(*it);
    ASSERT_EQ(entries.size(), 3u) << text;
    EXPECT_EQ(entries[0].position(), 0);
    EXPECT_EQ(entries[2].position() + entries[2].length(), static_cast<long>(text.size()));

    EXPECT_EQ(entries[0][1], "start");
    EXPECT_EQ(entries[1][1], "after sleep");
    EXPECT_EQ(entries[2][1], "");
    const double times[] = {std::stod(entries[0][2]), std::stod(entries[1][2]), std::stod(entries[2][2])};
    EXPECT_GE(times[1] - times[0], 14.0);
    EXPECT_GE(times[2], times[1]);
    // Each dt is the step from the entry before, the first one from the reset.
    EXPECT_NEAR(std::stod(entries[0][3]), times[0], 1e-5);
    EXPECT_NEAR(std::stod(entries[1][3]), times[1] - times[0], 2e-6);
    EXPECT_NEAR(std::stod(entries[2][3]), times[2] - times[1], 2e-6);
}

TEST(CodeProfiler, NothingHappensWhileClosed)
{
    klCodeProfiler::trackTime("ignored");
    klCodeProfiler::flush();
    EXPECT_FALSE(std::filesystem::exists(KL_CODE_PROFILER_FILE_NAME));

    klCodeProfiler::openProfiler();
    klCodeProfiler::trackTime("kept");
    klCodeProfiler::openProfiler(); // a second open keeps what was gathered
    klCodeProfiler::flush();
    EXPECT_THAT(profilingText(), testing::StartsWith("\nkept || curtime="));

    klCodeProfiler::closeProfiler();
    klCodeProfiler::trackTime("after close");
    klCodeProfiler::flush();
    EXPECT_EQ(profilingText().find("after close"), std::string::npos);
}

TEST(CodeProfiler, AFullBufferKeepsOnlyWholeEntries)
{
    klCodeProfiler::openProfiler();
    klCodeProfiler::resetTrackTime();
    // Labels longer than an entry holds are cut, so each entry takes 255 bytes: about 41,000
    // of them fill the buffer, and more keep coming after that.
    const std::string label(400, 'x');
    for (int i = 0; i < 45000; ++i)
        klCodeProfiler::trackTime(label.c_str());
    klCodeProfiler::flush();
    klCodeProfiler::closeProfiler();

    const std::size_t entrySize = KL_CODE_PROFILER_ENTRY_SIZE - 1;
    const std::size_t wholeEntries = (KL_CODE_PROFILER_BUFFER_SIZE - 1) / entrySize;
    const std::string text = profilingText();
    ASSERT_EQ(text.size(), wholeEntries * entrySize);
    EXPECT_EQ(text.rfind('\n'), text.size() - entrySize);
    EXPECT_EQ(text.substr(text.size() - entrySize + 1, 20), std::string(20, 'x'));
}

} // namespace
