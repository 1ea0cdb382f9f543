// The clean-ups: welding vertices and faces, deleting degenerate faces and isolated vertices,
// smoothing normals across seams. Each gives exactly what comparing every pair in index order
// gives, but finds the pairs through the vertex grid.
#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_ambient_occlusion.h>
#include <kelvane/mesh/kl_mesh_subset.h>
#include <kelvane/mesh/kl_vertex_grid.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <utility>

namespace {

// The seam's occlusion terms get what its normals get: the mean of their bent normals and w,
// normalised; each keeps its own accessibility.
void averageBentNormals(klVertexAmbientOcclusionTerm* terms, int i, const std::vector<int>& later)
{
    klVector4 sum = terms[i].m_bentNormal;
    for (const int j : later) {
        sum += terms[j].m_bentNormal;
        sum.w += terms[j].m_bentNormal.w;
    }
    const float k = 1.0f / static_cast<float>(later.size() + 1);
    sum *= k;
    sum.w *= k;
    sum.normalize();
    terms[i].m_bentNormal = sum;
    for (const int j : later)
        terms[j].m_bentNormal = sum;
}

void logCount(const char* format, std::int64_t count, const char* name)
{
    // Coincident clusters can make more pairs than an int counts.
    const int shown = static_cast<int>(std::min<std::int64_t>(count, INT_MAX));
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, format, shown, name);
}

template <class T> void release(T*& elements)
{
    KL_TRACKED_DELETE_ARRAY(elements);
    elements = nullptr;
}

// `elements` (one per old item) reduced to those whose `keep` holds, in order; NULL stays NULL.
template <class T, class Keep> void compact(T*& elements, int oldCount, int kept, Keep keep)
{
    if (elements == nullptr)
        return;
    T* fresh = KL_TRACKED_NEW_ARRAY(T, kept);
    int at = 0;
    for (int i = 0; i < oldCount && fresh != nullptr; ++i)
        if (keep(i))
            fresh[at++] = elements[i];
    release(elements);
    elements = fresh;
}

// The shadow-volume arrays are built from the vertices and faces as a whole; after a change of
// either they are made again by whoever needs them.
void dropShadowVolumeArrays(klMeshData& data)
{
    release(data.m_pShadowVolumeWeldedPositions);
    release(data.m_pShadowVolumeVertices);
    release(data.m_pShadowVolumeWeldedFaces);
    release(data.m_pShadowVolumeCapFaces);
    release(data.m_pShadowVolumeFaceEntries);
}

bool sameIndices(const klMeshFace& a, const klMeshFace& b)
{
    return a.index[0] == b.index[0] && a.index[1] == b.index[1] && a.index[2] == b.index[2];
}

bool isDegenerate(const klMeshFace& f)
{
    return f.index[0] == f.index[1] || f.index[1] == f.index[2] || f.index[0] == f.index[2];
}

// Faces are identical with the same indices in order, or with corners pairwise within epsilon;
// a corner outside the vertex array has no position to compare.
bool identicalFaces(
    const klMeshFace& a, const klMeshFace& b, const klVertex* vertices, int numVertices, float epsilon)
{
    if (sameIndices(a, b))
        return true;
    const auto count = static_cast<std::uint32_t>(numVertices);
    for (int k = 0; k < 3; ++k)
        if (a.index[k] >= count || b.index[k] >= count)
            return false;
    for (int k = 0; k < 3; ++k)
        if (vertices[a.index[k]].isPositionEqual(&vertices[b.index[k]], epsilon) != 1)
            return false;
    return true;
}

// Calls visit(v) for every vertex within epsilon of `vertex`, itself included when it matches
// itself.
template <class Visit> void forEachNearVertex(const klVertexGrid& grid, int vertex, Visit&& visit)
{
    const int group = grid.groupOf(vertex);
    if (grid.isSelfNear(group))
        for (const int v : grid.members(group))
            visit(v);
    grid.forEachNearGroup(group, [&](int other) {
        for (const int v : grid.members(other))
            visit(v);
    });
}

// Faces by one of their corners, as compressed rows: the faces whose corner `k` is vertex v are
// faces[start[v]] to faces[start[v + 1] - 1], ascending.
struct klFacesByCorner {
    std::vector<int> start;
    std::vector<int> faces;

    klFacesByCorner(const klMeshFace* meshFaces, int numFaces, int numVertices, int k)
        : start(static_cast<std::size_t>(numVertices) + 1, 0)
    {
        const auto count = static_cast<std::uint32_t>(numVertices);
        for (int f = 0; f < numFaces; ++f)
            if (meshFaces[f].index[k] < count)
                ++start[meshFaces[f].index[k] + 1];
        for (int v = 0; v < numVertices; ++v)
            start[static_cast<std::size_t>(v) + 1] += start[static_cast<std::size_t>(v)];
        faces.resize(static_cast<std::size_t>(start.back()));
        std::vector<int> next(start.begin(), start.end() - 1);
        for (int f = 0; f < numFaces; ++f)
            if (meshFaces[f].index[k] < count)
                faces[static_cast<std::size_t>(next[meshFaces[f].index[k]]++)] = f;
    }
    int count(int vertex) const
    {
        return start[static_cast<std::size_t>(vertex) + 1] - start[static_cast<std::size_t>(vertex)];
    }
    template <class Visit> void forEach(int vertex, Visit&& visit) const
    {
        for (int at = start[static_cast<std::size_t>(vertex)];
             at < start[static_cast<std::size_t>(vertex) + 1]; ++at)
            visit(faces[static_cast<std::size_t>(at)]);
    }
};

// The face welding as the pairwise walk does it: face j is compared, row by row, with every
// earlier face i as face i finally stands; it is welded (made (b, b, b) with b its second corner)
// at the first row that matches, and later rows compare against the welded form. So face j's
// rows are those of its original form up to its first match, then those of its welded form.
class klFaceWelding {
public:
    klFaceWelding(const klMeshData& data, float epsilon)
        : m_numVertices(data.m_numVertices)
        , m_faces(data.m_pFaces)
        , m_numFaces(data.m_numFaces)
        , m_grid(data.m_pVertices, data.m_numVertices, epsilon)
        , m_byCorner {klFacesByCorner(data.m_pFaces, data.m_numFaces, data.m_numVertices, 0),
              klFacesByCorner(data.m_pFaces, data.m_numFaces, data.m_numVertices, 1),
              klFacesByCorner(data.m_pFaces, data.m_numFaces, data.m_numVertices, 2)}
        , m_welded(static_cast<std::size_t>(data.m_numFaces), 0)
        , m_seen(static_cast<std::size_t>(data.m_numFaces), -1)
    {
        indexUncomparableForms();
    }

    std::int64_t run()
    {
        std::int64_t welds = 0;
        for (int j = 0; j < m_numFaces; ++j) {
            int first = -1;
            forEachMatchBetween(originalForm(j), -1, j, 2 * j, [&](int i) {
                if (first < 0 || i < first)
                    first = i;
            });
            if (first < 0)
                continue;
            m_welded[static_cast<std::size_t>(j)] = 1;
            ++welds;
            forEachMatchBetween(weldedForm(j), first, j, 2 * j + 1, [&](int) { ++welds; });
        }
        return welds;
    }

    bool isWelded(int f) const { return m_welded[static_cast<std::size_t>(f)] != 0; }
    klMeshFace weldedForm(int f) const
    {
        const std::uint32_t b = m_faces[f].index[1];
        return klMeshFace {{b, b, b}};
    }

private:
    struct FormEntry {
        klMeshFace face;
        int f;
        bool welded;
    };
    static bool lessIndices(const klMeshFace& a, const klMeshFace& b)
    {
        return std::lexicographical_compare(a.index, a.index + 3, b.index, b.index + 3);
    }

    // `identicalFaces`, with vertices of one group taken as matching without reading them.
    bool identical(const klMeshFace& a, const klMeshFace& b) const
    {
        if (sameIndices(a, b))
            return true;
        const auto count = static_cast<std::uint32_t>(m_numVertices);
        for (int k = 0; k < 3; ++k)
            if (a.index[k] >= count || b.index[k] >= count)
                return false;
        for (int k = 0; k < 3; ++k) {
            const int group = m_grid.groupOf(static_cast<int>(a.index[k]));
            if (group == m_grid.groupOf(static_cast<int>(b.index[k])) && m_grid.isSelfNear(group))
                continue;
            if (!m_grid.matches(static_cast<int>(a.index[k]), static_cast<int>(b.index[k])))
                return false;
        }
        return true;
    }

    klMeshFace originalForm(int f) const { return m_faces[f]; }
    klMeshFace finalForm(int f) const { return isWelded(f) ? weldedForm(f) : originalForm(f); }

    // A form whose corners all match themselves is found by the position search whenever its
    // indices are equal to another's; only the others need an index of their own.
    bool comparesToItself(const klMeshFace& form) const
    {
        for (const std::uint32_t corner : form.index)
            if (corner >= static_cast<std::uint32_t>(m_numVertices)
                || !m_grid.isSelfNear(m_grid.groupOf(static_cast<int>(corner))))
                return false;
        return true;
    }

    void indexUncomparableForms()
    {
        for (int f = 0; f < m_numFaces; ++f) {
            if (!comparesToItself(originalForm(f)))
                m_uncomparable.push_back({originalForm(f), f, false});
            if (!comparesToItself(weldedForm(f)))
                m_uncomparable.push_back({weldedForm(f), f, true});
        }
        std::sort(m_uncomparable.begin(), m_uncomparable.end(),
            [](const FormEntry& a, const FormEntry& b) { return lessIndices(a.face, b.face); });
    }

    // Calls visit(i) once for every face i with low < i < high whose final form is identical to
    // `form`. `query` tells the searches apart for the seen-marks.
    template <class Visit>
    void forEachMatchBetween(const klMeshFace& form, int low, int high, int query, Visit&& visit)
    {
        const auto consider = [&](int i, bool welded) {
            if (i <= low || i >= high || isWelded(i) != welded)
                return;
            if (m_seen[static_cast<std::size_t>(i)] == query)
                return;
            if (!identical(finalForm(i), form))
                return;
            m_seen[static_cast<std::size_t>(i)] = query;
            visit(i);
        };
        if (!comparesToItself(form)) {
            const auto [from, to]
                = std::equal_range(m_uncomparable.begin(), m_uncomparable.end(), FormEntry {form, 0, false},
                    [](const FormEntry& a, const FormEntry& b) { return lessIndices(a.face, b.face); });
            for (auto entry = from; entry != to; ++entry)
                consider(entry->f, entry->welded);
        }
        // Identical by position: every corner k of the candidate's final form is a vertex near
        // corner k of the form. The corner near the fewest faces is searched, so that a vertex
        // that starts many faces (the centre of a fan) is not.
        for (const std::uint32_t corner : form.index)
            if (corner >= static_cast<std::uint32_t>(m_numVertices))
                return;
        const auto [originalCorner, weldedCorner] = leastCrowdedCorners(form);
        for (const int v : m_nearCorner[originalCorner])
            m_byCorner[originalCorner].forEach(v, [&](int i) { consider(i, false); });
        for (const int v : m_nearCorner[weldedCorner])
            m_byCorner[1].forEach(v, [&](int i) { consider(i, true); });
    }

    // The corner k of `form` whose near vertices are corner k of the fewest original forms, and
    // the one whose near vertices are the corner b of the fewest welded forms (b, b, b), with the
    // near vertices of each corner weighed in `m_nearCorner`. The first corner serves while it
    // is near few faces, as it mostly is.
    std::pair<int, int> leastCrowdedCorners(const klMeshFace& form)
    {
        constexpr std::int64_t few = 16;
        std::int64_t fewestOriginal = INT64_MAX;
        std::int64_t fewestWelded = INT64_MAX;
        std::pair<int, int> corners {0, 0};
        for (int k = 0; k < 3 && (fewestOriginal > few || fewestWelded > few); ++k) {
            std::vector<int>& near = m_nearCorner[k];
            near.clear();
            forEachNearVertex(m_grid, static_cast<int>(form.index[k]), [&](int v) { near.push_back(v); });
            std::int64_t original = 0;
            std::int64_t welded = 0;
            for (const int v : near) {
                original += m_byCorner[k].count(v);
                welded += m_byCorner[1].count(v);
            }
            if (original < fewestOriginal) {
                fewestOriginal = original;
                corners.first = k;
            }
            if (welded < fewestWelded) {
                fewestWelded = welded;
                corners.second = k;
            }
        }
        return corners;
    }

    int m_numVertices;
    const klMeshFace* m_faces;
    int m_numFaces;
    klVertexGrid m_grid;
    /// Original forms by each of their corners; by the second, also the welded forms (b, b, b).
    klFacesByCorner m_byCorner[3];
    std::vector<int> m_nearCorner[3]; ///< the vertices near each corner of the form searched
    std::vector<char> m_welded;
    std::vector<int> m_seen;
    std::vector<FormEntry> m_uncomparable;
};

} // namespace

bool klMesh::ownsVertices() const
{
    return m_ownsMeshData == 1 && isValid() == 1 && m_pMeshData->m_pVertices != nullptr;
}

void klMesh::cleanedUp()
{
    m_updateTangentSpace = 1;
    m_updateNormals = 1;
    m_needPreprocessing = 1;
    setComputeBoundingVolumeState(1);
}

void klMesh::_reIndexFaces(std::uint32_t from, std::uint32_t to)
{
    if (from == to || m_pMeshData == nullptr || m_pMeshData->m_pFaces == nullptr)
        return;
    for (int f = 0; f < m_pMeshData->m_numFaces; ++f)
        for (std::uint32_t& corner : m_pMeshData->m_pFaces[f].index)
            if (corner == from)
                corner = to;
    _setIndexBufferUpdateState(1);
}

int klMesh::_areFacesIdentical(int i, int j, float epsilon) const
{
    if (m_pMeshData == nullptr || m_pMeshData->m_pFaces == nullptr)
        return 0;
    const klMeshData& data = *m_pMeshData;
    if (i < 0 || j < 0 || i >= data.m_numFaces || j >= data.m_numFaces)
        return 0;
    const int vertices = data.m_pVertices != nullptr ? data.m_numVertices : 0;
    return identicalFaces(data.m_pFaces[i], data.m_pFaces[j], data.m_pVertices, vertices, epsilon) ? 1 : 0;
}

void klMesh::weldIdenticalVertices(float epsilon)
{
    if (!ownsVertices())
        return;
    klMeshData& data = *m_pMeshData;
    const int count = data.m_numVertices;
    const klVertexGrid grid(data.m_pVertices, count, epsilon);

    // Row i of the pairwise walk turns every corner still naming a later match j into i, so a
    // corner ends at the lowest vertex that matches it, and no corner changes twice.
    std::vector<int> target(static_cast<std::size_t>(count));
    std::int64_t welds = 0;
    for (int g = 0; g < grid.getNumberOfGroups(); ++g) {
        const std::span<const int> members = grid.members(g);
        const auto size = static_cast<std::int64_t>(members.size());
        int lowestNear = INT_MAX;
        if (grid.isSelfNear(g))
            welds += size * (size - 1) / 2;
        grid.forEachNearGroup(g, [&](int other) {
            const std::span<const int> near = grid.members(other);
            lowestNear = std::min(lowestNear, near.front());
            if (other > g)
                welds += size * static_cast<std::int64_t>(near.size());
        });
        for (const int v : members) {
            int to = lowestNear;
            if (grid.isSelfNear(g))
                to = std::min(to, members.front());
            target[static_cast<std::size_t>(v)] = std::min(to, v);
        }
    }
    if (welds > 0) {
        for (int f = 0; f < data.m_numFaces && data.m_pFaces != nullptr; ++f)
            for (std::uint32_t& corner : data.m_pFaces[f].index)
                if (corner < static_cast<std::uint32_t>(count))
                    corner = static_cast<std::uint32_t>(target[corner]);
        _setIndexBufferUpdateState(1);
        deleteIsolatedVertices();
    }
    logCount("klMesh::weldIdenticalVertices(): welding %d vertices for this mesh [%s]", welds, getName());
}

void klMesh::weldIdenticalFaces(float epsilon)
{
    if (!ownsVertices())
        return;
    klMeshData& data = *m_pMeshData;
    std::int64_t welds = 0;
    // Without a face array there are no pairs, and the count is 0.
    if (data.m_pFaces != nullptr) {
        klFaceWelding welding(data, epsilon);
        welds = welding.run();
        if (welds > 0) {
            for (int f = 0; f < data.m_numFaces; ++f)
                if (welding.isWelded(f))
                    data.m_pFaces[f] = welding.weldedForm(f);
            deleteDegenerateFaces();
        }
    }
    logCount("klMesh::weldIdenticalFaces(): welding %d faces for this mesh [%s]", welds, getName());
}

void klMesh::deleteDegenerateFaces()
{
    if (!ownsVertices())
        return;
    klMeshData& data = *m_pMeshData;
    const int faces = data.m_pFaces != nullptr ? data.m_numFaces : 0;
    std::vector<char> keep(static_cast<std::size_t>(std::max(0, faces)), 1);
    int deleted = 0;
    for (int f = 0; f < faces; ++f)
        if (isDegenerate(data.m_pFaces[f])) {
            keep[static_cast<std::size_t>(f)] = 0;
            ++deleted;
        }
    if (deleted > 0)
        compactFaces(keep, faces - deleted);
    cleanedUp();
    logCount("klMesh::deleteDegenerateFaces(): deleting %d degenerate faces for this mesh [%s]", deleted,
        getName());
}

void klMesh::deleteIsolatedVertices()
{
    if (!ownsVertices())
        return;
    klMeshData& data = *m_pMeshData;
    const int count = data.m_numVertices;
    std::vector<char> used(static_cast<std::size_t>(count), 0);
    for (int f = 0; f < data.m_numFaces && data.m_pFaces != nullptr; ++f)
        for (const std::uint32_t corner : data.m_pFaces[f].index)
            if (corner < static_cast<std::uint32_t>(count))
                used[corner] = 1;
    std::vector<int> newIndex(static_cast<std::size_t>(count), -1);
    int kept = 0;
    for (int v = 0; v < count; ++v)
        if (used[static_cast<std::size_t>(v)] != 0)
            newIndex[static_cast<std::size_t>(v)] = kept++;
    if (kept < count)
        compactVertices(newIndex, kept);
    cleanedUp();
    logCount("klMesh::deleteIsolatedVertices(): deleting %d isolated vertices for this mesh [%s]",
        count - kept, getName());
}

void klMesh::compactVertices(const std::vector<int>& newIndex, int kept)
{
    klMeshData& data = *m_pMeshData;
    const int count = data.m_numVertices;
    const klVertex* oldVertices = data.m_pVertices;
    const auto keep = [&](int v) { return newIndex[static_cast<std::size_t>(v)] >= 0; };

    // The sorted list points into the array about to go: it follows the kept vertices.
    std::vector<int> sortedIndices;
    for (int s = 0; s < m_numSortedVertices && m_pSortedVertices != nullptr; ++s) {
        const std::ptrdiff_t v = m_pSortedVertices[s] - oldVertices;
        if (v >= 0 && v < count && keep(static_cast<int>(v)))
            sortedIndices.push_back(newIndex[static_cast<std::size_t>(v)]);
    }
    compact(data.m_pVertices, count, kept, keep);
    if (m_pSortedVertices != nullptr) {
        release(m_pSortedVertices);
        m_numSortedVertices = 0;
        if (data.m_pVertices != nullptr && !sortedIndices.empty()) {
            m_numSortedVertices = static_cast<int>(sortedIndices.size());
            m_pSortedVertices = KL_TRACKED_NEW_ARRAY(klVertex*, m_numSortedVertices);
            for (int s = 0; s < m_numSortedVertices && m_pSortedVertices != nullptr; ++s)
                m_pSortedVertices[s] = data.m_pVertices + sortedIndices[static_cast<std::size_t>(s)];
            if (m_pSortedVertices == nullptr)
                m_numSortedVertices = 0;
        }
    }
    compact(data.m_pSavedVertices, count, kept, keep);
    compact(data.m_pAbsolutePositions, count, kept, keep);
    KL_HEAP_FREE(data.m_pAmbientOcclusionTerms);
    data.m_pAmbientOcclusionTerms = nullptr;
    dropShadowVolumeArrays(data);
    dropDeformationRecords();

    const auto renumber = [&](std::uint32_t& corner) {
        if (corner < static_cast<std::uint32_t>(count))
            corner = static_cast<std::uint32_t>(newIndex[corner]);
    };
    for (int f = 0; f < data.m_numFaces && data.m_pFaces != nullptr; ++f)
        for (std::uint32_t& corner : data.m_pFaces[f].index)
            renumber(corner);
    data.m_numVertices = data.m_pVertices != nullptr ? kept : 0;
    // The edges follow the faces, which a weld has changed since the edges were listed.
    if (data.m_pEdges != nullptr)
        buildEdgesList();
    _setVertexBufferUpdateState(1);
    _setIndexBufferUpdateState(1);
}

void klMesh::compactFaces(const std::vector<char>& keep, int kept)
{
    klMeshData& data = *m_pMeshData;
    const int faces = data.m_numFaces;
    // keptBefore[f]: the faces kept among the first f, the new index of old face f.
    std::vector<int> keptBefore(static_cast<std::size_t>(faces) + 1, 0);
    for (int f = 0; f < faces; ++f)
        keptBefore[static_cast<std::size_t>(f) + 1]
            = keptBefore[static_cast<std::size_t>(f)] + keep[static_cast<std::size_t>(f)];
    const auto stays = [&](int f) { return keep[static_cast<std::size_t>(f)] != 0; };
    compact(data.m_pFaces, faces, kept, stays);
    compact(data.m_pFaceAttributsList, faces, kept, stays);
    compact(data.m_pFaceNormals, faces, kept, stays);
    release(m_pGroupedFaces);
    dropShadowVolumeArrays(data);
    data.m_numFaces = data.m_pFaces != nullptr ? kept : 0;

    // The ranges keep their faces, so the subsets stay drawable until the next preprocessing.
    const auto newIndexOf
        = [&](int f) { return keptBefore[static_cast<std::size_t>(std::clamp(f, 0, faces))]; };
    const auto faceAt = [&](int f) { return data.m_pFaces != nullptr ? data.m_pFaces + f : nullptr; };
    for (int s = 0; s < data.m_numSubsets && data.m_pSubsets != nullptr; ++s) {
        klMeshSubset& subset = data.m_pSubsets[s];
        const int start = newIndexOf(subset.m_startFace);
        subset.m_numFaces = newIndexOf(subset.m_startFace + subset.m_numFaces) - start;
        subset.m_startFace = start;
        subset.m_pFirstFace = faceAt(start);
    }
    if (data.m_pDrawFirstFace != nullptr) {
        const int start = newIndexOf(data.m_drawStartFace);
        data.m_drawNumFaces = newIndexOf(data.m_drawStartFace + data.m_drawNumFaces) - start;
        data.m_drawStartFace = start;
        data.m_pDrawFirstFace = faceAt(start);
    }
    if (data.m_pFirstTransparentFace != nullptr) {
        const int start = newIndexOf(data.m_firstTransparentFaceIndex);
        data.m_numTransparentFaces
            = newIndexOf(data.m_firstTransparentFaceIndex + data.m_numTransparentFaces) - start;
        data.m_firstTransparentFaceIndex = start;
        data.m_pFirstTransparentFace = faceAt(start);
        data.m_hasTransparentFaces = data.m_numTransparentFaces > 0 ? 1 : 0;
        data.m_hasOpaqueFaces = data.m_numFaces > data.m_numTransparentFaces ? 1 : 0;
    }
    if (data.m_pEdges != nullptr)
        buildEdgesList();
    _setIndexBufferUpdateState(1);
}

void klMesh::dropDeformationRecords()
{
    if (m_pDeformationRecords == nullptr)
        return;
    release(m_pDeformationRecords);
    m_numDeformationRecords = 0;
    m_deformationNeedsPreparation = 1;
}

void klMesh::removeSeam(float epsilon)
{
    if (!ownsVertices())
        return;
    klMeshData& data = *m_pMeshData;
    const int count = data.m_numVertices;
    const klVertexGrid grid(data.m_pVertices, count, epsilon);

    // Vertex by vertex in index order, as the pairwise walk goes: each sum reads the normals as
    // the earlier steps left them, adding the later matches in ascending order.
    std::vector<int> later;
    const auto addLaterMembers = [&](int group, int i) {
        const std::span<const int> members = grid.members(group);
        later.insert(later.end(), std::upper_bound(members.begin(), members.end(), i), members.end());
    };
    for (int i = 0; i < count; ++i) {
        const int g = grid.groupOf(i);
        later.clear();
        if (grid.isSelfNear(g))
            addLaterMembers(g, i);
        grid.forEachNearGroup(g, [&](int other) { addLaterMembers(other, i); });
        if (later.empty())
            continue;
        std::sort(later.begin(), later.end());
        klVector4 sum = data.m_pVertices[i].normal;
        for (const int j : later)
            sum += data.m_pVertices[j].normal;
        sum *= 1.0f / static_cast<float>(later.size() + 1);
        sum.normalize();
        data.m_pVertices[i].normal = sum;
        for (const int j : later)
            data.m_pVertices[j].normal = sum;
        if (data.m_pAmbientOcclusionTerms != nullptr)
            averageBentNormals(data.m_pAmbientOcclusionTerms, i, later);
    }
    _copyAmbientOcclusionTermsToVertices();
    _setVertexBufferUpdateState(1);
}
