#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/effects/kl_shadow_planar.h>

/// Serves "KL_OBJECT_SHADOW_PLANAR".
using klShadowPlanarCreator = klCreatorOf<klShadowPlanar>;
