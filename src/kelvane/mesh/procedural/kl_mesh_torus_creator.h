#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_torus.h>

/// Serves "KL_OBJECT_MESH_TORUS".
using klMeshTorusCreator = klCreatorOf<klMeshTorus>;
