#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>

#include <vector>

/// Planes of `klMeshDelaunay::initTriangulation`: the two coordinates a point is read through,
/// and the axis the faces look along. Any value other than 2 and 3 is the x-y plane.
inline constexpr int KL_DELAUNAY_PLANE_XY = 1; ///< (x, y); faces towards +z
inline constexpr int KL_DELAUNAY_PLANE_XZ = 2; ///< (x, z); faces towards +y
inline constexpr int KL_DELAUNAY_PLANE_ZY = 3; ///< (z, y); faces towards +x

/// The limits of one triangulation: the points with the super triangle's three, the live
/// triangles, and the triangles one insertion may replace.
inline constexpr int KL_DELAUNAY_MAX_POINTS = 10000;
inline constexpr int KL_DELAUNAY_MAX_HOST_POINTS = KL_DELAUNAY_MAX_POINTS - 3;
inline constexpr int KL_DELAUNAY_MAX_TRIANGLES = 100000;
inline constexpr int KL_DELAUNAY_MAX_REPLACED_TRIANGLES = 10000;

/// A circle of the working plane: only the plane's two coordinates of the centre's position are
/// used.
class KL_API klDelaunayCircle {
public:
    klVertex m_center;
    double m_radius = 0.0;
};
static_assert(sizeof(klDelaunayCircle) == 232, "a circle is a vertex and a double");

/// One triangle of a triangulation: three indices into the point array, its entry in the slot
/// table (-1 until it has one), 1 in the super flag when a corner is a super-triangle vertex
/// (index 0, 1 or 2), and its circumcircle.
class KL_API klDelaunayTriangle {
public:
    int m_indices[3] = {0, 0, 0};
    int m_slot = -1;
    int m_super = 0;
    klDelaunayCircle m_circumCircle;
};
static_assert(sizeof(klDelaunayTriangle) == 256, "three indices, slot, flag and circle");

/// A mesh that triangulates points lying in one axis plane (type "KL_OBJECT_MESH_DELAUNAY",
/// id 17, the mesh's default name), so that no point lies inside the circumcircle of a face.
///
/// The host hands over its points with `initTriangulation`; `processIncrementalTriangulation`
/// inserts them one by one, in order, into a triangulation that starts from a super triangle
/// with corners 10,000 units out, and makes the faces of the triangles that touch no corner of
/// it. The mesh's vertices are the host's points copied whole (colours and texture coordinates
/// pass through), in the host's order; every face turns towards the positive side of the axis
/// the plane leaves out. A point that coincides with an earlier one in the plane is left out of
/// the faces, as is one that rounding leaves no room for; points on one circle are joined
/// without holes or overlaps. After a build the next `update()` preprocesses the mesh and
/// recomputes its normals, tangent frames and bounding volume.
///
/// The host may also run the insertion step by step: `_debugInitIncrementalTriangulation()`,
/// then `_debugProcessIncrementalTriangulation(i)` for i = 3, 4, ... below the point count,
/// each step leaving the mesh of the points inserted so far; the last step leaves the mesh of
/// `processIncrementalTriangulation`.
///
/// The object is large: it keeps the triangulation's tables inside itself. Host thread only.
class KL_API klMeshDelaunay : public klMesh {
public:
    klMeshDelaunay();
    ~klMeshDelaunay() override;

    /// Ready flag 0, no points, super triangle (0, 1, 2), type; the mesh's name stays.
    void create() override;
    /// `klObject::_clear()`, which is `clear()`: the mesh keeps its (emptied) record until it is
    /// deleted.
    void destroy() override;
    /// Drops the triangulation and the points, then the mesh's own clear.
    void clear() override;

    /// Takes a copy of `count` points of `points` (the host keeps its array) in plane `plane`
    /// (see `KL_DELAUNAY_PLANE_*`), in place of any earlier points and mesh. Fewer than 3
    /// points: nothing happens. NULL points, more than `KL_DELAUNAY_MAX_HOST_POINTS`, or a
    /// point that is not strictly inside the plane's super triangle (NaN included) are refused
    /// with a warning, leaving the mesh and its points as they were.
    void initTriangulation(const klVertex* points, int count, int plane);
    /// Triangulates the points from the start and builds the mesh; nothing before a successful
    /// `initTriangulation`. May be run again. An insertion beyond the tables' limits stops it
    /// with a warning, leaving the mesh as it was.
    void processIncrementalTriangulation();

    /// Starts a step-by-step triangulation: only the super triangle. Nothing without points.
    void _debugInitIncrementalTriangulation();
    /// Inserts point `pointIndex` (3 up to the point count - 1) and builds the mesh of the
    /// points inserted so far; nothing without points. An index outside that range, or an
    /// insertion beyond the tables' limits: a warning, and nothing changes.
    void _debugProcessIncrementalTriangulation(int pointIndex);

private:
    // What the triangulation keeps beside each slot: the corners (counter-clockwise in the
    // plane), the neighbour across edge k = (corner k, corner k + 1) (-1 for none), the
    // triangle list's links in the order the triangles were added.
    struct SlotLinks {
        int corner[3];
        int neighbour[3];
        int previous;
        int next;
        int gathered; ///< the gathering that last took it into a cavity
        int vetoed; ///< the insertion that keeps it out of its cavity
    };
    // One edge of a cavity's boundary, counter-clockwise, and the triangle outside it.
    struct BoundaryEdge {
        int from;
        int to;
        int outside;
        int outsideEdge;
        int made; ///< the new triangle on it
    };
    enum class Insertion { done, skipped, overflow };
    enum class Cavity { starShaped, vetoed, unusable };

    // The steps of a triangulation.
    Insertion _addPointToTriangulation(int pointIndex);
    int _isPointBelongToCircumCircle(const klDelaunayTriangle* t, const klVertex* point) const;
    void _findCircleEquation(klDelaunayTriangle* t);
    void _clearTrianglesList();
    void _addTriangleToList(klDelaunayTriangle* t);
    void _removeTriangleFromList(int slot);
    void _createMeshData();

    // Checking the input, locating a point, and gathering and filling its cavity.
    bool refusePoints(const klVertex* points, int count, int plane) const;
    void releasePoints();
    void startTriangulation();
    int locate(double p, double q) const;
    int walk(int start, double p, double q) const;
    int scanForTriangle(double p, double q) const;
    bool gatherCavity(int pointIndex, int first, int second);
    Cavity checkCavity(double p, double q, int seeds);
    bool fillCavity(int pointIndex);
    void warnOverflow(const char* operation, int pointIndex) const;
    void rememberPoint(int pointIndex, int slot);
    int hintCell(double p, double q) const;
    int cellP(double p) const;
    int cellQ(double q) const;
    int nearPoint(double p, double q) const;
    double orientation(int a, int b, double p, double q) const;
    bool isLive(int slot) const
    {
        return slot >= 0 && slot < KL_DELAUNAY_MAX_TRIANGLES && m_slots[slot] != nullptr;
    }

    int m_ready = 0;
    klVertex* m_pPoints = nullptr;
    int m_numPoints = 0;
    int m_ringCursor = 0;
    int m_plane = 0;
    klDelaunayTriangle m_superTriangle;
    klDelaunayTriangle m_candidate;
    klDelaunayTriangle* m_slots[KL_DELAUNAY_MAX_TRIANGLES] = {};
    // Per point: the gathering that took it into a cavity, negated once a boundary edge of that
    // cavity starts from it.
    int m_vertexMarks[KL_DELAUNAY_MAX_POINTS] = {};
    int m_removedSlots[KL_DELAUNAY_MAX_REPLACED_TRIANGLES] = {};

    // The triangle list, threaded through the slots in the order the triangles were added.
    int m_firstSlot = -1;
    int m_lastSlot = -1;
    int m_numTriangles = 0;
    std::vector<SlotLinks> m_links; ///< one per slot, made on first use
    // Each point's coordinates in the plane, read once.
    std::vector<double> m_pointP;
    std::vector<double> m_pointQ;
    // One insertion's cavity: its triangles are m_removedSlots[0 .. m_numRemoved - 1], its
    // boundary m_boundary, and m_fanFrom[v] the new triangle whose outer edge starts at v.
    int m_numRemoved = 0;
    int m_numCavityVertices = 0;
    int m_gathering = 0;
    int m_insertion = 0;
    std::vector<BoundaryEdge> m_boundary;
    std::vector<int> m_fanFrom;
    // Where a walk starts: a grid over the points, each cell naming the last point inserted in
    // it, and for each inserted point a live triangle that has it as a corner.
    std::vector<int> m_cellPoint;
    std::vector<int> m_pointTriangle;
    int m_cellsPerSide = 1;
    double m_gridLowP = 0.0;
    double m_gridLowQ = 0.0;
    double m_cellsPerUnitP = 0.0;
    double m_cellsPerUnitQ = 0.0;
};
