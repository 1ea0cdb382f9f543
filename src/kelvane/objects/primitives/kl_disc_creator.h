#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_disc.h>

/// Serves "KL_OBJECT_DISC".
using klDiscCreator = klCreatorOf<klDisc>;
