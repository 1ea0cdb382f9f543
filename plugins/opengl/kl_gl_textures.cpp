#include "kl_rendering_core_opengl.h"

// pending
void klRenderingCoreOpenGL::_loadTexture(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_loadTexture2D(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_loadCompressedTexture2D(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_loadTextureCubeMap(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_loadCompressedTextureCubeMap(klTextureContext* texture) { }

// pending
int klRenderingCoreOpenGL::_isTextureResident(klTextureContext* texture)
{
    return 0;
}

// pending
void klRenderingCoreOpenGL::_unloadTexture(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_setTextureAddressingMode(klTextureContext* texture, int mode) { }

// pending
void klRenderingCoreOpenGL::_renderToTexture(klTextureContext* texture, int unit) { }

// pending
void klRenderingCoreOpenGL::_bindAndLoadTexture(klTextureContext* texture, int unit) { }

// pending
void klRenderingCoreOpenGL::_bindTexture(klTextureContext* texture, int unit) { }

// pending
void klRenderingCoreOpenGL::_setTextureCoordsGenMode(klTextureContext* texture, int mode) { }

// pending
void klRenderingCoreOpenGL::_setTextureCubeMapAddressingMode(klTextureContext* texture, int mode) { }

// pending
void klRenderingCoreOpenGL::_setTextureCubeMapFilteringMode(klTextureContext* texture, int mode) { }

// pending
void klRenderingCoreOpenGL::_setTextureFilteringAnisotropicValue(klTextureContext* texture, int value) { }

// pending
void klRenderingCoreOpenGL::_setTextureFilteringMode(klTextureContext* texture, int mode) { }

// pending
void klRenderingCoreOpenGL::_setTextureFunction(klTextureContext* texture, int function) { }

// pending
void klRenderingCoreOpenGL::_updateTexture(klTextureContext* texture, int unit) { }

// pending
void klRenderingCoreOpenGL::_initMultiTexturing() { }

// pending
int klRenderingCoreOpenGL::_isMultitexturingSupportEnabled()
{
    return 0;
}

// pending
void klRenderingCoreOpenGL::_resetTexturingUnits() { }

// pending
int klRenderingCoreOpenGL::_generateNormalisationCubeMap(int size)
{
    return 0;
}

// pending
int klRenderingCoreOpenGL::_initTextureNormalisationCubeMap(klTextureContext* texture, int size)
{
    return 0;
}

// pending
void klRenderingCoreOpenGL::_activeTextureUnit(std::int32_t unit) { }

// pending
void klRenderingCoreOpenGL::_enableTex2D(std::int32_t unit) { }

// pending
void klRenderingCoreOpenGL::_disableTex2D(std::int32_t unit) { }

// pending
void klRenderingCoreOpenGL::_enableTexCubeMap(std::int32_t unit) { }

// pending
void klRenderingCoreOpenGL::_disableTexCubeMap(std::int32_t unit) { }

// pending
void klRenderingCoreOpenGL::_tex2DBind(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_tex2DUpdate(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_tex2DAddressingMode(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_tex2DFilteringMode(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_texCubeMapBind(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_texCubeMapUpdate(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_texCubeMapAddressingMode(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_texCubeMapFilteringMode(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_texFilteringAnisotropicValue(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_texFunction(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_texGenMode(klTextureContext* texture) { }

// pending
void klRenderingCoreOpenGL::_texMatrix(klTextureContext* texture) { }

// pending
std::uint32_t klRenderingCoreOpenGL::_getTextureMemoryOccupation()
{
    return 0;
}

// pending
std::uint32_t klRenderingCoreOpenGL::_getTextureMemorySize(klTextureContext* texture)
{
    return 0;
}

// pending
std::uint32_t klRenderingCoreOpenGL::_getCompressedTextureRawData(
    klTextureContext* texture, unsigned char* pixels, int level, int face)
{
    return 0;
}

// pending
void klGLTextures::bindTextureWords(klGLStateCache& state, const std::uint32_t* words) { }
