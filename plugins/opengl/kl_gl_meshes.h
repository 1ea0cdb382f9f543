#pragma once

#include <epoxy/gl.h>

/// What the core keeps for its meshes.
struct klGLMeshes { };
