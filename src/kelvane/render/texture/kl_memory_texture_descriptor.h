#pragma once

#include <cstddef>

/// An image as it crosses the border to the 2D loader plug-ins: `width` x `height` pixels of
/// `pixelFormat` (1 RGBA floats, 2 RGB bytes, 3 RGBA bytes), row after row with no padding, row 0
/// first. A pixmap that a plug-in puts into a descriptor is a block of the tracked heap
/// (`klLLKMA::heap_alloc`); whoever receives the descriptor copies it and releases it with
/// `klLLKMA::heap_free`.
struct klMemoryTextureDescriptor {
    void* pixmap;
    int pixelFormat;
    int width;
    int height;
};
// Plug-ins built apart from the kernel read the record by offset: its fields keep their order.
static_assert(offsetof(klMemoryTextureDescriptor, pixmap) == 0);
static_assert(offsetof(klMemoryTextureDescriptor, pixelFormat) == sizeof(void*));
static_assert(offsetof(klMemoryTextureDescriptor, width) == sizeof(void*) + sizeof(int));
static_assert(offsetof(klMemoryTextureDescriptor, height) == sizeof(void*) + 2 * sizeof(int));
