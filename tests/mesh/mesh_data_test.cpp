/*
 * Pins down how a klMeshData record starts out, is assigned, copied and emptied, and checks the
 * defaults and copies of the subset and picking records. Most tests fill a record through
 * fillSource, act on it, and compare fields with values chosen to differ from the defaults. Array
 * ownership is followed through the shared tracked heap: a test reads the live byte count first,
 * releases its records with _releaseArrays and expects the same count again. Assignment shares
 * arrays while copy duplicates them, which decides which records a test has to release.
 */
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/mesh/kl_mesh_picking.h>
#include <kelvane/mesh/kl_mesh_subset.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Reads a counter shared by the whole heap, so only differences mean anything. Take the first
// reading before a test allocates and the last one after it has released everything.
int liveBytes()
{
    return klLLKMA::getHeapInfo()->currentBytes;
}

klTextureContext* fakeContext(int unit)
{
    // Gives each unit its own non-null address, 0x100 for unit 0 up to 0x800 for unit 7. Nothing
    // lies there: the pointers may be compared but not followed.
    return reinterpret_cast<klTextureContext*>(static_cast<std::uintptr_t>(0x100 * (unit + 1)));
}

// A preprocessed record of 4 vertices and 3 faces: subset 0 holds face 0 (opaque material 7),
// subset 1 faces 1 and 2 (transparent material 8); every array and core word has values of its
// own, so that a copy can be told from a default.
void fillSource(klMeshData& d)
{
    // Expects a record without arrays, since the pointers are overwritten without releasing what
    // they held. The caller gives the arrays back through _releaseArrays.
    d.m_numVertices = 4;
    d.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, 4);
    d.m_pSavedVertices = KL_TRACKED_NEW_ARRAY(klVertex, 4);
    d.m_pAbsolutePositions = KL_TRACKED_NEW_ARRAY(klVector4, 4);
    for (int i = 0; i < 4; ++i) {
        // Three separate number ranges show which array a copied value came from: vertex 2 has x =
        // 3, its saved copy 12 and its absolute position 22.
        d.m_pVertices[i].position.x = 1.0f + i;
        d.m_pSavedVertices[i].position.x = 10.0f + i;
        d.m_pAbsolutePositions[i].x = 20.0f + i;
    }
    d.m_numFaces = 3;
    d.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 3);
    d.m_pFaces[0] = {{0, 1, 2}};
    d.m_pFaces[1] = {{1, 2, 3}};
    d.m_pFaces[2] = {{2, 3, 0}};
    d.m_pFaceNormals = KL_TRACKED_NEW_ARRAY(klVector4, 3);
    d.m_pFaceAttributsList = KL_TRACKED_NEW_ARRAY(klFaceAttributs, 3);
    for (int f = 0; f < 3; ++f) {
        d.m_pFaceNormals[f].y = 1.0f + f;
        d.m_pFaceAttributsList[f].materialId = f == 0 ? 7 : 8;
    }
    d.m_numSubsets = 2;
    d.m_pSubsets = KL_TRACKED_NEW_ARRAY(klMeshSubset, 2);
    // The values are first face, start index, face count, opaque flag and material. The pointer
    // and the start index name the same face and have to agree.
    d.m_pSubsets[0] = {d.m_pFaces, 0, 1, 1, 7};
    d.m_pSubsets[1] = {d.m_pFaces + 1, 1, 2, 0, 8};
    // The draw range covers the same faces as subset 1. Starting at 1 rather than 0 matters: a
    // copy that merely pointed at the beginning of its faces would be noticed.
    d.m_pDrawFirstFace = d.m_pFaces + 1;
    d.m_drawNumFaces = 2;
    d.m_drawStartFace = 1;
    d.m_numTransparentFaces = 2;
    d.m_pTransparentFaceSortBuffer = KL_TRACKED_NEW_ARRAY(klMeshTransparentFaceEntry, 2);
    // Holds the corners of face 2 and a depth. Only this second entry is set, so that a copy has
    // to reach the end of the buffer.
    d.m_pTransparentFaceSortBuffer[1] = {{2, 3, 0}, -5.0f};
    d.m_pFirstTransparentFace = d.m_pFaces + 1;
    d.m_firstTransparentFaceIndex = 1;
    // Three edges for each of the three faces. The last one is marked, again to prove that the
    // whole array is copied.
    d.m_numEdges = 9;
    d.m_pEdges = KL_TRACKED_NEW_ARRAY(klEdge, 9);
    d.m_pEdges[8] = {{2, 3}};

    // The following arrays, the core buffer and the handles are ones a full copy leaves out, so
    // they must be filled here for their absence to mean something.
    d.m_pShadowVolumeWeldedPositions = KL_TRACKED_NEW_ARRAY(klVector4, 4);
    d.m_pShadowVolumeVertices = KL_TRACKED_NEW_ARRAY(klVertex, 8);
    d.m_pShadowVolumeWeldedFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 3);
    d.m_pShadowVolumeCapFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 3);
    d.m_pShadowVolumeFaceEntries = KL_TRACKED_NEW_ARRAY(klMeshShadowFaceEntry, 3);
    d.m_pAmbientOcclusionTerms = static_cast<klVertexAmbientOcclusionTerm*>(KL_HEAP_ALLOC(4 * 20));
    d.m_pCoreBuffer = KL_HEAP_ALLOC(32);
    d.m_coreHandles[0] = 5;
    d.m_coreHandles[1] = 6;

    // Starting from 1 makes the last state 5, which the full copy test looks for.
    for (int i = 0; i < 5; ++i)
        d.m_vertexAttributeStates[i] = 1 + i;
    for (int unit = 0; unit < 8; ++unit) {
        // The offsets 30 and 40 keep the words and states apart from each other and from their
        // defaults of -1 and 0.
        d.m_coreUnitWords[unit] = 30 + unit;
        d.m_coreUnitStates[unit] = 40 + unit;
        d.m_pTextureContexts[unit] = fakeContext(unit);
    }
    d.m_coreWord208 = 11;
    d.m_coreWord232 = 12;
    d.m_coreWord236 = 13;
    d.m_coreWords256[0] = 14;
    d.m_coreWords256[1] = 15;
    d.m_coreWords220[0] = 21;
    d.m_coreWord280 = 24;
    d.m_coreWords284[2] = 27;
    d.m_vertexBufferUpdate = 1;
    d.m_indexBufferUpdate = 1;
    d.m_useDisplayList = 1;
    d.m_hasTransparentFaces = 1;
    d.m_hasOpaqueFaces = 1;
    d.m_vertexDataUsage = 1;
    d.m_indexDataUsage = 2;
    d.m_useHardwareBuffers = 1;
    d.m_dot3ViewState = 1;
    // Zero is the distinctive value here, because a new record starts with vertex colour on.
    d.m_useVertexColor = 0;
}

// Every array of a record, for checks that all of them are gone or all kept.
std::uintptr_t anyArray(const klMeshData& d)
{
    // The draw and transparent face pointers are left out because they lead into the face array
    // and own nothing. Tests check those two separately. A new array in the record has to be added
    // here, or a leftover pointer would go unnoticed.
    const void* arrays[] = {d.m_pVertices, d.m_pFaces, d.m_pShadowVolumeWeldedPositions,
        d.m_pShadowVolumeVertices, d.m_pShadowVolumeWeldedFaces, d.m_pShadowVolumeCapFaces,
        d.m_pShadowVolumeFaceEntries, d.m_pAmbientOcclusionTerms, d.m_pSavedVertices, d.m_pAbsolutePositions,
        d.m_pFaceNormals, d.m_pFaceAttributsList, d.m_pSubsets, d.m_pTransparentFaceSortBuffer,
        d.m_pCoreBuffer, d.m_pEdges};
    std::uintptr_t any = 0;
    // Combining the addresses gives zero only if all pointers are null. A nonzero result says that
    // at least one array is left, not which one or how many.
    for (const void* array : arrays)
        any |= reinterpret_cast<std::uintptr_t>(array);
    return any;
}

bool sameBytes(const klMeshData& a, const klMeshData& b)
{
    // Compares pointers by address, not the arrays behind them, and includes any padding. It
    // therefore suits an expected record made with memcpy, whose padding matches too.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(MeshData, NewRecordHoldsNothingAndTheCoreWordsDefaults)
{
    const klMeshData d;
    EXPECT_EQ(anyArray(d), 0u);
    EXPECT_EQ(d.m_pDrawFirstFace, nullptr);
    EXPECT_EQ(d.m_pFirstTransparentFace, nullptr);
    for (int unit = 0; unit < 8; ++unit) {
        EXPECT_EQ(d.m_pTextureContexts[unit], nullptr);
        EXPECT_EQ(d.m_coreUnitWords[unit], -1);
        EXPECT_EQ(d.m_coreUnitStates[unit], 0);
    }
    // Keeps the scalar defaults in one table, so that a failure prints the field's label. The
    // subset count starts at 1 although there is no subset array, so a count above zero does not
    // prove that the array exists.
    const struct {
        const char* field;
        int value;
        int expected;
    } words[] = {
        {"vertices", d.m_numVertices, 0},
        {"faces", d.m_numFaces, 0},
        {"subsets: one, without an array", d.m_numSubsets, 1},
        {"draw count", d.m_drawNumFaces, 0},
        {"transparent faces", d.m_numTransparentFaces, 0},
        {"first transparent index", d.m_firstTransparentFaceIndex, 0},
        {"core word 208", d.m_coreWord208, 1},
        {"vertex buffer update", d.m_vertexBufferUpdate, 0},
        {"index buffer update", d.m_indexBufferUpdate, 0},
        {"core word 220", d.m_coreWords220[2], 0},
        {"core word 232", d.m_coreWord232, -1},
        {"core word 236", d.m_coreWord236, 0},
        {"display list", d.m_useDisplayList, 0},
        {"core handle", static_cast<int>(d.m_coreHandles[1]), 0},
        {"edges", d.m_numEdges, 0},
        {"has transparent faces", d.m_hasTransparentFaces, 0},
        {"has opaque faces", d.m_hasOpaqueFaces, 0},
        {"core word 280", d.m_coreWord280, 1},
        {"core word 284", d.m_coreWords284[2], 0},
        {"vertex usage", d.m_vertexDataUsage, 3},
        {"index usage", d.m_indexDataUsage, 3},
        {"hardware buffers", d.m_useHardwareBuffers, 0},
        {"DOT3 view", d.m_dot3ViewState, 0},
        {"vertex colour", d.m_useVertexColor, 1},
    };
    for (const auto& [field, value, expected] : words)
        EXPECT_EQ(value, expected) << field;
}

TEST(MeshData, AssignmentSharesTheArrays)
{
    klMeshData source;
    fillSource(source);
    klMeshData shared;
    shared = source;
    EXPECT_EQ(shared.m_pVertices, source.m_pVertices);
    EXPECT_EQ(shared.m_pSubsets, source.m_pSubsets);
    EXPECT_EQ(shared.m_pCoreBuffer, source.m_pCoreBuffer);
    EXPECT_EQ(shared.m_coreWords284[2], 27);
    EXPECT_EQ(shared.m_useVertexColor, 0);
    // Both records now hold the same pointers, so only one of them may release. Releasing shared
    // as well would free each array twice.
    source._releaseArrays();
}

TEST(MeshData, FullCopyIsDeepAndAddressesItsOwnFaces)
{
    const int before = liveBytes();
    klMeshData source;
    fillSource(source);
    klMeshData copy;
    copy.copy(&source, KL_MESH_DATA_COPY_ALL);

    // Copied arrays are the copy's own, with the same contents.
    EXPECT_NE(copy.m_pVertices, source.m_pVertices);
    // Different addresses show that the arrays are separate; their contents are checked only after
    // the source has released its own.
    EXPECT_NE(copy.m_pFaces, source.m_pFaces);
    EXPECT_EQ(copy.m_numVertices, 4);
    EXPECT_EQ(copy.m_numFaces, 3);
    EXPECT_EQ(copy.m_numEdges, 9);
    EXPECT_EQ(copy.m_numSubsets, 2);
    EXPECT_EQ(copy.m_vertexDataUsage, 1);
    EXPECT_EQ(copy.m_indexDataUsage, 2);

    // Destroying the source leaves the copy whole (the sanitizer sees any shared array).
    source._releaseArrays();
    // Read after the source has let go of its arrays. The values follow from fillSource: vertex 3
    // has 1 + 3 = 4, its saved copy 13 and its absolute position 23.
    EXPECT_EQ(copy.m_pVertices[3].position.x, 4.0f);
    EXPECT_EQ(copy.m_pSavedVertices[3].position.x, 13.0f);
    EXPECT_EQ(copy.m_pAbsolutePositions[3].x, 23.0f);
    EXPECT_EQ(copy.m_pFaces[2].index[1], 3u);
    EXPECT_EQ(copy.m_pFaceNormals[2].y, 3.0f);
    EXPECT_EQ(copy.m_pFaceAttributsList[2].materialId, 8);
    EXPECT_EQ(copy.m_pEdges[8].index[1], 3u);
    EXPECT_EQ(copy.m_pTransparentFaceSortBuffer[1].depth, -5.0f);
    EXPECT_EQ(copy.m_pSubsets[1].m_numFaces, 2);
    EXPECT_EQ(copy.m_pSubsets[1].m_opaque, 0);
    EXPECT_EQ(copy.m_pSubsets[1].m_materialId, 8);

    // Face pointers lead into the copy's faces at the source's indices.
    EXPECT_EQ(copy.m_pSubsets[0].m_pFirstFace, copy.m_pFaces);
    // Copying the pointer unchanged would leave it in the source's released faces. It has to be
    // rebuilt as the copy's own array plus the same index, here 1.
    EXPECT_EQ(copy.m_pSubsets[1].m_pFirstFace, copy.m_pFaces + 1);
    EXPECT_EQ(copy.m_pDrawFirstFace, copy.m_pFaces + 1);
    EXPECT_EQ(copy.m_drawNumFaces, 2);
    EXPECT_EQ(copy.m_drawStartFace, 1);
    EXPECT_EQ(copy.m_pFirstTransparentFace, copy.m_pFaces + 1);
    EXPECT_EQ(copy.m_firstTransparentFaceIndex, 1);

    // Words and flags that travel with a copy.
    for (int unit = 0; unit < 8; ++unit) {
        // The texture contexts are compared by address: both records refer to the same contexts,
        // unlike the arrays.
        EXPECT_EQ(copy.m_coreUnitWords[unit], 30 + unit);
        EXPECT_EQ(copy.m_coreUnitStates[unit], 40 + unit);
        EXPECT_EQ(copy.m_pTextureContexts[unit], fakeContext(unit));
    }
    EXPECT_EQ(copy.m_vertexAttributeStates[4], 5);
    EXPECT_EQ(copy.m_coreWord208, 11);
    EXPECT_EQ(copy.m_coreWord232, 12);
    EXPECT_EQ(copy.m_coreWord236, 13);
    EXPECT_EQ(copy.m_coreWords256[1], 15u);
    EXPECT_EQ(copy.m_useDisplayList, 1);
    EXPECT_EQ(copy.m_hasTransparentFaces, 1);
    EXPECT_EQ(copy.m_hasOpaqueFaces, 1);
    EXPECT_EQ(copy.m_useHardwareBuffers, 1);
    EXPECT_EQ(copy.m_dot3ViewState, 1);
    EXPECT_EQ(copy.m_useVertexColor, 0);

    // What a copy leaves out: the core's buffers, the shadow volumes, the occlusion terms, the
    // buffer update flags and the core words at 220 and 280.
    EXPECT_EQ(copy.m_coreHandles[0], 0u);
    // The source had a buffer here, so null shows that it was left with the source. Sharing it
    // would have both records releasing the same block.
    EXPECT_EQ(copy.m_pCoreBuffer, nullptr);
    EXPECT_EQ(copy.m_pShadowVolumeWeldedPositions, nullptr);
    EXPECT_EQ(copy.m_pShadowVolumeVertices, nullptr);
    EXPECT_EQ(copy.m_pShadowVolumeFaceEntries, nullptr);
    EXPECT_EQ(copy.m_pAmbientOcclusionTerms, nullptr);
    // Zero is the default, while the source has 1. The core words below likewise keep their
    // starting values instead of the source's 21, 24 and 27.
    EXPECT_EQ(copy.m_vertexBufferUpdate, 0);
    EXPECT_EQ(copy.m_indexBufferUpdate, 0);
    EXPECT_EQ(copy.m_coreWords220[0], 0);
    EXPECT_EQ(copy.m_coreWord280, 1);
    EXPECT_EQ(copy.m_coreWords284[2], 0);

    copy._releaseArrays();
    // The reading was taken before either record was filled, so equality covers the arrays of
    // both. The bad free count shows that no block was given back twice.
    EXPECT_EQ(liveBytes(), before);
    EXPECT_EQ(klLLKMA::getHeapInfo()->numBadFrees, 0);
}

TEST(MeshData, SavedVerticesComeFromTheSourceVerticesWhenItHasNone)
{
    klMeshData source;
    fillSource(source);
    KL_TRACKED_DELETE_ARRAY(source.m_pSavedVertices);
    // The pointer has to be cleared after the delete, both to say that there are no saved vertices
    // and to keep _releaseArrays from freeing them again.
    source.m_pSavedVertices = nullptr;
    klMeshData copy;
    copy.copy(&source, KL_MESH_DATA_COPY_GEOMETRY);
    ASSERT_NE(copy.m_pSavedVertices, nullptr);
    // The value 3 comes from the source's vertex 2, which has 1 + 2. The saved vertices deleted
    // above would have given 12.
    EXPECT_EQ(copy.m_pSavedVertices[2].position.x, 3.0f);
    source._releaseArrays();
    copy._releaseArrays();
}

TEST(MeshData, GeometryCopyKeepsAttributesSubsetsAndFlags)
{
    const int before = liveBytes();
    klMeshData source;
    fillSource(source);
    klMeshData target;
    fillSource(target);
    // From here on the target differs from the source in one value per group, so that each check
    // below can tell which side a value came from.
    target.m_pFaces[1] = {{3, 3, 3}};
    target.m_pFaceAttributsList[0].materialId = 99;
    target.m_pSubsets[1].m_materialId = 98;
    target.m_hasTransparentFaces = 0;
    // The addresses are remembered because equal contents alone would not show whether the arrays
    // were kept or rebuilt.
    const klFaceAttributs* attributes = target.m_pFaceAttributsList;
    const klMeshSubset* subsets = target.m_pSubsets;

    target.copy(&source, KL_MESH_DATA_COPY_GEOMETRY);

    EXPECT_EQ(target.m_pFaces[1].index[0], 1u) << "faces come from the source";
    EXPECT_EQ(target.m_pVertices[0].position.x, 1.0f);
    EXPECT_EQ(target.m_pSavedVertices[0].position.x, 10.0f);
    // Attributes stay because the target already had three faces, the same number as the source.
    // With another count they would be released, as the next test shows.
    EXPECT_EQ(target.m_pFaceAttributsList, attributes);
    EXPECT_EQ(target.m_pFaceAttributsList[0].materialId, 99);
    EXPECT_EQ(target.m_pSubsets, subsets);
    EXPECT_EQ(target.m_pSubsets[1].m_materialId, 98);
    EXPECT_EQ(target.m_hasTransparentFaces, 0);
    // The kept subsets, draw range and transparent start follow the new face array.
    EXPECT_EQ(target.m_pSubsets[1].m_pFirstFace, target.m_pFaces + 1);
    // The pointer moves to the target's present face array and keeps its index, 1.
    EXPECT_EQ(target.m_pDrawFirstFace, target.m_pFaces + 1);
    EXPECT_EQ(target.m_pFirstTransparentFace, target.m_pFaces + 1);

    source._releaseArrays();
    target._releaseArrays();
    EXPECT_EQ(liveBytes(), before);
}

TEST(MeshData, ArraysThatNoLongerFitTheirCountAreReleased)
{
    const int before = liveBytes();
    klMeshData source;
    fillSource(source);
    // A target of 2 vertices and 1 face with arrays of those sizes.
    klMeshData target;
    // Counts and arrays are set by hand to sizes that differ from the source's 4 vertices and 3
    // faces, which is what makes the kept arrays unfit after the copy.
    target.m_numVertices = 2;
    target.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, 2);
    target.m_pAbsolutePositions = KL_TRACKED_NEW_ARRAY(klVector4, 2);
    target.m_pAmbientOcclusionTerms = static_cast<klVertexAmbientOcclusionTerm*>(KL_HEAP_ALLOC(2 * 20));
    target.m_numFaces = 1;
    target.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 1);
    target.m_pFaceAttributsList = KL_TRACKED_NEW_ARRAY(klFaceAttributs, 1);
    target.m_pShadowVolumeCapFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 1);
    target.m_numSubsets = 1;
    target.m_pSubsets = KL_TRACKED_NEW_ARRAY(klMeshSubset, 1);
    // The subset starts at index 1, one past the single face, with an empty range. Forming that
    // pointer is allowed as long as it is not read, and after the copy index 1 is a real face.
    target.m_pSubsets[0] = {target.m_pFaces + 1, 1, 0, 1, 5};

    target.copy(&source, KL_MESH_DATA_COPY_GEOMETRY);
    EXPECT_EQ(target.m_numVertices, 4);
    EXPECT_EQ(target.m_numFaces, 3);
    // The source does have absolute positions, face attributes and cap faces, yet a geometry copy
    // does not bring them over. Arrays sized for the old counts go and nothing takes their place.
    EXPECT_EQ(target.m_pAbsolutePositions, nullptr);
    EXPECT_EQ(target.m_pAmbientOcclusionTerms, nullptr);
    EXPECT_EQ(target.m_pFaceAttributsList, nullptr);
    EXPECT_EQ(target.m_pShadowVolumeCapFaces, nullptr);
    // The subset keeps its range, now over the new faces.
    EXPECT_EQ(target.m_pSubsets[0].m_pFirstFace, target.m_pFaces + 1);
    // The material shows that this is the old subset with a new face pointer, not one taken from
    // the source.
    EXPECT_EQ(target.m_pSubsets[0].m_materialId, 5);

    // A source with fewer faces than a kept face pointer's index leaves that pointer NULL.
    klMeshData small;
    small.m_numFaces = 0;
    target.copy(&small, KL_MESH_DATA_COPY_GEOMETRY);
    EXPECT_EQ(target.m_numVertices, 0);
    EXPECT_EQ(target.m_pVertices, nullptr);
    EXPECT_EQ(target.m_pFaces, nullptr);
    // Index 1 does not exist among zero faces, so the pointer becomes null instead of leading
    // outside the array. The subset array itself remains.
    EXPECT_EQ(target.m_pSubsets[0].m_pFirstFace, nullptr);

    source._releaseArrays();
    target._releaseArrays();
    EXPECT_EQ(liveBytes(), before);
}

TEST(MeshData, FullCopyMirrorsArraysTheSourceLacks)
{
    const int before = liveBytes();
    klMeshData target;
    fillSource(target);
    // A source with the same counts but only vertices and faces.
    klMeshData source;
    // The same counts as the target keep the size rule out of this test: whatever disappears below
    // does so because the source lacks it.
    source.m_numVertices = 4;
    source.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, 4);
    source.m_numFaces = 3;
    source.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 3);
    // The core's buffer is forgotten, not released: it is still the core's to give back.
    void* coreBuffer = target.m_pCoreBuffer;

    target.copy(&source, KL_MESH_DATA_COPY_ALL);
    // The copy clears the pointer without releasing the block, which is why the address was saved
    // beforehand.
    EXPECT_EQ(target.m_pCoreBuffer, nullptr);
    // Freed by hand, since the target no longer knows the buffer and the byte count at the end
    // would otherwise not balance.
    KL_HEAP_FREE(coreBuffer);
    EXPECT_EQ(target.m_pEdges, nullptr);
    EXPECT_EQ(target.m_numEdges, 0);
    EXPECT_EQ(target.m_pAbsolutePositions, nullptr);
    EXPECT_EQ(target.m_pFaceNormals, nullptr);
    EXPECT_EQ(target.m_pFaceAttributsList, nullptr);
    EXPECT_EQ(target.m_pSubsets, nullptr);
    // Taken from the source, whose record still has the starting count of 1 and no subset array.
    EXPECT_EQ(target.m_numSubsets, 1);
    EXPECT_EQ(target.m_pTransparentFaceSortBuffer, nullptr);
    EXPECT_EQ(target.m_pDrawFirstFace, nullptr);
    EXPECT_EQ(target.m_pFirstTransparentFace, nullptr);
    // Kept, as counts did not change: the shadow volumes and occlusion terms.
    EXPECT_NE(target.m_pShadowVolumeWeldedPositions, nullptr);
    // A full copy does not carry these arrays, so the target's own remain as long as their sizes
    // still fit.
    EXPECT_NE(target.m_pAmbientOcclusionTerms, nullptr);

    source._releaseArrays();
    target._releaseArrays();
    EXPECT_EQ(liveBytes(), before);
}

TEST(MeshData, DroppingTheFaceAttributesChangesNothingElse)
{
    const int before = liveBytes();
    klMeshData source;
    klMeshData target;
    fillSource(target);
    klMeshData expected;
    // Takes over every byte, pointers included, so expected refers to the target's arrays without
    // owning them and must not release them. The cast to void* marks the raw copy of a class
    // object as intended.
    std::memcpy(static_cast<void*>(&expected), &target, sizeof target);
    expected.m_pFaceAttributsList = nullptr;
    const int filled = liveBytes();

    // The source is empty, and with this flag alone none of that emptiness may reach the target:
    // its counts and other arrays have to stay.
    target.copy(&source, KL_MESH_DATA_DROP_FACE_ATTRIBUTS);
    EXPECT_TRUE(sameBytes(target, expected));
    // Exactly the three attribute entries are given back, so the array is released and not just
    // forgotten.
    EXPECT_EQ(liveBytes(), filled - 3 * static_cast<int>(sizeof(klFaceAttributs)));

    target._releaseArrays();
    EXPECT_EQ(liveBytes(), before);
}

TEST(MeshData, CopyFromNothingOrFromItselfChangesNothing)
{
    klMeshData target;
    fillSource(target);
    klMeshData expected;
    std::memcpy(static_cast<void*>(&expected), &target, sizeof target);
    target.copy(nullptr, KL_MESH_DATA_COPY_ALL);
    // With the record as its own source even the drop flag has no effect, so the attributes
    // survive. The byte comparison also shows that no array was reallocated at another address.
    target.copy(&target, KL_MESH_DATA_COPY_ALL | KL_MESH_DATA_DROP_FACE_ATTRIBUTS);
    EXPECT_TRUE(sameBytes(target, expected));
    target._releaseArrays();
}

TEST(MeshData, ReleasingTheArraysGivesBackEveryByteAndEmptiesTheRecord)
{
    // Copies the counters instead of keeping the pointer, so that later allocations cannot change
    // the starting values.
    const klKMA_HeapInfo start = *klLLKMA::getHeapInfo();
    klMeshData d;
    fillSource(d);
    // Makes sure that the filled record does occupy heap memory; otherwise the equal byte counts
    // below would prove nothing.
    EXPECT_GT(liveBytes(), start.currentBytes);
    d._releaseArrays();

    const klKMA_HeapInfo end = *klLLKMA::getHeapInfo();
    EXPECT_EQ(end.currentBytes, start.currentBytes);
    // Compares the growth of both counters, so blocks allocated before this test do not matter.
    // Each allocation made since the start has been matched by a free.
    EXPECT_EQ(end.numAllocs - start.numAllocs, end.numFrees - start.numFrees);
    EXPECT_EQ(end.numBadFrees, start.numBadFrees);
    EXPECT_EQ(anyArray(d), 0u);
    // Checked on their own because anyArray does not cover them; left alone they would point into
    // the released faces.
    EXPECT_EQ(d.m_pDrawFirstFace, nullptr);
    EXPECT_EQ(d.m_pFirstTransparentFace, nullptr);
    EXPECT_EQ(d.m_numVertices + d.m_numFaces + d.m_numEdges + d.m_numTransparentFaces + d.m_drawNumFaces, 0);
    EXPECT_EQ(d.m_hasTransparentFaces + d.m_hasOpaqueFaces, 0);
    // The subset count stays at 2 though the array is gone, so code that reads subsets after a
    // release has to check the pointer and not the count.
    EXPECT_EQ(d.m_numSubsets, 2) << "settings stay";
    EXPECT_EQ(d.m_useDisplayList, 1);
}

TEST(MeshRecords, SubsetAndPickingDefaultsAndCopies)
{
    const klMeshSubset subset;
    EXPECT_EQ(subset.m_pFirstFace, nullptr);
    EXPECT_EQ(subset.m_startFace, 0);
    EXPECT_EQ(subset.m_numFaces, 0);
    EXPECT_EQ(subset.m_opaque, 1);
    // Material -1 and, for picking, face -1 mean that nothing is assigned yet, since 0 is a valid
    // index.
    EXPECT_EQ(subset.m_materialId, -1);

    klMeshPicking picking;
    EXPECT_EQ(picking.m_rayOrigin.w, 1.0f);
    EXPECT_EQ(picking.m_rayDirection.x, 0.0f);
    EXPECT_EQ(picking.m_hitPoint.w, 1.0f);
    EXPECT_EQ(picking.m_faceIndex, -1);
    EXPECT_EQ(picking.m_pPickedObject, nullptr);

    picking.m_rayDirection.set(0.0f, 0.0f, -1.0f, 1.0f);
    picking.m_distance = 2.5f;
    picking.m_hitPoint.set(1.0f, 2.0f, 3.0f, 1.0f);
    picking.m_faceIndex = 7;
    // An invented address that only has to be recognised after copying. The record refers to the
    // object without reading it here.
    picking.m_pPickedObject = reinterpret_cast<klObject*>(static_cast<std::uintptr_t>(0x40));
    klMeshPicking copy(picking);
    klMeshPicking assigned;
    assigned = picking;
    // Runs the same checks on the copy constructor and on assignment, so that a field handled by
    // just one of them is noticed.
    for (const klMeshPicking* p : {&copy, &assigned}) {
        EXPECT_EQ(p->m_rayDirection.z, -1.0f);
        EXPECT_EQ(p->m_distance, 2.5f);
        EXPECT_EQ(p->m_hitPoint.y, 2.0f);
        EXPECT_EQ(p->m_faceIndex, 7);
        EXPECT_EQ(p->m_pPickedObject, picking.m_pPickedObject);
    }
}

} // namespace
