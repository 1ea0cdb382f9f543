/*
 * Holds the current and the started core pointers, cleared separately because they may name
 * different cores.
 */
#include <kelvane/engine/core/kl_rendering_core.h>

klRenderingCore* klRenderingCore::m_pInstance = nullptr;
klRenderingCore* g_pRenderingCore = nullptr;

klRenderingCore::~klRenderingCore()
{
    if (m_pInstance == this)
        m_pInstance = nullptr;
    if (g_pRenderingCore == this)
        g_pRenderingCore = nullptr;
}
