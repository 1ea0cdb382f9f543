/*
 * Turns a P6 image held in memory into a heap pixmap, and writes pixmaps back as P6 files. Loading
 * from a file gathers its bytes and then goes through loadFromMemory(), so the format checks stand
 * in one place. The header reader is a cursor: magic, width, height, maximum and the closing blank
 * have to be asked for in that order, and what remains is pixels. Loading and saving return 1 on
 * success and 0 on refusal.
 */
#include "test_plugin.h"

#include <kelvane/engine/plugin/kl_plugin_data_loader_2d_interface.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

static const klTestLibraryMarker marker("loader_2d");

namespace {

// Codes kept in pixelFormat, not byte counts: saveToFile() steps 3 bytes a pixel for the first and
// 4 for the second.
constexpr int RGB_BYTES = 2;
constexpr int RGBA_BYTES = 3;

// The header fields of a binary portable pixmap ("P6"), read over blanks and comments.
class klPpmHeaderReader {
public:
    // Borrows the bytes without copying them, so the buffer must outlive the reader.
    klPpmHeaderReader(const unsigned char* bytes, std::size_t size)
        : m_bytes(bytes)
        , m_size(size)
    {
    }

    bool magic()
    {
        if (m_size < 2 || m_bytes[0] != 'P' || m_bytes[1] != '6')
            return false;
        m_at = 2;
        return true;
    }

    // A decimal field in 1..limit; false when there is none.
    bool number(int limit, int& value)
    {
        skipBlanksAndComments();
        long long read = 0;
        const std::size_t start = m_at;
        // The limit test also ends long runs of digits before they overflow: with limit 255,
        // "2550" goes 2, 25, 255, 2550, leaves the loop and is refused.
        while (m_at < m_size && std::isdigit(m_bytes[m_at]) && read <= limit)
            read = read * 10 + (m_bytes[m_at++] - '0');
        if (m_at == start || read < 1 || read > limit)
            return false;
        value = static_cast<int>(read);
        return true;
    }

    // The one blank that ends the header; the pixels follow it.
    bool endOfHeader()
    {
        // Takes a single blank and no more, since the first pixel byte may itself have the value
        // of a blank.
        if (m_at >= m_size || !std::isspace(m_bytes[m_at]))
            return false;
        ++m_at;
        return true;
    }

    const unsigned char* rest() const { return m_bytes + m_at; }
    std::size_t restSize() const { return m_size - m_at; }

private:
    void skipBlanksAndComments()
    {
        // A comment stops at its newline, which the next turn takes as a blank, so several
        // comments in a row are passed too.
        while (m_at < m_size && (std::isspace(m_bytes[m_at]) || m_bytes[m_at] == '#')) {
            if (m_bytes[m_at] == '#')
                while (m_at < m_size && m_bytes[m_at] != '\n')
                    ++m_at;
            else
                ++m_at;
        }
    }

    const unsigned char* m_bytes;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A 2D loader for binary portable pixmaps with 8-bit channels: enough of a real image format
// for the kernel's loader road to be followed end to end.
class klTestLoader2d : public klTestPluginOf<klPluginDataLoader2dInterface> {
public:
    klTestLoader2d()
        : klTestPluginOf(KL_PLUGIN_TYPE_DATA_LOADER_2D, "klTestPluginLoader2d")
    {
    }

    int loadFromMemory(klMemoryTextureDescriptor* out, const void* buffer, int size) override
    {
        if (out == nullptr || buffer == nullptr || size <= 0)
            return 0;
        klPpmHeaderReader header(static_cast<const unsigned char*>(buffer), static_cast<std::size_t>(size));
        int width = 0;
        int height = 0;
        int maximum = 0;
        if (!header.magic() || !header.number(1 << 16, width) || !header.number(1 << 16, height)
            || !header.number(255, maximum) || maximum != 255 || !header.endOfHeader())
            return 0;
        // A 2 by 2 image needs 2 * 2 * 3 = 12 bytes; fewer are refused, further ones are ignored.
        const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
        if (header.restSize() < bytes || bytes > 0x7fffffff)
            return 0;
        void* pixmap = KL_HEAP_ALLOC(static_cast<int>(bytes));
        if (pixmap == nullptr)
            return 0;
        std::memcpy(pixmap, header.rest(), bytes);
        // The descriptor is written only from here on, so a refused image leaves it as it was.
        out->pixmap = pixmap;
        out->pixelFormat = RGB_BYTES;
        out->width = width;
        out->height = height;
        return 1;
    }

    int loadFromFile(klMemoryTextureDescriptor* out, const char* fileName) override
    {
        std::vector<unsigned char> bytes;
        // An empty file reads well here and is then refused by loadFromMemory() for its size of 0.
        if (fileName == nullptr || !readFile(fileName, bytes) || bytes.size() > 0x7fffffff)
            return 0;
        return loadFromMemory(out, bytes.data(), static_cast<int>(bytes.size()));
    }

    int saveToFile(const klMemoryTextureDescriptor* image, const char* fileName, int) override
    {
        if (image == nullptr || image->pixmap == nullptr || fileName == nullptr || image->width < 1
            || image->height < 1)
            return 0;
        if (image->pixelFormat != RGB_BYTES && image->pixelFormat != RGBA_BYTES)
            return 0;
        std::FILE* file = std::fopen(fileName, "wb");
        if (file == nullptr)
            return 0;
        bool written = std::fprintf(file, "P6\n%d %d\n255\n", image->width, image->height) > 0;
        const std::size_t stride = image->pixelFormat == RGB_BYTES ? 3 : 4;
        const std::size_t pixels
            = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
        const auto* source = static_cast<const unsigned char*>(image->pixmap);
        // Only the first three bytes of a pixel are written, so alpha is dropped: with stride 4,
        // pixel 2 gives bytes 8 to 10.
        for (std::size_t i = 0; i < pixels && written; ++i)
            written = std::fwrite(source + i * stride, 1, 3, file) == 3;
        // fclose() stands first so that the file is closed even after a failed write; its result
        // also covers bytes still buffered.
        written = std::fclose(file) == 0 && written;
        return written ? 1 : 0;
    }

private:
    static bool readFile(const char* fileName, std::vector<unsigned char>& bytes)
    {
        std::FILE* file = std::fopen(fileName, "rb");
        if (file == nullptr)
            return false;
        unsigned char block[4096];
        std::size_t read = 0;
        while ((read = std::fread(block, 1, sizeof block, file)) > 0)
            bytes.insert(bytes.end(), block, block + read);
        // fread() gives 0 at the end and on an error alike; ferror() tells them apart and has to
        // be asked before the file is closed.
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        return !failed;
    }
};

} // namespace

extern "C" KL_API klPlugin* createPlugin()
{
    return KL_TRACKED_NEW(klTestLoader2d);
}
