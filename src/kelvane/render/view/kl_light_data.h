#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_vector4.h>

/// The record of one light source that the rendering core reads by pointer: 32 four-byte words
/// (128 bytes) in a fixed order. The meaning of the type values, of the second spot angle and of
/// the two core words belongs to the core; the kernel sets them to their defaults and copies
/// them, and never reads the core words back. The two reserved words are never written by the
/// kernel and start at 0. Copy construction and assignment are member-wise.
class KL_API klLightData {
public:
    klVector4 m_position {0.0f, 100.0f, 0.0f, 1.0f};
    klRGBAFloatColor m_diffuse {1.0f, 1.0f, 1.0f, 1.0f};
    klRGBAFloatColor m_ambient {0.2f, 0.2f, 0.2f, 1.0f};
    klRGBAFloatColor m_specular {0.1f, 0.1f, 0.1f, 1.0f};
    int m_type = 1;
    klVector4 m_direction {0.0f, 0.0f, -1.0f, 1.0f};
    float m_range = 10000.0f;
    float m_constantAttenuation = 1.0f;
    float m_linearAttenuation = 0.0f;
    float m_quadraticAttenuation = 0.0f;
    /// Degrees.
    float m_spotInnerAngle = 30.0f;
    /// Degrees.
    float m_secondSpotAngle = 60.0f;
    float m_reserved0 = 0.0f;
    /// Degrees.
    float m_spotCutOff = 180.0f;
    float m_reserved1 = 0.0f;
    int m_coreWord0 = -1;
    int m_coreWord1 = 0;
};

static_assert(sizeof(klLightData) == 128, "the core reads 32 four-byte words");
