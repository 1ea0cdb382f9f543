#pragma once

#include <kelvane/kl_api.h>

#include <cstddef>

/// Copies at most `capacity - 1` characters of `source` into `target` and always terminates it.
/// No more than those `capacity - 1` bytes of `source` are read, so a fixed-size field that
/// lacks its terminator is safe to copy into a buffer of its size. A NULL `source` leaves
/// `target` empty; a `capacity` of 0 or a NULL `target` writes nothing. Returns `target`.
KL_API char* klCopyBounded(char* target, std::size_t capacity, const char* source);

/// The bounded copy into a fixed-size name field, whose size the compiler knows.
template <std::size_t N> char* klCopyName(char (&target)[N], const char* source)
{
    return klCopyBounded(target, N, source);
}
