#pragma once

#include <kelvane/kernel/kl_llkma.h>

#include <climits>
#include <cstddef>

/// `count` zero-filled elements of `T` in one block of the tracked heap, released with
/// `KL_HEAP_FREE`. NULL when `count` is below 1, when the bytes do not fit the heap's size
/// argument, or when the heap refuses. No constructor runs: `T` must be valid as zero bytes, or
/// be constructed in place by the caller.
template <class T> T* klHeapAllocArray(int count)
{
    // T may well be a pointer type: an array of pointers is what is asked for.
    constexpr std::size_t elementSize = sizeof(T); // NOLINT(bugprone-sizeof-expression)
    if (count < 1 || static_cast<std::size_t>(count) > INT_MAX / elementSize)
        return nullptr;
    return static_cast<T*>(KL_HEAP_ALLOC(static_cast<int>(elementSize * static_cast<std::size_t>(count))));
}
