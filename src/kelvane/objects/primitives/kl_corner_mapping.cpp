/*
 * Copies one table-driven (u, v) pair per quad corner into every texture unit; a negative table
 * entry leaves that coordinate untouched.
 */
#include <kelvane/objects/primitives/kl_corner_mapping.h>

#include <kelvane/math/kl_vertex.h>

namespace {

constexpr int CORNERS = 4;
// The default mapping and, per mode, which coordinates the mode fixes: -1 keeps the value.
constexpr float DEFAULT_UV[CORNERS][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
constexpr float MODE_UV[7][CORNERS][2] = {
    {},
    {},
    {{1, -1}, {0, -1}, {1, -1}, {0, -1}},
    {{-1, 1}, {-1, 1}, {-1, 0}, {-1, 0}},
    {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
    {{0, -1}, {1, -1}, {0, -1}, {1, -1}},
    {{-1, 0}, {-1, 0}, {-1, 1}, {-1, 1}},
};

} // namespace

void klResetCornerTextureCoordinates(klVertex* corners, int mode)
{
    // Rows 0 and 1 of `MODE_UV` are zero-filled and must not be used: they would put every corner
    // at (0, 0). Mode 5 holds (1, -1) for corner 1, so u becomes 1 and v stays.
    const bool fixed = mode >= 2 && mode <= 6;
    for (int i = 0; i < CORNERS; ++i) {
        for (auto& coord : corners[i].texCoord) {
            for (int c = 0; c < 2; ++c) {
                const float value = fixed ? MODE_UV[mode][i][c] : DEFAULT_UV[i][c];
                if (value >= 0.0f)
                    coord[c] = value;
            }
        }
    }
}
