// Editing a mesh's geometry in place: texture coordinates, positions, pivots, colours, face
// materials, the sorted vertex list, absolute positions and the material name list.
#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_quicksort.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_quaternion.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>
#include <kelvane/render/material/kl_shader.h>

#include <algorithm>
#include <cstring>

namespace {

// Guards the index into a vertex's `texCoord` array: valid units run from 0 to
// `KL_VERTEX_TEXTURE_UNITS` - 1.
bool isUnit(int unit)
{
    return unit >= 0 && unit < KL_VERTEX_TEXTURE_UNITS;
}

// x, y and z of `position` become those of `p`; w stays.
void placeAt(klVector4& position, const klVector4& p)
{
    position.x = p.x;
    position.y = p.y;
    position.z = p.z;
}

} // namespace

// Texture coordinates.

namespace {

// Hands `change` each vertex's coordinate pair for `unit`, to edit in place, and the vertex index,
// for callers that read a parallel array. Missing vertices or a unit out of range change nothing.
template <class Change> void changeCoordinates(klMeshData* data, int unit, Change change)
{
    if (data == nullptr || data->m_pVertices == nullptr || !isUnit(unit))
        return;
    for (int v = 0; v < data->m_numVertices; ++v)
        change(data->m_pVertices[v].texCoord[unit], v);
}

} // namespace

void klMesh::setUVMapTextureCoordinates(float s, float t, int unit)
{
    changeCoordinates(m_pMeshData, unit, [&](float* st, int) {
        st[0] = s;
        st[1] = t;
    });
    _setVertexBufferUpdateState(1);
}

void klMesh::moveTextureUCoordinate(float ds, int unit)
{
    changeCoordinates(m_pMeshData, unit, [&](float* st, int) { st[0] += ds; });
    _setVertexBufferUpdateState(1);
}

void klMesh::moveTextureVCoordinate(float dt, int unit)
{
    changeCoordinates(m_pMeshData, unit, [&](float* st, int) { st[1] += dt; });
    _setVertexBufferUpdateState(1);
}

// Adds to the current coordinates, so calls accumulate: 0.25 twice moves them by 0.5.
// `addDeltaUVMapToTextureCoordinates` starts from the saved ones instead.
void klMesh::setTextureUVOffset(float ds, float dt, int unit)
{
    changeCoordinates(m_pMeshData, unit, [&](float* st, int) {
        st[0] += ds;
        st[1] += dt;
    });
    _setVertexBufferUpdateState(1);
}

// Scales the current coordinates about (0, 0), earlier offsets included, so the order of calls
// matters: 0.5 moved by 0.25 and then tiled by 2 gives 1.5, while tiling first gives 1.25.
void klMesh::setTextureUVTiling(float ks, float kt, int unit)
{
    changeCoordinates(m_pMeshData, unit, [&](float* st, int) {
        st[0] *= ks;
        st[1] *= kt;
    });
    _setVertexBufferUpdateState(1);
}

// Replaces the coordinates with the saved ones plus the offset, so repeating a call changes
// nothing more: a saved 0.25 with `ds` 0.5 gives 0.75 each time. Offsets and tiling applied to
// this unit since the save are lost.
void klMesh::addDeltaUVMapToTextureCoordinates(float ds, float dt, int unit)
{
    if (m_pMeshData == nullptr || m_pMeshData->m_pSavedVertices == nullptr)
        return;
    const klVertex* saved = m_pMeshData->m_pSavedVertices;
    // `unit` indexes the saved vertices only inside the callback, which runs after
    // `changeCoordinates` has checked it.
    changeCoordinates(m_pMeshData, unit, [&](float* st, int v) {
        st[0] = saved[v].texCoord[unit][0] + ds;
        st[1] = saved[v].texCoord[unit][1] + dt;
    });
    _setVertexBufferUpdateState(1);
}

// Positions.

void klMesh::positionsMoved()
{
    // Moved positions outdate both the core's vertex buffer and the bounding volume, so code that
    // moves vertices calls this once, after its loop, to flag the two together.
    _setVertexBufferUpdateState(1);
    setComputeBoundingVolumeState(1);
}

namespace {

// Calls `move` with each position and its vertex index. The result tells whether there was a
// vertex array, not whether a position changed: an array with a count of 0 still gives true.
template <class Move> bool movePositions(klMeshData* data, Move move)
{
    if (data == nullptr || data->m_pVertices == nullptr)
        return false;
    for (int v = 0; v < data->m_numVertices; ++v)
        move(data->m_pVertices[v].position, v);
    return true;
}

} // namespace

// Needs a mesh record, which it does not check; the scaling methods test `ownsVertices` before
// they get here. A list that exists is kept, so it stays the fixed reference for later scalings.
// When the allocation fails the list stays NULL, and the caller has to test for that.
void klMesh::makeSavedVerticesWhenMissing()
{
    klMeshData& data = *m_pMeshData;
    if (data.m_pSavedVertices != nullptr)
        return;
    data.m_pSavedVertices = KL_TRACKED_NEW_ARRAY(klVertex, data.m_numVertices);
    if (data.m_pSavedVertices != nullptr)
        std::copy_n(data.m_pVertices, data.m_numVertices, data.m_pSavedVertices);
}

// Factors apply to the saved positions, so they do not compound: scaling by 2 and then by 3 leaves
// the mesh at 3 times its saved size, and 1 brings the saved positions back. Any translation or
// transformation made to the vertices since the save is overwritten.
void klMesh::scaleFromSavedVertices(float kx, float ky, float kz)
{
    makeSavedVerticesWhenMissing();
    const klVertex* saved = m_pMeshData->m_pSavedVertices;
    if (saved == nullptr)
        return;
    movePositions(m_pMeshData, [&](klVector4& p, int v) {
        const klVector4& s = saved[v].position;
        placeAt(p, klVector4(s.x * kx, s.y * ky, s.z * kz, 1.0f));
    });
    positionsMoved();
}

void klMesh::scaleVertices(float k)
{
    if (!ownsVertices())
        return;
    m_scalingFactor = k;
    scaleFromSavedVertices(k, k, k);
}

void klMesh::nonUniformVerticesScaling(float kx, float ky, float kz)
{
    if (!ownsVertices())
        return;
    m_nonUniformScalingFactors[0] = kx;
    m_nonUniformScalingFactors[1] = ky;
    m_nonUniformScalingFactors[2] = kz;
    scaleFromSavedVertices(kx, ky, kz);
}

void klMesh::fastScaleVertices(float k)
{
    fastNonUniformScaleVertices(k, k, k);
}

// Scales the current positions, so calls compound: 2 and then 3 gives 6. It needs no saved list
// and leaves the stored scaling factors as they are, so a later `scaleVertices` starts from the
// saved positions and discards this scaling.
void klMesh::fastNonUniformScaleVertices(float kx, float ky, float kz)
{
    if (!ownsVertices())
        return;
    movePositions(
        m_pMeshData, [&](klVector4& p, int) { placeAt(p, klVector4(p.x * kx, p.y * ky, p.z * kz, 1.0f)); });
    positionsMoved();
}

void klMesh::translateVertices(float x, float y, float z)
{
    if (movePositions(
            m_pMeshData, [&](klVector4& p, int) { placeAt(p, klVector4(p.x + x, p.y + y, p.z + z, 1.0f)); }))
        positionsMoved();
}

void klMesh::translateVertices(const klVector4* offset)
{
    translateVertices(offset->x, offset->y, offset->z);
}

void klMesh::addOffsetToVertices(float x, float y, float z)
{
    translateVertices(x, y, z);
}

void klMesh::addOffsetToVertices(const klVector4* offset)
{
    translateVertices(offset->x, offset->y, offset->z);
}

// Each position enters with w = 1, so the matrix's translation applies in full. Only x, y and z of
// the product are kept, without a division by its w. The vertex normals are not transformed.
void klMesh::transformVertices(const klMatrix4* m)
{
    if (movePositions(
            m_pMeshData, [&](klVector4& p, int) { placeAt(p, *m * klVector4(p.x, p.y, p.z, 1.0f)); }))
        positionsMoved();
}

// Pivots.

void klMesh::setPivotTransformation(const klMatrix4* m)
{
    // The vertices take the inverse and the node takes `m`, so the two cancel: with a translation
    // of 5 along x, a vertex at 7 goes to 2 and the node brings it back to 7. The inversion works
    // in place, hence the copy.
    klMatrix4 inverse = *m;
    inverse.inverse();
    transformVertices(&inverse);
    getTripod()->setRelativeTransformationMatrix(m);
}

// Same scheme as `setPivotTransformation`, with a rotation alone: the vertices turn by the inverse
// while the node receives the orientation.
void klMesh::setPivotOrientation(const klQuaternion* q)
{
    klMatrix4 rotation;
    q->quaternionToMatrix(&rotation);
    rotation.inverse();
    transformVertices(&rotation);
    getTripod()->setRelativeOrientation(q);
}

void klMesh::setPivotOrientation(float degrees, float x, float y, float z)
{
    klQuaternion q;
    q.axisAngleToQuaternion(degrees, x, y, z);
    setPivotOrientation(&q);
}

void klMesh::setPivotOrientation(float degrees, const klVector4* axis)
{
    setPivotOrientation(degrees, axis->x, axis->y, axis->z);
}

void klMesh::setPivotPosition(float x, float y, float z)
{
    klTripod* node = getTripod();
    // Starts from the node's own relative matrix and replaces only its translation, elements 12 to
    // 14.
    klMatrix4 pivot = *node->getRelativeTransformationMatrix();
    pivot.m[12] = x;
    pivot.m[13] = y;
    pivot.m[14] = z;
    // Copied before `setPivotTransformation` gives the node a new matrix, because the final
    // position is the old one plus the offset. For an unrotated, unscaled node at 10 and an x of
    // 3, a vertex at 5 goes to 2 and the node to 13, so their sum stays 15.
    const klVector4 position = *node->getRelativePosition();
    setPivotTransformation(&pivot);
    node->setRelativePosition(position.x + x, position.y + y, position.z + z);
}

void klMesh::setPivotPosition(const klVector4* position)
{
    setPivotPosition(position->x, position->y, position->z);
}

// Colours.

void klMesh::setVerticesColor(float r, float g, float b, float a)
{
    if (m_pMeshData == nullptr || m_pMeshData->m_pVertices == nullptr)
        return;
    for (int v = 0; v < m_pMeshData->m_numVertices; ++v)
        m_pMeshData->m_pVertices[v].color = klRGBAFloatColor(r, g, b, a);
    _setVertexBufferUpdateState(1);
}

void klMesh::setVerticesColor(const klRGBAFloatColor* color)
{
    setVerticesColor(color->r, color->g, color->b, color->a);
}

// Changes only the alpha of the vertex colours. The shader's materials follow when `alsoMaterials`
// is exactly 1; other nonzero values leave them alone.
void klMesh::setVerticesOpacity(float opacity, int alsoMaterials)
{
    if (!ownsVertices())
        return;
    for (int v = 0; v < m_pMeshData->m_numVertices; ++v)
        m_pMeshData->m_pVertices[v].color.a = opacity;
    _setVertexBufferUpdateState(1);
    if (alsoMaterials == 1 && getShader() != nullptr)
        getShader()->setMaterialsOpacity(opacity, KL_OPACITY_ALL_MATERIALS);
}

// Face materials.

void klMesh::assignMaterialToFaces(int materialId, int first, int last)
{
    if (materialId < 0 || !ownsVertices() || m_pMeshData->m_pFaces == nullptr)
        return;
    klMeshData& data = *m_pMeshData;
    const int faces = data.m_numFaces;
    klShader* shader = getShader();
    // A material the shader lacks is added before any face refers to its id.
    if (shader != nullptr && shader->getMaterial(materialId) == nullptr)
        shader->addMaterial(materialId);
    if (data.m_pFaceAttributsList == nullptr) {
        // The faces outside the range keep a material the shader holds, so that grouping the
        // faces by material keeps them.
        const int firstMaterial = shader != nullptr ? shader->convertMaterialIndexToMaterialId(0) : -1;
        data.m_pFaceAttributsList = KL_TRACKED_NEW_ARRAY(klFaceAttributs, faces);
        if (data.m_pFaceAttributsList == nullptr)
            return;
        // Every entry of a new list needs a value, as the loop further down writes only the chosen
        // range. Without a shader, or when it gives no valid first id, all faces get `materialId`.
        for (int f = 0; f < faces; ++f)
            data.m_pFaceAttributsList[f].materialId = firstMaterial >= 0 ? firstMaterial : materialId;
    }

    // With 10 faces, (-1, -1) means 0 to 9, (4, -1) means 4 to 9, and (-3, 20) is clamped to 0 to
    // 9. Ranges that end before they start, such as (7, 3), assign nothing.
    if (first == -1 && last == -1) {
        first = 0;
        last = faces - 1;
    } else if (first >= 0 && last == -1) {
        last = faces - 1;
    } else {
        first = std::max(first, 0);
        last = std::min(last, faces - 1);
    }
    for (int f = first; f <= last; ++f)
        data.m_pFaceAttributsList[f].materialId = materialId;
    // The faces must be grouped by material again, since their ids may no longer match the present
    // grouping.
    setNeedPreprocessingState(1);
}

void klMesh::assignMaterialToFaces(const char* materialName, int first, int last)
{
    const klMaterial* material = klMaterialManager::getInstance()->getMaterial(materialName);
    if (material == nullptr)
        return;
    assignMaterialToFaces(material->getMaterialId(), first, last);
}

// The sorted vertex list.

void klMesh::sortVerticesAlongAxis(int axis)
{
    if (!ownsVertices())
        return;
    // The list holds pointers into the vertex array, which itself keeps its order, so the face
    // indices stay valid. Replacing the vertex array leaves these pointers stale until the list is
    // made again.
    KL_TRACKED_DELETE_ARRAY(m_pSortedVertices);
    // Zeroed before the allocation, so a failure leaves a NULL list with a count of 0.
    m_numSortedVertices = 0;
    m_pSortedVertices = KL_TRACKED_NEW_ARRAY(klVertex*, m_pMeshData->m_numVertices);
    if (m_pSortedVertices == nullptr)
        return;
    m_numSortedVertices = m_pMeshData->m_numVertices;
    for (int v = 0; v < m_numSortedVertices; ++v)
        m_pSortedVertices[v] = &m_pMeshData->m_pVertices[v];
    // Any other axis value leaves the list in vertex order.
    if (axis == KL_MESH_SORT_ALONG_X)
        _sortVerticesAlongX();
    else if (axis == KL_MESH_SORT_ALONG_Y)
        _sortVerticesAlongY();
    else if (axis == KL_MESH_SORT_ALONG_Z)
        _sortVerticesAlongZ();
}

// Descending, like the Y and Z versions: x values 1, 3, 2 come out as 3, 2, 1.
void klMesh::_sortVerticesAlongX()
{
    klQuickSort(m_pSortedVertices, m_numSortedVertices,
        [](const klVertex* a, const klVertex* b) { return a->position.x > b->position.x; });
}

void klMesh::_sortVerticesAlongY()
{
    klQuickSort(m_pSortedVertices, m_numSortedVertices,
        [](const klVertex* a, const klVertex* b) { return a->position.y > b->position.y; });
}

void klMesh::_sortVerticesAlongZ()
{
    klQuickSort(m_pSortedVertices, m_numSortedVertices,
        [](const klVertex* a, const klVertex* b) { return a->position.z > b->position.z; });
}

// Absolute positions.

void klMesh::updateAbsoluteVerticesPositionList()
{
    // The array is not made here; without one the call does nothing. The results are a snapshot
    // that later vertex or node movement does not update.
    if (!ownsVertices() || m_pMeshData->m_pAbsolutePositions == nullptr)
        return;
    const klMatrix4& absolute = *getTripod()->getAbsoluteTransformationMatrix();
    for (int v = 0; v < m_pMeshData->m_numVertices; ++v)
        m_pMeshData->m_pAbsolutePositions[v] = absolute * m_pMeshData->m_pVertices[v].position;
}

// Material names.

std::uint32_t klMesh::_getIdFromMaterialName(const char* name)
{
    if (name == nullptr)
        name = "";
    klMeshMaterialNameId* known
        = klFindListItem<klMeshMaterialNameId>(m_materialNames, [name](const klMeshMaterialNameId* entry) {
              // Only the first `sizeof m_name` - 1 characters count, so longer names that agree
              // that far share one id. With a field of 8 bytes, "material1" and "material2" would
              // be the same name.
              return std::strncmp(entry->m_name, name, sizeof entry->m_name - 1) == 0;
          });
    if (known != nullptr)
        return known->m_id;
    auto* entry = KL_TRACKED_NEW(klMeshMaterialNameId);
    if (entry == nullptr)
        return 0;
    klCopyName(entry->m_name, name);
    entry->m_id = static_cast<std::uint32_t>(klGlobalIdGenerator());
    // Read before the entry can be deleted. If the list refuses the entry the caller still gets
    // this id, but it is not remembered, and the next call with the name asks the generator for
    // another.
    const std::uint32_t id = entry->m_id;
    if (m_materialNames.addNode(entry) < 0)
        KL_TRACKED_DELETE(entry);
    return id;
}

// Flags for the host.

void klMesh::setShowVerticesNormalsState(int state)
{
    // Any nonzero state, negative ones included, turns the flag on.
    if (state != 0)
        m_meshStateFlags.set(KL_MESH_STATE_SHOW_VERTEX_NORMALS);
    else
        m_meshStateFlags.clear(KL_MESH_STATE_SHOW_VERTEX_NORMALS);
}

void klMesh::setShowFacesNormalsState(int state)
{
    if (state != 0)
        m_meshStateFlags.set(KL_MESH_STATE_SHOW_FACE_NORMALS);
    else
        m_meshStateFlags.clear(KL_MESH_STATE_SHOW_FACE_NORMALS);
}
