#pragma once

#include <kelvane/kl_api.h>

#include <cstdint>

/// Bit numbers of `klHardwareCaps::m_capabilities`.
enum KL_HARDWARE_CAPS : int {
    /// A high-level shading language; with vertex and pixel shaders it makes HLSL support.
    KL_HARDWARE_CAPS_SHADING_LANGUAGE = 0,
    KL_HARDWARE_CAPS_DOT3_BUMP_MAPPING = 1,
    KL_HARDWARE_CAPS_CUBE_MAPPING = 2,
    KL_HARDWARE_CAPS_VERTEX_BUFFER = 3,
    KL_HARDWARE_CAPS_TWO_SIDED_STENCIL = 4,
    KL_HARDWARE_CAPS_DEPTH_CLAMP = 5,
    KL_HARDWARE_CAPS_POINT_SPRITE = 6,
    KL_HARDWARE_CAPS_VERTEX_SHADER = 7,
    KL_HARDWARE_CAPS_PIXEL_SHADER = 8,
    KL_HARDWARE_CAPS_FRAME_BUFFER_OBJECT = 9,
    KL_HARDWARE_CAPS_PIXEL_BUFFER_OBJECT = 10,
    KL_HARDWARE_CAPS_TEXTURE_COMPRESSION = 11,
    KL_HARDWARE_CAPS_TEXTURE_COMPRESSION_S3TC = 12,
};

/// What the graphics hardware offers. The rendering core fills its own record and returns it
/// from `_getHardwareCaps`; the kernel only reads it. 28 bytes of 32-bit fields.
class KL_API klHardwareCaps {
public:
    /// No capability bit, anisotropy 1.0, one light, 512 texels, one texturing unit.
    klHardwareCaps() = default;

    /// Each is 1 when its bit of `m_capabilities` is set, else 0.
    int isDOT3BumpMappingSupported() const { return has(KL_HARDWARE_CAPS_DOT3_BUMP_MAPPING); }
    int isTextureCubeMappingSupported() const { return has(KL_HARDWARE_CAPS_CUBE_MAPPING); }
    int isVertexBufferSupported() const { return has(KL_HARDWARE_CAPS_VERTEX_BUFFER); }
    int isTwoSidedStencilSupported() const { return has(KL_HARDWARE_CAPS_TWO_SIDED_STENCIL); }
    int isDepthClampSupported() const { return has(KL_HARDWARE_CAPS_DEPTH_CLAMP); }
    int isPointSpriteSupported() const { return has(KL_HARDWARE_CAPS_POINT_SPRITE); }
    int isVertexShaderSupported() const { return has(KL_HARDWARE_CAPS_VERTEX_SHADER); }
    int isPixelShaderSupported() const { return has(KL_HARDWARE_CAPS_PIXEL_SHADER); }
    int isFrameBufferObjectSupported() const { return has(KL_HARDWARE_CAPS_FRAME_BUFFER_OBJECT); }
    int isPixelBufferObjectSupported() const { return has(KL_HARDWARE_CAPS_PIXEL_BUFFER_OBJECT); }
    int isTextureCompressionSupported() const { return has(KL_HARDWARE_CAPS_TEXTURE_COMPRESSION); }
    int isTextureCompressionS3TCSupported() const { return has(KL_HARDWARE_CAPS_TEXTURE_COMPRESSION_S3TC); }
    /// 1 only with the shading-language, vertex-shader and pixel-shader bits all set.
    int isHLSLSupported() const;

    float getAnisotropicTextureFilteringMaxValue() const { return m_maxAnisotropy; }
    int getMaxNumberOfDynamicLights() const { return m_maxDynamicLights; }
    int getMaxTextureSize() const { return m_maxTextureSize; }
    int getMaxNumberOfTexturingUnits() const { return m_maxTexturingUnits; }
    int getMaxIndices() const { return m_maxIndices; }

    /// Bit n is KL_HARDWARE_CAPS n.
    std::uint32_t m_capabilities = 0;
    float m_maxAnisotropy = 1.0f;
    int m_maxDynamicLights = 1;
    /// Texels along a side.
    int m_maxTextureSize = 512;
    int m_maxTexturingUnits = 1;
    std::int32_t m_reserved = 0;
    int m_maxIndices = 0;

private:
    int has(KL_HARDWARE_CAPS bit) const { return static_cast<int>((m_capabilities >> bit) & 1u); }
};

// The record's layout, as the rendering core fills it.
KL_FIELD_AT(klHardwareCaps, m_capabilities, 0, 0);
KL_FIELD_AT(klHardwareCaps, m_maxAnisotropy, 4, 4);
KL_FIELD_AT(klHardwareCaps, m_maxDynamicLights, 8, 8);
KL_FIELD_AT(klHardwareCaps, m_maxTextureSize, 12, 12);
KL_FIELD_AT(klHardwareCaps, m_maxTexturingUnits, 16, 16);
KL_FIELD_AT(klHardwareCaps, m_reserved, 20, 20);
KL_FIELD_AT(klHardwareCaps, m_maxIndices, 24, 24);
static_assert(sizeof(klHardwareCaps) == 28, "seven 32-bit fields");
