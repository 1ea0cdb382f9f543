#pragma once

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/render/material/kl_shader.h>

/// Gives a shader's own render state back, at the end of its scope, as it was at the start:
/// for a draw that changes it (a transparent material's blending, a pass's culling). A whole
/// copy, not the state's one-level push, so that a state the host or an engine pass pushed stays
/// pushed. With `keep` false it does nothing.
class klKeptRenderState {
public:
    explicit klKeptRenderState(klShader& shader, bool keep = true)
        : m_shader(keep ? &shader : nullptr)
    {
        if (m_shader != nullptr)
            m_saved = *m_shader->getRenderState();
    }
    ~klKeptRenderState()
    {
        if (m_shader != nullptr)
            *m_shader->getRenderState() = m_saved;
    }
    klKeptRenderState(const klKeptRenderState&) = delete;
    klKeptRenderState& operator=(const klKeptRenderState&) = delete;

private:
    klShader* m_shader;
    klRenderState m_saved;
};
