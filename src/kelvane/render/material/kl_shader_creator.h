#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/render/material/kl_shader.h>

/// Serves "KL_ENTITY_SHADER".
using klShaderCreator = klCreatorOf<klShader>;
