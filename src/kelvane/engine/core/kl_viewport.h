#pragma once

#include <kelvane/kl_api.h>

/// The part of the window a camera draws into, in pixels, with its depth range.
/// 24 bytes of 32-bit fields, read by the core field by field.
class KL_API klViewport {
public:
    /// All six fields 0.
    klViewport() = default;

    void set(int x, int y, int width, int height, float nearDepth, float farDepth);
    /// The six fields of `src`; NULL: nothing.
    void copy(const klViewport* src);

    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    float m_nearDepth = 0.0f;
    float m_farDepth = 0.0f;
};

// The record's layout, as the rendering core reads it.
KL_FIELD_AT(klViewport, m_x, 0, 0);
KL_FIELD_AT(klViewport, m_y, 4, 4);
KL_FIELD_AT(klViewport, m_width, 8, 8);
KL_FIELD_AT(klViewport, m_height, 12, 12);
KL_FIELD_AT(klViewport, m_nearDepth, 16, 16);
KL_FIELD_AT(klViewport, m_farDepth, 20, 20);
static_assert(sizeof(klViewport) == 24, "six 32-bit fields");
