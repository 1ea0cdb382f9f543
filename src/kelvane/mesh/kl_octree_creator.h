#pragma once

#include <kelvane/engine/plugin/kl_creator.h>
#include <kelvane/mesh/kl_octree.h>

/// Serves "KL_OBJECT_OCTREE".
using klOctreeCreator = klCreatorOf<klOctree>;
