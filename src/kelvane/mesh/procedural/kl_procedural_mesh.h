#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/mesh/kl_mesh.h>

#include <cstdint>

/// The part the meshes built from a few parameters (plane, disc, cylinder, sphere, torus) share.
///
/// A setter only stores its value and sets the rebuild flag; the geometry follows at the next
/// `update()` or at `buildGeometry()`. A build empties the mesh (`clear()`), raises every
/// parameter below its minimum to that minimum (storing it back), fills new vertex and face arrays
/// and then asks for the whole mesh preprocessing: subsets, edges, normals, tangent frames and
/// the bounding volume. A mesh that holds no record of its own at that moment (after
/// `destroyMeshData()`, or sharing another's) builds into a new record of its own, so the other
/// mesh's geometry is never overwritten. A grid too large for 32-bit counts, or one the heap
/// cannot hold, leaves the mesh empty; like any mesh without vertices it is then inactive.
/// `clone()` is the mesh's: the copy is a plain `klMesh` holding the built geometry.
class KL_API klProceduralMesh : public klMesh {
public:
    /// Builds while the rebuild flag is set, then the mesh's own update.
    void update() override;
    /// Sets the rebuild flag and builds at once (without the rest of `update()`).
    void buildGeometry();
    /// The object part anew, the mesh's `create()` and then the class's own.
    void constructObject() override;
    /// `destroy()`, then the mesh's `destroyObject()`.
    void destroyObject() override;

    /// 1 while a parameter changed since the last build.
    int _getRebuildState() const { return m_rebuild; }

protected:
    /// Raises the parameters to their minimums and fills the record (see `startGeometry`).
    virtual void fillGeometry() = 0;

    /// Gives the record `numVertices` default vertices and `numFaces` faces and returns the
    /// vertex array; NULL, with the record left empty, when the counts do not fit or memory runs
    /// out.
    klVertex* startGeometry(std::int64_t numVertices, std::int64_t numFaces);
    /// Face `f` of the record becomes (a, b, c).
    void setFace(int f, std::int64_t a, std::int64_t b, std::int64_t c);
    /// Faces 0 to 2 x rows x columns over a grid of (rows + 1) x (columns + 1) vertices laid out
    /// row after row: two triangles a cell, cell by cell. Each cell's first triangle is (row r
    /// column c, r c+1, r+1 c) and its second (r+1 c, r c+1, r+1 c+1); `reversed` gives each
    /// triangle's corners in the opposite order, for a surface that faces the other way.
    void setGridFaces(std::int64_t rows, std::int64_t columns, bool reversed);
    /// A new edge array of `count` edges in place of the record's old one; NULL when it cannot be made.
    klEdge* replaceEdges(std::int64_t count);
    /// Stores `value` as `parameter` and asks for a rebuild: what every setter does.
    template <class T> void setParameter(T& parameter, T value)
    {
        parameter = value;
        m_rebuild = 1;
    }

    /// (u, v) into every texture unit of `vertex`.
    static void setTextureCoordinates(klVertex& vertex, float u, float v);
    /// The y of a grid of `rows` x `columns` cells laid out as `setGridFaces` reads it, at the
    /// point (fx, fz) in cell units from vertex 0 (columns along x, rows along z): bilinear
    /// between the four corners of its cell. A point at the far edge belongs to the last cell.
    /// The caller makes sure the record holds that grid and the point lies on it.
    float gridHeightAt(int rows, int columns, float fx, float fz) const;

    /// Builds while the rebuild flag is set: empties the mesh, `fillGeometry()`, and asks for
    /// the whole preprocessing.
    void build();

    int m_rebuild = 1;
};

/// `value` truncated towards zero, held within the range of int (NaN gives 0).
KL_API int klTruncateToInt(float value);
