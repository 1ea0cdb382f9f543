#pragma once

#include <kelvane/engine/plugin/kl_plugin_data_loader_2d_interface.h>
#include <kelvane/engine/plugin/kl_plugin_without_params.h>

/// The image loader "klPluginDataLoader2dStb": reads PNG, JPEG, TGA and BMP images from files
/// and memory, whatever the file is called, and writes them in the format the file name's
/// extension names (.png, .jpg or .jpeg, .tga, .bmp).
///
/// A loaded image comes as RGB bytes (pixel format 2), or RGBA bytes (3) when it has alpha; grey
/// images come as RGB. Row 0 of its pixmap is the image's bottom row, and the pixmap is a
/// tracked-heap block that the caller releases. Saving takes pixel formats 1, 2 and 3 with row 0
/// the bottom row; `option` is not used.
///
/// Each operation returns 1 on success and 0 otherwise, and logs why it failed: for NULL
/// arguments, an unreadable file, bytes that are no image of the four formats, and an image that
/// is truncated, fails its checksums, does not decode, or is larger than 16,384 pixels a side,
/// 64 Mi pixels in all or 512 MiB encoded. A failed load leaves the descriptor untouched; a
/// failed save leaves no file behind. Both '/' and '\' separate folders in file names. Safe to
/// call from any thread; it needs no startup.
class klDataLoader2dStb : public klPluginWithoutParams<klPluginDataLoader2dInterface> {
public:
    klDataLoader2dStb();

    int startup() override;
    int shutdown() override;

    int loadFromMemory(klMemoryTextureDescriptor* out, const void* buffer, int size) override;
    int loadFromFile(klMemoryTextureDescriptor* out, const char* fileName) override;
    int saveToFile(const klMemoryTextureDescriptor* image, const char* fileName, int option) override;
};
