/*
 * Prepares a mesh's own data for rendering by reordering its faces so that the ones sharing a
 * material form one unbroken run, described by a subset. The faces are first gathered in a
 * separate grouping and then written back over the face array, either material by material or as a
 * single subset when no shader materials are used. Edges and normals follow once the order is
 * final, and the rendering core gets the data last.
 */
#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>

#include <algorithm>
#include <vector>

namespace {

klTraceManager* trace()
{
    return klTraceManager::getInstance();
}

// The old elements are dropped, not carried over, and pointers into the old array become stale.
// Callers that need the contents must copy them first.
template <class T> void remake(T*& elements, int count)
{
    KL_TRACKED_DELETE_ARRAY(elements);
    elements = KL_TRACKED_NEW_ARRAY(T, count);
}

// Printing a NULL string through %s is undefined, so names that may be missing pass through here.
const char* orEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

// Where the faces end up once they are grouped: every face placed in a subset, in subset order,
// then the dropped ones' places, zero-filled. The face normals travel with their faces.
struct klMesh::FaceGrouping {
    std::vector<klMeshFace> faces;
    std::vector<klFaceAttributs> attributes;
    // Empty if the mesh has no face normals; placing and applying both test for that.
    std::vector<klVector4> normals;
    // Counts the faces placed so far, and so is also the next free place.
    int placed = 0;
};

void klMesh::preProcess()
{
    // Reordering shared faces would change them under the mesh that owns them. The request is
    // cleared, so it does not come up again.
    if (m_ownsMeshData != 1) {
        trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMesh::preProcess(): ObjectID=%d - Object name=[%s] - ***WARNING***: "
            "This mesh has no ist own meshData. It shares them with an other mesh. "
            "Preprocessing not allowed.",
            getObjectId(), getName());
        m_needPreprocessing = 0;
        return;
    }
    if (isValid() != 1) {
        trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMesh::preProcess(): ObjectID=%d - Object name=[%s] - "
            "***WARNING***: This mesh has no vertices - m_pMeshData->m_numVertices=0.",
            getObjectId(), getName());
        // A mesh without vertices is switched off; its preprocessing request stays as it was.
        setActiveState(0);
        return;
    }
    klMeshData& data = *m_pMeshData;
    // The core's buffers are let go before the arrays they were made for are rebuilt.
    releaseCoreBuffers();
    buildConnectivityGraph();
    saveVertices();
    trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMesh::preProcess(): ObjectID=%d - Object name=[%s] - numVertives=%d - numFaces=%d", getObjectId(),
        getName(), data.m_numVertices, data.m_numFaces);
    remake(data.m_pAbsolutePositions, data.m_numVertices);

    // Materials are used if the shader exists, has at least one and the mesh asks for them;
    // otherwise the whole mesh becomes one subset.
    klShader* shader = getShader();
    if (shader != nullptr && shader->getNumberOfMaterials() >= 1 && m_useShaderMaterials == 1)
        buildMaterialSubsets(*shader);
    else
        buildSingleMaterialSubset();

    // Edges are stored by face number, so they can be built only after the faces have their final
    // order.
    buildEdgesList();
    computeAllNormals();
    if (klRenderingCore* core = klRenderingCore::getInstance())
        core->_meshPreprocessing(m_pMeshData);
    m_needPreprocessing = 0;
    _setVertexBufferUpdateState(1);
    _setIndexBufferUpdateState(1);
}

void klMesh::saveVertices()
{
    klMeshData& data = *m_pMeshData;
    // The copy is taken before the subsets are built, hence before setVerticesOpacity is called
    // for transparent materials.
    remake(data.m_pSavedVertices, data.m_numVertices);
    if (data.m_pSavedVertices != nullptr && data.m_pVertices != nullptr)
        std::copy_n(data.m_pVertices, data.m_numVertices, data.m_pSavedVertices);
}

int klMesh::faceCount() const
{
    // A missing face array counts as no faces and a negative count as 0, so loops and allocations
    // based on this number stay in range.
    if (m_pMeshData == nullptr || m_pMeshData->m_pFaces == nullptr)
        return 0;
    return std::max(0, m_pMeshData->m_numFaces);
}

klMesh::FaceGrouping klMesh::startGrouping() const
{
    const int faces = faceCount();
    FaceGrouping grouping;
    // Sized for the full face count up front, so placing does not grow the arrays. With 10 faces
    // of which 2 are dropped, places 8 and 9 keep their zeros.
    grouping.faces.assign(static_cast<std::size_t>(faces), klMeshFace {});
    grouping.attributes.assign(static_cast<std::size_t>(faces), klFaceAttributs {});
    if (m_pMeshData->m_pFaceNormals != nullptr)
        grouping.normals.assign(static_cast<std::size_t>(faces), klVector4());
    return grouping;
}

void klMesh::place(FaceGrouping& grouping, int face, int materialId) const
{
    // Takes the next free place and moves on. Callers place a face at most once, which keeps this
    // below the face count.
    const auto at = static_cast<std::size_t>(grouping.placed++);
    grouping.faces[at] = m_pMeshData->m_pFaces[face];
    grouping.attributes[at].materialId = materialId;
    if (!grouping.normals.empty())
        grouping.normals[at] = m_pMeshData->m_pFaceNormals[face];
}

void klMesh::applyGrouping(const FaceGrouping& grouping, bool traceFaces)
{
    klMeshData& data = *m_pMeshData;
    const int faces = faceCount();
    for (int f = 0; f < faces; ++f) {
        // Written into the existing array instead of a new one, so the face pointers already
        // stored in the subsets stay valid.
        data.m_pFaces[f] = grouping.faces[static_cast<std::size_t>(f)];
        if (traceFaces)
            trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klMesh::preProcess(): Face=%d - materialId=%d", f,
                grouping.attributes[static_cast<std::size_t>(f)].materialId);
    }
    // Attributes move together with the faces, so entry f still describes face f afterwards.
    if (data.m_pFaceAttributsList != nullptr)
        std::copy(grouping.attributes.begin(), grouping.attributes.end(), data.m_pFaceAttributsList);
    if (!grouping.normals.empty())
        std::copy(grouping.normals.begin(), grouping.normals.end(), data.m_pFaceNormals);
}

int klMesh::countFacesOutOfRange() const
{
    int count = 0;
    for (int f = 0; f < faceCount(); ++f)
        if (_isFaceInRange(m_pMeshData->m_pFaces[f]) != 1)
            ++count;
    return count;
}

void klMesh::reportFacesOutOfRange(int count) const
{
    if (count == 0)
        return;
    trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
        "klMesh::preProcess(): ObjectID=%d - Object name=[%s] - "
        "there are %d faces with a vertex index out of range. They are dropped.",
        getObjectId(), getName(), count);
}

void klMesh::buildSingleMaterialSubset()
{
    klMeshData& data = *m_pMeshData;
    const int faces = faceCount();
    // A new material is made for this mesh and, if there is a shader, registered with it.
    const int materialId = klMaterialManager::getInstance()->createMaterial(nullptr);
    if (getShader() != nullptr)
        getShader()->addMaterial(materialId);

    // Allocated before any regrouping, because applying a grouping fills this list only if it
    // exists.
    remake(data.m_pFaceAttributsList, faces);
    for (int f = 0; f < faces; ++f)
        data.m_pFaceAttributsList[f].materialId = materialId;
    trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMesh::preProcess(): ObjectID=%d - Object name=[%s] - The mesh has no material - "
        "m_pMeshData->m_pFaceAttributsList allocated with material_id=%d",
        getObjectId(), getName(), materialId);

    // Faces that would make the core read past the vertices leave the subset; the others keep
    // their order.
    const int outOfRange = countFacesOutOfRange();
    if (outOfRange > 0) {
        FaceGrouping grouping = startGrouping();
        for (int f = 0; f < faces; ++f)
            if (_isFaceInRange(data.m_pFaces[f]) == 1)
                place(grouping, f, materialId);
        applyGrouping(grouping, false);
        reportFacesOutOfRange(outOfRange);
    }

    remake(data.m_pSubsets, 1);
    data.m_numSubsets = 1;
    // The one subset starts at face 0 and leaves out the dropped faces, which lie at the end: 10
    // faces with 2 out of range give it 8.
    data.m_pSubsets[0] = klMeshSubset {data.m_pFaces, 0, faces - outOfRange, 1, materialId};
    data.m_numTransparentFaces = 0;
    data.m_hasTransparentFaces = 0;
    data.m_hasOpaqueFaces = 1;
}

void klMesh::buildMaterialSubsets(klShader& shader)
{
    klMeshData& data = *m_pMeshData;
    const int faces = faceCount();
    const int materials = shader.getNumberOfMaterials();

    remake(m_pGroupedFaces, faces);
    // One subset for each material slot, including slots that end up with no faces.
    data.m_numSubsets = materials;
    remake(data.m_pSubsets, materials);
    FaceGrouping grouping = startGrouping();
    // A slot whose material is gone stands in for the last one found; its faces are placed
    // once all the same, so no face is copied twice and the grouping never overflows.
    std::vector<char> isPlaced(static_cast<std::size_t>(faces), 0);

    // With the opaque materials in front, the transparent faces form one run at the end, which a
    // first index and a count can describe.
    shader._sortMaterialsList(KL_SORT_OPAQUE_FIRST);
    data.m_numTransparentFaces = 0;
    // The default material stands in if the very first slot is empty.
    klMaterial* last = klMaterialManager::getInstance()->getMaterial(KL_DEFAULT_MATERIAL_NAME);
    bool transparency = false;
    // Each pass gathers one material's faces behind those already placed. With materials 7 and 9
    // and faces using 9, 7, 9, the first pass puts the middle face at 0, the second puts the
    // others at 1 and 2, and the second subset starts at 1 with 2 faces.
    for (int i = 0; i < materials; ++i) {
        klMaterial* material = shader.getMaterialByIndex(i);
        if (material == nullptr)
            material = last;
        if (material == nullptr)
            continue;
        last = material;
        const int id = material->getMaterialId();
        klMeshSubset& subset = data.m_pSubsets[i];
        // Points at the place the faces will have after the grouping is applied; until then the
        // array still holds the old order.
        subset.m_pFirstFace = data.m_pFaces != nullptr ? data.m_pFaces + grouping.placed : nullptr;
        subset.m_startFace = grouping.placed;
        subset.m_materialId = id;
        if (material->getOpacity() < 1.0f) {
            subset.m_opaque = 0;
            setVerticesOpacity(material->getOpacity(), 0);
            // The first transparent material marks where the transparent run begins; faces placed
            // from here on are counted as transparent.
            if (!transparency) {
                transparency = true;
                data.m_pFirstTransparentFace = subset.m_pFirstFace;
                data.m_firstTransparentFaceIndex = grouping.placed;
            }
        } else {
            subset.m_opaque = 1;
        }
        // A mesh without face attributes gives all its faces to the first material found, so later
        // slots find nothing left to place.
        if (data.m_pFaceAttributsList == nullptr)
            giveEveryFaceMaterial(id);

        for (int f = 0; f < faces; ++f) {
            // A slot that repeats an earlier material finds its faces already placed and keeps an
            // empty subset.
            if (isPlaced[static_cast<std::size_t>(f)] != 0 || data.m_pFaceAttributsList[f].materialId != id
                || _isFaceInRange(data.m_pFaces[f]) != 1)
                continue;
            isPlaced[static_cast<std::size_t>(f)] = 1;
            place(grouping, f, id);
            ++subset.m_numFaces;
            if (transparency)
                ++data.m_numTransparentFaces;
        }
        trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMesh::preProcess(): ObjectID=%d - Object name=[%s] - Material id=%d - Material name=[%s] - "
            "Opacity=%f - isUsed:%d - numTransparentFaces=%d - texture filename=[%s]",
            getObjectId(), getName(), id, orEmpty(material->getName()),
            static_cast<double>(material->getOpacity()), material->isUsed(), data.m_numTransparentFaces,
            orEmpty(material->getTextureMapFilename(0)));
    }

    // Must be counted before the grouping is applied: afterwards the dropped faces are zero-filled
    // and would pass as in range.
    const int outOfRange = countFacesOutOfRange();
    // Of 100 faces with 3 out of range and 95 placed, 2 have a material that is not in the shader.
    const int withoutMaterial = faces - outOfRange - grouping.placed;
    if (withoutMaterial > 0)
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klMesh::preProcess(): ObjectID=%d - Object name=[%s] - "
            "there are %d faces that do not have materials.",
            getObjectId(), getName(), withoutMaterial);
    reportFacesOutOfRange(outOfRange);

    if (data.m_numTransparentFaces > 0) {
        data.m_hasTransparentFaces = 1;
        data.m_hasOpaqueFaces = faces > data.m_numTransparentFaces ? 1 : 0;
        // Room for one entry per transparent face.
        remake(data.m_pTransparentFaceSortBuffer, data.m_numTransparentFaces);
    } else {
        data.m_hasTransparentFaces = 0;
        data.m_hasOpaqueFaces = 1;
    }
    if (m_pGroupedFaces != nullptr)
        std::copy(grouping.faces.begin(), grouping.faces.end(), m_pGroupedFaces);
    // Comes last because the loops above read the faces and attributes in their old order.
    applyGrouping(grouping, true);
}

void klMesh::giveEveryFaceMaterial(int materialId)
{
    klMeshData& data = *m_pMeshData;
    const int faces = faceCount();
    remake(data.m_pFaceAttributsList, faces);
    for (int f = 0; f < faces; ++f)
        data.m_pFaceAttributsList[f].materialId = materialId;
    trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMesh::preProcess(): ObjectID=%d - Object name=[%s] - "
        "m_pMeshData->m_pFaceAttributsList allocated with material_id=%d.",
        getObjectId(), getName(), materialId);
}

void klMesh::buildEdgesList()
{
    // Tested again here so that the method can also be called apart from preProcess.
    if (m_ownsMeshData != 1 || isValid() != 1)
        return;
    klMeshData& data = *m_pMeshData;
    const int faces = faceCount();
    // Three edges per face, with no merging: two triangles that share an edge give 6 entries, not
    // 5. A dropped face, being zero-filled, gives three edges from vertex 0 to itself.
    data.m_numEdges = 3 * faces;
    remake(data.m_pEdges, data.m_numEdges);
    for (int f = 0; f < faces; ++f) {
        const klMeshFace& face = data.m_pFaces[f];
        data.m_pEdges[3 * f] = klEdge {{face.index[0], face.index[1]}};
        data.m_pEdges[3 * f + 1] = klEdge {{face.index[0], face.index[2]}};
        data.m_pEdges[3 * f + 2] = klEdge {{face.index[1], face.index[2]}};
    }
}
