#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_bezier.h>

/// Serves "KL_OBJECT_MESH_BEZIER".
using klMeshBezierCreator = klCreatorOf<klMeshBezier>;
