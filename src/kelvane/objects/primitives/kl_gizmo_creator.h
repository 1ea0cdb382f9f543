#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_gizmo.h>

/// Serves "KL_OBJECT_GIZMO".
using klGizmoCreator = klCreatorOf<klGizmo>;
