#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>
#include <kelvane/mesh/kl_mesh_options.h>

#include <cstdint>
#include <vector>

class klChunkManipulator;
class klLinkedList;
class klMaterial;
class klMesh;
struct klMeshProgressBarData;
class klRGBAFloatColor;
class klShaderProgramObject;
class klVector4;

/// The chunk type, header size, magic and version of a klmdl payload.
inline constexpr std::uint32_t KL_KLMDL_CHUNK_TYPE = 0xB0000020u;
inline constexpr std::uint32_t KL_KLMDL_HEADER_SIZE = 148;
inline constexpr char KL_KLMDL_MAGIC[4] = {'K', 'L', 'M', 'D'};
inline constexpr std::uint32_t KL_KLMDL_VERSION = 1;
/// The parent index of a mesh that hangs directly under the model.
inline constexpr std::int32_t KL_KLMDL_PARENT_IS_MODEL = -1;

/// The most distinct materials `klModel::getNumberOfMaterials` tells apart.
inline constexpr int KL_MODEL_MATERIAL_TABLE_SIZE = 100;

/// The pivot modes of `klModel::initSubMeshesPivotPosition`.
inline constexpr int KL_MODEL_PIVOT_AT_MESH_CENTRE = 1;
inline constexpr int KL_MODEL_PIVOT_AT_MODEL_POSITION = 2;

/// The scene object that holds the meshes of one asset (type "KL_OBJECT_MODEL", id 5, default
/// name "klModel_<id>"). The model draws nothing itself: its meshes are its children, drawn as
/// scene objects, and the model applies operations to all of them at once.
///
/// Meshes. A mesh is any child whose `_isTypeOf(KL_OBJECT_MESH)` is 1. A host or loader adds one
/// by making it with `KL_TRACKED_NEW(klMesh)` (or the entity factory's "KL_OBJECT_MESH"), filling
/// its geometry record, shader materials and tripod (its place relative to its parent), and then
/// calling `addChild(mesh)` on the model, or on another mesh of the model to nest it. From then
/// on the model owns it: `destroy()` and the destructor destroy, unregister and delete every
/// child, and a successful `load_klmdl` replaces them all. Meshes added so are pre-processed at
/// their first `update()`.
///
/// Walks. Each operation on all meshes walks the child tree one of three ways, as its comment
/// says: the mesh walk acts on each mesh child and descends only into meshes (a mesh under a
/// non-mesh child is not reached); the full walk acts on each mesh and descends into every
/// child; the tree walk visits every descendant and acts on the meshes.
///
/// Files. klmdl is a header, one parent entry per mesh, and the meshes as length-prefixed klmsh
/// chunks, in pre-order of the child tree. Host thread only.
class KL_API klModel : public klObjectSteps<klObject> {
public:
    klModel();
    ~klModel() override;

    /// Type, name, scaling factor 1, mesh cloning mode `KL_MESH_CLONE_DEEP`, compute-bounding-
    /// volume state 1, children update state 0, shadow caster 0.
    void create() override;
    /// Destroys, unregisters and deletes every child. Safe to run twice.
    void destroy() override;
    /// Clears every child (their content is released, the tree stays).
    void clear() override;
    /// Updates the children, recomputes the model's bounding volume, passes the model's shader
    /// render state down and the model's render state to its children (so the meshes are drawn
    /// again once the engine stops hiding them for a model outside the view).
    void update() override;
    /// Draws nothing.
    void render() override;
    /// A new model (from the entity factory, registered with the tracker) with a copy of this
    /// model's shader and tripod and clones of its meshes: the direct child meshes are cloned
    /// with the mesh cloning mode, deeper ones always deep; non-mesh children are not cloned,
    /// and meshes below a non-mesh child that comes before every mesh child are left out. The new
    /// model has the default mesh cloning mode. NULL when the factory makes no model.
    void* clone() override;
    /// `load_klmdl(chunk, fileName, KL_MESH_LOAD_TEXTURES | KL_MESH_LOAD_TEXTURES_RGB_BYTE, 0)`.
    void importChunk(klChunkManipulator* chunk, const char* fileName) override;
    /// `save_klmdl(chunk, fileName)`.
    void exportChunk(klChunkManipulator* chunk, const char* fileName) override;
    /// While the compute-bounding-volume state is 1: the merge of the bounding volumes of every
    /// valid mesh (full walk), or the reset volume without one; then the state is 0.
    void computeBoundingVolume() override;

    /// The mesh cloning mode `clone()` gives the direct child meshes (`KL_MESH_CLONE_*`).
    void setMeshCloningMode(int mode) { m_meshCloningMode = mode; }
    int getMeshCloningMode() const { return m_meshCloningMode; }
    /// The last factor of `scaleAllSubMeshesVertices`.
    float getScalingFactor() const { return m_scalingFactor; }
    /// Bit 0 of the shadow-caster flags.
    int isShadowCaster() const { return m_shadowCasterFlags & 1; }
    /// Stores bit 0 of `s` as the model's shadow-caster flag.
    void setShadowCasterState(int s);

    // klmdl files

    /// Writes every mesh of the child tree (pre-order) into `chunk` as a klmdl payload and, when
    /// `fileName` is not NULL, saves it framed to that file. A mesh whose parent is not saved
    /// (a non-mesh node between it and the model) gets the entry of its nearest mesh ancestor,
    /// or the model's. Returns 1 when the payload (and the file, when named) was written; 0
    /// when `chunk` is NULL, a mesh could not be written or the file could not be saved, with a
    /// warning and no success line. The model is never changed.
    int save_klmdl(klChunkManipulator* chunk, const char* fileName);
    /// Reads a klmdl payload: from entry `fileName` of zip archive `zipArchive` (a handle of 1
    /// or above), from the file `fileName`, or with a NULL name from `chunk` as it stands.
    /// `options` and the archive are handed to every mesh, which loads its textures from the
    /// model's folder (or the entry's folder in the archive). The whole payload is checked
    /// before anything changes: an unreadable file or entry, an empty chunk, a wrong magic, a
    /// payload shorter than its header, table or sub-chunks, or a mesh sub-chunk its reader
    /// refuses gives 0 with a warning naming the file and the fault, leaving the model, its
    /// meshes and the material manager as they were. Sub-chunks of other types are skipped. On
    /// success the model's old meshes are destroyed and the new ones take their place: each
    /// under the mesh its parent entry names, or under the model when the entry is -1, out of
    /// range, or would close a loop; returns 1. Non-mesh children stay. `chunk` (NULL: 0) holds
    /// the payload read from a file or archive afterwards, and is left empty when none was.
    int load_klmdl(
        klChunkManipulator* chunk, const char* fileName, KL_MESH_LOADING_OPTION options, int zipArchive);

    // Operations on all meshes (the walk each takes in brackets)

    /// [mesh] `setNeedPreprocessingState(1)`.
    void preProcessSubMeshes();
    /// [mesh] Each mesh's, then the model's own.
    void setGeometryType(int type) override;
    /// [tree] The model's own first, then each mesh's.
    void setReflectionState(int state) override;
    /// [mesh] The model's own first, then each mesh's.
    void setFrustumCullingTestState(int state) override;
    /// [mesh] Each mesh's; the model's own is left alone.
    void setLowResShadowCasterState(int state) override;
    /// [full] `renderMesh()` of each mesh.
    void renderSubMeshes();
    /// [full] Each mesh's use-render-method state.
    void setRenderSubMeshesState(int state);
    /// [full]
    void setSubMeshesWireframeRenderingState(int state);
    /// [mesh] Every face of each mesh gets the material. By name: nothing when the material
    /// manager has no such material.
    void assignMaterialToAllSubMeshes(int materialId);
    void assignMaterialToAllSubMeshes(const char* materialName);
    /// [mesh] Texture `tid` on `unit` of the material in each mesh's shader. By name: nothing
    /// unless both the material and the texture exist.
    void attachTextureToAllSubMeshes(int materialId, int tid, int unit);
    void attachTextureToAllSubMeshes(const char* materialName, int tid, int unit);
    /// [mesh]
    void moveUVTextureOfAllSubMeshes(float du, float dv, int unit);
    /// [mesh] `color` must not be NULL.
    void setVerticesColorOfAllSubMeshes(float r, float g, float b, float a);
    void setVerticesColorOfAllSubMeshes(const klRGBAFloatColor* color);
    /// [mesh]
    void setUseHardwareVertexBufferState(int state);
    /// [mesh] Every part of every vertex.
    void pushVerticesListSubMeshes();
    void popVerticesListSubMeshes();
    /// [full]
    void setDepthBufferModeForTransparentMeshes(int mode);
    /// [full] The program (NULL: none) for material `material` of each mesh's shader; nothing
    /// when `material` is NULL.
    void setGPUShaderProgramToSubMeshes(klShaderProgramObject* program, klMaterial* material);
    /// [full] Scales from each mesh's saved vertices, so factors do not add up.
    void nonUniformScaleAllSubMeshesVertices(float x, float y, float z);
    void scaleAllSubMeshesVertices(float s);
    /// [full] Every material of each mesh's shader.
    void applyNewAmbientFactorToAllSubMeshesMaterials(float r, float g, float b, float a);
    void applyNewDiffuseFactorToAllSubMeshesMaterials(float r, float g, float b, float a);
    void applyNewSpecularFactorToAllSubMeshesMaterials(float r, float g, float b, float a);
    void applyNewSpecularExpFactorToAllSubMeshesMaterials(float e);
    /// [full] Isolated vertices, welded vertices, degenerate faces, welded faces; the argument
    /// is not used.
    void optimizeSubMeshes(int unused);
    /// [full]
    void setUseVertexColorState(int state);
    void flipNormals();
    void setMeshDataUsageType(int vertexUsage, int indexUsage);
    void removeSeam(float epsilon);
    /// [full] Counts of meshes, and the sums of their faces and vertices.
    int getNumberOfSubMeshes();
    int getNumberOfFaces();
    int getNumberOfVertices();

    // Ambient occlusion

    /// `klMesh::initAmbientOcclusionTerm(numRays, numThreads, occluders, progress)` on every
    /// mesh of `linearizeModelHierarchy`, in that order, each occluded by all the others as they
    /// stand now.
    void initAmbientOcclusionTerm(int numRays, int numThreads, klMeshProgressBarData* progress);
    /// Reads an occlusion map, XML with the root `model_occlusion_map`, from the entry
    /// `fileName` of zip archive `zipArchive` (a handle above 0) or else from the file
    /// `fileName`. Nothing is fetched from the network and no external entity or DTD is loaded.
    /// Each `mesh` element (`id`: index in `linearizeModelHierarchy`, default 0) replaces that
    /// mesh's terms: zero for every vertex but those its `v` elements name (`idx`, default 0;
    /// `occ`, default 1.0; `bnx`, `bny`, `bnz`, default 0, 1, 0), and goes into each vertex's
    /// light vector (w = accessibility). Numbers read as `atoi` and `atof` read them in the "C"
    /// locale, whatever the host's. Elements naming no mesh or no vertex are passed over; later
    /// elements win. Returns 1 when the map was applied; 0, changing nothing, for a NULL or
    /// empty name, an unreadable entry (with a warning) or file, a document that is no XML, has
    /// another root, or a model without meshes.
    int loadAmbientOcclusionData(const char* fileName, int zipArchive);
    /// Appends every mesh below the model to `list` (NULL: nothing), in pre-order: each object
    /// before its children, siblings in order, through objects that are not meshes.
    void linearizeModelHierarchy(klLinkedList* list);
    /// The same for the descendants of `object`.
    void _linearizeModelHierarchy(klObject* object, klLinkedList* list);
    /// The number of distinct materials of the meshes' shaders (at most
    /// `KL_MODEL_MATERIAL_TABLE_SIZE`), each appended once to `list` when it is not NULL, in
    /// pre-order of the meshes and slot order of their shaders.
    int getNumberOfMaterials(klLinkedList* list);
    /// Stores `material` in the model's material table and returns 1; 0 when it stands there
    /// already, the table is full, or it is NULL.
    int _checkMaterial(klMaterial* material);

    // Lookups and others

    /// The mesh (or any child) of that object id or name anywhere in the tree; NULL when none.
    klObject* getSubMesh(int objectId);
    klObject* getSubMesh(const char* name);
    /// The i-th mesh among the direct children, counting meshes only, from 0; NULL past them.
    klMesh* getSubMeshByIndex(int index);
    /// `assignMaterialToFaces(material, first, last)` on the mesh found anywhere in the tree;
    /// nothing when there is none.
    void assignMaterialToSubMesh(int materialId, int meshId, int first, int last);
    void assignMaterialToSubMesh(int materialId, const char* meshName, int first, int last);
    void assignMaterialToSubMesh(const char* materialName, int meshId, int first, int last);
    void assignMaterialToSubMesh(const char* materialName, const char* meshName, int first, int last);
    /// `weldIdenticalFaces(0.001)` on each direct child mesh.
    void cleanSubMeshes();
    /// Each direct child mesh of two or more materials is replaced by one mesh per material
    /// ("<name>_1", ...), added after the other children in the order made; the children of a
    /// replaced mesh move under its first piece, keeping their place in the world.
    void explodeAllMultiMaterialsMeshes();
    /// The direct child meshes and their subtrees, with their materials, at the debug level.
    void dumpSubMeshes();
    /// Direct child meshes only. Mode `KL_MODEL_PIVOT_AT_MESH_CENTRE`: each mesh's pivot moves
    /// to the absolute centre of its bounding box; `KL_MODEL_PIVOT_AT_MODEL_POSITION`: to the
    /// model's relative position; other modes: nothing.
    void initSubMeshesPivotPosition(int mode);
    /// Direct child meshes only: their vertices move by (x, y, z); the model's relative position
    /// becomes the origin and its bounding volume is recomputed. NULL is (0, 0, 0).
    void resetPosition(float x, float y, float z);
    void resetPosition(const klVector4* offset);
    /// `resetPosition` by minus the absolute centre of the model's bounding box.
    void centrePosition();
    /// Direct child meshes only: `klMesh::setVerticesOpacity(opacity, alsoMaterials)`.
    void setVerticesOpacity(float opacity, int alsoMaterials);

private:
    /// `object` as a mesh when it is one (any class derived from klMesh), else NULL.
    static klMesh* asMesh(klObject* object);
    template <class Action> void meshWalk(klObject* node, Action& action);
    template <class Action> void fullWalk(klObject* node, Action& action);
    template <class Action> void treeWalk(Action& action);
    void cloneSubtree(klObject* node, klObject* parentClone);
    void dumpSubtree(klObject* node);
    /// The model's direct child meshes (with their subtrees) go; `meshes[k]` hangs under the
    /// model for `parents[k]` -1, under `meshes[parents[k]]` otherwise.
    void replaceMeshes(const std::vector<klMesh*>& meshes, const std::vector<int>& parents);

    int m_cleared = 0;
    float m_scalingFactor = 1.0f;
    int m_meshCloningMode = 1;
    int m_shadowCasterFlags = 0;
    int m_dumpedMeshNumber = 0;
    int m_dumpDepth = 0;
    klMaterial* m_materialTable[KL_MODEL_MATERIAL_TABLE_SIZE] = {};
};
