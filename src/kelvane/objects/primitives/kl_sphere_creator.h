#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_sphere.h>

/// Serves "KL_OBJECT_SPHERE".
using klSphereCreator = klCreatorOf<klSphere>;
