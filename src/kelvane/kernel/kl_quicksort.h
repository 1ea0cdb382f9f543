#pragma once

#include <functional>
#include <utility>

namespace klQuickSortDetail {

// Hoare's partition about the value of the middle element. The scans stop on elements equal to
// the pivot and swap them, so a run of equal keys splits in half instead of degrading to
// quadratic time. The bounds in the scans keep even an inconsistent comparison inside the array.
template <class T, class Less> void sortRange(T* items, int low, int high, Less& less)
{
    while (low < high) {
        const T pivot = items[low + (high - low) / 2];
        int i = low;
        int j = high;
        while (i <= j) {
            while (i < high && less(items[i], pivot))
                ++i;
            while (j > low && less(pivot, items[j]))
                --j;
            if (i <= j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        }
        // Recursing into the smaller part bounds the stack depth by log2(count).
        if (j - low < high - i) {
            sortRange(items, low, j, less);
            low = i;
        } else {
            sortRange(items, i, high, less);
            high = j;
        }
    }
}

} // namespace klQuickSortDetail

/// Sorts `count` items in place so that `less(items[k + 1], items[k])` holds for no k: the
/// quicksort with the middle element as pivot that the kernel's depth sorts use. Not stable. A
/// `count` below 2 or NULL `items` does nothing. `less` is a strict weak ordering.
template <class T, class Less = std::less<>> void klQuickSort(T* items, int count, Less less = {})
{
    if (items == nullptr || count < 2)
        return;
    klQuickSortDetail::sortRange(items, 0, count - 1, less);
}
