#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_terrain.h>

/// Serves "KL_OBJECT_MESH_TERRAIN".
using klMeshTerrainCreator = klCreatorOf<klMeshTerrain>;
