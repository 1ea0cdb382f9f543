#pragma once

#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <cstdint>

// Two small textures of a started texture manager, for the objects that name their material's
// textures to the core; at the end of the scope the manager is shut down with them.
struct klTwoTestTextures {
    klTwoTestTextures()
    {
        manager()->_startup();
        first = manager()->createTexture(4, 4, KL_RGBA_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
        second = manager()->createTexture(4, 4, KL_RGBA_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    }
    ~klTwoTestTextures()
    {
        manager()->_setForceTextureDestroyingState(1);
        manager()->_shutdown();
    }
    klTwoTestTextures(const klTwoTestTextures&) = delete;
    klTwoTestTextures& operator=(const klTwoTestTextures&) = delete;

    static klTextureManager* manager() { return klTextureManager::getInstance(); }
    // The texture-context word that names each.
    std::uint32_t firstWord() const { return static_cast<std::uint32_t>(first->getTextureID()); }
    std::uint32_t secondWord() const { return static_cast<std::uint32_t>(second->getTextureID()); }

    klTexture* first = nullptr;
    klTexture* second = nullptr;
};
