/*
 * Turns a scene's object tree into the lists of its rendering record and draws from them in a
 * fixed order of passes. Under renderScene, initializeRenderScene sizes, clears and refills the
 * lists, the render methods read them, and finalizeRenderScene takes the listed marks off the
 * meshes found there. The mark keeps a mesh reached twice from being listed twice, so a build must
 * be finalized before the next one starts. The methods share the current scene and record, which
 * useRecordOf selects, and the per-frame counters.
 */
#include <kelvane/render/pipeline/kl_rendering_engine_standard.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_octree.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/objects/primitives/kl_surface.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/view/kl_camera.h>

namespace {

// The range test relies on the mesh type constants lying together between these two. A true result
// is what permits the casts to klMesh in listMeshOrModel and finalizeRenderScene.
bool isMeshType(int type)
{
    return type >= KL_OBJECT_MESH && type <= KL_OBJECT_MESH_SHOCKWAVE;
}

// One walk of a scene's object tree into its record.
class klListBuilder : private klOctreeVisitor {
public:
    klListBuilder(klScene& scene, klSceneRenderingLists& record)
        : m_scene(scene)
        , m_record(record)
        , m_camera(scene.getActiveCamera())
    {
    }

    void run(klObject& root)
    {
        auto visit = [this](klObject* child) { list(*child); };
        // Descent asks only about the children, so an object that list() skips as inactive or not
        // renderable can still have its children visited.
        auto descend = [](klObject* child) { return child->areChildrenRenderable() == 1; };
        root.walkChildren(visit, descend);
    }

private:
    void list(klObject& object)
    {
        if (object.isActive() == 0 || object.isRenderable() == 0)
            return;
        const int type = object._getObjectType();
        // Meshes and models leave before the counter below, because they count as listed only once
        // they pass the visibility test.
        if (isMeshType(type) || type == KL_OBJECT_MODEL) {
            listMeshOrModel(object, type);
            return;
        }
        // Compared as klObject pointers, so only the scene's own background surface is taken out
        // here, uncounted. Other surfaces reach the default case.
        if (type == KL_OBJECT_SURFACE && &object == static_cast<klObject*>(m_scene.getBkgImage())) {
            m_record.m_pBackgroundImage = &object;
            return;
        }
        // An octree counts here once for itself, then again for each visible node and each leaf
        // mesh it lists: 3 nodes and 2 new leaf meshes make 1 + 3 + 2 = 6.
        ++m_record.m_objectsListed;
        switch (type) {
        case KL_OBJECT_SURFACE_INFOS:
            m_record.m_surfaceInfos.append(&object);
            break;
        case KL_OBJECT_FONT:
            m_record.m_fonts.append(&object);
            break;
        case KL_OBJECT_SKYBOX:
            // There is room for one skybox: if the walk meets several, the last one is drawn.
            m_record.m_pSkybox = &object;
            break;
        case KL_OBJECT_DYN_CUBE_ENV_MAP:
            m_record.m_cubeMapCaptures.append(&object);
            break;
        case KL_OBJECT_SUB_WINDOW_BKG:
            m_record.m_pSubWindowBackground = &object;
            break;
        case KL_OBJECT_OCTREE:
            // The octree reports back through visibleNode and leafMesh during this call, so its
            // leaf meshes stand before the octree itself in m_otherObjects.
            static_cast<klOctree&>(object).walkInCameraFrustum(m_scene, *this);
            m_record.m_otherObjects.append(&object);
            break;
        default:
            m_record.m_otherObjects.append(&object);
            break;
        }
    }

    // An object that opts out of frustum culling counts as visible without the scene being asked.
    bool isVisible(klObject& object)
    {
        return object.isFrustumCullingTestable() != 1 || m_scene.isObjectInCameraFrustum(&object) == 1;
    }

    void listMeshOrModel(klObject& object, int type)
    {
        if (!isVisible(object)) {
            // The model's next update gives its sub-meshes their render state back.
            if (type == KL_OBJECT_MODEL)
                object.setChildrenRenderState(0);
            return;
        }
        ++m_record.m_objectsListed;
        // A visible model is listed as one object. Its child meshes are not listed from here but
        // by visits of their own, when the walk descends to them.
        if (type == KL_OBJECT_MODEL) {
            m_record.m_otherObjects.append(&object);
            return;
        }
        listMesh(static_cast<klMesh&>(object));
    }

    void listMesh(klMesh& mesh)
    {
        // The mesh may already be listed as an octree leaf; a second entry would draw it twice.
        if (mesh._isListed() != 0)
            return;
        ++m_record.m_meshesListed;
        m_record.m_polygonsListed += mesh.getNumberOfFaces();
        mesh._setCamera(m_camera);
        // Marked ahead of the wireframe branch, so that both ways out leave the mesh marked.
        mesh._setListedState(1);
        // A wireframe mesh is drawn whole by its own render(), which its wireframe state
        // switches on, with the other objects; the mesh passes draw subsets of filled meshes.
        if (mesh.getWireframeRenderingState() != 0) {
            m_record.m_otherObjects.append(&mesh);
            return;
        }
        appendByFaces(mesh);
    }

    // A mesh with both kinds of faces goes on both lists.
    void appendByFaces(klMesh& mesh)
    {
        if (mesh._hasTransparentFaces() == 1) {
            // Both settings are renewed each time the mesh is listed, since the record's sorting
            // mode can change between builds. The depth of 0 only fills the element until a sort
            // writes the key.
            mesh.setSortingTransparentFacesNeededState(1);
            mesh._setTransparentFacesInCameraSpaceSortingMode(m_record.m_meshTransparentFacesSortingMode);
            m_record.m_transparentMeshes.append({&mesh, 0.0f});
        }
        if (mesh._hasOpaqueFaces() == 1)
            m_record.m_opaqueMeshes.append({&mesh, 0.0f});
    }

    void visibleNode(klOctreeNode&) override { ++m_record.m_objectsListed; }

    // A leaf's mesh is drawn with the other objects too, and made renderable again: the build
    // hid the static models that hold such meshes.
    void leafMesh(klMesh& mesh) override
    {
        // A visible node is not enough: the mesh must pass the frustum test itself. The mark skips
        // a mesh that the tree walk or another leaf has listed before.
        if (mesh._isListed() != 0 || m_scene.isObjectInCameraFrustum(&mesh) != 1)
            return;
        // Unlike listMesh, which hands the camera to each mesh it lists, a leaf gets it only if it
        // has transparent faces and the record asks for it.
        if (mesh._hasTransparentFaces() == 1 && m_record.m_cameraToTransparentMeshesState == 1)
            mesh._setCamera(m_camera);
        appendByFaces(mesh);
        m_record.m_otherObjects.append(&mesh);
        mesh._setListedState(1);
        mesh.setRenderState(1);
        ++m_record.m_objectsListed;
        ++m_record.m_meshesListed;
    }

    // Nothing here is owned. The builder is a temporary in initializeRenderScene, so scene and
    // record outlive it.
    klScene& m_scene;
    klSceneRenderingLists& m_record;
    klCamera* m_camera;
};

// The lists hold at most one entry per node of the tree. Counting the nodes reads every
// object, so the count is taken again only once a children list has changed.
int countNodes(klSceneRenderingLists& record, const klScene& scene, klObject* root)
{
    const std::uint64_t generation = klObject::_getTreeGeneration();
    // The generation is shared by all object trees, so it cannot tell that the scene has been
    // given another root; the root pointer is compared for that.
    if (record.m_nodesCounted && record.m_countedTreeGeneration == generation
        && record.m_pCountedRoot == root)
        return record.m_cachedNodeCount;
    // The new count is not stored here, because sizeLists needs the old m_cachedNodeCount to
    // notice a change. Pass the result on to sizeLists at once, or the next call will take the old
    // count for the current one.
    record.m_nodesCounted = true;
    record.m_countedTreeGeneration = generation;
    record.m_pCountedRoot = root;
    return scene.getNumberOfNodesInObjectTree(root);
}

// Going from 120 nodes to 121 gives each of these lists a new array of 121 elements; an unchanged
// count keeps the arrays. The cube map captures are not sized here and grow as they are appended.
void sizeLists(klSceneRenderingLists& record, int nodes)
{
    if (nodes == record.m_cachedNodeCount)
        return;
    record.m_cachedNodeCount = nodes;
    record.m_opaqueMeshes.resize(nodes);
    record.m_transparentMeshes.resize(nodes);
    record.m_otherObjects.resize(nodes);
    record.m_otherTransparentObjects.resize(nodes);
    record.m_surfaceInfos.resize(nodes);
    record.m_fonts.resize(nodes);
}

// Needed for every build, since sizeLists empties lists only when the node count changes. The
// arrays keep their memory.
void clearLists(klSceneRenderingLists& record)
{
    record.m_opaqueMeshes.clear();
    record.m_transparentMeshes.clear();
    record.m_otherObjects.clear();
    record.m_otherTransparentObjects.clear();
    record.m_surfaceInfos.clear();
    record.m_fonts.clear();
    record.m_cubeMapCaptures.clear();
    record.m_meshesListed = 0;
    record.m_polygonsListed = 0;
    record.m_objectsListed = 0;
    // The walk sets these pointers but does not null them, so without this a skybox taken out of
    // the scene would still be drawn.
    record.m_pSkybox = nullptr;
    record.m_pBackgroundImage = nullptr;
    record.m_pSubWindowBackground = nullptr;
}

// True for modes 1 to 3; the per-face mode 4 and the by-priority mode 5 do not draw from material
// lists.
bool fillsTransparentMaterialLists(int mode)
{
    return mode >= KL_TRANSPARENT_MESHES_BY_MATERIAL && mode <= KL_TRANSPARENT_MESHES_TWO_SIDED;
}

void renderObjects(const klRenderingList<klObject*>& objects)
{
    for (klObject* object : objects)
        object->_render();
}

} // namespace

// The record is looked up only when the scene differs from that of the current record, so each
// pass can call this cheaply. A failed lookup is not remembered: the next call tries again, which
// initializeRenderScene relies on after linking a scene.
klSceneRenderingLists* klRenderingEngineStandard::useRecordOf(klScene* scene)
{
    m_pCurrentScene = scene;
    if (m_pCurrentRecord == nullptr || m_pCurrentRecord->m_pScene != scene)
        m_pCurrentRecord = scene != nullptr ? getSceneRenderingLists(scene) : nullptr;
    return m_pCurrentRecord;
}

void klRenderingEngineStandard::initializeRenderScene(klScene* scene, int)
{
    if (scene == nullptr)
        return;
    klSceneRenderingLists* record = useRecordOf(scene);
    // A scene seen for the first time has no record yet; linking it should supply one, and without
    // one nothing is built.
    if (record == nullptr) {
        linkScene(scene);
        record = useRecordOf(scene);
        if (record == nullptr)
            return;
    }
    klObject* root = scene->getRootObject();
    sizeLists(*record, countNodes(*record, *scene, root));
    // This drops the way back to the meshes of the last build. Their marks must be off by now, or
    // they would be passed over as already listed.
    clearLists(*record);
    if (root != nullptr)
        klListBuilder(*scene, *record).run(*root);
    // Has to follow the walk, as the material lists are filled from the mesh lists.
    buildMaterialLists(*record);
    m_objectsPerFrame = record->m_objectsListed;
    m_meshesPerFrame = record->m_meshesListed;
    m_polygonsPerFrame = record->m_polygonsListed;
}

// One walk over the manager's materials gives both classes in creation order, the order of
// its by-index lookups, without a walk for each index.
void klRenderingEngineStandard::buildMaterialLists(klSceneRenderingLists& record)
{
    m_opaqueMaterials.clear();
    m_transparentMaterials.clear();
    for (klMaterial* material :
        klListItems<klMaterial>(klMaterialManager::getInstance()->_getMaterialsList())) {
        // Only an opacity of exactly 1 is opaque, and 0.99 is already transparent. A material
        // above 1 goes into neither class.
        if (material->getOpacity() == 1.0f)
            m_opaqueMaterials.append(material);
        else if (material->getOpacity() < 1.0f)
            m_transparentMaterials.append(material);
    }
    // setMaterials comes first because fill finds a mesh's lists through the material ids it
    // records.
    record.m_opaqueMaterialLists.setMaterials(m_opaqueMaterials.begin(), m_opaqueMaterials.size());
    record.m_opaqueMaterialLists.fill(record.m_opaqueMeshes);
    // The transparent modes that do not draw by material leave their lists as they were.
    if (fillsTransparentMaterialLists(record.m_transparentMeshesRenderingMode)) {
        record.m_transparentMaterialLists.setMaterials(
            m_transparentMaterials.begin(), m_transparentMaterials.size());
        record.m_transparentMaterialLists.fill(record.m_transparentMeshes);
    } else if (m_transparentMaterials.size() != record.m_transparentMaterialLists.size()) {
        // A changed number of materials still gets one list each here, left empty because fill is
        // not called.
        record.m_transparentMaterialLists.setMaterials(
            m_transparentMaterials.begin(), m_transparentMaterials.size());
    }
}

// Finds the marked meshes through the lists, so it must run while these still hold the build's
// entries. A mesh on both mesh lists is simply reset twice.
void klRenderingEngineStandard::finalizeRenderScene(klScene* scene, int)
{
    klSceneRenderingLists* record = useRecordOf(scene);
    if (record == nullptr)
        return;
    for (const klMeshesRenderingListElement& element : record->m_transparentMeshes)
        element.m_pMesh->_setListedState(0);
    for (const klMeshesRenderingListElement& element : record->m_opaqueMeshes)
        element.m_pMesh->_setListedState(0);
    // Wireframe meshes are listed only here.
    for (klObject* object : record->m_otherObjects)
        if (isMeshType(object->_getObjectType()))
            static_cast<klMesh*>(object)->_setListedState(0);
}

void klRenderingEngineStandard::renderScene(klScene* scene)
{
    // Zeroed before the early return, so that a call without a scene or camera reports 0 and not
    // the last frame's numbers.
    m_objectsPerFrame = 0;
    m_meshesPerFrame = 0;
    m_polygonsPerFrame = 0;
    m_pCurrentScene = scene;
    if (scene == nullptr || scene->getActiveCamera() == nullptr)
        return;
    initializeRenderScene(scene, 0);
    scene->enableAllLights();
    // Captures come before anything of the frame itself, because they draw into the same frame
    // buffer and may have it cleared afterwards.
    renderCubeMapCaptures(scene);
    renderAllBackgroundObjects(scene, 0);
    renderMeshes(scene, KL_MESH_PASS_OPAQUE_0);
    renderOtherObjects(scene, KL_OTHER_OBJECTS_OPAQUE);
    // Transparent meshes follow the opaque ones so that they blend over what is already behind
    // them.
    renderMeshes(scene, KL_MESH_PASS_TRANSPARENT_0);
    renderOtherObjects(scene, KL_OTHER_OBJECTS_TRANSPARENT);
    renderAllForegroundObjects(scene, 0);
    finalizeRenderScene(scene, 0);
}

void klRenderingEngineStandard::renderCubeMapCaptures(klScene* scene)
{
    const klSceneRenderingLists* record = useRecordOf(scene);
    klRenderingCore* core = klRenderingCore::getInstance();
    // Without captures the buffers are not cleared a second time.
    if (record == nullptr || record->m_cubeMapCaptures.size() == 0 || core == nullptr)
        return;
    renderObjects(record->m_cubeMapCaptures);
    // The captures leave their last face in the frame buffer; the frame starts from its clears
    // again, so that nothing of them shows.
    if (scene->getPrepareFrameRenderingState() == 1)
        _clearSceneBuffers(core, scene);
}

void klRenderingEngineStandard::renderAllBackgroundObjects(klScene* scene, int)
{
    const klSceneRenderingLists* record = useRecordOf(scene);
    if (record == nullptr)
        return;
    // The order in the braces is the drawing order; a null entry means the walk found no such
    // object.
    for (klObject* object : {record->m_pSubWindowBackground, record->m_pSkybox, record->m_pBackgroundImage})
        if (object != nullptr)
            object->render();
}

void klRenderingEngineStandard::renderAllForegroundObjects(klScene* scene, int)
{
    const klSceneRenderingLists* record = useRecordOf(scene);
    if (record == nullptr)
        return;
    // Fonts come second, so text is drawn after the surface infos.
    renderObjects(record->m_surfaceInfos);
    renderObjects(record->m_fonts);
}

// The bits can be combined: 3 draws both lists, opaque objects first.
void klRenderingEngineStandard::renderOtherObjects(klScene* scene, int passBits)
{
    const klSceneRenderingLists* record = useRecordOf(scene);
    if (record == nullptr)
        return;
    if ((passBits & KL_OTHER_OBJECTS_OPAQUE) != 0)
        renderObjects(record->m_otherObjects);
    if ((passBits & KL_OTHER_OBJECTS_TRANSPARENT) != 0)
        renderObjects(record->m_otherTransparentObjects);
}

// Like the setters below, this leaves the current scene alone and does nothing for a scene without
// a record. The mode is stored unchecked.
void klRenderingEngineStandard::setOpaqueMeshesRenderingOrderMode(klScene* scene, int mode)
{
    if (klSceneRenderingLists* record = getSceneRenderingLists(scene))
        record->m_opaqueMeshesRenderingOrderMode = mode;
}

// The next build reads the mode to decide whether the transparent material lists are filled.
void klRenderingEngineStandard::setTransparentFacesRenderingMode(klScene* scene, int mode)
{
    if (klSceneRenderingLists* record = getSceneRenderingLists(scene))
        record->m_transparentMeshesRenderingMode = mode;
}

// Reaches the meshes at the next build, when appendByFaces passes it to those with transparent
// faces.
void klRenderingEngineStandard::setMeshTransparentFacesSortingMode(klScene* scene, int mode)
{
    if (klSceneRenderingLists* record = getSceneRenderingLists(scene))
        record->m_meshTransparentFacesSortingMode = mode;
}

// Matters only for octree leaves with transparent faces, and only the value 1 hands them the
// camera.
void klRenderingEngineStandard::setCameraToTransparentMeshesState(klScene* scene, int state)
{
    if (klSceneRenderingLists* record = getSceneRenderingLists(scene))
        record->m_cameraToTransparentMeshesState = state;
}

// Works on the scene that renderScene or useRecordOf was last given, and does nothing if that was
// null.
void klRenderingEngineStandard::_renderActiveCamera()
{
    klCamera* camera = m_pCurrentScene != nullptr ? m_pCurrentScene->getActiveCamera() : nullptr;
    if (camera != nullptr && camera->isActive() != 0 && camera->isRenderable() != 0)
        camera->_render();
}
