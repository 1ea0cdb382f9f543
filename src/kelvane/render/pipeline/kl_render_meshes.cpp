#include <kelvane/render/pipeline/kl_rendering_engine_standard.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/scene/kl_kept_renderability.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/kernel/kl_prefetch.h>
#include <kelvane/kernel/kl_quicksort.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <kelvane/objects/effects/kl_projector.h>
#include <kelvane/render/material/kl_kept_render_state.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/view/kl_camera.h>

#include <cmath>
#include <optional>

namespace {

// True when the bottom row of `view` is 0 0 0 1: for a finite point of w 1 the homogeneous term
// of the product is then exactly 1, and dividing by it changes nothing.
bool isAffine(const klMatrix4& view)
{
    return view.m[3] == 0.0f && view.m[7] == 0.0f && view.m[11] == 0.0f && view.m[15] == 1.0f;
}

// Minus the camera-space z of the mesh's absolute position: grows with the distance in front
// of the camera. Bit for bit as the product with the divide.
float cameraDepth(const klMatrix4& view, bool affine, klMesh& mesh)
{
    const klVector4* at = mesh.getTripod()->getAbsolutePosition();
    if (affine && std::isfinite(at->x) && std::isfinite(at->y) && std::isfinite(at->z))
        return -(view.m[2] * at->x + view.m[6] * at->y + view.m[10] * at->z + view.m[14] * 1.0f);
    return -(view * klVector4(at->x, at->y, at->z, 1.0f)).z;
}

// A lambda, not a function, so that the sorts inline it.
constexpr auto nearerFirst = [](const klMeshesRenderingListElement& a,
                                 const klMeshesRenderingListElement& b) { return a.m_depth < b.m_depth; };

// What every subset draw of one pass shares.
struct klSubsetDraw {
    klObject* light;
    klRenderState* rs;
    int pass;

    void operator()(klMesh& mesh, int materialId) const
    {
        mesh.setCurrentActiveLightObject(light);
        mesh.renderSubset(materialId, rs, pass);
        mesh.setCurrentActiveLightObject(nullptr);
    }
};

enum class klCullSweep { BACK_FACES, FRONT_FACES };

// One sweep of the two-sided transparent mode: depth writes off, the faces turned away from
// the camera culled in the second sweep, those facing it in the first.
void drawTwoSidedSubset(const klSubsetDraw& draw, klMesh& mesh, int materialId, klCullSweep sweep)
{
    mesh.setSortingTransparentFacesNeededState(0);
    klShader* shader = mesh.getShader();
    if (shader == nullptr) {
        draw(mesh, materialId);
        return;
    }
    const klKeptRenderState kept(*shader);
    shader->setDepthBufferReadWriteMode(0);
    shader->setFaceCullingMode(
        sweep == klCullSweep::BACK_FACES ? KL_FACE_CULLING_FRONT : KL_FACE_CULLING_BACK);
    shader->setFaceCullingState(1);
    draw(mesh, materialId);
}

// A place in the draw order of the by-material pass, across the lists: the pass asks for the
// lines of the meshes some places ahead, which with many materials lie on later lists.
class klDrawCursor {
public:
    klDrawCursor(const klMaterialsRenderingLists& lists, int ahead)
        : m_lists(lists)
    {
        skipUndrawnLists();
        for (int i = 0; i < ahead; ++i)
            advance();
    }

    // NULL past the last mesh (or past the end of a list that has shrunk meanwhile).
    const klMesh* mesh() const
    {
        if (m_list >= m_lists.size() || m_k >= m_lists[m_list].m_count)
            return nullptr;
        return m_lists[m_list].m_ppMeshes[m_k];
    }

    void advance()
    {
        if (m_list >= m_lists.size())
            return;
        if (++m_k < m_lists[m_list].m_count)
            return;
        m_k = 0;
        ++m_list;
        skipUndrawnLists();
    }

private:
    void skipUndrawnLists()
    {
        while (m_list < m_lists.size() && (m_lists[m_list].m_nonEmpty != 1 || m_lists[m_list].m_count <= 0))
            ++m_list;
    }

    const klMaterialsRenderingLists& m_lists;
    int m_list = 0;
    int m_k = 0;
};

// What a subset draw reads first of a mesh: the geometry record's counts and subset range, and
// the shader.
void prefetchDrawFields(const klMesh* mesh)
{
    if (mesh == nullptr)
        return;
    klPrefetch(mesh->getShader());
    if (const klMeshData* data = mesh->m_pMeshData) {
        klPrefetch(data);
        klPrefetch(&data->m_pSubsets);
    }
}

void writeCameraDepths(const klRenderingList<klMeshesRenderingListElement>& meshes, const klMatrix4& view)
{
    const bool affine = isAffine(view);
    const int count = meshes.size();
    for (int i = 0; i < count; ++i) {
        if (i + KL_PREFETCH_RECORDS_AHEAD < count)
            klPrefetch(meshes[i + KL_PREFETCH_RECORDS_AHEAD].m_pMesh);
        if (i + KL_PREFETCH_FIELDS_AHEAD < count)
            klPrefetch(meshes[i + KL_PREFETCH_FIELDS_AHEAD].m_pMesh->getTripod()->getAbsolutePosition());
        klMeshesRenderingListElement& element = meshes[i];
        element.m_depth = cameraDepth(view, affine, *element.m_pMesh);
        element.m_pMesh->m_cameraDepth = element.m_depth;
    }
}

// The sort of a material list by each mesh's camera depth. The keys go beside the pointers so
// that the sort reads no mesh; the order is the one sorting the pointers by those keys gives.
void sortByCameraDepth(
    klMaterialsRenderingListElement& list, klRenderingList<klMeshesRenderingListElement>& scratch)
{
    if (list.m_count < 2 || !scratch.setSize(list.m_count))
        return;
    for (int i = 0; i < list.m_count; ++i) {
        if (i + KL_PREFETCH_RECORDS_AHEAD < list.m_count)
            klPrefetch(&list.m_ppMeshes[i + KL_PREFETCH_RECORDS_AHEAD]->m_cameraDepth);
        scratch[i] = {list.m_ppMeshes[i], list.m_ppMeshes[i]->m_cameraDepth};
    }
    klQuickSort(scratch.begin(), list.m_count, nearerFirst);
    for (int i = 0; i < list.m_count; ++i)
        list.m_ppMeshes[i] = scratch[i].m_pMesh;
}

// The passes of one current record, with the scratch of the engine's sorts.
class klMeshPasses {
public:
    klMeshPasses(klSceneRenderingLists& record, const klMatrix4& view, const klSubsetDraw& draw,
        klRenderingList<klMeshesRenderingListElement>& scratch)
        : m_record(record)
        , m_view(view)
        , m_draw(draw)
        , m_scratch(scratch)
    {
    }

    void opaqueByMaterial()
    {
        writeCameraDepths(m_record.m_opaqueMeshes, m_view);
        klMaterialsRenderingLists& lists = m_record.m_opaqueMaterialLists;
        klDrawCursor records(lists, KL_PREFETCH_RECORDS_AHEAD);
        klDrawCursor fields(lists, KL_PREFETCH_FIELDS_AHEAD);
        for (int i = 0; i < lists.size(); ++i) {
            klMaterialsRenderingListElement& list = lists[i];
            if (list.m_nonEmpty != 1)
                continue;
            sortByCameraDepth(list, m_scratch);
            for (int k = 0; k < list.m_count; ++k) {
                klPrefetch(records.mesh());
                prefetchDrawFields(fields.mesh());
                records.advance();
                fields.advance();
                m_draw(*list.m_ppMeshes[k], list.m_materialId);
            }
        }
    }

    void opaqueWhole(bool farFirst)
    {
        klRenderingList<klMeshesRenderingListElement>& meshes = m_record.m_opaqueMeshes;
        writeCameraDepths(meshes, m_view);
        klQuickSort(meshes.begin(), meshes.size(), nearerFirst);
        const int count = meshes.size();
        for (int k = 0; k < count; ++k) {
            klMesh& mesh = *meshes[farFirst ? count - 1 - k : k].m_pMesh;
            const klMeshData* data = mesh.m_pMeshData;
            if (data == nullptr || data->m_pSubsets == nullptr)
                continue;
            // Every subset, transparent ones included: each is drawn with its own material.
            for (int s = 0; s < data->m_numSubsets; ++s)
                m_draw(mesh, data->m_pSubsets[s].m_materialId);
        }
    }

    void transparentByMaterial(bool sorted)
    {
        if (sorted)
            writeCameraDepths(m_record.m_transparentMeshes, m_view);
        klMaterialsRenderingLists& lists = m_record.m_transparentMaterialLists;
        for (int i = 0; i < lists.size(); ++i) {
            klMaterialsRenderingListElement& list = lists[i];
            if (list.m_count <= 0)
                continue;
            if (sorted)
                sortByCameraDepth(list, m_scratch);
            for (int k = 0; k < list.m_count; ++k) {
                list.m_ppMeshes[k]->setSortingTransparentFacesNeededState(1);
                m_draw(*list.m_ppMeshes[k], list.m_materialId);
            }
        }
    }

    // Each draw gives the shader's render state back as it found it, so that a mesh on several
    // material lists, or drawn by another pass in between, never inherits a sweep's culling.
    void transparentTwoSided(klCullSweep sweep)
    {
        writeCameraDepths(m_record.m_transparentMeshes, m_view);
        klMaterialsRenderingLists& lists = m_record.m_transparentMaterialLists;
        for (int i = 0; i < lists.size(); ++i) {
            klMaterialsRenderingListElement& list = lists[i];
            sortByCameraDepth(list, m_scratch);
            for (int k = list.m_count - 1; k >= 0; --k)
                drawTwoSidedSubset(m_draw, *list.m_ppMeshes[k], list.m_materialId, sweep);
        }
    }

private:
    klSceneRenderingLists& m_record;
    const klMatrix4& m_view;
    const klSubsetDraw& m_draw;
    klRenderingList<klMeshesRenderingListElement>& m_scratch;
};

} // namespace

void klRenderingEngineStandard::renderMeshes(klScene* scene, int passBits)
{
    if (useRecordOf(scene) == nullptr)
        return;
    klRenderState* rs = scene->getCurrentRenderState();
    if ((passBits & KL_MESH_PASS_OPAQUE_0) != 0)
        _renderOpaqueMeshes(rs, 0);
    if ((passBits & KL_MESH_PASS_TRANSPARENT_0) != 0)
        _renderTransparentMeshes(rs, 0);
    if ((passBits & KL_MESH_PASS_OPAQUE_2) != 0)
        _renderOpaqueMeshes(rs, 2);
    if ((passBits & KL_MESH_PASS_TRANSPARENT_2) != 0)
        _renderTransparentMeshes(rs, 2);
    if ((passBits & KL_MESH_PASS_OPAQUE_1) != 0)
        _renderOpaqueMeshes(rs, 1);
    if ((passBits & KL_MESH_PASS_TRANSPARENT_1) != 0)
        _renderTransparentMeshes(rs, 1);
}

void klRenderingEngineStandard::renderSceneShadowVolume(klScene* scene)
{
    if (useRecordOf(scene) == nullptr)
        return;
    klRenderState* rs = scene->getCurrentRenderState();
    _renderOpaqueMeshes(rs, 0);
    _renderTransparentMeshes(rs, 0);
}

void klRenderingEngineStandard::renderSceneProjector(klScene* scene, klProjector* projector)
{
    if (projector == nullptr || useRecordOf(scene) == nullptr)
        return;
    projector->projectTexture();
    // The object that carries the projector is not lit by its own image.
    klObject* parent = projector->getParentObject();
    std::optional<klKeptRenderability> kept;
    if (parent != nullptr && parent->isRenderable() == 1) {
        kept.emplace(*parent);
        parent->setRenderState(0);
    }
    klRenderState* rs = scene->getCurrentRenderState();
    _renderOpaqueMeshes(rs, 0);
    _renderTransparentMeshes(rs, 0);
}

void klRenderingEngineStandard::_renderOpaqueMeshes(klRenderState* rs, int pass)
{
    klSceneRenderingLists* record = m_pCurrentRecord;
    klCamera* camera = m_pCurrentScene != nullptr ? m_pCurrentScene->getActiveCamera() : nullptr;
    if (record == nullptr || record->m_opaqueMeshes.size() == 0 || camera == nullptr)
        return;
    const klSubsetDraw draw {m_pCurrentScene->getActiveLightObject(), rs, pass};
    klMeshPasses passes(*record, *camera->getViewMatrix(), draw, m_sortScratch);
    switch (record->m_opaqueMeshesRenderingOrderMode) {
    case KL_OPAQUE_MESHES_BY_MATERIAL:
        passes.opaqueByMaterial();
        break;
    case KL_OPAQUE_MESHES_NEAR_TO_FAR:
        passes.opaqueWhole(false);
        break;
    case KL_OPAQUE_MESHES_FAR_TO_NEAR:
        passes.opaqueWhole(true);
        break;
    default:
        break;
    }
}

void klRenderingEngineStandard::_renderTransparentMeshes(klRenderState* rs, int pass)
{
    klSceneRenderingLists* record = m_pCurrentRecord;
    klCamera* camera = m_pCurrentScene != nullptr ? m_pCurrentScene->getActiveCamera() : nullptr;
    if (record == nullptr || record->m_transparentMeshes.size() == 0 || camera == nullptr)
        return;
    const klSubsetDraw draw {m_pCurrentScene->getActiveLightObject(), rs, pass};
    klMeshPasses passes(*record, *camera->getViewMatrix(), draw, m_sortScratch);
    switch (record->m_transparentMeshesRenderingMode) {
    case KL_TRANSPARENT_MESHES_BY_MATERIAL:
        passes.transparentByMaterial(false);
        break;
    case KL_TRANSPARENT_MESHES_BY_MATERIAL_NEAR_TO_FAR:
        passes.transparentByMaterial(true);
        break;
    case KL_TRANSPARENT_MESHES_TWO_SIDED:
        passes.transparentTwoSided(klCullSweep::BACK_FACES);
        passes.transparentTwoSided(klCullSweep::FRONT_FACES);
        break;
    case KL_TRANSPARENT_MESHES_BY_FACE:
        renderTransparentFaces(*record, *camera->getViewMatrix());
        break;
    case KL_TRANSPARENT_MESHES_BY_PRIORITY:
        renderTransparentByPriority(*record);
        break;
    default:
        break;
    }
}

void klRenderingEngineStandard::renderTransparentByPriority(klSceneRenderingLists& record)
{
    klRenderingList<klMeshesRenderingListElement>& meshes = record.m_transparentMeshes;
    if (meshes.size() > 1 && m_prioritySortScratch.setSize(meshes.size())) {
        // The keys beside the meshes, so that the sort calls no mesh.
        for (int k = 0; k < meshes.size(); ++k)
            m_prioritySortScratch[k] = {meshes[k].m_pMesh->getRenderingPriorityLevel(), meshes[k]};
        klQuickSort(m_prioritySortScratch.begin(), meshes.size(),
            [](const klPriorityRenderingListElement& a, const klPriorityRenderingListElement& b) {
                return a.m_priority < b.m_priority;
            });
        for (int k = 0; k < meshes.size(); ++k)
            meshes[k] = m_prioritySortScratch[k].m_element;
    }
    for (const klMeshesRenderingListElement& element : meshes) {
        element.m_pMesh->_setUseRenderMethodState(1);
        element.m_pMesh->_render();
        element.m_pMesh->_setUseRenderMethodState(0);
    }
}
