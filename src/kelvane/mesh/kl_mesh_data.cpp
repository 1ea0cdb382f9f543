/*
 * Builds, deep-copies and empties the arrays of a mesh's data. A copy first drops arrays whose
 * counts no longer fit, then duplicates geometry, and on a full copy the remaining arrays and
 * state as well. Pointers into the face array are the delicate part: they are translated by index
 * whenever that array is replaced, from the source's array on a full copy and from the object's
 * own former array on a geometry copy. Counts are set before the arrays that they size.
 */
#include <kelvane/mesh/kl_mesh_data.h>

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_subset.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Takes the pointer by reference so that the caller's member itself becomes NULL, which later
// tests for a present array depend on.
template <class T> void release(T*& elements)
{
    KL_TRACKED_DELETE_ARRAY(elements);
    elements = nullptr;
}

// `count` elements copied from `source`, or NULL (leaving `target` released) when `source` has
// none.
template <class T> void remake(T*& target, const T* source, int count)
{
    // The old array goes before the source is read, so `source` must not be the target's own
    // array; copy() ensures this by returning early when the source is the object itself.
    release(target);
    if (source == nullptr)
        return;
    // When allocation fails the target stays NULL although its count is already set, so a nonzero
    // count alone does not prove that the array exists.
    target = KL_TRACKED_NEW_ARRAY(T, count);
    if (target != nullptr)
        std::copy_n(source, count, target);
}

// The face of `faces` (`count` of them) at the index that `face` has in the array at `base`
// (`baseCount` faces); NULL when either array lacks that index. Only addresses are compared, so
// `base` may be an array that is gone.
klMeshFace* sameFaceIn(
    const klMeshFace* face, std::uintptr_t base, int baseCount, klMeshFace* faces, int count)
{
    const auto at = reinterpret_cast<std::uintptr_t>(face);
    // An address below `base` must be turned away here, because the unsigned subtraction that
    // follows would wrap to a huge value.
    if (face == nullptr || base == 0 || faces == nullptr || at < base)
        return nullptr;
    // A face three elements past `base` gives index 3 and becomes `faces + 3`. With baseCount 10
    // and count 4 the limit is 4, so index 4 is accepted and index 5 gives NULL.
    const std::uintptr_t index = (at - base) / sizeof(klMeshFace);
    // One past the last face is a valid end of an empty range.
    if (index > static_cast<std::uintptr_t>(std::max(0, std::min(baseCount, count))))
        return nullptr;
    return faces + index;
}

klMeshFace* sameFaceIn(const klMeshFace* face, const klMeshData& src, klMeshFace* faces, int count)
{
    return sameFaceIn(face, reinterpret_cast<std::uintptr_t>(src.m_pFaces), src.m_numFaces, faces, count);
}

} // namespace

klMeshData::klMeshData()
{
    // Every word starts at 0 or NULL; the defaults that differ follow.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    std::fill(std::begin(m_coreUnitWords), std::end(m_coreUnitWords), -1);
    // The count starts at 1 while m_pSubsets is still NULL, so loops over subsets have to test the
    // pointer first.
    m_numSubsets = 1;
    m_coreWord208 = 1;
    m_coreWord232 = -1;
    m_coreWord280 = 1;
    m_vertexDataUsage = KL_MESH_DATA_DEFAULT_USAGE;
    m_indexDataUsage = KL_MESH_DATA_DEFAULT_USAGE;
    m_useVertexColor = 1;
}

void klMeshData::copy(const klMeshData* src, int flags)
{
    if (src == nullptr || src == this)
        return;
    // Taken before the geometry is copied, since that may free the face array. Kept as an integer,
    // the address can still serve to work out indices afterwards.
    const auto oldFaces = reinterpret_cast<std::uintptr_t>(m_pFaces);
    const int oldNumFaces = m_numFaces;

    const bool geometry = (flags & (KL_MESH_DATA_COPY_ALL | KL_MESH_DATA_COPY_GEOMETRY)) != 0;
    if (geometry) {
        // Has to run before copyGeometry(), which overwrites the counts that are compared here.
        releaseArraysOfChangedCounts(*src);
        copyGeometry(*src);
    }
    // On a full copy the list is made again from the source just below, so dropping it lasts only
    // when KL_MESH_DATA_COPY_ALL is not set.
    if ((flags & (KL_MESH_DATA_COPY_ALL | KL_MESH_DATA_DROP_FACE_ATTRIBUTS)) != 0)
        release(m_pFaceAttributsList);
    if ((flags & KL_MESH_DATA_COPY_ALL) != 0)
        copyEverythingElse(*src);
    else if (geometry)
        rebaseFacePointers(oldFaces, oldNumFaces);
}

void klMeshData::copyGeometry(const klMeshData& src)
{
    m_numVertices = src.m_numVertices;
    // A source without vertices leaves this object's own in place if the counts agreed; otherwise
    // they have already been released.
    if (src.m_pVertices != nullptr) {
        remake(m_pVertices, src.m_pVertices, m_numVertices);
        // Without saved vertices in the source, its current vertices stand in, so the copy gets a
        // saved set whenever it gets vertices.
        remake(m_pSavedVertices, src.m_pSavedVertices != nullptr ? src.m_pSavedVertices : src.m_pVertices,
            m_numVertices);
    }
    m_numFaces = src.m_numFaces;
    if (src.m_pFaces != nullptr)
        remake(m_pFaces, src.m_pFaces, m_numFaces);
    m_vertexDataUsage = src.m_vertexDataUsage;
    m_indexDataUsage = src.m_indexDataUsage;
}

// Relies on copyGeometry() having run: m_numVertices, m_numFaces and m_pFaces must already
// describe the copy, because they size the arrays below and anchor the face pointers.
void klMeshData::copyEverythingElse(const klMeshData& src)
{
    m_numEdges = src.m_numEdges;
    remake(m_pEdges, src.m_pEdges, m_numEdges);
    remake(m_pAbsolutePositions, src.m_pAbsolutePositions, m_numVertices);
    remake(m_pFaceNormals, src.m_pFaceNormals, m_numFaces);
    remake(m_pFaceAttributsList, src.m_pFaceAttributsList, m_numFaces);

    m_numSubsets = src.m_numSubsets;
    // Copying the elements also copies each m_pFirstFace, which still points into the source's
    // faces until the loop below replaces it with the face at the same index here.
    remake(m_pSubsets, src.m_pSubsets, m_numSubsets);
    if (m_pSubsets != nullptr)
        for (int i = 0; i < m_numSubsets; ++i)
            m_pSubsets[i].m_pFirstFace
                = sameFaceIn(src.m_pSubsets[i].m_pFirstFace, src, m_pFaces, m_numFaces);

    m_pDrawFirstFace = sameFaceIn(src.m_pDrawFirstFace, src, m_pFaces, m_numFaces);
    m_drawNumFaces = src.m_drawNumFaces;
    m_drawStartFace = src.m_drawStartFace;

    // The core's buffers belong to the source; the copy gets its own when the core makes them.
    m_coreHandles[0] = 0;
    m_coreHandles[1] = 0;
    m_pCoreBuffer = nullptr;

    std::copy(std::begin(src.m_vertexAttributeStates), std::end(src.m_vertexAttributeStates),
        m_vertexAttributeStates);
    std::copy(std::begin(src.m_coreUnitWords), std::end(src.m_coreUnitWords), m_coreUnitWords);
    std::copy(std::begin(src.m_coreUnitStates), std::end(src.m_coreUnitStates), m_coreUnitStates);
    std::copy(std::begin(src.m_pTextureContexts), std::end(src.m_pTextureContexts), m_pTextureContexts);
    m_coreWord208 = src.m_coreWord208;
    m_coreWord232 = src.m_coreWord232;
    m_coreWord236 = src.m_coreWord236;
    std::copy(std::begin(src.m_coreWords256), std::end(src.m_coreWords256), m_coreWords256);

    m_numTransparentFaces = src.m_numTransparentFaces;
    // Sized by the transparent face count, not by m_numFaces, so that count is assigned first.
    remake(m_pTransparentFaceSortBuffer, src.m_pTransparentFaceSortBuffer, m_numTransparentFaces);
    m_pFirstTransparentFace = sameFaceIn(src.m_pFirstTransparentFace, src, m_pFaces, m_numFaces);
    m_firstTransparentFaceIndex = src.m_firstTransparentFaceIndex;

    m_hasTransparentFaces = src.m_hasTransparentFaces;
    m_hasOpaqueFaces = src.m_hasOpaqueFaces;
    m_useDisplayList = src.m_useDisplayList;
    m_useHardwareBuffers = src.m_useHardwareBuffers;
    m_dot3ViewState = src.m_dot3ViewState;
    m_useVertexColor = src.m_useVertexColor;
}

// Keeps each pointer at its former index in the current face array. A subset that began at face 6
// begins at face 6 again, but gets NULL if only 4 faces are left. If the array was not replaced,
// valid pointers come out unchanged.
void klMeshData::rebaseFacePointers(std::uintptr_t oldFaces, int oldNumFaces)
{
    const auto rebase
        = [&](klMeshFace*& face) { face = sameFaceIn(face, oldFaces, oldNumFaces, m_pFaces, m_numFaces); };
    if (m_pSubsets != nullptr)
        for (int i = 0; i < m_numSubsets; ++i)
            rebase(m_pSubsets[i].m_pFirstFace);
    rebase(m_pDrawFirstFace);
    rebase(m_pFirstTransparentFace);
}

void klMeshData::releaseArraysOfChangedCounts(const klMeshData& src)
{
    // An array kept with a count that is no longer its own would be read past its end.
    if (src.m_numVertices != m_numVertices) {
        // The positions, shadow volume arrays and occlusion terms depend on the vertex count too.
        // A geometry copy does not refill them, so after a change from 8 to 12 vertices they stay
        // NULL.
        release(m_pVertices);
        release(m_pSavedVertices);
        release(m_pAbsolutePositions);
        release(m_pShadowVolumeWeldedPositions);
        release(m_pShadowVolumeVertices);
        // This array is returned through the heap macro rather than release(), so it has to be
        // allocated from that heap and not as a tracked array.
        KL_HEAP_FREE(m_pAmbientOcclusionTerms);
        m_pAmbientOcclusionTerms = nullptr;
    }
    if (src.m_numFaces != m_numFaces) {
        release(m_pFaces);
        release(m_pFaceNormals);
        release(m_pFaceAttributsList);
        release(m_pShadowVolumeWeldedFaces);
        release(m_pShadowVolumeCapFaces);
        release(m_pShadowVolumeFaceEntries);
    }
}

// Leaves the object without arrays but still usable as the target of copy(). m_numSubsets keeps
// its value, so a NULL m_pSubsets is what marks the subsets as gone.
void klMeshData::_releaseArrays()
{
    release(m_pVertices);
    KL_HEAP_FREE(m_pAmbientOcclusionTerms);
    m_pAmbientOcclusionTerms = nullptr;
    release(m_pShadowVolumeWeldedPositions);
    release(m_pShadowVolumeVertices);
    release(m_pShadowVolumeWeldedFaces);
    release(m_pShadowVolumeCapFaces);
    release(m_pShadowVolumeFaceEntries);
    release(m_pSavedVertices);
    release(m_pFaces);
    release(m_pSubsets);
    KL_HEAP_FREE(m_pCoreBuffer);
    m_pCoreBuffer = nullptr;
    release(m_pTransparentFaceSortBuffer);
    release(m_pFaceAttributsList);
    release(m_pEdges);
    release(m_pFaceNormals);
    release(m_pAbsolutePositions);

    m_numVertices = 0;
    m_numFaces = 0;
    m_numEdges = 0;
    m_numTransparentFaces = 0;
    // These two point into the face array freed above and own nothing, so they are only cleared.
    m_pFirstTransparentFace = nullptr;
    m_pDrawFirstFace = nullptr;
    m_drawNumFaces = 0;
    m_hasTransparentFaces = 0;
    m_hasOpaqueFaces = 0;
}
