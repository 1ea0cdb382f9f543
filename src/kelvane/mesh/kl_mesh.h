#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/mesh/kl_mesh_face.h>

#include <cstdint>

class klCamera;
class klMaterial;
class klRenderState;
class klRenderingCore;
class klShader;
class klVertex;
struct klMeshPicking;
struct klMeshSubset;

/// Bits of a mesh's state flags (`klMesh::m_meshStateFlags`).
inline constexpr int KL_MESH_STATE_HARDWARE_BUFFERS = 0; ///< draw from the core's buffers
inline constexpr int KL_MESH_STATE_SHOW_VERTEX_NORMALS = 1; ///< stored for the host only
inline constexpr int KL_MESH_STATE_SHOW_FACE_NORMALS = 2; ///< stored for the host only
inline constexpr int KL_MESH_STATE_DOT3 = 3; ///< per-pixel lighting on
inline constexpr int KL_MESH_STATE_SHADOW_CASTER = 4; ///< casts stencil shadow volumes

/// Cloning modes of `klMesh::setCloningMode`.
inline constexpr int KL_MESH_CLONE_DEEP = 1; ///< the clone gets a copy of the geometry
inline constexpr int KL_MESH_CLONE_SHARED = 2; ///< the clone shares the source's geometry

/// Polygon modes of the mesh's shader, as `klMesh::renderMesh` reads them.
inline constexpr int KL_MESH_POLYGON_MODE_WHOLE = 0; ///< the record in one draw
inline constexpr int KL_MESH_POLYGON_MODE_WIREFRAME = 1;
inline constexpr int KL_MESH_POLYGON_MODE_SUBSETS = 2; ///< one material subset at a time

/// The transparent-face sort orders of `klMesh::_setTransparentFacesInCameraSpaceSortingMode`.
inline constexpr int KL_MESH_SORT_INCREASING_DEPTH = 1;

/// What `update()` hands to `_updateVertexIndexBuffers`: both buffers.
inline constexpr int KL_MESH_UPDATE_VERTEX_BUFFER = 4;
inline constexpr int KL_MESH_UPDATE_INDEX_BUFFER = 8;

/// The size of a mesh's model directory, terminator included.
inline constexpr int KL_MESH_MODEL_DIRECTORY_SIZE = 256;

/// One alternative geometry record of a mesh, by level (from 1). The record is the caller's;
/// the entry itself is made with `KL_TRACKED_NEW` and belongs to the mesh's mip-mesh list.
struct klMeshMipLevel {
    klMeshData* m_pMeshData = nullptr; ///< not owned
    int m_level = 0;
};

/// One vertex of the wave deformation, in the order the deformation visits them.
struct klMeshDeformationVertex {
    klVertex* m_pVertex = nullptr; ///< a vertex of the mesh's own vertex array
    klVector4 m_restPosition;
    klVector4 m_direction; ///< unit length
    float m_distance = 0.0f; ///< length of the rest position
    float m_weight = 0.0f; ///< 0 to 1
};

/// A material name and the id it stands for in a mesh's material name list. Entries are made
/// with `KL_TRACKED_NEW` and belong to that list.
struct klMeshMaterialNameId {
    char m_name[64] = {};
    std::uint32_t m_id = 0;
};

/// The triangle-mesh scene object (type "KL_OBJECT_MESH", id 9, default name "klMesh_<id>").
///
/// Geometry. `m_pMeshData` is the geometry record that the rendering core reads; a host fills
/// its vertices and faces directly. The mesh owns the record and everything it points to while
/// the owns-geometry flag is 1, and releases it all in `clear()` and `destroy()`. A mesh cloned
/// in `KL_MESH_CLONE_SHARED` mode shares its source's record: it never releases, clears or
/// preprocesses it, and the source must outlive it.
///
/// Life. A new mesh is empty and invalid; once vertices are present, its next `update()` runs
/// `preProcess()`, which builds the material subsets (faces grouped by material), the saved
/// vertex list, the edges and the normals. A face whose index lies outside the vertex array is
/// left out of every subset, like a face whose material the shader does not hold, and is never
/// read. Changing the faces or materials afterwards asks for `setNeedPreprocessingState(1)`.
///
/// Normals. `computeVerticesNormals()` recomputes the vertex and face normals while the normals
/// update flag is set, and also on an owning mesh whose record has faces but no face-normal
/// array (which `clear()` releases), so that a rebuilt mesh never keeps stale normals and no
/// reader meets a missing array after it. A face normal is the unit normal of its triangle
/// however small the triangle is, and (0, 0, 0) only for a degenerate one.
///
/// Host thread only.
class KL_API klMesh : public klObjectSteps<klObject> {
public:
    /// The geometry record; NULL only between `destroyMeshData()` and the next record, or after
    /// `destroy()`. See the class comment for ownership.
    klMeshData* m_pMeshData = nullptr;

    klMesh();
    ~klMesh() override;

    /// Type, name, a new owned record, the defaults of the members, the core's texturing-unit
    /// count (0 without a core).
    void create() override;
    /// `clear()`; the owned record is deleted and m_pMeshData is NULL; the mip-mesh and material
    /// name lists are emptied; every child is destroyed and deleted, whatever the children-destruction flag.
    /// Safe to run twice.
    void destroy() override;
    /// Empties an owned record (the core's buffers and every array released; counts and
    /// has-faces flags 0) and the mesh's own work arrays and mip-mesh list; clears the children;
    /// the next `update()` preprocesses again. A shared record is left alone.
    void clear() override;
    /// `preProcess()` while it is needed, the normals, the bounding volume and its absolute
    /// form, the deformation and the core's buffers.
    void update() override;
    /// A new mesh (from the entity factory, registered with the allocation tracker) by the
    /// cloning mode: a deep copy of the record, or the source's record shared. Both get a copy
    /// of the shader and the transform. Any other mode gives a deep copy as well. NULL when the
    /// factory's creator makes none (without a creator the factory's klException passes on).
    void* clone() override;
    /// A mesh's geometry travels in its own file formats, not in the object chunk: nothing
    /// is read or written.
    void importChunk(klChunkManipulator* chunk, const char* fileName) override;
    void exportChunk(klChunkManipulator* chunk, const char* fileName) override;
    /// While the compute-bounding-volume state is set and the record has vertices: the box of
    /// the vertex positions; the state is then cleared.
    void computeBoundingVolume() override;

    /// For an owning mesh with vertices: three edges per face, (i0, i1), (i0, i2), (i1, i2).
    virtual void buildEdgesList();

    /// A new, empty record that the mesh owns; a record it owned before is released with
    /// everything it holds.
    void createMeshData();
    /// Releases an owned record with everything it holds; a shared one is only let go, since
    /// its source still draws it. Afterwards m_pMeshData is NULL and the owns-geometry flag 0.
    void destroyMeshData();

    /// Turns the record's fresh geometry into a drawable one (subsets, saved vertices, absolute
    /// positions, edges, normals). A shared record is refused for good (the flag drops to 0);
    /// a record without vertices deactivates the mesh and is tried again at the next update.
    void preProcess();
    /// `computeVerticesNormals()`, then `computeVerticesTangentSpace()`.
    void computeAllNormals();
    /// See the class comment. Each vertex normal is the mean of the unit normals of the valid
    /// faces that use it, normalised; a vertex no valid face uses gets (0, 0, 0).
    void computeVerticesNormals();

    /// 1 when the mesh has a record with at least one vertex.
    int isValid() const;

    void setCloningMode(int mode) { m_cloningMode = mode; }
    int getCloningMode() const { return m_cloningMode; }
    void setNeedPreprocessingState(int state) { m_needPreprocessing = state; }
    int getNeedPreprocessingState() const { return m_needPreprocessing; }
    void _setNormalsUpdateState(int state) { m_updateNormals = state; }
    int _getNormalsUpdateState() const { return m_updateNormals; }
    void _setTangentSpaceUpdateState(int state) { m_updateTangentSpace = state; }
    int _getTangentSpaceUpdateState() const { return m_updateTangentSpace; }
    void _setUseShaderMaterialsState(int state) { m_useShaderMaterials = state; }
    int _getUseShaderMaterialsState() const { return m_useShaderMaterials; }
    /// 1 when the record belongs to this mesh.
    int _ownsMeshData() const { return m_ownsMeshData; }

    /// Also the use-render-method flag; the shader's polygon mode becomes wireframe for 1 and
    /// subsets otherwise.
    void setWireframeRenderingState(int state);
    int getWireframeRenderingState() const { return m_wireframeRenderingState; }
    /// 1 lets `render()` draw the mesh.
    void _setUseRenderMethodState(int state) { m_useRenderMethod = state; }
    int _getUseRenderMethodState() const { return m_useRenderMethod; }
    /// Stored for the host; nothing reads it.
    void setSortingTransparentFacesNeededState(int state) { m_sortingTransparentFacesNeeded = state; }
    int getSortingTransparentFacesNeededState() const { return m_sortingTransparentFacesNeeded; }
    /// The record's update flags for the core's vertex and index buffers; nothing without a record.
    void _setVertexBufferUpdateState(int state);
    void _setIndexBufferUpdateState(int state);
    /// The light the current subset draw is lit by; not owned, NULL for none.
    void setCurrentActiveLightObject(klObject* light) { m_pCurrentActiveLight = light; }
    klObject* getCurrentActiveLightObject() const { return m_pCurrentActiveLight; }
    /// Set while the standard engine has the mesh on one of its lists for the current frame.
    void _setListedState(int state) { m_listed = state; }
    int _isListed() const { return m_listed; }
    /// The core's texturing units, read at `create()`.
    int getNumberOfTexturingUnits() const { return m_numTexturingUnits; }
    /// 1 when all three indices of `face` lie inside the vertex array.
    int _isFaceInRange(const klMeshFace& face) const;

    // Render path
    //
    // Every draw goes to the current rendering core and does nothing without one. A face whose
    // vertex index lies outside the vertex array is never handed to the core nor read here.

    /// Draws the whole mesh with `renderMesh()` while the use-render-method flag is 1; otherwise
    /// nothing.
    void render() override;
    /// The whole mesh by the shader's polygon mode: `KL_MESH_POLYGON_MODE_WHOLE` and
    /// `_WIREFRAME` hand the record to the core in one draw (nothing while a face lies out of
    /// range), `_SUBSETS` draws each subset with `renderSubset(id, NULL, 0)`, a transparent one
    /// twice (front faces culled, then back faces, depth writes off), leaving the shader's render
    /// state as it found it. Nothing for an invalid mesh, a mesh without shader or another mode.
    void renderMesh();
    /// Draws the first subset of material `materialId` with that material, under the render
    /// state `rs` (NULL: only the shader's own), as the engine pass `pass` asks: a projector
    /// render state (texture-coordinate generation on) draws the subset plainly textured and
    /// nothing else; pass `KL_SHADER_BUMP_MAPPING_PASS` draws without the material's unit-1
    /// texture and without GPU program. Otherwise the material's textures (up to the first unit
    /// without one) and its GPU program; the bounding-volume, tripod and motion-path overlays
    /// follow when they are switched on. The shader's own render state and the material are
    /// left as they were, the vertex-attribute use states at 0. Draws and changes nothing for an
    /// invalid or non-renderable mesh, a mesh without shader, a material the material manager
    /// does not hold, no subset of it, an empty subset or one outside the face array.
    void renderSubset(int materialId, klRenderState* rs, int pass);
    /// Every face, untextured, with no matrix, shader or texture set: for passes that draw only
    /// the shape (mirrors, planar shadows). Nothing without faces or while one lies out of range.
    void renderRawGeometry();
    /// Face `face` alone as a triangle, with material `materialId` and without the shader's
    /// render state. Nothing without vertices, for a material the material manager does not
    /// hold, a face index outside the face array or a face out of range.
    void renderFace(int face, int materialId);
    /// Tests `rec`'s ray (world space) against every face moved by the tripod's absolute
    /// transform. The nearest hit in front of the origin wins, the first in face order among
    /// equals: 1, with its face index, distance and point in `rec`. Without a hit: 0, face index
    /// -1, distance 1.0e13, point untouched. The picked object is the caller's to set. NULL: 0.
    int doPicking(klMeshPicking* rec);
    /// The record's has-faces flags as `preProcess` set them; 0 without a record.
    int _hasTransparentFaces() const { return m_pMeshData != nullptr ? m_pMeshData->m_hasTransparentFaces : 0; }
    int _hasOpaqueFaces() const { return m_pMeshData != nullptr ? m_pMeshData->m_hasOpaqueFaces : 0; }
    /// Reorders the transparent faces by the camera-space depth (z in the sorting camera's view)
    /// of the sum of their three vertex positions: increasing for
    /// `KL_MESH_SORT_INCREASING_DEPTH` (the farthest first for a camera looking down its -z
    /// axis), decreasing otherwise; then the index buffer is marked for upload. Nothing with
    /// fewer than two transparent faces, without sorting camera or sort buffer, or when the
    /// transparent faces do not lie inside the face array. A face out of range keeps its place
    /// in the run with the depth 0.
    void _sortTransparentFacesInCameraSpace();
    /// Sorts entries `low` to `high` of the transparent-face sort buffer by increasing depth
    /// (the middle-pivot quicksort; equal depths keep no defined order). Nothing unless
    /// 0 <= low < high < the transparent-face count.
    void _sortTransparentFaces(int high, int low);
    /// The camera of the transparent-face sort; not owned.
    void _setCamera(klCamera* camera) { m_pSortingCamera = camera; }
    /// `KL_MESH_SORT_INCREASING_DEPTH`, or any other value for the reverse order.
    void _setTransparentFacesInCameraSpaceSortingMode(int mode) { m_transparentFacesSortingMode = mode; }
    /// Bit 0 of `s` becomes the hardware-buffer state bit and the record's use-hardware-buffers
    /// flag; 1 asks the core to upload both buffers, anything else releases them.
    void setUseHardwareVertexBufferState(int s);
    /// The hardware-buffer state bit, 0 or 1.
    int getUseHardwareVertexBufferState() const { return m_meshStateFlags.isSet(KL_MESH_STATE_HARDWARE_BUFFERS); }
    /// Rebuilds the core's buffers whose update flag is set and whose bit is in `mask`
    /// (`KL_MESH_UPDATE_VERTEX_BUFFER`, `KL_MESH_UPDATE_INDEX_BUFFER`); only with hardware buffers.
    void _updateVertexIndexBuffers(int mask);

    // Utilities

    // Editing
    /// Alpha of every vertex colour (owning meshes only); with `alsoMaterials` 1 also the
    /// opacity of every material of the shader.
    void setVerticesOpacity(float opacity, int alsoMaterials);
    /// The record's display-list flag, on an owning mesh with a record.
    void setOGLDisplayListUsingState(int state)
    {
        if (m_ownsMeshData == 1 && m_pMeshData != nullptr)
            m_pMeshData->m_useDisplayList = state;
    }
    /// The wave deformation's per-update steps.
    void _preProcessDeformation();
    void _processDeformation();

    // Tangent space
    /// Recomputes the normals and the tangent frame while the tangent-space update flag is set.
    void computeVerticesTangentSpace();

protected:
    klLinkedList m_mipMeshes; ///< of `klMeshMipLevel`
    int m_needPreprocessing = 1;
    int m_updateTangentSpace = 1;
    int m_updateNormals = 1;
    int m_ownsMeshData = 1;
    float m_scalingFactor = 1.0f;
    float m_nonUniformScalingFactors[3] = {1.0f, 1.0f, 1.0f};
    klCamera* m_pSortingCamera = nullptr; ///< not owned
    int m_transparentFacesSortingMode = KL_MESH_SORT_INCREASING_DEPTH;
    float m_deformationAmplitude = 0.0f;
    float m_deformationFrequency = 0.0f;
    int m_deformationOn = 0;
    int m_useShaderMaterials = 1;
    int m_useRenderMethod = 0;
    int m_wireframeRenderingState = 0;
    int m_cloningMode = KL_MESH_CLONE_DEEP;
    int m_listed = 0;
    /// Pointers into the vertex array, `m_numSortedVertices` of them; tracked array.
    klVertex** m_pSortedVertices = nullptr;
    int m_numSortedVertices = 0;
    // Per-pixel lighting members come here, with that feature.
    klBitset32 m_loadingOptions; ///< `KL_MESH_LOADING_OPTION` bits of the last load
    int m_loadTextures = 1;
    char m_modelDirectory[KL_MESH_MODEL_DIRECTORY_SIZE] = {};
    int m_texturePixelFormat = 0;
    // Shadow-volume members come here, with that feature.
    int m_showSilhouette = 0;
    int m_showShadowVolume = 0;
    klBitset32 m_meshStateFlags; ///< `KL_MESH_STATE_*` bits
    /// Face-count faces, made by `preProcess`; tracked array.
    klMeshFace* m_pGroupedFaces = nullptr;
    int m_sortingTransparentFacesNeeded = 0;
    int m_verticesBackedUp = 0;
    /// `m_numDeformationRecords` of them, made for the vertex count at preparation; tracked array.
    klMeshDeformationVertex* m_pDeformationRecords = nullptr;
    int m_numDeformationRecords = 0;
    int m_deformationNeedsPreparation = 0;
    int m_deformationRecomputesNormals = 1;
    klVector4 m_sortWorkVector;
    int m_dot3StateValue = 0;
    klLinkedList m_materialNames; ///< of `klMeshMaterialNameId`
    int m_numTexturingUnits = 0;
    klObject* m_pCurrentActiveLight = nullptr; ///< not owned

private:
    struct FaceGrouping;

    const klMeshSubset* findSubset(int materialId) const;
    int allFacesInRange() const;
    void renderWhole(int polygonMode);
    void renderSubsets();
    void drawSubsetWithMaterial(klRenderingCore& core, klShader& shader, klMaterial& m, klRenderState* rs, int pass);
    void renderSubsetOverlays();

    void releaseOwnedMeshData();
    void releaseCoreBuffers();
    void emptyMipMeshes();
    void emptyMaterialNames();
    void saveVertices();
    int faceCount() const;
    int countFacesOutOfRange() const;
    void reportFacesOutOfRange(int count) const;
    FaceGrouping startGrouping() const;
    void place(FaceGrouping& grouping, int face, int materialId) const;
    void applyGrouping(const FaceGrouping& grouping, bool traceFaces);
    void buildSingleMaterialSubset();
    void buildMaterialSubsets(klShader& shader);
    void giveEveryFaceMaterial(int materialId);
};
