#pragma once

#include <cstddef>
#include <cstdint>

// The largest images the loader takes. A texture converted to four floats a pixel must still
// count its bytes in an int (64 Mi pixels x 16 bytes = 1 GiB), and no side may pass what
// graphics hardware uploads in one texture. An encoded image is never larger than its pixels
// stored plainly with some room for headers and metadata, so larger inputs are refused unread.
inline constexpr int KL_IMAGE_MAX_SIDE = 16384;
inline constexpr std::int64_t KL_IMAGE_MAX_PIXELS = std::int64_t {1} << 26;
inline constexpr std::size_t KL_IMAGE_MAX_ENCODED_BYTES = std::size_t {1} << 29;

// A size in pixels the loader can hold: both sides in 1..KL_IMAGE_MAX_SIDE and at most
// KL_IMAGE_MAX_PIXELS in all. Computed in 64 bits, so no product can wrap.
inline bool klIsImageSizeAllowed(std::int64_t width, std::int64_t height)
{
    return width >= 1 && height >= 1 && width <= KL_IMAGE_MAX_SIDE && height <= KL_IMAGE_MAX_SIDE
        && width * height <= KL_IMAGE_MAX_PIXELS;
}
