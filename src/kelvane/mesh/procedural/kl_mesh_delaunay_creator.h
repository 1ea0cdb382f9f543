#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_delaunay.h>

/// Serves "KL_OBJECT_MESH_DELAUNAY".
using klMeshDelaunayCreator = klCreatorOf<klMeshDelaunay>;
