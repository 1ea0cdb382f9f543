// Mip meshes, the vertex backup, material face ranges, the winding flip, record settings and
// the split into one mesh per material.
#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// The parts of `from` that `mask` names, copied into `to`.
void copyParts(const klVertex& from, klVertex& to, int mask)
{
    // The whole-vertex bit wins: the other bits of `mask` are then not looked at. Without it,
    // parts whose bit is clear stay in `to` as they were.
    if ((mask & KL_MESH_BACKUP_WHOLE_VERTEX) != 0) {
        to = from;
        return;
    }
    if ((mask & KL_MESH_BACKUP_POSITION) != 0)
        to.position = from.position;
    if ((mask & KL_MESH_BACKUP_NORMAL) != 0)
        to.normal = from.normal;
    if ((mask & KL_MESH_BACKUP_TEXTURE_COORDINATES) != 0)
        std::copy(
            &from.texCoord[0][0], &from.texCoord[0][0] + 2 * KL_VERTEX_TEXTURE_UNITS, &to.texCoord[0][0]);
    if ((mask & KL_MESH_BACKUP_COLOR) != 0)
        to.color = from.color;
}

} // namespace

// Level 0 means the mesh's own data, so the numbering here starts at 1: with two entries in the
// list the next one gets level 3. Only the pointer to `data` is stored.
void klMesh::addMipMesh(klMeshData* data)
{
    auto* entry = KL_TRACKED_NEW(klMeshMipLevel);
    if (entry == nullptr)
        return;
    entry->m_pMeshData = data;
    entry->m_level = m_mipMeshes.getSize() + 1;
    if (m_mipMeshes.addNode(entry) < 0)
        KL_TRACKED_DELETE(entry);
}

// Takes out the first entry that refers to `data` and stops there, as the iterator's node is gone
// by then; a record added twice needs two calls.
void klMesh::removeMipMesh(klMeshData* data)
{
    for (m_mipMeshes.setIterator(0); m_mipMeshes.getIterator() != nullptr; m_mipMeshes.incIterator()) {
        auto* entry = static_cast<klMeshMipLevel*>(m_mipMeshes.getIteratorData());
        if (entry != nullptr && entry->m_pMeshData == data) {
            m_mipMeshes.eraseIteratorNode();
            KL_TRACKED_DELETE(entry);
            return;
        }
    }
}

klMeshData* klMesh::getMipMesh(int level) const
{
    if (level == 0)
        return m_pMeshData;
    const klMeshMipLevel* entry = klFindListItem<klMeshMipLevel>(
        m_mipMeshes, [level](const klMeshMipLevel* e) { return e != nullptr && e->m_level == level; });
    return entry != nullptr ? entry->m_pMeshData : nullptr;
}

void klMesh::setMeshDataUsageType(int vertexUsage, int indexUsage)
{
    if (m_pMeshData == nullptr)
        return;
    m_pMeshData->m_vertexDataUsage = vertexUsage;
    m_pMeshData->m_indexDataUsage = indexUsage;
}

void klMesh::setUseVertexColorState(int state)
{
    if (m_pMeshData != nullptr)
        m_pMeshData->m_useVertexColor = state;
}

// One backup at a time, not a stack: a second push before the pop does nothing, so the first copy
// survives. The saved array is allocated once and used again by later pushes. The matching pop
// must not name parts that `mask` left out here, as the saved array holds no current copy of them.
void klMesh::pushVerticesList(int mask)
{
    if (m_verticesBackedUp == 1 || m_pMeshData == nullptr || m_pMeshData->m_pVertices == nullptr)
        return;
    klMeshData& data = *m_pMeshData;
    if (data.m_pSavedVertices == nullptr)
        data.m_pSavedVertices = KL_TRACKED_NEW_ARRAY(klVertex, data.m_numVertices);
    if (data.m_pSavedVertices == nullptr)
        return;
    for (int v = 0; v < data.m_numVertices; ++v)
        copyParts(data.m_pVertices[v], data.m_pSavedVertices[v], mask);
    m_verticesBackedUp = 1;
}

// Does nothing unless a push came before. The saved array is kept for the next push, and clearing
// the flag is what allows that push to copy again.
void klMesh::popVerticesList(int mask)
{
    if (m_verticesBackedUp != 1 || m_pMeshData == nullptr || m_pMeshData->m_pSavedVertices == nullptr
        || m_pMeshData->m_pVertices == nullptr)
        return;
    klMeshData& data = *m_pMeshData;
    for (int v = 0; v < data.m_numVertices; ++v)
        copyParts(data.m_pSavedVertices[v], data.m_pVertices[v], mask);
    m_verticesBackedUp = 0;
    _setVertexBufferUpdateState(1);
}

void klMesh::copyVerticesList(klMesh* other)
{
    if (other == nullptr || other->m_pMeshData == nullptr || m_pMeshData == nullptr)
        return;
    const klMeshData& source = *other->m_pMeshData;
    klMeshData& data = *m_pMeshData;
    if (source.m_pSavedVertices == nullptr || source.m_pVertices == nullptr || data.m_pVertices == nullptr
        || source.m_numVertices != data.m_numVertices)
        return;
    std::copy_n(source.m_pVertices, data.m_numVertices, data.m_pVertices);
    _setVertexBufferUpdateState(1);
}

// Swapping the first and last corner reverses the winding: (4, 7, 9) becomes (9, 7, 4), and a
// second call restores it. The stored normals are not touched here, only marked for recomputation.
// A mesh that does not own its data leaves the faces alone, since other meshes may be using them.
void klMesh::flipNormals()
{
    if (m_ownsMeshData != 1 || m_pMeshData == nullptr || m_pMeshData->m_pFaces == nullptr)
        return;
    for (int f = 0; f < m_pMeshData->m_numFaces; ++f) {
        klMeshFace& face = m_pMeshData->m_pFaces[f];
        std::swap(face.index[0], face.index[2]);
    }
    m_updateNormals = 1;
    m_updateTangentSpace = 1;
    _setIndexBufferUpdateState(1);
}

// -1 means no such range, since 0 is a valid first face. The index has to fit both the shader's
// material count and the subset array, which may differ in length.
int klMesh::getMaterialStartFaceOffsetByIndex(int index) const
{
    const klShader* shader = getShader();
    if (index < 0 || shader == nullptr || index >= shader->getNumberOfMaterials() || m_pMeshData == nullptr
        || m_pMeshData->m_pSubsets == nullptr || index >= m_pMeshData->m_numSubsets)
        return -1;
    return m_pMeshData->m_pSubsets[index].m_startFace;
}

// The offset lookup doubles as the range check: once it returns 0 or more, the data and the subset
// read below exist. An unknown index and an empty subset both give 0.
int klMesh::getMaterialNumFacesByIndex(int index) const
{
    if (getMaterialStartFaceOffsetByIndex(index) < 0)
        return 0;
    return m_pMeshData->m_pSubsets[index].m_numFaces;
}

int klMesh::getMaterialStartFaceOffset(const char* name) const
{
    const klMaterial* material = klMaterialManager::getInstance()->getMaterial(name);
    const klShader* shader = getShader();
    if (material == nullptr || shader == nullptr)
        return -1;
    return getMaterialStartFaceOffsetByIndex(
        shader->convertMaterialIdToMaterialIndex(material->getMaterialId()));
}

int klMesh::getMaterialNumFaces(const char* name) const
{
    const klMaterial* material = klMaterialManager::getInstance()->getMaterial(name);
    const klShader* shader = getShader();
    if (material == nullptr || shader == nullptr)
        return 0;
    return getMaterialNumFacesByIndex(shader->convertMaterialIdToMaterialIndex(material->getMaterialId()));
}

// Puts new meshes, one for a material, into `out` and leaves this mesh as it is. `out` is emptied
// first, so an empty list tells the caller that nothing was split. The new meshes pass to the
// caller.
void klMesh::explodeMultiMaterials(klLinkedList* out)
{
    if (out == nullptr)
        return;
    out->eraseList();
    klShader* shader = getShader();
    if (shader == nullptr || shader->getNumberOfMaterials() <= 1 || m_pMeshData == nullptr)
        return;
    const klMeshData& data = *m_pMeshData;
    const int materials = shader->getNumberOfMaterials();
    const int subsets = data.m_pSubsets != nullptr ? std::min(materials, data.m_numSubsets) : 0;
    for (int i = 0; i < materials; ++i) {
        const klMaterial* material = shader->getMaterialByIndex(i);
        if (material == nullptr)
            return;
        const int id = material->getMaterialId();
        const klMeshSubset* subset = std::find_if(data.m_pSubsets, data.m_pSubsets + subsets,
            [id](const klMeshSubset& s) { return s.m_materialId == id; });
        if (subset == data.m_pSubsets + subsets)
            return;
        klMesh* piece = makePiece(i + 1, id, subset->m_startFace, subset->m_numFaces);
        if (piece != nullptr)
            out->addNode(piece);
    }
}

// Builds a separate mesh from a run of faces. Each face gets three fresh vertices, so no two faces
// share one: face 2 uses vertices 6, 7 and 8. Null comes back when an allocation fails.
klMesh* klMesh::makePiece(int pieceNumber, int materialId, int startFace, int numFaces)
{
    const klMeshData& data = *m_pMeshData;
    // A subset that reaches past the faces (a record edited since its preprocessing) gives the
    // faces it still has.
    const int faces = data.m_pFaces != nullptr ? data.m_numFaces : 0;
    // The start is limited first, so that `faces - startFace` cannot be negative, as std::clamp
    // needs. With 100 faces, start 90 and count 20 give 10 faces; start 120 and count 20 give
    // none.
    startFace = std::clamp(startFace, 0, faces);
    numFaces = std::clamp(numFaces, 0, faces - startFace);

    auto* piece = KL_TRACKED_NEW(klMesh);
    if (piece == nullptr)
        return nullptr;
    piece->setName((std::string(getName()) + "_" + std::to_string(pieceNumber)).c_str());

    klMeshData& part = *piece->m_pMeshData;
    part.m_numFaces = numFaces;
    part.m_numVertices = 3 * numFaces;
    part.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, numFaces);
    part.m_pFaceAttributsList = KL_TRACKED_NEW_ARRAY(klFaceAttributs, numFaces);
    part.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, part.m_numVertices);
    if (numFaces > 0
        && (part.m_pFaces == nullptr || part.m_pFaceAttributsList == nullptr
            || part.m_pVertices == nullptr)) {
        KL_TRACKED_DELETE(piece);
        return nullptr;
    }
    // With no vertex array the limit is 0, so no corner passes the test below and nothing is read
    // through the null pointer.
    const auto vertices = static_cast<std::uint32_t>(data.m_pVertices != nullptr ? data.m_numVertices : 0);
    for (int k = 0; k < numFaces; ++k) {
        const klMeshFace& face = data.m_pFaces[startFace + k];
        for (int corner = 0; corner < 3; ++corner) {
            const auto at = static_cast<std::uint32_t>(3 * k + corner);
            // A corner outside the vertex array has nothing to copy; its vertex keeps the defaults.
            if (face.index[corner] < vertices)
                part.m_pVertices[at].copy(&data.m_pVertices[face.index[corner]]);
            part.m_pFaces[k].index[corner] = at;
        }
        part.m_pFaceAttributsList[k].materialId = materialId;
    }
    if (piece->getShader() != nullptr)
        piece->getShader()->addMaterial(materialId);
    piece->_setUseShaderMaterialsState(1);
    piece->setNeedPreprocessingState(1);
    piece->setComputeBoundingVolumeState(1);
    // No corner is shared any more, so recomputing would average over a single face and lose the
    // smoothing between neighbours; the copied vectors are kept instead.
    piece->_setNormalsUpdateState(0);
    piece->_setTangentSpaceUpdateState(0);
    // The pieces stand where the mesh stood.
    piece->getTripod()->set(getTripod());
    return piece;
}
