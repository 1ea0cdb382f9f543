#pragma once

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/render/material/kl_shader.h>

#include <optional>

/// Gives a shader's own render state back, at the end of its scope, as it was at the start:
/// for a draw that changes it (a transparent material's blending, a pass's culling). A whole
/// copy, not the state's one-level push, so that a state the host or an engine pass pushed stays
/// pushed. With `keep` false it does nothing and copies nothing.
class klKeptRenderState {
public:
    explicit klKeptRenderState(klShader& shader, bool keep = true)
    {
        if (keep)
            m_saved.emplace(shader, *shader.getRenderState());
    }
    ~klKeptRenderState()
    {
        if (m_saved)
            *m_saved->shader.getRenderState() = m_saved->state;
    }
    klKeptRenderState(const klKeptRenderState&) = delete;
    klKeptRenderState& operator=(const klKeptRenderState&) = delete;

private:
    struct Saved {
        Saved(klShader& s, const klRenderState& r)
            : shader(s)
            , state(r)
        {
        }
        klShader& shader;
        klRenderState state;
    };
    std::optional<Saved> m_saved;
};
