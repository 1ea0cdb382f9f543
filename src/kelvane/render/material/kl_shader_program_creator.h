#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/render/material/kl_shader_program.h>

/// Serves "KL_ENTITY_SHADER_PROGRAM".
using klShaderProgramCreator = klCreatorOf<klShaderProgramObject>;
