#include <kelvane/mesh/kl_mesh.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_object_watch.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_vectors.h>
#include <kelvane/mesh/kl_vertex_grid.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

/// A mesh's graph and silhouette, and what they were computed for.
struct klMeshShadowVolume {
    std::vector<klShadowVolumeEdge> edges;
    /// One per edge; a silhouette edge's copy, turned to run along its lit face.
    std::vector<klShadowVolumeEdge> copies;
    std::vector<klShadowVolumeFace> faces;
    /// Pointers into `copies`; its capacity holds every edge, so a silhouette never allocates.
    std::vector<klShadowVolumeEdge*> silhouette;
    /// The counts of the geometry the graph was built from, and the cap faces it draws.
    int numVertices = 0;
    int numFaces = 0;
    int numCapFaces = 0;
    klVector4 cachedLight {-1.0e9f, -1.0e9f, -1.0e9f, 1.0f};
    klVector4 cachedMeshPosition {-1.0e9f, -1.0e9f, -1.0e9f, 1.0f};
    klMatrix4 cachedTransform;
    /// Holds the silhouette light while it lives; made with the first silhouette.
    klTrackedPtr<klObjectWatch> light;

    /// `visit(start, end)` for each silhouette edge, its ends moved by `transform`.
    template <class Visit>
    void forEachWorldEdge(const klVector4* positions, const klMatrix4& transform, Visit visit) const
    {
        for (const klShadowVolumeEdge* edge : silhouette)
            visit(transform * positions[edge->m_firstVertex], transform * positions[edge->m_secondVertex]);
    }
};

namespace {

const klRGBAFloatColor VOLUME_COLOR {1.0f, 1.0f, 0.0f, 1.0f};
const klRGBAFloatColor SILHOUETTE_COLOR {1.0f, 0.0f, 0.0f, 1.0f};

// The faces the graph is built from: none while the record has no face array.
int graphFaceCount(const klMeshData& data)
{
    return data.m_pFaces != nullptr ? std::max(0, data.m_numFaces) : 0;
}

template <class T> void remake(T*& elements, int count)
{
    KL_TRACKED_DELETE_ARRAY(elements);
    elements = KL_TRACKED_NEW_ARRAY(T, count);
}

// M v without the homogeneous divide, so that a light's w reaches object space as it is.
klVector4 homogeneousProduct(const klMatrix4& m, const klVector4& v)
{
    klVector4 out;
    out.x = m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z + m.m[12] * v.w;
    out.y = m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z + m.m[13] * v.w;
    out.z = m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z + m.m[14] * v.w;
    out.w = m.m[3] * v.x + m.m[7] * v.y + m.m[11] * v.z + m.m[15] * v.w;
    return out;
}

// The point at infinity seen from `light` beyond `p`: the direction from the light to p for a
// point light, w 0.
void sendToInfinity(klVector4& out, const klVector4& p, const klVector4& light)
{
    out.x = p.x * light.w - light.x * p.w;
    out.y = p.y * light.w - light.y * p.w;
    out.z = p.z * light.w - light.z * p.w;
    out.w = 0.0f;
}

std::uint64_t edgeKey(int low, int high)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(low)) << 32)
        | static_cast<std::uint32_t>(high);
}

// The largest magnitude of the positions, for the rounding slack of the welding candidates.
float largestCoordinate(const klVector4* positions, int count)
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
        for (const float c : {positions[i].x, positions[i].y, positions[i].z})
            if (std::isfinite(c))
                largest = std::max(largest, std::fabs(c));
    return largest;
}

// The edges of the second pass are matched by key: every edge of a key in creation order, and
// for each key the first edge still without a second face.
class klEdgeIndex {
public:
    explicit klEdgeIndex(const std::vector<klShadowVolumeEdge>& edges)
    {
        m_entries.reserve(edges.size());
        for (std::size_t e = 0; e < edges.size(); ++e)
            m_entries.push_back(
                {edgeKey(edges[e].m_firstVertex, edges[e].m_secondVertex), static_cast<int>(e)});
        std::sort(m_entries.begin(), m_entries.end(),
            [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.edge < b.edge; });
        m_open.resize(m_entries.size());
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_open[i] = static_cast<int>(i);
    }

    // The first edge from `low` to `high` still open, taken; -1 when there is none.
    int take(int low, int high)
    {
        const std::uint64_t key = edgeKey(low, high);
        const auto first = std::lower_bound(m_entries.begin(), m_entries.end(), key,
            [](const Entry& e, std::uint64_t k) { return e.key < k; });
        if (first == m_entries.end() || first->key != key)
            return -1;
        // The group's first slot keeps the cursor of the group: edges are given their second
        // face in creation order, so the open ones are always the group's tail.
        const auto group = static_cast<std::size_t>(first - m_entries.begin());
        const int at = m_open[group];
        if (static_cast<std::size_t>(at) >= m_entries.size()
            || m_entries[static_cast<std::size_t>(at)].key != key)
            return -1;
        m_open[group] = at + 1;
        return m_entries[static_cast<std::size_t>(at)].edge;
    }

private:
    struct Entry {
        std::uint64_t key;
        int edge;
    };
    std::vector<Entry> m_entries;
    std::vector<int> m_open;
};

} // namespace

void klMesh::setShadowCasterState(int state)
{
    if ((state & 1) != 0)
        m_meshStateFlags.set(KL_MESH_STATE_SHADOW_CASTER);
    else
        m_meshStateFlags.clear(KL_MESH_STATE_SHADOW_CASTER);
}

void klMesh::releaseShadowVolume()
{
    if (m_pShadowVolume == nullptr)
        return;
    KL_TRACKED_DELETE(m_pShadowVolume);
    m_pShadowVolume = nullptr;
}

bool klMesh::isShadowVolumeGraphCurrent() const
{
    const klMeshData* data = m_pMeshData;
    const klMeshShadowVolume* sv = m_pShadowVolume;
    if (sv == nullptr || data == nullptr)
        return false;
    // The record's arrays go with every change of a count (copy, clean-ups, clear): a graph
    // whose arrays are missing or whose counts differ would read past them.
    // Without faces there are no face arrays to have.
    const bool faceArrays = sv->numFaces == 0
        || (data->m_pShadowVolumeWeldedFaces != nullptr && data->m_pShadowVolumeCapFaces != nullptr);
    return sv->numVertices == data->m_numVertices && sv->numFaces == graphFaceCount(*data)
        && data->m_pShadowVolumeWeldedPositions != nullptr && data->m_pShadowVolumeVertices != nullptr
        && faceArrays;
}

void klMesh::buildConnectivityGraph()
{
    if (m_buildConnectivityGraph == 0)
        return;
    if (m_pMeshData == nullptr || m_pMeshData->m_pVertices == nullptr || m_pMeshData->m_numVertices <= 0)
        return;
    klMeshData& data = *m_pMeshData;
    const int n = data.m_numVertices;
    const int f = graphFaceCount(data);

    remake(data.m_pShadowVolumeWeldedPositions, n);
    for (int i = 0; i < n; ++i)
        data.m_pShadowVolumeWeldedPositions[i] = data.m_pVertices[i].position;
    setShadowCasterState(1);
    remake(data.m_pShadowVolumeVertices, 2 * n);
    for (int i = 0; i < 2 * n; ++i)
        data.m_pShadowVolumeVertices[i].color = VOLUME_COLOR;
    remake(data.m_pShadowVolumeCapFaces, f);
    remake(data.m_pShadowVolumeFaceEntries, f);
    remake(data.m_pShadowVolumeWeldedFaces, f);
    std::copy(data.m_pFaces, data.m_pFaces + f, data.m_pShadowVolumeWeldedFaces);

    if (m_pShadowVolume == nullptr)
        m_pShadowVolume = KL_TRACKED_NEW(klMeshShadowVolume);
    klMeshShadowVolume& sv = *m_pShadowVolume;
    sv.numVertices = n;
    sv.numFaces = f;

    _SV_weldIdenticalVertices(KL_SHADOW_VOLUME_WELDING_DISTANCE);
    buildShadowVolumeEdges();

    sv.cachedTransform.zero();
    sv.cachedLight = klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    sv.silhouette.clear();
    m_buildConnectivityGraph = 0;
}

void klMesh::_SV_weldIdenticalVertices(float tolerance)
{
    klMeshData* data = m_pMeshData;
    if (data == nullptr || data->m_pShadowVolumeWeldedPositions == nullptr
        || data->m_pShadowVolumeWeldedFaces == nullptr || m_pShadowVolume == nullptr)
        return;
    const klVector4* p = data->m_pShadowVolumeWeldedPositions;
    const int n = m_pShadowVolume->numVertices;
    // The grid offers every pair that might match, with room for the rounding of the bounds
    // `isEqual` computes; each candidate is then decided by `isEqual` itself. Row i of the
    // pairwise walk turns every corner still naming a later match j into i, so each corner ends
    // at the lowest position matching it.
    const float slack = 4.0f * FLT_EPSILON * (largestCoordinate(p, n) + std::fabs(tolerance));
    const klVertexGrid grid(p, n, tolerance >= 0.0f ? tolerance + slack : tolerance);
    std::vector<std::uint32_t> target(static_cast<std::size_t>(n));
    for (int g = 0; g < grid.getNumberOfGroups(); ++g) {
        const std::span<const int> members = grid.members(g);
        const int front = members.front();
        int lowest = INT_MAX;
        if (grid.isSelfNear(g) && p[front].isEqual(p[front], tolerance) == 1)
            lowest = front;
        grid.forEachNearGroup(g, [&](int other) {
            const int candidate = grid.members(other).front();
            if (candidate < lowest && p[candidate].isEqual(p[front], tolerance) == 1)
                lowest = candidate;
        });
        for (const int v : members)
            target[static_cast<std::size_t>(v)] = static_cast<std::uint32_t>(std::min(lowest, v));
    }
    const auto count = static_cast<std::uint32_t>(n);
    for (int face = 0; face < m_pShadowVolume->numFaces; ++face)
        for (std::uint32_t& corner : data->m_pShadowVolumeWeldedFaces[face].index)
            if (corner < count)
                corner = target[corner];
}

void klMesh::_SV_reIndexFaces(std::uint32_t from, std::uint32_t to)
{
    if (from == to || m_pMeshData == nullptr || m_pMeshData->m_pShadowVolumeWeldedFaces == nullptr
        || m_pShadowVolume == nullptr)
        return;
    for (int face = 0; face < m_pShadowVolume->numFaces; ++face)
        for (std::uint32_t& corner : m_pMeshData->m_pShadowVolumeWeldedFaces[face].index)
            if (corner == from)
                corner = to;
}

void klMesh::buildShadowVolumeEdges()
{
    klMeshShadowVolume& sv = *m_pShadowVolume;
    const klMeshData& data = *m_pMeshData;
    const klVector4* p = data.m_pShadowVolumeWeldedPositions;
    const auto count = static_cast<std::uint32_t>(sv.numVertices);
    const auto inRange = [count](const klMeshFace& face) {
        return face.index[0] < count && face.index[1] < count && face.index[2] < count;
    };

    sv.edges.clear();
    sv.edges.reserve(3 * static_cast<std::size_t>(sv.numFaces));
    sv.faces.assign(static_cast<std::size_t>(sv.numFaces), klShadowVolumeFace {});
    for (int f = 0; f < sv.numFaces; ++f) {
        const klMeshFace& face = data.m_pShadowVolumeWeldedFaces[f];
        if (!inRange(face))
            continue;
        const int corner[3] = {static_cast<int>(face.index[0]), static_cast<int>(face.index[1]),
            static_cast<int>(face.index[2])};
        for (int k = 0; k < 3; ++k) {
            const int a = corner[k];
            const int b = corner[(k + 1) % 3];
            if (a < b)
                sv.edges.push_back({a, b, f, -1, 0});
        }
        klShadowVolumeFace& record = sv.faces[static_cast<std::size_t>(f)];
        std::copy(std::begin(corner), std::end(corner), record.m_vertices);
        record.m_facing = KL_SHADOW_VOLUME_FACE_UNCLASSIFIED;
        const klVector4& pa = p[corner[0]];
        const klVector4& pb = p[corner[1]];
        const klVector4& pc = p[corner[2]];
        // The exact unit normal: a small face still gets its true plane.
        record.m_plane = klUnitOrZero((pa - pc).crossProduct(pb - pc));
        record.m_plane.w = -(record.m_plane.x * pa.x + record.m_plane.y * pa.y + record.m_plane.z * pa.z);
    }

    klEdgeIndex index(sv.edges);
    for (int f = 0; f < sv.numFaces; ++f) {
        const klShadowVolumeFace& record = sv.faces[static_cast<std::size_t>(f)];
        if (record.m_vertices[0] < 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            const int a = record.m_vertices[k];
            const int b = record.m_vertices[(k + 1) % 3];
            if (a <= b)
                continue;
            const int e = index.take(b, a);
            if (e >= 0)
                sv.edges[static_cast<std::size_t>(e)].m_secondFace = f;
        }
    }
    sv.copies = sv.edges;
    sv.silhouette.clear();
    sv.silhouette.reserve(sv.edges.size());
}

void klMesh::buildOccluderSilhouette(klObject* light)
{
    if (light == nullptr)
        return;
    buildConnectivityGraph();
    if (!isShadowVolumeGraphCurrent()) {
        m_buildConnectivityGraph = 1;
        buildConnectivityGraph();
        if (!isShadowVolumeGraphCurrent())
            return;
    }
    klMeshShadowVolume& sv = *m_pShadowVolume;
    if (!sv.light)
        sv.light.reset(KL_TRACKED_NEW(klObjectWatch));
    if (sv.light && sv.light->first() != light) {
        sv.light->releaseAll();
        sv.light->hold(light);
    }

    const klVector4 at = *light->getTripod()->getAbsolutePosition();
    const klMatrix4 transform = *getTripod()->getAbsoluteTransform();
    if (silhouetteStands(at, transform))
        return;
    sv.cachedTransform = transform;
    sv.cachedLight = at;
    sv.cachedMeshPosition = *getTripod()->getAbsolutePosition();

    // The transform the volume is drawn with is the one the faces are classified by, so that a
    // mesh moved since its last draw casts from where it stands now.
    klMatrix4 inverse = transform;
    inverse.inverse();
    classifyFaces(homogeneousProduct(inverse, at));
    collectSilhouette();
}

bool klMesh::silhouetteStands(const klVector4& light, const klMatrix4& transform) const
{
    const klMeshShadowVolume& sv = *m_pShadowVolume;
    return light.x == sv.cachedLight.x && light.y == sv.cachedLight.y && light.z == sv.cachedLight.z
        && transform == sv.cachedTransform;
}

void klMesh::classifyFaces(const klVector4& lo)
{
    for (klShadowVolumeFace& face : m_pShadowVolume->faces) {
        if (face.m_vertices[0] < 0)
            continue;
        const klVector4& n = face.m_plane;
        const float side = n.x * lo.x + n.y * lo.y + n.z * lo.z + n.w * lo.w;
        face.m_facing = side > 0.0f ? KL_SHADOW_VOLUME_FACE_LIT : KL_SHADOW_VOLUME_FACE_UNLIT;
    }
}

void klMesh::collectSilhouette()
{
    klMeshShadowVolume& sv = *m_pShadowVolume;
    sv.silhouette.clear();
    for (std::size_t e = 0; e < sv.edges.size(); ++e) {
        const klShadowVolumeEdge& edge = sv.edges[e];
        if (edge.m_firstFace < 0 || edge.m_secondFace < 0)
            continue;
        const bool firstLit
            = sv.faces[static_cast<std::size_t>(edge.m_firstFace)].m_facing == KL_SHADOW_VOLUME_FACE_LIT;
        const bool secondLit
            = sv.faces[static_cast<std::size_t>(edge.m_secondFace)].m_facing == KL_SHADOW_VOLUME_FACE_LIT;
        if (firstLit == secondLit)
            continue;
        klShadowVolumeEdge& copy = sv.copies[e];
        copy = edge;
        if (!firstLit) {
            std::swap(copy.m_firstVertex, copy.m_secondVertex);
            copy.m_swapped = 1;
        }
        sv.silhouette.push_back(&copy);
    }
}

void klMesh::renderOccluderSilhouette()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr || !isShadowVolumeGraphCurrent())
        return;
    const klVector4* p = m_pMeshData->m_pShadowVolumeWeldedPositions;
    const klMatrix4& transform = *getTripod()->getAbsoluteTransformationMatrix();
    klVertex first;
    klVertex second;
    first.color = SILHOUETTE_COLOR;
    second.color = SILHOUETTE_COLOR;
    m_pShadowVolume->forEachWorldEdge(p, transform, [&](const klVector4& start, const klVector4& end) {
        first.position = start;
        second.position = end;
        core->_renderLine(&first, &second);
    });
}

void klMesh::renderShadowVolume(klVector4* lightPosition)
{
    if (lightPosition == nullptr || klRenderingCore::getInstance() == nullptr
        || !isShadowVolumeGraphCurrent())
        return;
    const klMatrix4 transform = *getTripod()->getAbsoluteTransform();
    if (m_shadowVolumeMethod == KL_SHADOW_VOLUME_INFINITE)
        renderInfiniteShadowVolume(*lightPosition, transform);
    else if (m_shadowVolumeMethod == KL_SHADOW_VOLUME_FINITE)
        renderFiniteShadowVolume(*lightPosition, transform);
}

void klMesh::renderFiniteShadowVolume(const klVector4& light, const klMatrix4& transform)
{
    klRenderingCore& core = *klRenderingCore::getInstance();
    const klVector4* p = m_pMeshData->m_pShadowVolumeWeldedPositions;
    const float length = m_shadowVolumeExtrusionLength;
    klVertex a;
    klVertex b;
    klVertex c;
    klVertex d;
    a.color = VOLUME_COLOR;
    c.color = VOLUME_COLOR;
    m_pShadowVolume->forEachWorldEdge(p, transform, [&](const klVector4& start, const klVector4& end) {
        a.position = start;
        c.position = end;
        b.position = start + klUnitOrZero(start - light) * length;
        d.position = end + klUnitOrZero(end - light) * length;
        core._renderQuad_v0(&a, &b, &c, &d);
    });
}

void klMesh::renderInfiniteShadowVolume(const klVector4& light, const klMatrix4& transform)
{
    klRenderingCore& core = *klRenderingCore::getInstance();
    klMeshData& data = *m_pMeshData;
    klMeshShadowVolume& sv = *m_pShadowVolume;
    const int n = sv.numVertices;
    klVertex* volume = data.m_pShadowVolumeVertices;
    for (int i = 0; i < n; ++i) {
        volume[i].position = transform * data.m_pShadowVolumeWeldedPositions[i];
        volume[n + i].position = volume[i].position;
    }

    klVertex b;
    klVertex d;
    for (const klShadowVolumeEdge* edge : sv.silhouette) {
        const klVertex& a = volume[edge->m_firstVertex];
        const klVertex& c = volume[edge->m_secondVertex];
        b.color = a.color;
        d.color = c.color;
        sendToInfinity(b.position, a.position, light);
        sendToInfinity(d.position, c.position, light);
        core._renderQuad_v0(&a, &b, &c, &d);
    }

    int caps = 0;
    for (const klShadowVolumeFace& face : sv.faces) {
        if (face.m_vertices[0] < 0)
            continue;
        klMeshFace& cap = data.m_pShadowVolumeCapFaces[caps++];
        for (int k = 0; k < 3; ++k) {
            const int v = face.m_vertices[k];
            if (face.m_facing == KL_SHADOW_VOLUME_FACE_LIT) {
                cap.index[k] = static_cast<std::uint32_t>(v);
                continue;
            }
            sendToInfinity(volume[n + v].position, volume[v].position, light);
            cap.index[k] = static_cast<std::uint32_t>(n + v);
        }
    }
    sv.numCapFaces = caps;
    core._setFaceCullingMode(capDepthComparison());
    core._renderIndexedTriangles(volume, data.m_pShadowVolumeCapFaces, caps, 0);
}

// A mesh drawn opaque this frame lies in the depth buffer: its light cap is its own surface,
// and every cap counts as behind what the buffer holds. One that is not there (hidden, or
// transparent and drawn later) must have its caps tested like any other surface.
int klMesh::capDepthComparison() const
{
    const bool inDepthBuffer
        = m_listed == 1 && isRenderable() == 1 && _hasOpaqueFaces() == 1 && _hasTransparentFaces() == 0;
    return inDepthBuffer ? KL_CMP_NEVER : KL_CMP_LESS;
}

const klShadowVolumeEdge* klMesh::getShadowVolumeEdges() const
{
    return m_pShadowVolume != nullptr ? m_pShadowVolume->edges.data() : nullptr;
}

int klMesh::getNumberOfShadowVolumeEdges() const
{
    return m_pShadowVolume != nullptr ? static_cast<int>(m_pShadowVolume->edges.size()) : 0;
}

const klShadowVolumeFace* klMesh::getShadowVolumeFaces() const
{
    return m_pShadowVolume != nullptr ? m_pShadowVolume->faces.data() : nullptr;
}

int klMesh::getNumberOfShadowVolumeFaces() const
{
    return m_pShadowVolume != nullptr ? static_cast<int>(m_pShadowVolume->faces.size()) : 0;
}

klShadowVolumeEdge* const* klMesh::getSilhouetteEdges() const
{
    return m_pShadowVolume != nullptr ? m_pShadowVolume->silhouette.data() : nullptr;
}

int klMesh::getNumberOfSilhouetteEdges() const
{
    return m_pShadowVolume != nullptr ? static_cast<int>(m_pShadowVolume->silhouette.size()) : 0;
}

klObject* klMesh::getSilhouetteLight() const
{
    return m_pShadowVolume != nullptr && m_pShadowVolume->light ? m_pShadowVolume->light->first() : nullptr;
}

void klMesh::renderShadowVolumeOverlays()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    if (m_showSilhouette == 1) {
        core->_activeCurrentViewMatrix();
        core->_disable(KL_RENDER_STATE_TEXTURING);
        core->_disable(KL_RENDER_STATE_LIGHTING);
        core->_disable(KL_RENDER_STATE_BLENDING);
        core->_setLineSize(4.0f);
        core->_enable(KL_RENDER_STATE_POLYGON_OFFSET);
        renderOccluderSilhouette();
    }
    klObject* light = getSilhouetteLight();
    if (m_showShadowVolume != 1 || light == nullptr)
        return;
    core->_activeCurrentViewMatrix();
    core->_disable(KL_RENDER_STATE_TEXTURING);
    core->_disable(KL_RENDER_STATE_LIGHTING);
    core->_disable(KL_RENDER_STATE_BLENDING);
    core->_setLineSize(1.0f);
    core->_setPolygonRenderingMode(KL_POLYGON_WIREFRAME);
    core->_disable(KL_RENDER_STATE_STENCIL_TEST);
    core->_enable(KL_RENDER_STATE_DEPTH_TEST);
    core->_setFaceCullingMode(KL_CMP_LESS);
    core->_disable(KL_RENDER_STATE_DEPTH_WRITING);
    core->_disable(KL_RENDER_STATE_FACE_CULLING);
    klVector4 at = *light->getTripod()->getAbsolutePosition();
    renderShadowVolume(&at);
}
