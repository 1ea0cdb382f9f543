#pragma once

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/render/texture/kl_texture.h>

/// Serves "KL_ENTITY_TEXTURE". Unlike the other creators it makes the texture in a block of the
/// tracked heap, where every texture lives: the texture is destroyed with
/// KL_DESTROY_TEXTURE_BLOCK, or handed to the texture manager, which destroys it so.
class klTextureCreator : public klEntityCreator {
public:
    void* create() override { return KL_CREATE_TEXTURE_BLOCK(); }
};
