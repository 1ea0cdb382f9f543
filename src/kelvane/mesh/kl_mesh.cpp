#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/render/material/kl_shader.h>

#include <algorithm>
#include <cstring>

namespace {

template <class T> void release(T*& elements)
{
    KL_TRACKED_DELETE_ARRAY(elements);
    elements = nullptr;
}

// Deletes every entry of a list whose entries were made with KL_TRACKED_NEW, and empties it.
template <class T> void deleteEntries(klLinkedList& list)
{
    for (T* entry : klListItems<T>(list))
        KL_TRACKED_DELETE(entry);
    list.eraseList();
}

} // namespace

klMesh::klMesh()
{
    klMesh::create();
}

klMesh::~klMesh()
{
    klMesh::destroy();
}

void klMesh::create()
{
    _setObjectType(KL_OBJECT_MESH, "KL_OBJECT_MESH");
    m_meshStateFlags.clearAll();
    nameAfterId("klMesh_%d");
    createMeshData();

    m_needPreprocessing = 1;
    m_updateTangentSpace = 1;
    m_updateNormals = 1;
    m_scalingFactor = 1.0f;
    std::fill(std::begin(m_nonUniformScalingFactors), std::end(m_nonUniformScalingFactors), 1.0f);
    m_pSortingCamera = nullptr;
    m_deformationOn = 0;
    m_useShaderMaterials = 1;
    m_wireframeRenderingState = 0;
    m_listed = 0;
    m_loadingOptions.clearAll();
    m_loadTextures = 1;
    std::memset(m_modelDirectory, 0, sizeof m_modelDirectory);
    m_showSilhouette = 0;
    m_showShadowVolume = 0;
    m_buildConnectivityGraph = 0;
    m_shadowVolumeMethod = KL_SHADOW_VOLUME_FINITE;
    m_shadowVolumeExtrusionLength = KL_SHADOW_VOLUME_DEFAULT_EXTRUSION_LENGTH;
    m_verticesBackedUp = 0;
    m_deformationNeedsPreparation = 0;
    m_deformationRecomputesNormals = 1;
    m_sortWorkVector = klVector4();
    m_dot3StateValue = 0;
    resetDOT3BumpMappingData();
    m_pCurrentActiveLight = nullptr;

    setCloningMode(KL_MESH_CLONE_DEEP);
    _setTransparentFacesInCameraSpaceSortingMode(KL_MESH_SORT_INCREASING_DEPTH);
    setSortingTransparentFacesNeededState(0);
    _setUseRenderMethodState(0);
    setOGLDisplayListUsingState(0);
    setUseHardwareVertexBufferState(0);
    setShadowCasterState(0);

    klRenderingCore* core = klRenderingCore::getInstance();
    m_numTexturingUnits = core != nullptr ? core->_getMaxNumberOfTexturingUnits() : 0;
}

void klMesh::destroy()
{
    clear();
    releaseOwnedMeshData();
    m_pMeshData = nullptr;
    // The entries of both lists are the mesh's own, whether or not it shares its record.
    emptyMipMeshes();
    emptyMaterialNames();
    // A shared record's mesh keeps its lights through clear(); they go with the mesh.
    freeDOT3BumpMappingData();
    releaseDOT3Watch();
    _destroyChildren(this);
}

void klMesh::createMeshData()
{
    // A record this mesh still owns would otherwise be lost with everything it holds.
    releaseOwnedMeshData();
    m_pMeshData = KL_TRACKED_NEW(klMeshData);
    m_ownsMeshData = 1;
}

void klMesh::destroyMeshData()
{
    // A shared record belongs to the source mesh, which still draws it: only the pointer goes.
    releaseOwnedMeshData();
    m_pMeshData = nullptr;
    m_ownsMeshData = 0;
}

void klMesh::releaseOwnedMeshData()
{
    if (m_ownsMeshData != 1 || m_pMeshData == nullptr)
        return;
    // The work arrays point into the record or follow its faces: they cannot outlive it, and a
    // mesh that no longer owns a record never releases them in clear().
    releaseWorkArrays();
    m_pMeshData->_releaseArrays();
    KL_TRACKED_DELETE(m_pMeshData);
    m_pMeshData = nullptr;
}

void klMesh::releaseWorkArrays()
{
    release(m_pDeformationRecords);
    m_numDeformationRecords = 0;
    release(m_pGroupedFaces);
    release(m_pSortedVertices);
    m_numSortedVertices = 0;
}

void klMesh::clear()
{
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMesh::clear(): clear mesh [%s] ok.", getName());
    if (m_ownsMeshData == 1 && m_pMeshData != nullptr) {
        releaseCoreBuffers();
        m_pMeshData->_releaseArrays();
        releaseWorkArrays();
        emptyMipMeshes();
        resetDOT3BumpMappingData();
    }
    // The graph is the mesh's own, whoever owns the record it was built from.
    releaseShadowVolume();
    clearAllChildren();
    m_needPreprocessing = 1;
}

void klMesh::releaseCoreBuffers()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr || m_pMeshData == nullptr)
        return;
    core->_destroyVertexBuffer(m_pMeshData, 0);
    core->_destroyIndexBuffer(m_pMeshData, 0);
}

void klMesh::emptyMipMeshes()
{
    deleteEntries<klMeshMipLevel>(m_mipMeshes);
}

void klMesh::emptyMaterialNames()
{
    deleteEntries<klMeshMaterialNameId>(m_materialNames);
}

void klMesh::update()
{
    if (m_needPreprocessing == 1)
        preProcess();
    computeAllNormals();
    computeBoundingVolume();
    _updateBoundingVolume();
    _preProcessDeformation();
    _processDeformation();
    _updateVertexIndexBuffers(KL_MESH_UPDATE_VERTEX_BUFFER | KL_MESH_UPDATE_INDEX_BUFFER);
}

void* klMesh::clone()
{
    auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
    if (mesh == nullptr)
        return nullptr;
    if (m_cloningMode == KL_MESH_CLONE_SHARED) {
        mesh->destroyMeshData();
        mesh->m_pMeshData = m_pMeshData;
        mesh->m_needPreprocessing = 0;
        mesh->m_updateTangentSpace = 0;
        mesh->m_updateNormals = 0;
    } else {
        // Modes other than the two defined ones copy as deeply as mode 1: the clone then never
        // depends on the source's lifetime.
        mesh->m_pMeshData->copy(m_pMeshData, KL_MESH_DATA_COPY_ALL);
        mesh->m_needPreprocessing = m_needPreprocessing;
        mesh->m_updateTangentSpace = m_updateTangentSpace;
        mesh->m_updateNormals = m_updateNormals;
    }
    if (mesh->getShader() != nullptr)
        mesh->getShader()->copy(getShader(), KL_SHADER_COPY_ALL);
    mesh->m_particleVectors[9] = m_particleVectors[9];
    mesh->getTripod()->set(getTripod());
    giveDOT3BumpMappingInfoTo(*mesh);
    return mesh;
}

void klMesh::importChunk(klChunkManipulator*, const char*) { }

void klMesh::exportChunk(klChunkManipulator*, const char*) { }

int klMesh::isValid() const
{
    return m_pMeshData != nullptr && m_pMeshData->m_numVertices > 0 ? 1 : 0;
}

int klMesh::_isFaceInRange(const klMeshFace& face) const
{
    if (m_pMeshData == nullptr || m_pMeshData->m_numVertices <= 0)
        return 0;
    const auto count = static_cast<std::uint32_t>(m_pMeshData->m_numVertices);
    return face.index[0] < count && face.index[1] < count && face.index[2] < count ? 1 : 0;
}

void klMesh::setWireframeRenderingState(int state)
{
    m_wireframeRenderingState = state;
    m_useRenderMethod = state;
    if (getShader() != nullptr)
        getShader()->setPolygonRenderingMode(
            state == 1 ? KL_MESH_POLYGON_MODE_WIREFRAME : KL_MESH_POLYGON_MODE_SUBSETS);
}

void klMesh::_setVertexBufferUpdateState(int state)
{
    if (m_pMeshData != nullptr)
        m_pMeshData->m_vertexBufferUpdate = state;
}

void klMesh::_setIndexBufferUpdateState(int state)
{
    if (m_pMeshData != nullptr)
        m_pMeshData->m_indexBufferUpdate = state;
}
