/*
 * Holds the state of a surface and keeps its linked fields in step: a new id reaches the manager,
 * and an opacity reaches the alpha of three colours. Construction and constructObject share reset,
 * which ends in setDefaultValues. Accessors that take a unit check it before touching the per-unit
 * arrays, and copy combines two partial copies with a common tail. Texture contexts and ids are
 * stored as plain values, with no reference counted.
 */
#include <kelvane/render/material/kl_material.h>

#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/render/material/kl_material_manager.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

bool isUnit(int unit)
{
    return unit >= 0 && unit < KL_MATERIAL_TEXTURE_UNITS;
}

void setColor(klRGBAFloatColor& target, const klRGBAFloatColor* color)
{
    if (color != nullptr)
        target = *color;
}

void getColor(const klRGBAFloatColor& source, klRGBAFloatColor* out)
{
    if (out != nullptr)
        *out = source;
}

} // namespace

// Unlike constructObject, construction does not tell the manager about the id.
klMaterial::klMaterial()
{
    reset();
}

void klMaterial::constructObject()
{
    // Saved before reset overwrites it, because the manager is given the old id along with the
    // material.
    const int oldId = m_materialId;
    reset();
    // The manager finds its materials by id, so it has to learn the new one.
    klMaterialManager::getInstance()->_materialRenumbered(this, oldId);
}

void klMaterial::reset()
{
    // Each reset draws a fresh id, so an id remembered from before constructObject no longer
    // matches this material.
    m_materialId = klGlobalIdGenerator();
    m_refCounter = 0;
    m_stateBits = 0;
    for (int unit = 0; unit < KL_MATERIAL_TEXTURE_UNITS; ++unit) {
        m_textureFilename[unit] = {};
        m_textureId[unit] = -1;
        m_textureCtx[unit] = nullptr;
        m_impExpInfos[unit] = {};
    }
    std::memset(m_name, 0, sizeof m_name);
    m_reserved = nullptr;
    m_aseId = -1;
    m_userData = 0;
    m_reservedVector = klVector4();
    m_opacity = 1.0f; // read by setDefaultValues as the old opacity
    setDefaultValues();
}

// Whole colours are assigned, alpha included, but m_opacity is not touched. After a preset, a
// material at opacity 0.5 has alpha 1.0 in these colours and still reports 0.5, until the next
// setOpacity brings them together.
void klMaterial::setPreset(const klRGBAFloatColor& ambient, const klRGBAFloatColor& diffuse,
    const klRGBAFloatColor& specular, float shininess)
{
    m_ambient = ambient;
    m_diffuse = diffuse;
    m_specular = specular;
    m_shininess = shininess;
}

void klMaterial::setDefaultValues()
{
    setPreset({0.2f, 0.2f, 0.2f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}, {0.3f, 0.3f, 0.9f, 1.0f}, 10.0f);
    setOpacity(1.0f);
    // setOpacity has just stored the previous opacity here. For a material that was at 0.4 the old
    // opacity would stay 0.4 without this line.
    m_oldOpacity = 1.0f;
    m_roughness = 0.0f;
    m_emissive.set(0.0f, 0.0f, 0.0f, 1.0f);
    m_useVertexColor = 0;
    m_reservedFloats[0] = 1.0f;
    m_reservedFloats[1] = 1.0f;
    m_reservedFloats[2] = 0.0f;
    m_reservedFloats[3] = 0.0f;
    m_depthBufferMode = 0;
    m_bumpMapping = 0;
    m_gpuProgramId = -1;
    m_resilience = 0.5f;
    m_staticFriction = 0.5f;
    m_dynamicFriction = 0.5f;
    m_indexOfRefraction.set(1.0f, 1.0f, 1.0f, 1.0f);
}

void klMaterial::setChromeValues()
{
    setPreset({0.25f, 0.25f, 0.25f, 1.0f}, {0.4f, 0.4f, 0.4f, 1.0f}, {0.774597f, 0.774597f, 0.774597f, 1.0f},
        76.8f);
}

void klMaterial::setBlackPlasticValues()
{
    setPreset({0.0f, 0.0f, 0.0f, 1.0f}, {0.01f, 0.01f, 0.01f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, 32.0f);
}

void klMaterial::setBrassValues()
{
    setPreset({0.329412f, 0.223529f, 0.027451f, 1.0f}, {0.780392f, 0.568627f, 0.113725f, 1.0f},
        {0.992157f, 0.941176f, 0.807843f, 1.0f}, 27.8974f);
}

void klMaterial::setBronzeValues()
{
    setPreset({0.2125f, 0.1275f, 0.054f, 1.0f}, {0.714f, 0.4284f, 0.18144f, 1.0f},
        {0.393548f, 0.271906f, 0.166721f, 1.0f}, 25.6f);
}

void klMaterial::setGoldValues()
{
    setPreset({0.24725f, 0.1995f, 0.0745f, 1.0f}, {0.75164f, 0.60648f, 0.22648f, 1.0f},
        {0.628281f, 0.555802f, 0.366065f, 1.0f}, 51.2f);
}

void klMaterial::setSilverValues()
{
    setPreset({0.19225f, 0.19225f, 0.19225f, 1.0f}, {0.50754f, 0.50754f, 0.50754f, 1.0f},
        {0.508273f, 0.508273f, 0.508273f, 1.0f}, 51.2f);
}

void klMaterial::setpolishedSilverValues()
{
    setPreset({0.23125f, 0.23125f, 0.23125f, 1.0f}, {0.2775f, 0.2775f, 0.2775f, 1.0f},
        {0.773911f, 0.773911f, 0.773911f, 1.0f}, 89.6f);
}

// The alpha given to a colour setter stays in that colour: m_opacity does not follow it, and the
// next setOpacity replaces it in the ambient, diffuse and specular colours.
void klMaterial::setAmbient(const klRGBAFloatColor* color)
{
    setColor(m_ambient, color);
}

void klMaterial::setAmbient(float r, float g, float b, float a)
{
    m_ambient.set(r, g, b, a);
}

void klMaterial::getAmbient(klRGBAFloatColor* out) const
{
    getColor(m_ambient, out);
}

void klMaterial::setDiffuse(const klRGBAFloatColor* color)
{
    setColor(m_diffuse, color);
}

void klMaterial::setDiffuse(float r, float g, float b, float a)
{
    m_diffuse.set(r, g, b, a);
}

void klMaterial::getDiffuse(klRGBAFloatColor* out) const
{
    getColor(m_diffuse, out);
}

void klMaterial::setSpecular(const klRGBAFloatColor* color)
{
    setColor(m_specular, color);
}

void klMaterial::setSpecular(float r, float g, float b, float a)
{
    m_specular.set(r, g, b, a);
}

void klMaterial::getSpecular(klRGBAFloatColor* out) const
{
    getColor(m_specular, out);
}

void klMaterial::setEmissive(const klRGBAFloatColor* color)
{
    setColor(m_emissive, color);
}

void klMaterial::setEmissive(float r, float g, float b, float a)
{
    m_emissive.set(r, g, b, a);
}

void klMaterial::getEmissive(klRGBAFloatColor* out) const
{
    getColor(m_emissive, out);
}

void klMaterial::setOpacity(float opacity)
{
    // Must come before m_opacity is overwritten. Going from 1.0 to 0.5 leaves 1.0 as the old
    // value; setting 0.5 a second time makes the old value 0.5 too.
    m_oldOpacity = m_opacity;
    m_opacity = opacity;
    m_ambient.a = opacity;
    m_diffuse.a = opacity;
    m_specular.a = opacity;
}

void klMaterial::setIoR(const klVector4* ior)
{
    if (ior != nullptr)
        setIoR(ior->x, ior->y, ior->z);
}

void klMaterial::setActiveState(int state)
{
    // Clears the flag, then sets it from bit 0 of state, leaving the other bits alone: state 3
    // switches it on, state 2 switches it off.
    m_stateBits
        = (m_stateBits & ~KL_MATERIAL_STATE_ACTIVE) | ((state & 1) != 0 ? KL_MATERIAL_STATE_ACTIVE : 0);
}

int klMaterial::getActiveState() const
{
    return (m_stateBits & KL_MATERIAL_STATE_ACTIVE) != 0 ? 1 : 0;
}

void klMaterial::setUpdateState(int state)
{
    // The input is still bit 0, although the flag is stored as 2. With the active bit set, state 1
    // turns m_stateBits from 1 into 3.
    m_stateBits
        = (m_stateBits & ~KL_MATERIAL_STATE_UPDATE) | ((state & 1) != 0 ? KL_MATERIAL_STATE_UPDATE : 0);
}

int klMaterial::getUpdateState() const
{
    return (m_stateBits & KL_MATERIAL_STATE_UPDATE) != 0 ? 1 : 0;
}

void klMaterial::setName(const char* name)
{
    // An empty name therefore cannot clear an existing one through this setter; reset does, and so
    // does a surface copy from an unnamed material.
    if (name == nullptr || name[0] == '\0')
        return;
    klCopyName(m_name, name);
}

// The id and the context of a unit are independent: setting one does not update the other, so a
// caller that changes the texture sets both.
void klMaterial::setTextureId(int textureId, int unit)
{
    if (isUnit(unit))
        m_textureId[unit] = textureId;
}

int klMaterial::getTextureId(int unit) const
{
    // -1 stands both for an empty unit and for a unit out of range; a caller cannot tell them
    // apart from the answer.
    return isUnit(unit) ? m_textureId[unit] : -1;
}

void klMaterial::setTextureCtx(klTextureContext* context, int unit)
{
    if (isUnit(unit))
        m_textureCtx[unit] = context;
}

klTextureContext* klMaterial::getTextureCtx(int unit) const
{
    return isUnit(unit) ? m_textureCtx[unit] : nullptr;
}

void klMaterial::setTextureMapFilename(const char* fileName, int unit)
{
    if (isUnit(unit))
        klCopyName(m_textureFilename[unit].name, fileName);
}

const char* klMaterial::getTextureMapFilename(int unit) const
{
    return isUnit(unit) ? m_textureFilename[unit].name : nullptr;
}

klImportExportTextureContextInfos* klMaterial::getImpExpTextureInfos(int unit)
{
    // Points into the material itself, so writes through it change the stored words, and it is
    // valid only while the material lives.
    return isUnit(unit) ? &m_impExpInfos[unit] : nullptr;
}

int klMaterial::getTextureUnit(int textureId) const
{
    // Searches from unit 0 up, so a texture held by units 2 and 5 gives 2. With units 0 and 1
    // filled, searching for -1 gives 2 as the first free unit; with all eight filled it gives -1.
    const int* found = std::find(std::begin(m_textureId), std::end(m_textureId), textureId);
    return found != std::end(m_textureId) ? static_cast<int>(found - std::begin(m_textureId)) : -1;
}

int klMaterial::getTextureUnit(const klTextureContext* context) const
{
    const auto found = std::find(std::begin(m_textureCtx), std::end(m_textureCtx), context);
    return found != std::end(m_textureCtx) ? static_cast<int>(found - std::begin(m_textureCtx)) : -1;
}

int klMaterial::hasTexture() const
{
    // Only the id of unit 0 counts: a texture in unit 3 alone, or a context without an id, gives
    // 0.
    return m_textureId[0] != -1 ? 1 : 0;
}

void klMaterial::decRefCounter()
{
    // An extra release leaves the counter at 0, so the next incRefCounter makes the material used
    // again.
    if (m_refCounter > 0)
        --m_refCounter;
}

void klMaterial::copySurface(const klMaterial& src)
{
    m_ambient = src.m_ambient;
    m_diffuse = src.m_diffuse;
    m_specular = src.m_specular;
    m_emissive = src.m_emissive;
    m_shininess = src.m_shininess;
    // Assigned directly, not through setOpacity, so m_oldOpacity keeps this material's own value
    // and the alphas stay as copied from the source colours.
    m_opacity = src.m_opacity;
    m_roughness = src.m_roughness;
    m_useVertexColor = src.m_useVertexColor;
    std::memcpy(m_name, src.m_name, sizeof m_name);
    // m_name is a public field and may have been filled without a terminator; the last byte is
    // forced to zero so that getName returns a bounded string.
    m_name[KL_MATERIAL_NAME_SIZE - 1] = '\0';
}

void klMaterial::copyTextures(const klMaterial& src)
{
    std::copy(std::begin(src.m_textureId), std::end(src.m_textureId), m_textureId);
    // Copies pointers only, so both materials then refer to the same contexts.
    std::copy(std::begin(src.m_textureCtx), std::end(src.m_textureCtx), m_textureCtx);
    for (int unit = 0; unit < KL_MATERIAL_TEXTURE_UNITS; ++unit)
        klCopyName(m_textureFilename[unit].name, src.m_textureFilename[unit].name);
}

void klMaterial::copy(const klMaterial* src, int mode)
{
    if (src == nullptr || src == this)
        return;
    // Checked before anything is written. An unknown mode such as 7 would pass both tests below
    // and act as a full copy.
    if (mode != KL_MATERIAL_COPY_ALL && mode != KL_MATERIAL_COPY_SURFACE && mode != KL_MATERIAL_COPY_TEXTURES)
        return;
    // Each test excludes the opposite partial mode, so ALL passes both, SURFACE only this one and
    // TEXTURES only the next.
    if (mode != KL_MATERIAL_COPY_TEXTURES)
        copySurface(*src);
    if (mode != KL_MATERIAL_COPY_SURFACE) {
        copyTextures(*src);
        m_bumpMapping = src->m_bumpMapping;
    }
    // From here on the fields are copied in every accepted mode, so even a surface copy replaces
    // the GPU program id and the user data.
    m_aseId = src->m_aseId;
    std::copy(std::begin(src->m_reservedFloats), std::end(src->m_reservedFloats), m_reservedFloats);
    m_gpuProgramId = src->m_gpuProgramId;
    m_resilience = src->m_resilience;
    m_staticFriction = src->m_staticFriction;
    m_dynamicFriction = src->m_dynamicFriction;
    m_indexOfRefraction = src->m_indexOfRefraction;
    m_userData = src->m_userData;
}

void klMaterial::exportChunk(klChunkManipulator*, const char*) { }

void klMaterial::importChunk(klChunkManipulator*, const char*) { }
