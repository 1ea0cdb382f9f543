// The shader's dealings with the texture manager: the textures of its
// materials' units.
#include <kelvane/render/material/kl_shader.h>

#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <algorithm>

namespace {

// Asks for the instance on each call, so no pointer to the manager is held here between calls.
klTextureManager& textures()
{
    return *klTextureManager::getInstance();
}

bool isUnit(int unit)
{
    return unit >= 0 && unit < KL_MATERIAL_TEXTURE_UNITS;
}

} // namespace

// An id of -1 stands for an empty unit and gives NULL without a lookup, so the getters below can
// pass on their -1 for an unknown material unchecked.
klTextureContext* klShader::textureContextOf(int tid)
{
    return tid != -1 ? textures().getTextureContext(tid) : nullptr;
}

// Works from bare ids and resets no material's unit; a caller whose material lives on has to clear
// the units itself.
void klShader::releaseTextures(const int (&tids)[KL_MATERIAL_TEXTURE_UNITS])
{
    for (const int tid : tids) {
        if (tid == -1)
            continue;
        // Looked up anew for each entry, so an id listed twice whose texture went with the first
        // entry is skipped at the second.
        klTexture* texture = textures().getTexture(tid);
        if (texture == nullptr)
            continue;
        // The counter goes down first because the pointer may be dead once destroyTexture returns.
        texture->_decReferenceCounter();
        textures().destroyTexture(texture);
    }
}

// The three setTextureId forms end here. An id of 0 or below is refused, so this cannot be used to
// empty a unit.
void klShader::attachTexture(klMaterial* material, int tid, int unit)
{
    if (material == nullptr || tid <= 0 || !isUnit(unit))
        return;
    klTexture* texture = textures().getTexture(tid);
    if (texture == nullptr)
        return;
    material->setTextureId(tid, unit);
    // The material keeps the context beside the id, but fillTextureUnits looks the context up
    // again by id and does not read this one.
    material->setTextureCtx(texture->getContext(), unit);
    material->setTextureMapFilename(texture->getTextureFilename(), unit);
    // Counts this unit's use of the texture; releaseTextures and emptyTextureUnits take the count
    // back, once per unit.
    texture->_incReferenceCounter();
}

void klShader::setTextureUpdateState(const klMaterial* material, int unit, int state)
{
    // The range test must come before getTextureId, which is then asked only about a unit that
    // exists.
    if (material == nullptr || !isUnit(unit) || material->getTextureId(unit) == -1)
        return;
    if (klTexture* texture = textures().getTexture(material->getTextureId(unit)))
        texture->setUpdateHardwareTextureState(state);
}

void klShader::setTextureId(int materialId, int tid, int unit)
{
    attachTexture(heldMaterial(materialId), tid, unit);
}

void klShader::setTextureId(const char* materialName, int tid, int unit)
{
    attachTexture(heldMaterial(materialName), tid, unit);
}

void klShader::setTextureIdByMaterialIndex(int index, int tid, int unit)
{
    attachTexture(getMaterialByIndex(index), tid, unit);
}

int klShader::getTextureId(int materialId, int unit) const
{
    const klMaterial* material = heldMaterial(materialId);
    return material != nullptr ? material->getTextureId(unit) : -1;
}

int klShader::getTextureId(const char* materialName, int unit) const
{
    const klMaterial* material = heldMaterial(materialName);
    return material != nullptr ? material->getTextureId(unit) : -1;
}

int klShader::getTextureIdByMaterialIndex(int index, int unit) const
{
    const klMaterial* material = getMaterialByIndex(index);
    return material != nullptr ? material->getTextureId(unit) : -1;
}

klTextureContext* klShader::getTextureContext(int materialId, int unit) const
{
    return textureContextOf(getTextureId(materialId, unit));
}

klTextureContext* klShader::getTextureContext(const char* materialName, int unit) const
{
    return textureContextOf(getTextureId(materialName, unit));
}

klTextureContext* klShader::getTextureContextByMaterialIndex(int index, int unit) const
{
    return textureContextOf(getTextureIdByMaterialIndex(index, unit));
}

void klShader::setUpdateHardwareTextureState(int materialId, int unit, int state)
{
    setTextureUpdateState(heldMaterial(materialId), unit, state);
}

void klShader::setUpdateHardwareTextureState(const char* materialName, int unit, int state)
{
    setTextureUpdateState(heldMaterial(materialName), unit, state);
}

void klShader::setUpdateHardwareTextureStateByMaterialIndex(int index, int unit, int state)
{
    setTextureUpdateState(getMaterialByIndex(index), unit, state);
}

// Shared by freeAllTextures and detachAllTextures: both lower the counters and clear the units,
// and only the first also asks the manager to destroy the textures.
void klShader::emptyTextureUnits(bool destroyTextures)
{
    forEachMaterial([&](klMaterial& material) {
        for (int unit = 0; unit < KL_MATERIAL_TEXTURE_UNITS; ++unit) {
            const int tid = material.getTextureId(unit);
            klTexture* texture = tid != -1 ? textures().getTexture(tid) : nullptr;
            // A unit whose id the manager does not find is passed over with its id left as it is.
            if (texture == nullptr)
                continue;
            texture->_decReferenceCounter();
            if (destroyTextures)
                textures().destroyTexture(texture);
            material.setTextureId(-1, unit);
            material.setTextureCtx(nullptr, unit);
        }
    });
}

void klShader::freeAllTextures()
{
    emptyTextureUnits(true);
}

void klShader::detachAllTextures()
{
    emptyTextureUnits(false);
}

// Copies the material's textures into the render state up to the first empty unit. With textures
// in material units 0, 1 and 3, units 0 and 1 are enabled, 2 is disabled, and 3 is never reached.
// Units past the stop keep their earlier state.
void klShader::fillTextureUnits(const klMaterial& m, klRenderState& rs) const
{
    // The limit bounds the material's units, not the render state's: with a limit of 8 in the
    // bump-mapping pass, material units 2 to 7 feed units 0 to 5.
    const int limit = std::min(m_maxTextureUnits, KL_RENDER_STATE_TEXTURE_UNITS);
    // In the bump-mapping pass the material's units 0 and 1 hold the maps that
    // pass draws itself, so its units from 2 on feed the texturing units from 0.
    const int first = m.getBumpMappingState() == 1 && m_renderPass == KL_SHADER_BUMP_MAPPING_PASS ? 2 : 0;
    for (int materialUnit = first; materialUnit < limit; ++materialUnit) {
        const int unit = materialUnit - first;
        // A texture the manager no longer has ends the walk like an empty unit, so
        // that no unit is switched on without a context.
        klTextureContext* context = textureContextOf(m.getTextureId(materialUnit));
        if (context == nullptr) {
            rs.disable(klTextureUnitRenderState(unit));
            rs.setTexCtx(nullptr, unit);
            return;
        }
        // The context is set before the unit is enabled, so an enabled unit has one.
        rs.setTexCtx(context, unit);
        rs.enable(klTextureUnitRenderState(unit));
    }
}
