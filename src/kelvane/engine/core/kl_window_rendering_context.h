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

// The record's layout, as the rendering core reads it.
KL_FIELD_AT(klWindowRenderingContext, m_engineOwned, 0, 0);
KL_FIELD_AT(klWindowRenderingContext, m_coreHandles, 4, 4);
KL_FIELD_AT(klWindowRenderingContext, m_window, 24, 24);
KL_FIELD_AT(klWindowRenderingContext, m_reserved0, 28, 32);
KL_FIELD_AT(klWindowRenderingContext, m_renderingCoreType, 32, 36);
KL_FIELD_AT(klWindowRenderingContext, m_id, 36, 40);
KL_FIELD_AT(klWindowRenderingContext, m_coreArea, 40, 44);
KL_FIELD_AT(klWindowRenderingContext, m_width, 296, 300);
KL_FIELD_AT(klWindowRenderingContext, m_height, 300, 304);
KL_FIELD_AT(klWindowRenderingContext, m_colorBits, 304, 308);
KL_FIELD_AT(klWindowRenderingContext, m_depthBits, 308, 312);
KL_FIELD_AT(klWindowRenderingContext, m_stencilBits, 312, 316);
KL_FIELD_AT(klWindowRenderingContext, m_reserved1, 316, 320);
KL_FIELD_AT(klWindowRenderingContext, m_refreshRate, 324, 328);
KL_FIELD_AT(klWindowRenderingContext, m_reserved2, 328, 332);
KL_FIELD_AT(klWindowRenderingContext, m_reserved3, 332, 336);
KL_FIELD_AT(klWindowRenderingContext, m_reserved4, 336, 340);
static_assert(sizeof(klWindowRenderingContext) == (sizeof(void*) == 4 ? 344 : 352),
    "the record ends after its last field");
