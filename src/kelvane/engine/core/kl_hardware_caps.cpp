/*
 * HLSL needs bits 0, 7 and 8 together: capabilities 0x181 give 1, 0x180 give 0.
 */
#include <kelvane/engine/core/kl_hardware_caps.h>

int klHardwareCaps::isHLSLSupported() const
{
    return has(KL_HARDWARE_CAPS_SHADING_LANGUAGE) && has(KL_HARDWARE_CAPS_VERTEX_SHADER)
        && has(KL_HARDWARE_CAPS_PIXEL_SHADER);
}
