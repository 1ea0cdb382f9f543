#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

#include <cstdint>
#include <vector>

/// A set of triangles, each with a tag of the caller's (such as its face index), and a
/// bounding-volume hierarchy over them that answers whether a ray hits any of them. A hit is
/// what `klMathTools::doesRayIntersectTriangle` reports with a distance above 0, to the last
/// bit: the hierarchy only spares the tests of triangles the ray cannot reach.
///
/// Fill it with `addTriangle`, then `build`; after that it is read only, and any number of
/// threads may query it at once. Adding after `build` needs another `build` before queries.
class KL_API klTriangleBVH {
public:
    /// Appends the triangle (a, b, c) with `tag`; only x, y and z are read.
    void addTriangle(const klVector4& a, const klVector4& b, const klVector4& c, int tag);
    /// Builds the hierarchy over every triangle added so far.
    void build();
    /// True when the ray from `origin` along `dir` (any length but 0) hits a triangle whose tag
    /// is not `skipTag` at a distance above 0. An empty set, or one not built, is never hit.
    bool anyHit(const klVector4& origin, const klVector4& dir, int skipTag) const;
    int size() const { return static_cast<int>(m_triangles.size()); }

private:
    struct alignas(64) Triangle {
        klVector4 a, e1, e2; ///< a corner and the two edges from it
        int tag;
    };
    /// An inner node's children are the next node and node `first`; a leaf (count above 0)
    /// holds the triangles [first, first + count) of the leaf order.
    struct alignas(32) Node {
        float bounds[6]; ///< the low corner's x, y, z, then the high corner's
        std::int32_t first;
        std::int32_t count;
    };
    struct Box;
    struct Item;

    int buildNode(std::vector<Item>& items, int begin, int end, int depth);
    bool leafHit(const Node& node, const klVector4& origin, const klVector4& dir, int skipTag) const;

    std::vector<Triangle> m_triangles; ///< in the order added until `build`, then in leaf order
    std::vector<Node> m_nodes;
};
