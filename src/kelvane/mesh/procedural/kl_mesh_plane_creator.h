#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_plane.h>

/// Serves "KL_OBJECT_MESH_PLANE".
using klMeshPlaneCreator = klCreatorOf<klMeshPlane>;
