#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_vertex_object.h>

/// Serves "KL_OBJECT_VERTEX".
using klVertexObjectCreator = klCreatorOf<klVertexObject>;
