#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/mesh/kl_mesh_face.h>
#include <kelvane/mesh/kl_mesh_options.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class klCamera;
class klMaterial;
class klMatrix4;
class klQuaternion;
class klRGBAFloatColor;
class klRenderState;
class klRenderingCore;
class klShader;
class klVertex;
class klTriangleBVH;
struct klAmbientOcclusionThreadData;
struct klMeshPicking;
struct klMeshProgressBarData;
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

/// The parts of each vertex that `klMesh::pushVerticesList` and `popVerticesList` copy.
inline constexpr int KL_MESH_BACKUP_WHOLE_VERTEX = 1; ///< every field; the other bits are then ignored
inline constexpr int KL_MESH_BACKUP_POSITION = 2;
inline constexpr int KL_MESH_BACKUP_NORMAL = 4;
inline constexpr int KL_MESH_BACKUP_TEXTURE_COORDINATES = 8; ///< all eight units
inline constexpr int KL_MESH_BACKUP_COLOR = 16;

/// The axes of `klMesh::sortVerticesAlongAxis`.
inline constexpr int KL_MESH_SORT_ALONG_X = 1;
inline constexpr int KL_MESH_SORT_ALONG_Y = 2;
inline constexpr int KL_MESH_SORT_ALONG_Z = 3;

/// The size of a mesh's model directory, terminator included.
inline constexpr int KL_MESH_MODEL_DIRECTORY_SIZE = 256;

/// The klmsh chunk: its type word, magic, the version written and the sizes of its records.
inline constexpr std::uint32_t KL_KLMSH_CHUNK_TYPE = 0xB0000010;
inline constexpr char KL_KLMSH_MAGIC[4] = {'K', 'L', 'M', 'H'};
inline constexpr std::uint32_t KL_KLMSH_VERSION_1 = 1;
inline constexpr std::uint32_t KL_KLMSH_VERSION_2 = 2;
inline constexpr std::uint32_t KL_KLMSH_HEADER_SIZE = 188;
inline constexpr std::uint32_t KL_KLMSH_MATERIAL_RECORD_SIZE = 2192;
inline constexpr std::uint32_t KL_KLMSH_VERTEX_RECORD_SIZE_V1 = 144;
inline constexpr std::uint32_t KL_KLMSH_VERTEX_RECORD_SIZE_V2 = 192;
inline constexpr std::uint32_t KL_KLMSH_FACE_RECORD_SIZE = 32;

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

    /// A new, empty record that the mesh owns; a record it owned before is released as
    /// `destroyMeshData()` releases it.
    void createMeshData();
    /// Releases an owned record with everything it holds, and the mesh's work arrays made for it
    /// (grouped faces, sorted vertex list, wave records); a shared one is only let go, since its
    /// source still draws it. Afterwards m_pMeshData is NULL and the owns-geometry flag 0.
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
    int _hasTransparentFaces() const
    {
        return m_pMeshData != nullptr ? m_pMeshData->m_hasTransparentFaces : 0;
    }
    int _hasOpaqueFaces() const { return m_pMeshData != nullptr ? m_pMeshData->m_hasOpaqueFaces : 0; }
    /// Reorders the transparent faces by the camera-space depth (z in the sorting camera's view)
    /// of the sum of their three vertex positions: increasing for
    /// `KL_MESH_SORT_INCREASING_DEPTH` (the farthest first for a camera looking down its -z
    /// axis), decreasing otherwise; then the index buffer is marked for upload. Each subset's
    /// faces are ordered among themselves and stay in its range, so every face keeps its
    /// material when the mesh has several transparent ones. Nothing with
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
    /// flag: 1 marks both buffers for upload at the next `update()`, 0 has the core release them
    /// and clears both update flags.
    void setUseHardwareVertexBufferState(int s);
    /// The hardware-buffer state bit, 0 or 1.
    int getUseHardwareVertexBufferState() const
    {
        return m_meshStateFlags.isSet(KL_MESH_STATE_HARDWARE_BUFFERS);
    }
    /// Rebuilds the core's buffers whose update flag is set and whose bit is in `mask`
    /// (`KL_MESH_UPDATE_VERTEX_BUFFER`, `KL_MESH_UPDATE_INDEX_BUFFER`); only with hardware buffers.
    void _updateVertexIndexBuffers(int mask);

    // Utilities
    /// Appends `data` (not owned; it must outlive its place in the list) at the next level,
    /// counted from 1.
    void addMipMesh(klMeshData* data);
    /// Takes the first entry holding `data` off the list; nothing when there is none.
    void removeMipMesh(klMeshData* data);
    /// Level 0: the mesh's own record; another level: the first entry of that level, NULL for none.
    klMeshData* getMipMesh(int level) const;
    /// The record's vertex and index data usage types, read by the core; nothing without a record.
    void setMeshDataUsageType(int vertexUsage, int indexUsage);
    /// The record's use-vertex-colour flag, read by the core; nothing without a record.
    void setUseVertexColorState(int state);
    /// Copies the `KL_MESH_BACKUP_*` parts of every vertex into the record's saved vertex list
    /// (made when missing) and sets the backup flag. Nothing while the flag is already set.
    void pushVerticesList(int mask);
    /// Copies the `KL_MESH_BACKUP_*` parts back from the saved list, clears the backup flag and
    /// marks the vertex buffer for upload; the saved list stays. Nothing unless the flag is set
    /// and the saved list exists.
    void popVerticesList(int mask);
    /// Copies every vertex of `other` over this mesh's vertices and marks the vertex buffer for
    /// upload, when `other` is not NULL, has a saved vertex list and as many vertices; otherwise
    /// nothing.
    void copyVerticesList(klMesh* other);
    /// Owning meshes only: reverses the winding of every face; normals and tangents are
    /// recomputed at the next update.
    void flipNormals();
    /// Start face of the subset of shader material `index`; -1 when the index names no material
    /// of the shader, no subset, or the record has no subset array.
    int getMaterialStartFaceOffsetByIndex(int index) const;
    /// Face count of that subset; 0 in the same cases.
    int getMaterialNumFacesByIndex(int index) const;
    /// The same for the material the material manager holds under `name`; -1 and 0 for a name
    /// it does not hold (or NULL).
    int getMaterialStartFaceOffset(const char* name) const;
    int getMaterialNumFaces(const char* name) const;
    /// Empties `out`, then, for a shader of at least two materials, appends one new mesh per
    /// material subset in shader order, up to the first material that is missing or has no
    /// subset. Each piece ("<name>_<i + 1>") owns three unshared vertices per face of its subset,
    /// holds that material, has this mesh's transform, and preprocesses at its first update.
    /// The pieces are made with `KL_TRACKED_NEW` and belong to the caller; this mesh is unchanged.
    void explodeMultiMaterials(klLinkedList* out);

    // klmsh files
    //
    // A klmsh chunk holds one mesh: header (name, placement, counts), material records with the
    // file names of their textures, vertex records and face records, all little-endian.
    // Versions 1 and 2 are read; version 2 is written.

    /// Writes the mesh as a version-2 klmsh payload into `chunk` (its buffer is replaced) and,
    /// when `fileName` is not NULL, saves the framed chunk to that file. The tangent frame is
    /// brought up to date first. A mesh never pre-processed is written as it stands: missing
    /// face normals are written as computed from the triangles, missing face materials as none
    /// (-1). 1 on success; 0 with a warning for a NULL chunk, a mesh without record, a
    /// buffer the heap refuses or a file that cannot be written (the chunk then still holds
    /// the payload).
    int save_klmsh(klChunkManipulator* chunk, const char* fileName);
    /// Reads a klmsh payload into the mesh: with `fileName` the chunk is first loaded from that
    /// file, otherwise its current payload is read. Textures of the materials are loaded (with
    /// `KL_MESH_LOAD_TEXTURES`) from the file's folder, or from the mesh's model directory
    /// without a file name, out of zip archive `zipArchive` when it is 1 or above. The loading
    /// options, load-textures flag and texture pixel format always follow `options`. The whole
    /// payload is checked before anything changes: a short payload, an unknown version, a count
    /// the payload cannot hold, or a face index beyond the vertices is refused with a warning
    /// naming the file (or "chunk") and the fault, and the mesh, its shader and the material
    /// manager stay as they were. Names without a terminator are cut to their field. 1 when the
    /// mesh was read; 0 otherwise (also, silently, for an empty chunk or a wrong chunk type).
    int load_klmsh(
        klChunkManipulator* chunk, const char* fileName, KL_MESH_LOADING_OPTION options, int zipArchive);
    /// The same for one klmsh payload of `size` bytes at `payload` (no length word), such as a
    /// sub-chunk of a model file: nothing outside the range is read. `sourceName` names the file
    /// the payload came from in warnings (NULL: "chunk"); textures come from the mesh's model
    /// directory. NULL `payload` or a size of 0: 0, silently.
    int load_klmsh(const klByte* payload, std::size_t size, const char* sourceName,
        KL_MESH_LOADING_OPTION options, int zipArchive);
    /// 1 when `load_klmsh(payload, size, sourceName, ...)` would accept the payload; otherwise
    /// 0 with the warning that load would give. Reads only: a reader of several meshes checks
    /// them all before the first one changes anything.
    int _isKlmshReadable(const klByte* payload, std::size_t size, const char* sourceName) const;
    /// The folder prefix under which textures are looked for when no file name is given (at
    /// most 255 characters kept; NULL empties it).
    void setModelDirectory(const char* directory);
    const char* getModelDirectory() const { return m_modelDirectory; }
    /// The `KL_MESH_LOADING_OPTION` bits of the last load as the mesh keeps them.
    const klBitset32& getLoadingOptions() const { return m_loadingOptions; }
    /// 1 when the last load asked for textures.
    int getLoadTexturesState() const { return m_loadTextures; }
    /// The pixel format of the textures of the last load that chose one.
    int getTexturePixelFormat() const { return m_texturePixelFormat; }

    // Editing
    /// Texture coordinates of unit `unit` (0 to 7; others are ignored) of every vertex.
    void setUVMapTextureCoordinates(float s, float t, int unit);
    void moveTextureUCoordinate(float ds, int unit);
    void moveTextureVCoordinate(float dt, int unit);
    void setTextureUVOffset(float ds, float dt, int unit);
    void setTextureUVTiling(float ks, float kt, int unit);
    /// The saved vertex list's coordinates plus (ds, dt); nothing without a saved list.
    void addDeltaUVMapToTextureCoordinates(float ds, float dt, int unit);

    /// Owning meshes only: position = saved position * k (x, y, z), the saved list made from the
    /// vertices when missing, so factors never add up; k is kept as the scaling factor.
    void scaleVertices(float k);
    /// The same per axis; the factors are kept.
    void nonUniformVerticesScaling(float kx, float ky, float kz);
    /// Owning meshes only: position = position * k; successive factors multiply.
    void fastScaleVertices(float k);
    void fastNonUniformScaleVertices(float kx, float ky, float kz);
    float getScalingFactor() const { return m_scalingFactor; }
    /// position = position + offset (x, y, z). `offset` must not be NULL.
    void translateVertices(float x, float y, float z);
    void translateVertices(const klVector4* offset);
    void addOffsetToVertices(float x, float y, float z);
    void addOffsetToVertices(const klVector4* offset);
    /// position = m * position (x, y, z). `m` must not be NULL.
    void transformVertices(const klMatrix4* m);

    /// Every position becomes inverse(m) * position and `m` the transform node's relative matrix,
    /// so the mesh looks the same in its parent's space. `m` must not be NULL.
    void setPivotTransformation(const klMatrix4* m);
    /// Every position becomes inverse(rotation of q) * position and q the node's relative
    /// orientation. Angles are degrees about the axis given.
    void setPivotOrientation(const klQuaternion* q);
    void setPivotOrientation(float degrees, float x, float y, float z);
    void setPivotOrientation(float degrees, const klVector4* axis);
    /// Moves the pivot to (x, y, z) of the mesh's own space: the vertices move by the opposite,
    /// the node's relative position by (x, y, z).
    void setPivotPosition(float x, float y, float z);
    void setPivotPosition(const klVector4* position);

    /// The colour of every vertex.
    void setVerticesColor(float r, float g, float b, float a);
    void setVerticesColor(const klRGBAFloatColor* color);
    /// Alpha of every vertex colour (owning meshes only); with `alsoMaterials` 1 also the
    /// opacity of every material of the shader.
    void setVerticesOpacity(float opacity, int alsoMaterials);

    /// Owning meshes only: faces `first` to `last` get the material (added to the shader when it
    /// lacks it); -1, -1 is every face, `first`, -1 the faces from `first` on; other ranges are
    /// clipped to the faces and empty when `first > last`. A face-material list made here starts
    /// with the shader's first material on every face. The next update regroups the faces.
    /// Nothing for an id below 0, or for a name the material manager does not hold.
    void assignMaterialToFaces(int materialId, int first, int last);
    void assignMaterialToFaces(const char* materialName, int first, int last);

    /// The wave's amplitude (position units), its phase advance in radians over the vertices
    /// from the farthest to the nearest, and whether normals follow; its records are rebuilt at
    /// the next update.
    void setDeformationParams(float amplitude, float frequency, int recomputeNormals);
    /// Non-zero switches the wave on.
    void setDoMeshDeformationState(int state) { m_deformationOn = state != 0 ? 1 : 0; }
    int getDoMeshDeformationState() const { return m_deformationOn; }

    /// Owning meshes only. Clean-ups, each with the results of comparing every pair in index
    /// order; their cost grows with the number of pairs that lie within `epsilon`, not with the
    /// square of the counts. Positions match when x, y and z each differ by at most `epsilon`.
    /// Whatever else is kept per vertex or per face (saved vertices, absolute positions, face
    /// normals and materials, subsets, edges, sorted list) follows the change; what cannot
    /// follow (deformation records, occlusion terms, shadow-volume arrays) is dropped and made
    /// again where the mesh makes it.
    ///
    /// Each face corner goes to the lowest-indexed earlier vertex within `epsilon` of it; then
    /// the vertices no face uses go. Logs the number of matching pairs.
    void weldIdenticalVertices(float epsilon);
    /// Each face identical to an earlier one (see `_areFacesIdentical`) is made degenerate, then
    /// the degenerate faces go. Logs the number of matching pairs.
    void weldIdenticalFaces(float epsilon);
    /// Deletes the faces with two equal indices, keeping the others in order; the next update
    /// preprocesses again.
    void deleteDegenerateFaces();
    /// Deletes the vertices no face uses, keeping the others in order and the faces on them.
    void deleteIsolatedVertices();
    /// Each vertex in turn: its normal and those of the later vertices within `epsilon` are
    /// averaged, normalised and given to all of them.
    void removeSeam(float epsilon);
    /// Replaces every face corner equal to `from` by `to`.
    void _reIndexFaces(std::uint32_t from, std::uint32_t to);
    /// 1 when faces i and j have the same indices in order, or their corners pairwise within
    /// `epsilon` (corners outside the vertex array compare by index only); 0 otherwise, also for
    /// a face index out of range.
    int _areFacesIdentical(int i, int j, float epsilon) const;

    /// Owning meshes only: the sorted vertex list, pointers to every vertex by decreasing x (1),
    /// y (2) or z (3); any other axis keeps vertex order.
    void sortVerticesAlongAxis(int axis);
    /// The sorted vertex list and its length; pointers into the vertex array, or NULL.
    klVertex** getSortedVerticesList() const { return m_pSortedVertices; }
    int getNumberOfSortedVertices() const { return m_numSortedVertices; }
    /// The middle-pivot quicksorts behind `sortVerticesAlongAxis` and the wave's preparation.
    void _sortVerticesAlongX();
    void _sortVerticesAlongY();
    void _sortVerticesAlongZ();
    void _sortVertices();
    /// Owning meshes whose record has absolute positions: each becomes the transform node's
    /// absolute matrix (as last built) times its vertex position.
    void updateAbsoluteVerticesPositionList();
    /// The id paired with `name` (first 63 characters) in the mesh's material name list; a new
    /// name is added with a fresh global id. NULL is the empty name.
    std::uint32_t _getIdFromMaterialName(const char* name);

    /// The record's counts; 0 without a record.
    int getNumberOfVertices() const { return m_pMeshData != nullptr ? m_pMeshData->m_numVertices : 0; }
    int getNumberOfFaces() const { return m_pMeshData != nullptr ? m_pMeshData->m_numFaces : 0; }
    /// Stored for the host; nothing in the kernel draws them.
    void setShowVerticesNormalsState(int state);
    int getShowVerticesNormalsState() const
    {
        return m_meshStateFlags.isSet(KL_MESH_STATE_SHOW_VERTEX_NORMALS);
    }
    void setShowFacesNormalsState(int state);
    int getShowFacesNormalsState() const { return m_meshStateFlags.isSet(KL_MESH_STATE_SHOW_FACE_NORMALS); }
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

    // Ambient occlusion (declared with its records in kl_mesh_ambient_occlusion.h)
    /// Computes every vertex's ambient-occlusion term by casting `numRays` random rays over the
    /// outer hemisphere of each face, from its centre, in world space as the mesh and the meshes
    /// of `occluders` (NULL: none; this mesh in it is ignored) stand now. A ray is blocked by any
    /// triangle of this mesh but its own face, or of an occluder, that it meets at a distance
    /// above 0. A vertex's bent normal is the normalised mean of the normalised unblocked
    /// directions of the faces that use it, its accessibility the mean of their unblocked
    /// fractions; a vertex no face uses, and every vertex when `numRays` is below 1, gets a
    /// zero bent normal and accessibility 1.0. The terms replace the record's term array and go
    /// into each vertex's light vector (w = accessibility). The face normals must be current;
    /// without them the faces' winding gives the hemisphere.
    ///
    /// `numThreads` above 1 (at most `KL_AMBIENT_OCCLUSION_MAX_THREADS`) splits the faces into
    /// that many contiguous ranges computed on worker threads, all joined before the call
    /// returns; nothing else may change this mesh or the occluders meanwhile. Each worker seeds
    /// its own random generator from the calling thread's, so that a seeded run repeats. With
    /// `progress` (may be NULL) the processed-face counter counts faces, the mesh index counts
    /// up at the end, and dots and lines go to standard output. Nothing without vertices.
    void initAmbientOcclusionTerm(
        int numRays, int numThreads, klLinkedList* occluders, klMeshProgressBarData* progress);
    /// The face's normal in the record's face-normal array; NULL for an index outside the faces
    /// or without the array.
    klVector4* getFaceNormal(int face) const;
    /// The mean of the face's three vertex positions in object space, w 1; (0, 0, 0, 1) for an
    /// index outside the faces or a face naming a vertex outside the vertex array.
    void getFaceCenterPosition(int face, klVector4* out) const;
    /// Adds 1 to `*hits` and returns when the ray (world space) meets a face of `occluder` (as
    /// its absolute transform places it) at a distance above 0; otherwise leaves it alone. Every
    /// face is tested, one by one. A NULL argument does nothing.
    void _processAmbientOcclusionRayCasting(
        klMesh* occluder, const klVector4* origin, const klVector4* dir, int* hits);
    /// A worker's body: computes the record's faces (see `klAmbientOcclusionThreadData`), sets
    /// its done flag and returns 0, the thread's exit code. A NULL record returns 0 at once.
    static std::uint32_t _ambientOcclusionRayCastingThreadProc(klAmbientOcclusionThreadData* data);
    /// Each vertex's light vector becomes its term's bent normal with w = accessibility, and the
    /// vertex buffer is marked for update. Nothing without terms or vertices.
    void _copyAmbientOcclusionTermsToVertices();

protected:
    /// The bounding volume becomes the box of the positions of vertices 0 to count - 1 (at least
    /// one, within the record), and the recompute request is cleared.
    void boundVertices(int count);

    // Next to m_pMeshData: the switches and pointers that every frame reads or writes of every
    // mesh (its update, listing and subset draws), so that they share its first cache lines. A
    // frame visits each mesh once per pass, and each further line it touches there is a miss.
    klObject* m_pCurrentActiveLight = nullptr; ///< not owned
    klCamera* m_pSortingCamera = nullptr; ///< not owned
    int m_numTexturingUnits = 0;
    int m_needPreprocessing = 1;
    int m_updateTangentSpace = 1;
    int m_updateNormals = 1;
    int m_ownsMeshData = 1;
    int m_deformationOn = 0;
    int m_useShaderMaterials = 1;
    int m_useRenderMethod = 0;
    int m_wireframeRenderingState = 0;
    int m_listed = 0;
    int m_transparentFacesSortingMode = KL_MESH_SORT_INCREASING_DEPTH;
    int m_sortingTransparentFacesNeeded = 0;
    int m_deformationNeedsPreparation = 0;
    int m_verticesBackedUp = 0;
    klLinkedList m_mipMeshes; ///< of `klMeshMipLevel`
    float m_scalingFactor = 1.0f;
    float m_nonUniformScalingFactors[3] = {1.0f, 1.0f, 1.0f};
    float m_deformationAmplitude = 0.0f;
    float m_deformationFrequency = 0.0f;
    int m_cloningMode = KL_MESH_CLONE_DEEP;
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
    /// `m_numDeformationRecords` of them, made for the vertex count at preparation; tracked array.
    klMeshDeformationVertex* m_pDeformationRecords = nullptr;
    int m_numDeformationRecords = 0;
    int m_deformationRecomputesNormals = 1;
    klVector4 m_sortWorkVector;
    int m_dot3StateValue = 0;
    klLinkedList m_materialNames; ///< of `klMeshMaterialNameId`

    /// The unit normal of `face`, whose corners must lie inside the vertex array; (0, 0, 0, 1)
    /// for a degenerate triangle.
    klVector4 _faceNormal(const klMeshFace& face) const;

private:
    struct FaceGrouping;
    struct KlmshContent;
    struct KlmshMaterial;
    struct KlmshFace;

    // klmsh steps: parse and check the whole payload, then apply it.
    void writeMaterialRecord(KlmshMaterial& record, klMaterial* material);
    void writeFaceRecord(KlmshFace& record, int face, const std::vector<KlmshMaterial>& materials) const;
    void applyLoadingOptions(int options);
    int readKlmsh(const klByte* payload, std::size_t size, const char* fileName, const std::string& prefix,
        int zipArchive);
    void refuseKlmsh(const char* fileName, const std::string& fault) const;
    int parseKlmsh(
        const klByte* payload, std::size_t size, const char* fileName, KlmshContent& content) const;
    bool applyKlmsh(const KlmshContent& content, const std::string& prefix, int zipArchive);
    void applyKlmshMaterials(const KlmshContent& content, const std::string& prefix, int zipArchive);
    void loadKlmshTextures(
        klMaterial& material, const KlmshMaterial& record, const std::string& prefix, int zipArchive);

    const klMeshSubset* findSubset(int materialId) const;
    int allFacesInRange() const;
    void renderWhole(int polygonMode);
    void renderSubsets();
    void drawSubsetWithMaterial(
        klRenderingCore& core, klShader& shader, klMaterial& m, klRenderState* rs, int pass);
    void renderSubsetOverlays();
    /// Sorts entries `low` to `high` of the transparent-face sort buffer and writes their faces
    /// back over the same places of the transparent run.
    void sortRange(int low, int high, bool increasing);

    void releaseOwnedMeshData();
    void releaseWorkArrays();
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

    // Ambient-occlusion steps.
    static void computeOcclusionRange(klAmbientOcclusionThreadData& job, int* dotCounter);
    void addBlockers(klTriangleBVH& blockers, const klMatrix4& toWorld, bool asOccluder) const;
    void runOcclusionWorkers(std::vector<klAmbientOcclusionThreadData>& jobs, int numThreads);
    void applyOcclusionToVertices(
        const std::vector<klVector4>& bentNormals, const std::vector<int>& unoccludedRays, int numRays);

    // Editing and clean-up steps.
    bool ownsVertices() const;
    void positionsMoved();
    void makeSavedVerticesWhenMissing();
    void scaleFromSavedVertices(float kx, float ky, float kz);
    void cleanedUp();
    klMesh* makePiece(int pieceNumber, int materialId, int startFace, int numFaces);
    /// `newIndex[v]` is the new index of vertex v, or -1 when it goes; `kept` vertices stay.
    void compactVertices(const std::vector<int>& newIndex, int kept);
    /// `keep[f]` is 1 for the faces that stay; `kept` of them.
    void compactFaces(const std::vector<char>& keep, int kept);
    void dropDeformationRecords();
};
