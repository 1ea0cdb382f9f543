#include <kelvane/engine/core/kl_rendering_core.h>

klRenderingCore* klRenderingCore::m_pInstance = nullptr;
klRenderingCore* g_pRenderingCore = nullptr;
