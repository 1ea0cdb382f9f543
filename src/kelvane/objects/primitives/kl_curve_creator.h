#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/primitives/kl_curve.h>

/// Serves "KL_OBJECT_CURVE".
using klCurveCreator = klCreatorOf<klCurve>;
