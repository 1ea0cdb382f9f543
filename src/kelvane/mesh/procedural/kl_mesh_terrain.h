#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/mesh/procedural/kl_procedural_mesh.h>

class klTexture;
class klRGBByteColor;

/// A height field read from a square RGB texture (type "KL_OBJECT_MESH_TERRAIN", id 14, name
/// "klMeshTerrain_<id>").
///
/// The texture's pixels become a grey height map of size x size values in 0..255 (0.3 R +
/// 0.59 G + 0.11 B), kept in the tracked heap until the next map or `destroy()`. `initTerrain`
/// then builds, at once, a grid of resolution x resolution cells in the mesh's own x-z plane,
/// centred on the origin and 2 x half extent wide: vertex (row j, column i) has index
/// j * (resolution + 1) + i, lies at x = i * cell - half extent, z = j * cell - half extent, and
/// its y is the map's grey value at the matching texel scaled to 0..maximum height, raised to
/// the threshold where it lies below. Texture coordinates (i / res, j / res) in every unit; two
/// faces a cell, facing +y. The vertex normals are the terrain's own: the sum of the two cell
/// normals of every cell around the vertex, normalised. The bounding volume follows each build.
///
/// Without a height map (none given, or never read) every elevation is 0 and the terrain is
/// flat at the threshold. Before the first `initTerrain` the mesh is empty and every height
/// query gives 0.
class KL_API klMeshTerrain : public klProceduralMesh {
public:
    klMeshTerrain();
    ~klMeshTerrain() override;

    /// Type, name, threshold 0, no height map; no geometry.
    void create() override;
    /// Releases the height map, then everything the mesh holds.
    void destroy() override;

    /// The lowest height a vertex gets; takes effect at the next `initTerrain`.
    void setThreshold(float threshold) { m_threshold = threshold; }
    float getThreshold() const { return m_threshold; }

    /// `initTerrainMap(heightMap)` and then `initTerrain(resolution, maxHeight, halfExtent)`; a
    /// texture refused by `initTerrainMap` (with its exception or its warning) builds nothing.
    void createTerrain(klTexture* heightMap, int resolution, float maxHeight, float halfExtent);
    /// Reads the height map from `texture`. NULL does nothing. Throws klException
    /// `KL_EXCEPTION_TERRAIN_PIXEL_FORMAT` for a pixel format other than RGB bytes and
    /// `KL_EXCEPTION_TERRAIN_NOT_SQUARE` for a width other than the height, each after its log
    /// line; a texture without pixels (or too large for the heap's sizes) is refused with a
    /// warning. A refused texture leaves the map, its size and the map-ready flag as they were.
    void initTerrainMap(klTexture* texture);
    /// The height map from `pixels`, map-size x map-size RGB byte triples row after row; nothing
    /// for NULL pixels, a map size below 1 or no map to fill.
    void convertToGrayScale(const klRGBByteColor* pixels);
    /// Builds the grid (see the class comment). A resolution below 1 is refused with a warning,
    /// leaving mesh and parameters as they were. A grid too large for 32-bit counts leaves the
    /// mesh empty.
    void initTerrain(int resolution, float maxHeight, float halfExtent);

    /// The height of grid point (column i, row j) of a `resolution`-cell grid: the map's grey
    /// value at row trunc(j / resolution x (size - 1)) and column trunc(i / resolution x
    /// (size - 1)), held within the map, times maxHeight / 255. 0 without a height map.
    float elevation(int i, int j, float resolution, float maxHeight) const;
    /// The built terrain's height at (x, z) of the mesh's own plane, bilinear within its cell;
    /// 0 on and outside the border (|x| >= half extent or |z| >= half extent) and while the
    /// record does not hold the grid built last.
    float getElevation(float x, float z) const;

    /// 1 once a height map has been read.
    int getMapReadyState() const { return m_mapReady; }
    int getMapSize() const { return m_mapSize; }
    /// The grey value of map entry `index` (row x size + column); 0 outside the map.
    float getMapValue(int index) const;
    float getHalfExtent() const { return m_halfExtent; }
    float getMaxHeight() const { return m_maxHeight; }
    int getResolution() const { return m_resolution; }
    float getCellSize() const { return m_cellSize; }

protected:
    void fillGeometry() override;

private:
    bool readTerrainMap(klTexture* texture);
    void releaseMap();
    bool holdsGrid() const;
    float vertexHeight(int i, int j) const;
    void addCellNormals(int f, int a, int b, int c, int d);

    float* m_pHeightMap = nullptr; ///< m_mapSize x m_mapSize values, tracked heap
    int m_mapSize = 0;
    int m_mapReady = 0;
    float m_threshold = 0.0f;
    float m_halfExtent = 0.0f;
    float m_maxHeight = 0.0f;
    int m_resolution = 0;
    float m_cellSize = 0.0f;
};
