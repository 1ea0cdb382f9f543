#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_cylinder.h>

/// Serves "KL_OBJECT_MESH_CYLINDER".
using klMeshCylinderCreator = klCreatorOf<klMeshCylinder>;
