#pragma once

#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_matrix4.h>

#include <cstddef>
#include <cstdint>

/// The rendering core's own state, kept per scene and handed back to the core when the scene
/// is drawn. The kernel only sets the defaults and copies the record; what the words mean is
/// the core's. 203 32-bit words, 812 bytes, named here by their word numbers.
class KL_API klRenderingCoreContext {
public:
    /// The defaults word by word; see the fields.
    klRenderingCoreContext();

    /// Copies this record INTO `dst`, unlike the other records' `copy`. NULL: nothing.
    void copy(klRenderingCoreContext* dst) const;

    std::int32_t m_word0 = 10;
    /// Words 1 to 128: all 0 but words 2, 3 and 7, which are 1.
    std::int32_t m_words1To128[128];
    std::int32_t m_word129 = 1;
    std::int32_t m_word130 = 2;
    std::int32_t m_word131 = 0;
    /// Words 132 to 163: two identity matrices.
    klMatrix4 m_matrices132To163[2];
    std::int32_t m_word164 = 0;
    std::int32_t m_words165To172[8] = {};
    /// Words 173 to 176: (1, 1, 1, 1).
    klRGBAFloatColor m_color173To176 {1.0f, 1.0f, 1.0f, 1.0f};
    /// Word 177: an alpha comparison code (3), word 178 its reference (0.5).
    std::int32_t m_alphaTestFunction177 = 3;
    float m_alphaTestReference178 = 0.5f;
    std::int32_t m_word179 = 1;
    std::int32_t m_word180 = 0;
    /// Words 181 to 186: (0, 0, 0, 0, 0.0, 1.0).
    klViewport m_viewport181To186;
    std::int32_t m_word187 = 0;
    std::int32_t m_word188 = 0;
    float m_floats189To190[2] = {1.0f, 1.0f};
    std::int32_t m_word191 = 1;
    std::int32_t m_word192 = 7;
    std::int32_t m_words193To194[2] = {1, 1};
    std::int32_t m_words195To198[4] = {};
    std::int32_t m_words199To201[3] = {1, 1, 1};
    std::int32_t m_word202 = 0;
};

// Each field at four bytes a word, with 32-bit and with 64-bit pointers alike.
KL_FIELD_AT(klRenderingCoreContext, m_word0, 0 * 4, 0 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_words1To128, 1 * 4, 1 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_word129, 129 * 4, 129 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_word130, 130 * 4, 130 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_word131, 131 * 4, 131 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_matrices132To163, 132 * 4, 132 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_word164, 164 * 4, 164 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_words165To172, 165 * 4, 165 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_color173To176, 173 * 4, 173 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_alphaTestFunction177, 177 * 4, 177 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_alphaTestReference178, 178 * 4, 178 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_word179, 179 * 4, 179 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_word180, 180 * 4, 180 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_viewport181To186, 181 * 4, 181 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_word187, 187 * 4, 187 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_word188, 188 * 4, 188 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_floats189To190, 189 * 4, 189 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_word191, 191 * 4, 191 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_word192, 192 * 4, 192 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_words193To194, 193 * 4, 193 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_words195To198, 195 * 4, 195 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_words199To201, 199 * 4, 199 * 4);
KL_FIELD_AT(klRenderingCoreContext, m_word202, 202 * 4, 202 * 4);
static_assert(sizeof(klRenderingCoreContext) == 812, "203 32-bit words");
