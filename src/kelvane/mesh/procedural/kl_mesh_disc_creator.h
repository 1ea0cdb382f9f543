#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_disc.h>

/// Serves "KL_OBJECT_MESH_DISC".
using klMeshDiscCreator = klCreatorOf<klMeshDisc>;
