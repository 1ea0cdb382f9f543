#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_vector4.h>

#include <cstddef>
#include <cstdint>

class klChunkManipulator;
class klTextureContext;

/// The number of texturing units a material describes.
inline constexpr int KL_MATERIAL_TEXTURE_UNITS = 8;
/// Sizes of the name fields, terminator included.
inline constexpr int KL_MATERIAL_NAME_SIZE = 64;
inline constexpr int KL_MATERIAL_TEXTURE_FILENAME_SIZE = 256;

/// The bits of `klMaterial::m_stateBits`.
inline constexpr int KL_MATERIAL_STATE_ACTIVE = 1;
inline constexpr int KL_MATERIAL_STATE_UPDATE = 2;

/// The modes of `klMaterial::copy`.
inline constexpr int KL_MATERIAL_COPY_ALL = 1; ///< everything a copy carries
inline constexpr int KL_MATERIAL_COPY_SURFACE = 2; ///< without the texture units and the bump state
inline constexpr int KL_MATERIAL_COPY_TEXTURES = 3; ///< the units, the bump state and the GPU program

/// The texture file name of one unit, with words the rendering core may use.
struct klMaterialTextureFile {
    char name[KL_MATERIAL_TEXTURE_FILENAME_SIZE];
    std::int32_t reserved[5];
};
static_assert(sizeof(klMaterialTextureFile) == 276, "a name of 256 characters and five words");

/// Per-unit words kept for mesh import and export; the kernel clears the first in a new material
/// and never copies them.
struct klImportExportTextureContextInfos {
    std::int32_t words[5];
};
static_assert(sizeof(klImportExportTextureContextInfos) == 20, "five 32-bit words");

/// The surface description the rendering core applies before drawing a mesh subset or an object:
/// four colours, a specular exponent, an opacity, a texture per unit (by id and context), a GPU
/// program (by id) and a few physical values.
///
/// The rendering core reads a material by pointer, field by field, so the fields keep their order
/// and types and the class has no virtual operations. Materials are owned by the material manager,
/// which finds them by `m_materialId`; only `constructObject` changes the id, and tells the
/// manager.
///
/// A material refers to its textures and its GPU program by id; it owns neither, and no operation
/// here counts a reference to a texture. Units are 0 to 7: a getter given another unit answers -1
/// or NULL, a setter ignores it.
class KL_API klMaterial {
public:
    void* m_reserved; ///< not used by the kernel; NULL
    float m_reservedFloats[4]; ///< copied with the material, not used by the kernel
    int m_aseId; ///< the material's id in an ASE scene export; -1 for none
    int m_userData; ///< the host's
    char m_name[KL_MATERIAL_NAME_SIZE];
    int m_materialId;
    int m_refCounter; ///< the number of shader slots that hold the material
    int m_stateBits; ///< `KL_MATERIAL_STATE_*`
    klRGBAFloatColor m_ambient;
    klRGBAFloatColor m_diffuse;
    klRGBAFloatColor m_specular;
    klRGBAFloatColor m_emissive;
    float m_shininess; ///< the specular exponent
    float m_roughness;
    float m_opacity; ///< 1.0 opaque; below 1.0 the material is drawn as transparent
    float m_oldOpacity; ///< the opacity before the last `setOpacity`
    klVector4 m_indexOfRefraction;
    klVector4 m_reservedVector; ///< not used by the kernel
    int m_useVertexColor;
    float m_resilience;
    float m_staticFriction;
    float m_dynamicFriction;
    /// How the depth buffer is used while the material is drawn; 0 turns depth writing off while
    /// it is drawn as transparent. Other values are the rendering core's.
    int m_depthBufferMode;
    klMaterialTextureFile m_textureFilename[KL_MATERIAL_TEXTURE_UNITS];
    int m_textureId[KL_MATERIAL_TEXTURE_UNITS]; ///< -1 for none
    klTextureContext* m_textureCtx[KL_MATERIAL_TEXTURE_UNITS]; ///< not owned; NULL for none
    klImportExportTextureContextInfos m_impExpInfos[KL_MATERIAL_TEXTURE_UNITS];
    int m_bumpMapping; ///< set by the per-pixel lighting set-up
    int m_gpuProgramId; ///< -1 for none

    /// A new id from the process-wide sequence and the defaults of `constructObject`.
    klMaterial();
    ~klMaterial() = default;
    klMaterial(const klMaterial&) = delete;
    klMaterial& operator=(const klMaterial&) = delete;

    /// Takes a new id and resets everything: counter 0, state bits 0, no name, every unit empty
    /// (no file name, texture id -1, no context), user data 0, then `setDefaultValues`. A material
    /// the manager holds is found under its new id from then on.
    void constructObject();
    /// Nothing to release: a material owns nothing.
    void destroyObject() { }

    /// Presets: each sets the ambient, diffuse and specular colours (alpha 1.0) and the exponent,
    /// and nothing else, so the opacity stays as it was.
    void setChromeValues();
    void setBlackPlasticValues();
    void setBrassValues();
    void setBronzeValues();
    void setGoldValues();
    void setSilverValues();
    void setpolishedSilverValues();
    /// The default colours and exponent, and further opacity and old opacity 1.0, roughness 0,
    /// emissive (0, 0, 0, 1), no vertex colour, the reserved floats (1, 1, 0, 0), depth-buffer
    /// mode 0, no bump mapping, no GPU program, resilience and frictions 0.5, index of refraction
    /// (1, 1, 1, 1).
    void setDefaultValues();

    /// Colours. A NULL colour is ignored; a getter given NULL writes nothing. The vector getters
    /// point at the four floats r, g, b, a inside the material.
    void setAmbient(const klRGBAFloatColor* color);
    void setAmbient(float r, float g, float b, float a);
    void getAmbient(klRGBAFloatColor* out) const;
    float* getAmbientVector() { return &m_ambient.r; }
    void setDiffuse(const klRGBAFloatColor* color);
    void setDiffuse(float r, float g, float b, float a);
    void getDiffuse(klRGBAFloatColor* out) const;
    float* getDiffuseVector() { return &m_diffuse.r; }
    void setSpecular(const klRGBAFloatColor* color);
    void setSpecular(float r, float g, float b, float a);
    void getSpecular(klRGBAFloatColor* out) const;
    float* getSpecularVector() { return &m_specular.r; }
    void setEmissive(const klRGBAFloatColor* color);
    void setEmissive(float r, float g, float b, float a);
    void getEmissive(klRGBAFloatColor* out) const;
    float* getEmissiveVector() { return &m_emissive.r; }

    /// The current opacity becomes the old one, and `opacity` the alpha of the ambient, diffuse
    /// and specular colours (not of the emissive one).
    void setOpacity(float opacity);
    float getOpacity() const { return m_opacity; }
    float _getOldOpacity() const { return m_oldOpacity; }
    /// Only the old opacity.
    void _setOldOpacity(float opacity) { m_oldOpacity = opacity; }

    void setShininess(float shininess) { m_shininess = shininess; }
    float getShininess() const { return m_shininess; }
    void setRoughness(float roughness) { m_roughness = roughness; }
    float getRoughness() const { return m_roughness; }
    void setUseVertexColorState(int state) { m_useVertexColor = state; }
    int getUseVertexColorState() const { return m_useVertexColor; }
    void setDepthBufferReadWriteMode(int mode) { m_depthBufferMode = mode; }
    int getDepthBufferReadWriteMode() const { return m_depthBufferMode; }
    void setBumpMappingState(int state) { m_bumpMapping = state; }
    int getBumpMappingState() const { return m_bumpMapping; }
    void setGPUShaderProgramObjectId(int id) { m_gpuProgramId = id; }
    int getGPUShaderProgramObjectId() const { return m_gpuProgramId; }
    void setResilience(float value) { m_resilience = value; }
    float getResilience() const { return m_resilience; }
    void setStaticFriction(float value) { m_staticFriction = value; }
    float getStaticFriction() const { return m_staticFriction; }
    void setDynamicFriction(float value) { m_dynamicFriction = value; }
    float getDynamicFriction() const { return m_dynamicFriction; }
    /// Takes x, y and z; w becomes 1. NULL is ignored.
    void setIoR(const klVector4* ior);
    void setIoR(float x, float y, float z) { m_indexOfRefraction.set(x, y, z, 1.0f); }
    klVector4* getIoR() { return &m_indexOfRefraction; }
    void setUserData(int data) { m_userData = data; }
    int getUserData() const { return m_userData; }

    /// Only bit 0 of `state` counts. The getters answer 0 or 1.
    void setActiveState(int state);
    int getActiveState() const;
    void setUpdateState(int state);
    int getUpdateState() const;

    /// A NULL or empty name is ignored; a longer name keeps its first 63 characters.
    void setName(const char* name);
    const char* getName() const { return m_name; }

    void setTextureId(int textureId, int unit);
    int getTextureId(int unit) const;
    void setTextureCtx(klTextureContext* context, int unit);
    klTextureContext* getTextureCtx(int unit) const;
    /// At most 255 characters are kept; NULL clears the name.
    void setTextureMapFilename(const char* fileName, int unit);
    const char* getTextureMapFilename(int unit) const;
    klImportExportTextureContextInfos* getImpExpTextureInfos(int unit);
    /// The first unit that holds the texture id (or context), -1 when none does; -1 (or NULL)
    /// finds the first unit without one.
    int getTextureUnit(int textureId) const;
    int getTextureUnit(const klTextureContext* context) const;
    /// 1 when unit 0 has a texture id, else 0.
    int hasTexture() const;

    void incRefCounter() { ++m_refCounter; }
    /// Never below 0.
    void decRefCounter();
    int getRefCounter() const { return m_refCounter; }
    /// 1 while the counter is above 0.
    int isUsed() const { return m_refCounter > 0 ? 1 : 0; }

    int getMaterialId() const { return m_materialId; }

    /// Copies from `src` as the `KL_MATERIAL_COPY_*` mode says:
    /// - ALL: the four colours, exponent, opacity, roughness, vertex-colour state, name, the eight
    ///   units (texture id, context and file name), ASE id, reserved floats, bump state and GPU
    ///   program;
    /// - SURFACE: the same without the units and the bump state;
    /// - TEXTURES: the units, ASE id, reserved floats, bump state and GPU program;
    /// then, for those three, the resilience, both frictions, the index of refraction and the user
    /// data. Any other mode, or a NULL `src`, copies nothing. Never copied: the id, the counter,
    /// the state bits, the old opacity, the depth-buffer mode and the import/export words. No
    /// texture reference is counted.
    void copy(const klMaterial* src, int mode);

    /// A material writes and reads nothing of its own.
    void exportChunk(klChunkManipulator* chunk, const char* fileName);
    void importChunk(klChunkManipulator* chunk, const char* fileName);

private:
    void reset();
    void setPreset(const klRGBAFloatColor& ambient, const klRGBAFloatColor& diffuse,
        const klRGBAFloatColor& specular, float shininess);
    void copySurface(const klMaterial& src);
    void copyTextures(const klMaterial& src);
};

// The material's layout, as the rendering core reads it.
KL_FIELD_AT(klMaterial, m_reserved, 0, 0);
KL_FIELD_AT(klMaterial, m_reservedFloats, 4, 8);
KL_FIELD_AT(klMaterial, m_aseId, 20, 24);
KL_FIELD_AT(klMaterial, m_userData, 24, 28);
KL_FIELD_AT(klMaterial, m_name, 28, 32);
KL_FIELD_AT(klMaterial, m_materialId, 92, 96);
KL_FIELD_AT(klMaterial, m_refCounter, 96, 100);
KL_FIELD_AT(klMaterial, m_stateBits, 100, 104);
KL_FIELD_AT(klMaterial, m_ambient, 104, 108);
KL_FIELD_AT(klMaterial, m_diffuse, 120, 124);
KL_FIELD_AT(klMaterial, m_specular, 136, 140);
KL_FIELD_AT(klMaterial, m_emissive, 152, 156);
KL_FIELD_AT(klMaterial, m_shininess, 168, 172);
KL_FIELD_AT(klMaterial, m_roughness, 172, 176);
KL_FIELD_AT(klMaterial, m_opacity, 176, 180);
KL_FIELD_AT(klMaterial, m_oldOpacity, 180, 184);
KL_FIELD_AT(klMaterial, m_indexOfRefraction, 184, 188);
KL_FIELD_AT(klMaterial, m_reservedVector, 200, 204);
KL_FIELD_AT(klMaterial, m_useVertexColor, 216, 220);
KL_FIELD_AT(klMaterial, m_resilience, 220, 224);
KL_FIELD_AT(klMaterial, m_staticFriction, 224, 228);
KL_FIELD_AT(klMaterial, m_dynamicFriction, 228, 232);
KL_FIELD_AT(klMaterial, m_depthBufferMode, 232, 236);
KL_FIELD_AT(klMaterial, m_textureFilename, 236, 240);
KL_FIELD_AT(klMaterial, m_textureId, 2444, 2448);
KL_FIELD_AT(klMaterial, m_textureCtx, 2476, 2480);
KL_FIELD_AT(klMaterial, m_impExpInfos, 2508, 2544);
KL_FIELD_AT(klMaterial, m_bumpMapping, 2668, 2704);
KL_FIELD_AT(klMaterial, m_gpuProgramId, 2672, 2708);
static_assert(
    sizeof(klMaterial) == (sizeof(void*) == 4 ? 2676 : 2712), "the record ends after its last field");
