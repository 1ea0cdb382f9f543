#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/render/material/kl_material.h>

/// Serves "KL_ENTITY_MATERIAL".
using klMaterialCreator = klCreatorOf<klMaterial>;
