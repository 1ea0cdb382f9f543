#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/objects/effects/kl_room.h>

/// Serves "KL_OBJECT_ROOM".
using klRoomCreator = klCreatorOf<klRoom>;
