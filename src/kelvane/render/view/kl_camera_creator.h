#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/render/view/kl_camera.h>

/// Serves "KL_OBJECT_CAMERA".
using klCameraCreator = klCreatorOf<klCamera>;
