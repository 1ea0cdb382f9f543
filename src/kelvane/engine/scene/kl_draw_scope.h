#pragma once

#include <kelvane/kl_api.h>

#include <cstdint>

class klObject;
class klRenderingCore;
class klShader;
class klShaderProgramObject;

/// Where the model-view matrix of a draw comes from.
enum class klDrawMatrices {
    /// The current view matrix made active, then the object's absolute transform (as the
    /// engine's update pass last computed it) multiplied onto it.
    OBJECT,
    /// Left as the caller set it before opening the scope (billboards, screen-space draws).
    CALLER,
};

/// Whether the draw runs the GPU program of the shader's first material.
enum class klDrawProgram {
    /// Begun after the shader's render state is applied and ended before it is undone, when the
    /// first material has one.
    FIRST_MATERIAL,
    /// No program is begun or ended.
    NONE,
};

/// The texture-context word that names the texture of unit `unit` (0 to 7) of the first
/// material of `shader`, for the first vertex of a single triangle or quad: the texture's id, 0
/// where the unit has no texture or `shader` is NULL.
KL_API std::uint32_t klTextureWordOf(const klShader* shader, int unit);

/// The draw protocol every drawable object follows, held for the length of one draw: on
/// opening, the matrices, the shader's `_preRendering(NULL, NULL)` and `begin()` of the GPU
/// program; on leaving the scope, `end()` of that program and `_postRendering(NULL, NULL)`.
///
/// Without a current rendering core the scope does nothing at all and tests false: the caller
/// then skips its draw calls. An object without a shader draws with the matrices only. The
/// object must outlive the scope. Host thread only.
class KL_API klDrawScope {
public:
    explicit klDrawScope(klObject& object, klDrawMatrices matrices = klDrawMatrices::OBJECT,
        klDrawProgram program = klDrawProgram::FIRST_MATERIAL);
    ~klDrawScope();
    klDrawScope(const klDrawScope&) = delete;
    klDrawScope& operator=(const klDrawScope&) = delete;

    /// True when a rendering core takes the draw.
    explicit operator bool() const { return m_core != nullptr; }
    /// The core to draw through; only while the scope tests true.
    klRenderingCore& core() const { return *m_core; }
    /// The object's shader; NULL when it has none or no core draws.
    klShader* shader() const { return m_shader; }
    /// `klTextureWordOf` the scope's shader: 0 for every unit when no shader draws.
    std::uint32_t textureWord(int unit) const { return klTextureWordOf(m_shader, unit); }

private:
    klRenderingCore* m_core = nullptr;
    klShader* m_shader = nullptr;
    klShaderProgramObject* m_program = nullptr;
};
