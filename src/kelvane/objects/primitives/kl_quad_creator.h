#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_quad.h>

/// Serves "KL_OBJECT_QUAD".
using klQuadCreator = klCreatorOf<klQuad>;
