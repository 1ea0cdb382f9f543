/*
 * Opens an object's draw in the constructor and closes it in the destructor. Each member pointer
 * stays NULL until its step is reached, and the destructor tests those pointers, so an opening
 * that returned early is undone just as far as it went. Closing runs in reverse: the program ends
 * before the shader's state is undone.
 */
#include <kelvane/engine/scene/kl_draw_scope.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program.h>
#include <kelvane/render/texture/kl_texture_context.h>

klDrawScope::klDrawScope(klObject& object, klDrawMatrices matrices, klDrawProgram program)
    : m_core(klRenderingCore::getInstance())
{
    if (m_core == nullptr)
        return;
    if (matrices == klDrawMatrices::OBJECT) {
        m_core->_activeCurrentViewMatrix();
        m_core->_setModelMatrix(object.getTripod()->getAbsoluteTransformationMatrix());
    }
    m_shader = object.getShader();
    if (m_shader == nullptr)
        return;
    m_shader->_preRendering(nullptr, nullptr);
    if (program == klDrawProgram::FIRST_MATERIAL)
        m_program = m_shader->getFirstGPUShaderProgramObject();
    // With `NONE`, or a first material without a program, the pointer is still NULL and the
    // destructor skips `end()` as well.
    if (m_program != nullptr)
        m_program->begin();
}

klDrawScope::~klDrawScope()
{
    if (m_program != nullptr)
        m_program->end();
    if (m_shader != nullptr)
        m_shader->_postRendering(nullptr, nullptr);
}

std::uint32_t klTextureWordOf(const klShader* shader, int unit)
{
    if (shader == nullptr)
        return 0;
    const klTextureContext* context = shader->getTextureContextByMaterialIndex(0, unit);
    return context != nullptr ? static_cast<std::uint32_t>(context->m_tid) : 0u;
}
