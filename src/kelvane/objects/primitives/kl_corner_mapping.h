#pragma once

#include <kelvane/kl_api.h>

class klVertex;

/// Resets the texture coordinates of all eight units of four quad corners: modes 2 to 6 flip or
/// fix u or v (2 u mirrored, 3 v mirrored, 4 both, 5 u and 6 v back to the default) and keep the
/// other coordinate; any other mode gives corner 0 (0, 0), 1 (1, 0), 2 (0, 1), 3 (1, 1).
KL_API void klResetCornerTextureCoordinates(klVertex* corners, int mode);
