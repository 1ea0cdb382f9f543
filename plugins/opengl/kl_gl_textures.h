#pragma once

#include <epoxy/gl.h>

/// What the core keeps for its textures.
struct klGLTextures { };
