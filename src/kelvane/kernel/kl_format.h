#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

/// Formats printf-style into `target`, keeping at most `capacity - 1` characters and always
/// terminating it. Returns the number of characters kept. A NULL `format`, a formatting error or
/// a `capacity` of 0 keeps nothing (and an empty `target` when it has room for the terminator).
inline std::size_t klFormatBoundedV(char* target, std::size_t capacity, const char* format, std::va_list args)
{
    if (target == nullptr || capacity == 0)
        return 0;
    target[0] = '\0';
    if (format == nullptr)
        return 0;
    const int wanted = std::vsnprintf(target, capacity, format, args);
    if (wanted < 0) {
        target[0] = '\0';
        return 0;
    }
    const auto length = static_cast<std::size_t>(wanted);
    return length < capacity ? length : capacity - 1;
}
