/*
 * Sets up the fixed-function texture units for drawing. useOnUnit is the full path: it has
 * bindAndLoad put the texture on the unit, enables its one target, makes the unit active, then
 * sends function, coordinate generation and matrix in turn; a texture that cannot be loaded turns
 * the unit off. The apply functions run one of those last three steps on the selected unit.
 * Function, generation modes and planes are compared with m_units before they are sent, so
 * followState has to run before that memory is read.
 */
#include "kl_gl_textures.h"

#include <kelvane/math/kl_matrix4.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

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
    // A code outside the three generating modes becomes none: 3 gives 0, so setMatrix has a single
    // value to test for.
    return generatesCoordinates(texture.m_texCoordGenMode) ? texture.m_texCoordGenMode : KL_GL_TEXGEN_NONE;
}

int functionOf(const klTextureContext& texture)
{
    const int function = texture.m_textureFunction;
    // An unknown code such as 7 or -1 becomes modulate, so the result lies in 0 to 6 and cannot
    // equal the -1 that marks a unit's function as unknown. The first call after forgetUnits
    // therefore reaches the driver.
    return function >= KL_GL_FUNCTION_MODULATE && function <= KL_GL_FUNCTION_DOT3_RGBA
        ? function
        : KL_GL_FUNCTION_MODULATE;
}

constexpr GLenum kCoordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
constexpr GLenum kGenSwitches[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};

void setGenSwitches(klGLStateCache& state, int unit, int count)
{
    // The first `count` of S, T, R and Q go on and the rest off: 3 leaves Q off, 0 ends
    // generation. The modes and planes already given stay in the driver.
    for (int c = 0; c < 4; ++c)
        state.setUnitCapability(unit, kGenSwitches[c], c < count);
}

// A combiner stage: the texel against the previous stage, with `mode` for colour and alpha.
void setCombiner(GLenum rgbMode, GLenum alphaMode)
{
    // GL computes 4 times the sum of (a - 0.5)(b - 0.5) over R, G and B: texel and previous colour
    // both (1, 0.5, 0.5) give 4 x 0.25 = 1. An alpha mode of GL_REPLACE reads source 0 alone, the
    // texel's alpha; with GL_DOT3_RGBA the dot product fills alpha too and the alpha mode has no
    // effect.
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

bool klGLTextures::samePlanes(const Unit& known, const klTextureContext& texture)
{
    return std::memcmp(known.planes, texture.m_texGenPlanes, sizeof known.planes) == 0;
}

klGLTextures::Unit& klGLTextures::unitState(int unit)
{
    return m_units[unit];
}

void klGLTextures::forgetUnits()
{
    for (Unit& unit : m_units)
        unit = Unit {};
}

void klGLTextures::followState(const klGLStateCache& state)
{
    if (state.generation() == m_unitsGeneration)
        return;
    // Resetting all units at once lets a single generation number stand for the whole array.
    forgetUnits();
    m_unitsGeneration = state.generation();
}

void klGLTextures::setTarget(klGLStateCache& state, int unit, GLenum target)
{
    followState(state);
    // Only one target may be on: with both, the cube map would win over the 2D texture.
    state.setUnitCapability(unit, GL_TEXTURE_2D, target == GL_TEXTURE_2D);
    state.setUnitCapability(unit, GL_TEXTURE_CUBE_MAP, target == GL_TEXTURE_CUBE_MAP);
}

void klGLTextures::setFunction(klGLStateCache& state, int unit, const klTextureContext& texture)
{
    followState(state);
    Unit& known = unitState(unit);
    const int function = functionOf(texture);
    // The four components are read through the address of the first, so they have to lie in memory
    // as four consecutive floats.
    const float* color = &texture.m_envColor.r;
    const bool usesColor = function == KL_GL_FUNCTION_BLEND;
    // The colour counts only for blend. Changed under another function, it sends nothing now and
    // goes out when blend is next chosen, because the function then differs.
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

void klGLTextures::setTexGen(klGLStateCache& state, int unit, const klTextureContext& texture)
{
    // m_units is read here without a call to followState, so the callers have to make it first:
    // useOnUnit through setTarget, applyOnSelectedUnit directly.
    Unit& known = unitState(unit);
    const int mode = texGenOf(texture);
    state.activeTexture(unit);
    if (mode == KL_GL_TEXGEN_REFLECTION) {
        // A cube map is looked up with S, T and R, and GL accepts no reflection mode for Q, hence
        // three coordinates.
        if (known.texGen != mode)
            for (int c = 0; c < 3; ++c)
                glTexGeni(kCoordinates[c], GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
        setGenSwitches(state, unit, 3);
    } else if (mode == KL_GL_TEXGEN_OBJECT_LINEAR) {
        // Both plane modes share known.planes, while GL stores object and eye planes apart, so a
        // change of mode resends the planes even when their numbers are equal.
        if (known.texGen != mode || !samePlanes(known, texture)) {
            for (int c = 0; c < 4; ++c) {
                glTexGeni(kCoordinates[c], GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
                glTexGenfv(kCoordinates[c], GL_OBJECT_PLANE, texture.m_texGenPlanes[c]);
            }
            std::memcpy(known.planes, texture.m_texGenPlanes, sizeof known.planes);
        }
        setGenSwitches(state, unit, 4);
    } else if (mode == KL_GL_TEXGEN_WORLD_PLANES) {
        // The view is compared as well: GL stores these planes in eye space, so after a camera
        // move the same numbers have to be given again.
        if (known.texGen != mode || !samePlanes(known, texture) || known.planesView != state.m_view) {
            // Eye planes are taken through the inverse of the model-view matrix in force when
            // they are given; given under the view alone, they hold in world space for every
            // object.
            const klMatrix4 modelView = state.m_modelView;
            state.loadMatrix(GL_MODELVIEW, state.m_view);
            state.activeTexture(unit);
            for (int c = 0; c < 4; ++c) {
                glTexGeni(kCoordinates[c], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
                glTexGenfv(kCoordinates[c], GL_EYE_PLANE, texture.m_texGenPlanes[c]);
            }
            // Puts back the object's matrix from the copy taken before the view was loaded;
            // otherwise the next vertices would be placed by the view alone.
            state.loadMatrix(GL_MODELVIEW, modelView);
            std::memcpy(known.planes, texture.m_texGenPlanes, sizeof known.planes);
            known.planesView = state.m_view;
        }
        setGenSwitches(state, unit, 4);
    } else {
        setGenSwitches(state, unit, 0);
    }
    known.texGen = mode;
}

void klGLTextures::setMatrix(klGLStateCache& state, int unit, const klTextureContext& texture)
{
    const int mode = texGenOf(texture);
    // Generated coordinates take the context's matrix even with m_useTextureMatrix at 0. In the
    // remaining case a default matrix is loaded, so that the previous texture's matrix does not
    // carry over.
    const bool use = texture.m_useTextureMatrix == 1 || mode != KL_GL_TEXGEN_NONE;
    klMatrix4 matrix = use ? texture.m_textureMatrix : klMatrix4();
    if (mode == KL_GL_TEXGEN_REFLECTION) {
        // Reflection vectors come in eye space, while cube faces are laid out along the world's
        // axes: the view's rotation is undone, so that a reflection stays put as the camera turns.
        klMatrix4 unrotate = state.m_view;
        // The transpose of a rotation is its inverse, provided the view holds no scale. A
        // translation left in would be moved into the last row and alter Q.
        unrotate.m[12] = unrotate.m[13] = unrotate.m[14] = 0.0f;
        unrotate.transpose();
        matrix *= unrotate;
    }
    state.loadTextureMatrix(unit, matrix);
}

void klGLTextures::useOnUnit(klGLStateCache& state, int unit, klTextureContext* texture)
{
    if (!unitInRange(unit))
        return;
    // Loading comes before enabling, so a unit is not left drawing with a texture that has no
    // image.
    if (texture == nullptr || bindAndLoad(state, unit, texture) == 0) {
        switchOffUnit(state, unit);
        return;
    }
    const GLenum target = targetOf(*texture);
    // The other target unbound, so that whoever reads the unit's bindings finds one texture.
    state.bindTexture(unit, target == GL_TEXTURE_2D ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 0);
    setTarget(state, unit, target);
    state.m_states.m_switches[KL_RENDER_STATE_TEXTURE_UNIT_0 + unit] = 1;
    // glTexEnv acts on the active unit and setFunction does not select one itself, so this has to
    // come first.
    state.activeTexture(unit);
    setFunction(state, unit, *texture);
    setTexGen(state, unit, *texture);
    setMatrix(state, unit, *texture);
}

void klGLTextures::switchOffUnit(klGLStateCache& state, int unit)
{
    if (!unitInRange(unit))
        return;
    // Target 0 matches neither 2D nor cube map, so both go off. The remembered function and modes
    // stay true, because GL keeps them while a unit is off; a later useOnUnit need not send them
    // again.
    setTarget(state, unit, 0);
    setGenSwitches(state, unit, 0);
    state.m_states.m_switches[KL_RENDER_STATE_TEXTURE_UNIT_0 + unit] = 0;
}

void klGLTextures::switchOffUnits(klGLStateCache& state)
{
    for (int unit = 0; unit < kUnits; ++unit)
        switchOffUnit(state, unit);
    state.activeTexture(0);
}

void klGLTextures::bindTextureWords(klGLStateCache& state, const std::uint32_t* words)
{
    // Once one word is set, the zeros count too: 5 followed by seven zeros puts texture 5 on unit
    // 0 and switches units 1 to 7 off.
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

bool klGLTextures::selectUnit(int unit)
{
    // m_selectedUnit later indexes m_units with no further check, so a number outside the range
    // must not be stored.
    if (!unitInRange(unit))
        return false;
    m_selectedUnit = unit;
    return true;
}

void klGLTextures::enableTarget(klGLStateCache& state, int unit, GLenum target)
{
    if (unitInRange(unit))
        setTarget(state, unit, target);
}

void klGLTextures::disableTarget(klGLStateCache& state, int unit, GLenum target)
{
    // Only the named target goes off; the other keeps its state, unlike in setTarget.
    if (unitInRange(unit))
        state.setUnitCapability(unit, target, false);
}

void klGLTextures::applyOnSelectedUnit(klGLStateCache& state, const klTextureContext* texture, UnitStep step)
{
    if (texture == nullptr)
        return;
    // Outdated unit memory is dropped and the unit selected before the step runs, since the steps
    // rely on both.
    followState(state);
    state.activeTexture(m_selectedUnit);
    (this->*step)(state, m_selectedUnit, *texture);
}

void klGLTextures::applyUnitFunction(klGLStateCache& state, const klTextureContext* texture)
{
    applyOnSelectedUnit(state, texture, &klGLTextures::setFunction);
}

void klGLTextures::applyUnitTexGen(klGLStateCache& state, const klTextureContext* texture)
{
    applyOnSelectedUnit(state, texture, &klGLTextures::setTexGen);
}

void klGLTextures::applyUnitMatrix(klGLStateCache& state, const klTextureContext* texture)
{
    applyOnSelectedUnit(state, texture, &klGLTextures::setMatrix);
}

void klGLTextures::initMultiTexturing(klGLStateCache& state)
{
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    m_multiTexturing = units > 1;
    m_multiTexturingKnown = true;
    forgetUnits();
    switchOffUnits(state);
}
