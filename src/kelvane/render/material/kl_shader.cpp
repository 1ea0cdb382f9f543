/*
 * Holds a table of material ids and a render state, and applies them around the drawing of
 * geometry. The materials belong to the material manager: a slot stores only an id, which is
 * looked up again at each use, so an id whose material is gone is passed over rather than
 * followed. Adding a material raises its reference counter; emptying its slot lowers it and lets
 * the manager destroy a material nobody else holds. Switch and mode setters write the render state
 * plus a pair of mirror words, while getters read the render state, the depth offset aside.
 * Drawing goes through `_preRendering`, then `_postRendering`, which share the saved projection.
 */
#include <kelvane/render/material/kl_shader.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/kernel/kl_msg_box.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader_program_manager.h>

#include <algorithm>
#include <cstring>

namespace {

// Marks a free slot, and serves equally as the id for "no material" and "no program".
constexpr int EMPTY = -1;
// A relative amount: `_preRendering` multiplies the projection's depth term by 1 plus this, so the
// default scales it by 0.9999.
constexpr float DEFAULT_DEPTH_OFFSET = -0.0001f;
// The projection's depth term: row 2, column 2 of the column-major matrix.
constexpr int PROJECTION_DEPTH_TERM = 2 * 4 + 2;

klMaterialManager& materials()
{
    return *klMaterialManager::getInstance();
}

klShaderProgramManager& programs()
{
    return *klShaderProgramManager::getInstance();
}

bool isSlot(int index)
{
    return index >= 0 && index < KL_SHADER_MATERIAL_SLOTS;
}

// An opacity above 1.0 falls on the non-transparent side here, whereas the manager puts it in
// neither class.
bool isTransparent(const klMaterial& material)
{
    return material.getOpacity() < 1.0f;
}

// The bits of the shader's mirror words. A switch's mirror takes bit 0 of its setter's argument;
// a mode's group holds one bit for the mode chosen.
enum MIRROR_STATE_BIT : int {
    MIRROR_LIGHTING = 0,
    MIRROR_SPECULAR_HALF_VECTOR = 1,
    MIRROR_TWO_SIDED_LIGHTING = 2,
    MIRROR_FACE_CULLING = 3,
    MIRROR_BLENDING = 4,
    MIRROR_ALPHA_TEST = 5,
    MIRROR_DEPTH_TEST = 6,
    MIRROR_TEXTURING = 7,
    MIRROR_DEPTH_OFFSET = 10,
    MIRROR_NORMALIZE = 12,
};

// A run of `bits` neighbouring bits in `m_modeFlags`. The groups below must not overlap; they take
// bits 0-1, 3-5, 6-7, 8-9 and 10-12.
struct klModeGroup {
    int firstBit;
    int bits;
};
constexpr klModeGroup MODE_SHADING {0, 2}; // flat, smooth
constexpr klModeGroup MODE_POLYGON {3, 3}; // polygon modes 2, 1, 0
constexpr klModeGroup MODE_FACE_ORIENTATION {6, 2}; // on, off
constexpr klModeGroup MODE_DEPTH_WRITES {8, 2}; // on, off
constexpr klModeGroup MODE_CULLING {10, 3}; // culling modes 0, 1, 2

// Clears the bit, then puts bit 0 of the value in its place. For `MIRROR_BLENDING` (bit 4), a
// value of 1 turns flags 0 into 16, and a value of 0 turns 16 back into 0.
void mirrorSwitch(int& flags, MIRROR_STATE_BIT bit, int value)
{
    flags = (flags & ~(1 << bit)) | ((value & 1) << bit);
}

// `which` counts from the group's first bit.
void mirrorMode(int& flags, klModeGroup group, int which)
{
    // The whole group is cleared first, so that exactly one of its bits is set afterwards. For
    // `MODE_POLYGON` (first bit 3, 3 bits) the mask is 7 << 3 = 56; with `which` 1 the bit set is
    // 1 << 4 = 16. `which` has to be below `bits`, or the bit lands in a neighbouring group.
    flags &= ~(((1 << group.bits) - 1) << group.firstBit);
    flags |= 1 << (group.firstBit + which);
}

// "On/off" switches: only 1 switches on.
void setSwitch(klRenderState& state, KL_RENDER_STATE which, int value)
{
    if (value == 1)
        state.enable(which);
    else
        state.disable(which);
}

} // namespace

klShader::klShader()
{
    constructObject();
}

klShader::~klShader()
{
    destroyObject();
}

void klShader::constructObject()
{
    m_stateFlags = 0;
    m_modeFlags = 0;
    // Has to come before the first `addMaterial`, which reads the slots to find a free one.
    _resetMaterialsArray();
    // The manager returns the existing id when the default material is already there, so shaders
    // share one material under this name and each adds its own reference.
    addMaterial(materials().createMaterial(KL_DEFAULT_MATERIAL_NAME));
    m_currentMaterialIndex = 0;
    m_renderState.init();
    mirrorSwitch(m_stateFlags, MIRROR_DEPTH_OFFSET, 0);
    m_depthOffsetValue = DEFAULT_DEPTH_OFFSET;
    klRenderingCore* core = klRenderingCore::getInstance();
    // A shader can be built before there is a rendering core; it then counts no texture units.
    m_maxTextureUnits = core != nullptr ? core->_getMaxNumberOfTexturingUnits() : 0;
    m_renderPass = 0;
    m_freeTexturesOnDestruction = 1;
    // Gives `_postRendering` a defined matrix even before the first save.
    m_savedProjection.identity();
}

// Gives back every reference the shader holds, which destroys the materials that nobody else uses.
void klShader::destroyObject()
{
    clearMaterialsList();
}

void klShader::copy(const klShader* src, int mask)
{
    if (src == nullptr || src == this)
        return;
    // `KL_SHADER_COPY_ALL` stands for both parts; without it each part needs its own bit in the
    // mask, and a mask with none of the three copies nothing.
    const bool everything = (mask & KL_SHADER_COPY_ALL) != 0;
    if (everything || (mask & KL_SHADER_COPY_RENDER_STATE) != 0)
        m_renderState.copy(&src->m_renderState);
    if (!everything && (mask & KL_SHADER_COPY_MATERIALS) == 0)
        return;
    // Every slot takes the source's id, an empty one too, so the present ids lose their slots.
    for (int slot = 0; slot < KL_SHADER_MATERIAL_SLOTS; ++slot)
        if (m_materialIds.set(slot, src->m_materialIds[slot]))
            if (klMaterial* material = materials().getMaterial(m_materialIds[slot]))
                material->incRefCounter();
    // These are slot numbers, and they stay meaningful because the ids were copied slot by slot
    // without packing.
    m_currentMaterialIndex = src->m_currentMaterialIndex;
    m_opaqueMaterialsIndex = src->m_opaqueMaterialsIndex;
    m_transparentMaterialsIndex = src->m_transparentMaterialsIndex;
}

void klShader::pushAttribs(int)
{
    // The whole render state is pushed whatever the argument says. The mirror words, and with them
    // the depth offset switch, are outside this stack and keep their present values.
    m_renderState.push();
}

void klShader::popAttribs()
{
    m_renderState.pop();
}

void klShader::exportChunk(klChunkManipulator*, const char*)
{
    KL_ERROR_MSG_BOX("klShader::export(): Not Implemented. Sorry...");
}

void klShader::importChunk(klChunkManipulator*, const char*)
{
    KL_ERROR_MSG_BOX("klShader::import(): Not Implemented. Sorry...");
}

void klShader::_preMaterialRendering(klMaterial*, klRenderState*) { }
void klShader::_postMaterialRendering(klMaterial*, klRenderState*) { }
void klShader::_globalPropertiesPreRendering(klRenderState*) { }
void klShader::_globalPropertiesPostRendering(klRenderState*) { }

// Render state ---------------------------------------------------------------------------------

void klShader::setLightingState(int state)
{
    // The same pair of calls recurs in the switch setters below: the render state is what the
    // getters and the drawing read, and the mirror bit is written beside it.
    setSwitch(m_renderState, KL_RENDER_STATE_LIGHTING, state);
    mirrorSwitch(m_stateFlags, MIRROR_LIGHTING, state);
}

void klShader::setSpecularHalfVectorCalculusState(int state)
{
    setSwitch(m_renderState, KL_RENDER_STATE_SPECULAR_HALF_VECTOR, state);
    mirrorSwitch(m_stateFlags, MIRROR_SPECULAR_HALF_VECTOR, state);
}

void klShader::setTwoSideLightingState(int state)
{
    setSwitch(m_renderState, KL_RENDER_STATE_TWO_SIDED_LIGHTING, state);
    mirrorSwitch(m_stateFlags, MIRROR_TWO_SIDED_LIGHTING, state);
}

void klShader::setNormalizeState(int state)
{
    setSwitch(m_renderState, KL_RENDER_STATE_NORMALIZE, state);
    mirrorSwitch(m_stateFlags, MIRROR_NORMALIZE, state);
}

void klShader::setBlendingState(int state)
{
    setSwitch(m_renderState, KL_RENDER_STATE_BLENDING, state);
    mirrorSwitch(m_stateFlags, MIRROR_BLENDING, state);
}

void klShader::setAlphaTestState(int state)
{
    setSwitch(m_renderState, KL_RENDER_STATE_ALPHA_TEST, state);
    mirrorSwitch(m_stateFlags, MIRROR_ALPHA_TEST, state);
}

void klShader::setDepthTestState(int state)
{
    setSwitch(m_renderState, KL_RENDER_STATE_DEPTH_TEST, state);
    mirrorSwitch(m_stateFlags, MIRROR_DEPTH_TEST, state);
}

void klShader::setTexturingState(int state)
{
    setSwitch(m_renderState, KL_RENDER_STATE_TEXTURING, state);
    mirrorSwitch(m_stateFlags, MIRROR_TEXTURING, state);
}

void klShader::setFaceCullingState(int state)
{
    setSwitch(m_renderState, KL_RENDER_STATE_FACE_CULLING, state);
    mirrorSwitch(m_stateFlags, MIRROR_FACE_CULLING, state);
}

void klShader::setBackFaceCullingState(int state)
{
    setSwitch(m_renderState, KL_RENDER_STATE_FACE_CULLING, state);
    mirrorSwitch(m_stateFlags, MIRROR_FACE_CULLING, state);
    // Only 1 also chooses the culling mode. Switching off leaves the mode as it was, ready for a
    // later `setFaceCullingState`.
    if (state != 1)
        return;
    m_renderState.setFaceCullingMode(KL_FACE_CULLING_BACK);
    mirrorMode(m_modeFlags, MODE_CULLING, KL_FACE_CULLING_BACK);
}

void klShader::setFaceCullingMode(int mode)
{
    // A value that is neither of the two front modes is taken as back-face culling. The mode alone
    // does not switch culling on.
    const KL_RENDER_STATE_FACE_CULLING_MODE chosen = mode == KL_FACE_CULLING_FRONT ? KL_FACE_CULLING_FRONT
        : mode == KL_FACE_CULLING_FRONT_AND_BACK ? KL_FACE_CULLING_FRONT_AND_BACK
                                                 : KL_FACE_CULLING_BACK;
    m_renderState.setFaceCullingMode(chosen);
    mirrorMode(m_modeFlags, MODE_CULLING, chosen);
}

void klShader::setFaceOrientationMode(int mode)
{
    // Any value but clockwise counts as counter-clockwise, which the render state keeps as an
    // enabled switch. In the mirror, bit 6 then stands for counter-clockwise and bit 7 for
    // clockwise.
    const bool on = mode != KL_FACE_ORIENTATION_CLOCKWISE;
    setSwitch(m_renderState, KL_RENDER_STATE_FACE_ORIENTATION, on ? 1 : 0);
    mirrorMode(m_modeFlags, MODE_FACE_ORIENTATION, on ? 0 : 1);
}

void klShader::setShadingRenderingMode(int mode)
{
    // Any value but 0 gives smooth shading. The enum value itself is the offset into the mirror
    // group, so flat has to stay 0 and smooth 1.
    const KL_RENDER_STATE_POLYGON_INTERPOLATION_MODE chosen
        = mode == 0 ? KL_INTERPOLATION_FLAT : KL_INTERPOLATION_SMOOTH;
    m_renderState.setPolygonInterpolationMode(chosen);
    mirrorMode(m_modeFlags, MODE_SHADING, chosen);
}

void klShader::setPolygonRenderingMode(int mode)
{
    // A value that is neither points nor wireframe is taken as filled. The mirror offset is
    // counted down from filled, so filled sets bit 3 and the mode just below it bit 4.
    const KL_RENDER_STATE_POLYGON_RENDERING_MODE chosen = mode == KL_POLYGON_POINTS ? KL_POLYGON_POINTS
        : mode == KL_POLYGON_WIREFRAME                                              ? KL_POLYGON_WIREFRAME
                                                                                    : KL_POLYGON_FILLED;
    m_renderState.setPolygonRenderingMode(chosen);
    // The group runs from polygon mode 2 down to mode 0.
    mirrorMode(m_modeFlags, MODE_POLYGON, KL_POLYGON_FILLED - chosen);
}

void klShader::setDepthBufferReadWriteMode(int mode)
{
    // Writing is kept in two places, the buffer mode that the getter returns and the switch
    // `KL_RENDER_STATE_DEPTH_WRITING`; both are set from this one flag so that they agree.
    const bool writes = mode != 0;
    m_renderState.setDepthBufferWritingMode(writes ? KL_BUFFER_READ_WRITE : KL_BUFFER_READ_ONLY);
    setSwitch(m_renderState, KL_RENDER_STATE_DEPTH_WRITING, writes ? 1 : 0);
    mirrorMode(m_modeFlags, MODE_DEPTH_WRITES, writes ? 0 : 1);
}

void klShader::setPointSize(float size)
{
    m_renderState.setPointSize(size);
}

void klShader::setLineSize(float size)
{
    m_renderState.setLineSize(size);
}

void klShader::setBlendingFactors(int src, int dst)
{
    setBlendingSrcFactor(src);
    setBlendingDstFactor(dst);
}

void klShader::setBlendingSrcFactor(int factor)
{
    // The number is cast as it stands, so callers pass a value of the blending factor enum.
    m_renderState.setBlendingSourceFactor(static_cast<KL_RENDER_STATE_BLENDING_FACTOR>(factor));
}

void klShader::setBlendingDstFactor(int factor)
{
    m_renderState.setBlendingDestinationFactor(static_cast<KL_RENDER_STATE_BLENDING_FACTOR>(factor));
}

void klShader::setAlphaTestFunction(int function, float reference)
{
    m_renderState.setAlphaTestCmpFunc(static_cast<KL_RENDER_STATE_CMP_FUNC_TYPE>(function));
    m_renderState.setAlphaTestRefValue(reference);
}

void klShader::setDepthTestFunction(int function)
{
    m_renderState.setDepthTestCmpFunc(static_cast<KL_RENDER_STATE_CMP_FUNC_TYPE>(function));
}

void klShader::setDepthOffsetState(int state)
{
    // There is no render-state switch for the depth offset: this bit is the setting itself, not a
    // copy of one. `_preRendering` and `_postRendering` read it through `getDepthOffsetState`.
    // Only bit 0 of the argument counts, so 1 is on and 2 is off.
    mirrorSwitch(m_stateFlags, MIRROR_DEPTH_OFFSET, state);
}

int klShader::getLightingState() const
{
    return m_renderState.isEnabled(KL_RENDER_STATE_LIGHTING);
}

int klShader::getSpecularHalfVectorCalculusState() const
{
    return m_renderState.isEnabled(KL_RENDER_STATE_SPECULAR_HALF_VECTOR);
}

int klShader::getTwoSideLightingState() const
{
    return m_renderState.isEnabled(KL_RENDER_STATE_TWO_SIDED_LIGHTING);
}

int klShader::getNormalizeState() const
{
    return m_renderState.isEnabled(KL_RENDER_STATE_NORMALIZE);
}

int klShader::getBlendingState() const
{
    return m_renderState.isEnabled(KL_RENDER_STATE_BLENDING);
}

int klShader::getAlphaTestState() const
{
    return m_renderState.isEnabled(KL_RENDER_STATE_ALPHA_TEST);
}

int klShader::getDepthTestState() const
{
    return m_renderState.isEnabled(KL_RENDER_STATE_DEPTH_TEST);
}

int klShader::getTexturingState() const
{
    return m_renderState.isEnabled(KL_RENDER_STATE_TEXTURING);
}

int klShader::getFaceCullingState() const
{
    return m_renderState.isEnabled(KL_RENDER_STATE_FACE_CULLING);
}

int klShader::getBackFaceCullingState() const
{
    // Needs both the switch and the mode: culling enabled with a front mode gives 0, and so does
    // the back mode while culling is off.
    return getFaceCullingState() == 1 && m_renderState.getFaceCullingMode() == KL_FACE_CULLING_BACK ? 1 : 0;
}

int klShader::getFaceCullingMode() const
{
    return m_renderState.getFaceCullingMode();
}

int klShader::getFaceOrientationMode() const
{
    return m_renderState.isEnabled(KL_RENDER_STATE_FACE_ORIENTATION) ? KL_FACE_ORIENTATION_COUNTER_CLOCKWISE
                                                                     : KL_FACE_ORIENTATION_CLOCKWISE;
}

int klShader::getShadingRenderingMode() const
{
    return m_renderState.getPolygonInterpolationMode();
}

int klShader::getPolygonRenderingMode() const
{
    return m_renderState.getPolygonRenderingMode();
}

int klShader::getDepthBufferReadWriteMode() const
{
    return m_renderState.getDepthBufferWritingMode();
}

float klShader::getPointSize() const
{
    return m_renderState.getPointSize();
}

float klShader::getLineSize() const
{
    return m_renderState.getLineSize();
}

int klShader::getBlendingSrcFactor() const
{
    return m_renderState.getBlendingSourceFactor();
}

int klShader::getBlendingDstFactor() const
{
    return m_renderState.getBlendingDestinationFactor();
}

int klShader::getAlphaTestFunction() const
{
    return m_renderState.getAlphaTestCmpFunc();
}

float klShader::getAlphaTestRefValue() const
{
    return m_renderState.getAlphaTestRefValue();
}

int klShader::getDepthTestFunction() const
{
    return m_renderState.getDepthTestCmpFunc();
}

int klShader::getDepthOffsetState() const
{
    return (m_stateFlags >> MIRROR_DEPTH_OFFSET) & 1;
}

// Material slots -------------------------------------------------------------------------------

klShader::MaterialSlots::MaterialSlots()
{
    reset();
}

// The first `INLINE` slots live in the object and the others in an array made on demand, so slot
// `INLINE` is element 0 of `m_rest`. The slot must be within `KL_SHADER_MATERIAL_SLOTS`; nothing
// checks it here. False comes back only when the array is needed and cannot be had, and then
// nothing has changed.
bool klShader::MaterialSlots::set(int slot, int materialId)
{
    if (slot < INLINE) {
        m_first[slot] = materialId;
        return true;
    }
    if (!m_rest) {
        // Without the array every later slot counts as empty, so storing `EMPTY` there needs no
        // memory.
        if (materialId == EMPTY)
            return true;
        m_rest = KL_MAKE_TRACKED_ARRAY(int, KL_SHADER_MATERIAL_SLOTS - INLINE);
        if (!m_rest)
            return false;
        // The array must read as empty throughout before one id is stored; an unfilled element
        // would pass for a held id.
        std::fill_n(m_rest.get(), KL_SHADER_MATERIAL_SLOTS - INLINE, EMPTY);
    }
    m_rest[slot - INLINE] = materialId;
    return true;
}

void klShader::MaterialSlots::reset()
{
    std::fill_n(m_first, INLINE, EMPTY);
    // Dropping the array empties all the later slots at once.
    m_rest.reset();
}

void klShader::_resetMaterialsArray()
{
    // Forgets the ids without touching any counter, so held materials have to be released
    // beforehand, as `clearMaterialsList` does.
    m_materialIds.reset();
    m_currentMaterialIndex = 0;
    m_opaqueMaterialsIndex = 0;
    m_transparentMaterialsIndex = 0;
    m_lastMaterialAddedId = EMPTY;
}

void klShader::_defragMaterialIDArray()
{
    // Packing only moves ids toward slot 0, so every write lands in a slot that already exists.
    const int span = m_materialIds.span();
    // `packed` never runs ahead of `slot`, so no id is overwritten before it has been read. Slots
    // 7, -1, 9 become 7, 9, 9 in the first loop with `packed` at 2, and the second loop clears the
    // last one to give 7, 9, -1. The order of the ids is kept.
    int packed = 0;
    for (int slot = 0; slot < span; ++slot)
        if (const int id = m_materialIds[slot]; id != EMPTY)
            m_materialIds.set(packed++, id);
    for (int slot = packed; slot < span; ++slot)
        m_materialIds.set(slot, EMPTY);
}

int klShader::heldSlot(int materialId) const
{
    // Without this test, a search for `EMPTY` would report the first free slot as holding a
    // material.
    if (materialId == EMPTY)
        return EMPTY;
    for (int slot = 0; slot < m_materialIds.span(); ++slot)
        if (m_materialIds[slot] == materialId)
            return slot;
    return EMPTY;
}

klMaterial* klShader::heldMaterial(int materialId) const
{
    // The slots are asked first, so a material that the manager knows but this shader does not
    // hold gives NULL.
    return heldSlot(materialId) != EMPTY ? materials().getMaterial(materialId) : nullptr;
}

klMaterial* klShader::heldMaterial(const char* name) const
{
    const klMaterial* named = materials().getMaterial(name);
    return named != nullptr ? heldMaterial(named->getMaterialId()) : nullptr;
}

// Visits the materials in slot order and passes over ids that the manager no longer knows, as
// after `destroyAllMaterials`, which ignores the counters. The callback must not add or remove
// materials here, since that would shift the slots under the walk.
void klShader::forEachMaterial(const std::function<void(klMaterial&)>& visit) const
{
    for (int slot = 0; slot < m_materialIds.span(); ++slot)
        if (const int id = m_materialIds[slot]; id != EMPTY)
            if (klMaterial* material = materials().getMaterial(id))
                visit(*material);
}

int klShader::addMaterial(int materialId)
{
    // A second add of the same id succeeds without another reference: a shader counts once per
    // material, which matches the single decrement in `releaseSlot`.
    if (heldSlot(materialId) != EMPTY)
        return 1;
    klMaterial* material = materials().getMaterial(materialId);
    if (material == nullptr)
        return 0;
    for (int slot = 0; slot < KL_SHADER_MATERIAL_SLOTS; ++slot) {
        if (m_materialIds[slot] != EMPTY)
            continue;
        // The counter is raised only once the id is stored, so a failed store leaves the material
        // unreferenced by this shader.
        if (!m_materialIds.set(slot, materialId))
            return 0;
        material->incRefCounter();
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klShader::addMaterial(): add material [%s - %d] ok.", material->getName(), materialId);
        m_lastMaterialAddedId = materialId;
        return 1;
    }
    return 0;
}

int klShader::addMaterial(const char* name)
{
    const klMaterial* material = materials().getMaterial(name);
    return material != nullptr ? addMaterial(material->getMaterialId()) : 0;
}

int klShader::createNewMaterial(const char* name)
{
    // If the name is already taken, the manager returns that material, and the shader then joins
    // its other holders instead of getting a new one.
    const int id = materials().createMaterial(name);
    if (id == EMPTY || addMaterial(id) != 1)
        return EMPTY;
    return id;
}

int klShader::createNewMaterialAndAttachTexture(const char* name, int tid, int unit)
{
    const int id = createNewMaterial(name);
    // The material's id is returned whatever comes of setting the texture, so the result tells
    // about the material only.
    if (id != EMPTY)
        setTextureId(id, tid, unit);
    return id;
}

klMaterial* klShader::getMaterial(int materialId) const
{
    return heldMaterial(materialId);
}

klMaterial* klShader::getMaterial(const char* name) const
{
    return heldMaterial(name);
}

klMaterial* klShader::getMaterialByIndex(int index) const
{
    if (!isSlot(index) || m_materialIds[index] == EMPTY)
        return nullptr;
    return materials().getMaterial(m_materialIds[index]);
}

void klShader::releaseSlot(int slot)
{
    // The id is kept aside because the slot is emptied first, and the steps below still need it.
    const int id = m_materialIds[slot];
    m_materialIds.set(slot, EMPTY);
    klMaterial* material = materials().getMaterial(id);
    if (material == nullptr)
        return;
    // Has to precede `destroyMaterial`, which refuses a material that is still referenced. With
    // two shaders holding it, the first release brings the counter from 2 to 1 and the material
    // stays; the second brings it to 0 and the material goes.
    material->decRefCounter();
    // The texture ids are copied out while the material still exists, as they are needed after it
    // has been destroyed.
    int textures[KL_MATERIAL_TEXTURE_UNITS];
    for (int unit = 0; unit < KL_MATERIAL_TEXTURE_UNITS; ++unit)
        textures[unit] = material->getTextureId(unit);
    // Textures are released only along with the material. While another holder keeps it alive, its
    // textures are left alone.
    if (materials().destroyMaterial(id) == 1)
        releaseTextures(textures);
}

int klShader::delMaterial(int materialId)
{
    const int slot = heldSlot(materialId);
    if (slot == EMPTY)
        return 0;
    // The name is logged before the release, which may destroy the material.
    if (const klMaterial* material = materials().getMaterial(materialId))
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klShader::delMaterial(): del material [%s - %d] ok.", material->getName(), materialId);
    releaseSlot(slot);
    // Closes the gap, so ids behind the removed one move down by one slot. Indexes a caller kept
    // from before may now mean another material.
    _defragMaterialIDArray();
    return 1;
}

int klShader::delMaterial(const char* name)
{
    const klMaterial* material = materials().getMaterial(name);
    return material != nullptr ? delMaterial(material->getMaterialId()) : 0;
}

int klShader::delMaterialByIndex(int index)
{
    // An empty slot, or one whose material the manager no longer has, gives 0 and keeps its
    // content.
    if (!isSlot(index) || materials().getMaterial(m_materialIds[index]) == nullptr)
        return 0;
    return delMaterial(m_materialIds[index]);
}

int klShader::delKLDefaultMaterial()
{
    // Found by name, so a default material that has been renamed is not found and the result is 0.
    return delMaterial(KL_DEFAULT_MATERIAL_NAME);
}

int klShader::replaceMaterial(int oldId, int newId)
{
    const int slot = heldSlot(oldId);
    if (slot == EMPTY)
        return 0;
    m_materialIds.set(slot, newId);
    return 1;
}

int klShader::replaceMaterial(const char* oldName, const char* newName)
{
    const klMaterial* oldMaterial = materials().getMaterial(oldName);
    const klMaterial* newMaterial = materials().getMaterial(newName);
    if (oldMaterial == nullptr || newMaterial == nullptr)
        return 0;
    return replaceMaterial(oldMaterial->getMaterialId(), newMaterial->getMaterialId());
}

int klShader::replaceMaterialByIndex(int index, int materialId)
{
    if (!isSlot(index) || !m_materialIds.set(index, materialId))
        return 0;
    return 1;
}

void klShader::clearMaterialsList()
{
    // Slots are emptied in place. Calling `delMaterial` here would pack the table at each step:
    // with ids 4 and 5, removing 4 moves 5 to slot 0 while the walk goes on to slot 1 and misses
    // it.
    for (int slot = 0; slot < m_materialIds.span(); ++slot)
        if (m_materialIds[slot] != EMPTY)
            releaseSlot(slot);
    _resetMaterialsArray();
}

int klShader::convertMaterialIdToMaterialIndex(int materialId) const
{
    return heldSlot(materialId);
}

int klShader::convertMaterialIndexToMaterialId(int index) const
{
    return isSlot(index) ? m_materialIds[index] : EMPTY;
}

int klShader::getNumberOfMaterials() const
{
    int count = 0;
    // Counts occupied slots, including any whose material the manager has since destroyed.
    for (int slot = 0; slot < m_materialIds.span(); ++slot)
        count += m_materialIds[slot] != EMPTY ? 1 : 0;
    return count;
}

void klShader::setCurrentMaterialIndex(int index)
{
    // An index out of range is ignored. The value is a slot number, not an id, so sorting or
    // packing can bring another material under it; pointing at an empty slot is allowed, and
    // `_preRendering` then does nothing by default.
    if (isSlot(index))
        m_currentMaterialIndex = index;
}

void klShader::_sortMaterialsList(int mode)
{
    if (mode != KL_SORT_OPAQUE_FIRST && mode != KL_SORT_TRANSPARENT_FIRST)
        return;
    // Full-size buffers, since all the held ids may fall into one class.
    int opaque[KL_SHADER_MATERIAL_SLOTS];
    int transparent[KL_SHADER_MATERIAL_SLOTS];
    int opaqueCount = 0;
    int transparentCount = 0;
    for (int slot = 0; slot < m_materialIds.span(); ++slot) {
        const int id = m_materialIds[slot];
        if (id == EMPTY)
            continue;
        const klMaterial* material = materials().getMaterial(id);
        // An id without a material goes with the opaque ones: it is not lost from the table,
        // though it cannot be drawn.
        if (material != nullptr && isTransparent(*material))
            transparent[transparentCount++] = id;
        else
            opaque[opaqueCount++] = id;
    }
    // Within each class the slot order is kept. With ids 3 and 8 transparent and 5 opaque, in the
    // order 3, 5, 8, opaque first gives 5, 3, 8, with the opaque part starting at slot 0 and the
    // transparent part at slot 1. Transparent first gives 3, 8, 5, starting at 2 and 0.
    const bool opaqueFirst = mode == KL_SORT_OPAQUE_FIRST;
    const int* first = opaqueFirst ? opaque : transparent;
    const int firstCount = opaqueFirst ? opaqueCount : transparentCount;
    const int* second = opaqueFirst ? transparent : opaque;
    const int secondCount = opaqueFirst ? transparentCount : opaqueCount;
    // Every held id lands in the front slots, so clearing the rest closes any gap without
    // holding an id twice.
    for (int slot = 0; slot < m_materialIds.span(); ++slot)
        m_materialIds.set(slot,
            slot < firstCount                     ? first[slot]
                : slot < firstCount + secondCount ? second[slot - firstCount]
                                                  : EMPTY);
    // The second class starts where the first ends. If the second class is empty, its index points
    // just past the last held id.
    m_opaqueMaterialsIndex = opaqueFirst ? 0 : transparentCount;
    m_transparentMaterialsIndex = opaqueFirst ? opaqueCount : 0;
}

// Opacity --------------------------------------------------------------------------------------

void klShader::setMaterialsOpacity(float opacity, int mode)
{
    // Transparency is judged by the opacity before the change. Setting the transparent materials
    // to 1.0 takes them out of that class, so a later call in the same mode no longer reaches
    // them.
    forEachMaterial([&](klMaterial& material) {
        if (mode == KL_OPACITY_ALL_MATERIALS
            || (mode == KL_OPACITY_TRANSPARENT_MATERIALS && isTransparent(material)))
            material.setOpacity(opacity);
    });
}

void klShader::saveMaterialsCurrentOpacityValue(int mode)
{
    // In transparent mode the other materials are skipped and keep whatever value was saved
    // earlier. Call this before changing the opacity, since the saved value is all that the
    // restore has to go by.
    forEachMaterial([&](klMaterial& material) {
        if (mode == KL_OPACITY_ALL_MATERIALS
            || (mode == KL_OPACITY_TRANSPARENT_MATERIALS && isTransparent(material)))
            material._setOldOpacity(material.getOpacity());
    });
}

void klShader::restoreMaterialsOldOpacityValue(int mode)
{
    forEachMaterial([&](klMaterial& material) {
        // The class is judged by the saved value, not the present one. A material saved at 0.4 and
        // then set to 1.0 no longer looks transparent, yet 0.4 is below 1.0, so it gets its 0.4
        // back.
        const float old = material._getOldOpacity();
        if (mode == KL_OPACITY_ALL_MATERIALS || (mode == KL_OPACITY_TRANSPARENT_MATERIALS && old < 1.0f))
            material.setOpacity(old);
    });
}

void klShader::setDepthBufferModeForTransparentMaterials(int mode)
{
    // Changes the materials themselves, so other shaders that hold the same ones see the new mode
    // too.
    forEachMaterial([&](klMaterial& material) {
        if (isTransparent(material))
            material.setDepthBufferReadWriteMode(mode);
    });
}

int klShader::hasAtLeastOneTexture() const
{
    int found = 0;
    forEachMaterial([&](const klMaterial& material) { found |= material.hasTexture(); });
    return found != 0 ? 1 : 0;
}

int klShader::isThereBumpMapping() const
{
    int found = 0;
    forEachMaterial(
        [&](const klMaterial& material) { found |= material.getBumpMappingState() == 1 ? 1 : 0; });
    return found;
}

// GPU programs ---------------------------------------------------------------------------------

klMaterial* klShader::programMaterial(int materialId) const
{
    // `EMPTY` means the material in slot 0, not the current one. Any other id has to be held by
    // this shader.
    return materialId == EMPTY ? getMaterialByIndex(0) : heldMaterial(materialId);
}

klMaterial* klShader::programMaterial(const char* name) const
{
    return name == nullptr ? getMaterialByIndex(0) : heldMaterial(name);
}

// Returns 0 only for want of a material. An unknown program id is a request to detach: the
// material is left with no program and the result is still 1.
int klShader::bindProgram(int programId, klMaterial* material)
{
    if (material == nullptr)
        return 0;
    klShaderProgramObject* program = programs().getShaderProgram(programId);
    if (program == nullptr) {
        material->setGPUShaderProgramObjectId(EMPTY);
        return 1;
    }
    material->setGPUShaderProgramObjectId(programId);
    return 1;
}

int klShader::setGPUShaderProgramObject(int programId, int materialId)
{
    return bindProgram(programId, programMaterial(materialId));
}

int klShader::setGPUShaderProgramObject(int programId, const char* materialName)
{
    return bindProgram(programId, programMaterial(materialName));
}

int klShader::setGPUShaderProgramObject(const klShaderProgramObject* program, int materialId)
{
    // The object is used just for its id, which `bindProgram` looks up again, so NULL detaches the
    // program.
    return bindProgram(program != nullptr ? program->getShaderId() : EMPTY, programMaterial(materialId));
}

int klShader::setGPUShaderProgramObject(const klShaderProgramObject* program, const char* materialName)
{
    return bindProgram(program != nullptr ? program->getShaderId() : EMPTY, programMaterial(materialName));
}

klShaderProgramObject* klShader::getGPUShaderProgramObject(const klMaterial* material)
{
    if (material == nullptr)
        return nullptr;
    // The material stores an id, not a pointer, so the program is looked up afresh at each call.
    return programs().getShaderProgram(material->getGPUShaderProgramObjectId());
}

klShaderProgramObject* klShader::getGPUShaderProgramObject(const char* materialName)
{
    return getGPUShaderProgramObject(programMaterial(materialName));
}

klShaderProgramObject* klShader::getGPUShaderProgramObject(int materialId)
{
    return getGPUShaderProgramObject(programMaterial(materialId));
}

klShaderProgramObject* klShader::getGPUShaderProgramObjectByMaterialIndex(int index)
{
    return getGPUShaderProgramObject(getMaterialByIndex(index));
}

klShaderProgramObject* klShader::getFirstGPUShaderProgramObject()
{
    // Looks at slot 0 alone: if its material has no program the result is NULL, even when a later
    // slot has one.
    return getGPUShaderProgramObject(getMaterialByIndex(0));
}

// Shared by the four file and memory setters; `kind` tells whether `source` is a file name or
// program text. `traceLevel` applies to every message, `failureOutputs` only to the failure line,
// since success is written to the file alone. Returns the program's id, or `EMPTY` with the
// material's program unchanged.
int klShader::programFromSource(const char* programName, const char* source, int kind, klMaterial* material,
    int traceLevel, int failureOutputs)
{
    const bool fromFile = kind == KL_SHADER_PROGRAM_SOURCE_FILE;
    klTraceManager* log = klTraceManager::getInstance();
    // No program is created without a material to take it, so a wrong material name or id costs no
    // build.
    const int programId = material != nullptr ? programs().createShaderProgram(source, kind, nullptr) : EMPTY;
    klShaderProgramObject* program = programId != EMPTY ? programs().getShaderProgram(programId) : nullptr;
    if (program == nullptr) {
        log->writeTrace(traceLevel, failureOutputs,
            fromFile
                ? "klShader::setGPUShaderProgramObjectFromFile(): set GPU program failed - Invalid material."
                : "klShader::setGPUShaderProgramObjectFromMemory(): set GPU program failed - Invalid "
                  "material.");
        return EMPTY;
    }
    material->setGPUShaderProgramObjectId(programId);
    // A program without a given name keeps the one it has, and the message then leaves the name
    // out.
    if (programName != nullptr) {
        program->setName(programName);
        log->writeTrace(traceLevel, KL_TRACE_TO_FILE,
            fromFile ? "klShader::setGPUShaderProgramObjectFromFile(): set GPU program to material %s ok - "
                       "GPUShaderID:%d - name:%s."
                     : "klShader::setGPUShaderProgramObjectFromMemory(): set GPU program to material %s ok - "
                       "GPUShaderID:%d - name:%s.",
            material->getName(), programId, programName);
    } else {
        log->writeTrace(traceLevel, KL_TRACE_TO_FILE,
            fromFile ? "klShader::setGPUShaderProgramObjectFromFile(): set GPU program to material %s ok - "
                       "GPUShaderID:%d"
                     : "klShader::setGPUShaderProgramObjectFromMemory(): set GPU program to material %s ok - "
                       "GPUShaderID:%d",
            material->getName(), programId);
    }
    return programId;
}

int klShader::setGPUShaderProgramObjectFromFile(
    const char* programName, const char* file, const char* materialName)
{
    // This variant logs at the detailed level and sends failures to the debugger as well; the
    // other three use the debug level and the file only.
    return programFromSource(programName, file, KL_SHADER_PROGRAM_SOURCE_FILE, programMaterial(materialName),
        KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER);
}

int klShader::setGPUShaderProgramObjectFromFile(const char* programName, const char* file, int materialId)
{
    return programFromSource(programName, file, KL_SHADER_PROGRAM_SOURCE_FILE, programMaterial(materialId),
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE);
}

int klShader::setGPUShaderProgramObjectFromMemory(
    const char* programName, const char* source, const char* materialName)
{
    return programFromSource(programName, source, KL_SHADER_PROGRAM_SOURCE_MEMORY,
        programMaterial(materialName), KL_TRACE_DEBUG, KL_TRACE_TO_FILE);
}

int klShader::setGPUShaderProgramObjectFromMemory(const char* programName, const char* source, int materialId)
{
    return programFromSource(programName, source, KL_SHADER_PROGRAM_SOURCE_MEMORY,
        programMaterial(materialId), KL_TRACE_DEBUG, KL_TRACE_TO_FILE);
}

// Drawing --------------------------------------------------------------------------------------

void klShader::_preRendering(klMaterial* m, klRenderState* rs)
{
    // The caller's material comes first and the current slot is the fallback. With neither,
    // nothing is set or applied.
    if (m == nullptr)
        m = getMaterialByIndex(m_currentMaterialIndex);
    if (m == nullptr)
        return;
    // Changes made for a transparent material go into whichever state `rs` points at, which is the
    // shader's own when none is passed.
    if (rs == nullptr)
        rs = &m_renderState;
    klRenderingCore* core = g_pRenderingCore;
    if (core != nullptr)
        core->_setMaterial(m);
    // Blending is forced on, and the material's own depth mode decides whether it writes depth.
    // For other materials the state is applied as the shader or caller set it.
    if (isTransparent(*m)) {
        rs->enable(KL_RENDER_STATE_BLENDING);
        setSwitch(*rs, KL_RENDER_STATE_DEPTH_WRITING, m->getDepthBufferReadWriteMode() != 0 ? 1 : 0);
    }
    // The tests from here on ask the shader's own `m_renderState`, even when the caller passed
    // another state; `rs` is what gets changed and applied.
    if (m_renderState.isEnabled(KL_RENDER_STATE_TEXTURING))
        fillTextureUnits(*m, *rs);
    if (core != nullptr && m_renderState.isEnabled(KL_RENDER_STATE_DEPTH_TEST)
        && getDepthOffsetState() != 0) {
        // The untouched projection is kept in a member for `_postRendering` to put back; only the
        // local copy is altered. Two calls in a row would save the already scaled matrix, so each
        // needs its `_postRendering` before the next.
        core->_getProjectionMatrix(&m_savedProjection);
        klMatrix4 offsetProjection = m_savedProjection;
        // With the default offset a term of -1.0 becomes -0.9999, so a depth of -10 contributes
        // 9.999 instead of 10. Scaling the projection shifts the depth without moving any vertex.
        offsetProjection.m[PROJECTION_DEPTH_TERM] *= 1.0f + m_depthOffsetValue;
        core->_setProjectionMatrix(&offsetProjection);
    }
    // Comes last, so that the blending, depth-writing and texture changes made above are part of
    // what is applied.
    rs->apply();
}

void klShader::_postRendering(klMaterial*, klRenderState*)
{
    klRenderingCore* core = g_pRenderingCore;
    if (core == nullptr)
        return;
    // The same condition as in `_preRendering`, so neither the depth test nor the depth offset
    // switch may change between the two calls, or the scaled projection would stay in place.
    if (m_renderState.isEnabled(KL_RENDER_STATE_DEPTH_TEST) && getDepthOffsetState() != 0)
        core->_setProjectionMatrix(&m_savedProjection);
    // Set on the core directly, because a transparent material may have switched depth writing off
    // and the next drawing must not inherit that.
    core->_enable(KL_RENDER_STATE_DEPTH_WRITING);
}
