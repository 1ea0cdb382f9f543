/*
 * Keeps a record of render settings in memory and sends it to the rendering core only on apply.
 * Setters change the current record alone, so several changes can be gathered and then applied in
 * one call. A second record holds one saved copy for push and pop. State numbers and texture units
 * are range-checked before they index an array; a bad one is ignored on writing and reads as 0 or
 * null.
 */
#include <kelvane/engine/core/kl_render_state.h>

#include <kelvane/engine/core/kl_rendering_core.h>

#include <cstring>
#include <initializer_list>

namespace {

bool isState(int state)
{
    return state >= 0 && state < KL_RENDER_STATE_COUNT;
}

bool isTextureUnit(std::int32_t unit)
{
    return unit >= 0 && unit < KL_RENDER_STATE_TEXTURE_UNITS;
}

} // namespace

// Takes a plain int, so any number may be asked about; one that belongs to no group gives
// KL_RENDER_STATE_GROUP_NONE. The texture units are matched as a range first, which relies on
// their enum values being consecutive.
KL_RENDER_STATE_GROUP klRenderStateGroupOf(int state)
{
    if (state >= KL_RENDER_STATE_TEXTURE_UNIT_0 && state <= KL_RENDER_STATE_TEXTURE_UNIT_7)
        return KL_RENDER_STATE_GROUP_TEXTURING;
    switch (state) {
    case KL_RENDER_STATE_FACE_CULLING:
    case KL_RENDER_STATE_FACE_ORIENTATION:
        return KL_RENDER_STATE_GROUP_FACE_CULLING;
    case KL_RENDER_STATE_POLYGON_OFFSET:
        return KL_RENDER_STATE_GROUP_POLYGON;
    case KL_RENDER_STATE_LIGHTING:
    case KL_RENDER_STATE_SPECULAR_HALF_VECTOR:
    case KL_RENDER_STATE_TWO_SIDED_LIGHTING:
    case KL_RENDER_STATE_NORMALIZE:
        return KL_RENDER_STATE_GROUP_LIGHTING;
    case KL_RENDER_STATE_TEXTURING:
    case KL_RENDER_STATE_CUBE_MAPPING:
    case KL_RENDER_STATE_TEXTURE_COORDS_GENERATION:
    case KL_RENDER_STATE_TEXTURE_2D:
        return KL_RENDER_STATE_GROUP_TEXTURING;
    case KL_RENDER_STATE_ALPHA_TEST:
        return KL_RENDER_STATE_GROUP_ALPHA_TEST;
    case KL_RENDER_STATE_BLENDING:
        return KL_RENDER_STATE_GROUP_BLENDING;
    case KL_RENDER_STATE_DEPTH_TEST:
    case KL_RENDER_STATE_DEPTH_WRITING:
        return KL_RENDER_STATE_GROUP_DEPTH;
    case KL_RENDER_STATE_STENCIL_TEST:
    case KL_RENDER_STATE_STENCIL_WRITING:
    case KL_RENDER_STATE_TWO_SIDED_STENCIL:
        return KL_RENDER_STATE_GROUP_STENCIL;
    case KL_RENDER_STATE_COLOR_WRITING:
        return KL_RENDER_STATE_GROUP_COLOR_WRITING;
    case KL_RENDER_STATE_FOG:
        return KL_RENDER_STATE_GROUP_FOG;
    case KL_RENDER_STATE_SCISSOR_TEST:
        return KL_RENDER_STATE_GROUP_SCISSOR;
    case KL_RENDER_STATE_ANTIALIASING:
    case KL_RENDER_STATE_VERTICAL_SYNC:
        return KL_RENDER_STATE_GROUP_DISPLAY;
    case KL_RENDER_STATE_DEPTH_CLAMP:
        return KL_RENDER_STATE_GROUP_DEPTH_CLAMP;
    default:
        return KL_RENDER_STATE_GROUP_NONE;
    }
}

// Every state starts at 0 through the empty braces, then the listed ones are switched on.
klRenderStateData::klRenderStateData()
    : m_states {}
{
    m_groupMask.setAll();
    // With this bit clear, apply passes a mask without the stencil group. Enabling a stencil state
    // does not set the bit, since enable writes only m_states; the mask has to be changed
    // separately.
    m_groupMask.clear(KL_RENDER_STATE_GROUP_STENCIL);
    for (const KL_RENDER_STATE on : {KL_RENDER_STATE_FACE_CULLING, KL_RENDER_STATE_FACE_ORIENTATION,
             KL_RENDER_STATE_DEPTH_TEST, KL_RENDER_STATE_TEXTURE_2D, KL_RENDER_STATE_COLOR_WRITING,
             KL_RENDER_STATE_STENCIL_WRITING, KL_RENDER_STATE_DEPTH_WRITING})
        m_states[on] = 1;
}

klRenderState::klRenderState()
{
    init();
}

// Also discards a pending push, so a pop straight after init does nothing.
void klRenderState::init()
{
    m_current = klRenderStateData();
    // The saved record starts as zeros, not as defaults: only `push` gives it meaning.
    std::memset(static_cast<void*>(&m_saved), 0, sizeof m_saved);
    m_pushed = 0;
}

void klRenderState::enable(KL_RENDER_STATE state)
{
    if (isState(state))
        m_current.m_states[state] = 1;
}

void klRenderState::disable(KL_RENDER_STATE state)
{
    if (isState(state))
        m_current.m_states[state] = 0;
}

int klRenderState::isEnabled(KL_RENDER_STATE state) const
{
    return isState(state) ? m_current.m_states[state] : 0;
}

void klRenderState::setPolygonOffset(float factor, float units)
{
    m_current.m_polygonOffsetFactor = factor;
    m_current.m_polygonOffsetUnits = units;
}

void klRenderState::getPolygonOffset(float* factor, float* units) const
{
    if (factor != nullptr)
        *factor = m_current.m_polygonOffsetFactor;
    if (units != nullptr)
        *units = m_current.m_polygonOffsetUnits;
}

void klRenderState::setTexCtx(klTextureContext* context, std::int32_t unit)
{
    if (isTextureUnit(unit))
        m_current.m_textureUnits[unit].m_context = context;
}

klTextureContext* klRenderState::getTexCtx(std::int32_t unit) const
{
    return isTextureUnit(unit) ? m_current.m_textureUnits[unit].m_context : nullptr;
}

void klRenderState::setStencilTestFunc(
    KL_RENDER_STATE_CMP_FUNC_TYPE function, std::uint32_t reference, std::uint32_t mask)
{
    m_current.m_stencilFunction = function;
    m_current.m_stencilReference = reference;
    m_current.m_stencilMask = mask;
}

void klRenderState::setStencilOpType(KL_RENDER_STATE_STENCIL_OP_TYPE fail,
    KL_RENDER_STATE_STENCIL_OP_TYPE depthFail, KL_RENDER_STATE_STENCIL_OP_TYPE pass)
{
    m_current.m_stencilOperations = {fail, depthFail, pass};
}

void klRenderState::setStencilTwoSidesOpType(KL_RENDER_STATE_ACTIVE_FACE_MODE face,
    KL_RENDER_STATE_STENCIL_OP_TYPE fail, KL_RENDER_STATE_STENCIL_OP_TYPE depthFail,
    KL_RENDER_STATE_STENCIL_OP_TYPE pass)
{
    // Any face other than KL_FACE_FRONT selects the back entry, which keeps the index to two
    // values. One call sets one side, so setting both takes two calls.
    const int side = face == KL_FACE_FRONT ? KL_FACE_FRONT : KL_FACE_BACK;
    m_current.m_twoSidedStencilOperations[side] = {fail, depthFail, pass};
}

void klRenderState::copy(const klRenderState* src)
{
    // Only the current record is taken. This object's own saved record and pushed flag stay, so a
    // pop after copy brings back what was pushed here before it.
    if (src != nullptr)
        m_current = src->m_current;
}

void klRenderState::push()
{
    // There is one level of saving, and the first push wins. For example, push with blending at 0,
    // enable blending, push again: the second push is ignored, the next pop returns blending to 0,
    // and a further pop does nothing.
    if (m_pushed)
        return;
    m_saved = m_current;
    m_pushed = 1;
}

void klRenderState::pop()
{
    // Without this check, a pop with no push before it would replace the current record with the
    // zeros that init put in the saved one.
    if (!m_pushed)
        return;
    m_current = m_saved;
    m_pushed = 0;
}

void klRenderState::apply()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    // With no rendering core the call does nothing, and the record is kept for a later apply.
    if (core != nullptr)
        core->_applyRenderingStates(&m_current, m_current.m_groupMask);
}
