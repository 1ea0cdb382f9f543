#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/effects/kl_dynamic_cube_env_mapper.h>

/// Serves "KL_OBJECT_DYN_CUBE_ENV_MAP".
using klCubeMapCreator = klCreatorOf<klDynamicCubeEnvMapper>;
