#pragma once

#include "kl_gl_state.h"

#include <epoxy/gl.h>

#include <cstdint>

/// What the core keeps for its textures.
struct klGLTextures {
    /// Binds, on units 0 to 7, the textures that a vertex's texture words name (kernel texture
    /// ids; 0 leaves a unit without texture). Words all 0 keep the bound units as they are.
    void bindTextureWords(klGLStateCache& state, const std::uint32_t* words);
};
