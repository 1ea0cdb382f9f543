#include "kl_rendering_core_opengl.h"

#include <kelvane/render/texture/kl_texture_context.h>

#include <epoxy/egl.h>

// Loading: a texture is uploaded by its type and contents; each form below checks that the
// context is of its kind and otherwise leaves it to the matching one.

void klRenderingCoreOpenGL::_loadTexture(klTextureContext* texture)
{
    if (texture == nullptr)
        return;
    if (texture->m_textureType == KL_TEXTURE_2D)
        _loadTexture2D(texture);
    else if (texture->m_textureType == KL_TEXTURE_NORMALIZATION_CUBE_MAP)
        _initTextureNormalisationCubeMap(texture, texture->m_cubeMapSize);
    else
        _loadTextureCubeMap(texture);
}

void klRenderingCoreOpenGL::_loadTexture2D(klTextureContext* texture)
{
    m_textures.bindAndLoad(m_state, m_textures.m_selectedUnit, texture);
}

void klRenderingCoreOpenGL::_loadCompressedTexture2D(klTextureContext* texture)
{
    m_textures.bindAndLoad(m_state, m_textures.m_selectedUnit, texture);
}

void klRenderingCoreOpenGL::_loadTextureCubeMap(klTextureContext* texture)
{
    m_textures.bindAndLoad(m_state, m_textures.m_selectedUnit, texture);
}

void klRenderingCoreOpenGL::_loadCompressedTextureCubeMap(klTextureContext* texture)
{
    m_textures.bindAndLoad(m_state, m_textures.m_selectedUnit, texture);
}

int klRenderingCoreOpenGL::_isTextureResident(klTextureContext* texture)
{
    return m_textures.isResident(texture);
}

void klRenderingCoreOpenGL::_unloadTexture(klTextureContext* texture)
{
    m_textures.unload(m_state, texture);
}

namespace {

// Stores a parameter in the context, which is what every later bind reads; false for NULL.
template <typename T> bool store(klTextureContext* texture, T klTextureContext::*field, T value)
{
    if (texture == nullptr)
        return false;
    texture->*field = value;
    return true;
}

} // namespace

// Parameters of the driver texture are also sent at once when the core holds it.

void klRenderingCoreOpenGL::_setTextureAddressingMode(klTextureContext* texture, int mode)
{
    if (store(texture, &klTextureContext::m_addressingMode, mode))
        m_textures.syncParameters(m_state, texture);
}

void klRenderingCoreOpenGL::_setTextureCubeMapAddressingMode(klTextureContext* texture, int mode)
{
    _setTextureAddressingMode(texture, mode);
}

void klRenderingCoreOpenGL::_setTextureFilteringMode(klTextureContext* texture, int mode)
{
    if (store(texture, &klTextureContext::m_filteringMode, mode))
        m_textures.syncParameters(m_state, texture);
}

void klRenderingCoreOpenGL::_setTextureCubeMapFilteringMode(klTextureContext* texture, int mode)
{
    _setTextureFilteringMode(texture, mode);
}

void klRenderingCoreOpenGL::_setTextureFilteringAnisotropicValue(klTextureContext* texture, int value)
{
    if (store(texture, &klTextureContext::m_anisotropy, static_cast<float>(value)))
        m_textures.syncParameters(m_state, texture);
}

// Coordinate generation and the function are per unit: they reach the driver when the texture
// is next put on a unit.
void klRenderingCoreOpenGL::_setTextureCoordsGenMode(klTextureContext* texture, int mode)
{
    store(texture, &klTextureContext::m_texCoordGenMode, mode);
}

void klRenderingCoreOpenGL::_setTextureFunction(klTextureContext* texture, int function)
{
    store(texture, &klTextureContext::m_textureFunction, function);
}

void klRenderingCoreOpenGL::_renderToTexture(klTextureContext* texture, int unit)
{
    m_textures.copyFrameBuffer(m_state, unit, texture);
}

void klRenderingCoreOpenGL::_bindAndLoadTexture(klTextureContext* texture, int unit)
{
    m_textures.selectUnit(unit);
    m_textures.bindAndLoad(m_state, unit, texture);
}

// Draws bind a unit's texture through here, so a texture met for the first time is uploaded.
void klRenderingCoreOpenGL::_bindTexture(klTextureContext* texture, int unit)
{
    m_textures.selectUnit(unit);
    m_textures.bindAndLoad(m_state, unit, texture);
}

void klRenderingCoreOpenGL::_updateTexture(klTextureContext* texture, int unit)
{
    m_textures.selectUnit(unit);
    m_textures.reload(m_state, unit, texture);
}

void klRenderingCoreOpenGL::_initMultiTexturing()
{
    m_textures.initMultiTexturing(m_state);
}

int klRenderingCoreOpenGL::_isMultitexturingSupportEnabled()
{
    if (!m_textures.m_multiTexturingKnown && eglGetCurrentContext() != EGL_NO_CONTEXT)
        m_textures.initMultiTexturing(m_state);
    return m_textures.m_multiTexturing ? 1 : 0;
}

void klRenderingCoreOpenGL::_resetTexturingUnits()
{
    m_textures.switchOffUnits(m_state);
}

int klRenderingCoreOpenGL::_generateNormalisationCubeMap(int size)
{
    return static_cast<int>(m_textures.makeNormalisationCubeMap(m_state, nullptr, size));
}

int klRenderingCoreOpenGL::_initTextureNormalisationCubeMap(klTextureContext* texture, int size)
{
    if (texture == nullptr)
        return 0;
    return m_textures.makeNormalisationCubeMap(m_state, texture, size) != 0 ? 1 : 0;
}

// The unit group: the operations without a unit act on the unit last selected.

void klRenderingCoreOpenGL::_activeTextureUnit(std::int32_t unit)
{
    if (m_textures.selectUnit(unit))
        m_state.activeTexture(unit);
}

void klRenderingCoreOpenGL::_enableTex2D(std::int32_t unit)
{
    m_textures.enableTarget(m_state, unit, GL_TEXTURE_2D);
}

void klRenderingCoreOpenGL::_disableTex2D(std::int32_t unit)
{
    m_textures.disableTarget(m_state, unit, GL_TEXTURE_2D);
}

void klRenderingCoreOpenGL::_enableTexCubeMap(std::int32_t unit)
{
    m_textures.enableTarget(m_state, unit, GL_TEXTURE_CUBE_MAP);
}

void klRenderingCoreOpenGL::_disableTexCubeMap(std::int32_t unit)
{
    m_textures.disableTarget(m_state, unit, GL_TEXTURE_CUBE_MAP);
}

void klRenderingCoreOpenGL::_tex2DBind(klTextureContext* texture)
{
    if (texture != nullptr && texture->m_textureType == KL_TEXTURE_2D)
        m_textures.bindAndLoad(m_state, m_textures.m_selectedUnit, texture);
}

void klRenderingCoreOpenGL::_tex2DUpdate(klTextureContext* texture)
{
    if (texture != nullptr && texture->m_textureType == KL_TEXTURE_2D)
        m_textures.reload(m_state, m_textures.m_selectedUnit, texture);
}

void klRenderingCoreOpenGL::_tex2DAddressingMode(klTextureContext* texture)
{
    m_textures.syncParameters(m_state, texture);
}

void klRenderingCoreOpenGL::_tex2DFilteringMode(klTextureContext* texture)
{
    m_textures.syncParameters(m_state, texture);
}

void klRenderingCoreOpenGL::_texCubeMapBind(klTextureContext* texture)
{
    if (texture != nullptr && texture->m_textureType != KL_TEXTURE_2D)
        m_textures.bindAndLoad(m_state, m_textures.m_selectedUnit, texture);
}

void klRenderingCoreOpenGL::_texCubeMapUpdate(klTextureContext* texture)
{
    if (texture != nullptr && texture->m_textureType != KL_TEXTURE_2D)
        m_textures.reload(m_state, m_textures.m_selectedUnit, texture);
}

void klRenderingCoreOpenGL::_texCubeMapAddressingMode(klTextureContext* texture)
{
    m_textures.syncParameters(m_state, texture);
}

void klRenderingCoreOpenGL::_texCubeMapFilteringMode(klTextureContext* texture)
{
    m_textures.syncParameters(m_state, texture);
}

void klRenderingCoreOpenGL::_texFilteringAnisotropicValue(klTextureContext* texture)
{
    m_textures.syncParameters(m_state, texture);
}

void klRenderingCoreOpenGL::_texFunction(klTextureContext* texture)
{
    m_textures.applyUnitFunction(m_state, texture);
}

void klRenderingCoreOpenGL::_texGenMode(klTextureContext* texture)
{
    m_textures.applyUnitTexGen(m_state, texture);
}

void klRenderingCoreOpenGL::_texMatrix(klTextureContext* texture)
{
    m_textures.applyUnitMatrix(m_state, texture);
}

std::uint32_t klRenderingCoreOpenGL::_getTextureMemoryOccupation()
{
    return m_textures.totalBytes();
}

std::uint32_t klRenderingCoreOpenGL::_getTextureMemorySize(klTextureContext* texture)
{
    return m_textures.bytesOf(texture);
}

std::uint32_t klRenderingCoreOpenGL::_getCompressedTextureRawData(
    klTextureContext* texture, unsigned char* pixels, int level, int face)
{
    return m_textures.compressedLevel(m_state, texture, pixels, level, face);
}
