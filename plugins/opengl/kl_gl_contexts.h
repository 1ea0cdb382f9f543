#pragma once

#include <epoxy/gl.h>

/// What the core keeps for its contexts.
struct klGLContexts { };
