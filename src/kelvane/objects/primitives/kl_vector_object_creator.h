#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_vector_object.h>

/// Serves "KL_OBJECT_VECTOR".
using klVectorObjectCreator = klCreatorOf<klVectorObject>;
