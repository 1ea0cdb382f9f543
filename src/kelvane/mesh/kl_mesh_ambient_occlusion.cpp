/*
 * Estimates how open the surroundings of each vertex are by casting random rays from the centres
 * of the mesh's faces. The blocking triangles of the mesh and its occluders are first gathered in
 * world space into one hierarchy, which is built before any ray is cast and then only read. Face
 * ranges are computed on worker threads or on the calling thread, each range writing its own
 * entries of two shared per-face arrays, so no lock is needed. Once all ranges are finished, the
 * face results are averaged per vertex and copied into the vertices for drawing.
 */
#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/kernel/kl_heap_array.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/math/kl_math.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_ambient_occlusion.h>
#include <kelvane/mesh/kl_triangle_bvh.h>
#include <kelvane/platform/kl_platform.h>
#include <kelvane/platform/kl_random.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Occluder triangles carry this tag, which no face index of the mesh shares.
constexpr int kOccluderTag = -1;
// A progress dot goes out once this many faces have been counted since the last.
constexpr int kFacesPerDot = 20;

// The linear part of a transform, for directions: w = 0, so the translation does not apply.
klVector4 turn(const klMatrix4& m, const klVector4& v)
{
    // The matrix is stored column by column: elements 0 to 2 are the image of the x axis, and 12
    // to 14, the translation, are left out.
    return {m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z, m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z,
        m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z, 0.0f};
}

// The inverse transpose of the linear part of `toWorld`, which takes normals to world space.
klMatrix4 normalMatrixOf(const klMatrix4& toWorld)
{
    klMatrix4 m = toWorld;
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    m.m[3] = m.m[7] = m.m[11] = 0.0f;
    m.m[15] = 1.0f;
    // With the translation and the projective elements cleared, the inverse concerns the linear
    // part alone. Stretching x by 2 turns the tangent (1, -1, 0) into (2, -1, 0); the normal (1,
    // 1, 0) becomes (0.5, 1, 0), which is still perpendicular to it. The plain matrix would give
    // (2, 1, 0), which is not.
    m.inverse();
    m.transpose();
    return m;
}

// A direction in the hemisphere about `n`, drawn from the calling thread's generator; a draw
// below the surface is drawn again, so that every ray counts.
klVector4 drawDirection(const klVector4& n)
{
    for (;;) {
        klVector4 d(klFloatRandomNumber(-1.0f, 1.0f), klFloatRandomNumber(-1.0f, 1.0f),
            klFloatRandomNumber(-1.0f, 1.0f), 0.0f);
        d.normalize();
        // Only a draw known to be below is redrawn: a normal without direction takes any.
        if (!(d.dot(n) < 0.0f))
            return d;
    }
}

void countProgress(klMeshProgressBarData* progress, int* dotCounter)
{
    if (progress == nullptr)
        return;
    // The counter is a bare tally that publishes no other data, so relaxed order is enough.
    progress->m_processedFaces.fetch_add(1, std::memory_order_relaxed);
    // The test comes before the increment, so a counter starting at 0 prints its first dot on call
    // 21 and the next on call 41. Each range has its own dot counter, which therefore needs no
    // atomic.
    if (*dotCounter == kFacesPerDot) {
        std::fputs(".", stdout);
        *dotCounter = 0;
    }
    ++*dotCounter;
}

void* workerEntry(void* data)
{
    klMesh::_ambientOcclusionRayCastingThreadProc(static_cast<klAmbientOcclusionThreadData*>(data));
    return nullptr;
}

// Thirty bits from the calling thread's 15-bit generator.
unsigned int drawSeed()
{
    // One draw fills bits 15 to 29 and the other bits 0 to 14: a high draw of 1 and a low draw of
    // 2 give 32770.
    return (static_cast<unsigned int>(klRand()) << 15) | static_cast<unsigned int>(klRand());
}

} // namespace

// The pointer leads into the mesh's own array, so it lasts no longer than that array. NULL also
// stands for a mesh without stored normals, which computeOcclusionRange answers by deriving the
// normal from the corners.
klVector4* klMesh::getFaceNormal(int face) const
{
    if (m_pMeshData == nullptr || m_pMeshData->m_pFaceNormals == nullptr || face < 0
        || face >= m_pMeshData->m_numFaces)
        return nullptr;
    return &m_pMeshData->m_pFaceNormals[face];
}

void klMesh::getFaceCenterPosition(int face, klVector4* out) const
{
    if (out == nullptr)
        return;
    // Written before the checks, so a face that cannot be used still leaves a defined point, the
    // origin.
    out->set(0.0f, 0.0f, 0.0f, 1.0f);
    if (m_pMeshData == nullptr || m_pMeshData->m_pFaces == nullptr || face < 0
        || face >= m_pMeshData->m_numFaces || _isFaceInRange(m_pMeshData->m_pFaces[face]) != 1)
        return;
    const klMeshFace& f = m_pMeshData->m_pFaces[face];
    const klVertex* v = m_pMeshData->m_pVertices;
    klVector4 sum = v[f.index[0]].position;
    sum += v[f.index[1]].position;
    sum += v[f.index[2]].position;
    out->set(sum.x / 3.0f, sum.y / 3.0f, sum.z / 3.0f, 1.0f);
}

void klMesh::_processAmbientOcclusionRayCasting(
    klMesh* occluder, const klVector4* origin, const klVector4* dir, int* hits)
{
    if (occluder == nullptr || origin == nullptr || dir == nullptr || hits == nullptr
        || occluder->m_pMeshData == nullptr || occluder->m_pMeshData->m_pFaces == nullptr)
        return;
    const klMatrix4& toWorld = *occluder->getTripod()->getAbsoluteTransform();
    const klMeshData& data = *occluder->m_pMeshData;
    for (int j = 0; j < data.m_numFaces; ++j) {
        const klMeshFace& face = data.m_pFaces[j];
        if (occluder->_isFaceInRange(face) != 1)
            continue;
        const klVector4 a = toWorld * data.m_pVertices[face.index[0]].position;
        const klVector4 b = toWorld * data.m_pVertices[face.index[1]].position;
        const klVector4 c = toWorld * data.m_pVertices[face.index[2]].position;
        float t = 0.0f;
        // A hit at or behind the origin does not count. The first one in front ends the walk, so
        // an occluder adds at most 1 to the count, however many of its triangles the ray crosses.
        if (klMathTools::doesRayIntersectTriangle(origin, dir, &a, &b, &c, &t) == 1 && t > 0.0f) {
            ++*hits;
            return;
        }
    }
}

// This mesh's faces as blockers: tagged with their index, so that a face's rays can pass its
// own triangle, or as an occluder's, which block every ray.
void klMesh::addBlockers(klTriangleBVH& blockers, const klMatrix4& toWorld, bool asOccluder) const
{
    if (m_pMeshData == nullptr || m_pMeshData->m_pFaces == nullptr)
        return;
    const klMeshData& data = *m_pMeshData;
    for (int f = 0; f < data.m_numFaces; ++f) {
        const klMeshFace& face = data.m_pFaces[f];
        if (_isFaceInRange(face) != 1)
            continue;
        // The tag is the index in the full face array, not the number of triangles added so far;
        // skipped faces leave gaps. It has to equal the index that computeOcclusionRange hands to
        // anyHit.
        blockers.addTriangle(toWorld * data.m_pVertices[face.index[0]].position,
            toWorld * data.m_pVertices[face.index[1]].position,
            toWorld * data.m_pVertices[face.index[2]].position, asOccluder ? kOccluderTag : f);
    }
}

void klMesh::computeOcclusionRange(klAmbientOcclusionThreadData& job, int* dotCounter)
{
    klMesh& mesh = *job.m_pMesh;
    const klMeshData& data = *mesh.m_pMeshData;
    const klMatrix4& toWorld = *job.m_pPositionMatrix;
    const klMatrix4& toWorldNormal = *job.m_pNormalMatrix;
    const klTriangleBVH& blockers = *job.m_pBlockers;
    // Ranges are cut to the faces that exist. With 5 faces split in twos among 4 workers, the
    // third range, 4 to 5, is cut to face 4, and the fourth, 6 to 7, is empty.
    const int last = std::min(job.m_endFace, data.m_numFaces - 1);
    for (int f = std::max(job.m_startFace, 0); f <= last; ++f) {
        klVector4& bent = job.m_pFaceBentNormals[f];
        int& unoccluded = job.m_pFaceUnoccludedRays[f];
        // Cleared before the range check, so a face with a bad index leaves zeros rather than
        // whatever the caller's arrays held.
        bent.set(0.0f, 0.0f, 0.0f, 0.0f);
        unoccluded = 0;
        const klMeshFace& face = data.m_pFaces[f];
        if (mesh._isFaceInRange(face) == 1) {
            klVector4 centre;
            mesh.getFaceCenterPosition(f, &centre);
            // The origin lies on the face's own triangle, which is why the face index goes along
            // with every ray query below.
            const klVector4 origin = toWorld * centre;
            klVector4 normal;
            if (const klVector4* n = mesh.getFaceNormal(f)) {
                // A stored normal is in the mesh's space and needs the normal matrix; the cross
                // product in the other branch is made from world-space corners and needs none.
                // Neither is normalised, since drawDirection looks only at the sign of the dot
                // product.
                normal = turn(toWorldNormal, *n);
            } else {
                const klVector4 a = toWorld * data.m_pVertices[face.index[0]].position;
                const klVector4 b = toWorld * data.m_pVertices[face.index[1]].position;
                const klVector4 c = toWorld * data.m_pVertices[face.index[2]].position;
                normal = (b - a).cross(c - a);
            }
            for (int r = 0; r < job.m_numRays; ++r) {
                const klVector4 d = drawDirection(normal);
                if (blockers.anyHit(origin, d, f))
                    continue;
                // Only unblocked directions are summed, so the result leans away from whatever
                // blocks the face.
                bent += d;
                ++unoccluded;
            }
            bent.normalize();
        }
        // Skipped faces are counted too, so the progress total reaches the number of faces.
        countProgress(job.m_pProgress, dotCounter);
    }
}

std::uint32_t klMesh::_ambientOcclusionRayCastingThreadProc(klAmbientOcclusionThreadData* data)
{
    if (data == nullptr)
        return 0;
    std::printf("\nSTART Ray casting - start face=%d - end face=%d\n", data->m_startFace, data->m_endFace);
    // The generator belongs to the thread, so the seed has to be set here, on the thread that
    // casts the rays, and not where the record is filled.
    klSRand(data->m_randomSeed);
    klTriangleBVH own;
    if (data->m_pBlockers == nullptr && data->m_pMesh != nullptr && data->m_pPositionMatrix != nullptr) {
        // A record made by hand: the placements as last built, read only, since other workers
        // may read them at the same time.
        data->m_pMesh->addBlockers(own, *data->m_pPositionMatrix, false);
        for (klMesh* occluder : klListItems<klMesh>(data->m_pOccluders))
            if (occluder != nullptr && occluder != data->m_pMesh)
                occluder->addBlockers(own, *occluder->getTripod()->getAbsoluteTransformationMatrix(), true);
        own.build();
        data->m_pBlockers = &own;
    }
    // The hierarchy needs no test of its own: with a mesh and a position matrix present, the block
    // above has supplied one if the record had none.
    if (data->m_pMesh != nullptr && data->m_pMesh->m_pMeshData != nullptr
        && data->m_pPositionMatrix != nullptr && data->m_pNormalMatrix != nullptr
        && data->m_pFaceBentNormals != nullptr && data->m_pFaceUnoccludedRays != nullptr)
        computeOcclusionRange(*data, &data->m_dotCounter);
    // The local hierarchy ends with this call, so the record must not keep pointing to it.
    if (data->m_pBlockers == &own)
        data->m_pBlockers = nullptr;
    // Set even when the record was incomplete and nothing was computed. It is a plain int, so
    // another thread may rely on it only after joining this one.
    data->m_done = 1;
    std::printf("\nEND Ray casting - start face=%d - end face=%d\n", data->m_startFace, data->m_endFace);
    return 0;
}

void klMesh::runOcclusionWorkers(std::vector<klAmbientOcclusionThreadData>& jobs, int numThreads)
{
    const int faces = m_pMeshData->m_numFaces;
    // Rounded up, so that the ranges together cover every face: 100 faces on 8 threads give 13
    // each, and the last range, 91 to 103, is cut to 99 by the worker.
    const int perThread = (faces + numThreads - 1) / numThreads;
    // Copied out first, because assign replaces the very element that serves as the pattern. From
    // here on the vector must not change size: the threads hold pointers to its records.
    const klAmbientOcclusionThreadData common = jobs.front();
    jobs.assign(static_cast<std::size_t>(numThreads), common);
    std::vector<klPlatform::klThreadHandle> threads(static_cast<std::size_t>(numThreads), 0);
    for (int i = 0; i < numThreads; ++i) {
        klAmbientOcclusionThreadData& job = jobs[static_cast<std::size_t>(i)];
        job.m_startFace = i * perThread;
        job.m_endFace = i * perThread + perThread - 1;
        // All seeds are drawn in this loop, before any refused range runs on the calling thread.
        // That run reseeds this thread's generator, which would change the seeds still to be
        // drawn.
        job.m_randomSeed = drawSeed();
        threads[static_cast<std::size_t>(i)] = klPlatform::threadCreate(&workerEntry, &job);
    }
    std::fputs("\nWaiting for threads...", stdout);
    // A range whose thread the system refused is computed here, so that no face is left out.
    for (int i = 0; i < numThreads; ++i)
        if (threads[static_cast<std::size_t>(i)] == 0)
            _ambientOcclusionRayCastingThreadProc(&jobs[static_cast<std::size_t>(i)]);
    // The records, the face arrays, the matrices and the hierarchy belong to the callers' stack
    // frames, so no thread may outlive this call.
    klPlatform::threadJoinAll(threads.data(), numThreads);
}

void klMesh::initAmbientOcclusionTerm(
    int numRays, int numThreads, klLinkedList* occluders, klMeshProgressBarData* progress)
{
    if (m_pMeshData == nullptr)
        return;
    klMeshData& data = *m_pMeshData;
    // The old terms go first, so each early return below leaves the mesh without terms rather than
    // with outdated ones.
    KL_HEAP_FREE(data.m_pAmbientOcclusionTerms);
    data.m_pAmbientOcclusionTerms = nullptr;
    if (data.m_pVertices == nullptr || data.m_numVertices < 1)
        return;
    data.m_pAmbientOcclusionTerms = klHeapAllocArray<klVertexAmbientOcclusionTerm>(data.m_numVertices);
    if (data.m_pAmbientOcclusionTerms == nullptr)
        return;
    const int faces = data.m_pFaces != nullptr ? std::max(data.m_numFaces, 0) : 0;
    std::vector<klVector4> bentNormals(static_cast<std::size_t>(faces), klVector4(0.0f, 0.0f, 0.0f, 0.0f));
    std::vector<int> unoccludedRays(static_cast<std::size_t>(faces), 0);

    // Every placement is read here, on the calling thread, before any worker starts.
    const klMatrix4 toWorld = *getTripod()->getAbsoluteTransform();
    const klMatrix4 toWorldNormal = normalMatrixOf(toWorld);
    klTriangleBVH blockers;
    // The mesh goes in under its face indices and is skipped in the occluder list. Added again
    // with the occluder tag, a face's own triangle could block the rays that start on it.
    addBlockers(blockers, toWorld, false);
    for (klMesh* occluder : klListItems<klMesh>(occluders))
        if (occluder != nullptr && occluder != this)
            occluder->addBlockers(blockers, *occluder->getTripod()->getAbsoluteTransform(), true);
    blockers.build();

    klAmbientOcclusionThreadData job;
    job.m_startFace = 0;
    job.m_endFace = faces - 1;
    job.m_pMesh = this;
    job.m_pPositionMatrix = &toWorld;
    job.m_pNormalMatrix = &toWorldNormal;
    job.m_pProgress = progress;
    job.m_pFaceBentNormals = bentNormals.data();
    job.m_pFaceUnoccludedRays = unoccludedRays.data();
    job.m_numRays = numRays;
    job.m_pOccluders = occluders;
    job.m_pBlockers = &blockers;
    // A request for 1, 0 or fewer threads takes the path on the calling thread below. That path
    // uses the generator as it stands and leaves the record's seed unused.
    const int threads = std::min(numThreads, KL_AMBIENT_OCCLUSION_MAX_THREADS);
    if (faces > 0 && threads > 1) {
        std::vector<klAmbientOcclusionThreadData> jobs {job};
        runOcclusionWorkers(jobs, threads);
    } else if (faces > 0) {
        int dotCounter = 0;
        computeOcclusionRange(job, &dotCounter);
    }

    // Also run for a mesh without faces, whose vertices all become fully open.
    applyOcclusionToVertices(bentNormals, unoccludedRays, numRays);
    if (progress != nullptr) {
        // fetch_add returns the value before the addition, so the first mesh finished is printed
        // as 1.
        const int index = progress->m_meshIndex.fetch_add(1) + 1;
        std::printf("\nMesh [%s] done - Mesh index = %d\n", getName(), index);
    }
}

void klMesh::applyOcclusionToVertices(
    const std::vector<klVector4>& bentNormals, const std::vector<int>& unoccludedRays, int numRays)
{
    klMeshData& data = *m_pMeshData;
    const int vertices = data.m_numVertices;
    const int faces = static_cast<int>(bentNormals.size());
    // The faces of each vertex, gathered once: `first[v]` to `first[v + 1]` of `users`. A face
    // naming a vertex twice counts once for it.
    std::vector<int> first(static_cast<std::size_t>(vertices) + 1, 0);
    // Counting and filling share this walk, so they cannot disagree about which uses exist.
    const auto forEachUse = [&](auto&& use) {
        for (int f = 0; f < faces; ++f) {
            const klMeshFace& face = data.m_pFaces[f];
            if (_isFaceInRange(face) != 1)
                continue;
            const std::uint32_t* i = face.index;
            use(f, i[0]);
            if (i[1] != i[0])
                use(f, i[1]);
            if (i[2] != i[0] && i[2] != i[1])
                use(f, i[2]);
        }
    };
    // Counts go one place to the right, so that the running sum turns them into start positions.
    // Faces (0, 1, 2) and (0, 2, 3) on 4 vertices give 0, 2, 1, 2, 1 and then 0, 2, 3, 5, 6:
    // vertex 2 owns entries 3 and 4 of `users`.
    forEachUse([&](int, std::uint32_t v) { ++first[v + 1]; });
    for (int v = 0; v < vertices; ++v)
        first[static_cast<std::size_t>(v) + 1] += first[static_cast<std::size_t>(v)];
    std::vector<int> users(static_cast<std::size_t>(first.back()));
    // The write positions advance while filling, so they are a copy; `first` must keep the starts
    // for the loop below.
    std::vector<int> fill(first.begin(), first.end() - 1);
    forEachUse([&](int f, std::uint32_t v) { users[static_cast<std::size_t>(fill[v]++)] = f; });

    for (int v = 0; v < vertices; ++v) {
        klVertexAmbientOcclusionTerm& term = data.m_pAmbientOcclusionTerms[v];
        const int begin = first[static_cast<std::size_t>(v)];
        const int end = first[static_cast<std::size_t>(v) + 1];
        klVector4 sum(0.0f, 0.0f, 0.0f, 1.0f);
        float open = 0.0f;
        for (int u = begin; u < end; ++u) {
            const auto f = static_cast<std::size_t>(users[static_cast<std::size_t>(u)]);
            sum += bentNormals[f];
            // Each face weighs the same, whatever its area. With 100 rays, faces with 50 and 100
            // unblocked rays add 0.5 and 1.0, and the vertex gets 0.75.
            open += numRays > 0 ? static_cast<float>(unoccludedRays[f]) / static_cast<float>(numRays) : 1.0f;
        }
        // Without a face or a ray nothing was seen blocked: open, with no direction.
        const int k = end - begin;
        if (k > 0) {
            sum *= 1.0f / static_cast<float>(k);
            sum.normalize();
        }
        term.m_bentNormal.set(sum.x, sum.y, sum.z, 1.0f);
        term.m_occlusion = k > 0 ? open / static_cast<float>(k) : 1.0f;
    }
    _copyAmbientOcclusionTermsToVertices();
}

void klMesh::_copyAmbientOcclusionTermsToVertices()
{
    klMeshData& data = *m_pMeshData;
    if (data.m_pAmbientOcclusionTerms == nullptr || data.m_pVertices == nullptr)
        return;
    for (int v = 0; v < data.m_numVertices; ++v) {
        const klVertexAmbientOcclusionTerm& term = data.m_pAmbientOcclusionTerms[v];
        data.m_pVertices[v].lightVector = term.m_bentNormal;
        // Must follow the copy above, which brings the bent normal's own w along. The vertex thus
        // carries direction and accessibility in one vector. removeSeam relies on this method too,
        // after averaging the bent normals.
        data.m_pVertices[v].lightVector.w = term.m_occlusion;
    }
    _setVertexBufferUpdateState(1);
}
