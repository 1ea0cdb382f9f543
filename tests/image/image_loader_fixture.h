#pragma once

#include "image_bytes.h"

#include <kelvane/engine/kl_kelvane_engine.h>
#include <kelvane/engine/plugin/kl_plugin_data_loader_2d_interface.h>
#include <kelvane/engine/plugin/kl_plugin_manager.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>
#include <kelvane/render/texture/kl_texture_context.h>

#include <support/file_bytes.h>

#include <gtest/gtest.h>

#include <string>

inline constexpr const char* KL_TEST_IMAGE_LOADER_NAME = "klPluginDataLoader2dStb";

// A descriptor that releases the pixmap a loader put into it.
struct klTestDescriptor {
    klMemoryTextureDescriptor image {};

    klTestDescriptor() = default;
    klTestDescriptor(const klTestDescriptor&) = delete;
    klTestDescriptor& operator=(const klTestDescriptor&) = delete;
    ~klTestDescriptor() { KL_HEAP_FREE(image.pixmap); }

    klMemoryTextureDescriptor* operator->() { return &image; }
    klMemoryTextureDescriptor* get() { return &image; }

    // The pixels as a test pixmap; empty without pixels or for float pixels.
    klTestImages::Pixmap pixmap() const
    {
        const int channels = image.pixelFormat == KL_RGB_BYTE_PIXEL_FORMAT ? 3
            : image.pixelFormat == KL_RGBA_BYTE_PIXEL_FORMAT               ? 4
                                                                           : 0;
        klTestImages::Pixmap result {image.width, image.height, channels, {}};
        if (image.pixmap != nullptr && channels != 0) {
            const auto* bytes = static_cast<const unsigned char*>(image.pixmap);
            result.bytes.assign(
                bytes, bytes + static_cast<std::size_t>(image.width) * image.height * channels);
        }
        return result;
    }
};

// A descriptor that shows a pixmap of the test's own to a saver; nothing is released.
inline klMemoryTextureDescriptor klTestDescriptorOf(const klTestImages::Pixmap& image)
{
    return {const_cast<unsigned char*>(image.bytes.data()),
        image.channels == 4 ? KL_RGBA_BYTE_PIXEL_FORMAT : KL_RGB_BYTE_PIXEL_FORMAT, image.width,
        image.height};
}

// The engine started on the build's plug-in folder, with the image loader found among the
// plug-ins it loaded.
class ImageLoader : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KelvaneEngine::getInstance()->startup(0, KELVANE_PLUGIN_BUILD_FOLDER), 1);
        klPlugin* plugin = klPluginManager::getInstance()->getPlugin(KL_TEST_IMAGE_LOADER_NAME);
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(plugin->getType(), KL_PLUGIN_TYPE_DATA_LOADER_2D);
        m_loader = static_cast<klPluginDataLoader2dInterface*>(plugin);
    }
    void TearDown() override { KelvaneEngine::getInstance()->shutdown(); }

    klPluginDataLoader2dInterface& loader() { return *m_loader; }

    int loadBytes(klTestDescriptor& out, const klTestImages::Bytes& bytes)
    {
        return m_loader->loadFromMemory(out.get(), bytes.data(), static_cast<int>(bytes.size()));
    }

private:
    klPluginDataLoader2dInterface* m_loader = nullptr;
};
