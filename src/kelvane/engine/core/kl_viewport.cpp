/*
 * Stores a viewport's six values exactly as given, with no range checks or clamping.
 */
#include <kelvane/engine/core/kl_viewport.h>

void klViewport::set(int x, int y, int width, int height, float nearDepth, float farDepth)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_nearDepth = nearDepth;
    m_farDepth = farDepth;
}

void klViewport::copy(const klViewport* src)
{
    // Self-copy needs no test, since the fields are plain numbers.
    if (src != nullptr)
        *this = *src;
}
