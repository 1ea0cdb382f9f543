/*
 * Checks how a height map becomes a terrain grid and how that grid answers height queries. Small
 * textures with known pixels go into createTerrain(), which reads the map and builds the vertices;
 * update() then follows wherever a test looks at normals or the bounding volume. Expected heights,
 * normals and indices are worked out in the tests and compared with the mesh records. The
 * remaining tests feed bad input and check that the previous map and grid survive, with a log line
 * and, for a wrong format or shape, an exception.
 */
#include <kelvane/kernel/kl_exception.h>
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/procedural/kl_mesh_terrain.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <mesh/procedural/procedural_mesh_fixture.h>
#include <render/texture/texture_fixture.h>
#include <support/log_lines.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

class Terrain : public klProceduralMeshTest {
protected:
    void SetUp() override
    {
        klProceduralMeshTest::SetUp();
        // Some tests below search the captured log for warning and error lines, so the trace
        // severity is set for each test before it makes a terrain.
        klTraceManager::getInstance()->setTraceSeverity(KL_TRACE_DEBUG);
    }

    klMeshTerrain& terrain() { return make<klMeshTerrain>("KL_OBJECT_MESH_TERRAIN"); }

    // A size x size RGB texture whose pixel n is grey(n) in all three channels.
    template <class Grey> void greyTexture(klTestTexture& texture, int size, Grey grey)
    {
        // Pixels are stored row by row, three equal bytes each. A grey above 255 would wrap in the
        // cast, so callers take it modulo 256 or keep it small: n * 16 over 16 pixels ends at 240.
        std::vector<klByte> pixels;
        for (int n = 0; n < size * size; ++n)
            pixels.insert(pixels.end(), 3, static_cast<klByte>(grey(n)));
        loadBytes(*texture, KL_RGB_BYTE_PIXEL_FORMAT, size, size, pixels);
    }

    static const klVertex& vertex(const klMesh& mesh, int v) { return mesh.m_pMeshData->m_pVertices[v]; }

    static bool logged(const std::string& text)
    {
        const std::vector<std::string> lines = klTestLog::lines();
        // A substring is enough, because a stored line also carries a severity number in front of
        // its text.
        return std::any_of(lines.begin(), lines.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

TEST_F(Terrain, IsMadeByItsKeyNamedAfterItsIdAndEmpty)
{
    klMeshTerrain& t = terrain();
    EXPECT_EQ(t._getObjectType(), KL_OBJECT_MESH_TERRAIN);
    EXPECT_EQ(std::string(t.getName()), "klMeshTerrain_" + std::to_string(t.getObjectId()));
    EXPECT_EQ(t.getMapReadyState(), 0);
    // Without a createTerrain() call there is no grid to update and no map to read, so the update
    // must leave the mesh empty and both height queries must return 0.
    t.update();
    EXPECT_EQ(t.getNumberOfVertices(), 0);
    EXPECT_EQ(t.getElevation(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(t.elevation(0, 0, 1.0f, 10.0f), 0.0f);
}

TEST_F(Terrain, AWhiteTwoByTwoMapGivesFourVerticesAtFullHeightAndTwoFacesFacingUp)
{
    klTestTexture white;
    greyTexture(white, 2, [](int) { return 255; });
    klMeshTerrain& t = terrain();
    // The last argument is half the width of the terrain: 50 puts the corners at -50 and 50. A
    // resolution of 1 means one cell, and so 2 x 2 vertices.
    t.createTerrain(&*white, 1, 10.0f, 50.0f);
    t.update();

    ASSERT_EQ(t.getNumberOfVertices(), 4);
    ASSERT_EQ(t.getNumberOfFaces(), 2);
    const float corners[4][2] = {{-50, -50}, {50, -50}, {-50, 50}, {50, 50}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(vertex(t, v).position.x, corners[v][0]);
        EXPECT_FLOAT_EQ(vertex(t, v).position.y, 10.0f);
        EXPECT_FLOAT_EQ(vertex(t, v).position.z, corners[v][1]);
        EXPECT_NEAR(vertex(t, v).normal.y, 1.0f, 1e-6f) << "vertex " << v;
        // Texture unit 7 runs from 0 to 1 once across the whole terrain, u along x and v along z.
        EXPECT_FLOAT_EQ(vertex(t, v).texCoord[7][0], static_cast<float>(v % 2));
        EXPECT_FLOAT_EQ(vertex(t, v).texCoord[7][1], v >= 2 ? 1.0f : 0.0f);
    }
    // (A, D, B), then (A, C, D).
    const klMeshFace& first = t.m_pMeshData->m_pFaces[0];
    const klMeshFace& second = t.m_pMeshData->m_pFaces[1];
    EXPECT_EQ(
        std::vector<std::uint32_t>(first.index, first.index + 3), (std::vector<std::uint32_t> {0, 3, 1}));
    EXPECT_EQ(
        std::vector<std::uint32_t>(second.index, second.index + 3), (std::vector<std::uint32_t> {0, 2, 3}));

    EXPECT_FLOAT_EQ(t.getElevation(0.0f, 0.0f), 10.0f);
    // The border itself counts as outside: x = 50 gives 0 although the vertices there stand at
    // height 10.
    EXPECT_EQ(t.getElevation(50.0f, 0.0f), 0.0f);
    EXPECT_EQ(t.getElevation(0.0f, -50.0f), 0.0f);
}

TEST_F(Terrain, GreyIsWeightedRgbAndTheLastGridPointReadsTheLastEntry)
{
    klTestTexture texture;
    const std::vector<klByte> pixels = {10, 20, 30, 0, 0, 0, 0, 0, 0, 200, 100, 50};
    loadBytes(*texture, KL_RGB_BYTE_PIXEL_FORMAT, 2, 2, pixels);
    klMeshTerrain& t = terrain();
    t.initTerrainMap(&*texture);
    ASSERT_EQ(t.getMapReadyState(), 1);
    // For the first pixel this is 3 + 11.8 + 3.3 = 18.1, and for the last 60 + 59 + 5.5 = 124.5.
    // Three different channels show up any swapped weight.
    EXPECT_FLOAT_EQ(t.getMapValue(0), 0.3f * 10 + 0.59f * 20 + 0.11f * 30);
    EXPECT_FLOAT_EQ(t.getMapValue(3), 0.3f * 200 + 0.59f * 100 + 0.11f * 50);
    // A maximum height of 255 cancels the grey range, so the result equals the map value. Grid
    // point 4 of 4 lies at the full width of the map, one past its last column, and must still
    // read entry 3.
    EXPECT_FLOAT_EQ(t.elevation(4, 4, 4.0f, 255.0f), t.getMapValue(3));
    EXPECT_FLOAT_EQ(t.elevation(0, 0, 4.0f, 255.0f), t.getMapValue(0));
    // Beyond the grid the map's edge is read, not memory past it.
    EXPECT_FLOAT_EQ(t.elevation(40, 40, 4.0f, 255.0f), t.getMapValue(3));
    EXPECT_FLOAT_EQ(t.elevation(-40, -40, 4.0f, 255.0f), t.getMapValue(0));
}

TEST_F(Terrain, NoVertexLiesBelowTheThreshold)
{
    klTestTexture texture;
    // Black, then exactly the threshold (5 of 10 is grey 127.5: 0.3 + 0.59 + 0.11 of 127.5).
    greyTexture(texture, 3, [](int n) { return n == 4 ? 255 : 0; });
    klMeshTerrain& t = terrain();
    // The threshold is a floor for the heights and is set before the build that applies it. Here
    // the white centre pixel reaches 10 and the eight black ones are lifted from 0 to 5.
    t.setThreshold(5.0f);
    t.createTerrain(&*texture, 2, 10.0f, 1.0f);
    ASSERT_EQ(t.getNumberOfVertices(), 9);
    for (int v = 0; v < 9; ++v)
        EXPECT_FLOAT_EQ(vertex(t, v).position.y, v == 4 ? 10.0f : 5.0f) << "vertex " << v;

    klTestTexture black;
    greyTexture(black, 2, [](int) { return 0; });
    t.setThreshold(0.0f);
    t.createTerrain(&*black, 2, 10.0f, 1.0f);
    for (int v = 0; v < 9; ++v)
        EXPECT_EQ(vertex(t, v).position.y, 0.0f);
}

TEST_F(Terrain, GetElevationInterpolatesTheBuiltGridBilinearly)
{
    klTestTexture texture;
    // The multiplier scatters the greys, so all 25 pixels differ and a swapped row and column
    // would change the result.
    greyTexture(texture, 5, [](int n) { return (n * 37) % 256; });
    klMeshTerrain& t = terrain();
    t.createTerrain(&*texture, 4, 20.0f, 8.0f);
    // Cell size 4: at a vertex the height is that vertex's, halfway along an edge the mean.
    const auto y = [&](int j, int i) { return vertex(t, j * 5 + i).position.y; };
    EXPECT_FLOAT_EQ(t.getElevation(-4.0f, 0.0f), y(2, 1));
    EXPECT_NEAR(t.getElevation(-2.0f, 0.0f), (y(2, 1) + y(2, 2)) / 2, 1e-4f);
    EXPECT_NEAR(t.getElevation(-2.0f, -2.0f), (y(1, 1) + y(1, 2) + y(2, 1) + y(2, 2)) / 4, 1e-4f);
    // NaN compares false with everything, so a range check that only rejects values too low or too
    // high would let it through to the cell index.
    EXPECT_EQ(t.getElevation(std::nanf(""), 0.0f), 0.0f);
}

TEST_F(Terrain, NormalsSumTheUnitCellNormalsAroundEachVertex)
{
    klTestTexture texture;
    greyTexture(texture, 3, [](int n) { return (n * 71) % 256; });
    klMeshTerrain& t = terrain();
    t.createTerrain(&*texture, 2, 30.0f, 2.0f);
    t.update();

    // Each cell A B / C D (B along x, C along z) adds (D - A) x (B - A) to A, B and D and
    // (C - A) x (B - A) to A, D and C, both of unit length.
    std::vector<klVector4> sums(9, klVector4(0, 0, 0, 1));
    // Only x, y and z enter the length and the later comparison, so the w that the sums collect
    // has no effect.
    const auto unit
        = [](const klVector4& n) { return n * (1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z)); };
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int a = j * 3 + i;
            const int b = a + 1;
            const int c = a + 3;
            const int d = a + 4;
            const auto p = [&](int v) { return vertex(t, v).position; };
            const klVector4 first = unit((p(d) - p(a)) ^ (p(b) - p(a)));
            const klVector4 second = unit((p(c) - p(a)) ^ (p(b) - p(a)));
            // A and D lie on the diagonal and receive both normals of a cell, B and C only one.
            // Centre vertex 4 is D, C, B and A of the four cells in turn, so it sums 2 + 1 + 1 + 2
            // = 6 unit normals.
            for (const int v : {a, b, d})
                sums[static_cast<std::size_t>(v)] += first;
            for (const int v : {a, d, c})
                sums[static_cast<std::size_t>(v)] += second;
        }
    }
    for (int v = 0; v < 9; ++v) {
        const klVector4 expected = unit(sums[static_cast<std::size_t>(v)]);
        const klVector4& normal = vertex(t, v).normal;
        EXPECT_NEAR(normal.x, expected.x, 1e-5f) << "vertex " << v;
        EXPECT_NEAR(normal.y, expected.y, 1e-5f) << "vertex " << v;
        EXPECT_NEAR(normal.z, expected.z, 1e-5f) << "vertex " << v;
        EXPECT_GT(normal.y, 0.0f);
    }
}

TEST_F(Terrain, TheBoundingVolumeCoversEveryRebuild)
{
    klTestTexture texture;
    greyTexture(texture, 4, [](int n) { return n * 16; });
    klMeshTerrain& t = terrain();
    // The second build is far larger, with a half width of 6000 after 200, so a box kept from the
    // first would fail to cover it.
    for (const float maxHeight : {10.0f, 300.0f}) {
        t.createTerrain(&*texture, 3, maxHeight, 20.0f * maxHeight);
        t.update();
        const klAxisAlignedBoundingBox& box = t._getOwnBoundingVolume().m_box;
        const float extents[3] = {box.m_width / 2, box.m_height / 2, box.m_depth / 2};
        for (int v = 0; v < t.getNumberOfVertices(); ++v) {
            const klVector4& p = vertex(t, v).position;
            const float offsets[3]
                = {p.x - box.m_localCenter.x, p.y - box.m_localCenter.y, p.z - box.m_localCenter.z};
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_LE(std::fabs(offsets[axis]), extents[axis] * 1.0001f + 1e-4f)
                    << "height " << maxHeight << " vertex " << v << " axis " << axis;
        }
    }
}

TEST_F(Terrain, AWrongFormatOrShapeThrowsAfterItsLineAndLeavesTheMap)
{
    klTestTexture grey;
    greyTexture(grey, 2, [](int) { return 255; });
    klMeshTerrain& t = terrain();
    t.createTerrain(&*grey, 1, 10.0f, 50.0f);
    const klVector4 before = vertex(t, 0).position;

    klTestTexture floats;
    // Each bad texture breaks one rule only: this one is square but holds floats, the next has the
    // right format but is twice as wide as it is high.
    loadFloats(*floats, 2, 2, std::vector<float>(16, 0.0f));
    klTestTexture wide;
    loadBytes(*wide, KL_RGB_BYTE_PIXEL_FORMAT, 256, 128, std::vector<klByte>(256 * 128 * 3, 0));
    struct Case {
        klTexture* texture;
        int code;
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {&*floats, KL_EXCEPTION_TERRAIN_PIXEL_FORMAT,
            "4 klMeshTerrain::initTerrainMap(): KL_RGB_BYTE_PIXEL_FORMAT required",
            "klMeshTerrain::initTerrainMap(): KL_RGB_BYTE_PIXEL_FORMAT required."},
        {&*wide, KL_EXCEPTION_TERRAIN_NOT_SQUARE,
            "4 klMeshTerrain::initTerrain(): texture size must be squared: w=h",
            "klMeshTerrain::initTerrainMap(): texture must be squared: w=h."},
    };
    for (const Case& c : cases) {
        try {
            // All the other arguments differ from the first build as well, so any that took effect
            // before the throw would show in the checks below.
            t.createTerrain(c.texture, 8, 99.0f, 1.0f);
            ADD_FAILURE() << c.message;
        } catch (const klException& e) {
            EXPECT_EQ(e.getCode(), c.code);
            EXPECT_STREQ(e.getMessage(), c.message);
        }
        const std::vector<std::string> lines = klTestLog::lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
        EXPECT_EQ(t.getMapSize(), 2);
        EXPECT_EQ(t.getMapReadyState(), 1);
        EXPECT_EQ(t.getNumberOfVertices(), 4);
        EXPECT_EQ(vertex(t, 0).position.y, before.y);
    }
}

TEST_F(Terrain, AResolutionBelowOneOrATextureWithoutPixelsIsRefusedWithAWarning)
{
    klTestTexture grey;
    greyTexture(grey, 2, [](int) { return 255; });
    klMeshTerrain& t = terrain();
    t.createTerrain(&*grey, 2, 10.0f, 50.0f);

    for (const int resolution : {0, -3}) {
        // A refused resolution is not an exception: the old grid stays, here with 3 x 3 = 9
        // vertices.
        t.initTerrain(resolution, 1.0f, 1.0f);
        EXPECT_EQ(t.getResolution(), 2);
        EXPECT_EQ(t.getNumberOfVertices(), 9);
    }
    EXPECT_TRUE(logged("resolution -3 below 1: terrain unchanged."));

    klTestTexture empty;
    // The context claims a square RGB image but no pixels were loaded. Format and shape therefore
    // pass, and only the missing data can cause the refusal.
    empty.ctx().m_pixelFormat = KL_RGB_BYTE_PIXEL_FORMAT;
    empty.ctx().m_width = 64;
    empty.ctx().m_height = 64;
    t.createTerrain(&*empty, 4, 1.0f, 1.0f);
    EXPECT_EQ(t.getMapSize(), 2);
    // The requested resolution of 4 must not be applied either: a refused map stops the whole
    // createTerrain() call.
    EXPECT_EQ(t.getResolution(), 2);
    EXPECT_FLOAT_EQ(t.getElevation(0.0f, 0.0f), 10.0f);
    EXPECT_TRUE(logged("has no 64x64 RGB pixels: height map unchanged."));
}

TEST_F(Terrain, WithoutAMapTheTerrainIsFlatAtTheThreshold)
{
    klMeshTerrain& t = terrain();
    t.setThreshold(2.0f);
    // A null texture is accepted and still builds the grid: 4 x 4 vertices at the threshold, with
    // cells of 2 * 6 / 3 = 4.
    t.createTerrain(nullptr, 3, 10.0f, 6.0f);
    ASSERT_EQ(t.getNumberOfVertices(), 16);
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(vertex(t, v).position.y, 2.0f);
    EXPECT_FLOAT_EQ(t.getCellSize(), 4.0f);
}

} // namespace
