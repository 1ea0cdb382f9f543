#pragma once

#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kl_api.h>

#include <cstddef>
#include <cstdint>

class klTextureContext;

/// The on/off switches of a render-state record. The same numbers are the argument of the
/// rendering core's `_enable`, `_disable` and `_isEnabled`. Numbers marked unused are kept so
/// that the others stay where cores and stored records expect them.
enum KL_RENDER_STATE : int {
    KL_RENDER_STATE_LIGHTING = 0,
    KL_RENDER_STATE_FACE_CULLING = 1,
    /// On: counter-clockwise faces are front faces; off: clockwise ones are.
    KL_RENDER_STATE_FACE_ORIENTATION = 2,
    KL_RENDER_STATE_TEXTURING = 3,
    KL_RENDER_STATE_CUBE_MAPPING = 4,
    KL_RENDER_STATE_BLENDING = 5,
    KL_RENDER_STATE_DEPTH_TEST = 6,
    KL_RENDER_STATE_STENCIL_TEST = 7,
    KL_RENDER_STATE_ALPHA_TEST = 8,
    KL_RENDER_STATE_SCISSOR_TEST = 9,
    KL_RENDER_STATE_FOG = 10,
    KL_RENDER_STATE_UNUSED_11 = 11,
    KL_RENDER_STATE_SPECULAR_HALF_VECTOR = 12,
    KL_RENDER_STATE_TWO_SIDED_LIGHTING = 13,
    /// Full-scene antialiasing.
    KL_RENDER_STATE_ANTIALIASING = 14,
    KL_RENDER_STATE_VERTICAL_SYNC = 15,
    KL_RENDER_STATE_POLYGON_OFFSET = 16,
    KL_RENDER_STATE_TEXTURE_COORDS_GENERATION = 17,
    KL_RENDER_STATE_TEXTURE_2D = 18,
    /// Texture unit u is KL_RENDER_STATE_TEXTURE_UNIT_0 + u (see `klTextureUnitRenderState`).
    KL_RENDER_STATE_TEXTURE_UNIT_0 = 19,
    KL_RENDER_STATE_TEXTURE_UNIT_1 = 20,
    KL_RENDER_STATE_TEXTURE_UNIT_2 = 21,
    KL_RENDER_STATE_TEXTURE_UNIT_3 = 22,
    KL_RENDER_STATE_TEXTURE_UNIT_4 = 23,
    KL_RENDER_STATE_TEXTURE_UNIT_5 = 24,
    KL_RENDER_STATE_TEXTURE_UNIT_6 = 25,
    KL_RENDER_STATE_TEXTURE_UNIT_7 = 26,
    KL_RENDER_STATE_COLOR_WRITING = 27,
    KL_RENDER_STATE_UNUSED_28 = 28,
    KL_RENDER_STATE_UNUSED_29 = 29,
    KL_RENDER_STATE_UNUSED_30 = 30,
    KL_RENDER_STATE_UNUSED_31 = 31,
    KL_RENDER_STATE_STENCIL_WRITING = 32,
    /// Alone decides whether depth is written; the depth-buffer writing mode is only stored.
    KL_RENDER_STATE_DEPTH_WRITING = 33,
    KL_RENDER_STATE_DEPTH_CLAMP = 34,
    KL_RENDER_STATE_TWO_SIDED_STENCIL = 35,
    KL_RENDER_STATE_UNUSED_36 = 36,
    KL_RENDER_STATE_NORMALIZE = 37,
    /// Not a switch: how many there are.
    KL_RENDER_STATE_COUNT = 38,
};

/// How many texture units a render-state record carries.
inline constexpr int KL_RENDER_STATE_TEXTURE_UNITS = 8;

/// The switch of texture unit `unit` (0 to 7).
constexpr KL_RENDER_STATE klTextureUnitRenderState(int unit)
{
    return static_cast<KL_RENDER_STATE>(KL_RENDER_STATE_TEXTURE_UNIT_0 + unit);
}

/// Which faces culling removes.
enum KL_RENDER_STATE_FACE_CULLING_MODE : int {
    KL_FACE_CULLING_BACK = 0,
    KL_FACE_CULLING_FRONT = 1,
    KL_FACE_CULLING_FRONT_AND_BACK = 2,
};

/// How polygons are filled.
enum KL_RENDER_STATE_POLYGON_RENDERING_MODE : int {
    KL_POLYGON_POINTS = 0,
    KL_POLYGON_WIREFRAME = 1,
    KL_POLYGON_FILLED = 2,
};

/// How colours are interpolated across a polygon.
enum KL_RENDER_STATE_POLYGON_INTERPOLATION_MODE : int {
    KL_INTERPOLATION_FLAT = 0,
    KL_INTERPOLATION_SMOOTH = 1,
};

/// Blending factors, for the source and for the destination.
enum KL_RENDER_STATE_BLENDING_FACTOR : int {
    KL_BLEND_ZERO = 0,
    KL_BLEND_ONE = 1,
    KL_BLEND_SRC_ALPHA = 2,
    KL_BLEND_DST_ALPHA = 3,
    KL_BLEND_DST_COLOR = 4,
    KL_BLEND_ONE_MINUS_SRC_ALPHA = 5,
    KL_BLEND_ONE_MINUS_DST_ALPHA = 6,
    KL_BLEND_ONE_MINUS_DST_COLOR = 7,
    KL_BLEND_SRC_COLOR = 8,
    KL_BLEND_ONE_MINUS_SRC_COLOR = 9,
    KL_BLEND_SRC_ALPHA_SATURATE = 10,
};

/// The colour and depth buffer writing modes. They are stored and read back; whether a buffer
/// is written is decided by the switches KL_RENDER_STATE_COLOR_WRITING and
/// KL_RENDER_STATE_DEPTH_WRITING.
enum KL_RENDER_STATE_BUFFER_WRITING_MODE : int {
    KL_BUFFER_READ_ONLY = 0,
    KL_BUFFER_READ_WRITE = 1,
};

/// Comparison functions of the depth, stencil and alpha tests: the test passes when the
/// incoming value compares so with the stored (or reference) value.
enum KL_RENDER_STATE_CMP_FUNC_TYPE : int {
    KL_CMP_NEVER = 0,
    KL_CMP_LESS = 1,
    KL_CMP_LESS_OR_EQUAL = 2,
    KL_CMP_GREATER = 3,
    KL_CMP_GREATER_OR_EQUAL = 4,
    KL_CMP_EQUAL = 5,
    KL_CMP_NOT_EQUAL = 6,
    KL_CMP_ALWAYS = 7,
};

/// What a stencil test outcome does to the stored stencil value.
enum KL_RENDER_STATE_STENCIL_OP_TYPE : int {
    KL_STENCIL_KEEP = 0,
    KL_STENCIL_ZERO = 1,
    /// Replaces it with the reference value.
    KL_STENCIL_REPLACE = 2,
    KL_STENCIL_INCREMENT = 3,
    KL_STENCIL_DECREMENT = 4,
    KL_STENCIL_INVERT = 5,
    KL_STENCIL_DECREMENT_WRAP = 6,
    KL_STENCIL_INCREMENT_WRAP = 7,
};

/// The face whose operations a two-sided stencil setting names.
enum KL_RENDER_STATE_ACTIVE_FACE_MODE : int {
    KL_FACE_FRONT = 0,
    KL_FACE_BACK = 1,
};

/// A stencil mask or reference with every bit set.
inline constexpr std::uint32_t KL_ALL_STENCIL_BITS = 0xFFFFFFFFu;

/// The groups of a render-state record: bit g of the group mask asks the core to apply group g.
/// Each group names the switches and fields it carries.
enum KL_RENDER_STATE_GROUP : int {
    /// Switches 1 and 2, the face culling mode.
    KL_RENDER_STATE_GROUP_FACE_CULLING = 0,
    /// Switch 16, the polygon rendering and interpolation modes, the polygon offset.
    KL_RENDER_STATE_GROUP_POLYGON = 1,
    /// Switches 0, 12, 13 and 37.
    KL_RENDER_STATE_GROUP_LIGHTING = 2,
    /// Switches 3, 4, 17, 18 and 19 to 26, the texture contexts of the units.
    KL_RENDER_STATE_GROUP_TEXTURING = 3,
    /// Switch 8, the alpha comparison and reference.
    KL_RENDER_STATE_GROUP_ALPHA_TEST = 4,
    /// Switch 5, the source and destination factors.
    KL_RENDER_STATE_GROUP_BLENDING = 5,
    /// Switches 6 and 33, the depth comparison and writing mode.
    KL_RENDER_STATE_GROUP_DEPTH = 6,
    /// Switches 7, 32 and 35, the stencil comparison, reference, mask and operations, one-sided
    /// and two-sided.
    KL_RENDER_STATE_GROUP_STENCIL = 7,
    /// Switch 27, the colour buffer writing mode.
    KL_RENDER_STATE_GROUP_COLOR_WRITING = 8,
    /// Switch 10.
    KL_RENDER_STATE_GROUP_FOG = 9,
    /// Switch 9.
    KL_RENDER_STATE_GROUP_SCISSOR = 10,
    /// The line and point sizes.
    KL_RENDER_STATE_GROUP_SIZES = 11,
    /// Switches 14 and 15.
    KL_RENDER_STATE_GROUP_DISPLAY = 12,
    /// Switch 34.
    KL_RENDER_STATE_GROUP_DEPTH_CLAMP = 13,
    /// Not a group: the switches 11, 28 to 31 and 36 belong to none.
    KL_RENDER_STATE_GROUP_NONE = -1,
};

/// The group that carries switch `state`; KL_RENDER_STATE_GROUP_NONE for an unused switch or a
/// number outside 0 to 37.
KL_API KL_RENDER_STATE_GROUP klRenderStateGroupOf(int state);

/// One texture unit of a render-state record. Only the context is the kernel's; the two words
/// after it are kept for the core and stay 0.
struct klRenderStateTextureUnit {
    /// Not owned; NULL for a unit without texture.
    klTextureContext* m_context = nullptr;
    std::int32_t m_reserved[2] = {};
};

/// The fail, depth-fail and pass operations of a stencil test.
struct klStencilOperations {
    KL_RENDER_STATE_STENCIL_OP_TYPE m_fail = KL_STENCIL_KEEP;
    KL_RENDER_STATE_STENCIL_OP_TYPE m_depthFail = KL_STENCIL_KEEP;
    KL_RENDER_STATE_STENCIL_OP_TYPE m_pass = KL_STENCIL_KEEP;
};

/// The render-state record handed to the core, which reads it field by field: the field order
/// is part of the interface with the core. A new record holds the defaults of a fresh render
/// state. It holds texture-context pointers (not owned), so it is 364 bytes only where pointers
/// are 32 bits; the fields before the texture units keep their offsets everywhere.
class KL_API klRenderStateData {
public:
    klRenderStateData();

    /// Bit g asks for group g (KL_RENDER_STATE_GROUP); every group but the stencil one.
    klBitset32 m_groupMask;
    /// Indexed by KL_RENDER_STATE; 1 on, 0 off.
    int m_states[KL_RENDER_STATE_COUNT];
    KL_RENDER_STATE_FACE_CULLING_MODE m_faceCullingMode = KL_FACE_CULLING_BACK;
    KL_RENDER_STATE_POLYGON_RENDERING_MODE m_polygonRenderingMode = KL_POLYGON_FILLED;
    KL_RENDER_STATE_POLYGON_INTERPOLATION_MODE m_polygonInterpolationMode = KL_INTERPOLATION_SMOOTH;
    float m_polygonOffsetFactor = 2.0f;
    float m_polygonOffsetUnits = 2.0f;
    KL_RENDER_STATE_BLENDING_FACTOR m_blendingSourceFactor = KL_BLEND_ONE;
    KL_RENDER_STATE_BLENDING_FACTOR m_blendingDestinationFactor = KL_BLEND_ONE;
    KL_RENDER_STATE_BUFFER_WRITING_MODE m_colorBufferWritingMode = KL_BUFFER_READ_ONLY;
    klRenderStateTextureUnit m_textureUnits[KL_RENDER_STATE_TEXTURE_UNITS];
    std::int32_t m_reserved0 = 0;
    KL_RENDER_STATE_CMP_FUNC_TYPE m_depthTestFunction = KL_CMP_LESS;
    KL_RENDER_STATE_BUFFER_WRITING_MODE m_depthBufferWritingMode = KL_BUFFER_READ_ONLY;
    KL_RENDER_STATE_CMP_FUNC_TYPE m_stencilFunction = KL_CMP_ALWAYS;
    std::uint32_t m_stencilReference = 0;
    std::uint32_t m_stencilMask = KL_ALL_STENCIL_BITS;
    klStencilOperations m_stencilOperations;
    std::int32_t m_reserved1 = 0;
    /// Index KL_FACE_FRONT, then KL_FACE_BACK.
    klStencilOperations m_twoSidedStencilOperations[2];
    KL_RENDER_STATE_CMP_FUNC_TYPE m_alphaTestFunction = KL_CMP_GREATER;
    float m_alphaTestReference = 0.5f;
    float m_lineSize = 1.0f;
    float m_pointSize = 1.0f;
};

static_assert(sizeof(KL_RENDER_STATE_CMP_FUNC_TYPE) == 4, "codes are 32-bit ints in the record");
KL_FIELD_AT(klRenderStateTextureUnit, m_context, 0, 0);
KL_FIELD_AT(klRenderStateTextureUnit, m_reserved, 4, 8);
static_assert(sizeof(klRenderStateTextureUnit) == (sizeof(void*) == 4 ? 12 : 16), "a pointer and two words");
KL_FIELD_AT(klStencilOperations, m_fail, 0, 0);
KL_FIELD_AT(klStencilOperations, m_depthFail, 4, 4);
KL_FIELD_AT(klStencilOperations, m_pass, 8, 8);
static_assert(sizeof(klStencilOperations) == 12, "three 32-bit codes");
// The record's layout, as the rendering core reads it.
KL_FIELD_AT(klRenderStateData, m_groupMask, 0, 0);
KL_FIELD_AT(klRenderStateData, m_states, 4, 4);
KL_FIELD_AT(klRenderStateData, m_faceCullingMode, 156, 156);
KL_FIELD_AT(klRenderStateData, m_polygonRenderingMode, 160, 160);
KL_FIELD_AT(klRenderStateData, m_polygonInterpolationMode, 164, 164);
KL_FIELD_AT(klRenderStateData, m_polygonOffsetFactor, 168, 168);
KL_FIELD_AT(klRenderStateData, m_polygonOffsetUnits, 172, 172);
KL_FIELD_AT(klRenderStateData, m_blendingSourceFactor, 176, 176);
KL_FIELD_AT(klRenderStateData, m_blendingDestinationFactor, 180, 180);
KL_FIELD_AT(klRenderStateData, m_colorBufferWritingMode, 184, 184);
KL_FIELD_AT(klRenderStateData, m_textureUnits, 188, 192);
KL_FIELD_AT(klRenderStateData, m_reserved0, 284, 320);
KL_FIELD_AT(klRenderStateData, m_depthTestFunction, 288, 324);
KL_FIELD_AT(klRenderStateData, m_depthBufferWritingMode, 292, 328);
KL_FIELD_AT(klRenderStateData, m_stencilFunction, 296, 332);
KL_FIELD_AT(klRenderStateData, m_stencilReference, 300, 336);
KL_FIELD_AT(klRenderStateData, m_stencilMask, 304, 340);
KL_FIELD_AT(klRenderStateData, m_stencilOperations, 308, 344);
KL_FIELD_AT(klRenderStateData, m_reserved1, 320, 356);
KL_FIELD_AT(klRenderStateData, m_twoSidedStencilOperations, 324, 360);
KL_FIELD_AT(klRenderStateData, m_alphaTestFunction, 348, 384);
KL_FIELD_AT(klRenderStateData, m_alphaTestReference, 352, 388);
KL_FIELD_AT(klRenderStateData, m_lineSize, 356, 392);
KL_FIELD_AT(klRenderStateData, m_pointSize, 360, 396);
static_assert(
    sizeof(klRenderStateData) == (sizeof(void*) == 4 ? 364 : 400), "the record ends after its last field");

/// A render-state bundle: a current record that the setters fill, one saved level and the
/// pushed flag. Nothing reaches the core until `apply()`.
///
/// Switch numbers outside 0 to 37 and texture units outside 0 to 7 are ignored by the setters
/// and read as off and NULL.
class KL_API klRenderState {
public:
    /// `init()`.
    klRenderState();

    /// The current record to its defaults, the saved record to zero, nothing pushed.
    void init();

    void enable(KL_RENDER_STATE state);
    void disable(KL_RENDER_STATE state);
    /// 1 when the switch is on in the current record.
    int isEnabled(KL_RENDER_STATE state) const;

    void setFaceCullingMode(KL_RENDER_STATE_FACE_CULLING_MODE mode) { m_current.m_faceCullingMode = mode; }
    KL_RENDER_STATE_FACE_CULLING_MODE getFaceCullingMode() const { return m_current.m_faceCullingMode; }
    void setPolygonRenderingMode(KL_RENDER_STATE_POLYGON_RENDERING_MODE mode)
    {
        m_current.m_polygonRenderingMode = mode;
    }
    KL_RENDER_STATE_POLYGON_RENDERING_MODE getPolygonRenderingMode() const
    {
        return m_current.m_polygonRenderingMode;
    }
    void setPolygonInterpolationMode(KL_RENDER_STATE_POLYGON_INTERPOLATION_MODE mode)
    {
        m_current.m_polygonInterpolationMode = mode;
    }
    KL_RENDER_STATE_POLYGON_INTERPOLATION_MODE getPolygonInterpolationMode() const
    {
        return m_current.m_polygonInterpolationMode;
    }
    void setPolygonOffset(float factor, float units);
    /// Either pointer may be NULL.
    void getPolygonOffset(float* factor, float* units) const;
    void setBlendingSourceFactor(KL_RENDER_STATE_BLENDING_FACTOR factor)
    {
        m_current.m_blendingSourceFactor = factor;
    }
    KL_RENDER_STATE_BLENDING_FACTOR getBlendingSourceFactor() const
    {
        return m_current.m_blendingSourceFactor;
    }
    void setBlendingDestinationFactor(KL_RENDER_STATE_BLENDING_FACTOR factor)
    {
        m_current.m_blendingDestinationFactor = factor;
    }
    KL_RENDER_STATE_BLENDING_FACTOR getBlendingDestinationFactor() const
    {
        return m_current.m_blendingDestinationFactor;
    }
    void setColorBufferWritingMode(KL_RENDER_STATE_BUFFER_WRITING_MODE mode)
    {
        m_current.m_colorBufferWritingMode = mode;
    }
    KL_RENDER_STATE_BUFFER_WRITING_MODE getColorBufferWritingMode() const
    {
        return m_current.m_colorBufferWritingMode;
    }
    /// The record keeps the pointer, not the context; NULL empties the unit.
    void setTexCtx(klTextureContext* context, std::int32_t unit);
    klTextureContext* getTexCtx(std::int32_t unit) const;
    void setDepthTestCmpFunc(KL_RENDER_STATE_CMP_FUNC_TYPE function)
    {
        m_current.m_depthTestFunction = function;
    }
    KL_RENDER_STATE_CMP_FUNC_TYPE getDepthTestCmpFunc() const { return m_current.m_depthTestFunction; }
    void setDepthBufferWritingMode(KL_RENDER_STATE_BUFFER_WRITING_MODE mode)
    {
        m_current.m_depthBufferWritingMode = mode;
    }
    KL_RENDER_STATE_BUFFER_WRITING_MODE getDepthBufferWritingMode() const
    {
        return m_current.m_depthBufferWritingMode;
    }
    void setStencilTestFunc(
        KL_RENDER_STATE_CMP_FUNC_TYPE function, std::uint32_t reference, std::uint32_t mask);
    void setStencilOpType(KL_RENDER_STATE_STENCIL_OP_TYPE fail, KL_RENDER_STATE_STENCIL_OP_TYPE depthFail,
        KL_RENDER_STATE_STENCIL_OP_TYPE pass);
    /// KL_FACE_FRONT sets the front-face operations; any other value the back-face ones.
    void setStencilTwoSidesOpType(KL_RENDER_STATE_ACTIVE_FACE_MODE face, KL_RENDER_STATE_STENCIL_OP_TYPE fail,
        KL_RENDER_STATE_STENCIL_OP_TYPE depthFail, KL_RENDER_STATE_STENCIL_OP_TYPE pass);
    void setAlphaTestCmpFunc(KL_RENDER_STATE_CMP_FUNC_TYPE function)
    {
        m_current.m_alphaTestFunction = function;
    }
    KL_RENDER_STATE_CMP_FUNC_TYPE getAlphaTestCmpFunc() const { return m_current.m_alphaTestFunction; }
    void setAlphaTestRefValue(float reference) { m_current.m_alphaTestReference = reference; }
    float getAlphaTestRefValue() const { return m_current.m_alphaTestReference; }
    void setLineSize(float size) { m_current.m_lineSize = size; }
    float getLineSize() const { return m_current.m_lineSize; }
    void setPointSize(float size) { m_current.m_pointSize = size; }
    float getPointSize() const { return m_current.m_pointSize; }

    /// The group mask of the current record (KL_RENDER_STATE_GROUP numbers, 0 to 31).
    void setAllRenderStateOp() { m_current.m_groupMask.setAll(); }
    void clearAllRenderStateOp() { m_current.m_groupMask.clearAll(); }
    void setRenderStateOp(int group) { m_current.m_groupMask.set(group); }
    void clearRenderStateOp(int group) { m_current.m_groupMask.clear(group); }
    int isRenderStateOpSet(int group) const { return m_current.m_groupMask.isSet(group); }

    /// The current record of `src`, group mask included, replaces this one's. NULL: nothing.
    void copy(const klRenderState* src);

    /// Saves the current record when nothing is pushed; a second push before `pop` is ignored.
    void push();
    /// Restores the record saved by `push` when one is pushed; ignored otherwise.
    void pop();

    /// Hands the current record and its group mask to the current core. With no core: nothing.
    void apply();

    /// The record `apply` hands over, for the code that must read it whole.
    const klRenderStateData* getRenderStateData() const { return &m_current; }

private:
    klRenderStateData m_current;
    klRenderStateData m_saved;
    int m_pushed = 0;
};
