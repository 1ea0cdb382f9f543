#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_line.h>

/// Serves "KL_OBJECT_LINE".
using klLineCreator = klCreatorOf<klLine>;
