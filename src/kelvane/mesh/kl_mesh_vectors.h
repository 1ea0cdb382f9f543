#pragma once

#include <kelvane/math/kl_vector4.h>

#include <cmath>

/// `v` scaled to unit length, w 1; (0, 0, 0, 1) only when `v` is exactly zero or not finite.
/// The per-face vectors of a mesh use this in place of `klVector4::normalize`, whose threshold
/// on the squared length would zero the normal of any face with edges shorter than about 0.05.
inline klVector4 klUnitOrZero(const klVector4& v)
{
    const double x = v.x;
    const double y = v.y;
    const double z = v.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length))
        return klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    return klVector4(
        static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length), 1.0f);
}
