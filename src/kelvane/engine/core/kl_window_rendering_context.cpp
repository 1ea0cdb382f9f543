/*
 * Numbers each default-constructed window record and copies records whole.
 */
#include <kelvane/engine/core/kl_window_rendering_context.h>

#include <kelvane/kernel/kl_misc.h>

klWindowRenderingContext::klWindowRenderingContext()
    : m_id(klGlobalIdGenerator())
{
}

void klWindowRenderingContext::copy(const klWindowRenderingContext* src)
{
    // Afterwards both records carry the same id and native window pointer.
    if (src != nullptr && src != this)
        *this = *src;
}
