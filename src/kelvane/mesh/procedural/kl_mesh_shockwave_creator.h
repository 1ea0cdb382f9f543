#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_shockwave.h>

/// Serves "KL_OBJECT_MESH_SHOCKWAVE".
using klMeshShockwaveCreator = klCreatorOf<klMeshShockwave>;
