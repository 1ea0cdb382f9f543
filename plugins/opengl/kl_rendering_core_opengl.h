#pragma once

#include "kl_gl_contexts.h"
#include "kl_gl_meshes.h"
#include "kl_gl_programs.h"
#include "kl_gl_state.h"
#include "kl_gl_textures.h"

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/plugin/kl_plugin_without_params.h>

/// The OpenGL rendering core: the kernel's every drawing, state, texture, mesh, program and
/// window-context call, on OpenGL's compatibility profile through EGL. Each concern keeps its
/// own record (contexts, state, textures, meshes, programs) and its own source file; the core
/// only routes the interface's operations to them.
///
/// All contexts it makes share one list of textures, buffers and programs, so a texture loaded
/// while one window is current draws in every other.
class klRenderingCoreOpenGL : public klPluginWithoutParams<klRenderingCore> {
public:
    klRenderingCoreOpenGL();
    ~klRenderingCoreOpenGL() override;

    /// 1 when OpenGL can be used here (a display for EGL, a context of the compatibility
    /// profile and the extensions the kernel relies on); otherwise 0, with the reason logged.
    int startup() override;
    int shutdown() override;

#define KL_DECLARE_OPENGL_OPERATION(result, name, parameters, arguments, nullAnswer)                         \
    result name parameters override;
    KL_RENDERING_CORE_OPERATIONS(KL_DECLARE_OPENGL_OPERATION)
#undef KL_DECLARE_OPENGL_OPERATION

private:
    klGLContexts m_contexts;
    klGLStateCache m_state;
    klGLTextures m_textures;
    klGLMeshes m_meshes;
    klGLPrograms m_programs;
};
