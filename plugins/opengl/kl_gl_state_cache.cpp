#include "kl_gl_state.h"

void klGLStateCache::forget()
{
    for (std::uint8_t& known : m_capabilities)
        known = 0;
    m_activeUnit = -1;
    m_bindingsKnown = false;
    m_programKnown = false;
    m_buffersKnown = false;
    ++m_generation;
}

int klGLStateCache::capabilitySlot(GLenum capability)
{
    switch (capability) {
    case GL_DEPTH_TEST:
        return 0;
    case GL_STENCIL_TEST:
        return 1;
    case GL_BLEND:
        return 2;
    case GL_ALPHA_TEST:
        return 3;
    case GL_CULL_FACE:
        return 4;
    case GL_LIGHTING:
        return 5;
    case GL_FOG:
        return 6;
    case GL_SCISSOR_TEST:
        return 7;
    case GL_TEXTURE_2D:
        return 8;
    case GL_TEXTURE_CUBE_MAP:
        return 9;
    case GL_NORMALIZE:
        return 10;
    case GL_COLOR_MATERIAL:
        return 11;
    case GL_DEPTH_CLAMP:
        return 12;
    case GL_POLYGON_OFFSET_FILL:
        return 13;
    case GL_POINT_SPRITE:
        return 14;
    case GL_MULTISAMPLE:
        return 15;
    case GL_LINE_SMOOTH:
        return 16;
    case GL_POINT_SMOOTH:
        return 17;
    case GL_STENCIL_TEST_TWO_SIDE_EXT:
        return 18;
    case GL_VERTEX_PROGRAM_POINT_SIZE:
        return 19;
    default:
        break;
    }
    if (capability >= GL_LIGHT0 && capability < GL_LIGHT0 + 8)
        return 24 + static_cast<int>(capability - GL_LIGHT0);
    if (capability >= GL_CLIP_PLANE0 && capability < GL_CLIP_PLANE0 + 6)
        return 32 + static_cast<int>(capability - GL_CLIP_PLANE0);
    return -1;
}

void klGLStateCache::setCapability(GLenum capability, bool on)
{
    const int slot = capabilitySlot(capability);
    const std::uint8_t wanted = on ? 2 : 1;
    if (slot >= 0 && m_capabilities[slot] == wanted)
        return;
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
    if (slot >= 0)
        m_capabilities[slot] = wanted;
}

void klGLStateCache::activeTexture(int unit)
{
    if (unit == m_activeUnit)
        return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    m_activeUnit = unit;
}

void klGLStateCache::bindTexture(int unit, GLenum target, GLuint texture)
{
    if (!m_bindingsKnown) {
        for (int u = 0; u < kMaxUnits; ++u)
            m_texture2D[u] = m_textureCube[u] = 0xFFFFFFFFu;
        m_bindingsKnown = true;
    }
    GLuint* slot = nullptr;
    if (unit >= 0 && unit < kMaxUnits)
        slot = target == GL_TEXTURE_CUBE_MAP ? &m_textureCube[unit] : &m_texture2D[unit];
    if (slot != nullptr && *slot == texture)
        return;
    activeTexture(unit);
    glBindTexture(target, texture);
    if (slot != nullptr)
        *slot = texture;
}

GLuint klGLStateCache::boundTexture(int unit, GLenum target) const
{
    if (!m_bindingsKnown || unit < 0 || unit >= kMaxUnits)
        return 0;
    const GLuint texture = target == GL_TEXTURE_CUBE_MAP ? m_textureCube[unit] : m_texture2D[unit];
    return texture == 0xFFFFFFFFu ? 0 : texture;
}

void klGLStateCache::useProgram(GLuint program)
{
    if (m_programKnown && program == m_program)
        return;
    glUseProgram(program);
    m_program = program;
    m_programKnown = true;
}

void klGLStateCache::bindBuffer(GLenum target, GLuint buffer)
{
    if (!m_buffersKnown) {
        m_arrayBuffer = m_elementBuffer = 0xFFFFFFFFu;
        m_buffersKnown = true;
    }
    GLuint* slot = target == GL_ARRAY_BUFFER ? &m_arrayBuffer
        : target == GL_ELEMENT_ARRAY_BUFFER  ? &m_elementBuffer
                                             : nullptr;
    if (slot != nullptr && *slot == buffer)
        return;
    glBindBuffer(target, buffer);
    if (slot != nullptr)
        *slot = buffer;
}
