/*
 * Turns a set of host points into a triangle mesh by inserting them one at a time into a super
 * triangle that encloses them. initTriangulation() checks and copies the points and must succeed
 * first, since the later steps do nothing until m_ready is 1. Each insertion locates the point,
 * gathers and checks a cavity, then refills it; the cavity is fully checked before a triangle is
 * removed. Records in m_slots hold corners and circles, while m_links holds, under the same slot
 * numbers, the neighbours and the list order. _createMeshData() finally copies the triangles
 * without super corners into the mesh.
 */
#include <kelvane/mesh/procedural/kl_mesh_delaunay.h>

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/mesh/kl_mesh_data.h>

#include <algorithm>
#include <cmath>

// Incremental insertion into a Delaunay triangulation (Bowyer and Watson): each point is located
// by walking over neighbours, the triangles whose circumcircle holds it form a cavity grown from
// the triangle that holds it, and the cavity's boundary is joined to the point. Joining the
// boundary, rather than searching all pairs of cavity corners for empty circles, is what keeps
// points on one circle from leaving holes or overlaps.

namespace {

// Points must lie inside the triangle, not merely within this extent: at second coordinate 0 its
// right edge passes through 5000, so (5000, 0) is refused.
constexpr double SUPER_EXTENT = 10000.0;
// The super triangle's corners in the plane's two coordinates, counter-clockwise in all planes.
constexpr double SUPER_P[3] = {0.0, -SUPER_EXTENT, SUPER_EXTENT};
constexpr double SUPER_Q[3] = {SUPER_EXTENT, -SUPER_EXTENT, -SUPER_EXTENT};
// Where the circle of three collinear points is put: far beyond every point.
constexpr double COLLINEAR_CENTER = 1e9;
// How far around its own cell a point looks for an inserted one to walk from.
constexpr int HINT_RINGS = 2;

// Together with secondCoordinate() this maps a plane to (x, z), (z, y) or, for other values, (x,
// y). setPlaneCoordinates() must keep the same mapping, as circle centres are written through it
// and read back here.
double firstCoordinate(const klVector4& v, int plane)
{
    return plane == KL_DELAUNAY_PLANE_ZY ? v.z : v.x;
}

double secondCoordinate(const klVector4& v, int plane)
{
    return plane == KL_DELAUNAY_PLANE_XZ ? v.z : v.y;
}

// The coordinate off the plane keeps its value, and the two written ones are narrowed to float.
void setPlaneCoordinates(klVector4& v, int plane, double p, double q)
{
    const auto first = static_cast<float>(p);
    const auto second = static_cast<float>(q);
    if (plane == KL_DELAUNAY_PLANE_XZ) {
        v.x = first;
        v.z = second;
    } else if (plane == KL_DELAUNAY_PLANE_ZY) {
        v.z = first;
        v.y = second;
    } else {
        v.x = first;
        v.y = second;
    }
}

// Twice the signed area of (a, b, c): positive when they turn counter-clockwise in the plane.
double orient(double ap, double aq, double bp, double bq, double cp, double cq)
{
    // (0, 0), (1, 0), (0, 1) gives 1, swapping the last two gives -1, and collinear points give 0.
    return (bp - ap) * (cq - aq) - (bq - aq) * (cp - ap);
}

bool strictlyInside(double centerP, double centerQ, double radius, double p, double q)
{
    const double dp = centerP - p;
    const double dq = centerQ - q;
    // A point exactly on the circle counts as outside, so the fourth corner of a square does not
    // by itself break up the triangle of the other three.
    return std::sqrt(dp * dp + dq * dq) < radius;
}

// The third axis is +z for (x, y), but (x, z) and (z, y) turn the other way: x cross z is -y and
// z cross y is -x, so a face counter-clockwise in those planes would look down the axis.
bool reversesWinding(int plane)
{
    return plane == KL_DELAUNAY_PLANE_XZ || plane == KL_DELAUNAY_PLANE_ZY;
}

klTraceManager& trace()
{
    return *klTraceManager::getInstance();
}

} // namespace

klMeshDelaunay::klMeshDelaunay()
{
    klMeshDelaunay::create();
}

klMeshDelaunay::~klMeshDelaunay()
{
    klMeshDelaunay::clear();
}

void klMeshDelaunay::create()
{
    // A point array of an earlier life would otherwise be lost.
    releasePoints();
    m_ready = 0;
    m_numPoints = 0;
    // Entries 0 to 2 of the point array are the super triangle's corners and host points start at
    // 3. The m_super test and the shift by 3 in _createMeshData() depend on this.
    m_superTriangle.m_indices[0] = 0;
    m_superTriangle.m_indices[1] = 1;
    m_superTriangle.m_indices[2] = 2;
    _setObjectType(KL_OBJECT_MESH_DELAUNAY, "KL_OBJECT_MESH_DELAUNAY");
}

void klMeshDelaunay::destroy()
{
    _clear();
}

void klMeshDelaunay::clear()
{
    _clearTrianglesList();
    releasePoints();
    m_numPoints = 0;
    klMesh::clear();
    std::fill(std::begin(m_vertexMarks), std::end(m_vertexMarks), 0);
    std::fill(std::begin(m_removedSlots), std::end(m_removedSlots), 0);
    m_pointP.clear();
    m_pointQ.clear();
    m_fanFrom.clear();
    m_cellPoint.clear();
    m_pointTriangle.clear();
    // Blocks insertion until initTriangulation() has filled the arrays again.
    m_ready = 0;
}

void klMeshDelaunay::releasePoints()
{
    KL_TRACKED_DELETE_ARRAY(m_pPoints);
    m_pPoints = nullptr;
}

// Returns true when the input is refused. It changes nothing itself and runs before clear(), so a
// refused call leaves the earlier triangulation and mesh intact.
bool klMeshDelaunay::refusePoints(const klVertex* points, int count, int plane) const
{
    if (points == nullptr) {
        trace().writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMeshDelaunay::initTriangulation(): no point array for mesh [%s]. Nothing changed.", getName());
        return true;
    }
    if (count > KL_DELAUNAY_MAX_HOST_POINTS) {
        trace().writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMeshDelaunay::initTriangulation(): %d points for mesh [%s], more than the %d a "
            "triangulation takes. Nothing changed.",
            count, getName(), KL_DELAUNAY_MAX_HOST_POINTS);
        return true;
    }
    for (int i = 0; i < count; ++i) {
        const double p = firstCoordinate(points[i].position, plane);
        const double q = secondCoordinate(points[i].position, plane);
        bool inside = true;
        // The super triangle is counter-clockwise, so a point is inside when it lies strictly to
        // the left of all three edges; one on an edge is refused.
        for (int k = 0; k < 3; ++k) {
            const int next = (k + 1) % 3;
            // Written so that NaN fails too.
            if (!(orient(SUPER_P[k], SUPER_Q[k], SUPER_P[next], SUPER_Q[next], p, q) > 0.0))
                inside = false;
        }
        if (!inside) {
            trace().writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klMeshDelaunay::initTriangulation(): point %d of mesh [%s] lies outside the super "
                "triangle of plane %d. Nothing changed.",
                i, getName(), plane);
            return true;
        }
    }
    return false;
}

void klMeshDelaunay::initTriangulation(const klVertex* points, int count, int plane)
{
    // Fewer than three points return without a trace, before the array is even looked at.
    if (count < 3 || refusePoints(points, count, plane))
        return;
    clear();
    m_plane = plane;
    m_pPoints = KL_TRACKED_NEW_ARRAY(klVertex, count + 3);
    // clear() has left m_ready at 0, so the processing calls do nothing after a failed allocation.
    if (m_pPoints == nullptr)
        return;
    m_numPoints = count + 3;
    for (int k = 0; k < 3; ++k)
        setPlaneCoordinates(m_pPoints[k].position, plane, SUPER_P[k], SUPER_Q[k]);
    std::copy(points, points + count, m_pPoints + 3);
    // The plane coordinates are kept as doubles, so that the orientation and circle formulas work
    // on them without a plane lookup each time.
    m_pointP.resize(static_cast<std::size_t>(m_numPoints));
    m_pointQ.resize(static_cast<std::size_t>(m_numPoints));
    for (int i = 0; i < m_numPoints; ++i) {
        m_pointP[static_cast<std::size_t>(i)] = firstCoordinate(m_pPoints[i].position, plane);
        m_pointQ[static_cast<std::size_t>(i)] = secondCoordinate(m_pPoints[i].position, plane);
    }
    m_ready = 1;
}

void klMeshDelaunay::processIncrementalTriangulation()
{
    if (m_ready != 1)
        return;
    startTriangulation();
    for (int i = 3; i < m_numPoints; ++i) {
        // A skipped point, such as a duplicate of an earlier one, does not stop the run. It stays
        // in the vertex array without a face using it.
        if (_addPointToTriangulation(i) == Insertion::overflow) {
            warnOverflow("processIncrementalTriangulation", i);
            return;
        }
    }
    // The mesh of every earlier insertion would only be replaced by the next one.
    _createMeshData();
}

void klMeshDelaunay::_debugInitIncrementalTriangulation()
{
    if (m_ready == 1)
        startTriangulation();
}

void klMeshDelaunay::_debugProcessIncrementalTriangulation(int pointIndex)
{
    if (m_ready != 1)
        return;
    if (pointIndex < 3 || pointIndex >= m_numPoints) {
        trace().writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMeshDelaunay::_debugProcessIncrementalTriangulation(): point %d of mesh [%s] is not "
            "one of 3 to %d. Nothing changed.",
            pointIndex, getName(), m_numPoints - 1);
        return;
    }
    // Without a started triangulation locate() finds no triangle and the point is skipped, so
    // _debugInitIncrementalTriangulation() has to come first.
    if (_addPointToTriangulation(pointIndex) == Insertion::overflow) {
        warnOverflow("_debugProcessIncrementalTriangulation", pointIndex);
        return;
    }
    _createMeshData();
}

void klMeshDelaunay::warnOverflow(const char* operation, int pointIndex) const
{
    trace().writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMeshDelaunay::%s(): point %d of mesh [%s] needs more triangles than the tables hold. The "
        "mesh is left as it was.",
        operation, pointIndex, getName());
}

void klMeshDelaunay::startTriangulation()
{
    _clearTrianglesList();
    // The circle must be known before the triangle is added, because the list stores a copy.
    _findCircleEquation(&m_superTriangle);
    _addTriangleToList(&m_superTriangle);

    // The marks are compared with m_gathering, which restarts here, so old marks could otherwise
    // match a new number. Both counters are raised before use, which leaves 0 to mean unmarked.
    std::fill(std::begin(m_vertexMarks), std::end(m_vertexMarks), 0);
    m_gathering = 0;
    m_insertion = 0;
    const auto points = static_cast<std::size_t>(m_numPoints);
    m_fanFrom.assign(points, -1);
    m_pointTriangle.assign(points, -1);

    // About four points a cell over the host points' extent.
    double lowP = m_pointP[3];
    double highP = lowP;
    double lowQ = m_pointQ[3];
    double highQ = lowQ;
    for (std::size_t i = 3; i < points; ++i) {
        lowP = std::min(lowP, m_pointP[i]);
        highP = std::max(highP, m_pointP[i]);
        lowQ = std::min(lowQ, m_pointQ[i]);
        highQ = std::max(highQ, m_pointQ[i]);
    }
    // 400 host points give sqrt(100) = 10 cells a side, 100 cells in all. Three points would give
    // 0, hence the lower bound of 1.
    m_cellsPerSide = std::max(1, static_cast<int>(std::sqrt((m_numPoints - 3) / 4.0)));
    m_gridLowP = lowP;
    m_gridLowQ = lowQ;
    // When the points share one coordinate the extent is zero; a scale of 0 then puts them all in
    // cell 0 instead of dividing by zero.
    m_cellsPerUnitP = highP > lowP ? m_cellsPerSide / (highP - lowP) : 0.0;
    m_cellsPerUnitQ = highQ > lowQ ? m_cellsPerSide / (highQ - lowQ) : 0.0;
    m_cellPoint.assign(
        static_cast<std::size_t>(m_cellsPerSide) * static_cast<std::size_t>(m_cellsPerSide), -1);
}

int klMeshDelaunay::hintCell(double p, double q) const
{
    return cellQ(q) * m_cellsPerSide + cellP(p);
}

int klMeshDelaunay::cellP(double p) const
{
    // The point at the upper end scales to m_cellsPerSide itself, for example 10 of 10, and the
    // clamp brings it back to the last cell, 9.
    return std::clamp(static_cast<int>((p - m_gridLowP) * m_cellsPerUnitP), 0, m_cellsPerSide - 1);
}

int klMeshDelaunay::cellQ(double q) const
{
    return std::clamp(static_cast<int>((q - m_gridLowQ) * m_cellsPerUnitQ), 0, m_cellsPerSide - 1);
}

// Returns the first usable point found, not necessarily the nearest; it just shortens the walk.
// With -1, locate() starts from the newest triangle instead.
int klMeshDelaunay::nearPoint(double p, double q) const
{
    if (m_cellPoint.empty())
        return -1;
    // The cell of the point first, then the rings of cells around it.
    const int centerP = cellP(p);
    const int centerQ = cellQ(q);
    for (int ring = 0; ring <= HINT_RINGS; ++ring) {
        for (int dq = -ring; dq <= ring; ++dq) {
            for (int dp = -ring; dp <= ring; ++dp) {
                // Skips the inside of the square, which smaller rings have covered: the rings have
                // 1, 8 and 16 cells.
                if (std::max(std::abs(dp), std::abs(dq)) != ring)
                    continue;
                const int cp = centerP + dp;
                const int cq = centerQ + dq;
                if (cp < 0 || cq < 0 || cp >= m_cellsPerSide || cq >= m_cellsPerSide)
                    continue;
                const int point
                    = m_cellPoint[static_cast<std::size_t>(cq) * static_cast<std::size_t>(m_cellsPerSide)
                        + static_cast<std::size_t>(cp)];
                // A remembered triangle may have been removed since, and a walk cannot start from
                // an empty slot.
                if (point >= 0 && isLive(m_pointTriangle[static_cast<std::size_t>(point)]))
                    return point;
            }
        }
    }
    return -1;
}

void klMeshDelaunay::rememberPoint(int pointIndex, int slot)
{
    m_pointTriangle[static_cast<std::size_t>(pointIndex)] = slot;
    const double p = m_pointP[static_cast<std::size_t>(pointIndex)];
    const double q = m_pointQ[static_cast<std::size_t>(pointIndex)];
    // A later point in the same cell replaces the earlier one, so a cell holds a single hint.
    m_cellPoint[static_cast<std::size_t>(hintCell(p, q))] = pointIndex;
}

double klMeshDelaunay::orientation(int a, int b, double p, double q) const
{
    const auto ua = static_cast<std::size_t>(a);
    const auto ub = static_cast<std::size_t>(b);
    return orient(m_pointP[ua], m_pointQ[ua], m_pointP[ub], m_pointQ[ub], p, q);
}

// Reports done, skipped or overflow. Until fillCavity() runs, just stamps and work arrays change,
// so an earlier return leaves the triangulation as it was.
klMeshDelaunay::Insertion klMeshDelaunay::_addPointToTriangulation(int pointIndex)
{
    const double p = m_pointP[static_cast<std::size_t>(pointIndex)];
    const double q = m_pointQ[static_cast<std::size_t>(pointIndex)];
    const int first = locate(p, q);
    if (first < 0)
        return Insertion::skipped;

    // On an edge the triangle across it holds the point as well; on two edges the point is
    // their common corner, a point inserted before.
    const SlotLinks& holder = m_links[static_cast<std::size_t>(first)];
    int edges = 0;
    int second = -1;
    for (int e = 0; e < 3; ++e) {
        // Edge e runs from corner e to corner (e + 1) % 3, and neighbour[e] is the triangle across
        // it, or -1. The same numbering holds wherever links are used.
        if (orientation(holder.corner[e], holder.corner[(e + 1) % 3], p, q) == 0.0) {
            ++edges;
            second = holder.neighbour[e];
        }
    }
    if (edges > 1 || (edges == 1 && second < 0))
        return Insertion::skipped;

    // A new number lets the vetoes of earlier insertions lapse without a pass over the slots.
    ++m_insertion;
    // The one or two triangles that hold the point come first in m_removedSlots and cannot be
    // vetoed, because the point has to replace them.
    const int seeds = second < 0 ? 1 : 2;
    // Each repeat follows the veto of one more triangle, which gatherCavity() then leaves out, so
    // the loop ends.
    for (;;) {
        if (!gatherCavity(pointIndex, first, second))
            return Insertion::overflow;
        const Cavity cavity = checkCavity(p, q, seeds);
        if (cavity == Cavity::starShaped)
            break;
        if (cavity == Cavity::unusable)
            return Insertion::skipped;
    }
    const auto made = static_cast<int>(m_boundary.size());
    // Counts the triangles as they would be afterwards: a point inside the lone super triangle
    // gives 1 - 1 + 3 = 3. Checking here means that nothing has been removed yet if the table is
    // too small.
    if (m_numTriangles - m_numRemoved + made > KL_DELAUNAY_MAX_TRIANGLES)
        return Insertion::overflow;
    return fillCavity(pointIndex) ? Insertion::done : Insertion::overflow;
}

int klMeshDelaunay::locate(double p, double q) const
{
    const int near = nearPoint(p, q);
    const int start = near >= 0 ? m_pointTriangle[static_cast<std::size_t>(near)] : m_lastSlot;
    if (start < 0)
        return -1;
    const int found = walk(start, p, q);
    // A walk that leaves the border or reaches its step limit is followed by a search of the whole
    // list, so a misled walk does not lose the point.
    return found >= 0 ? found : scanForTriangle(p, q);
}

int klMeshDelaunay::walk(int start, double p, double q) const
{
    // A walk over a Delaunay triangulation reaches the point; the turning first edge and the
    // step limit keep rounding from trapping it in a cycle.
    int t = start;
    for (int steps = 0; steps <= m_numTriangles; ++steps) {
        const SlotLinks& links = m_links[static_cast<std::size_t>(t)];
        int beyond = -1;
        for (int k = 0; k < 3 && beyond < 0; ++k) {
            // The edge tested first shifts with the step number, so a triangle visited again may
            // be left through a different edge.
            const int e = (k + steps) % 3;
            if (orientation(links.corner[e], links.corner[(e + 1) % 3], p, q) < 0.0)
                beyond = e;
        }
        // The point is beyond none of the edges, so it is inside the triangle or on its border;
        // _addPointToTriangulation() tells these apart.
        if (beyond < 0)
            return t;
        t = links.neighbour[beyond];
        if (t < 0)
            return -1;
    }
    return -1;
}

int klMeshDelaunay::scanForTriangle(double p, double q) const
{
    for (int s = m_firstSlot; s >= 0; s = m_links[static_cast<std::size_t>(s)].next) {
        const SlotLinks& links = m_links[static_cast<std::size_t>(s)];
        bool holds = true;
        // Zero is accepted as in walk(), so both ways of locating treat a point on an edge alike.
        for (int e = 0; e < 3 && holds; ++e)
            holds = orientation(links.corner[e], links.corner[(e + 1) % 3], p, q) >= 0.0;
        if (holds)
            return s;
    }
    return -1;
}

bool klMeshDelaunay::gatherCavity(int pointIndex, int first, int second)
{
    const klVertex* point = &m_pPoints[pointIndex];
    // A fresh number unmarks the triangles of the previous cavity at once.
    ++m_gathering;
    m_numRemoved = 0;
    const auto take = [this](int slot) {
        if (m_numRemoved == KL_DELAUNAY_MAX_REPLACED_TRIANGLES)
            return false;
        m_removedSlots[m_numRemoved++] = slot;
        m_links[static_cast<std::size_t>(slot)].gathered = m_gathering;
        return true;
    };
    take(first);
    if (second >= 0)
        take(second);
    // m_removedSlots doubles as the queue: take() appends while this loop reads, so the cavity
    // spreads from neighbour to neighbour until no circle beyond its edge holds the point.
    for (int n = 0; n < m_numRemoved; ++n) {
        const SlotLinks& links = m_links[static_cast<std::size_t>(m_removedSlots[n])];
        for (const int u : links.neighbour) {
            if (u < 0)
                continue;
            const SlotLinks& other = m_links[static_cast<std::size_t>(u)];
            // Already taken triangles must not enter twice, and vetoed ones stay out for the rest
            // of this insertion.
            if (other.gathered == m_gathering || other.vetoed == m_insertion)
                continue;
            if (_isPointBelongToCircumCircle(m_slots[u], point) == 1 && !take(u))
                return false;
        }
    }
    return true;
}

klMeshDelaunay::Cavity klMeshDelaunay::checkCavity(double p, double q, int seeds)
{
    // Exact arithmetic always gives a cavity whose boundary the point sees from inside, edge by
    // edge, with every corner on it. Rounding near a common circle may not: then the triangle that
    // spoils it stays out and the cavity is gathered again.
    const auto veto = [this, seeds](int n) {
        if (n < seeds)
            return Cavity::unusable;
        m_links[static_cast<std::size_t>(m_removedSlots[n])].vetoed = m_insertion;
        return Cavity::vetoed;
    };
    m_numCavityVertices = 0;
    for (int n = 0; n < m_numRemoved; ++n) {
        for (const int v : m_links[static_cast<std::size_t>(m_removedSlots[n])].corner) {
            // Corners are shared between cavity triangles; the mark makes each count once.
            if (m_vertexMarks[v] != m_gathering) {
                m_vertexMarks[v] = m_gathering;
                ++m_numCavityVertices;
            }
        }
    }
    m_boundary.clear();
    for (int n = 0; n < m_numRemoved; ++n) {
        const int s = m_removedSlots[n];
        const SlotLinks& links = m_links[static_cast<std::size_t>(s)];
        for (int e = 0; e < 3; ++e) {
            const int u = links.neighbour[e];
            // An edge between two cavity triangles disappears with them, so just edges with
            // nothing or an ungathered triangle across them form the boundary.
            if (u >= 0 && m_links[static_cast<std::size_t>(u)].gathered == m_gathering)
                continue;
            const int from = links.corner[e];
            const int to = links.corner[(e + 1) % 3];
            // The new triangle on this edge would be flat or turned over unless the point is
            // strictly to its left.
            if (!(orientation(from, to, p, q) > 0.0))
                return veto(n);
            int outsideEdge = -1;
            if (u >= 0) {
                const SlotLinks& other = m_links[static_cast<std::size_t>(u)];
                outsideEdge
                    = static_cast<int>(std::find(other.neighbour, other.neighbour + 3, s) - other.neighbour);
            }
            // Neighbours name each other both ways, so the search above finds the way back.
            m_boundary.push_back({from, to, outsideEdge < 3 ? u : -1, outsideEdge, -1});
            // The negated number records that a boundary edge starts at this corner; corners still
            // holding the positive number are the ones the search below looks for.
            m_vertexMarks[from] = -m_gathering;
        }
    }
    // A closed boundary through each corner once has as many edges as corners: 3 and 3 for one
    // triangle, 4 and 4 for two that share an edge. Three triangles around an enclosed corner have
    // 3 edges but 4 corners.
    if (static_cast<int>(m_boundary.size()) == m_numCavityVertices)
        return Cavity::starShaped;
    // A corner that no boundary edge starts from would vanish inside the cavity.
    for (int n = m_numRemoved - 1; n >= seeds; --n)
        for (const int v : m_links[static_cast<std::size_t>(m_removedSlots[n])].corner)
            if (m_vertexMarks[v] == m_gathering)
                return veto(n);
    return Cavity::unusable;
}

bool klMeshDelaunay::fillCavity(int pointIndex)
{
    // Removal comes first so that the freed slots are available to the new triangles. The boundary
    // holds its own copies of corners and outside neighbours, so nothing needed is lost.
    for (int n = 0; n < m_numRemoved; ++n)
        _removeTriangleFromList(m_removedSlots[n]);
    for (BoundaryEdge& edge : m_boundary) {
        // Starting with the point keeps the counter-clockwise order checkCavity() has confirmed,
        // and fixes the edges: 0 is (point, from), 1 is (from, to) and 2 is (to, point).
        m_candidate.m_indices[0] = pointIndex;
        m_candidate.m_indices[1] = edge.from;
        m_candidate.m_indices[2] = edge.to;
        _findCircleEquation(&m_candidate);
        const int before = m_numTriangles;
        _addTriangleToList(&m_candidate);
        // _addTriangleToList() returns nothing, so an unchanged count is how a failure shows.
        if (m_numTriangles == before) {
            // Out of memory half way: no triangulation is better than a torn one.
            _clearTrianglesList();
            return false;
        }
        // New triangles are appended to the list, so the last slot is the one just made.
        edge.made = m_lastSlot;
        m_links[static_cast<std::size_t>(edge.made)].neighbour[1] = edge.outside;
        // The outside triangle still names a removed slot, so its link has to be turned to the new
        // one.
        if (edge.outside >= 0)
            m_links[static_cast<std::size_t>(edge.outside)].neighbour[edge.outsideEdge] = edge.made;
        m_fanFrom[static_cast<std::size_t>(edge.from)] = edge.made;
    }
    // New triangle (i, from, to) meets the one of the next boundary edge along (to, i).
    for (const BoundaryEdge& edge : m_boundary) {
        // Needs a second pass, because the triangle starting at edge.to may not exist until the
        // first has ended. Entries of m_fanFrom left by earlier insertions do no harm, as each
        // corner of this boundary has just been overwritten.
        const int next = m_fanFrom[static_cast<std::size_t>(edge.to)];
        m_links[static_cast<std::size_t>(edge.made)].neighbour[2] = next;
        m_links[static_cast<std::size_t>(next)].neighbour[0] = edge.made;
        // Every cavity corner lies on the boundary, so each keeps a live triangle to start from.
        m_pointTriangle[static_cast<std::size_t>(edge.from)] = edge.made;
    }
    rememberPoint(pointIndex, m_boundary.front().made);
    return true;
}

int klMeshDelaunay::_isPointBelongToCircumCircle(const klDelaunayTriangle* t, const klVertex* point) const
{
    // The centre was stored as floats, so the answer can be off for points very near the circle;
    // checkCavity() is there to catch cavities this spoils.
    const klVector4& center = t->m_circumCircle.m_center.position;
    return strictlyInside(firstCoordinate(center, m_plane), secondCoordinate(center, m_plane),
               t->m_circumCircle.m_radius, firstCoordinate(point->position, m_plane),
               secondCoordinate(point->position, m_plane))
        ? 1
        : 0;
}

void klMeshDelaunay::_findCircleEquation(klDelaunayTriangle* t)
{
    // The coordinate arrays are filled just before m_ready becomes 1, so they cannot be indexed
    // earlier.
    if (m_ready != 1)
        return;
    const auto at = [this, t](int k) { return static_cast<std::size_t>(t->m_indices[k]); };
    const double ap = m_pointP[at(0)];
    const double aq = m_pointQ[at(0)];
    const double bp = m_pointP[at(1)];
    const double bq = m_pointQ[at(1)];
    const double cp = m_pointP[at(2)];
    const double cq = m_pointQ[at(2)];
    const double d = orient(ap, aq, bp, bq, cp, cq);
    double centerP = COLLINEAR_CENTER;
    double centerQ = COLLINEAR_CENTER;
    if (d != 0.0) {
        const double a2 = ap * ap + aq * aq;
        const double b2 = bp * bp + bq * bq;
        const double c2 = cp * cp + cq * cq;
        // The centre is equally far from all three corners. For (0, 0), (2, 0), (0, 2), d is 4,
        // the centre is (8 / 8, 8 / 8) = (1, 1) and the radius is 1.414.
        centerP = ((bq - cq) * a2 + (aq - bq) * c2 + (cq - aq) * b2) / (2.0 * d);
        centerQ = ((ap - cp) * b2 + (cp - bp) * a2 + (bp - ap) * c2) / (2.0 * d);
    }
    const double radius = std::sqrt((ap - centerP) * (ap - centerP) + (aq - centerQ) * (aq - centerQ));
    setPlaneCoordinates(t->m_circumCircle.m_center.position, m_plane, centerP, centerQ);
    t->m_circumCircle.m_radius = radius;
}

void klMeshDelaunay::_addTriangleToList(klDelaunayTriangle* t)
{
    // Sized once for the full table, so references into m_links stay valid while triangles are
    // added.
    if (m_links.empty())
        m_links.resize(KL_DELAUNAY_MAX_TRIANGLES);
    int slot = m_ringCursor;
    // The search starts at the slot filled last and wraps round, which usually avoids passing over
    // the occupied start of the table. A full table ends it with the count unchanged.
    for (int looked = 0; m_slots[slot] != nullptr; slot = (slot + 1) % KL_DELAUNAY_MAX_TRIANGLES)
        if (++looked == KL_DELAUNAY_MAX_TRIANGLES)
            return;
    auto* record = KL_TRACKED_NEW(klDelaunayTriangle);
    if (record == nullptr)
        return;
    m_ringCursor = slot;
    // Set before the copy, so the stored record carries the flag that keeps it out of the mesh.
    t->m_super
        = std::any_of(std::begin(t->m_indices), std::end(t->m_indices), [](int i) { return i < 3; }) ? 1 : 0;
    *record = *t;
    record->m_slot = slot;
    m_slots[slot] = record;

    SlotLinks& links = m_links[static_cast<std::size_t>(slot)];
    std::copy(std::begin(t->m_indices), std::end(t->m_indices), links.corner);
    // The slot may have been used before, so old neighbours and stamps must go. fillCavity() sets
    // the real neighbours afterwards.
    std::fill(std::begin(links.neighbour), std::end(links.neighbour), -1);
    links.gathered = 0;
    links.vetoed = 0;
    links.previous = m_lastSlot;
    links.next = -1;
    if (m_lastSlot >= 0)
        m_links[static_cast<std::size_t>(m_lastSlot)].next = slot;
    else
        m_firstSlot = slot;
    m_lastSlot = slot;
    ++m_numTriangles;
}

// Takes the triangle out of the list and frees its record, but leaves adjacent triangles pointing
// at the slot; fillCavity() relinks those.
void klMeshDelaunay::_removeTriangleFromList(int slot)
{
    if (!isLive(slot))
        return;
    const SlotLinks& links = m_links[static_cast<std::size_t>(slot)];
    if (links.previous >= 0)
        m_links[static_cast<std::size_t>(links.previous)].next = links.next;
    else
        m_firstSlot = links.next;
    if (links.next >= 0)
        m_links[static_cast<std::size_t>(links.next)].previous = links.previous;
    else
        m_lastSlot = links.previous;
    KL_TRACKED_DELETE(m_slots[slot]);
    m_slots[slot] = nullptr;
    --m_numTriangles;
}

void klMeshDelaunay::_clearTrianglesList()
{
    // The next slot is read after the record is deleted, which works because the order lives in
    // m_links and not in the record.
    for (int s = m_firstSlot; s >= 0; s = m_links[static_cast<std::size_t>(s)].next)
        KL_TRACKED_DELETE(m_slots[s]);
    std::fill(std::begin(m_slots), std::end(m_slots), nullptr);
    m_firstSlot = -1;
    m_lastSlot = -1;
    m_numTriangles = 0;
    m_ringCursor = 0;
}

void klMeshDelaunay::_createMeshData()
{
    // Triangles with a super corner are counted first, so that the face array gets its exact size.
    int supers = 0;
    for (int s = m_firstSlot; s >= 0; s = m_links[static_cast<std::size_t>(s)].next)
        supers += m_slots[s]->m_super == 1 ? 1 : 0;
    klMesh::clear();
    // Never into a record shared with another mesh, nor into none.
    if (m_pMeshData == nullptr || _ownsMeshData() != 1)
        createMeshData();
    klMeshData& data = *m_pMeshData;

    const int faces = m_numTriangles - supers;
    data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, faces);
    data.m_numFaces = data.m_pFaces != nullptr ? faces : 0;
    const bool reversed = reversesWinding(m_plane);
    int f = 0;
    for (int s = m_firstSlot; s >= 0 && f < data.m_numFaces; s = m_links[static_cast<std::size_t>(s)].next) {
        const klDelaunayTriangle& t = *m_slots[s];
        if (t.m_super == 1)
            continue;
        // Shifts to the mesh's numbering, which has no super corners: (5, 3, 4) becomes (2, 0, 1),
        // or (2, 1, 0) when the winding is reversed.
        const auto corner = [&t](int k) { return static_cast<std::uint32_t>(t.m_indices[k] - 3); };
        data.m_pFaces[f++] = reversed ? klMeshFace {{corner(0), corner(2), corner(1)}}
                                      : klMeshFace {{corner(0), corner(1), corner(2)}};
    }

    // Host points are copied in their original order, including skipped ones, so vertex n is still
    // host point n.
    const int vertices = m_numPoints - 3;
    data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, vertices);
    data.m_numVertices = data.m_pVertices != nullptr ? vertices : 0;
    if (data.m_pVertices != nullptr)
        std::copy(m_pPoints + 3, m_pPoints + m_numPoints, data.m_pVertices);

    _setNormalsUpdateState(1);
    setNeedPreprocessingState(1);
    // New vertices: their tangent frames and the bounding volume follow them, so that the mesh
    // is neither lit by stale frames nor culled by a stale volume.
    _setTangentSpaceUpdateState(1);
    setComputeBoundingVolumeState(1);
}
