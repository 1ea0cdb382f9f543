/*
 * Builds a bounding-volume hierarchy over tagged triangles and answers whether a ray hits one of
 * them. Building boxes each triangle, splits the set recursively with buildNode, then reorders the
 * triangles so that a leaf is one contiguous range. A query precomputes the ray's reciprocals,
 * walks the nodes with a small stack, and runs the exact triangle tests only in leaves whose boxes
 * the ray enters. Nodes refer to triangles by position, so adding triangles calls for a new build
 * before the next query.
 */
#include <kelvane/mesh/kl_triangle_bvh.h>

#include <kelvane/math/kl_math.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr int kLeafSize = 4; // a leaf of up to this many is never split
constexpr int kBins = 16; // candidate planes per axis of the surface-area split
constexpr int kMaxDepth = 60; // deeper nodes stay leaves, which bounds the query stack
constexpr float kInfinity = std::numeric_limits<float>::infinity();

} // namespace

struct klTriangleBVH::Box {
    std::array<float, 3> lo {kInfinity, kInfinity, kInfinity};
    std::array<float, 3> hi {-kInfinity, -kInfinity, -kInfinity};

    void grow(const std::array<float, 3>& p)
    {
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    void merge(const Box& b)
    {
        // An empty box has infinite corners the wrong way round; growing by them would stretch
        // this box over all space.
        if (b.empty())
            return;
        grow(b.lo);
        grow(b.hi);
    }
    bool empty() const { return lo[0] > hi[0]; }
    float halfArea() const
    {
        // Empty bins reach the cost sums with a count of 0, and infinity times 0 would be NaN.
        if (empty())
            return 0.0f;
        const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        // Half the surface is enough, since costs are only compared: sides 1, 2 and 3 give 2 + 6 +
        // 3 = 11.
        return dx * dy + dy * dz + dz * dx;
    }
};

// The build shuffles these small records instead of the triangles; `triangle` remembers the
// position in m_triangles to fetch from at the end.
struct klTriangleBVH::Item {
    Box box;
    std::array<float, 3> centre;
    int triangle;
};

void klTriangleBVH::addTriangle(const klVector4& a, const klVector4& b, const klVector4& c, int tag)
{
    // The edges exactly as the one-triangle test makes them, so that both give the same bits.
    m_triangles.push_back({a, b - a, c - a, tag});
}

void klTriangleBVH::build()
{
    m_nodes.clear();
    if (m_triangles.empty())
        return;
    std::vector<Item> items(m_triangles.size());
    for (std::size_t i = 0; i < m_triangles.size(); ++i) {
        const Triangle& t = m_triangles[i];
        const klVector4 b = t.a + t.e1;
        const klVector4 c = t.a + t.e2;
        Item& item = items[i];
        // b and c come back from the edges with rounding of their own: the nodes' margin covers it.
        item.box.grow({t.a.x, t.a.y, t.a.z});
        item.box.grow({b.x, b.y, b.z});
        item.box.grow({c.x, c.y, c.z});
        for (int k = 0; k < 3; ++k)
            item.centre[k] = 0.5f * (item.box.lo[k] + item.box.hi[k]);
        item.triangle = static_cast<int>(i);
    }
    // Every leaf holds at least one triangle, so n triangles need at most 2n - 1 nodes.
    m_nodes.reserve(2 * items.size());
    buildNode(items, 0, static_cast<int>(items.size()), 0);

    std::vector<Triangle> ordered;
    ordered.reserve(items.size());
    // Leaves store ranges of the final item order, so the triangles must follow it: items 2, 0, 1
    // put old triangle 2 first.
    for (const Item& item : items)
        ordered.push_back(m_triangles[static_cast<std::size_t>(item.triangle)]);
    m_triangles.swap(ordered);
}

// Handles the non-empty range [begin, end) and returns its node's index. The node is appended
// before its children, which fixes the layout that anyHit relies on.
int klTriangleBVH::buildNode(std::vector<Item>& items, int begin, int end, int depth)
{
    const int index = static_cast<int>(m_nodes.size());
    m_nodes.push_back({});
    Box box;
    Box centres;
    for (int i = begin; i < end; ++i) {
        box.merge(items[static_cast<std::size_t>(i)].box);
        centres.grow(items[static_cast<std::size_t>(i)].centre);
    }
    // The slab test and the triangle test round apart; a margin well above float rounding keeps
    // every triangle hit inside its node's box.
    float extent = 0.0f;
    float magnitude = 0.0f;
    for (int k = 0; k < 3; ++k) {
        extent = std::max(extent, box.hi[k] - box.lo[k]);
        magnitude = std::max({magnitude, std::fabs(box.lo[k]), std::fabs(box.hi[k])});
    }
    // With extent 2 and magnitude 100 this is 0.0002 + 0.001 = 0.0012. The magnitude term matters
    // for small triangles far from the origin, and a flat box gains some thickness too.
    const float margin = 1e-4f * extent + 1e-5f * magnitude;
    Node& node = m_nodes[static_cast<std::size_t>(index)];
    for (std::size_t k = 0; k < 3; ++k) {
        node.bounds[k] = box.lo[k] - margin;
        node.bounds[k + 3] = box.hi[k] + margin;
    }

    const int count = end - begin;
    const auto makeLeaf = [&]() {
        Node& leaf = m_nodes[static_cast<std::size_t>(index)];
        leaf.first = begin;
        leaf.count = count;
        return index;
    };
    if (count <= kLeafSize || depth >= kMaxDepth)
        return makeLeaf();

    // Binned surface-area split, the best plane of the three axes.
    const auto binOf = [&](const Item& item, std::size_t axis) {
        const float low = centres.lo[axis];
        const float span = centres.hi[axis] - low;
        // With low 0 and span 8, a centre at 4 falls in bin 8; one at 8 gives 16, which the clamp
        // brings back to 15.
        const int bin = static_cast<int>((item.centre[axis] - low) / span * kBins);
        return std::clamp(bin, 0, kBins - 1);
    };
    std::size_t bestAxis = 0;
    int bestSplit = -1;
    float bestCost = kInfinity;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // Centres level on this axis cannot be separated, and binOf would divide by zero.
        if (!(centres.hi[axis] - centres.lo[axis] > 0.0f))
            continue;
        std::array<Box, kBins> bins;
        std::array<int, kBins> binCounts {};
        for (int i = begin; i < end; ++i) {
            const Item& item = items[static_cast<std::size_t>(i)];
            const auto bin = static_cast<std::size_t>(binOf(item, axis));
            bins[bin].merge(item.box);
            ++binCounts[bin];
        }
        std::array<float, kBins> rightCost {};
        Box right;
        int rightCount = 0;
        // Swept from the high end, so rightCost[b] covers bins b to 15, the far side of plane b.
        for (std::size_t b = kBins - 1; b > 0; --b) {
            right.merge(bins[b]);
            rightCount += binCounts[b];
            rightCost[b] = right.halfArea() * static_cast<float>(rightCount);
        }
        Box left;
        int leftCount = 0;
        for (std::size_t b = 1; b < kBins; ++b) {
            left.merge(bins[b - 1]);
            leftCount += binCounts[b - 1];
            // A plane with everything on one side would make an empty child and leave the other as
            // large as before.
            if (leftCount == 0 || leftCount == count)
                continue;
            const float cost = left.halfArea() * static_cast<float>(leftCount) + rightCost[b];
            if (cost < bestCost) {
                bestCost = cost;
                bestSplit = static_cast<int>(b);
                bestAxis = axis;
            }
        }
    }
    // No plane separates the centres, as when they all coincide, so the leaf may exceed kLeafSize.
    if (bestSplit < 0)
        return makeLeaf();
    // Uses the same binOf and centres as the counting above, so both sides are sure to be
    // non-empty.
    const auto middle = std::partition(items.begin() + begin, items.begin() + end,
        [&](const Item& item) { return binOf(item, bestAxis) < bestSplit; });
    const int split = static_cast<int>(middle - items.begin());

    // This half must be built first: its node then lands at index + 1, which is not stored
    // anywhere.
    buildNode(items, begin, split, depth + 1);
    const int second = buildNode(items, split, end, depth + 1);
    // Fetched again by index, because the recursive calls append to m_nodes.
    Node& inner = m_nodes[static_cast<std::size_t>(index)];
    inner.first = second;
    inner.count = 0;
    return index;
}

namespace {

struct Ray {
    float origin[3];
    float inverse[3]; ///< 1 / dir, a zero component taken as a tiny one of its sign
    int near[3]; ///< per axis, the bound the ray meets first: 0 to 2 low, 3 to 5 high
    int far[3];
};

// The distance at which the ray enters the box, or infinity when it misses it (or the box lies
// wholly behind the origin).
inline float entry(const Ray& ray, const float* bounds)
{
    // For bounds 2 and 5, origin 0 and direction 2, the inverse 0.5 gives entry 1 and exit 2.5, in
    // multiples of the direction's length.
    const float nx = (bounds[ray.near[0]] - ray.origin[0]) * ray.inverse[0];
    const float fx = (bounds[ray.far[0]] - ray.origin[0]) * ray.inverse[0];
    const float ny = (bounds[ray.near[1]] - ray.origin[1]) * ray.inverse[1];
    const float fy = (bounds[ray.far[1]] - ray.origin[1]) * ray.inverse[1];
    const float nz = (bounds[ray.near[2]] - ray.origin[2]) * ray.inverse[2];
    const float fz = (bounds[ray.far[2]] - ray.origin[2]) * ray.inverse[2];
    // The 0 makes an origin inside the box enter at 0, and makes a box behind it fail, since its
    // exit is negative.
    const float enter = std::max(std::max(nx, ny), std::max(nz, 0.0f));
    const float leave = std::min(std::min(fx, fy), fz);
    return enter <= leave ? enter : kInfinity;
}

} // namespace

// Stops at the first hit found, which need not be the nearest.
bool klTriangleBVH::leafHit(
    const Node& node, const klVector4& origin, const klVector4& dir, int skipTag) const
{
    for (int i = node.first; i < node.first + node.count; ++i) {
        const Triangle& t = m_triangles[static_cast<std::size_t>(i)];
        // Passes over every triangle with this tag, not just one.
        if (t.tag == skipTag)
            continue;
        if (klMathTools::mayHitInFront(origin, dir, t.a, t.e1, t.e2) != 1)
            continue;
        float distance = 0.0f;
        if (klMathTools::doesRayIntersectTriangleEdges(origin, dir, t.a, t.e1, t.e2, &distance) == 1
            && distance > 0.0f)
            return true;
    }
    return false;
}

bool klTriangleBVH::anyHit(const klVector4& origin, const klVector4& dir, int skipTag) const
{
    if (m_nodes.empty())
        return false;
    Ray ray {{origin.x, origin.y, origin.z}, {}, {}, {}};
    const float d[3] = {dir.x, dir.y, dir.z};
    for (int k = 0; k < 3; ++k) {
        // A finite stand-in for 1 / 0 keeps 0 * infinity, and its NaN, out of the slab test.
        const float component = d[k] != 0.0f ? d[k] : std::copysign(1e-30f, d[k]);
        // A zero component gives 1e30 in size: origin 1 between bounds 0 and 3 yields about -1e30
        // and 2e30, so that axis sets no limit.
        ray.inverse[k] = 1.0f / component;
        ray.near[k] = ray.inverse[k] < 0.0f ? k + 3 : k;
        ray.far[k] = ray.inverse[k] < 0.0f ? k : k + 3;
    }
    const auto entryOf = [&ray](const Node& node) { return entry(ray, node.bounds); };
    if (entryOf(m_nodes[0]) == kInfinity)
        return false;

    // Each inner node leaves at most one child waiting and lies at a depth below kMaxDepth, so 60
    // entries suffice.
    std::array<int, kMaxDepth + 2> stack;
    int top = 0;
    int current = 0;
    for (;;) {
        const Node& node = m_nodes[static_cast<std::size_t>(current)];
        if (node.count > 0) {
            if (leafHit(node, origin, dir, skipTag))
                return true;
        } else {
            int first = current + 1;
            int second = node.first;
            float firstEntry = entryOf(m_nodes[static_cast<std::size_t>(first)]);
            float secondEntry = entryOf(m_nodes[static_cast<std::size_t>(second)]);
            // Taking the nearer child first may end the search sooner but does not change the
            // answer. After the swap, an infinite firstEntry means both were missed.
            if (secondEntry < firstEntry) {
                std::swap(first, second);
                std::swap(firstEntry, secondEntry);
            }
            if (firstEntry != kInfinity) {
                if (secondEntry != kInfinity)
                    stack[static_cast<std::size_t>(top++)] = second;
                current = first;
                continue;
            }
        }
        if (top == 0)
            return false;
        // A stacked node passed its box test before being pushed, so it is not tested again.
        current = stack[static_cast<std::size_t>(--top)];
    }
}
