#pragma once

#include <kelvane/math/kl_vector4.h>

/// One key of a `klBezierCurve`. The handles are absolute points, not offsets from the position.
struct klBezierCurveKey {
    klVector4 position; ///< the point the curve passes through
    klVector4 tangent1; ///< outgoing handle: second control point of the segment starting here
    klVector4 tangent2; ///< incoming handle: third control point of the segment ending here
    int id = 0; ///< given by the curve when the key is added
    int userWord1 = 0; ///< the host's; the curve neither sets nor reads it
    int userWord2 = 0; ///< the host's; the curve neither sets nor reads it
};
