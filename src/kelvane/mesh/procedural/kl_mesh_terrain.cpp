/*
 * Turns a square RGB texture into a grey height map and builds a grid mesh whose vertices take
 * their heights from it. Reading the map and building the grid are separate steps: a new map or
 * threshold shows only after the next initTerrain(), which stores the grid parameters and builds
 * at once. The height map belongs to this object and outlives each build, while height queries on
 * the finished terrain go to the mesh's vertices and not to the map.
 */
#include <kelvane/mesh/procedural/kl_mesh_terrain.h>

#include <kelvane/kernel/kl_exception.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh_vectors.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

static_assert(sizeof(klRGBByteColor) == 3, "a pixmap is read as packed R, G, B triples");

namespace {

constexpr const char* FORMAT_LINE = "klMeshTerrain::initTerrainMap(): KL_RGB_BYTE_PIXEL_FORMAT required";
constexpr const char* FORMAT_MESSAGE = "klMeshTerrain::initTerrainMap(): KL_RGB_BYTE_PIXEL_FORMAT required.";
constexpr const char* SQUARE_LINE = "klMeshTerrain::initTerrain(): texture size must be squared: w=h";
constexpr const char* SQUARE_MESSAGE = "klMeshTerrain::initTerrainMap(): texture must be squared: w=h.";

// The lower bound keeps the cell normals of a flat, zero-sized cell finite.
constexpr float NORMAL_EPSILON = 1e-6f;

klTraceManager* trace()
{
    return klTraceManager::getInstance();
}

// A map of size x size floats whose byte count the tracked heap's int sizes hold.
bool mapFitsHeap(int size)
{
    // Multiplied in 64 bits because the product may exceed int. With 4-byte floats the largest
    // size accepted is 23170.
    const std::int64_t entries = static_cast<std::int64_t>(size) * size;
    return entries <= std::numeric_limits<int>::max() / static_cast<std::int64_t>(sizeof(float));
}

} // namespace

klMeshTerrain::klMeshTerrain()
{
    klMeshTerrain::create();
}

klMeshTerrain::~klMeshTerrain()
{
    klMeshTerrain::destroy();
}

void klMeshTerrain::create()
{
    m_threshold = 0.0f;
    _setObjectType(KL_OBJECT_MESH_TERRAIN, "KL_OBJECT_MESH_TERRAIN");
    nameAfterId("klMeshTerrain_%d");
    m_mapReady = 0;
    // Cleared without freeing, so a map still held has to go through destroy() before create() is
    // called again.
    m_pHeightMap = nullptr;
    m_mapSize = 0;
    // Nothing to build until a terrain is asked for.
    m_rebuild = 0;
}

void klMeshTerrain::destroy()
{
    releaseMap();
    klMesh::destroy();
}

// Only the pointer is reset; m_mapSize and m_mapReady keep their values, which is why the readers
// of the map test the pointer as well.
void klMeshTerrain::releaseMap()
{
    klLLKMA::heap_free(m_pHeightMap, __FILE__, __LINE__);
    m_pHeightMap = nullptr;
}

void klMeshTerrain::createTerrain(klTexture* heightMap, int resolution, float maxHeight, float halfExtent)
{
    // A null texture counts as success here, so the grid is still built, from the map already held
    // or flat at the threshold if there is none.
    if (!readTerrainMap(heightMap))
        return;
    initTerrain(resolution, maxHeight, halfExtent);
}

void klMeshTerrain::initTerrainMap(klTexture* texture)
{
    readTerrainMap(texture);
}

// Every check and the allocation come before the first change to a member, so an exception or a
// false result leaves the previous map usable.
bool klMeshTerrain::readTerrainMap(klTexture* texture)
{
    if (texture == nullptr)
        return true;
    const klTextureContext& c = *texture->getContext();
    if (c.m_pixelFormat != KL_RGB_BYTE_PIXEL_FORMAT) {
        trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE, "%s", FORMAT_LINE);
        throw klException(FORMAT_MESSAGE, KL_EXCEPTION_TERRAIN_PIXEL_FORMAT, __FILE__, __LINE__);
    }
    if (c.m_height != c.m_width) {
        trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE, "%s", SQUARE_LINE);
        throw klException(SQUARE_MESSAGE, KL_EXCEPTION_TERRAIN_NOT_SQUARE, __FILE__, __LINE__);
    }
    // A texture whose pixels were never loaded (or released) would be read past its end.
    const int size = c.m_width;
    if (c.m_pRgbBytePixmap == nullptr || size < 1 || c.m_size < size * std::int64_t {size}
        || !mapFitsHeap(size)) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klMeshTerrain::initTerrainMap(): ***WARNING***: texture [%s] has no %dx%d RGB pixels: "
            "height map unchanged.",
            c.m_textureName, c.m_width, c.m_height);
        return false;
    }
    // The byte count is computed in int; mapFitsHeap() above has ruled out an overflow.
    auto* map = static_cast<float*>(
        klLLKMA::heap_alloc(static_cast<int>(sizeof(float)) * size * size, __FILE__, __LINE__));
    if (map == nullptr)
        return false;
    releaseMap();
    m_pHeightMap = map;
    // Set before the conversion, which takes its pixel count from m_mapSize.
    m_mapSize = size;
    convertToGrayScale(reinterpret_cast<const klRGBByteColor*>(c.m_pRgbBytePixmap));
    m_mapReady = 1;
    return true;
}

void klMeshTerrain::convertToGrayScale(const klRGBByteColor* pixels)
{
    if (pixels == nullptr || m_mapSize < 1 || m_pHeightMap == nullptr)
        return;
    const std::int64_t count = static_cast<std::int64_t>(m_mapSize) * m_mapSize;
    for (std::int64_t n = 0; n < count; ++n) {
        const klRGBByteColor& p = pixels[n];
        // The weights add up to 1, so the result stays within 0..255: (200, 100, 50) gives 60 + 59
        // + 5.5 = 124.5.
        m_pHeightMap[n] = 0.3f * static_cast<float>(p.r) + 0.59f * static_cast<float>(p.g)
            + 0.11f * static_cast<float>(p.b);
    }
}

float klMeshTerrain::getMapValue(int index) const
{
    if (m_pHeightMap == nullptr || index < 0 || index >= m_mapSize * std::int64_t {m_mapSize})
        return 0.0f;
    return m_pHeightMap[index];
}

// Picks one texel without blending. For a 256-wide map and resolution 10, i = 5 gives 127.5 and so
// column 127; a grey value of 51 with maxHeight 100 becomes height 20.
float klMeshTerrain::elevation(int i, int j, float resolution, float maxHeight) const
{
    if (m_mapReady != 1 || m_pHeightMap == nullptr)
        return 0.0f;
    const int S = m_mapSize;
    const float last = static_cast<float>(S - 1);
    // Held within the map: a point beyond the grid reads its edge, never past the map.
    const int row = std::clamp(klTruncateToInt(static_cast<float>(j) / resolution * last), 0, S - 1);
    const int column = std::clamp(klTruncateToInt(static_cast<float>(i) / resolution * last), 0, S - 1);
    return m_pHeightMap[static_cast<std::int64_t>(row) * S + column] * (1.0f / 255.0f) * maxHeight;
}

void klMeshTerrain::initTerrain(int resolution, float maxHeight, float halfExtent)
{
    if (resolution < 1) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "klMeshTerrain::initTerrain(): ***WARNING***: resolution %d below 1: terrain unchanged.",
            resolution);
        return;
    }
    // These have to be stored before buildGeometry(), since fillGeometry() and vertexHeight() read
    // them. A half extent of 100 at resolution 50 gives cells 4 wide.
    m_maxHeight = maxHeight;
    m_halfExtent = halfExtent;
    m_resolution = resolution;
    m_cellSize = 2.0f * halfExtent / static_cast<float>(resolution);
    buildGeometry();
    // The vertex and face normals were made with the grid: the mesh keeps them.
    _setNormalsUpdateState(0);
}

float klMeshTerrain::vertexHeight(int i, int j) const
{
    const float y = elevation(i, j, static_cast<float>(m_resolution), m_maxHeight);
    return y > m_threshold ? y : m_threshold;
}

// Works in three passes that cannot be merged: all positions first, because a cell's normals need
// its four corners; then the cells, which add to the zeroed vertex normals; then normalising, once
// every cell has contributed. Resolution 2 gives 9 vertices and 8 faces.
void klMeshTerrain::fillGeometry()
{
    const std::int64_t res = m_resolution;
    const std::int64_t N = res + 1;
    klVertex* vertices = startGeometry(N * N, 2 * res * res);
    klMeshData& data = *m_pMeshData;
    if (vertices == nullptr)
        return;
    data.m_pFaceNormals = KL_TRACKED_NEW_ARRAY(klVector4, data.m_numFaces);
    // Without face normals the grid is given up as a whole, as addCellNormals() writes to that
    // array unchecked.
    if (data.m_pFaceNormals == nullptr) {
        clear();
        return;
    }

    const float h = m_halfExtent;
    const float steps = static_cast<float>(m_resolution);
    for (int j = 0; j <= m_resolution; ++j) {
        for (int i = 0; i <= m_resolution; ++i) {
            klVertex& vertex = vertices[j * N + i];
            vertex.position = klVector4(static_cast<float>(i) * m_cellSize - h, vertexHeight(i, j),
                static_cast<float>(j) * m_cellSize - h, 1.0f);
            vertex.normal = klVector4(0.0f, 0.0f, 0.0f, 1.0f);
            setTextureCoordinates(vertex, static_cast<float>(i) / steps, static_cast<float>(j) / steps);
        }
    }
    int f = 0;
    for (int j = 0; j < m_resolution; ++j) {
        for (int i = 0; i < m_resolution; ++i) {
            const int a = static_cast<int>(j * N + i);
            const int n = static_cast<int>(N);
            addCellNormals(f, a, a + 1, a + n, a + n + 1);
            f += 2;
        }
    }
    for (int v = 0; v < data.m_numVertices; ++v)
        vertices[v].normal.normalize();
}

// The two faces of the cell at A (B along x, C along z, D diagonal) and their share of the
// vertex normals.
void klMeshTerrain::addCellNormals(int f, int a, int b, int c, int d)
{
    klMeshData& data = *m_pMeshData;
    klVertex* v = data.m_pVertices;
    // Corner order A, D, B makes the face look up: in a flat unit cell, (1, 0, 1) ^ (1, 0, 0) is
    // (0, 1, 0).
    setFace(f, a, d, b);
    setFace(f + 1, a, c, d);
    const klVector4& pA = v[a].position;
    const auto scaled = [](const klVector4& n) {
        return n * (1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z + NORMAL_EPSILON));
    };
    const klVector4 first = scaled((v[d].position - pA) ^ (v[b].position - pA));
    const klVector4 second = scaled((v[c].position - pA) ^ (v[b].position - pA));
    // A and D lie on the diagonal and receive both shares, B and C one each, so an inner vertex
    // sums six shares from its four cells.
    for (const int corner : {a, b, d})
        v[corner].normal += first;
    for (const int corner : {a, d, c})
        v[corner].normal += second;
    // Brought to unit length again because the epsilon in scaled() leaves the vector slightly
    // short, noticeably so for tiny cells.
    data.m_pFaceNormals[f] = klUnitOrZero(first);
    data.m_pFaceNormals[f + 1] = klUnitOrZero((v[c].position - pA) ^ (v[d].position - pA));
}

bool klMeshTerrain::holdsGrid() const
{
    if (m_resolution < 1 || m_pMeshData == nullptr || m_pMeshData->m_pVertices == nullptr)
        return false;
    const std::int64_t N = static_cast<std::int64_t>(m_resolution) + 1;
    // Compares only the vertex count, so edits that move vertices without adding or removing any
    // still pass.
    return m_pMeshData->m_numVertices == N * N;
}

float klMeshTerrain::getElevation(float x, float z) const
{
    const float h = m_halfExtent;
    // Written so that NaN, too, lies outside.
    if (!(x < h && x > -h && z < h && z > -h) || !holdsGrid())
        return 0.0f;
    // Converts to cell units: with half extent 100 and cell size 4, x = 10 gives 27.5, the middle
    // of column 27. The strict test above also turns away a zero half extent, so the division
    // never meets a cell size of 0.
    return gridHeightAt(m_resolution, m_resolution, (x + h) / m_cellSize, (z + h) / m_cellSize);
}
