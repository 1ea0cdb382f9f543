#pragma once

#include <cstddef>
#include <string>

struct klMemoryTextureDescriptor;

/// How sure a failed decode is that the bytes were meant as one of the four formats: a damaged
/// image deserves a warning, bytes of some other format only a note, since another loader may
/// read them.
enum class klImageFault { NONE, NOT_AN_IMAGE, DAMAGED };

/// Decodes a PNG, JPEG, TGA or BMP image of `size` bytes, recognised by its content. On success
/// `out` holds the size, pixel format 2 (RGB bytes; also for grey images) or 3 (RGBA bytes, when
/// the image has alpha) and a new tracked-heap pixmap whose row 0 is the image's bottom row.
/// An image that is truncated, fails its checksums, does not decode or exceeds the limits of
/// kl_image_limits.h leaves `out` untouched and says why in `why`.
klImageFault klDecodeImage(
    const unsigned char* bytes, std::size_t size, klMemoryTextureDescriptor& out, std::string& why);
