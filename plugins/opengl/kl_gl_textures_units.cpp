#include "kl_gl_textures.h"

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <epoxy/egl.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kUnits = klGLStateCache::kMaxUnits;

bool unitInRange(int unit)
{
    return unit >= 0 && unit < kUnits;
}

GLenum targetOf(const klTextureContext& texture)
{
    return texture.m_textureType == KL_TEXTURE_CUBE_MAP
            || texture.m_textureType == KL_TEXTURE_NORMALIZATION_CUBE_MAP
        ? GL_TEXTURE_CUBE_MAP
        : GL_TEXTURE_2D;
}

bool generatesCoordinates(int mode)
{
    return mode == KL_GL_TEXGEN_REFLECTION || mode == KL_GL_TEXGEN_OBJECT_LINEAR
        || mode == KL_GL_TEXGEN_WORLD_PLANES;
}

int texGenOf(const klTextureContext& texture)
{
    return generatesCoordinates(texture.m_texCoordGenMode) ? texture.m_texCoordGenMode : KL_GL_TEXGEN_NONE;
}

int functionOf(const klTextureContext& texture)
{
    const int function = texture.m_textureFunction;
    return function >= KL_GL_FUNCTION_MODULATE && function <= KL_GL_FUNCTION_DOT3_RGBA
        ? function
        : KL_GL_FUNCTION_MODULATE;
}

constexpr GLenum kCoordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
constexpr GLenum kGenSwitches[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};

void setGenSwitches(int count)
{
    for (int c = 0; c < 4; ++c) {
        if (c < count)
            glEnable(kGenSwitches[c]);
        else
            glDisable(kGenSwitches[c]);
    }
}

// A combiner stage: the texel against the previous stage, with `mode` for colour and alpha.
void setCombiner(GLenum rgbMode, GLenum alphaMode)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, static_cast<GLint>(rgbMode));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, static_cast<GLint>(alphaMode));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

} // namespace

klGLTextures::Unit& klGLTextures::unitState(int unit)
{
    return m_units[unit];
}

void klGLTextures::forgetUnits()
{
    for (Unit& unit : m_units)
        unit.known = false;
}

void klGLTextures::followCurrentContext()
{
    void* current = eglGetCurrentContext();
    if (current == m_unitsContext)
        return;
    forgetUnits();
    m_unitsContext = current;
}

void klGLTextures::setTarget(klGLStateCache& state, int unit, GLenum target)
{
    followCurrentContext();
    Unit& known = unitState(unit);
    if (known.known && known.target == target)
        return;
    state.activeTexture(unit);
    // Only one target may be on: with both, the cube map would win over the 2D texture.
    if (target == GL_TEXTURE_2D) {
        glDisable(GL_TEXTURE_CUBE_MAP);
        glEnable(GL_TEXTURE_2D);
    } else if (target == GL_TEXTURE_CUBE_MAP) {
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_CUBE_MAP);
    } else {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
    if (!known.known) {
        // Nothing else is known of a unit met for the first time: make the rest go through.
        known = Unit {};
        known.known = true;
        known.texGen = -1;
        known.function = -1;
        known.identityMatrix = false;
    }
    known.target = target;
}

void klGLTextures::setFunction(int unit, const klTextureContext& texture)
{
    Unit& known = unitState(unit);
    const int function = functionOf(texture);
    const float* color = &texture.m_envColor.r;
    const bool usesColor = function == KL_GL_FUNCTION_BLEND;
    if (known.function == function
        && (!usesColor || std::memcmp(known.envColor, color, sizeof known.envColor) == 0))
        return;
    switch (function) {
    case KL_GL_FUNCTION_REPLACE:
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        break;
    case KL_GL_FUNCTION_DECAL:
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        break;
    case KL_GL_FUNCTION_BLEND:
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
        std::memcpy(known.envColor, color, sizeof known.envColor);
        break;
    case KL_GL_FUNCTION_ADD:
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
        break;
    case KL_GL_FUNCTION_DOT3_RGB:
        setCombiner(GL_DOT3_RGB, GL_REPLACE);
        break;
    case KL_GL_FUNCTION_DOT3_RGBA:
        setCombiner(GL_DOT3_RGBA, GL_REPLACE);
        break;
    default:
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        break;
    }
    known.function = function;
}

void klGLTextures::setTexGen(int unit, const klTextureContext& texture)
{
    Unit& known = unitState(unit);
    const int mode = texGenOf(texture);
    if (mode == KL_GL_TEXGEN_REFLECTION) {
        if (known.texGen == mode)
            return;
        for (int c = 0; c < 3; ++c)
            glTexGeni(kCoordinates[c], GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
        setGenSwitches(3);
    } else if (mode == KL_GL_TEXGEN_OBJECT_LINEAR) {
        // The planes are the context's and may have changed since: always sent.
        for (int c = 0; c < 4; ++c) {
            glTexGeni(kCoordinates[c], GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
            glTexGenfv(kCoordinates[c], GL_OBJECT_PLANE, texture.m_texGenPlanes[c]);
        }
        setGenSwitches(4);
    } else if (mode == KL_GL_TEXGEN_WORLD_PLANES) {
        // Eye planes are taken through the inverse of the model-view matrix in force when they
        // are given; given under the view alone, they hold in world space for every object.
        klMatrix4 view;
        if (klRenderingCore* core = klRenderingCore::getInstance())
            core->_getViewMatrix(&view);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadMatrixf(view.m);
        for (int c = 0; c < 4; ++c) {
            glTexGeni(kCoordinates[c], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            glTexGenfv(kCoordinates[c], GL_EYE_PLANE, texture.m_texGenPlanes[c]);
        }
        glPopMatrix();
        setGenSwitches(4);
    } else {
        if (known.texGen == mode)
            return;
        setGenSwitches(0);
    }
    known.texGen = mode;
}

void klGLTextures::setMatrix(int unit, const klTextureContext& texture)
{
    Unit& known = unitState(unit);
    const bool use = texture.m_useTextureMatrix == 1 || texGenOf(texture) != KL_GL_TEXGEN_NONE;
    const bool identity = !use || texture.m_textureMatrix == klMatrix4();
    if (identity && known.identityMatrix)
        return;
    glMatrixMode(GL_TEXTURE);
    if (identity)
        glLoadIdentity();
    else
        glLoadMatrixf(texture.m_textureMatrix.m);
    glMatrixMode(GL_MODELVIEW);
    known.identityMatrix = identity;
}

void klGLTextures::useOnUnit(klGLStateCache& state, int unit, klTextureContext* texture)
{
    if (!unitInRange(unit))
        return;
    if (texture == nullptr || bindAndLoad(state, unit, texture) == 0) {
        switchOffUnit(state, unit);
        return;
    }
    setTarget(state, unit, targetOf(*texture));
    state.activeTexture(unit);
    setFunction(unit, *texture);
    setTexGen(unit, *texture);
    setMatrix(unit, *texture);
}

void klGLTextures::switchOffUnit(klGLStateCache& state, int unit)
{
    if (!unitInRange(unit))
        return;
    setTarget(state, unit, 0);
    Unit& known = unitState(unit);
    if (known.texGen != KL_GL_TEXGEN_NONE) {
        state.activeTexture(unit);
        setGenSwitches(0);
        known.texGen = KL_GL_TEXGEN_NONE;
    }
}

void klGLTextures::switchOffUnits(klGLStateCache& state)
{
    for (int unit = 0; unit < kUnits; ++unit)
        switchOffUnit(state, unit);
    state.activeTexture(0);
}

void klGLTextures::bindTextureWords(klGLStateCache& state, const std::uint32_t* words)
{
    if (words == nullptr || std::all_of(words, words + kUnits, [](std::uint32_t word) { return word == 0; }))
        return;
    for (int unit = 0; unit < kUnits; ++unit) {
        const int tid = static_cast<int>(words[unit]);
        klTextureContext* texture = nullptr;
        if (tid != 0) {
            const auto known = m_textures.find(tid);
            texture = known != m_textures.end() ? known->second.context
                                                : klTextureManager::getInstance()->getTextureContext(tid);
        }
        useOnUnit(state, unit, texture);
    }
}

void klGLTextures::enableTarget(klGLStateCache& state, int unit, GLenum target)
{
    if (unitInRange(unit))
        setTarget(state, unit, target);
}

void klGLTextures::disableTarget(klGLStateCache& state, int unit, GLenum target)
{
    if (!unitInRange(unit))
        return;
    const Unit& known = unitState(unit);
    if (!known.known || known.target == target)
        setTarget(state, unit, 0);
}

void klGLTextures::applyUnitFunction(klGLStateCache& state, const klTextureContext* texture)
{
    if (texture == nullptr)
        return;
    followCurrentContext();
    state.activeTexture(m_selectedUnit);
    setFunction(m_selectedUnit, *texture);
}

void klGLTextures::applyUnitTexGen(klGLStateCache& state, const klTextureContext* texture)
{
    if (texture == nullptr)
        return;
    followCurrentContext();
    state.activeTexture(m_selectedUnit);
    setTexGen(m_selectedUnit, *texture);
}

void klGLTextures::applyUnitMatrix(klGLStateCache& state, const klTextureContext* texture)
{
    if (texture == nullptr)
        return;
    followCurrentContext();
    state.activeTexture(m_selectedUnit);
    setMatrix(m_selectedUnit, *texture);
}

void klGLTextures::initMultiTexturing(klGLStateCache& state)
{
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    m_driverUnits = units;
    m_multiTexturing = units > 1;
    m_multiTexturingKnown = true;
    forgetUnits();
    switchOffUnits(state);
}
