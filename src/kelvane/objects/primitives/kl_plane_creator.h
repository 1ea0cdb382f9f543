#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_plane.h>

/// Serves "KL_OBJECT_PLANE".
using klPlaneCreator = klCreatorOf<klPlane>;
