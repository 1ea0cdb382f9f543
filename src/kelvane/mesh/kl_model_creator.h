#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/kl_model.h>

/// Serves "KL_OBJECT_MODEL".
using klModelCreator = klCreatorOf<klModel>;
