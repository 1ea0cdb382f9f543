#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_surface.h>

/// Serves "KL_OBJECT_SURFACE".
using klSurfaceCreator = klCreatorOf<klSurface>;
/// Serves "KL_OBJECT_SURFACE_INFOS".
using klSurfaceInfosCreator = klCreatorOf<klSurfaceInfos>;
