/*
 * Shadows the OpenGL fixed-pipeline state so that calls repeating what the driver holds are
 * dropped. A request first lands in the kept values (`m_states`, the matrices, the light slots); a
 * send method then turns kernel codes into GL enums and compares them with a `klGLSent` stamped
 * with `m_generation`, and a difference leads to the driver call. Switches have a second, cheaper
 * filter, `m_switchStamp`, which `applyRecord` checks. `forget` moves both counters, and `resend`
 * replays the kept values into the current context. Lights and clip planes depend on the
 * model-view loaded while they are sent, so they load their own first.
 */
#include "kl_gl_state.h"

#include <kelvane/render/material/kl_material.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

GLenum comparisonOf(int code)
{
    // Indexed by the kernel's code, so the order must follow those codes and not GL's numbering:
    // code 2 is GL_LEQUAL here, while GL_NEVER + 2 would be GL_EQUAL. Codes outside 0 to 7 fall
    // back to GL_LESS, a fresh context's depth function.
    static constexpr GLenum kComparisons[]
        = {GL_NEVER, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};
    return code >= 0 && code < 8 ? kComparisons[code] : GL_LESS;
}

GLenum stencilOperationOf(int code)
{
    // The wrapping pair is in the opposite order to the clamping pair: 3 and 4 are increment and
    // decrement, 6 and 7 are decrement and increment with wrap. An unknown code leaves the stencil
    // value alone.
    static constexpr GLenum kOperations[]
        = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_DECR_WRAP, GL_INCR_WRAP};
    return code >= 0 && code < 8 ? kOperations[code] : GL_KEEP;
}

GLenum blendFactorOf(int code)
{
    // Eleven factors, codes 0 to 10. An unknown code becomes GL_ONE, so an unknown source and
    // destination together add the two colours.
    static constexpr GLenum kFactors[] = {GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_DST_ALPHA, GL_DST_COLOR,
        GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_COLOR, GL_SRC_COLOR,
        GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA_SATURATE};
    return code >= 0 && code < 11 ? kFactors[code] : GL_ONE;
}

GLenum cullFaceOf(int mode)
{
    // Modes other than front and front-and-back cull back faces. Whether anything is culled at all
    // is the face culling switch's matter, not the mode's.
    if (mode == KL_FACE_CULLING_FRONT)
        return GL_FRONT;
    return mode == KL_FACE_CULLING_FRONT_AND_BACK ? GL_FRONT_AND_BACK : GL_BACK;
}

GLenum polygonModeOf(int mode)
{
    if (mode == KL_POLYGON_POINTS)
        return GL_POINT;
    return mode == KL_POLYGON_WIREFRAME ? GL_LINE : GL_FILL;
}

std::array<GLenum, 3> stencilOperationsOf(const std::array<int, 3>& codes)
{
    return {stencilOperationOf(codes[0]), stencilOperationOf(codes[1]), stencilOperationOf(codes[2])};
}

// The position in this table is the slot used in `m_unitWanted` and `m_unitSent`. The two texture
// targets must stay first, because slots below `kFirstTargetSlots` are the ones gated by the
// texturing switch.
constexpr GLenum kUnitCapabilityNames[] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S,
    GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
constexpr int kCubeMapSlot = 1;
constexpr int kFirstTargetSlots = 2; // 2D and cube map follow the texturing switch

// The driver's GL capability for each KL_RENDER_STATE switch that is one; 0 for the others.
GLenum capabilityOfSwitch(int state)
{
    switch (state) {
    case KL_RENDER_STATE_LIGHTING:
        return GL_LIGHTING;
    case KL_RENDER_STATE_FACE_CULLING:
        return GL_CULL_FACE;
    case KL_RENDER_STATE_BLENDING:
        return GL_BLEND;
    case KL_RENDER_STATE_DEPTH_TEST:
        return GL_DEPTH_TEST;
    case KL_RENDER_STATE_STENCIL_TEST:
        return GL_STENCIL_TEST;
    case KL_RENDER_STATE_ALPHA_TEST:
        return GL_ALPHA_TEST;
    case KL_RENDER_STATE_SCISSOR_TEST:
        return GL_SCISSOR_TEST;
    case KL_RENDER_STATE_FOG:
        return GL_FOG;
    case KL_RENDER_STATE_ANTIALIASING:
        return GL_MULTISAMPLE;
    case KL_RENDER_STATE_DEPTH_CLAMP:
        return GL_DEPTH_CLAMP;
    case KL_RENDER_STATE_NORMALIZE:
        return GL_NORMALIZE;
    // Switches such as colour writing or polygon offset end here, since one glEnable does not
    // express them; `sendSwitch` handles them case by case.
    default:
        return 0;
    }
}

// Every capability with a slot of its own, for sending them all again.
constexpr GLenum kCachedCapabilities[]
    = {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_LIGHTING, GL_FOG,
        GL_SCISSOR_TEST, GL_NORMALIZE, GL_COLOR_MATERIAL, GL_DEPTH_CLAMP, GL_POLYGON_OFFSET_FILL,
        GL_POINT_SPRITE, GL_MULTISAMPLE, GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_STENCIL_TEST_TWO_SIDE_EXT,
        GL_VERTEX_PROGRAM_POINT_SIZE, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, GL_LIGHT0, GL_LIGHT1,
        GL_LIGHT2, GL_LIGHT3, GL_LIGHT4, GL_LIGHT5, GL_LIGHT6, GL_LIGHT7, GL_CLIP_PLANE0, GL_CLIP_PLANE1,
        GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5};

} // namespace

klGLRenderStates::klGLRenderStates()
{
    // Switches not listed start at 0. Texturing can start on although a fresh context samples
    // nothing: it is a gate over the units' own targets, and those start off.
    for (const KL_RENDER_STATE on : {KL_RENDER_STATE_FACE_ORIENTATION, KL_RENDER_STATE_TEXTURING,
             KL_RENDER_STATE_COLOR_WRITING, KL_RENDER_STATE_STENCIL_WRITING, KL_RENDER_STATE_DEPTH_WRITING})
        m_switches[on] = 1;
}

void klGLStateCache::forget()
{
    // Values stay readable but stop counting as known: one stamped 5 no longer matches generation
    // 6, so its next `change` reports true. The counter starts at 1 and an unsent value's stamp is
    // 0, so nothing is known at first either.
    ++m_generation;
    // Without this, `applyRecord` would go on skipping switches it believes were handled and never
    // reach the generation check.
    ++m_switchStamp;
}

// --- Switches -----------------------------------------------------------------------------------

int klGLStateCache::capabilitySlot(GLenum capability)
{
    // Each slot is an index into the 48 entries of `m_capabilities`, so a new one must be unused
    // and below 48; the highest in use is 37, the sixth clip plane. A capability without a slot
    // gets -1 and is sent on every call.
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
    case GL_POLYGON_OFFSET_LINE:
        return 20;
    case GL_POLYGON_OFFSET_POINT:
        return 21;
    default:
        break;
    }
    // GL numbers its lights consecutively, so GL_LIGHT3 gives slot 24 + 3 = 27.
    if (capability >= GL_LIGHT0 && capability < GL_LIGHT0 + 8)
        return 24 + static_cast<int>(capability - GL_LIGHT0);
    // Clip planes follow the lights' block of 24 to 31: GL_CLIP_PLANE5 gives 32 + 5 = 37.
    if (capability >= GL_CLIP_PLANE0 && capability < GL_CLIP_PLANE0 + 6)
        return 32 + static_cast<int>(capability - GL_CLIP_PLANE0);
    return -1;
}

int klGLStateCache::unitCapabilitySlot(GLenum capability)
{
    for (int slot = 0; slot < kUnitCapabilities; ++slot)
        if (kUnitCapabilityNames[slot] == capability)
            return slot;
    // `setCapability` reads -1 as a capability that belongs to the whole context and not to a
    // texture unit.
    return -1;
}

void klGLStateCache::sendCapability(GLenum capability, int slot, bool on)
{
    // `change` also records the value, so it must be asked exactly once per send. With slot -1
    // there is nothing to compare and the call goes through.
    if (slot >= 0 && !m_capabilities[slot].change(on, m_generation))
        return;
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void klGLStateCache::setCapability(GLenum capability, bool on)
{
    // The capability may be one that a kernel switch stands for. If GL_BLEND is turned off here
    // after the blending switch was sent as on, a record asking for blending again must not be
    // skipped as already handled.
    ++m_switchStamp;
    if (unitCapabilitySlot(capability) >= 0) {
        // GL applies these to the active unit, so the last unit activated through the cache is
        // taken; before any activation that is 0, GL's own default.
        setUnitCapability(m_activeUnit.value(), capability, on);
        return;
    }
    sendCapability(capability, capabilitySlot(capability), on);
}

void klGLStateCache::sendUnitCapability(int unit, int slot)
{
    // What was asked and what is sent can differ. A unit with GL_TEXTURE_2D wanted while texturing
    // is off is sent false, but its wish stays true, so `setTexturing(true)` can restore it
    // without the caller asking again. Coordinate generation is not gated.
    const bool on = m_unitWanted[unit][slot] && (slot >= kFirstTargetSlots || m_texturing);
    if (!m_unitSent[unit][slot].change(on, m_generation))
        return;
    // glEnable acts on the active unit for these names, so the unit is selected first. This
    // happens after the comparison, so an unchanged switch does not move the active unit.
    activeTexture(unit);
    if (on)
        glEnable(kUnitCapabilityNames[slot]);
    else
        glDisable(kUnitCapabilityNames[slot]);
}

bool klGLStateCache::isCapabilityOn(GLenum capability) const
{
    const int slot = capabilitySlot(capability);
    // A value from an earlier generation counts as off. `resend` therefore has to send the
    // capabilities again before it asks here which clip planes are on.
    return slot >= 0 && m_capabilities[slot].known(m_generation) && m_capabilities[slot].value();
}

void klGLStateCache::setUnitCapability(int unit, GLenum capability, bool on)
{
    const int slot = unitCapabilitySlot(capability);
    if (unit < 0 || unit >= kMaxUnits || slot < 0)
        return;
    // The wish is stored before sending because `sendUnitCapability` reads it from there.
    m_unitWanted[unit][slot] = on;
    sendUnitCapability(unit, slot);
}

bool klGLStateCache::unitCapability(int unit, GLenum capability) const
{
    const int slot = unitCapabilitySlot(capability);
    // Answers from the wish, not from the driver: with texturing off, a unit whose 2D target was
    // set still reports true.
    return unit >= 0 && unit < kMaxUnits && slot >= 0 && m_unitWanted[unit][slot];
}

void klGLStateCache::setTexturing(bool on)
{
    // Callers may come here directly or through `sendSwitch`, so the switch value, its stamp and
    // its sent value are all written here. Otherwise a later record could compare against an
    // outdated value.
    m_states.m_switches[KL_RENDER_STATE_TEXTURING] = on ? 1 : 0;
    m_switchSentStamp[KL_RENDER_STATE_TEXTURING] = m_switchStamp;
    m_switchSentValue[KL_RENDER_STATE_TEXTURING] = on ? 1 : 0;
    m_texturing = on;
    // Goes through 8 units with 2 targets each, so in a new generation up to 16 switches are sent;
    // later calls send only the units whose effective state flips. The last unit changed stays
    // active.
    for (int unit = 0; unit < kMaxUnits; ++unit)
        for (int slot = 0; slot < kFirstTargetSlots; ++slot)
            sendUnitCapability(unit, slot);
}

// --- Texture units, bindings, program ---------------------------------------------------------

void klGLStateCache::activeTexture(int unit)
{
    if (!m_activeUnit.change(unit, m_generation))
        return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void klGLStateCache::bindTexture(int unit, GLenum target, GLuint texture)
{
    // GL keeps a separate binding per target on every unit, so cube maps have their own record. A
    // unit outside 0 to 7 has none, and its bind is never skipped.
    klGLSent<GLuint>* slot = nullptr;
    if (unit >= 0 && unit < kMaxUnits)
        slot = target == GL_TEXTURE_CUBE_MAP ? &m_textureCube[unit] : &m_texture2D[unit];
    // Returning here leaves the active unit as it was. Code that goes on to change the bound
    // texture must call `activeTexture` itself and not count on this bind having done it.
    if (slot != nullptr && !slot->change(texture, m_generation))
        return;
    activeTexture(unit);
    glBindTexture(target, texture);
}

GLuint klGLStateCache::boundTexture(int unit, GLenum target) const
{
    if (unit < 0 || unit >= kMaxUnits)
        return 0;
    const klGLSent<GLuint>& slot = target == GL_TEXTURE_CUBE_MAP ? m_textureCube[unit] : m_texture2D[unit];
    // After `forget` this answers 0 until the unit is bound again or `resend` runs. `setSwitch`
    // depends on the answer to choose between the 2D and the cube map target.
    return slot.known(m_generation) ? slot.value() : 0;
}

void klGLStateCache::textureDeleted(GLuint texture)
{
    // GL may hand the deleted name out again for a new texture. If the old name stayed recorded,
    // binding the new texture would look like a repeat and be dropped, leaving the unit with
    // texture 0.
    for (int unit = 0; unit < kMaxUnits; ++unit) {
        if (m_texture2D[unit].value() == texture)
            m_texture2D[unit].change(0, m_generation);
        if (m_textureCube[unit].value() == texture)
            m_textureCube[unit].change(0, m_generation);
    }
}

void klGLStateCache::useProgram(GLuint program)
{
    if (!m_program.change(program, m_generation))
        return;
    glUseProgram(program);
}

void klGLStateCache::bindBuffer(GLenum target, GLuint buffer)
{
    // Vertex and index buffer bindings are tracked; binds to other targets have no record and go
    // straight to the driver.
    klGLSent<GLuint>* slot = target == GL_ARRAY_BUFFER ? &m_arrayBuffer
        : target == GL_ELEMENT_ARRAY_BUFFER            ? &m_elementBuffer
                                                       : nullptr;
    if (slot != nullptr && !slot->change(buffer, m_generation))
        return;
    glBindBuffer(target, buffer);
}

void klGLStateCache::bufferDeleted(GLuint buffer)
{
    // Deleted buffer names can be reused as well, so both records return to 0 to keep the next
    // bind of the same number from being skipped.
    if (m_arrayBuffer.value() == buffer)
        m_arrayBuffer.change(0, m_generation);
    if (m_elementBuffer.value() == buffer)
        m_elementBuffer.change(0, m_generation);
}

// --- Matrices -----------------------------------------------------------------------------------

void klGLStateCache::matrixMode(GLenum mode)
{
    // Loading acts on whichever matrix stack is selected, so each load comes through here first.
    // The mode is cached apart from the matrices, so consecutive loads into one stack select it
    // once.
    if (!m_matrixMode.change(mode, m_generation))
        return;
    glMatrixMode(mode);
}

void klGLStateCache::loadMatrix(GLenum mode, const klMatrix4& matrix)
{
    // Any mode other than GL_PROJECTION is treated as the model-view. `m_view`, `m_modelView` and
    // `m_projection` are not touched, which lets `sendLight` and `sendClipPlane` load another
    // matrix for a moment without losing the kernel's.
    klGLSent<klMatrix4>& loaded = mode == GL_PROJECTION ? m_loadedProjection : m_loadedModelView;
    if (!loaded.change(matrix, m_generation))
        return;
    matrixMode(mode == GL_PROJECTION ? GL_PROJECTION : GL_MODELVIEW);
    // GL reads 16 floats in column-major order, so the array in the matrix has to be laid out that
    // way.
    glLoadMatrixf(matrix.m);
}

void klGLStateCache::loadTextureMatrix(int unit, const klMatrix4& matrix)
{
    if (unit < 0 || unit >= kMaxUnits)
        return;
    // Kept even when nothing is sent, since `textureMatrix` returns a reference to this copy and
    // `resend` loads from it.
    m_textureMatrices[unit] = matrix;
    if (!m_loadedTexture[unit].change(matrix, m_generation))
        return;
    // Each unit has a texture matrix of its own, so both the unit and the matrix mode must be
    // right before loading.
    activeTexture(unit);
    matrixMode(GL_TEXTURE);
    glLoadMatrixf(matrix.m);
}

const klMatrix4& klGLStateCache::textureMatrix(int unit) const
{
    // Static because a reference to it is returned.
    static const klMatrix4 kIdentity;
    return unit >= 0 && unit < kMaxUnits ? m_textureMatrices[unit] : kIdentity;
}

// --- Render states --------------------------------------------------------------------------------

void klGLStateCache::sendSwitch(int state)
{
    if (state < 0 || state >= KL_RENDER_STATE_COUNT)
        return;
    // Looked up once: this runs for every switch of every record applied.
    static const auto kSwitchCapabilities = [] {
        // Entries for switches without a capability stay {0, 0}. The capability being 0 marks
        // them, not the slot, since slot 0 is a real one: the depth test.
        std::array<std::pair<GLenum, int>, KL_RENDER_STATE_COUNT> table {};
        for (int s = 0; s < KL_RENDER_STATE_COUNT; ++s)
            if (const GLenum capability = capabilityOfSwitch(s))
                table[static_cast<std::size_t>(s)] = {capability, capabilitySlot(capability)};
        return table;
    }();
    const bool on = m_states.m_switches[state] != 0;
    // Recorded for every switch, even those that send nothing, so that `applyRecord` can pass over
    // it until the stamp moves or the value differs.
    m_switchSentStamp[state] = m_switchStamp;
    m_switchSentValue[state] = on ? 1 : 0;
    if (const auto& [capability, slot] = kSwitchCapabilities[static_cast<std::size_t>(state)];
        capability != 0) {
        sendCapability(capability, slot, on);
        return;
    }
    switch (state) {
    case KL_RENDER_STATE_FACE_ORIENTATION:
        // On means counter-clockwise faces are front faces, which is GL's default and matches the
        // switch starting at 1.
        if (m_frontFace.change(on ? GL_CCW : GL_CW, m_generation)) {
            glFrontFace(m_frontFace.value());
        }
        break;
    case KL_RENDER_STATE_TEXTURING:
        setTexturing(on);
        break;
    case KL_RENDER_STATE_SPECULAR_HALF_VECTOR:
        if (m_localViewer.change(on, m_generation)) {
            glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, on ? 1 : 0);
        }
        break;
    case KL_RENDER_STATE_TWO_SIDED_LIGHTING:
        if (m_twoSidedLighting.change(on, m_generation)) {
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, on ? 1 : 0);
        }
        break;
    case KL_RENDER_STATE_POLYGON_OFFSET:
        // GL has one offset switch each for filled, line and point polygons. Moving all three
        // keeps the offset working when the polygon mode changes.
        for (const GLenum offset : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
            sendCapability(offset, capabilitySlot(offset), on);
        break;
    case KL_RENDER_STATE_COLOR_WRITING:
        if (m_colorMask.change(on, m_generation)) {
            const GLboolean mask = on ? GL_TRUE : GL_FALSE;
            glColorMask(mask, mask, mask, mask);
        }
        break;
    case KL_RENDER_STATE_DEPTH_WRITING:
        if (m_depthMask.change(on, m_generation)) {
            glDepthMask(on ? GL_TRUE : GL_FALSE);
        }
        break;
    case KL_RENDER_STATE_STENCIL_WRITING:
        // GL has no switch for stencil writing; off is expressed as a write mask of 0.
        sendStencilWriteMask();
        break;
    case KL_RENDER_STATE_TWO_SIDED_STENCIL:
        // The switch decides which set of operations applies to the two faces, so flipping it
        // means working both out again.
        sendStencilOperations();
        break;
    default:
        // Vertical sync is the context's, the texture-unit switches are applied with their
        // contexts, and the texture target and coordinate generation follow each context:
        // these and the unused numbers are only kept.
        break;
    }
}

void klGLStateCache::setSwitch(int state, bool on)
{
    if (state < 0 || state >= KL_RENDER_STATE_COUNT)
        return;
    m_states.m_switches[state] = on ? 1 : 0;
    if (state >= KL_RENDER_STATE_TEXTURE_UNIT_0 && state <= KL_RENDER_STATE_TEXTURE_UNIT_7) {
        const int unit = state - KL_RENDER_STATE_TEXTURE_UNIT_0;
        // The target is chosen from what is bound at this moment, so bind first and switch
        // afterwards. With a cube map bound to unit 2, switching that unit on turns its 2D target
        // off and its cube map target on; binding a 2D texture later does not reverse this by
        // itself.
        const bool cube = boundTexture(unit, GL_TEXTURE_CUBE_MAP) != 0;
        setUnitCapability(unit, GL_TEXTURE_2D, on && !cube);
        setUnitCapability(unit, GL_TEXTURE_CUBE_MAP, on && cube);
        return;
    }
    sendSwitch(state);
}

void klGLStateCache::forceSwitch(int state, bool on)
{
    if (state < 0 || state >= KL_RENDER_STATE_COUNT)
        return;
    if (const GLenum capability = capabilityOfSwitch(state)) {
        const int slot = capabilitySlot(capability);
        // An empty record has stamp 0, which differs from the current generation, so the send that
        // follows reaches the driver even when the value is the same as before.
        if (slot >= 0)
            m_capabilities[slot] = klGLSent<bool> {};
    }
    ++m_switchStamp;
    setSwitch(state, on);
}

int klGLStateCache::isSwitchOn(int state) const
{
    return state >= 0 && state < KL_RENDER_STATE_COUNT && m_states.m_switches[state] != 0 ? 1 : 0;
}

namespace {

// The switches that only `_enable` and `_disable` move.
bool isPassSwitch(int state)
{
    switch (state) {
    case KL_RENDER_STATE_SCISSOR_TEST:
    case KL_RENDER_STATE_FOG:
    case KL_RENDER_STATE_ANTIALIASING:
    case KL_RENDER_STATE_VERTICAL_SYNC:
    case KL_RENDER_STATE_COLOR_WRITING:
    case KL_RENDER_STATE_DEPTH_CLAMP:
        return true;
    default:
        return false;
    }
}

} // namespace

// Works in two stages: the switches of the requested groups first, through the stamp filter, then
// the modes and values of each group, which are copied into `m_states` before their send methods
// read them. Groups that are not requested keep their current state.
void klGLStateCache::applyRecord(const klRenderStateData& record, klBitset32 groups)
{
    // The group each switch is applied with, -1 for those never taken from a record.
    static const auto kAppliedGroups = [] {
        std::array<int, KL_RENDER_STATE_COUNT> table {};
        for (int s = 0; s < KL_RENDER_STATE_COUNT; ++s) {
            const KL_RENDER_STATE_GROUP group = klRenderStateGroupOf(s);
            table[static_cast<std::size_t>(s)]
                = group == KL_RENDER_STATE_GROUP_NONE || isPassSwitch(s) ? -1 : group;
        }
        return table;
    }();
    // The mask is one 32-bit word whose bit g asks for group g.
    std::uint32_t mask = 0;
    // The groups are copied out as raw bits, so the bitset type must be exactly 32 bits wide; the
    // build stops here if it is not.
    static_assert(sizeof(mask) == sizeof(klBitset32));
    std::memcpy(&mask, &groups, sizeof(mask));
    // Shifts before masking. With a mask of binary 110, groups 1 and 2 are asked for and group 0
    // is not.
    const auto asked = [mask](int group) { return (mask >> group & 1u) != 0; };
    for (int state = 0; state < KL_RENDER_STATE_COUNT; ++state) {
        const int group = kAppliedGroups[static_cast<std::size_t>(state)];
        if (group < 0 || !asked(group))
            continue;
        // Reduced to 0 or 1 because it is compared with `m_switchSentValue`, which holds nothing
        // else; a raw 7 would look different every time.
        const int value = record.m_states[state] != 0 ? 1 : 0;
        // Stored before the texture units are skipped, so `isSwitchOn` reports the record's value
        // for them even though nothing is sent here.
        m_states.m_switches[state] = value;
        // The units' switches go with their contexts, which the caller binds.
        if (group == KL_RENDER_STATE_GROUP_TEXTURING && state != KL_RENDER_STATE_TEXTURING)
            continue;
        // Both tests are needed: an equal value under an old stamp may since have been overridden
        // by a direct `setCapability`, and a current stamp with another value is a real change.
        if (m_switchSentStamp[state] != m_switchStamp || m_switchSentValue[state] != value)
            sendSwitch(state);
    }
    klGLRenderStates& s = m_states;
    if (asked(KL_RENDER_STATE_GROUP_FACE_CULLING)) {
        s.m_cullingMode = record.m_faceCullingMode;
        sendCulling();
    }
    if (asked(KL_RENDER_STATE_GROUP_POLYGON)) {
        s.m_polygonMode = record.m_polygonRenderingMode;
        s.m_shadingMode = record.m_polygonInterpolationMode;
        s.m_polygonOffsetFactor = record.m_polygonOffsetFactor;
        s.m_polygonOffsetUnits = record.m_polygonOffsetUnits;
        sendPolygonMode();
        sendShadingMode();
        sendPolygonOffset();
    }
    if (asked(KL_RENDER_STATE_GROUP_ALPHA_TEST)) {
        s.m_alphaFunction = record.m_alphaTestFunction;
        s.m_alphaReference = record.m_alphaTestReference;
        sendAlphaTest();
    }
    if (asked(KL_RENDER_STATE_GROUP_BLENDING)) {
        s.m_blendSource = record.m_blendingSourceFactor;
        s.m_blendDestination = record.m_blendingDestinationFactor;
        sendBlending();
    }
    if (asked(KL_RENDER_STATE_GROUP_DEPTH)) {
        s.m_depthFunction = record.m_depthTestFunction;
        sendDepthFunction();
    }
    // The stencil write mask is not taken from the record and keeps its value in `m_states`.
    if (asked(KL_RENDER_STATE_GROUP_STENCIL)) {
        s.m_stencilFunction = record.m_stencilFunction;
        s.m_stencilReference = record.m_stencilReference;
        s.m_stencilMask = record.m_stencilMask;
        const klStencilOperations& one = record.m_stencilOperations;
        s.m_stencilOperations = {one.m_fail, one.m_depthFail, one.m_pass};
        for (int face = 0; face < 2; ++face) {
            const klStencilOperations& two = record.m_twoSidedStencilOperations[face];
            s.m_twoSidedOperations[face] = {two.m_fail, two.m_depthFail, two.m_pass};
        }
        sendStencilFunction();
        // Needed even if the loop above already sent the two-sided switch, because at that point
        // `m_states` still held the previous operations. This call sends the ones just copied.
        sendStencilOperations();
    }
    if (asked(KL_RENDER_STATE_GROUP_SIZES)) {
        s.m_lineSize = record.m_lineSize;
        s.m_pointSize = record.m_pointSize;
        sendSizes();
    }
}

void klGLStateCache::pushRenderStates()
{
    // Covers what is in `m_states`: switches, tests, sizes, depth range and fog. Matrices,
    // viewport, lights, material and bindings are not saved, so a caller that changes those
    // restores them itself.
    m_pushedStates.push_back(m_states);
}

void klGLStateCache::popRenderStates()
{
    if (m_pushedStates.empty())
        return;
    // A copy, because a reference to the last element would dangle once it is popped.
    const klGLRenderStates saved = m_pushedStates.back();
    m_pushedStates.pop_back();
    // Unit switches are put back one by one through `setSwitch`, since `sendSwitch` ignores them.
    // This has to precede the assignment below, which would make the two sides equal and hide the
    // difference.
    for (int unit = 0; unit < kMaxUnits; ++unit) {
        const int state = KL_RENDER_STATE_TEXTURE_UNIT_0 + unit;
        if (saved.m_switches[state] != m_states.m_switches[state])
            setSwitch(state, saved.m_switches[state] != 0);
    }
    m_states = saved;
    sendRenderStates();
}

void klGLStateCache::sendDepthFunction()
{
    // The comparison is made on the GL value, so codes that map to the same function are no
    // change: 1 and 99 both become GL_LESS.
    if (!m_depthFunc.change(comparisonOf(m_states.m_depthFunction), m_generation))
        return;
    glDepthFunc(m_depthFunc.value());
}

void klGLStateCache::sendCulling()
{
    if (!m_cullFace.change(cullFaceOf(m_states.m_cullingMode), m_generation))
        return;
    glCullFace(m_cullFace.value());
}

void klGLStateCache::sendPolygonMode()
{
    if (!m_polygonMode.change(polygonModeOf(m_states.m_polygonMode), m_generation))
        return;
    glPolygonMode(GL_FRONT_AND_BACK, m_polygonMode.value());
}

void klGLStateCache::sendShadingMode()
{
    // Any mode other than flat is smooth.
    const GLenum model = m_states.m_shadingMode == KL_INTERPOLATION_FLAT ? GL_FLAT : GL_SMOOTH;
    if (!m_shadeModel.change(model, m_generation))
        return;
    glShadeModel(model);
}

void klGLStateCache::sendPolygonOffset()
{
    if (!m_polygonOffset.change(
            {m_states.m_polygonOffsetFactor, m_states.m_polygonOffsetUnits}, m_generation))
        return;
    glPolygonOffset(m_states.m_polygonOffsetFactor, m_states.m_polygonOffsetUnits);
}

void klGLStateCache::sendBlending()
{
    const std::array<GLenum, 2> factors
        = {blendFactorOf(m_states.m_blendSource), blendFactorOf(m_states.m_blendDestination)};
    if (!m_blendFunc.change(factors, m_generation))
        return;
    glBlendFunc(factors[0], factors[1]);
}

void klGLStateCache::sendAlphaTest()
{
    // The function is stored as a float so that it fits in one array with the reference. GL's
    // comparison enums end at 519 (GL_ALWAYS), which a float holds exactly.
    const float function = static_cast<float>(comparisonOf(m_states.m_alphaFunction));
    if (!m_alphaFunc.change({function, m_states.m_alphaReference}, m_generation))
        return;
    glAlphaFunc(comparisonOf(m_states.m_alphaFunction), m_states.m_alphaReference);
}

void klGLStateCache::sendStencilFunction()
{
    // The full reference is compared, but its top bit is dropped when sent, as GL takes a signed
    // number and clamps negatives to 0. A reference of 0xFFFFFFFF goes out as 0x7FFFFFFF and
    // clamps to 255 on an 8-bit buffer instead of to 0.
    const std::array<std::uint32_t, 3> function
        = {comparisonOf(m_states.m_stencilFunction), m_states.m_stencilReference, m_states.m_stencilMask};
    if (!m_stencilFunc.change(function, m_generation))
        return;
    // The reference is clamped by the driver to the stencil bits; a mask of all ones stays so.
    glStencilFunc(function[0], static_cast<GLint>(function[1] & 0x7FFFFFFFu), function[2]);
}

void klGLStateCache::sendStencilOperations()
{
    // With two-sided stencil off both faces get the same single set. The codes for the other mode
    // stay in `m_states`, so switching back needs no new values.
    const bool twoSided = m_states.m_switches[KL_RENDER_STATE_TWO_SIDED_STENCIL] != 0;
    const std::array<GLenum, 3> front = stencilOperationsOf(
        twoSided ? m_states.m_twoSidedOperations[KL_FACE_FRONT] : m_states.m_stencilOperations);
    const std::array<GLenum, 3> back = stencilOperationsOf(
        twoSided ? m_states.m_twoSidedOperations[KL_FACE_BACK] : m_states.m_stencilOperations);
    // Both results are taken before any test, so that a short-circuit cannot leave the back face's
    // record without its new value.
    const bool frontChanged = m_stencilOp[0].change(front, m_generation);
    const bool backChanged = m_stencilOp[1].change(back, m_generation);
    // One call covers both faces when they agree and both need it. If only the back face differs
    // from what was sent, the separate call for GL_BACK is the only one made.
    if (front == back && frontChanged && backChanged) {
        glStencilOp(front[0], front[1], front[2]);
        return;
    }
    if (frontChanged) {
        glStencilOpSeparate(GL_FRONT, front[0], front[1], front[2]);
    }
    if (backChanged) {
        glStencilOpSeparate(GL_BACK, back[0], back[1], back[2]);
    }
}

void klGLStateCache::sendStencilWriteMask()
{
    // The wanted mask survives while writing is off: the driver gets 0, and switching on again
    // sends the kept mask.
    const GLuint mask
        = m_states.m_switches[KL_RENDER_STATE_STENCIL_WRITING] != 0 ? m_states.m_stencilWriteMask : 0u;
    if (!m_stencilWriteMask.change(mask, m_generation))
        return;
    glStencilMask(mask);
}

void klGLStateCache::sendSizes()
{
    // The driver refuses sizes that are not positive; those keep the size it has.
    if (m_states.m_lineSize > 0.0f && m_lineWidth.change(m_states.m_lineSize, m_generation)) {
        glLineWidth(m_states.m_lineSize);
    }
    if (m_states.m_pointSize > 0.0f && m_pointSize.change(m_states.m_pointSize, m_generation)) {
        glPointSize(m_states.m_pointSize);
    }
}

void klGLStateCache::sendDepthRange()
{
    if (!m_depthRange.change({m_states.m_depthNear, m_states.m_depthFar}, m_generation))
        return;
    glDepthRange(m_states.m_depthNear, m_states.m_depthFar);
}

void klGLStateCache::sendFog()
{
    // Both exponential modes are matched by name, and every other number becomes linear.
    const GLint mode = m_states.m_fogMode == KL_GL_FOG_EXP ? GL_EXP
        : m_states.m_fogMode == KL_GL_FOG_EXP2             ? GL_EXP2
                                                           : GL_LINEAR;
    if (m_fogModeSent.change(mode, m_generation)) {
        glFogi(GL_FOG_MODE, mode);
    }
    const std::array<float, 3> values = {m_states.m_fogStart, m_states.m_fogEnd, m_states.m_fogDensity};
    if (m_fogValues.change(values, m_generation)) {
        glFogf(GL_FOG_START, values[0]);
        glFogf(GL_FOG_END, values[1]);
        // GL rejects a negative density, so 0 is sent instead. The comparison above uses the
        // unclamped value, so changing -1 to -2 merely sends 0 a second time.
        glFogf(GL_FOG_DENSITY, std::max(values[2], 0.0f));
    }
    if (m_fogColorSent.change(m_states.m_fogColor, m_generation)) {
        glFogfv(GL_FOG_COLOR, m_states.m_fogColor.data());
    }
}

void klGLStateCache::sendViewport()
{
    const std::array<int, 4> rectangle = {m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]};
    // GL refuses negative sizes. Leaving before the comparisons keeps the records equal to the
    // rectangles the driver still has.
    if (rectangle[2] < 0 || rectangle[3] < 0)
        return;
    if (m_viewportSent.change(rectangle, m_generation)) {
        glViewport(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
    }
    // The scissor test, when a camera switches it on, keeps drawing inside its viewport.
    if (m_scissorSent.change(rectangle, m_generation)) {
        glScissor(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
    }
}

void klGLStateCache::setViewport(int x, int y, int width, int height)
{
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
    // From here on `resend` gives this rectangle to a new context instead of adopting the
    // context's own.
    m_viewportGiven = true;
    sendViewport();
}

// A context made current before any viewport was given keeps its own, so the core takes that
// one, and the kernel's queries and projections match what the driver draws into.
void klGLStateCache::takeContextViewport()
{
    GLint rectangle[4] = {};
    glGetIntegerv(GL_VIEWPORT, rectangle);
    std::copy(rectangle, rectangle + 4, m_viewport);
    // Recorded as sent without a call, since the value was just read from the driver. A
    // `setViewport` with the same rectangle then needs no glViewport.
    m_viewportSent.change({rectangle[0], rectangle[1], rectangle[2], rectangle[3]}, m_generation);
}

void klGLStateCache::setClipPlane(int plane, const float* equation)
{
    if (plane < 0 || plane >= KL_GL_MAX_CLIP_PLANES)
        return;
    const GLenum name = GL_CLIP_PLANE0 + static_cast<GLenum>(plane);
    if (equation == nullptr) {
        // The plane's equation stays recorded and stays in the driver, so giving the same plane
        // again under the same model-view only needs the switch.
        setCapability(name, false);
        return;
    }
    // The model-view is part of the comparison: the same four numbers under another model-view
    // describe a different plane in eye space and must be sent again.
    const klClipPlane given {{equation[0], equation[1], equation[2], equation[3]}, m_modelView};
    if (m_clipPlanes[plane].change(given, m_generation))
        sendClipPlane(plane);
    setCapability(name, true);
}

// The driver takes the plane through the model-view in place, so the one it was given under is
// loaded for it.
void klGLStateCache::sendClipPlane(int plane)
{
    const klClipPlane& kept = m_clipPlanes[plane].value();
    // Left loaded on return. From `setClipPlane` it is the current model-view anyway; `resend`
    // loads the current one after its last plane.
    loadMatrix(GL_MODELVIEW, kept.m_modelView);
    glClipPlane(GL_CLIP_PLANE0 + static_cast<GLenum>(plane), kept.m_equation.data());
}

void klGLStateCache::sendGlobalAmbient()
{
    if (!m_globalAmbientSent.change(m_globalAmbient, m_generation))
        return;
    // GL wants four components and the kernel keeps three, so alpha is fixed at 1.
    const float rgba[4] = {m_globalAmbient[0], m_globalAmbient[1], m_globalAmbient[2], 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, rgba);
}

void klGLStateCache::sendRenderStates()
{
    // Some switches already send the stencil operations and the write mask in this loop. The calls
    // for them further down then find nothing changed and cost a comparison.
    for (int state = 0; state < KL_RENDER_STATE_COUNT; ++state)
        sendSwitch(state);
    sendDepthFunction();
    sendCulling();
    sendPolygonMode();
    sendShadingMode();
    sendPolygonOffset();
    sendBlending();
    sendAlphaTest();
    sendStencilFunction();
    sendStencilOperations();
    sendStencilWriteMask();
    sendSizes();
    sendDepthRange();
    sendFog();
}

void klGLStateCache::clear(GLbitfield mask, const std::array<float, 4>& color, float depth, GLint stencil)
{
    // Clear values are updated only for buffers being cleared, and before glClear, which uses
    // whatever values are set at that moment.
    if ((mask & GL_COLOR_BUFFER_BIT) != 0 && m_clearColor.change(color, m_generation)) {
        glClearColor(color[0], color[1], color[2], color[3]);
    }
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0 && m_clearDepth.change(depth, m_generation)) {
        glClearDepth(depth);
    }
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0 && m_clearStencil.change(stencil, m_generation)) {
        glClearStencil(stencil);
    }
    klGLRenderStates& states = m_states;
    // The masks are opened by changing `m_states` for a moment, so that the ordinary send methods
    // do the work and the cache stays correct; this copy undoes it.
    const klGLRenderStates kept = states;
    if ((mask & GL_COLOR_BUFFER_BIT) != 0)
        states.m_switches[KL_RENDER_STATE_COLOR_WRITING] = 1;
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0)
        states.m_switches[KL_RENDER_STATE_DEPTH_WRITING] = 1;
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0) {
        states.m_switches[KL_RENDER_STATE_STENCIL_WRITING] = 1;
        states.m_stencilWriteMask = KL_ALL_STENCIL_BITS;
    }
    // glClear obeys the write masks. With depth writing off, a depth clear enables the mask,
    // clears and disables it again; with writing already on, neither mask call is made. Buffers
    // outside `mask` keep their current setting.
    sendSwitch(KL_RENDER_STATE_COLOR_WRITING);
    sendSwitch(KL_RENDER_STATE_DEPTH_WRITING);
    sendStencilWriteMask();
    glClear(mask);
    // Restored before the sends below, which read `m_states` to decide what to put back.
    states = kept;
    sendSwitch(KL_RENDER_STATE_COLOR_WRITING);
    sendSwitch(KL_RENDER_STATE_DEPTH_WRITING);
    sendStencilWriteMask();
}

// --- Lights ---------------------------------------------------------------------------------------

int klGLStateCache::lightSlot(const klLightData* light) const
{
    // Free slots hold a null pointer, so without this test a null light would match the first free
    // slot.
    if (light == nullptr)
        return -1;
    // Compares addresses only and never reads through them, so a slot whose light has been deleted
    // does no harm here.
    for (int slot = 0; slot < KL_GL_MAX_LIGHTS; ++slot)
        if (m_lights[slot].m_light == light)
            return slot;
    return -1;
}

int klGLStateCache::enableLight(const klLightData* light)
{
    if (light == nullptr)
        return -1;
    int slot = lightSlot(light);
    if (slot >= 0) {
        // A record at the address of one that went without being switched off is a new light.
        sendLight(slot, *light);
        return slot;
    }
    // The empty body is intended: the loop stops at the first free slot, or at 8 when every slot
    // is taken.
    for (slot = 0; slot < KL_GL_MAX_LIGHTS && m_lights[slot].m_light != nullptr; ++slot) { }
    if (slot == KL_GL_MAX_LIGHTS)
        return -1;
    // Clears what the slot's previous light left. The stamp of 0 makes `sendLight` go through even
    // if the old values happen to match, and the blackened flag does not pass to the new light.
    m_lights[slot] = klLightSlot {};
    m_lights[slot].m_light = light;
    sendLight(slot, *light);
    const GLenum capability = GL_LIGHT0 + static_cast<GLenum>(slot);
    // Switched on after its values are sent. No kernel switch stands for a single light, so
    // `sendCapability` is used directly and the switch stamp need not move.
    sendCapability(capability, capabilitySlot(capability), true);
    return slot;
}

void klGLStateCache::disableLight(const klLightData* light)
{
    const int slot = lightSlot(light);
    if (slot < 0)
        return;
    // Clearing the pointer frees the slot; the values left in it are reset when `enableLight`
    // hands it out again.
    m_lights[slot].m_light = nullptr;
    const GLenum capability = GL_LIGHT0 + static_cast<GLenum>(slot);
    sendCapability(capability, capabilitySlot(capability), false);
}

void klGLStateCache::disableAllLights()
{
    // Free slots are covered as well, so lights in an unknown state after `forget` are switched
    // off too. Slots already known to be off cost no call.
    for (int slot = 0; slot < KL_GL_MAX_LIGHTS; ++slot) {
        m_lights[slot].m_light = nullptr;
        const GLenum capability = GL_LIGHT0 + static_cast<GLenum>(slot);
        sendCapability(capability, capabilitySlot(capability), false);
    }
}

bool klGLStateCache::isLightAddingPossible() const
{
    for (const klLightSlot& slot : m_lights)
        if (slot.m_light == nullptr)
            return true;
    return false;
}

void klGLStateCache::updateLight(const klLightData* light)
{
    const int slot = lightSlot(light);
    if (slot >= 0)
        sendLight(slot, *light);
}

void klGLStateCache::resendLightsForView()
{
    // Each light is compared with its own copy, so the data is equal and only a different view or
    // generation leads to a send. `m_view` must hold the new view before this is called.
    for (int slot = 0; slot < KL_GL_MAX_LIGHTS; ++slot)
        if (m_lights[slot].m_light != nullptr)
            sendLight(slot, m_lights[slot].m_sent);
}

void klGLStateCache::sendLightColors(int slot)
{
    const klLightSlot& entry = m_lights[slot];
    const GLenum name = GL_LIGHT0 + static_cast<GLenum>(slot);
    static constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const klLightData& data = entry.m_sent;
    // GL reads four floats starting at `r`, so a colour's components must be adjacent and in
    // order.
    glLightfv(name, GL_AMBIENT, entry.m_zeroed ? kBlack : &data.m_ambient.r);
    glLightfv(name, GL_DIFFUSE, entry.m_zeroed ? kBlack : &data.m_diffuse.r);
    glLightfv(name, GL_SPECULAR, entry.m_zeroed ? kBlack : &data.m_specular.r);
}

// The light's position and direction are world-space values: the driver takes them through the
// model-view in place when they are sent, so the view alone must be in place then. The record
// is read only while its owner hands it over: a light may be deleted without being switched
// off, so what is sent again later (a context made current) is the copy kept here.
void klGLStateCache::sendLight(int slot, const klLightData& given)
{
    klLightSlot& entry = m_lights[slot];
    // `given` may be `m_sent` itself, when a light is sent again from its copy.
    const klLightData data = given;
    // Bytes are compared, so a difference in padding can cost an extra send but cannot hide a
    // changed value. The blackened flag is left out because `setLightColorZeroed` sends the
    // colours on its own.
    if (entry.m_sentGeneration == m_generation && entry.m_sentView == m_view
        && std::memcmp(&entry.m_sent, &data, sizeof(klLightData)) == 0)
        return;
    // Stored before `sendLightColors`, which reads the colours from here and not from `given`.
    entry.m_sent = data;
    entry.m_sentView = m_view;
    entry.m_sentGeneration = m_generation;

    const GLenum name = GL_LIGHT0 + static_cast<GLenum>(slot);
    sendLightColors(slot);
    const klMatrix4 modelView = m_modelView;
    loadMatrix(GL_MODELVIEW, m_view);
    const klVector4& d = data.m_direction;
    // With w = 0 GL takes the position as a direction at infinity, and attenuation does not apply.
    // A light shining along (0, -1, 0) is sent as (0, 1, 0, 0).
    if (data.m_type == KL_GL_LIGHT_DIRECTIONAL) {
        // Toward the light: it shines along its direction.
        const float position[4] = {-d.x, -d.y, -d.z, 0.0f};
        glLightfv(name, GL_POSITION, position);
        // Removes the cone a spot light may have left in this slot; 180 means no cone.
        glLightf(name, GL_SPOT_CUTOFF, 180.0f);
    } else {
        const float position[4] = {data.m_position.x, data.m_position.y, data.m_position.z, 1.0f};
        const float direction[3] = {d.x, d.y, d.z};
        glLightfv(name, GL_POSITION, position);
        glLightfv(name, GL_SPOT_DIRECTION, direction);
        // GL accepts 0 to 90, or 180 for light in every direction, which point lights keep. For a
        // spot, a cut-off of 30 is used as it is; a cut-off of 120 is out of range, so an outer
        // angle of 80 gives 40.
        float cutOff = 180.0f;
        if (data.m_type == KL_GL_LIGHT_SPOT) {
            // A cut-off the driver can take wins; otherwise the cone is half the outer angle.
            cutOff = data.m_spotCutOff >= 0.0f && data.m_spotCutOff <= 90.0f
                ? data.m_spotCutOff
                : std::clamp(data.m_secondSpotAngle * 0.5f, 0.0f, 90.0f);
        }
        glLightf(name, GL_SPOT_CUTOFF, cutOff);
        glLightf(name, GL_SPOT_EXPONENT, 0.0f);
        // Negative factors are an error in GL, which would leave the slot's former attenuation in
        // force, so they are raised to 0.
        glLightf(name, GL_CONSTANT_ATTENUATION, std::max(data.m_constantAttenuation, 0.0f));
        glLightf(name, GL_LINEAR_ATTENUATION, std::max(data.m_linearAttenuation, 0.0f));
        glLightf(name, GL_QUADRATIC_ATTENUATION, std::max(data.m_quadraticAttenuation, 0.0f));
    }
    // Puts the kernel's model-view back after the view was loaded for the light. When the two are
    // equal, neither load reaches the driver.
    loadMatrix(GL_MODELVIEW, modelView);
}

void klGLStateCache::setLightColorZeroed(int slot, bool zeroed)
{
    if (slot < 0 || slot >= KL_GL_MAX_LIGHTS || m_lights[slot].m_light == nullptr
        || m_lights[slot].m_zeroed == zeroed)
        return;
    // The light's own colours remain in `m_sent`, so they can return without reading the owner's
    // record. Later sends of the light stay black while the flag is set.
    m_lights[slot].m_zeroed = zeroed;
    sendLightColors(slot);
}

// --- Material -------------------------------------------------------------------------------------

void klGLStateCache::sendColorMaterial(bool on)
{
    // Read before `change` overwrites it, to tell a real switch from on to off from a first send.
    const bool wasOn = m_colorMaterial.value();
    if (!m_colorMaterial.change(on, m_generation))
        return;
    if (on) {
        // Chosen before the capability goes on, because enabling it immediately copies the current
        // colour into the parameters it follows.
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    }
    const int slot = capabilitySlot(GL_COLOR_MATERIAL);
    sendCapability(GL_COLOR_MATERIAL, slot, on);
    // While vertex colours drove the material, its ambient and diffuse colours were theirs.
    if (wasOn && !on) {
        // Emptying the records forces the next ambient and diffuse colours through, even if they
        // equal the ones sent before vertex colours took over.
        m_materialColors[0] = {};
        m_materialColors[1] = {};
    }
}

void klGLStateCache::sendMaterialColor(int which, GLenum name, const float* rgba)
{
    // `which` is 0 ambient, 1 diffuse, 2 specular, 3 emission. `setMaterial` and the name table in
    // `resendMaterial` must use the same order.
    if (!m_materialColors[which].change({rgba[0], rgba[1], rgba[2], rgba[3]}, m_generation))
        return;
    glMaterialfv(GL_FRONT_AND_BACK, name, rgba);
}

void klGLStateCache::setMaterial(const klMaterial& material)
{
    const bool vertexColors = material.m_useVertexColor != 0;
    // Goes first: leaving vertex colours empties the ambient and diffuse records, and the sends
    // below rely on that.
    sendColorMaterial(vertexColors);
    if (!vertexColors) {
        sendMaterialColor(0, GL_AMBIENT, &material.m_ambient.r);
        sendMaterialColor(1, GL_DIFFUSE, &material.m_diffuse.r);
    }
    sendMaterialColor(2, GL_SPECULAR, &material.m_specular.r);
    sendMaterialColor(3, GL_EMISSION, &material.m_emissive.r);
    // GL takes exponents from 0 to 128. The clamped value is the one compared, so going from 200
    // to 300 sends nothing.
    const float shininess = std::clamp(material.m_shininess, 0.0f, 128.0f);
    if (m_materialShininess.change(shininess, m_generation)) {
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    }
}

void klGLStateCache::resendMaterial()
{
    // No material is kept, so it is rebuilt from the values last sent. Whatever was never sent is
    // left at the context's defaults.
    if (m_colorMaterial.everSent())
        sendColorMaterial(m_colorMaterial.value());
    static constexpr GLenum kNames[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
    for (int which = 0; which < 4; ++which) {
        if (!m_materialColors[which].everSent())
            continue;
        // A copy, because `change` writes into the record this value comes from.
        const std::array<float, 4> rgba = m_materialColors[which].value();
        sendMaterialColor(which, kNames[which], rgba.data());
    }
    if (m_materialShininess.everSent()) {
        const float shininess = m_materialShininess.value();
        m_materialShininess.change(shininess, m_generation);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    }
}

// --- Resending to another context -------------------------------------------------------------

void klGLStateCache::resend()
{
    // Everything becomes unknown but remains readable, and the steps below read the old values
    // back and send them as new.
    forget();
    for (const GLenum capability : kCachedCapabilities) {
        const int slot = capabilitySlot(capability);
        if (slot >= 0 && m_capabilities[slot].everSent())
            sendCapability(capability, slot, m_capabilities[slot].value());
    }
    // Also opens or closes the units' texture targets, through the texturing switch.
    sendRenderStates();
    if (m_viewportGiven)
        sendViewport();
    else
        takeContextViewport();
    sendGlobalAmbient();
    for (int unit = 0; unit < kMaxUnits; ++unit) {
        // Coordinate generation depends on this loop, since the render states do not cover it.
        for (int slot = 0; slot < kUnitCapabilities; ++slot)
            if (m_unitSent[unit][slot].everSent())
                sendUnitCapability(unit, slot);
        if (m_texture2D[unit].everSent())
            bindTexture(unit, GL_TEXTURE_2D, m_texture2D[unit].value());
        if (m_textureCube[unit].everSent())
            bindTexture(unit, GL_TEXTURE_CUBE_MAP, m_textureCube[unit].value());
        if (m_loadedTexture[unit].everSent())
            loadTextureMatrix(unit, m_textureMatrices[unit]);
    }
    if (m_program.everSent())
        useProgram(m_program.value());
    // Sent from the kept copies, as the owners may have deleted their records. `m_view` and
    // `m_modelView` must therefore already be those meant for this context.
    for (int slot = 0; slot < KL_GL_MAX_LIGHTS; ++slot)
        if (m_lights[slot].m_light != nullptr)
            sendLight(slot, m_lights[slot].m_sent);
    resendMaterial();
    // Relies on the capabilities having been sent at the top; before that, each plane would read
    // as off and be left out.
    for (int plane = 0; plane < KL_GL_MAX_CLIP_PLANES; ++plane)
        if (isCapabilityOn(GL_CLIP_PLANE0 + static_cast<GLenum>(plane))) {
            const klClipPlane kept = m_clipPlanes[plane].value();
            // Marks the plane as known in the new generation, so that setting the same plane again
            // is recognised as a repeat.
            m_clipPlanes[plane].change(kept, m_generation);
            sendClipPlane(plane);
        }
    // Comes after lights and clip planes, because a clip plane leaves its own model-view loaded.
    loadMatrix(GL_PROJECTION, m_projection);
    loadMatrix(GL_MODELVIEW, m_modelView);
    // The loop over the units may leave a later one active, so unit 0 is selected to give every
    // context the same starting point.
    activeTexture(0);
}
