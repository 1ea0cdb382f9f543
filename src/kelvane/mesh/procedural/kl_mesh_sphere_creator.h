#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/procedural/kl_mesh_sphere.h>

/// Serves "KL_OBJECT_MESH_SPHERE".
using klMeshSphereCreator = klCreatorOf<klMeshSphere>;
