#pragma once

#include <kelvane/kl_api.h>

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
// Plug-ins built apart from the kernel read the record by offset: 16 bytes with 32-bit pointers.
KL_FIELD_AT(klMemoryTextureDescriptor, pixmap, 0, 0);
KL_FIELD_AT(klMemoryTextureDescriptor, pixelFormat, 4, 8);
KL_FIELD_AT(klMemoryTextureDescriptor, width, 8, 12);
KL_FIELD_AT(klMemoryTextureDescriptor, height, 12, 16);
