#pragma once

#include <kelvane/kl_api.h>

#include <cstddef>
#include <cstdint>

/// One output window: its native handle, size and buffer depths, and room for the rendering
/// core's own handles. The host or the facade fills the public fields; the core reads them
/// field by field, so their order is part of the interface with the core. It holds the native
/// window handle, so it is 344 bytes only where pointers are 32 bits.
class KL_API klWindowRenderingContext {
public:
    /// The defaults of the fields below; the id is the next process-wide id.
    klWindowRenderingContext();

    /// Every field of `src`, its id included, replaces this one's. NULL: nothing.
    void copy(const klWindowRenderingContext* src);

    /// 1 when the facade made the record and frees it.
    int m_engineOwned = 0;
    /// The rendering core's own; the kernel leaves them alone.
    std::uint32_t m_coreHandles[5] = {};
    /// The native window; not owned. NULL for none.
    void* m_window = nullptr;
    std::uint32_t m_reserved0 = 0;
    /// The core type the facade was asked for.
    int m_renderingCoreType = 1;
    int m_id;
    /// The rendering core's own.
    std::uint8_t m_coreArea[256] = {};
    /// Pixels.
    int m_width = 0;
    int m_height = 0;
    int m_colorBits = 32;
    int m_depthBits = 24;
    int m_stencilBits = 8;
    std::int32_t m_reserved1[2] = {};
    /// Hertz.
    int m_refreshRate = 60;
    std::int32_t m_reserved2 = 0;
    std::int32_t m_reserved3 = 1;
    std::int32_t m_reserved4[2] = {};
};

static_assert(offsetof(klWindowRenderingContext, m_window) == 24);
static_assert(offsetof(klWindowRenderingContext, m_coreArea)
    == offsetof(klWindowRenderingContext, m_window) + sizeof(void*) + 12);
static_assert(sizeof(klWindowRenderingContext)
    == (offsetof(klWindowRenderingContext, m_coreArea) + 256 + 48 + alignof(void*) - 1) / alignof(void*)
        * alignof(void*));
static_assert(sizeof(void*) != 4 || sizeof(klWindowRenderingContext) == 344, "the 32-bit layout");
