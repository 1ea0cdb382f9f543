#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/effects/kl_projector.h>

/// Serves "KL_ENTITY_PROJECTOR".
using klProjectorCreator = klCreatorOf<klProjector>;
