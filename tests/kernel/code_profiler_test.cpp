/*
 * Drives klCodeProfiler through open, reset, track, flush and close, then reads back the text it
 * wrote. The calls go through the class and not an object, so what one test leaves behind reaches
 * the next, and each test closes the profiler when it is done. The timing test turns the text into
 * entries with parseEntries; the other two check the raw text for what was kept, dropped or cut.
 */
#include <kelvane/kernel/kl_code_profiler.h>

#include <support/file_text.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string profilingText()
{
    return readFileText(KL_CODE_PROFILER_FILE_NAME);
}

struct Entry {
    std::string label;
    double time;
    double step;
};

// Splits the text into its entries, each checked against the layout printed anew from the
// numbers read out of it.
std::vector<Entry> parseEntries(const std::string& text)
{
    std::vector<Entry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        // An entry begins with its line break and has none at its end, so the search for the next
        // break starts one place further on, and the next pass starts on the break just found.
        EXPECT_EQ(text[start], '\n');
        // For the last entry find gives npos, the largest value of its type, so min turns it into
        // the text size, which also ends the loop.
        const std::size_t end = std::min(text.find('\n', start + 1), text.size());
        const std::string line = text.substr(start + 1, end - start - 1);
        start = end;
        // Searched from the right, so a label that contains the same marker stays whole.
        const std::size_t bar = line.rfind(" || curtime=");
        if (bar == std::string::npos) {
            ADD_FAILURE() << "no time in [" << line << "]";
            continue;
        }
        Entry entry {line.substr(0, bar), 0.0, 0.0};
        EXPECT_EQ(std::sscanf(line.c_str() + bar, " || curtime=%lf - dt=%lf", &entry.time, &entry.step), 2);
        char printed[256];
        // sscanf accepts trailing text and any number of decimals; printing the values again and
        // comparing whole lines catches both.
        std::snprintf(
            printed, sizeof printed, "%s || curtime=%f - dt=%f", entry.label.c_str(), entry.time, entry.step);
        EXPECT_EQ(line, printed);
        entries.push_back(entry);
    }
    return entries;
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

    const std::vector<Entry> entries = parseEntries(profilingText());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, "start");
    EXPECT_EQ(entries[1].label, "after sleep");
    EXPECT_EQ(entries[2].label, "");
    // Times are in milliseconds. There is no upper bound, because a sleep may last longer than
    // asked.
    EXPECT_GE(entries[1].time - entries[0].time, 14.0);
    EXPECT_GE(entries[2].time, entries[1].time);
    // Each dt is the step from the entry before, the first one from the reset.
    EXPECT_NEAR(entries[0].step, entries[0].time, 1e-5);
    // Values carry six decimals, so each is off by up to 0.0000005. Three of them meet here, for
    // up to 0.0000015, which the tolerance covers.
    EXPECT_NEAR(entries[1].step, entries[1].time - entries[0].time, 2e-6);
    EXPECT_NEAR(entries[2].step, entries[2].time - entries[1].time, 2e-6);
}

TEST(CodeProfiler, NothingHappensWhileClosed)
{
    klCodeProfiler::trackTime("ignored");
    klCodeProfiler::flush();
    // Holds only if the file was absent when the test began.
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
    // Rounds down, so an entry that would fit only in part is not counted.
    const std::size_t wholeEntries = (KL_CODE_PROFILER_BUFFER_SIZE - 1) / entrySize;
    const std::string text = profilingText();
    ASSERT_EQ(text.size(), wholeEntries * entrySize);
    // The last line break lies exactly one entry before the end, so the final entry was not cut
    // short.
    EXPECT_EQ(text.rfind('\n'), text.size() - entrySize);
    EXPECT_EQ(text.substr(text.size() - entrySize + 1, 20), std::string(20, 'x'));
}

} // namespace
