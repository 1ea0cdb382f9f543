#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/render/view/kl_light.h>

/// Serves "KL_OBJECT_LIGHT".
using klLightCreator = klCreatorOf<klLight>;
