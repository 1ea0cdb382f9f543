#pragma once

#include <support/trace_lines.h>

#include <string>
#include <vector>

namespace klTestLog {

// The lines of the log file as "level message", e.g. "3 Kelvane Engine kernel shutted down ok.",
// in the order they were written: a compact view for checking what a run logged and in which
// order. Lines that carry no tag (the rest of a message that held a newline) are left out.
inline std::vector<std::string> lines()
{
    std::vector<std::string> result;
    for (const std::string& line : klSplitLines(maskLogTimes(text()))) {
        for (int level = 0; level <= KL_TRACE_DETAILED_DEBUG; ++level) {
            const std::string start = klTraceLine(level, "");
            const std::string prefix = start.substr(0, start.size() - 1);
            if (line.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::size_t end = line.back() == '#' ? line.size() - 1 : line.size();
            result.push_back(std::to_string(level) + " " + line.substr(prefix.size(), end - prefix.size()));
            break;
        }
    }
    return result;
}

// The lines of `lines()` whose level is at most `level`.
inline std::vector<std::string> linesUpTo(int level)
{
    std::vector<std::string> result;
    for (const std::string& line : lines())
        if (line[0] - '0' <= level)
            result.push_back(line);
    return result;
}

} // namespace klTestLog
