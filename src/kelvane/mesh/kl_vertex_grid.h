#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vertex.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

/// The grid that finds near vertices: which vertices of an array lie within a box tolerance of
/// each other, exactly as `klVertex::isPositionEqual(other, epsilon)` answers for every pair, but
/// without comparing every pair.
///
/// Vertices whose positions are equal form one group; a group's members are listed by ascending
/// vertex index, and the groups near a group are found through a grid of cells at least twice
/// the tolerance wide, so only neighbouring cells are searched. The cost is that of sorting the
/// vertices into cells plus one test per pair of groups in neighbouring cells.
///
/// A vertex with a coordinate that is not finite matches nothing (no tolerance holds against an
/// infinite or undefined difference), except under an infinite tolerance; a negative or undefined
/// tolerance matches nothing at all. The grid keeps a copy of the positions: later changes to
/// the vertices are not seen.
class KL_API klVertexGrid {
public:
    klVertexGrid(const klVertex* vertices, int count, float epsilon);
    /// The same over bare positions.
    klVertexGrid(const klVector4* positions, int count, float epsilon);

    int getNumberOfGroups() const { return static_cast<int>(m_groupStart.size()) - 1; }
    int groupOf(int vertex) const { return m_groupOf[static_cast<std::size_t>(vertex)]; }
    /// The group's vertices, ascending.
    std::span<const int> members(int group) const
    {
        const auto g = static_cast<std::size_t>(group);
        return {m_members.data() + m_groupStart[g], m_members.data() + m_groupStart[g + 1]};
    }
    /// `klVertex::isPositionEqual` of the two vertices, from the grid's own copy of the positions.
    bool matches(int a, int b) const
    {
        const klVector4& p = m_points[static_cast<std::size_t>(a)];
        const klVector4& q = m_points[static_cast<std::size_t>(b)];
        return std::fabs(p.x - q.x) <= m_epsilon && std::fabs(p.y - q.y) <= m_epsilon
            && std::fabs(p.z - q.z) <= m_epsilon;
    }
    /// True when the group's vertices match each other: always, but for a vertex that matches
    /// nothing (see above), which stands alone in its group.
    bool isSelfNear(int group) const { return m_selfNear[static_cast<std::size_t>(group)] != 0; }
    /// Calls `visit(h)` once for every other group h whose positions match the group's, in no set
    /// order.
    template <class Visit> void forEachNearGroup(int group, Visit&& visit) const
    {
        if (!isSelfNear(group) && m_mode != Mode::everything)
            return;
        if (m_mode == Mode::everything) {
            for (int h = 0; h < getNumberOfGroups(); ++h)
                if (h != group && match(group, h))
                    visit(h);
            return;
        }
        if (m_mode != Mode::cells)
            return;
        if (!m_nearStart.empty()) {
            const auto g = static_cast<std::size_t>(group);
            for (int at = m_nearStart[g]; at < m_nearStart[g + 1]; ++at)
                visit(m_near[static_cast<std::size_t>(at)]);
            return;
        }
        searchCells(group, visit);
    }

private:
    enum class Mode { nothing, cells, everything };
    struct CellKey {
        std::int64_t x, y, z;
        bool operator==(const CellKey&) const = default;
    };

    template <class Visit> void searchCells(int group, Visit&& visit) const
    {
        CellKey low;
        CellKey high;
        reachOf(group, low, high);
        for (std::int64_t x = low.x; x <= high.x; ++x)
            for (std::int64_t y = low.y; y <= high.y; ++y)
                for (std::int64_t z = low.z; z <= high.z; ++z) {
                    const int cell = findCell(CellKey {x, y, z});
                    if (cell < 0)
                        continue;
                    const auto c = static_cast<std::size_t>(cell);
                    for (int at = m_cellGroupStart[c]; at < m_cellGroupStart[c + 1]; ++at)
                        if (at != group && match(group, at))
                            visit(at);
                }
    }

    void build(float epsilon);
    int representative(int group) const;
    bool match(int g, int h) const;
    void buildSingletons(int count);
    void buildCells(int count);
    void buildEverything(int count);
    /// Groups the finite vertices of `order` (sorted by cell) run by run of equal cells.
    void groupCellRuns(std::vector<int>& order, const std::vector<int>& cellOf, int numCells);
    void addGroup(const int* first, const int* last, bool selfNear);
    void listNearGroups();
    CellKey keyOf(int vertex) const;
    void reachOf(int group, CellKey& low, CellKey& high) const;
    int findCell(const CellKey& key) const;
    int insertCell(const CellKey& key);
    std::size_t slotOf(const CellKey& key) const;

    std::vector<klVector4> m_points; ///< the positions, packed
    float m_epsilon;
    Mode m_mode = Mode::nothing;
    double m_cellSize = 1.0;
    double m_reach = 0.0;
    std::vector<int> m_groupOf;
    std::vector<int> m_groupStart {0};
    std::vector<int> m_members;
    std::vector<char> m_selfNear;
    // Cells, with groups numbered cell by cell, so each cell's groups are one range.
    std::vector<CellKey> m_cellKeys;
    std::vector<int> m_cellSlots; ///< open addressing, a power of two long; -1 is free
    std::vector<int> m_cellGroupStart;
    // The near groups of every group, as compressed rows, while they fit in a budget; without
    // them each visit searches the cells again.
    std::vector<int> m_nearStart;
    std::vector<int> m_near;
};
