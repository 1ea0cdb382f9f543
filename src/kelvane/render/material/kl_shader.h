#pragma once

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/render/material/kl_material.h>

#include <functional>

class klChunkManipulator;
class klShaderProgramObject;
class klTextureContext;

/// How many material slots a shader has.
inline constexpr int KL_SHADER_MATERIAL_SLOTS = 100;
/// The material every new shader starts with, shared by all of them.
inline constexpr const char* KL_DEFAULT_MATERIAL_NAME = "Kelvane_Default_Material_0";

/// The orders of `klShader::_sortMaterialsList`.
inline constexpr int KL_SORT_OPAQUE_FIRST = 1;
inline constexpr int KL_SORT_TRANSPARENT_FIRST = 2;

/// The modes of the opacity operations: every material, or only the transparent ones (opacity
/// below 1.0).
inline constexpr int KL_OPACITY_ALL_MATERIALS = 1;
inline constexpr int KL_OPACITY_TRANSPARENT_MATERIALS = 2;

/// The mask bits of `klShader::copy`.
inline constexpr int KL_SHADER_COPY_RENDER_STATE = 1;
inline constexpr int KL_SHADER_COPY_MATERIALS = 2;
inline constexpr int KL_SHADER_COPY_ALL = 8;

/// The face orientation modes of `klShader::setFaceOrientationMode`: which faces are front faces.
inline constexpr int KL_FACE_ORIENTATION_COUNTER_CLOCKWISE = 2;
inline constexpr int KL_FACE_ORIENTATION_CLOCKWISE = 11;

/// The render pass in which a bump-mapped material feeds the texturing units from its units 2
/// and up.
inline constexpr int KL_SHADER_BUMP_MAPPING_PASS = 2;
/// The render pass lit by one light, the scene's active light object; a per-pixel lit mesh
/// takes the vectors towards that light alone.
inline constexpr int KL_SHADER_SINGLE_LIGHT_PASS = 1;

/// An object's rendering bundle (not a GPU program): the render state its setters fill, a
/// depth offset, and the list of up to 100 materials it is drawn with. Every drawable object
/// draws between `_preRendering` and `_postRendering`, and between `begin()` and `end()` of the
/// GPU program of its first material when there is one.
///
/// Materials are held by id in slots 0 to 99, -1 for an empty slot, kept packed toward slot 0
/// (only `replaceMaterialByIndex` and `copy` can leave gaps). Each slot that holds a material
/// counts one reference on it; deleting or clearing releases it and, when no shader holds the
/// material any longer, destroys it and releases its textures, destroying those nothing else
/// uses. A new shader holds the shared material "Kelvane_Default_Material_0".
///
/// Slot indices outside 0 to 99 name no slot: getters answer -1 or NULL and setters do nothing.
/// Operations on a material the shader does not hold do nothing and answer 0, -1 or NULL. The
/// shader keeps no pointer to a material or a program: it finds them through their managers
/// each time, so one destroyed elsewhere is never used.
///
/// Drawing goes to the started core (`g_pRenderingCore`); with none, the core calls are left
/// out and nothing crashes. Used from the rendering thread only.
class KL_API klShader {
public:
    /// `constructObject()`.
    klShader();
    /// `destroyObject()`.
    ~klShader();
    klShader(const klShader&) = delete;
    klShader& operator=(const klShader&) = delete;

    /// Empties the slots, then holds the default material (made when missing) in slot 0; the
    /// render state's defaults; depth offset off with value -0.0001; render pass 0; the number
    /// of texturing units of the current core (0 without one).
    void constructObject();
    /// `clearMaterialsList()`.
    void destroyObject();

    /// KL_SHADER_COPY_RENDER_STATE (or KL_SHADER_COPY_ALL) in `mask`: the render state of `src`.
    /// KL_SHADER_COPY_MATERIALS (or KL_SHADER_COPY_ALL): its 100
    /// material ids over the present ones, which lose their slots without releasing their
    /// references; each copied material gains one, and the current, opaque and transparent
    /// indices follow. A NULL `src`, or the shader itself, copies nothing.
    void copy(const klShader* src, int mask);

    /// The render state's one-level `push` and `pop`; the argument has no effect.
    void pushAttribs(int mask);
    void popAttribs();
    klRenderState* getRenderState() { return &m_renderState; }

    /// Shaders are not written to files: both only show an error box.
    void exportChunk(klChunkManipulator* chunk, const char* fileName);
    void importChunk(klChunkManipulator* chunk, const char* fileName);

    /// Hooks around a material's and the whole object's draw; they do nothing.
    void _preMaterialRendering(klMaterial* material, klRenderState* state);
    void _postMaterialRendering(klMaterial* material, klRenderState* state);
    void _globalPropertiesPreRendering(klRenderState* state);
    void _globalPropertiesPostRendering(klRenderState* state);

    // Render-state setters. "On/off": 1 switches the state on, any other value off.

    void setLightingState(int state);
    void setSpecularHalfVectorCalculusState(int state);
    void setTwoSideLightingState(int state);
    void setNormalizeState(int state);
    void setBlendingState(int state);
    void setAlphaTestState(int state);
    void setDepthTestState(int state);
    void setTexturingState(int state);
    void setFaceCullingState(int state);
    /// 1: culling on, of back faces; otherwise culling off.
    void setBackFaceCullingState(int state);
    /// 1: front faces; 2: front and back faces; other values: back faces.
    void setFaceCullingMode(int mode);
    /// KL_FACE_ORIENTATION_CLOCKWISE: clockwise faces are front faces; other values:
    /// counter-clockwise ones.
    void setFaceOrientationMode(int mode);
    /// 0: flat; other values: smooth.
    void setShadingRenderingMode(int mode);
    /// 0: points; 1: wireframe; other values: filled.
    void setPolygonRenderingMode(int mode);
    /// 0: depth is not written (read only); other values: read and written.
    void setDepthBufferReadWriteMode(int mode);
    void setPointSize(float size);
    void setLineSize(float size);
    /// KL_BLEND_* codes.
    void setBlendingFactors(int src, int dst);
    void setBlendingSrcFactor(int factor);
    void setBlendingDstFactor(int factor);
    /// A KL_CMP_* code and the reference alpha.
    void setAlphaTestFunction(int function, float reference);
    void setDepthTestFunction(int function);
    /// The shader's own depth offset, applied by `_preRendering` while the depth test is on:
    /// bit 0 of `state` switches it. The value scales the projection's depth term by 1 + value.
    void setDepthOffsetState(int state);
    void setDepthOffsetValue(float value) { m_depthOffsetValue = value; }

    // Getters: what the render state holds (0 or 1 for a switch).

    int getLightingState() const;
    int getSpecularHalfVectorCalculusState() const;
    int getTwoSideLightingState() const;
    int getNormalizeState() const;
    int getBlendingState() const;
    int getAlphaTestState() const;
    int getDepthTestState() const;
    int getTexturingState() const;
    int getFaceCullingState() const;
    /// 1 when culling is on and removes back faces.
    int getBackFaceCullingState() const;
    int getFaceCullingMode() const;
    /// KL_FACE_ORIENTATION_COUNTER_CLOCKWISE or KL_FACE_ORIENTATION_CLOCKWISE.
    int getFaceOrientationMode() const;
    int getShadingRenderingMode() const;
    int getPolygonRenderingMode() const;
    int getDepthBufferReadWriteMode() const;
    float getPointSize() const;
    float getLineSize() const;
    int getBlendingSrcFactor() const;
    int getBlendingDstFactor() const;
    int getAlphaTestFunction() const;
    float getAlphaTestRefValue() const;
    int getDepthTestFunction() const;
    int getDepthOffsetState() const;
    float getDepthOffsetValue() const { return m_depthOffsetValue; }

    /// Stored for the owner; nothing here consults it.
    void setShaderDestructionTexturesFreeingState(int state) { m_freeTexturesOnDestruction = state; }

    // Materials.

    /// 1 when the material is held afterwards: already held (nothing changes) or put in the
    /// first empty slot, one reference counted. 0 when all 100 slots are used or the manager has
    /// no material of that id (or name).
    int addMaterial(int materialId);
    int addMaterial(const char* name);
    /// Makes (or finds) the manager's material of that name and adds it; its id, or -1 when it
    /// could not be made or no slot is free.
    int createNewMaterial(const char* name);
    /// `createNewMaterial`, then the texture `tid` on `unit` of it; the id, or -1.
    int createNewMaterialAndAttachTexture(const char* name, int tid, int unit);
    /// The material when the shader holds it, else NULL.
    klMaterial* getMaterial(int materialId) const;
    klMaterial* getMaterial(const char* name) const;
    /// The material of slot `index`; NULL for an empty slot or another index.
    klMaterial* getMaterialByIndex(int index) const;
    /// Releases the shader's reference: the material is destroyed when no other shader holds it,
    /// and then its textures that nothing else uses. The slot empties and the slots are packed.
    /// An id the manager no longer knows only loses its slot. 1 when a slot was emptied.
    int delMaterial(int materialId);
    int delMaterial(const char* name);
    int delMaterialByIndex(int index);
    int delKLDefaultMaterial();
    /// The first slot holding the old id takes the new one; no reference changes. 1 when done.
    int replaceMaterial(int oldId, int newId);
    /// Both names must name materials of the manager.
    int replaceMaterial(const char* oldName, const char* newName);
    /// Slot `index` takes `materialId` as it stands, without a check or a reference change.
    int replaceMaterialByIndex(int index, int materialId);
    /// Releases every held material as `delMaterial` does, then empties the slots.
    void clearMaterialsList();
    /// The first slot holding the id; -1 when none.
    int convertMaterialIdToMaterialIndex(int materialId) const;
    /// The id in slot `index`; -1 for another index.
    int convertMaterialIndexToMaterialId(int index) const;
    /// The number of non-empty slots.
    int getNumberOfMaterials() const;
    /// Every slot from this one on is empty: a walk over the held ids stops there.
    int _getMaterialSlotsSpan() const { return m_materialIds.span(); }
    /// The id in `slot`, 0 to 99 unchecked; -1 for an empty one.
    int _getMaterialIdInSlot(int slot) const { return m_materialIds[slot]; }
    int getCurrentMaterialIndex() const { return m_currentMaterialIndex; }
    /// Only 0 to 99.
    void setCurrentMaterialIndex(int index);
    /// No bound: an index past 99 names no material until it is set again.
    void incCurrentMaterialIndex() { ++m_currentMaterialIndex; }
    int _getOpaqueMaterialsIndex() const { return m_opaqueMaterialsIndex; }
    int _getTransparentMaterialsIndex() const { return m_transparentMaterialsIndex; }
    int _getLastMaterialAddedID() const { return m_lastMaterialAddedId; }

    /// KL_OPACITY_ALL_MATERIALS: `setOpacity(opacity)` on every held material;
    /// KL_OPACITY_TRANSPARENT_MATERIALS: only on those below 1.0. Other modes change no material.
    void setMaterialsOpacity(float opacity, int mode);
    /// Each material's old opacity becomes its opacity (mode 2: only for those below 1.0).
    void saveMaterialsCurrentOpacityValue(int mode);
    /// `setOpacity(old opacity)` (mode 2: only where the old opacity is below 1.0).
    void restoreMaterialsOldOpacityValue(int mode);
    /// The depth-buffer mode of every held material below opacity 1.0.
    void setDepthBufferModeForTransparentMaterials(int mode);
    /// 1 when a held material has a texture on unit 0.
    int hasAtLeastOneTexture() const;
    /// 1 when a held material has its bump-mapping state 1.
    int isThereBumpMapping() const;

    // Textures of the held materials (units 0 to 7).

    /// For a held material and a texture `tid` (above 0) that the texture manager knows: the
    /// unit takes the texture's id, context and file name, and the texture gains one reference
    /// (a texture previously on the unit keeps its own).
    void setTextureId(int materialId, int tid, int unit);
    void setTextureId(const char* materialName, int tid, int unit);
    void setTextureIdByMaterialIndex(int index, int tid, int unit);
    /// The unit's texture id; -1 when absent.
    int getTextureId(int materialId, int unit) const;
    int getTextureId(const char* materialName, int unit) const;
    int getTextureIdByMaterialIndex(int index, int unit) const;
    /// The context of the texture the manager finds for the unit's id; NULL when none.
    klTextureContext* getTextureContext(int materialId, int unit) const;
    klTextureContext* getTextureContext(const char* materialName, int unit) const;
    klTextureContext* getTextureContextByMaterialIndex(int index, int unit) const;
    /// The unit's texture's `setUpdateHardwareTextureState(state)`.
    void setUpdateHardwareTextureState(int materialId, int unit, int state);
    void setUpdateHardwareTextureState(const char* materialName, int unit, int state);
    void setUpdateHardwareTextureStateByMaterialIndex(int index, int unit, int state);
    /// For every held material's units with a texture the manager knows: one reference
    /// released, the texture destroyed unless something else uses it, and the unit emptied.
    void freeAllTextures();
    /// The same without destroying any texture.
    void detachAllTextures();

    // GPU programs. A material argument of -1 or NULL means the material of slot 0.

    /// Binds the manager's program of that id to a held material; an id the manager does not
    /// know leaves the material without a program. 1, or 0 when the material is not held.
    int setGPUShaderProgramObject(int programId, int materialId);
    int setGPUShaderProgramObject(int programId, const char* materialName);
    /// The program's id (none for NULL) bound as above.
    int setGPUShaderProgramObject(const klShaderProgramObject* program, int materialId);
    int setGPUShaderProgramObject(const klShaderProgramObject* program, const char* materialName);
    /// The manager's program of the material's program id; NULL for a NULL material or none.
    klShaderProgramObject* getGPUShaderProgramObject(const klMaterial* material);
    klShaderProgramObject* getGPUShaderProgramObject(const char* materialName);
    klShaderProgramObject* getGPUShaderProgramObject(int materialId);
    klShaderProgramObject* getGPUShaderProgramObjectByMaterialIndex(int index);
    /// The program of the material in slot 0: the one every drawable object begins.
    klShaderProgramObject* getFirstGPUShaderProgramObject();
    /// Makes a program from a file or a text (see `klShaderProgramManager::createShaderProgram`)
    /// and binds it to the material; a `programName` that is not NULL renames the program. The
    /// program id, or -1 (logged) when the material is not held or the program cannot be made.
    int setGPUShaderProgramObjectFromFile(
        const char* programName, const char* file, const char* materialName);
    int setGPUShaderProgramObjectFromFile(const char* programName, const char* file, int materialId);
    int setGPUShaderProgramObjectFromMemory(
        const char* programName, const char* source, const char* materialName);
    int setGPUShaderProgramObjectFromMemory(const char* programName, const char* source, int materialId);

    // Drawing.

    /// Before a draw with material `m` (NULL: the current slot's; nothing happens when there is
    /// none) and render state `rs` (NULL: the shader's own): hands the material to the core; a
    /// material below opacity 1.0 turns blending on in `rs` and depth writing on or off as its
    /// depth-buffer mode says; with texturing on, fills the texture units of `rs` from the
    /// material's units up to the first empty one, which is switched off; with the depth test
    /// and depth offset on, sets a projection whose depth term is scaled by 1 + offset; then
    /// applies `rs`.
    void _preRendering(klMaterial* m, klRenderState* rs);
    /// After the draw: the projection `_preRendering` replaced comes back, and depth writing is
    /// switched on again whatever the material. The arguments are not used.
    void _postRendering(klMaterial* m, klRenderState* rs);

    // Slot list upkeep, for the mesh and the shader itself.

    /// Every slot -1, 100 slots, the current, opaque and transparent indices 0, none added.
    void _resetMaterialsArray();
    /// Moves the held ids toward slot 0 in their order and empties the rest.
    void _defragMaterialIDArray();
    /// Rewrites the slots with the held ids, opaque ones (opacity 1.0 or more) then transparent
    /// ones for KL_SORT_OPAQUE_FIRST, the other way round for KL_SORT_TRANSPARENT_FIRST, each
    /// group in slot order, and sets the first slot of each group. Other modes change nothing.
    void _sortMaterialsList(int mode);

    /// The pass number the mesh sets around a subset draw; 0 otherwise.
    int m_renderPass;

private:
    // The 100 material slots. Nearly every shader holds one material or a few: the first slots
    // live in the shader, the others are made the first time one of them takes an id, and are
    // let go when the slots are reset.
    class MaterialSlots {
    public:
        static constexpr int INLINE = 4;
        MaterialSlots();
        int operator[](int slot) const
        {
            if (slot < INLINE)
                return m_first[slot];
            return m_rest ? m_rest[slot - INLINE] : -1;
        }
        // False when the slot cannot be kept (its part could not be made).
        bool set(int slot, int materialId);
        // Every slot -1.
        void reset();
        // Slots from this one on are all -1.
        int span() const { return m_rest ? KL_SHADER_MATERIAL_SLOTS : INLINE; }

    private:
        int m_first[INLINE];
        klTrackedArray<int> m_rest;
    };

    int heldSlot(int materialId) const;
    klMaterial* heldMaterial(int materialId) const;
    klMaterial* heldMaterial(const char* name) const;
    // The material a GPU-program operation names: -1 or NULL means slot 0.
    klMaterial* programMaterial(int materialId) const;
    klMaterial* programMaterial(const char* name) const;
    int bindProgram(int programId, klMaterial* material);
    // Success is logged to the file at `traceLevel`, failure at that level to `failureOutputs`.
    int programFromSource(const char* programName, const char* source, int kind, klMaterial* material,
        int traceLevel, int failureOutputs);
    // Releases the reference of the material in `slot` (destroying it and its textures when it
    // was the last) and empties the slot.
    void releaseSlot(int slot);
    // Each held material the manager knows, in slot order.
    void forEachMaterial(const std::function<void(klMaterial&)>& visit) const;

    // Texture manager steps.
    static klTextureContext* textureContextOf(int tid);
    static void releaseTextures(const int (&tids)[KL_MATERIAL_TEXTURE_UNITS]);
    static void attachTexture(klMaterial* material, int tid, int unit);
    static void setTextureUpdateState(const klMaterial* material, int unit, int state);
    void emptyTextureUnits(bool destroyTextures);
    void fillTextureUnits(const klMaterial& m, klRenderState& rs) const;

    int m_maxTextureUnits;
    int m_freeTexturesOnDestruction;
    klRenderState m_renderState;
    // Mirrors of what the setters set: switches in `m_stateFlags` (bit 10 is the depth offset,
    // which lives only there), one bit for each mode chosen in `m_modeFlags`.
    int m_stateFlags;
    int m_modeFlags;
    float m_depthOffsetValue;
    MaterialSlots m_materialIds;
    int m_currentMaterialIndex;
    int m_opaqueMaterialsIndex;
    int m_transparentMaterialsIndex;
    int m_lastMaterialAddedId;
    // The projection `_preRendering` replaced, for `_postRendering` to put back.
    klMatrix4 m_savedProjection;
};
