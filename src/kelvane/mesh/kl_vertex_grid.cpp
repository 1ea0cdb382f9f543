#include <kelvane/mesh/kl_vertex_grid.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isFinite(const klVector4& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool lessByPosition(const klVector4& a, const klVector4& b)
{
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.z < b.z;
}

std::int64_t cellIndex(double coordinate, double cellSize)
{
    return static_cast<std::int64_t>(std::floor(coordinate / cellSize));
}

} // namespace

klVertexGrid::klVertexGrid(const klVertex* vertices, int count, float epsilon)
    : m_epsilon(epsilon)
{
    count = vertices != nullptr ? std::max(0, count) : 0;
    m_points.resize(static_cast<std::size_t>(count));
    for (int v = 0; v < count; ++v)
        m_points[static_cast<std::size_t>(v)] = vertices[v].position;
    build(epsilon);
}

klVertexGrid::klVertexGrid(const klVector4* positions, int count, float epsilon)
    : m_epsilon(epsilon)
{
    count = positions != nullptr ? std::max(0, count) : 0;
    m_points.assign(positions, positions + count);
    build(epsilon);
}

void klVertexGrid::build(float epsilon)
{
    const int count = static_cast<int>(m_points.size());
    m_groupOf.assign(static_cast<std::size_t>(count), -1);
    // -0.0 is a tolerance of 0; NaN and negative ones hold for no pair.
    if (!(epsilon >= 0.0f))
        buildSingletons(count);
    else if (std::isinf(epsilon))
        buildEverything(count);
    else
        buildCells(count);
}

int klVertexGrid::representative(int group) const
{
    return m_members[static_cast<std::size_t>(m_groupStart[static_cast<std::size_t>(group)])];
}

bool klVertexGrid::match(int g, int h) const
{
    return matches(representative(g), representative(h));
}

void klVertexGrid::addGroup(const int* first, const int* last, bool selfNear)
{
    const int group = getNumberOfGroups();
    for (const int* v = first; v != last; ++v) {
        m_members.push_back(*v);
        m_groupOf[static_cast<std::size_t>(*v)] = group;
    }
    m_groupStart.push_back(static_cast<int>(m_members.size()));
    m_selfNear.push_back(selfNear ? 1 : 0);
}

void klVertexGrid::buildSingletons(int count)
{
    m_mode = Mode::nothing;
    m_members.reserve(static_cast<std::size_t>(count));
    for (int v = 0; v < count; ++v)
        addGroup(&v, &v + 1, false);
}

void klVertexGrid::buildEverything(int count)
{
    // Every finite position matches every other one, and even a vertex that is not finite may
    // match under an infinite tolerance: all groups are compared with all.
    m_mode = Mode::everything;
    std::vector<int> order;
    std::vector<int> odd;
    for (int v = 0; v < count; ++v)
        (isFinite(m_points[static_cast<std::size_t>(v)]) ? order : odd).push_back(v);
    const std::vector<int> cellOf(static_cast<std::size_t>(count), 0);
    groupCellRuns(order, cellOf, 1);
    for (const int v : odd)
        addGroup(&v, &v + 1, false);
}

void klVertexGrid::buildCells(int count)
{
    m_mode = Mode::cells;
    double largest = 0.0;
    std::vector<int> finite;
    finite.reserve(static_cast<std::size_t>(count));
    for (int v = 0; v < count; ++v) {
        const klVector4& p = m_points[static_cast<std::size_t>(v)];
        if (!isFinite(p))
            continue;
        finite.push_back(v);
        largest = std::max({largest, std::fabs(double(p.x)), std::fabs(double(p.y)), std::fabs(double(p.z))});
    }
    // A match differs by at most the tolerance plus the rounding of one float subtraction, which
    // the reach covers. Cells of four reaches make the box around a point span at most two cells
    // per axis; the floor on the size keeps cell indices well inside 64 bits (and exact) for any
    // tolerance, however small.
    m_reach = double(m_epsilon) * (1.0 + std::ldexp(1.0, -20));
    m_cellSize = std::max(4.0 * m_reach, largest * std::ldexp(1.0, -40));
    if (!(m_cellSize > 0.0))
        m_cellSize = 1.0;

    std::size_t slots = 16;
    while (slots < 2 * finite.size())
        slots *= 2;
    m_cellSlots.assign(slots, -1);
    std::vector<int> cellOf(static_cast<std::size_t>(count), -1);
    for (const int v : finite)
        cellOf[static_cast<std::size_t>(v)] = insertCell(keyOf(v));

    // Counting sort by cell; vertices stay in ascending order within a cell.
    const auto numCells = static_cast<int>(m_cellKeys.size());
    std::vector<int> start(static_cast<std::size_t>(numCells) + 1, 0);
    for (const int v : finite)
        ++start[static_cast<std::size_t>(cellOf[static_cast<std::size_t>(v)]) + 1];
    for (int c = 0; c < numCells; ++c)
        start[static_cast<std::size_t>(c) + 1] += start[static_cast<std::size_t>(c)];
    std::vector<int> order(finite.size());
    for (const int v : finite)
        order[static_cast<std::size_t>(
            start[static_cast<std::size_t>(cellOf[static_cast<std::size_t>(v)])]++)]
            = v;
    groupCellRuns(order, cellOf, numCells);

    // Vertices that are not finite match nothing, themselves included.
    for (int v = 0; v < count; ++v)
        if (m_groupOf[static_cast<std::size_t>(v)] < 0)
            addGroup(&v, &v + 1, false);
    listNearGroups();
}

void klVertexGrid::listNearGroups()
{
    // Callers visit the near groups of most groups several times; listing them once saves the
    // cell searches, unless crowded positions would make the lists larger than the mesh.
    const std::size_t budget = 8 * m_groupOf.size() + (std::size_t {1} << 16);
    std::vector<int> start(static_cast<std::size_t>(getNumberOfGroups()) + 1, 0);
    std::vector<int> near;
    for (int g = 0; g < getNumberOfGroups(); ++g) {
        if (isSelfNear(g))
            searchCells(g, [&](int h) { near.push_back(h); });
        if (near.size() > budget)
            return;
        start[static_cast<std::size_t>(g) + 1] = static_cast<int>(near.size());
    }
    m_nearStart = std::move(start);
    m_near = std::move(near);
}

void klVertexGrid::groupCellRuns(std::vector<int>& order, const std::vector<int>& cellOf, int numCells)
{
    m_members.reserve(m_groupOf.size());
    m_cellGroupStart.assign(static_cast<std::size_t>(numCells) + 1, 0);
    const auto byPositionThenIndex = [this](int a, int b) {
        const klVector4& pa = m_points[static_cast<std::size_t>(a)];
        const klVector4& pb = m_points[static_cast<std::size_t>(b)];
        if (lessByPosition(pa, pb))
            return true;
        if (lessByPosition(pb, pa))
            return false;
        return a < b;
    };
    std::size_t runStart = 0;
    while (runStart < order.size()) {
        const int cell = cellOf[static_cast<std::size_t>(order[runStart])];
        std::size_t runEnd = runStart;
        while (runEnd < order.size() && cellOf[static_cast<std::size_t>(order[runEnd])] == cell)
            ++runEnd;
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(runStart),
            order.begin() + static_cast<std::ptrdiff_t>(runEnd), byPositionThenIndex);
        m_cellGroupStart[static_cast<std::size_t>(cell)] = getNumberOfGroups();
        for (std::size_t first = runStart; first < runEnd;) {
            std::size_t last = first + 1;
            // Equal floats, -0 and +0 alike, differ by exactly 0 and so match at any tolerance.
            while (last < runEnd
                && m_points[static_cast<std::size_t>(order[last])]
                    == m_points[static_cast<std::size_t>(order[first])])
                ++last;
            addGroup(order.data() + first, order.data() + last, true);
            first = last;
        }
        m_cellGroupStart[static_cast<std::size_t>(cell) + 1] = getNumberOfGroups();
        runStart = runEnd;
    }
}

klVertexGrid::CellKey klVertexGrid::keyOf(int vertex) const
{
    const klVector4& p = m_points[static_cast<std::size_t>(vertex)];
    return {cellIndex(p.x, m_cellSize), cellIndex(p.y, m_cellSize), cellIndex(p.z, m_cellSize)};
}

void klVertexGrid::reachOf(int group, CellKey& low, CellKey& high) const
{
    // The cell index grows with the coordinate, so every point within reach lies in a cell
    // between those of the box's corners.
    const klVector4& p = m_points[static_cast<std::size_t>(representative(group))];
    low = {cellIndex(p.x - m_reach, m_cellSize), cellIndex(p.y - m_reach, m_cellSize),
        cellIndex(p.z - m_reach, m_cellSize)};
    high = {cellIndex(p.x + m_reach, m_cellSize), cellIndex(p.y + m_reach, m_cellSize),
        cellIndex(p.z + m_reach, m_cellSize)};
}

std::size_t klVertexGrid::slotOf(const CellKey& key) const
{
    auto h = static_cast<std::uint64_t>(key.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(key.y) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<std::uint64_t>(key.z) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & (m_cellSlots.size() - 1);
}

int klVertexGrid::findCell(const CellKey& key) const
{
    for (std::size_t slot = slotOf(key);; slot = (slot + 1) & (m_cellSlots.size() - 1)) {
        const int cell = m_cellSlots[slot];
        if (cell < 0)
            return -1;
        if (m_cellKeys[static_cast<std::size_t>(cell)] == key)
            return cell;
    }
}

int klVertexGrid::insertCell(const CellKey& key)
{
    std::size_t slot = slotOf(key);
    for (;; slot = (slot + 1) & (m_cellSlots.size() - 1)) {
        const int cell = m_cellSlots[slot];
        if (cell < 0)
            break;
        if (m_cellKeys[static_cast<std::size_t>(cell)] == key)
            return cell;
    }
    m_cellSlots[slot] = static_cast<int>(m_cellKeys.size());
    m_cellKeys.push_back(key);
    return m_cellSlots[slot];
}
