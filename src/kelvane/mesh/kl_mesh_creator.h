#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/kl_mesh.h>

/// Serves "KL_OBJECT_MESH".
using klMeshCreator = klCreatorOf<klMesh>;
