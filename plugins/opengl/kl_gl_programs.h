#pragma once

#include <epoxy/gl.h>

/// What the core keeps for its programs.
struct klGLPrograms { };
