/*
 * Turns the parameters of a derived shape into the vertex and face arrays of a mesh record. While
 * m_rebuild is 1, build() empties the record and calls the derived fillGeometry(), which must
 * reserve the arrays with startGeometry() before it writes vertices or calls setFace() and
 * setGridFaces(). Afterwards build() raises the requests for normals, tangent frames,
 * preprocessing and bounds.
 */
#include <kelvane/mesh/procedural/kl_procedural_mesh.h>

#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t MAX_COUNT = std::numeric_limits<std::int32_t>::max();

// Every count the record, its edges (up to three a face) and the core's indices hold stays
// within 32 bits.
bool countsFit(std::int64_t numVertices, std::int64_t numFaces)
{
    // The division keeps three edges a face within range: 715827882 faces give 2147483646 edges,
    // and one face more would overflow.
    return numVertices >= 0 && numFaces >= 0 && numVertices <= MAX_COUNT && numFaces <= MAX_COUNT / 3;
}

} // namespace

int klTruncateToInt(float value)
{
    if (!(value == value))
        return 0;
    // The int maximum rounds up to 2147483648 as a float, so the test must include equality: that
    // value does not fit an int and casting it would be undefined.
    if (value >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

void klProceduralMesh::update()
{
    // Built first, so that the requests raised by a rebuild are already set when the mesh's update
    // runs.
    build();
    klMesh::update();
}

void klProceduralMesh::buildGeometry()
{
    m_rebuild = 1;
    build();
}

void klProceduralMesh::constructObject()
{
    // The mesh's own step would run this class's create() in place of the mesh's, so the
    // object part is rebuilt directly and the mesh's create() runs by name.
    klObject::constructObject(); // NOLINT(bugprone-parent-virtual-call)
    klMesh::create();
    create();
}

void klProceduralMesh::destroyObject()
{
    destroy();
    klMesh::destroyObject();
}

void klProceduralMesh::build()
{
    if (m_rebuild != 1)
        return;
    if (m_pMeshData == nullptr || _ownsMeshData() != 1)
        createMeshData();
    // Must come before fillGeometry(): startGeometry() overwrites the array pointers without
    // deleting what they held.
    clear();
    fillGeometry();
    // Reset even when fillGeometry() gave up, so a grid that does not fit is not tried again at
    // each update, only after another parameter change or buildGeometry().
    m_rebuild = 0;
    _setTangentSpaceUpdateState(1);
    // The faces are new: their normals are recomputed, not kept from the old grid.
    _setNormalsUpdateState(1);
    setNeedPreprocessingState(1);
    setComputeBoundingVolumeState(1);
}

klVertex* klProceduralMesh::startGeometry(std::int64_t numVertices, std::int64_t numFaces)
{
    klMeshData& data = *m_pMeshData;
    if (!countsFit(numVertices, numFaces))
        return nullptr;
    data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, static_cast<int>(numVertices));
    data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, static_cast<int>(numFaces));
    // A missing face array counts as a failure only when faces were asked for. Either failure
    // releases both arrays, so the record never keeps vertices without their faces.
    if (data.m_pVertices == nullptr || (numFaces > 0 && data.m_pFaces == nullptr)) {
        KL_TRACKED_DELETE_ARRAY(data.m_pVertices);
        KL_TRACKED_DELETE_ARRAY(data.m_pFaces);
        data.m_pVertices = nullptr;
        data.m_pFaces = nullptr;
        return nullptr;
    }
    data.m_numVertices = static_cast<int>(numVertices);
    data.m_numFaces = static_cast<int>(numFaces);
    return data.m_pVertices;
}

void klProceduralMesh::setFace(int f, std::int64_t a, std::int64_t b, std::int64_t c)
{
    // Nothing is checked here: f must lie below the face count given to startGeometry(), and the
    // corners must be valid vertex indices.
    m_pMeshData->m_pFaces[f] = klMeshFace {
        {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)}};
}

void klProceduralMesh::setGridFaces(std::int64_t rows, std::int64_t columns, bool reversed)
{
    const std::int64_t row = columns + 1;
    int f = 0;
    const auto triangle = [&](std::int64_t a, std::int64_t b, std::int64_t c) {
        if (reversed)
            setFace(f++, c, b, a);
        else
            setFace(f++, a, b, c);
    };
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c < columns; ++c) {
            // With 3 columns a row holds 4 vertices, so the cell at r = 1, c = 2 gives (6, 7, 10)
            // and then (10, 7, 11).
            triangle(r * row + c, r * row + 1 + c, (r + 1) * row + c);
            triangle((r + 1) * row + c, r * row + 1 + c, (r + 1) * row + 1 + c);
        }
    }
}

klEdge* klProceduralMesh::replaceEdges(std::int64_t count)
{
    klMeshData& data = *m_pMeshData;
    // The old edges go before the count is checked, so a refused count also leaves the record
    // without edges.
    KL_TRACKED_DELETE_ARRAY(data.m_pEdges);
    data.m_pEdges = nullptr;
    data.m_numEdges = 0;
    if (count < 1 || count > MAX_COUNT)
        return nullptr;
    data.m_pEdges = KL_TRACKED_NEW_ARRAY(klEdge, static_cast<int>(count));
    if (data.m_pEdges != nullptr)
        data.m_numEdges = static_cast<int>(count);
    return data.m_pEdges;
}

void klProceduralMesh::setTextureCoordinates(klVertex& vertex, float u, float v)
{
    for (float* pair : vertex.texCoord) {
        pair[0] = u;
        pair[1] = v;
    }
}

float klProceduralMesh::gridHeightAt(int rows, int columns, float fx, float fz) const
{
    // Rounding may carry a point just inside the far edge onto it: it then belongs to the last cell.
    const int ix = std::min(static_cast<int>(fx), columns - 1);
    // At the far edge the fraction becomes 1 instead of the index growing: with 4 rows, fz = 4
    // gives iz = 3 and dz = 1, which reads row 4 and never row 5.
    const int iz = std::min(static_cast<int>(fz), rows - 1);
    const float dx = fx - static_cast<float>(ix);
    const float dz = fz - static_cast<float>(iz);

    const klVertex* vertices = m_pMeshData->m_pVertices;
    const auto heightAt = [&](int row, int column) {
        return vertices[static_cast<std::int64_t>(row) * (columns + 1) + column].position.y;
    };
    const float y00 = heightAt(iz, ix);
    const float y01 = heightAt(iz, ix + 1);
    const float y10 = heightAt(iz + 1, ix);
    const float y11 = heightAt(iz + 1, ix + 1);
    // The four weights are the products of dx or 1 - dx with dz or 1 - dz, multiplied out. They
    // sum to 1; at dx = dz = 0.5 each is 0.25.
    return y00 * (1.0f - dx - dz + dx * dz) + y10 * (dz - dx * dz) + y01 * (dx - dx * dz) + y11 * dx * dz;
}
