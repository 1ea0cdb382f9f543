#pragma once

#include <kelvane/engine/plugin/kl_plugin.h>

struct klMemoryTextureDescriptor;

/// An image loader and saver (plug-in type `KL_PLUGIN_TYPE_DATA_LOADER_2D`, which the plug-in
/// sets itself). The texture manager asks its loaders in turn until one succeeds. Each operation
/// returns 1 on success. On a successful load the loader leaves width, height, pixel format and
/// a pixmap in `out`: a tracked-heap block that the caller releases.
class KL_API klPluginDataLoader2dInterface : public klPlugin {
public:
    /// Decodes the `size` bytes at `buffer`.
    virtual int loadFromMemory(klMemoryTextureDescriptor* out, const void* buffer, int size) = 0;
    virtual int loadFromFile(klMemoryTextureDescriptor* out, const char* fileName) = 0;
    /// Writes `image` in the format the file name asks for; the kernel passes `option` 0.
    virtual int saveToFile(const klMemoryTextureDescriptor* image, const char* fileName, int option) = 0;
};
