/*
 * Completes the record's defaults and copies it whole.
 */
#include <kelvane/engine/core/kl_rendering_core_context.h>

klRenderingCoreContext::klRenderingCoreContext()
    : m_words1To128 {}
{
    // The array starts at word 1, so word 7 is element 6.
    m_words1To128[2 - 1] = 1;
    m_words1To128[3 - 1] = 1;
    m_words1To128[7 - 1] = 1;
    m_viewport181To186.set(0, 0, 0, 0, 0.0f, 1.0f);
}

void klRenderingCoreContext::copy(klRenderingCoreContext* dst) const
{
    if (dst != nullptr)
        *dst = *this;
}
