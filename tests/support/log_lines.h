#pragma once

#include <support/debug_log.h>

#include <cstring>
#include <string>
#include <vector>

namespace klTestLog {

// The lines of the log file as "level message", e.g. "3 Kelvane Engine kernel shutted down ok.",
// in the order they were written; the tag and time of each line are left out.
inline std::vector<std::string> lines()
{
    static const char* const TAGS[] = {"<+>[USER]#", "<!!>[CRITICAL]#", "<!>[WARNING]#", "<->[NORMAL]#",
        "<*>[DEBUG]#", "<**>[DETAILED_DEBUG]#"};
    std::vector<std::string> result;
    const std::string all = text();
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(at, end - at);
        at = end + 1;
        for (int level = 0; level < 6; ++level) {
            const std::size_t tag = std::strlen(TAGS[level]);
            if (line.compare(0, tag, TAGS[level]) != 0)
                continue;
            const std::size_t message = line.find('#', tag) + 1;
            result.push_back(std::to_string(level) + " " + line.substr(message, line.size() - message - 1));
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
