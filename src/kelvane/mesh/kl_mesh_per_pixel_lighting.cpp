/*
 * Gives a mesh's vertices the tangent-space view, light and half vectors for DOT3 lighting, and
 * attaches the normal map that goes with them to a material. Setup switches the state on, a viewer
 * and lights are registered, the change tests raise update states to 1, and the compute methods
 * then either recompute the vectors or copy back saved ones. The view vectors have to be computed
 * before the light vectors, because the half vector reads what the view pass left in the vertex.
 * Viewer and lights are not owned; one watch, shared by both, tells which of them still exist.
 */
#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/engine/scene/kl_object_watch.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_zip.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_vectors.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

namespace {

// The two maps sit in one material and need different units: attaching a texture overwrites the id
// and file name recorded for its unit.
constexpr int NORMAL_MAP_UNIT = 0;
constexpr int CUBE_MAP_UNIT = 1;
constexpr int CUBE_MAP_SIZE = 32;
constexpr int ZIP_HW_COMPRESSION = 1;
constexpr int FILE_HW_COMPRESSION = 0;
constexpr int NORMAL_MAP_MEMORY_POLICY = 1;

// The lighting vectors are built from vertex positions, which are in object space, so the viewer
// or light is brought there by the inverse mesh matrix. For a mesh merely moved by (10, 0, 0), a
// light at (12, 0, 0) comes out at (2, 0, 0).
klVector4 objectSpace(const klMatrix4& meshMatrix, const klVector4& world)
{
    klMatrix4 inverse = meshMatrix;
    inverse.inverse();
    // With w forced to 1 the input counts as a point, so the mesh's translation takes part
    // whatever w the caller had.
    return inverse * klVector4(world.x, world.y, world.z, 1.0f);
}

// D expressed in the vertex's frame: along the tangent, the binormal and the normal.
klVector4 inTangentSpace(const klVertex& vertex, const klVector4& d)
{
    return klVector4(vertex.tangent * d, vertex.binormal * d, vertex.normal * d, 1.0f);
}

// The material is handed an id and a file name rather than the texture itself, so the raised
// reference count is what records this use.
void attachToUnit(klMaterial& material, klTexture& texture, int unit)
{
    texture._incReferenceCounter();
    material.setTextureId(texture.getTextureID(), unit);
    material.setTextureMapFilename(texture.getTextureFilename(), unit);
}

// Returns the id of the manager's existing cube map if there is one, else makes it. A failed
// creation gives -1, which the caller has to cope with.
int normalizationCubeMap()
{
    klTextureManager* textures = klTextureManager::getInstance();
    const int existing = textures->getNormalizedCubeMapTexture();
    if (existing >= 0)
        return existing;
    klTextureContext context;
    context.m_textureType = KL_TEXTURE_NORMALIZATION_CUBE_MAP;
    context.m_cubeMapSize = CUBE_MAP_SIZE;
    const klTexture* made = textures->createTexture(&context);
    return made != nullptr ? made->getTextureID() : -1;
}

// An archive number below 1 means a plain file. Otherwise the file is unpacked into memory and the
// texture made from those bytes; NULL comes back if nothing could be unpacked.
klTexture* loadNormalMap(const char* fileName, int pixelFormat, int zipArchive)
{
    klTextureManager* textures = klTextureManager::getInstance();
    if (zipArchive < 1)
        return textures->createTexture(fileName, pixelFormat, FILE_HW_COMPRESSION, NORMAL_MAP_MEMORY_POLICY);
    klByte* data = nullptr;
    int size = 0;
    klGetDataFromZIP(zipArchive, fileName, &data, &size);
    if (data == nullptr)
        return nullptr;
    klTexture* texture = textures->createTexture(
        nullptr, data, size, pixelFormat, ZIP_HW_COMPRESSION, NORMAL_MAP_MEMORY_POLICY);
    // The unpacked bytes belong to this function and are freed whether or not a texture came out
    // of them.
    klLLKMA::heap_free(data, __FILE__, __LINE__);
    return texture;
}

} // namespace

// Records and the objects they name -----------------------------------------------------------

klObjectWatch* klMesh::dot3Watch()
{
    // Made on first use, so a mesh that registers no viewer or light has no watch, and other
    // methods test the pointer first.
    if (m_pDot3Watch == nullptr)
        m_pDot3Watch = KL_TRACKED_NEW(klObjectWatch);
    return m_pDot3Watch;
}

// The watch lets go of a light or viewer as it is deleted; its pointer then goes here, before
// anything compares or reads it. Every entry point that reads them, or holds a new object, runs
// this first, so that a new object at a deleted one's address is never taken for it.
void klMesh::forgetDeletedDOT3Objects()
{
    // While the tree generation equals the one noted at the last run, the walk over the records is
    // skipped, which keeps this cheap enough to call from each entry point.
    if (m_pDot3Watch == nullptr || klObject::_getTreeGeneration() == m_dot3WatchGeneration)
        return;
    // Compares addresses and does not read through the pointer passed in, which may belong to an
    // object already deleted.
    auto held = [this](const klObject* object) {
        bool found = false;
        m_pDot3Watch->forEachHeld([&](const klObject* h) { found = found || h == object; });
        return found;
    };
    for (klDOT3BumpMappingLightData* record : klListItems<klDOT3BumpMappingLightData>(m_dot3.m_lights))
        if (record->m_pLight != nullptr && !held(record->m_pLight)) {
            // The record stays in the list without its light, so the other records keep their
            // places; the computations pass over it.
            record->m_pLight = nullptr;
            record->m_updateState = 0;
        }
    if (m_dot3.m_pViewObject != nullptr && !held(m_dot3.m_pViewObject)) {
        m_dot3.m_pViewObject = nullptr;
        m_dot3.m_viewUpdateState = 0;
        // The mesh data carries its own copy of the view state, which has to follow the one in the
        // lighting data.
        if (m_pMeshData != nullptr)
            m_pMeshData->m_dot3ViewState = 0;
    }
    m_dot3WatchGeneration = klObject::_getTreeGeneration();
}

void klMesh::releaseDOT3Watch()
{
    KL_TRACKED_DELETE(m_pDot3Watch);
    // A NULL pointer lets the next registration make a new watch.
    m_pDot3Watch = nullptr;
}

void klMesh::resetDOT3BumpMappingData()
{
    // The records go first because their lights are released one by one through the watch;
    // releaseAll then lets go of whatever is still held, such as the viewer.
    freeDOT3BumpMappingData();
    if (m_pDot3Watch != nullptr)
        m_pDot3Watch->releaseAll();
    m_dot3.m_cachedMeshPosition = klVector4::ZERO;
    m_dot3.m_cachedMeshMatrix = klMatrix4();
    m_dot3.m_viewUpdateState = 0;
    m_dot3.m_pViewObject = nullptr;
    m_dot3.m_cachedViewPosition = klVector4::ZERO;
}

void klMesh::freeDOT3BumpMappingData()
{
    // The loop walks the list's nodes, so the list is emptied after it, once the records are
    // deleted.
    for (klDOT3BumpMappingLightData* record : klListItems<klDOT3BumpMappingLightData>(m_dot3.m_lights)) {
        if (m_pDot3Watch != nullptr && record->m_pLight != nullptr)
            m_pDot3Watch->release(record->m_pLight);
        KL_TRACKED_DELETE(record);
    }
    m_dot3.m_lights.eraseList();
    m_dot3.m_savedViewVectors.reset();
}

void klMesh::setDOT3BumpMappingViewInfo(klObject* view)
{
    // Run first so that the old viewer is either still alive or already NULL when it is released
    // below.
    forgetDeletedDOT3Objects();
    if (m_dot3.m_pViewObject != nullptr)
        m_pDot3Watch->release(m_dot3.m_pViewObject);
    if (view != nullptr)
        dot3Watch()->hold(view);
    m_dot3.m_pViewObject = view;
    // With a viewer, 1 makes the next view computation start from scratch; without one there is
    // nothing to compute.
    const int state = view != nullptr ? 1 : 0;
    m_dot3.m_viewUpdateState = state;
    if (m_pMeshData != nullptr)
        m_pMeshData->m_dot3ViewState = state;
    m_dot3.m_cachedViewPosition = klVector4::ZERO;
    m_dot3.m_cachedMeshPosition = klVector4::ZERO;
    m_dot3.m_cachedMeshMatrix = klMatrix4();
    // The saved vectors pointed at the former viewer and must not be restored for the new one.
    m_dot3.m_savedViewVectors.reset();
}

klObject* klMesh::getDOT3BumpMappingViewInfo()
{
    forgetDeletedDOT3Objects();
    return m_dot3.m_pViewObject;
}

// Returns the new record's index, or -1 if it could not be allocated. NULL is accepted as a light:
// the record is registered, but the light computation leaves the vertices alone for it.
int klMesh::addDOT3BumpMappingLightInfo(klObject* light)
{
    forgetDeletedDOT3Objects();
    auto* record = KL_TRACKED_NEW(klDOT3BumpMappingLightData);
    if (record == nullptr)
        return -1;
    if (light != nullptr)
        dot3Watch()->hold(light);
    record->m_pLight = light;
    record->m_updateState = light != nullptr ? 1 : 0;
    m_dot3.m_lights.addNode(record);
    // Taken after the node was added, so the first light registered gets 0 and the second 1.
    record->m_index = m_dot3.m_lights.getSize() - 1;
    return record->m_index;
}

void klMesh::removeDOT3BumpMappingLightInfo(klObject* light)
{
    forgetDeletedDOT3Objects();
    // NULL matches the first record without a light, which includes one whose light has just been
    // found deleted.
    removeFirstDOT3Light([light](const klDOT3BumpMappingLightData& r) { return r.m_pLight == light; });
}

void klMesh::removeDOT3BumpMappingLightInfo(int index)
{
    forgetDeletedDOT3Objects();
    removeFirstDOT3Light([index](const klDOT3BumpMappingLightData& r) { return r.m_index == index; });
}

// Removes the first match and stops, so a light registered twice keeps its second record.
template <class Matches> void klMesh::removeFirstDOT3Light(Matches matches)
{
    // The list deletes by position, which is counted here because it can differ from a record's
    // index once an earlier record was removed.
    int position = 0;
    for (klDOT3BumpMappingLightData* record : klListItems<klDOT3BumpMappingLightData>(m_dot3.m_lights)) {
        if (matches(*record)) {
            if (record->m_pLight != nullptr)
                m_pDot3Watch->release(record->m_pLight);
            KL_TRACKED_DELETE(record);
            m_dot3.m_lights.delNodeByIndex(position);
            // The walk must end here, since the list it runs over has just changed.
            return;
        }
        ++position;
    }
}

const klLinkedList& klMesh::getDOT3BumpMappingLights()
{
    forgetDeletedDOT3Objects();
    // This is the mesh's own list, not a copy. Records in it may have a NULL light.
    return m_dot3.m_lights;
}

// A clone lights itself afresh: the same state, viewer and lights, no saved vectors.
void klMesh::giveDOT3BumpMappingInfoTo(klMesh& clone)
{
    forgetDeletedDOT3Objects();
    clone.setDOT3BumpMappingState(getDOT3BumpMappingState());
    clone.setDOT3BumpMappingViewInfo(m_dot3.m_pViewObject);
    for (const klDOT3BumpMappingLightData* record :
        klListItems<klDOT3BumpMappingLightData>(m_dot3.m_lights)) {
        if (clone.addDOT3BumpMappingLightInfo(record->m_pLight) < 0)
            continue;
        // The last node is the record just added. State 1 does no harm to one without a light, as
        // the computation tests the light before the state.
        static_cast<klDOT3BumpMappingLightData*>(clone.m_dot3.m_lights.getLastNodeData())->m_updateState = 1;
    }
}

// Change tests -------------------------------------------------------------------------------

void klMesh::forceUpdateDOT3BumpMappingViewInfo()
{
    forgetDeletedDOT3Objects();
    if (m_dot3.m_pViewObject != nullptr)
        m_dot3.m_viewUpdateState = 1;
}

void klMesh::forceUpdateAllDOT3BumpMappingLightInfo()
{
    // Records without a light are marked too; no light is read here, so deleted ones need not be
    // sorted out first.
    for (klDOT3BumpMappingLightData* record : klListItems<klDOT3BumpMappingLightData>(m_dot3.m_lights))
        record->m_updateState = 1;
}

void klMesh::checkDOT3BumpMappingViewPositionChange()
{
    forgetDeletedDOT3Objects();
    if (m_dot3.m_pViewObject == nullptr) {
        m_dot3.m_viewUpdateState = 0;
        return;
    }
    // A tolerance of 0 lets the smallest move count. The mesh matrix is compared as well, because
    // a moved mesh sees a resting viewer from elsewhere. The state is raised but not lowered here,
    // so a forced update still pending is kept.
    const klVector4* viewer = m_dot3.m_pViewObject->getTripod()->_getDerivedPosition();
    if (viewer->isEqual(m_dot3.m_cachedViewPosition, 0.0f) != 1
        || *getTripod()->getAbsoluteTransformationMatrix() != m_dot3.m_cachedMeshMatrix)
        m_dot3.m_viewUpdateState = 1;
}

// Each record keeps the mesh matrix its own vectors were computed with: one matrix shared with
// the view vectors, or between lights computed at different times, would let a moved mesh pass
// for one that stayed.
int klMesh::dot3LightChanged(klDOT3BumpMappingLightData& record)
{
    if (record.m_pLight == nullptr)
        return 0;
    // The light's object-space position depends on the mesh matrix too, so a changed matrix calls
    // for new vectors even if the light stayed where it was.
    if (*getTripod()->getAbsoluteTransformationMatrix() != record.m_meshMatrix)
        return 1;
    const klVector4* light = record.m_pLight->getTripod()->_getDerivedPosition();
    return light->isEqual(record.m_lastLightPosition, 0.0f) == 1 ? 0 : 1;
}

void klMesh::checkAllDOT3BumpMappingLightPositionChanges()
{
    forgetDeletedDOT3Objects();
    // Unchanged records keep their state, so an update requested earlier is not lost.
    for (klDOT3BumpMappingLightData* record : klListItems<klDOT3BumpMappingLightData>(m_dot3.m_lights))
        if (dot3LightChanged(*record) == 1)
            record->m_updateState = 1;
}

// Vector computations -------------------------------------------------------------------------

// Saved vectors stand for the geometry they were computed on: once the vertex or face count
// changed they are recomputed, never copied past either array.
bool klMesh::savedVectorsFit(const klTrackedArray<klVector4>& saved, int faceCount) const
{
    // Vectors saved for 100 vertices and 50 faces no longer fit once there are 60 faces, although
    // the array still has the right length.
    return saved && saved.size() == getNumberOfVertices() && faceCount == getNumberOfFaces();
}

void klMesh::computeDOT3BumpMappingViewVectors()
{
    forgetDeletedDOT3Objects();
    if (m_dot3.m_pViewObject == nullptr || isValid() != 1)
        return;
    klMeshData& data = *m_pMeshData;
    // Outdated vectors force a recomputation even if neither viewer nor mesh moved, which also
    // keeps the restoring loop below within the array.
    if (m_dot3.m_savedViewVectors && !savedVectorsFit(m_dot3.m_savedViewVectors, m_dot3.m_savedViewFaceCount))
        m_dot3.m_viewUpdateState = 1;
    if (m_dot3.m_viewUpdateState == 1) {
        const klVector4 viewer = *m_dot3.m_pViewObject->getTripod()->_getDerivedPosition();
        const klMatrix4& meshMatrix = *getTripod()->getAbsoluteTransformationMatrix();
        const klVector4 vo = objectSpace(meshMatrix, viewer);
        m_dot3.m_cachedViewPosition = viewer;
        m_dot3.m_cachedMeshPosition = *getTripod()->getAbsolutePosition();
        m_dot3.m_cachedMeshMatrix = meshMatrix;
        // Given the current face count, this tests the array's length alone: a changed face count
        // recomputes the vectors but reuses the array.
        if (!savedVectorsFit(m_dot3.m_savedViewVectors, getNumberOfFaces()))
            m_dot3.m_savedViewVectors = KL_MAKE_TRACKED_ARRAY(klVector4, data.m_numVertices);
        m_dot3.m_savedViewFaceCount = getNumberOfFaces();
        // The state is still 1 here, so the next call tries the allocation again.
        if (!m_dot3.m_savedViewVectors)
            return;
        for (int v = 0; v < data.m_numVertices; ++v) {
            klVertex& vertex = data.m_pVertices[v];
            vertex.viewVector = inTangentSpace(vertex, vo - vertex.position);
            m_dot3.m_savedViewVectors[v] = vertex.viewVector;
        }
        m_dot3.m_viewUpdateState = 0;
    } else if (m_dot3.m_savedViewVectors) {
        for (int v = 0; v < data.m_numVertices; ++v)
            data.m_pVertices[v].viewVector = m_dot3.m_savedViewVectors[v];
    }
    // The vertices were rewritten in memory, so the vertex buffer has to be updated from them.
    _setVertexBufferUpdateState(1);
}

void klMesh::computeDOT3BumpMappingLightVectors(klDOT3BumpMappingLightData* record)
{
    forgetDeletedDOT3Objects();
    if (record == nullptr || record->m_pLight == nullptr || isValid() != 1)
        return;
    // Has to come before the state is read, so that vectors saved for other geometry are
    // recomputed instead of restored.
    if (record->m_savedLightVectors
        && !savedVectorsFit(record->m_savedLightVectors, record->m_savedFaceCount))
        record->m_updateState = 1;
    if (record->m_updateState != 1) {
        restoreDOT3LightVectors(*record);
        _setVertexBufferUpdateState(1);
        return;
    }

    klMeshData& data = *m_pMeshData;
    const klVector4 light = *record->m_pLight->getTripod()->_getDerivedPosition();
    const klMatrix4& meshMatrix = *getTripod()->getAbsoluteTransform();
    const klVector4 lo = objectSpace(meshMatrix, light);
    record->m_lastLightPosition = light;
    record->m_meshMatrix = meshMatrix;
    if (!savedVectorsFit(record->m_savedLightVectors, getNumberOfFaces()))
        record->m_savedLightVectors = KL_MAKE_TRACKED_ARRAY(klVector4, data.m_numVertices);
    record->m_savedFaceCount = getNumberOfFaces();
    if (!record->m_savedLightVectors)
        return;
    // Without a viewer the vertices hold no view vector to combine, and the half vector is left as
    // it is.
    const bool withView = m_dot3.m_pViewObject != nullptr;
    for (int v = 0; v < data.m_numVertices; ++v) {
        klVertex& vertex = data.m_pVertices[v];
        vertex.lightVector = klUnitOrZero(inTangentSpace(vertex, lo - vertex.position));
        record->m_savedLightVectors[v] = vertex.lightVector;
        // The plain average: a view vector (0, 0, 1) and a light vector (1, 0, 0) give (0.5, 0,
        // 0.5). It takes the view vector as it stands in the vertex.
        if (withView)
            vertex.halfVector = (vertex.viewVector + vertex.lightVector) * 0.5f;
    }
    record->m_updateState = 0;
    _setVertexBufferUpdateState(1);
}

void klMesh::restoreDOT3LightVectors(const klDOT3BumpMappingLightData& record)
{
    if (!record.m_savedLightVectors)
        return;
    klVertex* vertices = m_pMeshData->m_pVertices;
    // The caller has checked that the saved array matches the vertex count, so its size is a valid
    // bound for the vertices.
    for (int v = 0; v < record.m_savedLightVectors.size(); ++v)
        vertices[v].lightVector = record.m_savedLightVectors[v];
}

// Set-up --------------------------------------------------------------------------------------

int klMesh::setupBumpMapping(
    const char* normalMapFile, const char* materialName, int pixelFormat, int zipArchive)
{
    // The four overloads narrow down to the one taking two ids: a file name is turned into a
    // texture id, a material name into a material id. A return of 0 means a step failed.
    if (normalMapFile == nullptr || materialName == nullptr)
        return 0;
    const klTexture* texture = loadNormalMap(normalMapFile, pixelFormat, zipArchive);
    if (texture == nullptr)
        return 0;
    return setupBumpMapping(texture->getTextureID(), materialName, pixelFormat);
}

int klMesh::setupBumpMapping(int normalMapTextureId, const char* materialName, int pixelFormat)
{
    // The name is looked up in this mesh's own shader, so without a shader there is no material to
    // find.
    const klShader* shader = getShader();
    const klMaterial* material
        = shader != nullptr && materialName != nullptr ? shader->getMaterial(materialName) : nullptr;
    if (material == nullptr)
        return 0;
    return setupBumpMapping(normalMapTextureId, material->getMaterialId(), pixelFormat);
}

int klMesh::setupBumpMapping(const char* normalMapFile, int materialId, int pixelFormat, int zipArchive)
{
    if (normalMapFile == nullptr)
        return 0;
    const klTexture* texture = loadNormalMap(normalMapFile, pixelFormat, zipArchive);
    if (texture == nullptr)
        return 0;
    return setupBumpMapping(texture->getTextureID(), materialId, pixelFormat);
}

int klMesh::setupBumpMapping(int normalMapTextureId, int materialId, int)
{
    klTextureManager* textures = klTextureManager::getInstance();
    klTexture* normalMap = textures->getTexture(normalMapTextureId);
    const klShader* shader = getShader();
    klMaterial* material = shader != nullptr ? shader->getMaterial(materialId) : nullptr;
    // Both objects must be found before anything is changed, so a return of 0 leaves the material
    // and the mesh's lighting state untouched.
    if (normalMap == nullptr || material == nullptr)
        return 0;
    klTraceManager* trace = klTraceManager::getInstance();
    attachToUnit(*material, *normalMap, NORMAL_MAP_UNIT);
    trace->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMesh::setupBumpMapping(): Texture with texture id [%d] is successfully attached to object [%s].",
        normalMapTextureId, getName());

    // The cube map is optional: if it can be neither found nor made, the set-up still goes on and
    // returns 1.
    if (klTexture* cubeMap = textures->getTexture(normalizationCubeMap())) {
        attachToUnit(*material, *cubeMap, CUBE_MAP_UNIT);
        trace->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMesh::setupBumpMapping(): Texture cube map with texture id [%d] is successfully attached to "
            "object [%s].",
            cubeMap->getTextureID(), getName());
    }
    // The view and light vectors are projected on each vertex's tangent and binormal, so the
    // tangent space is flagged for an update along with the lighting.
    m_updateTangentSpace = 1;
    material->setBumpMappingState(1);
    setDOT3BumpMappingState(1);
    return 1;
}

void klMesh::setDOT3BumpMappingState(int state)
{
    // The whole value is kept, but bit 0 alone decides the flag: 3 sets it, 2 clears it.
    m_dot3StateValue = state;
    if ((state & 1) != 0)
        m_meshStateFlags.set(KL_MESH_STATE_DOT3);
    else
        m_meshStateFlags.clear(KL_MESH_STATE_DOT3);
}
