#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/procedural/kl_vertex_buffer_quad.h>

/// Serves "KL_OBJECT_MESH_VB_QUAD".
using klVBQuadCreator = klCreatorOf<klVertexBufferQuad>;
