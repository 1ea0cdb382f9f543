#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/effects/kl_stencil.h>

/// Serves "KL_OBJECT_STENCIL".
using klStencilObjectCreator = klCreatorOf<klStencil>;
