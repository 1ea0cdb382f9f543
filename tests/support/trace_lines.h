#pragma once

#include <support/debug_log.h>
#include <support/file_text.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The log lines an action writes, split by output: the log file and the debugger (the
// standard error stream here). Time stamps are masked, so a line reads
// "<**>[DETAILED_DEBUG]#TIME#message#".
struct klTraceLines {
    std::vector<std::string> file;
    std::vector<std::string> debugger;
};

inline std::vector<std::string> klSplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Runs `action` on a fresh log with every level on and returns what it wrote.
template <class Action> klTraceLines klTraceLinesOf(Action&& action)
{
    klTestLog::startWithEveryLevel();
    testing::internal::CaptureStderr();
    action();
    const std::string debugger = testing::internal::GetCapturedStderr();
    return {klSplitLines(maskLogTimes(klTestLog::text())), klSplitLines(maskLogTimes(debugger))};
}

// The lines of each output that hold `text`, such as a class name.
inline klTraceLines klTraceLinesHolding(const klTraceLines& lines, const std::string& text)
{
    const auto holding = [&text](const std::vector<std::string>& written) {
        std::vector<std::string> kept;
        for (const std::string& line : written)
            if (line.find(text) != std::string::npos)
                kept.push_back(line);
        return kept;
    };
    return {holding(lines.file), holding(lines.debugger)};
}

// The line of `message` as a trace of that level writes it.
inline std::string klTraceLine(int level, const std::string& message)
{
    static const char* const tags[] = {"<+>[USER]#", "<!!>[CRITICAL]#", "<!>[WARNING]#", "<->[NORMAL]#",
        "<*>[DEBUG]#", "<**>[DETAILED_DEBUG]#"};
    return std::string(tags[level]) + "TIME#" + message + "#";
}

// The lines a run of traces is expected to leave on each output: (level, outputs, message).
struct klExpectedTrace {
    int level;
    int outputs;
    std::string message;
};

inline klTraceLines klExpectedLines(const std::vector<klExpectedTrace>& traces)
{
    klTraceLines lines;
    for (const klExpectedTrace& trace : traces) {
        const std::string line = klTraceLine(trace.level, trace.message);
        if ((trace.outputs & KL_TRACE_TO_FILE) != 0)
            lines.file.push_back(line);
        if ((trace.outputs & KL_TRACE_TO_DEBUGGER) != 0)
            lines.debugger.push_back(line);
    }
    return lines;
}

inline void klExpectTraces(const klTraceLines& written, const std::vector<klExpectedTrace>& traces)
{
    const klTraceLines expected = klExpectedLines(traces);
    EXPECT_EQ(written.file, expected.file);
    EXPECT_EQ(written.debugger, expected.debugger);
}
