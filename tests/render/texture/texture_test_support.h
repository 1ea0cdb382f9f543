#pragma once

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/plugin/kl_plugin_data_loader_2d_interface.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include "texture_fixture.h"

#include <plugins/test_plugin.h>
#include <support/debug_log.h>
#include <support/file_bytes.h>
#include <support/kernel_creators.h>
#include <support/recording_core.h>
#include <support/trace_lines.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// What the texture tests share: the files in tests/data, files laid out by hand, a core that
// hands out compressed levels, a 2D loader whose answers a test sets, and views of a texture and
// of the log.
namespace klTextureTest {

using klTest::Bytes;

inline klTextureManager& manager()
{
    return *klTextureManager::getInstance();
}

inline std::string dataPath(const char* name)
{
    return std::string(KELVANE_TEST_DATA) + "/" + name;
}

inline Bytes dataFile(const char* name)
{
    return klTest::readFileBytes(dataPath(name));
}

inline void putU32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    if (bytes.size() < offset + 4)
        bytes.resize(offset + 4);
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<klByte>(value >> (8 * i));
}

inline void putText(Bytes& bytes, std::size_t offset, const char* text)
{
    if (bytes.size() < offset + std::strlen(text))
        bytes.resize(offset + std::strlen(text));
    std::memcpy(bytes.data() + offset, text, std::strlen(text));
}

// `count` bytes that differ from their neighbours, so that a shifted copy shows.
inline Bytes pattern(std::size_t count, unsigned seed = 1)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<klByte>(i * 7 + seed * 13 + 1);
    return bytes;
}

// A DDS file as the standard lays it out: the magic, the 124-byte surface description and then
// `data`.
inline Bytes ddsFile(std::uint32_t width, std::uint32_t height, std::uint32_t mipmapCount,
    std::uint32_t linearSize, const char* fourCC, const Bytes& data)
{
    Bytes bytes(128, 0);
    putText(bytes, 0, "DDS ");
    putU32(bytes, 4, 124);
    putU32(bytes, 8, 0x000A1007);
    putU32(bytes, 12, height);
    putU32(bytes, 16, width);
    putU32(bytes, 20, linearSize);
    putU32(bytes, 28, mipmapCount);
    putU32(bytes, 76, 32);
    putU32(bytes, 80, 4);
    putText(bytes, 84, fourCC);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// The payload of a kltc file, field by field at the offsets of the format.
struct klKltcFields {
    std::uint32_t compressionCode = 1;
    std::uint32_t pixelFormat = 2;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipmapLevels = 0;
    std::string name;
    Bytes data;
};

inline Bytes kltcPayload(const klKltcFields& fields)
{
    Bytes bytes(180, 0);
    putText(bytes, 0, "KLTC");
    putU32(bytes, 4, 12);
    putU32(bytes, 8, 1);
    putU32(bytes, 12, 168);
    putU32(bytes, 16, 2);
    putU32(bytes, 20, static_cast<std::uint32_t>(fields.data.size()));
    putU32(bytes, 24, fields.pixelFormat);
    putU32(bytes, 28, fields.compressionCode);
    putU32(bytes, 32, fields.width);
    putU32(bytes, 36, fields.height);
    putU32(bytes, 44, fields.mipmapLevels);
    putText(bytes, 48, fields.name.c_str());
    bytes.insert(bytes.end(), fields.data.begin(), fields.data.end());
    return bytes;
}

// On disk a payload follows its length word.
inline Bytes framed(const Bytes& payload)
{
    Bytes bytes;
    putU32(bytes, 0, static_cast<std::uint32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

inline Bytes prefix(const Bytes& bytes, std::size_t length)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

// A recording core that holds compressed levels as a real core would once it has uploaded a
// compressed texture: `_getCompressedTextureRawData` gives the byte count of level `level` and,
// with a buffer, its bytes. It reports compressed textures as supported.
class klCompressingCore final : public klRecordingCoreCalls {
public:
    explicit klCompressingCore(std::vector<Bytes> levels)
        : m_levels(std::move(levels))
        , m_previous(m_pInstance)
    {
        setAnswer("_isS3TCSupported", 1);
        m_pInstance = this;
    }
    ~klCompressingCore() override { m_pInstance = m_previous; }

    std::uint32_t _getCompressedTextureRawData(
        klTextureContext* texture, unsigned char* pixels, int level, int face) override
    {
        klRecordingCoreCalls::_getCompressedTextureRawData(texture, pixels, level, face);
        if (level < 0 || static_cast<std::size_t>(level) >= m_levels.size())
            return 0;
        const Bytes& bytes = m_levels[static_cast<std::size_t>(level)];
        if (pixels != nullptr && !bytes.empty())
            std::memcpy(pixels, bytes.data(), bytes.size());
        return static_cast<std::uint32_t>(bytes.size());
    }

private:
    std::vector<Bytes> m_levels;
    klRenderingCore* m_previous;
};

// An image a scripted loader hands out: `width` x `height` pixels of `pixelFormat`, every byte
// `fill`.
struct klScriptedImage {
    int width = 0;
    int height = 0;
    int pixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    klByte fill = 0;
    // Reports success without handing out pixels.
    bool withoutPixels = false;
};

// A 2D loader plug-in whose answers the test sets: it reads the files it has an image for, and
// buffers whose first byte it has an image for; it saves when `saveResult` is 1. Every call is
// noted in `calls` as "file name", "memory first-byte size" or "save name width x height format".
class klScriptedLoader final : public klTestPluginOf<klPluginDataLoader2dInterface> {
public:
    explicit klScriptedLoader(const char* name)
        : klTestPluginOf(KL_PLUGIN_TYPE_DATA_LOADER_2D, name)
    {
    }

    int loadFromMemory(klMemoryTextureDescriptor* out, const void* buffer, int size) override
    {
        const auto first = static_cast<char>(*static_cast<const klByte*>(buffer));
        calls.push_back("memory " + std::string(1, first) + " " + std::to_string(size));
        const auto image = buffers.find(first);
        return image != buffers.end() ? give(*out, image->second) : 0;
    }
    int loadFromFile(klMemoryTextureDescriptor* out, const char* fileName) override
    {
        calls.push_back("file " + std::string(fileName));
        const auto image = files.find(fileName);
        return image != files.end() ? give(*out, image->second) : 0;
    }
    int saveToFile(const klMemoryTextureDescriptor* image, const char* fileName, int option) override
    {
        calls.push_back("save " + std::string(fileName) + " " + std::to_string(image->width) + "x"
            + std::to_string(image->height) + " " + std::to_string(image->pixelFormat) + " option "
            + std::to_string(option));
        savedPixels.assign(static_cast<const klByte*>(image->pixmap),
            static_cast<const klByte*>(image->pixmap)
                + klTextureContext::_pixmapBytes(image->pixelFormat, image->width, image->height));
        return saveResult;
    }

    std::map<std::string, klScriptedImage> files;
    std::map<char, klScriptedImage> buffers;
    int saveResult = 0;
    std::vector<std::string> calls;
    Bytes savedPixels;

private:
    static int give(klMemoryTextureDescriptor& out, const klScriptedImage& image)
    {
        if (image.withoutPixels)
            return 1;
        const int bytes = klTextureContext::_pixmapBytes(image.pixelFormat, image.width, image.height);
        out.pixmap = KL_HEAP_ALLOC(bytes);
        std::memset(out.pixmap, image.fill, static_cast<std::size_t>(bytes));
        out.pixelFormat = image.pixelFormat;
        out.width = image.width;
        out.height = image.height;
        return 1;
    }
};

inline Bytes compressedData(const klTexture& texture)
{
    const klTextureContext& context = *texture.getContext();
    if (context.m_pCompressedData == nullptr)
        return {};
    return Bytes(context.m_pCompressedData, context.m_pCompressedData + context.m_compressedSize);
}

// The bytes of a texture's context record and of its compressed data or pixmap: equal before and
// after when nothing about the texture changed.
inline Bytes snapshot(const klTexture& texture)
{
    const klTextureContext& context = *texture.getContext();
    const Bytes data = compressedData(texture);
    Bytes bytes(sizeof(klTextureContext) + data.size());
    std::memcpy(bytes.data(), &context, sizeof(klTextureContext));
    std::copy(data.begin(), data.end(), bytes.begin() + sizeof(klTextureContext));
    return bytes;
}

// The message was written at `level` to exactly the outputs `outputs` (file 1, debugger 2),
// among whatever else was written.
inline testing::AssertionResult wrote(
    const klTraceLines& lines, int level, int outputs, const std::string& message)
{
    const std::string line = klTraceLine(level, message);
    const auto holds = [&line](const std::vector<std::string>& written) {
        return std::count(written.begin(), written.end(), line) != 0;
    };
    const bool inFile = holds(lines.file);
    const bool onDebugger = holds(lines.debugger);
    if (inFile == ((outputs & KL_TRACE_TO_FILE) != 0)
        && onDebugger == ((outputs & KL_TRACE_TO_DEBUGGER) != 0))
        return testing::AssertionSuccess();
    std::string file;
    for (const std::string& written : lines.file)
        file += "\n  " + written;
    return testing::AssertionFailure() << "[" << line << "] in file " << inFile << ", on debugger "
                                       << onDebugger << "; the file holds:" << file;
}

// A started manager over a recording core that supports compressed textures; every texture goes
// at the end of the test.
class TextureManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Textures are asked of the entity factory, which builds its table once per process:
        // before any test counts heap bytes.
        klEntityFactory::getInstance();
        core.setAnswer("_isS3TCSupported", 1);
        manager()._startup();
    }
    void TearDown() override
    {
        manager()._setForceTextureDestroyingState(1);
        manager()._shutdown();
    }

    klKernelCreators creators;
    klRecordingCore core;
};

} // namespace klTextureTest
