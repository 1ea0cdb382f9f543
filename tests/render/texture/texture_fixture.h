#pragma once

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>
#include <kelvane/render/texture/kl_texture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// A texture in its tracked-heap block for the length of a test, as the texture manager keeps one.
class klTestTexture {
public:
    klTestTexture()
        : m_texture(KL_CREATE_TEXTURE_BLOCK())
    {
    }
    ~klTestTexture() { KL_DESTROY_TEXTURE_BLOCK(m_texture); }
    klTestTexture(const klTestTexture&) = delete;
    klTestTexture& operator=(const klTestTexture&) = delete;

    klTexture* operator->() const { return m_texture; }
    klTexture& operator*() const { return *m_texture; }
    klTextureContext& ctx() const { return m_texture->m_texture_context; }

private:
    klTexture* m_texture;
};

// Gives a texture a 2D image laid out by hand, through the descriptor a loader plug-in fills.
inline void loadPixels(klTexture& texture, int pixelFormat, int width, int height, const void* pixels)
{
    klMemoryTextureDescriptor mtd {const_cast<void*>(pixels), pixelFormat, width, height};
    ASSERT_EQ(texture.loadFromMemory(&mtd), 1);
}

inline void loadBytes(
    klTexture& texture, int pixelFormat, int width, int height, const std::vector<klByte>& pixels)
{
    ASSERT_EQ(
        pixels.size(), static_cast<std::size_t>(klTextureContext::_pixmapBytes(pixelFormat, width, height)));
    loadPixels(texture, pixelFormat, width, height, pixels.data());
}

inline void loadFloats(klTexture& texture, int width, int height, const std::vector<float>& pixels)
{
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height * 4);
    loadPixels(texture, KL_RGBA_FLOAT_PIXEL_FORMAT, width, height, pixels.data());
}

// The current pixmap of a texture, as bytes or as floats; empty without one.
inline std::vector<klByte> bytesOf(const klTextureContext& ctx)
{
    const auto* pixmap = static_cast<const klByte*>(ctx._getFormatPixmap(ctx.m_pixelFormat));
    if (pixmap == nullptr)
        return {};
    return std::vector<klByte>(
        pixmap, pixmap + klTextureContext::_pixmapBytes(ctx.m_pixelFormat, ctx.m_size, 1));
}

inline std::vector<float> floatsOf(const klTextureContext& ctx)
{
    if (ctx.m_pRgbaFloatPixmap == nullptr)
        return {};
    return std::vector<float>(ctx.m_pRgbaFloatPixmap, ctx.m_pRgbaFloatPixmap + ctx.m_size * 4);
}

inline int heapBytes()
{
    return klLLKMA::getHeapInfo()->currentBytes;
}
inline int virtualBytes()
{
    return klLLKMA::getVirtualMemInfo()->currentBytes;
}
inline int heapBadFrees()
{
    return klLLKMA::getHeapInfo()->numBadFrees + klLLKMA::getVirtualMemInfo()->numBadFrees;
}
