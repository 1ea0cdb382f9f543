/*
 * Checks the log writer through the files it leaves in the working folder and through captured
 * standard error output. The log is one shared instance that keeps its severity, file name, size
 * limit, file index and character count between calls. The tests expect default settings,
 * numbering from 1 and no log files at their start, so each depends on a fresh instance and an
 * empty folder. Most start the log, change a setting, write lines and read the files back with the
 * times masked.
 */
#include <kelvane/kernel/kl_trace_manager.h>

#include <support/file_text.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Drops the line ends. A last line without one still counts, and an empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Builds the default file name with the index padded to four digits: 1 gives `Kelvane_0001.log`.
std::string logFileName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "Kelvane_%.4d.log", index);
    return name;
}

// For tests that need a running log. The test of the state before start-up takes the instance
// directly instead.
klTraceManager& startedLog()
{
    klTraceManager* log = klTraceManager::getInstance();
    log->_startup();
    return *log;
}

TEST(TraceManager, WritesTaggedTimeStampedLinesUpToTheSeverity)
{
    klTraceManager& log = startedLog();
    log.writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "debug");
    log.writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "detailed");
    // The file is created by the first line let through, not by `_startup`, so its absence shows
    // that nothing was written.
    EXPECT_FALSE(fs::exists("Kelvane_0001.log")) << "levels above the default severity 3 are off";

    log.writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "engine [%s] %d", "up", 7);
    EXPECT_EQ(maskLogTimes(readFileText("Kelvane_0001.log")), "<->[NORMAL]#TIME#engine [up] 7#\n");

    const struct {
        int level;
        const char* tag;
    } cases[] = {
        {0, "<+>[USER]#"},
        {1, "<!!>[CRITICAL]#"},
        {2, "<!>[WARNING]#"},
        {3, "<->[NORMAL]#"},
        {4, "<*>[DEBUG]#"},
        {5, "<**>[DETAILED_DEBUG]#"},
        {7, ""},
        {-1, ""},
    };
    // High enough to let level 7 through. Levels without a tag of their own, 7 and -1, are still
    // written, beginning with the time.
    log.setTraceSeverity(9);
    for (const auto& [level, tag] : cases)
        log.writeTrace(level, KL_TRACE_TO_FILE, "level %d", level);

    const std::vector<std::string> lines = linesOf(maskLogTimes(readFileText("Kelvane_0001.log")));
    // The extra line is the `engine [up] 7` written above, which is also why the loop compares
    // `lines[i + 1]`.
    ASSERT_EQ(lines.size(), 1 + std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].level);
        EXPECT_EQ(lines[i + 1], std::string(cases[i].tag) + "TIME#level " + std::to_string(cases[i].level) + "#");
    }

    // A line passes when its level is not above the severity: -1 is above -2 and is dropped, -3 is
    // written. Just one line is added.
    log.setTraceSeverity(-2);
    log.writeTrace(-1, KL_TRACE_TO_FILE, "still above");
    log.writeTrace(-3, KL_TRACE_TO_FILE, "a negative level passes a negative severity");
    const std::vector<std::string> after = linesOf(readFileText("Kelvane_0001.log"));
    ASSERT_EQ(after.size(), lines.size() + 1);
    EXPECT_NE(after.back().find("a negative level passes"), std::string::npos);
}

TEST(TraceManager, WritesNothingWhenStoppedOffOrWithoutFormat)
{
    klTraceManager* log = klTraceManager::getInstance();
    log->writeTrace(KL_TRACE_CRITICAL, KL_TRACE_TO_FILE, "before start-up");
    log->writeUserLog("before start-up");
    EXPECT_FALSE(fs::exists("Kelvane_0001.log"));

    log->_startup();
    // The switch holds back both tagged lines and user text, and no file is created meanwhile.
    log->setTraceWritingState(0);
    EXPECT_EQ(log->getTraceWritingState(), 0);
    log->writeTrace(KL_TRACE_CRITICAL, KL_TRACE_TO_FILE, "writing off");
    log->writeUserLog("writing off");
    log->setTraceWritingState(1);
    log->writeTrace(KL_TRACE_CRITICAL, KL_TRACE_TO_FILE, nullptr);
    log->writeUserLog(nullptr);
    EXPECT_FALSE(fs::exists("Kelvane_0001.log"));

    log->writeTrace(KL_TRACE_CRITICAL, KL_TRACE_TO_FILE, "kept");
    log->_shutdown();
    log->writeTrace(KL_TRACE_CRITICAL, KL_TRACE_TO_FILE, "after shutdown");
    // One line proves that the text after shutdown was dropped and that the shutdown left `kept`
    // in the file.
    EXPECT_EQ(linesOf(readFileText("Kelvane_0001.log")).size(), 1u);
}

TEST(TraceManager, PercentSignsReachEveryOutputAsData)
{
    klTraceManager& log = startedLog();
    testing::internal::CaptureStderr();
    // The percent signs arrive as an argument. An output that used the finished line as a format
    // again would look for arguments that do not exist, and `%n` would even write through one.
    log.writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE | KL_TRACE_TO_DEBUGGER | KL_TRACE_TO_MSG_BOX, "%s",
        "100% of %s and %d%n");
    const std::string errors = testing::internal::GetCapturedStderr();

    const std::string file = readFileText("Kelvane_0001.log");
    EXPECT_NE(file.find("#100% of %s and %d%n#\n"), std::string::npos) << file;
    // The debugger gets the line once, the box shows it once more under its title.
    const std::string line = file;
    std::size_t seen = 0;
    // The text searched for is the file's whole content, time included, so both outputs must carry
    // the same stamp as the file.
    for (std::size_t at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1))
        ++seen;
    EXPECT_EQ(seen, 2u) << errors;
    EXPECT_NE(errors.find("Kelvane Engine Information"), std::string::npos);
}

TEST(TraceManager, LongMessagesAreCutToOneLineOfTheBuffer)
{
    klTraceManager& log = startedLog();
    const std::string longText(5000, 'x');
    log.writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "%s", longText.c_str());
    const std::string file = readFileText("Kelvane_0001.log");
    // One place of the line buffer goes to the terminator. The cut falls in the message, so the
    // closing `#` and line end are still there.
    EXPECT_EQ(file.size(), static_cast<std::size_t>(KL_TRACE_LINE_SIZE - 1));
    EXPECT_EQ(file.substr(file.size() - 3), "x#\n");
}

// Lines of exactly 60 characters: 12 of tag, 25 of time, 21 of message, 2 of ending.
void writeSixtyCharacterLine(klTraceManager& log, int number)
{
    // `%02d` keeps the message at 21 characters for numbers up to 99; the sums in the rotation
    // tests rest on that.
    log.writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "line %02d of the tests.", number);
}

TEST(TraceManager, ALineThatPassesTheMaximumStartsTheNextFile)
{
    klTraceManager& log = startedLog();
    log.setMaxLogFileSize(100);
    for (int number = 1; number <= 4; ++number)
        writeSixtyCharacterLine(log, number);

    const std::string first = readFileText("Kelvane_0001.log");
    ASSERT_EQ(first.size(), 60u);
    EXPECT_NE(first.find("line 01"), std::string::npos);
    // The line that passed the threshold opens file 2 and is not counted there, so file 2 holds
    // 120 characters and only the fourth line moves on.
    const std::vector<std::string> second = linesOf(readFileText("Kelvane_0002.log"));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second[0].find("line 02"), std::string::npos);
    EXPECT_NE(second[1].find("line 03"), std::string::npos);
    const std::vector<std::string> third = linesOf(readFileText("Kelvane_0003.log"));
    ASSERT_EQ(third.size(), 1u);
    EXPECT_NE(third[0].find("line 04"), std::string::npos);
}

TEST(TraceManager, ANewNameAppliesFromTheNextFileOn)
{
    klTraceManager& log = startedLog();
    log.setMaxLogFileSize(100);
    writeSixtyCharacterLine(log, 1);
    // File 1 is already open here. The index runs on under the new name, so the next file is
    // `Other_0002.txt` and there is no `Other_0001.txt`.
    log.setLogFileName("Other_");
    log.setLogFileExtension("txt");
    writeSixtyCharacterLine(log, 2);

    EXPECT_EQ(readFileText("Kelvane_0001.log").size(), 60u) << "the open file keeps its name";
    EXPECT_FALSE(fs::exists("Other_0001.txt"));
    EXPECT_NE(readFileText("Other_0002.txt").find("line 02"), std::string::npos);
}

TEST(TraceManager, UserTextGoesInAsItStands)
{
    klTraceManager& log = startedLog();
    // Severity 1 still lets the user level through, as that is 0.
    log.setTraceSeverity(KL_TRACE_CRITICAL);
    log.writeUserLog("%s", "a%c");
    log.writeUserLog("%c", 'b');
    log.writeTrace(KL_TRACE_USER, KL_TRACE_TO_FILE, "then a line");
    // User text gets no tag, time or line end, so the two pieces join up and the tagged line
    // follows directly.
    EXPECT_EQ(maskLogTimes(readFileText("Kelvane_0001.log")), "a%cb<+>[USER]#TIME#then a line#\n");
}

TEST(TraceManager, UserTextCountsTowardsRotation)
{
    klTraceManager& log = startedLog();
    // Five characters reach the limit without passing it and stay in file 1. The sixth makes 6,
    // which is over 5, and opens file 2.
    log.setMaxLogFileSize(5);
    log.writeUserLog("12345");
    log.writeUserLog("6");
    EXPECT_EQ(readFileText("Kelvane_0001.log"), "12345");
    EXPECT_EQ(readFileText("Kelvane_0002.log"), "6");
}

TEST(TraceManager, ARestartReopensAndEmptiesTheCurrentFile)
{
    klTraceManager& log = startedLog();
    log.setMaxLogFileSize(100);
    writeSixtyCharacterLine(log, 1);
    writeSixtyCharacterLine(log, 2);
    log._shutdown();
    log._startup();
    writeSixtyCharacterLine(log, 3);

    EXPECT_NE(readFileText("Kelvane_0001.log").find("line 01"), std::string::npos);
    const std::string second = readFileText("Kelvane_0002.log");
    EXPECT_EQ(second.find("line 02"), std::string::npos);
    EXPECT_NE(second.find("line 03"), std::string::npos);
}

TEST(TraceManager, AFileThatCannotBeOpenedIsTriedAgainByTheNextLine)
{
    klTraceManager& log = startedLog();
    // The folder does not exist, so opening fails.
    log.setLogFileName("no-such-folder/Kelvane_");
    testing::internal::CaptureStderr();
    log.writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE_AND_DEBUGGER, "lost to the file");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("lost to the file"), std::string::npos)
        << "the debugger output still gets the line";

    // No file is open, so the name applies at once. The failed attempt used up no index: the line
    // lands in file 1.
    log.setLogFileName("Kelvane_");
    log.writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "found");
    const std::string file = readFileText("Kelvane_0001.log");
    EXPECT_EQ(file.find("lost"), std::string::npos);
    EXPECT_NE(file.find("found"), std::string::npos);
}

TEST(TraceManager, FlushAndCloseKeepsIndexAndCount)
{
    klTraceManager& log = startedLog();
    log.setMaxLogFileSize(100);
    writeSixtyCharacterLine(log, 1);
    log.flushAndCloseTraceFile();
    // The next line reopens (and so empties) file 1, but the count it carried already takes the
    // line past the maximum, so the line goes on to file 2.
    writeSixtyCharacterLine(log, 2);
    EXPECT_EQ(readFileText("Kelvane_0001.log"), "");
    EXPECT_NE(readFileText("Kelvane_0002.log").find("line 02"), std::string::npos);
}

TEST(TraceManagerThreaded, LinesFromManyThreadsStayWhole)
{
    klTraceManager& log = startedLog();
    // A line here has 56 characters, so the 2400 lines come to 134400 and the file changes several
    // times while the threads are writing.
    log.setMaxLogFileSize(20000);
    constexpr int THREADS = 8;
    constexpr int LINES = 300;
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < LINES; ++i) {
                // True for i = 0, 50 and so on to 250: six user texts per thread, 48 in all. They
                // bring their own line end because user text gets none.
                if (i % 50 == 0)
                    log.writeUserLog("user %d %d\n", t, i);
                log.writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "thread %d line %03d", t, i);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    // The writers have been joined, so no late line can reopen, and thereby empty, the last file
    // before it is read.
    log.flushAndCloseTraceFile();

    int tracedLines = 0;
    int userLines = 0;
    // Stops at the first missing index, so a gap in the numbering would show up as counts that are
    // too low.
    for (int index = 1; fs::exists(logFileName(index)); ++index) {
        const std::string name = logFileName(index);
        for (const std::string& line : linesOf(maskLogTimes(readFileText(name)))) {
            int thread = -1;
            int number = -1;
            char end = 0;
            // The `%c` must read the closing `#`. The length rules out anything glued on behind
            // it: 12 of tag, 5 for `TIME#`, 17 of message and the `#` make 35.
            if (std::sscanf(line.c_str(), "<->[NORMAL]#TIME#thread %d line %d%c", &thread, &number, &end) == 3
                && end == '#' && line.size() == 35)
                ++tracedLines;
            else if (std::sscanf(line.c_str(), "user %d %d", &thread, &number) == 2)
                ++userLines;
            else
                ADD_FAILURE() << "torn line in " << name << ": " << line;
        }
    }
    EXPECT_EQ(tracedLines, THREADS * LINES);
    EXPECT_EQ(userLines, THREADS * LINES / 50);
}

} // namespace
