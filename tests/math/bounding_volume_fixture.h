#pragma once

#include <kelvane/math/kl_bounding_volume.h>

/// A volume brought up to date about centre (x, y, z) with sizes w, h, d.
inline klBoundingVolume boxAt(float x, float y, float z, float w, float h, float d)
{
    klBoundingVolume v;
    const klVector4 c(x, y, z, 1), s(w, h, d, 1);
    v.set(&c, &s);
    return v;
}
