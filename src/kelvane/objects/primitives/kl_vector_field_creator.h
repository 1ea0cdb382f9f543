#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_vector_field.h>

/// Serves "KL_OBJECT_VECTOR_FIELD".
using klVectorFieldCreator = klCreatorOf<klVectorField>;
