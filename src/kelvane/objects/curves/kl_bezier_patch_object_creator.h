#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/curves/kl_bezier_patch_object.h>

/// Serves "KL_OBJECT_BEZIER_PATH" (the key differs from the type string).
using klBezierPatchObjectCreator = klCreatorOf<klBezierPatchObject>;
