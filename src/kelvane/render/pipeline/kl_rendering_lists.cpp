/*
 * Splits a mesh list into one list per material with a counting sort over shared arrays.
 * setMaterials has to run first: it makes the empty lists and the index from material id to list.
 * fill then gathers (list, mesh) pairs, counts them per list, gives each list its slice of
 * m_meshes and copies the pairs in.
 */
#include <kelvane/render/pipeline/kl_rendering_lists.h>

#include <kelvane/kernel/kl_prefetch.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>

namespace {

// The index is rebuilt when ids of materials gone meanwhile make up most of it.
constexpr int STALE_IDS_ALLOWED = 64;

} // namespace

void klMaterialsRenderingLists::setMaterials(klMaterial* const* materials, int count)
{
    if (count != m_lists.size()) {
        m_lists.resize(count);
        m_lastMesh.resize(count);
        m_sizes.resize(count);
    }
    m_lists.clear();
    // With 10 materials the index is emptied once it holds more than 2 * 10 + 64 = 84 ids.
    if (m_listOfId.size() > 2 * count + STALE_IDS_ALLOWED)
        m_listOfId.clear();
    for (int i = 0; i < count; ++i) {
        klMaterialsRenderingListElement list;
        list.m_materialId = materials[i]->getMaterialId();
        // Out of memory: the remaining materials get no list, and listOf answers -1 for them.
        if (!m_lists.append(list))
            return;
        m_listOfId.insert(list.m_materialId, i);
    }
}

int klMaterialsRenderingLists::listOf(int materialId) const
{
    const int* list = m_listOfId.find(materialId);
    // An old index entry may point past the last list or at a list now used by another material.
    // If id 7 had list 2 and that list now carries id 9, asking for 7 gives -1.
    if (list == nullptr || *list >= m_lists.size() || m_lists[*list].m_materialId != materialId)
        return -1;
    return *list;
}

void klMaterialsRenderingLists::fill(const klRenderingList<klMeshesRenderingListElement>& meshes)
{
    gatherEntries(meshes);
    distributeEntries();
}

// Walking the meshes once and each shader's slots once finds every (material, mesh) pair in
// mesh-list order, which is the order each list must have: the same lists as asking every
// shader about every material, without that cost per material.
void klMaterialsRenderingLists::gatherEntries(const klRenderingList<klMeshesRenderingListElement>& meshes)
{
    m_entries.clear();
    if (m_lists.size() == 0 || !m_lastMesh.setSize(m_lists.size()))
        return;
    // setSize keeps old values, and a mesh left from the last fill would pass for one already
    // listed.
    std::fill(m_lastMesh.begin(), m_lastMesh.end(), nullptr);
    const int count = meshes.size();
    for (int i = 0; i < count; ++i) {
        if (i + KL_PREFETCH_RECORDS_AHEAD < count)
            klPrefetch(meshes[i + KL_PREFETCH_RECORDS_AHEAD].m_pMesh);
        if (i + KL_PREFETCH_FIELDS_AHEAD < count)
            klPrefetch(meshes[i + KL_PREFETCH_FIELDS_AHEAD].m_pMesh->getShader());
        const klMeshesRenderingListElement& element = meshes[i];
        const klShader* shader = element.m_pMesh->getShader();
        if (shader == nullptr)
            continue;
        const int span = shader->_getMaterialSlotsSpan();
        for (int slot = 0; slot < span; ++slot)
            addEntry(shader->_getMaterialIdInSlot(slot), element.m_pMesh);
    }
}

void klMaterialsRenderingLists::addEntry(int materialId, klMesh* mesh)
{
    if (materialId == -1)
        return;
    const int list = listOf(materialId);
    // One remembered mesh per list is enough, because all slots of a mesh are handled before the
    // next mesh.
    if (list < 0 || m_lastMesh[list] == mesh)
        return;
    m_lastMesh[list] = mesh;
    m_entries.append({list, mesh});
}

void klMaterialsRenderingLists::distributeEntries()
{
    // Emptied before anything can fail, so that an early return leaves no list pointing into an
    // old array.
    for (klMaterialsRenderingListElement& list : m_lists) {
        list.m_ppMeshes = nullptr;
        list.m_count = 0;
        list.m_nonEmpty = 0;
    }
    if (!m_sizes.setSize(m_lists.size()))
        return;
    std::fill(m_sizes.begin(), m_sizes.end(), 0);
    int total = 0;
    for (const Entry& entry : m_entries) {
        // Of 10003 entries for one list, the first 10000 are counted and the last 3 dropped.
        if (m_sizes[entry.list] < KL_MATERIAL_LIST_MAX_MESHES) {
            ++m_sizes[entry.list];
            ++total;
        }
    }
    if (!m_meshes.setSize(total))
        return;
    klMesh** next = m_meshes.begin();
    for (int i = 0; i < m_lists.size(); ++i) {
        // Sizes 2, 0 and 3 give slices starting at 0, 2 and 2 in an array of 5.
        m_lists[i].m_ppMeshes = next;
        next += m_sizes[i];
    }
    for (const Entry& entry : m_entries) {
        klMaterialsRenderingListElement& list = m_lists[entry.list];
        // m_count doubles as the write position; stopping at the counted size keeps a list out of
        // its neighbour's slice.
        if (list.m_count < m_sizes[entry.list])
            list.m_ppMeshes[list.m_count++] = entry.mesh;
    }
    for (klMaterialsRenderingListElement& list : m_lists)
        list.m_nonEmpty = list.m_count > 0 ? 1 : 0;
}
