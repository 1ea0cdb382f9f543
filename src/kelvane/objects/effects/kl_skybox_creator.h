#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/effects/kl_skybox.h>

/// Serves "KL_OBJECT_SKYBOX".
using klSkyboxCreator = klCreatorOf<klSkybox>;
