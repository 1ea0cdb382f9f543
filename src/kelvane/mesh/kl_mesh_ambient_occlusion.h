#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

#include <atomic>

class klLinkedList;
class klMatrix4;
class klMesh;
class klTriangleBVH;

/// The most worker threads one ambient-occlusion computation starts; asking for more gives this.
inline constexpr int KL_AMBIENT_OCCLUSION_MAX_THREADS = 64;

/// One vertex's ambient-occlusion term, as the mesh data keeps it (one per vertex, in a
/// zero-filled block of the tracked heap). The bent normal is the mean direction in which the
/// surface around the vertex sees open space: unit length, or zero when no direction was found.
/// Its w is 1.0 after ray casting and the accessibility after an occlusion map was read. The
/// accessibility is the fraction of the hemisphere above the surface that nothing blocks, from
/// 0.0 to 1.0 (1.0 wholly open).
struct klVertexAmbientOcclusionTerm {
    klVector4 m_bentNormal;
    float m_occlusion;
};
static_assert(sizeof(klVertexAmbientOcclusionTerm) == 20, "a term is five floats");

/// Progress of an ambient-occlusion computation, owned by the caller and shared by the worker
/// threads: any thread may read it while they run.
struct klMeshProgressBarData {
    std::atomic<int> m_processedFaces {0}; ///< plus 1 for each face computed
    std::atomic<int> m_meshIndex {0}; ///< plus 1 for each mesh finished
};

/// What one worker thread of `klMesh::initAmbientOcclusionTerm` computes: faces `m_startFace`
/// to `m_endFace` (inclusive; faces at or beyond the face count, or a start after the end, are
/// none) of `m_pMesh`, writing their entries of the two per-face arrays and nothing else but
/// this record and the progress counter. Every pointer is borrowed from the computation, which
/// joins the worker before anything goes.
struct klAmbientOcclusionThreadData {
    int m_startFace = 0;
    int m_endFace = -1;
    klMesh* m_pMesh = nullptr;
    const klMatrix4* m_pPositionMatrix = nullptr; ///< the mesh's absolute transformation
    const klMatrix4* m_pNormalMatrix = nullptr; ///< inverse transpose of its linear part
    klMeshProgressBarData* m_pProgress = nullptr; ///< NULL: no progress kept
    klVector4* m_pFaceBentNormals = nullptr; ///< one accumulator per face of the mesh
    int* m_pFaceUnoccludedRays = nullptr; ///< one count per face of the mesh
    int m_numRays = 0;
    klLinkedList* m_pOccluders = nullptr; ///< of `klMesh`; NULL for none
    int m_done = 0; ///< 1 once the worker has ended its range
    int m_dotCounter = 0; ///< the worker's own progress dots
    /// Every triangle that blocks a ray, in world space, the mesh's own tagged with their face
    /// index. NULL: the worker builds its own from the mesh, the matrix and the occluders.
    const klTriangleBVH* m_pBlockers = nullptr;
    /// The worker seeds its thread's random generator with this before its first ray.
    unsigned int m_randomSeed = 1;
};
