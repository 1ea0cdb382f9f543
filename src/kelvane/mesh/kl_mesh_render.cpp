#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <kelvane/render/material/kl_kept_render_state.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// A transparent material switches blending and depth writing in the render state it is drawn
// with; left in the shader's own state, that would blend every later opaque draw of the mesh:
// such draws keep the state (klKeptRenderState).

bool isTransparent(const klMaterial& material)
{
    return material.getOpacity() < 1.0f;
}

// The record's texture-context slots from `firstSlot` on, filled from the material's units from
// `firstUnit` on, one slot a unit below `units`, up to the first unit without texture (whose
// slot gets NULL). The number of contexts filled.
int fillTextureContexts(
    klMeshData& data, const klMaterial& material, int units, int firstUnit = 0, int firstSlot = 0)
{
    const klTextureManager* textures = klTextureManager::getInstance();
    const int last
        = std::min(units, static_cast<int>(std::size(data.m_pTextureContexts)) + firstUnit - firstSlot);
    int filled = 0;
    for (int u = firstUnit; u < last; ++u) {
        klTextureContext* context = textures->getTextureContext(material.getTextureId(u));
        data.m_pTextureContexts[u - firstUnit + firstSlot] = context;
        if (context == nullptr)
            break;
        ++filled;
    }
    return filled;
}

// The material's GPU program around one draw; the bump-mapping pass draws without one. The
// use states tell the core which vertex attributes the program reads, for this draw only.
class klSubsetProgram {
public:
    klSubsetProgram(klShader& shader, const klMaterial& material, int pass, klMeshData& data)
        : m_data(data)
    {
        if (pass != KL_SHADER_BUMP_MAPPING_PASS)
            m_program = shader.getGPUShaderProgramObject(&material);
        if (m_program == nullptr)
            return;
        m_program->getVertexAttribUseStateArray(m_data.m_vertexAttributeStates);
        m_program->begin();
    }
    ~klSubsetProgram()
    {
        if (m_program == nullptr)
            return;
        std::fill(std::begin(m_data.m_vertexAttributeStates), std::end(m_data.m_vertexAttributeStates), 0);
        m_program->end();
    }
    klSubsetProgram(const klSubsetProgram&) = delete;
    klSubsetProgram& operator=(const klSubsetProgram&) = delete;

private:
    klMeshData& m_data;
    klShaderProgramObject* m_program = nullptr;
};

// Unit 1 of the material stays out of the bump-mapping pass's draw and comes back after it.
class klUnitOneHidden {
public:
    klUnitOneHidden(klMaterial& material, int pass)
        : m_material(pass == KL_SHADER_BUMP_MAPPING_PASS ? &material : nullptr)
    {
        if (m_material == nullptr)
            return;
        m_savedId = m_material->getTextureId(1);
        m_material->setTextureId(-1, 1);
    }
    ~klUnitOneHidden()
    {
        if (m_material != nullptr)
            m_material->setTextureId(m_savedId, 1);
    }
    klUnitOneHidden(const klUnitOneHidden&) = delete;
    klUnitOneHidden& operator=(const klUnitOneHidden&) = delete;

private:
    klMaterial* m_material;
    int m_savedId = -1;
};

} // namespace

void klMesh::render()
{
    if (m_useRenderMethod == 1)
        renderMesh();
}

void klMesh::renderMesh()
{
    klShader* shader = getShader();
    if (isValid() != 1 || shader == nullptr)
        return;
    const int mode = shader->getPolygonRenderingMode();
    if (mode == KL_MESH_POLYGON_MODE_WHOLE || mode == KL_MESH_POLYGON_MODE_WIREFRAME)
        renderWhole(mode);
    else if (mode == KL_MESH_POLYGON_MODE_SUBSETS)
        renderSubsets();
}

void klMesh::renderWhole(int polygonMode)
{
    if (allFacesInRange() != 1)
        return;
    const klDrawScope draw(*this, klDrawMatrices::OBJECT, klDrawProgram::NONE);
    if (!draw)
        return;
    if (polygonMode == KL_MESH_POLYGON_MODE_WHOLE)
        draw.core()._renderMesh(m_pMeshData);
    else
        draw.core()._renderWireframeMesh(m_pMeshData);
}

// A transparent subset is drawn back faces first, then front faces, so that its far side shows
// through its near side.
void klMesh::renderSubsets()
{
    const klMeshData& data = *m_pMeshData;
    if (data.m_pSubsets == nullptr)
        return;
    klShader& shader = *getShader();
    const klMaterialManager& materials = *klMaterialManager::getInstance();
    for (int s = 0; s < data.m_numSubsets; ++s) {
        const int id = data.m_pSubsets[s].m_materialId;
        const klMaterial* material = materials.getMaterial(id);
        if (material == nullptr)
            continue;
        if (!isTransparent(*material)) {
            renderSubset(id, nullptr, 0);
            continue;
        }
        const klKeptRenderState kept(shader);
        shader.setDepthBufferReadWriteMode(0);
        shader.setFaceCullingMode(KL_FACE_CULLING_FRONT);
        shader.setFaceCullingState(1);
        renderSubset(id, nullptr, 0);
        shader.setFaceCullingMode(KL_FACE_CULLING_BACK);
        renderSubset(id, nullptr, 0);
    }
}

void klMesh::renderSubset(int materialId, klRenderState* rs, int pass)
{
    klShader* shader = getShader();
    klRenderingCore* core = klRenderingCore::getInstance();
    if (isValid() != 1 || isRenderable() != 1 || shader == nullptr || core == nullptr)
        return;
    klMaterial* material = klMaterialManager::getInstance()->getMaterial(materialId);
    if (material == nullptr)
        return;
    const klMeshSubset* subset = findSubset(material->getMaterialId());
    if (subset == nullptr)
        return;

    klMeshData& data = *m_pMeshData;
    data.m_drawNumFaces = subset->m_numFaces;
    data.m_pDrawFirstFace = data.m_pFaces + subset->m_startFace;
    data.m_drawStartFace = subset->m_startFace;
    core->_activeCurrentViewMatrix();
    core->_setModelMatrix(getTripod()->getAbsoluteTransformationMatrix());

    // A projector's render state generates its own texture coordinates: the subset takes the
    // projected texture and nothing of its own material.
    if (rs != nullptr && rs->isEnabled(KL_RENDER_STATE_TEXTURE_COORDS_GENERATION) == 1) {
        core->_renderMultitexturedMesh_v1(m_pMeshData);
        return;
    }
    drawSubsetWithMaterial(*core, *shader, *material, rs, pass);
    renderSubsetOverlays();
}

void klMesh::drawSubsetWithMaterial(
    klRenderingCore& core, klShader& shader, klMaterial& m, klRenderState* rs, int pass)
{
    klMeshData& data = *m_pMeshData;
    const klKeptRenderState kept(shader, isTransparent(m));
    const klUnitOneHidden hidden(m, pass);
    shader.m_renderPass = pass;
    shader._preRendering(&m, nullptr);
    if (shader.getTexturingState() == 1 && getDOT3BumpMappingState() == 1 && m.getBumpMappingState() == 1) {
        drawDOT3Subset(core, shader, m, rs, pass);
    } else {
        const bool textured = shader.getTexturingState() == 1;
        const int units = textured ? fillTextureContexts(data, m, m_numTexturingUnits) : 0;
        if (rs != nullptr)
            rs->apply();
        const klSubsetProgram program(shader, m, pass, data);
        if (textured)
            core._renderMultitexturedMesh(m_pMeshData, units);
        else
            core._renderNonTexturedMesh(m_pMeshData);
    }
    shader._postRendering(&m, nullptr);
    shader.m_renderPass = 0;
}

// DOT3 road -----------------------------------------------------------------------------------

namespace {

// The DOT3 draws: the normal map and the normalization cube map on material units 0 and 1, and
// up to two more textures after them.
constexpr int KL_DOT3_FIRST_DECAL_UNIT = 2;
constexpr int KL_DOT3_MAX_DECALS = 2;

// Slots 0 and 1 take the normal and cube maps as they are, the slots after them the material's
// further units up to the first without texture. The number of those further textures.
int fillDOT3TextureContexts(klMeshData& data, const klMaterial& material, int units)
{
    const klTextureManager* textures = klTextureManager::getInstance();
    for (int u = 0; u < std::min(units, KL_DOT3_FIRST_DECAL_UNIT); ++u)
        data.m_pTextureContexts[u] = textures->getTextureContext(material.getTextureId(u));
    return fillTextureContexts(data, material, units, KL_DOT3_FIRST_DECAL_UNIT, KL_DOT3_FIRST_DECAL_UNIT);
}

void drawDOT3(klRenderingCore& core, klMeshData* data, int decals)
{
    if (decals == 0)
        core._renderMeshDOT3BumpMapDiffuse_v0(data, nullptr);
    else if (decals == 1)
        core._renderMeshDOT3BumpMapDiffuse_v1(data, nullptr);
    else if (decals == KL_DOT3_MAX_DECALS)
        core._renderMeshDOT3BumpMapDiffuse_v2(data, nullptr);
}

} // namespace

void klMesh::drawDOT3Subset(
    klRenderingCore& core, klShader& shader, klMaterial& m, klRenderState* rs, int pass)
{
    klMeshData& data = *m_pMeshData;
    if (pass == KL_SHADER_BUMP_MAPPING_PASS) {
        // The bump-mapping pass takes the material's units from 1 on, that one hidden for it.
        const int units = fillTextureContexts(data, m, m_numTexturingUnits, 1, 0);
        if (rs != nullptr)
            rs->apply();
        core._renderMultitexturedMesh(m_pMeshData, units);
        return;
    }
    const int decals = fillDOT3TextureContexts(data, m, m_numTexturingUnits);
    if (pass == KL_SHADER_SINGLE_LIGHT_PASS) {
        if (rs != nullptr)
            rs->apply();
        drawDOT3WithActiveLight(core, shader, decals);
    } else {
        drawDOT3WithAllLights(core, shader, decals);
    }
}

// One light, the one the pass is lit by; the lit untextured draw then darkens the result by
// the shading of the surface.
void klMesh::drawDOT3WithActiveLight(klRenderingCore& core, klShader& shader, int decals)
{
    forgetDeletedDOT3Objects();
    klDOT3BumpMappingLightData* record = nullptr;
    if (m_pCurrentActiveLight != nullptr)
        record = klFindListItem<klDOT3BumpMappingLightData>(m_dot3.m_lights,
            [this](const klDOT3BumpMappingLightData* r) { return r->m_pLight == m_pCurrentActiveLight; });
    if (record != nullptr) {
        // The mesh may have moved as well as the light.
        if (dot3LightChanged(*record) == 1)
            record->m_updateState = 1;
        computeDOT3BumpMappingLightVectors(record);
    }
    core._disable(KL_RENDER_STATE_LIGHTING);
    drawDOT3(core, m_pMeshData, decals);
    core._enable(KL_RENDER_STATE_LIGHTING);
    if (shader.getLightingState() != 1)
        return;
    core._resetTexturingUnits();
    core._disable(KL_RENDER_STATE_TEXTURING);
    core._setBlendingFactors(KL_BLEND_ZERO, KL_BLEND_SRC_COLOR);
    core._renderNonTexturedMesh(m_pMeshData);
    core._enable(KL_RENDER_STATE_TEXTURING);
}

// Every light in turn: the first one writes the surface, the others add theirs on exactly the
// same pixels; the lit untextured draw then darkens the sum by the shading of the surface.
void klMesh::drawDOT3WithAllLights(klRenderingCore& core, klShader& shader, int decals)
{
    checkAllDOT3BumpMappingLightPositionChanges();
    core._enable(KL_RENDER_STATE_BLENDING);
    core._disable(KL_RENDER_STATE_LIGHTING);
    core._enable(KL_RENDER_STATE_DEPTH_TEST);
    bool first = true;
    for (klDOT3BumpMappingLightData* record : klListItems<klDOT3BumpMappingLightData>(m_dot3.m_lights)) {
        // A light deleted since its registration lights nothing any more.
        if (record->m_pLight == nullptr)
            continue;
        computeDOT3BumpMappingLightVectors(record);
        if (first) {
            core._setBlendingFactors(KL_BLEND_ONE, KL_BLEND_ZERO);
            core._setFaceCullingMode(KL_CMP_LESS);
            core._enable(KL_RENDER_STATE_DEPTH_WRITING);
        } else {
            core._setBlendingFactors(KL_BLEND_ONE, KL_BLEND_ONE);
            core._setFaceCullingMode(KL_CMP_EQUAL);
            core._disable(KL_RENDER_STATE_DEPTH_WRITING);
        }
        first = false;
        drawDOT3(core, m_pMeshData, decals);
    }
    if (shader.getLightingState() == 1) {
        core._resetTexturingUnits();
        core._enable(KL_RENDER_STATE_LIGHTING);
        core._setBlendingFactors(KL_BLEND_ZERO, KL_BLEND_SRC_COLOR);
        core._setFaceCullingMode(KL_CMP_EQUAL);
        core._renderNonTexturedMesh(m_pMeshData);
    }
    core._disable(KL_RENDER_STATE_BLENDING);
    core._enable(KL_RENDER_STATE_DEPTH_WRITING);
    core._setFaceCullingMode(KL_CMP_LESS);
}

void klMesh::renderSubsetOverlays()
{
    renderShadowVolumeOverlays();
    if (isBoundingBoxRenderable() == 1)
        drawBoundingBox();
    if (isBoundingSphereRenderable() == 1)
        drawBoundingSphere();
    if (getTripodRenderState() == 1)
        showTripod();
    if (_isMotionPathRenderable() == 1)
        showMotionPath();
}

// The subset must lie inside the face array, since the core reads its faces from there.
const klMeshSubset* klMesh::findSubset(int materialId) const
{
    const klMeshData& data = *m_pMeshData;
    if (data.m_pSubsets == nullptr || data.m_pFaces == nullptr)
        return nullptr;
    for (int s = 0; s < data.m_numSubsets; ++s) {
        const klMeshSubset& subset = data.m_pSubsets[s];
        if (subset.m_materialId != materialId)
            continue;
        if (subset.m_numFaces <= 0 || subset.m_startFace < 0
            || subset.m_startFace > data.m_numFaces - subset.m_numFaces)
            return nullptr;
        return &subset;
    }
    return nullptr;
}

int klMesh::allFacesInRange() const
{
    const klMeshData& data = *m_pMeshData;
    if (data.m_numFaces > 0 && data.m_pFaces == nullptr)
        return 0;
    for (int f = 0; f < data.m_numFaces; ++f)
        if (_isFaceInRange(data.m_pFaces[f]) != 1)
            return 0;
    return 1;
}

void klMesh::renderRawGeometry()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (m_pMeshData == nullptr || m_pMeshData->m_numFaces <= 0 || core == nullptr || allFacesInRange() != 1)
        return;
    klMeshData& data = *m_pMeshData;
    data.m_pDrawFirstFace = data.m_pFaces;
    data.m_drawNumFaces = data.m_numFaces;
    data.m_drawStartFace = 0;
    core->_renderNonTexturedMesh(m_pMeshData);
}

void klMesh::renderFace(int face, int materialId)
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (isValid() != 1 || core == nullptr)
        return;
    klMaterial* material = klMaterialManager::getInstance()->getMaterial(materialId);
    const klMeshData& data = *m_pMeshData;
    if (material == nullptr || data.m_pFaces == nullptr || face < 0 || face >= data.m_numFaces)
        return;
    const klMeshFace& triangle = data.m_pFaces[face];
    if (_isFaceInRange(triangle) != 1)
        return;

    core->_activeCurrentViewMatrix();
    core->_setModelMatrix(getTripod()->getAbsoluteTransformationMatrix());
    klShader* shader = getShader();
    if (shader != nullptr) {
        shader->_globalPropertiesPreRendering(nullptr);
        shader->_preMaterialRendering(material, nullptr);
    }
    const klVertex* v = data.m_pVertices;
    core->_renderTriangle(&v[triangle.index[0]], &v[triangle.index[1]], &v[triangle.index[2]]);
    if (shader != nullptr) {
        shader->_postMaterialRendering(material, nullptr);
        shader->_globalPropertiesPostRendering(nullptr);
    }
}
