#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_box.h>

/// Serves "KL_OBJECT_BOX".
using klBoxCreator = klCreatorOf<klBox>;
