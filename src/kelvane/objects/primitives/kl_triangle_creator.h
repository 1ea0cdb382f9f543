#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_triangle.h>

/// Serves "KL_OBJECT_TRIANGLE".
using klTriangleCreator = klCreatorOf<klTriangle>;
