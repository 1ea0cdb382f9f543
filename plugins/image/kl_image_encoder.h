#pragma once

#include <string>

struct klMemoryTextureDescriptor;

/// Writes `image` (pixel format 1, 2 or 3; row 0 the bottom row) to the file at `path` in the
/// format its extension names, in either case: .png, .jpg or .jpeg, .tga or .bmp. RGBA images
/// keep their alpha except in JPEG; float channels are clamped to 0..1 and rounded to bytes.
/// Empty on success; otherwise why the image was not written, and no partial file is left
/// behind.
std::string klEncodeImageFile(const klMemoryTextureDescriptor& image, const std::string& path);
