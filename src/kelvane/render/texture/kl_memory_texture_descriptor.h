#pragma once

#include <kelvane/kl_api.h>

#include <cstddef>

/// One image as it crosses the border between the kernel and the 2D loader plug-ins: a pixmap
/// of `width` x `height` pixels, row after row from the top, without padding, in `pixelFormat`
/// (`KL_RGBA_FLOAT_PIXEL_FORMAT` 1, `KL_RGB_BYTE_PIXEL_FORMAT` 2 or `KL_RGBA_BYTE_PIXEL_FORMAT`
/// 3, see kl_texture_context.h).
///
/// The pixmap is always a block of the tracked heap (`klLLKMA::heap_alloc`): a loader that fills
/// a descriptor hands its block to the kernel, which copies the pixels and releases the block
/// with `klLLKMA::heap_free`; a descriptor filled by `klTexture::fillMTD` holds a new block that
/// its caller releases the same way. A zeroed descriptor holds no image.
///
/// Plug-ins read and write the fields directly, so they keep their order and types.
struct klMemoryTextureDescriptor {
    void* pixmap;
    int pixelFormat;
    int width;
    int height;
};

static_assert(offsetof(klMemoryTextureDescriptor, pixelFormat) == sizeof(void*));
static_assert(offsetof(klMemoryTextureDescriptor, height) == sizeof(void*) + 8);
static_assert(sizeof(void*) == 8 || sizeof(klMemoryTextureDescriptor) == 16, "four 32-bit fields");
