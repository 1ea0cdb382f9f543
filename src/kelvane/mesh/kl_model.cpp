/*
 * Applies operations to the meshes below an object that groups them, and clones, splits, measures
 * and lists them. Many methods pass a small action to one of three walks: meshWalk goes down
 * through meshes only, fullWalk through every kind of object, and treeWalk uses the object's own
 * tree traversal, so the choice of walk decides which meshes are reached. Other methods run over
 * the direct children alone. asMesh is the filter that these paths share. The bounding volume is
 * recomputed only while its state flag is 1, so a change of geometry shows in it only once the
 * flag is raised.
 */
#include <kelvane/mesh/kl_model.h>

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/material/kl_shader_program.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

int materialIdOf(const char* name)
{
    const klMaterial* material = klMaterialManager::getInstance()->getMaterial(name);
    return material != nullptr ? material->getMaterialId() : -1;
}

// Every material of the mesh's shader, slot by slot. The walk runs over every used slot rather
// than the material count, so that a shader whose slots have gaps has none of its materials missed.
template <class Action> void forEachMaterial(klMesh& mesh, Action action)
{
    const klShader* shader = mesh.getShader();
    if (shader == nullptr)
        return;
    const int span = shader->_getMaterialSlotsSpan();
    for (int i = 0; i < span; ++i) {
        if (klMaterial* material = shader->getMaterialByIndex(i))
            action(*material);
    }
}

void writeDebugLine(const std::string& line)
{
    // The line goes in as an argument of "%s", so a percent sign in a mesh or material name is not
    // taken for a format directive.
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "%s", line.c_str());
}

// The mesh's line: `head` followed by the name of each material of its shader.
std::string withMaterials(const char* head, klMesh& mesh)
{
    std::string line = head;
    forEachMaterial(mesh, [&line](klMaterial& material) {
        line += ' ';
        line += material.getName();
    });
    return line;
}

unsigned countOf(int n)
{
    return static_cast<unsigned>(n);
}

} // namespace

// The type is tested before the cast, and both a null and an object of another type give null.
// Callers can therefore hand in the result of a lookup that may have found nothing.
klMesh* klModel::asMesh(klObject* object)
{
    return object != nullptr && object->_isTypeOf(KL_OBJECT_MESH) == 1 ? static_cast<klMesh*>(object)
                                                                       : nullptr;
}

klModel::klModel()
{
    klModel::create();
}

klModel::~klModel()
{
    klModel::destroy();
}

void klModel::create()
{
    _setObjectType(KL_OBJECT_MODEL, "KL_OBJECT_MODEL");
    nameAfterId("klModel_%d");
    m_cleared = 0;
    m_scalingFactor = 1.0f;
    m_meshCloningMode = KL_MESH_CLONE_DEEP;
    m_dumpDepth = 0;
    setComputeBoundingVolumeState(1);
    setChildrenUpdateState(0);
    setShadowCasterState(0);
}

void klModel::destroy()
{
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klModel::destroy(): name = [%s]", getName());
    destroyAllChildren();
    m_cleared = 1;
}

void klModel::clear()
{
    m_cleared = 1;
    clearAllChildren();
}

// The flag is raised before the volume is computed, since computeBoundingVolume returns at once
// when it is 0. Each call therefore merges the volumes of the meshes anew.
void klModel::update()
{
    updateAllChildren();
    setComputeBoundingVolumeState(1);
    computeBoundingVolume();
    updateChildrenShader(1);
    setChildrenRenderState(isRenderable());
}

void klModel::render() { }

void klModel::importChunk(klChunkManipulator* chunk, const char* fileName)
{
    load_klmdl(chunk, fileName, KL_MESH_LOAD_TEXTURES | KL_MESH_LOAD_TEXTURES_RGB_BYTE, 0);
}

void klModel::exportChunk(klChunkManipulator* chunk, const char* fileName)
{
    save_klmdl(chunk, fileName);
}

// Walks

template <class Action> void klModel::meshWalk(klObject* node, Action& action)
{
    auto visit = [&action](klObject* child) {
        if (klMesh* mesh = asMesh(child))
            action(*mesh);
    };
    // Only a mesh is descended into, so what hangs below an object of another type is not reached:
    // with a non-mesh child that has a mesh under it, that mesh is left out. The action is taken
    // by reference, which is why callers give their lambda a name first.
    auto descend = [](klObject* child) { return asMesh(child) != nullptr; };
    node->walkChildren(visit, descend);
}

template <class Action> void klModel::fullWalk(klObject* node, Action& action)
{
    auto visit = [&action](klObject* child) {
        if (klMesh* mesh = asMesh(child))
            action(*mesh);
    };
    // Every object is descended into, mesh or not, so here the mesh under a non-mesh child is
    // visited too.
    auto descend = [](klObject*) { return true; };
    node->walkChildren(visit, descend);
}

template <class Action> void klModel::treeWalk(Action& action)
{
    // The callback captures nothing and gets the action through the untyped `user` pointer. The
    // cast back has to name the very type whose address is passed below, and the action must
    // outlive the traversal, as a local of the caller does.
    walkThroughChildrenTree(
        [](klObject* object, void* user) {
            if (klMesh* mesh = asMesh(object))
                (*static_cast<Action*>(user))(*mesh);
        },
        &action);
}

// Merges the volumes of the valid meshes at every depth and stores the result on the model. The
// flag is cleared at the end, so further calls return at once until a change raises it again. With
// no valid mesh, the model gets what an empty volume becomes after reset and update.
void klModel::computeBoundingVolume()
{
    if (getComputeBoundingVolumeState() != 1)
        return;
    klBoundingVolume volume;
    volume.reset();
    auto merge = [&volume](klMesh& mesh) {
        if (mesh.isValid() != 1)
            return;
        klBoundingVolume meshVolume;
        mesh.getBoundingVolume(&meshVolume);
        volume.merge(&meshVolume);
    };
    fullWalk(this, merge);
    volume.update(nullptr);
    setBoundingVolume(&volume);
    setComputeBoundingVolumeState(0);
}

// Only bit 0 of the flags is written. With flags 6, a state of 1 gives 7 and a state of 0 gives 6;
// an even state such as 2 counts as off.
void klModel::setShadowCasterState(int s)
{
    m_shadowCasterFlags = (m_shadowCasterFlags & ~1) | (s & 1);
}

// Clone

void* klModel::clone()
{
    // The caller receives a clone that belongs to no parent and has to adopt or delete it. Null
    // comes back when the factory cannot create one.
    auto* model = static_cast<klModel*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MODEL"));
    if (model == nullptr)
        return nullptr;
    if (model->getShader() != nullptr)
        model->getShader()->copy(getShader(), KL_SHADER_COPY_ALL);
    model->getTripod()->set(getTripod());
    // The tripod copy names this model's parent; the clone has none until someone adopts it.
    model->setParent(nullptr);

    // The clone made last at this level. It takes in the copies of meshes found below the child
    // being visited; while it is null, cloneSubtree has nowhere to put them and returns.
    klObject* parentClone = nullptr;
    const int count = static_cast<int>(childrenList().getSize());
    std::vector<klObject*> children;
    children.reserve(count);
    for (klObject* child : klListItems<klObject>(childrenList()))
        children.push_back(child);
    for (klObject* child : children) {
        if (klMesh* mesh = asMesh(child)) {
            // The model's cloning mode applies to its direct meshes only; cloneSubtree sets deep
            // cloning for the levels beneath.
            mesh->setCloningMode(m_meshCloningMode);
            if (auto* copy = static_cast<klObject*>(mesh->clone())) {
                model->addChild(copy);
                parentClone = copy;
            }
        }
        cloneSubtree(child, parentClone);
    }
    return model;
}

// Copies the meshes below `node`, level by level, under `parentClone`. `current` is again the
// latest copy of this level and becomes the parent for the next one.
void klModel::cloneSubtree(klObject* node, klObject* parentClone)
{
    if (node == nullptr || parentClone == nullptr)
        return;
    klObject* current = nullptr;
    for (int i = 0; klObject* child = node->getChildByIndex(i); ++i) {
        if (klMesh* mesh = asMesh(child)) {
            mesh->setCloningMode(KL_MESH_CLONE_DEEP);
            if (auto* copy = static_cast<klObject*>(mesh->clone())) {
                parentClone->addChild(copy);
                current = copy;
            }
        }
        cloneSubtree(child, current);
    }
}

// Operations on all meshes

void klModel::preProcessSubMeshes()
{
    auto action = [](klMesh& mesh) { mesh.setNeedPreprocessingState(1); };
    meshWalk(this, action);
}

void klModel::setGeometryType(int type)
{
    auto action = [type](klMesh& mesh) { mesh.setGeometryType(type); };
    meshWalk(this, action);
    klObject::setGeometryType(type);
}

void klModel::setReflectionState(int state)
{
    // The qualified call reaches the base method; an unqualified one would call this method again
    // without end. The model keeps bit 0 of the state, while the meshes get the value as given.
    klObject::setReflectionState(state & 1);
    auto action = [state](klMesh& mesh) { mesh.setReflectionState(state); };
    treeWalk(action);
}

void klModel::setFrustumCullingTestState(int state)
{
    klObject::setFrustumCullingTestState(state);
    auto action = [state](klMesh& mesh) { mesh.setFrustumCullingTestState(state); };
    meshWalk(this, action);
}

void klModel::setLowResShadowCasterState(int state)
{
    auto action = [state](klMesh& mesh) { mesh.setLowResShadowCasterState(state); };
    meshWalk(this, action);
}

void klModel::renderSubMeshes()
{
    auto action = [](klMesh& mesh) { mesh.renderMesh(); };
    fullWalk(this, action);
}

void klModel::setRenderSubMeshesState(int state)
{
    auto action = [state](klMesh& mesh) { mesh._setUseRenderMethodState(state); };
    fullWalk(this, action);
}

void klModel::setSubMeshesWireframeRenderingState(int state)
{
    auto action = [state](klMesh& mesh) { mesh.setWireframeRenderingState(state); };
    fullWalk(this, action);
}

void klModel::assignMaterialToAllSubMeshes(int materialId)
{
    auto action = [materialId](klMesh& mesh) { mesh.assignMaterialToFaces(materialId, -1, -1); };
    meshWalk(this, action);
}

void klModel::assignMaterialToAllSubMeshes(const char* materialName)
{
    const int materialId = materialIdOf(materialName);
    // An unknown name must stop here, or -1 would be passed on as a material id.
    if (materialId < 0)
        return;
    assignMaterialToAllSubMeshes(materialId);
}

void klModel::attachTextureToAllSubMeshes(int materialId, int tid, int unit)
{
    auto action = [=](klMesh& mesh) {
        if (klShader* shader = mesh.getShader())
            shader->setTextureId(materialId, tid, unit);
    };
    meshWalk(this, action);
}

void klModel::attachTextureToAllSubMeshes(const char* materialName, int tid, int unit)
{
    const int materialId = materialIdOf(materialName);
    if (materialId < 0 || klTextureManager::getInstance()->getTexture(tid) == nullptr)
        return;
    attachTextureToAllSubMeshes(materialId, tid, unit);
}

void klModel::moveUVTextureOfAllSubMeshes(float du, float dv, int unit)
{
    auto action = [=](klMesh& mesh) {
        mesh.moveTextureUCoordinate(du, unit);
        mesh.moveTextureVCoordinate(dv, unit);
    };
    meshWalk(this, action);
}

void klModel::setVerticesColorOfAllSubMeshes(float r, float g, float b, float a)
{
    auto action = [=](klMesh& mesh) { mesh.setVerticesColor(r, g, b, a); };
    meshWalk(this, action);
}

void klModel::setVerticesColorOfAllSubMeshes(const klRGBAFloatColor* color)
{
    setVerticesColorOfAllSubMeshes(color->r, color->g, color->b, color->a);
}

void klModel::setUseHardwareVertexBufferState(int state)
{
    auto action = [state](klMesh& mesh) { mesh.setUseHardwareVertexBufferState(state); };
    meshWalk(this, action);
}

void klModel::pushVerticesListSubMeshes()
{
    auto action = [](klMesh& mesh) { mesh.pushVerticesList(KL_MESH_BACKUP_WHOLE_VERTEX); };
    meshWalk(this, action);
}

void klModel::popVerticesListSubMeshes()
{
    auto action = [](klMesh& mesh) { mesh.popVerticesList(KL_MESH_BACKUP_WHOLE_VERTEX); };
    meshWalk(this, action);
}

void klModel::setDepthBufferModeForTransparentMeshes(int mode)
{
    auto action = [mode](klMesh& mesh) {
        if (klShader* shader = mesh.getShader())
            shader->setDepthBufferModeForTransparentMaterials(mode);
    };
    fullWalk(this, action);
}

void klModel::setGPUShaderProgramToSubMeshes(klShaderProgramObject* program, klMaterial* material)
{
    if (material == nullptr)
        return;
    const int programId = program != nullptr ? program->getShaderId() : -1;
    const int materialId = material->getMaterialId();
    auto action = [=](klMesh& mesh) {
        if (klShader* shader = mesh.getShader())
            shader->setGPUShaderProgramObject(programId, materialId);
    };
    fullWalk(this, action);
}

void klModel::nonUniformScaleAllSubMeshesVertices(float x, float y, float z)
{
    auto action = [=](klMesh& mesh) { mesh.nonUniformVerticesScaling(x, y, z); };
    fullWalk(this, action);
    setComputeBoundingVolumeState(1);
}

// `m_scalingFactor` keeps the factor of the latest call, not the product: after 2 and then 3 it
// holds 3. The non-uniform method leaves it alone.
void klModel::scaleAllSubMeshesVertices(float s)
{
    nonUniformScaleAllSubMeshesVertices(s, s, s);
    m_scalingFactor = s;
}

// A material used by several meshes is visited once for each of them, each time with the same
// values, so the repeat changes nothing. The diffuse, specular and shininess methods below work
// the same way.
void klModel::applyNewAmbientFactorToAllSubMeshesMaterials(float r, float g, float b, float a)
{
    auto action
        = [=](klMesh& mesh) { forEachMaterial(mesh, [=](klMaterial& m) { m.setAmbient(r, g, b, a); }); };
    fullWalk(this, action);
}

void klModel::applyNewDiffuseFactorToAllSubMeshesMaterials(float r, float g, float b, float a)
{
    auto action
        = [=](klMesh& mesh) { forEachMaterial(mesh, [=](klMaterial& m) { m.setDiffuse(r, g, b, a); }); };
    fullWalk(this, action);
}

void klModel::applyNewSpecularFactorToAllSubMeshesMaterials(float r, float g, float b, float a)
{
    auto action
        = [=](klMesh& mesh) { forEachMaterial(mesh, [=](klMaterial& m) { m.setSpecular(r, g, b, a); }); };
    fullWalk(this, action);
}

void klModel::applyNewSpecularExpFactorToAllSubMeshesMaterials(float e)
{
    auto action = [e](klMesh& mesh) { forEachMaterial(mesh, [e](klMaterial& m) { m.setShininess(e); }); };
    fullWalk(this, action);
}

// The order matters: welding can merge two corners of one face, so that (1, 2, 3) with vertex 3
// merged into 2 becomes (1, 2, 2), and such faces are deleted after it. Faces are compared last,
// once the degenerate ones are gone. The argument is ignored.
void klModel::optimizeSubMeshes(int)
{
    auto action = [](klMesh& mesh) {
        mesh.deleteIsolatedVertices();
        mesh.weldIdenticalVertices(0.1f);
        mesh.deleteDegenerateFaces();
        mesh.weldIdenticalFaces(0.1f);
    };
    fullWalk(this, action);
}

void klModel::setUseVertexColorState(int state)
{
    auto action = [state](klMesh& mesh) { mesh.setUseVertexColorState(state); };
    fullWalk(this, action);
}

void klModel::flipNormals()
{
    auto action = [](klMesh& mesh) { mesh.flipNormals(); };
    fullWalk(this, action);
}

void klModel::setMeshDataUsageType(int vertexUsage, int indexUsage)
{
    auto action = [=](klMesh& mesh) { mesh.setMeshDataUsageType(vertexUsage, indexUsage); };
    fullWalk(this, action);
}

void klModel::removeSeam(float epsilon)
{
    auto action = [epsilon](klMesh& mesh) { mesh.removeSeam(epsilon); };
    fullWalk(this, action);
}

// Counts meshes at every depth. getSubMeshByIndex numbers only the direct ones, so this count can
// be larger than the number of valid indices.
int klModel::getNumberOfSubMeshes()
{
    int count = 0;
    auto action = [&count](klMesh&) { ++count; };
    fullWalk(this, action);
    return count;
}

int klModel::getNumberOfFaces()
{
    int count = 0;
    auto action = [&count](klMesh& mesh) { count += mesh.getNumberOfFaces(); };
    fullWalk(this, action);
    return count;
}

int klModel::getNumberOfVertices()
{
    int count = 0;
    auto action = [&count](klMesh& mesh) { count += mesh.getNumberOfVertices(); };
    fullWalk(this, action);
    return count;
}

void klModel::linearizeModelHierarchy(klLinkedList* list)
{
    _linearizeModelHierarchy(this, list);
}

// Appends to `list` without emptying it. The nodes hold the live meshes, not copies, so they
// become invalid when those meshes are deleted.
void klModel::_linearizeModelHierarchy(klObject* object, klLinkedList* list)
{
    if (object == nullptr || list == nullptr)
        return;
    auto action = [list](klMesh& mesh) { list->addNode(&mesh); };
    fullWalk(object, action);
}

// Counts distinct materials by address, with a table of those already seen that is cleared on each
// call: meshes that use materials A, B and A give 2. The table has a fixed size, and materials
// beyond it are neither counted nor listed.
int klModel::getNumberOfMaterials(klLinkedList* list)
{
    std::fill(std::begin(m_materialTable), std::end(m_materialTable), nullptr);
    int count = 0;
    auto action = [&](klMesh& mesh) {
        forEachMaterial(mesh, [&](klMaterial& material) {
            if (_checkMaterial(&material) != 1)
                return;
            ++count;
            if (list != nullptr)
                list->addNode(&material);
        });
    };
    fullWalk(this, action);
    return count;
}

// Answers 1 the first time a material is seen and enters it in the table, 0 for a repeat, a null
// or a full table. Null marks a free slot, so a null material has to be turned away before the
// search.
int klModel::_checkMaterial(klMaterial* material)
{
    if (material == nullptr)
        return 0;
    klMaterial** const end = std::end(m_materialTable);
    if (std::find(std::begin(m_materialTable), end, material) != end)
        return 0;
    klMaterial** const empty = std::find(std::begin(m_materialTable), end, nullptr);
    if (empty == end)
        return 0;
    *empty = material;
    return 1;
}

// Lookups and others

klObject* klModel::getSubMesh(int objectId)
{
    return getChild(objectId, 1);
}

klObject* klModel::getSubMesh(const char* name)
{
    return getChild(name, 1);
}

klMesh* klModel::getSubMeshByIndex(int index)
{
    if (index < 0)
        return nullptr;
    int seen = 0;
    for (klObject* child : klListItems<klObject>(childrenList())) {
        klMesh* mesh = asMesh(child);
        // `seen` goes up for meshes only, because the null test comes first. With children mesh,
        // non-mesh, mesh, index 1 gives the third child.
        if (mesh != nullptr && seen++ == index)
            return mesh;
    }
    return nullptr;
}

void klModel::assignMaterialToSubMesh(int materialId, int meshId, int first, int last)
{
    if (klMesh* mesh = asMesh(getChild(meshId, 1)))
        mesh->assignMaterialToFaces(materialId, first, last);
}

void klModel::assignMaterialToSubMesh(int materialId, const char* meshName, int first, int last)
{
    if (klMesh* mesh = asMesh(getChild(meshName, 1)))
        mesh->assignMaterialToFaces(materialId, first, last);
}

void klModel::assignMaterialToSubMesh(const char* materialName, int meshId, int first, int last)
{
    if (klMesh* mesh = asMesh(getChild(meshId, 1)))
        mesh->assignMaterialToFaces(materialName, first, last);
}

void klModel::assignMaterialToSubMesh(const char* materialName, const char* meshName, int first, int last)
{
    if (klMesh* mesh = asMesh(getChild(meshName, 1)))
        mesh->assignMaterialToFaces(materialName, first, last);
}

void klModel::cleanSubMeshes()
{
    for (klObject* child : klListItems<klObject>(childrenList())) {
        if (klMesh* mesh = asMesh(child))
            mesh->weldIdenticalFaces(0.001f);
    }
}

// Replaces each direct mesh that can be split with its pieces, in separate passes. The first only
// collects, because removing and adding children would change the list being walked; the second
// retires the split meshes; the third adds the pieces.
void klModel::explodeAllMultiMaterialsMeshes()
{
    std::vector<klMesh*> exploded;
    std::vector<std::vector<klMesh*>> pieces;
    for (klObject* child : klListItems<klObject>(childrenList())) {
        klMesh* mesh = asMesh(child);
        if (mesh == nullptr)
            continue;
        klLinkedList made;
        mesh->explodeMultiMaterials(&made);
        if (made.getSize() == 0)
            continue;
        exploded.push_back(mesh);
        pieces.emplace_back();
        for (klMesh* piece : klListItems<klMesh>(made))
            pieces.back().push_back(piece);
        made.eraseList();
    }
    for (std::size_t i = 0; i < exploded.size(); ++i) {
        klMesh* mesh = exploded[i];
        // Each piece has the exploded mesh's transform, so a child moved under the first one
        // keeps its place in the world; deleting the mesh would otherwise take its children along.
        klMesh* heir = pieces[i].front();
        // Index 0 is asked for each time because every move takes the first child off the list.
        // Without _removeOwnListing the same child could come back and the loop go on for ever.
        while (klObject* grandChild = mesh->getChildByIndex(0)) {
            mesh->_removeOwnListing(grandChild);
            heir->addChild(grandChild);
        }
        removeChild(mesh);
        KL_TRACKED_DELETE(mesh);
    }
    for (const auto& made : pieces) {
        for (klMesh* piece : made)
            addChild(piece);
    }
}

void klModel::dumpSubMeshes()
{
    for (klObject* child : klListItems<klObject>(childrenList())) {
        klMesh* mesh = asMesh(child);
        if (mesh == nullptr)
            continue;
        char head[512];
        std::snprintf(head, sizeof head,
            "klModel::dumpSubMeshes(): | mesh %d - name:[%s] - nbVerts:[%u] - nbFaces:[%u].",
            m_dumpedMeshNumber++, mesh->getName(), countOf(mesh->getNumberOfVertices()),
            countOf(mesh->getNumberOfFaces()));
        writeDebugLine(withMaterials(head, *mesh));
        dumpSubtree(mesh);
    }
}

// Writes the tree below `node`, depth first. `m_dumpDepth` is the number of dashes: 1 for the
// children of a direct mesh, 2 for theirs. The early return comes before the increment, so each
// increment is matched at the end. Non-mesh objects get no mesh line but still add a level.
void klModel::dumpSubtree(klObject* node)
{
    if (node->getChildByIndex(0) == nullptr)
        return;
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klModel::dumpSubMeshes(): Hierarchy Root Object: [%s]", node->getName());
    ++m_dumpDepth;
    for (int i = 0; klObject* child = node->getChildByIndex(i); ++i) {
        if (klMesh* mesh = asMesh(child)) {
            const std::string dashes(static_cast<std::size_t>(m_dumpDepth), '-');
            char head[512];
            std::snprintf(head, sizeof head,
                "klModel::dumpSubMeshes(): |%s mesh - name:[%s] - nbVerts:[%u] - nbFaces:[%u].",
                dashes.c_str(), mesh->getName(), countOf(mesh->getNumberOfVertices()),
                countOf(mesh->getNumberOfFaces()));
            writeDebugLine(withMaterials(head, *mesh));
        }
        dumpSubtree(child);
    }
    --m_dumpDepth;
}

// Pivots and position

void klModel::initSubMeshesPivotPosition(int mode)
{
    // The count covers every depth while the index covers direct meshes, so indices past the last
    // direct mesh give null and are skipped.
    const int count = getNumberOfSubMeshes();
    if (count == 0)
        return;
    for (int i = 0; i < count; ++i) {
        klMesh* mesh = getSubMeshByIndex(i);
        if (mesh == nullptr)
            continue;
        if (mode == KL_MODEL_PIVOT_AT_MESH_CENTRE) {
            klBoundingVolume volume;
            mesh->getBoundingVolume(&volume);
            mesh->setPivotPosition(&volume.m_box.m_absoluteCenter);
        } else if (mode == KL_MODEL_PIVOT_AT_MODEL_POSITION) {
            mesh->setPivotPosition(getTripod()->getRelativePosition());
        }
    }
}

// Moves the vertices of the direct meshes by the offset, then sets the model's relative position
// to zero. The mesh volumes are renewed before the model's own, since the model's is merged from
// them.
void klModel::resetPosition(float x, float y, float z)
{
    const int count = getNumberOfSubMeshes();
    for (int i = 0; i < count; ++i) {
        klMesh* mesh = getSubMeshByIndex(i);
        if (mesh == nullptr)
            continue;
        mesh->translateVertices(x, y, z);
        mesh->computeBoundingVolume();
    }
    getTripod()->setRelativePosition(0.0f, 0.0f, 0.0f);
    setComputeBoundingVolumeState(1);
    computeBoundingVolume();
}

void klModel::resetPosition(const klVector4* offset)
{
    if (offset == nullptr)
        resetPosition(0.0f, 0.0f, 0.0f);
    else
        resetPosition(offset->x, offset->y, offset->z);
}

// Works from the stored volume without renewing it, so that has to be up to date. A centre of (3,
// 0, -2) gives the offset (-3, 0, 2). The negated numbers are passed by value, so resetPosition
// may replace the volume that `centre` refers to.
void klModel::centrePosition()
{
    const klVector4& centre = _getOwnBoundingVolume().m_box.m_absoluteCenter;
    resetPosition(-centre.x, -centre.y, -centre.z);
}

// Reaches the direct meshes only, as getSubMeshByIndex does not look deeper.
void klModel::setVerticesOpacity(float opacity, int alsoMaterials)
{
    const int count = getNumberOfSubMeshes();
    for (int i = 0; i < count; ++i) {
        if (klMesh* mesh = getSubMeshByIndex(i))
            mesh->setVerticesOpacity(opacity, alsoMaterials);
    }
}
