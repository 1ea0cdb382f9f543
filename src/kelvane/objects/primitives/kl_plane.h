#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vertex.h>

#include <cstdint>

class klChunkManipulator;
class klRenderingCore;

inline constexpr std::uint32_t KL_PLANE_CHUNK_TYPE = 0xA0000080u;
inline constexpr std::uint32_t KL_PLANE_CHUNK_HEADER_SIZE = 200;
inline constexpr std::uint32_t KL_PLANE_CHUNK_VERSION = 1;
inline constexpr int KL_PLANE_ORIENTATION_XZ = 1;
inline constexpr int KL_PLANE_ORIENTATION_XY = 2;

/// A rectangle in the XZ or XY plane of its own space, drawn as a wire grid with outline and
/// axes (polygon mode other than 2) or as one textured quad (mode 2), optionally facing the
/// camera. Corners in XZ for (w, d): 0 (-w/2, 0, d/2), 1 (w/2, 0, d/2), 2 (-w/2, 0, -d/2),
/// 3 (w/2, 0, -d/2); in XY the same with Y in place of -Z. The grid never holds more than
/// `MAX_GRID_LINES` lines each way, whatever the sizes.
class KL_API klPlane : public klObjectSteps<klObject> {
public:
    static constexpr int CORNERS = 4;
    static constexpr int MAX_GRID_LINES = 22;

    klPlane();
    ~klPlane() override;

    /// Type "KL_OBJECT_PLANE", name "klPlane_<id>"; 100 x 100 in XZ, wire mode, outline, grid
    /// and axes shown, line widths 3 (axes), 1 (grid), 3 (outline), no billboarding, no
    /// frustum-culling test.
    void create() override;
    void destroy() override { }
    void clear() override { }
    void update() override;
    void render() override;
    /// A new plane (registered) with the shader, corners, display states, sizes (rebuilt in
    /// XZ), wireframe colour and billboarding state; no transform, line widths or XY layout.
    void* clone() override;
    /// Only while the recompute flag is set: centre 0, size (w, 1, d) in XZ, (w, h, 1) in XY.
    void computeBoundingVolume() override;

    /// The plane chunk: a 200-byte header, the length of the nested object chunk and that
    /// chunk; saved framed to `fileName` when it is not NULL.
    void exportChunk(klChunkManipulator* chunk, const char* fileName) override;
    /// Reads the plane chunk from `fileName`, or from `chunk` when the name is NULL. A chunk
    /// too short for its header or for the object chunk its length word names, or whose object
    /// chunk is itself damaged, is refused whole with a warning and changes nothing.
    void importChunk(klChunkManipulator* chunk, const char* fileName) override;
    /// True when `importChunk` would take `chunk` (its length and nested object chunk hold).
    static bool _isPlaneChunkReadable(const klChunkManipulator& chunk);
    /// The folder prefix of texture files named by a chunk imported without a file name; cut to
    /// 255 characters.
    void _setTextureDirectory(const char* directory);

    void setXZSize(float w, float d);
    void setXYSize(float w, float h);
    void setDisplayOutLinesState(int s) { m_displayOutlines = s; }
    void setDisplayGridState(int s) { m_displayGrid = s; }
    void setDisplayAxesState(int s) { m_displayAxes = s; }
    void setOutLinesSize(float s) { m_outlinesSize = s; }
    void setGridLinesSize(float s) { m_gridLinesSize = s; }
    void setAxisLinesSize(float s) { m_axisLinesSize = s; }
    /// Also written into the four corners and every grid line in use.
    void setWireFrameColor(float r, float g, float b, float a);
    /// 1 rebuilds the plane with `setXYSize(width, depth)`, anything else with `setXZSize`.
    void setDoBillboardingState(int s);
    /// These two are ignored unless 0 <= i < 4 (and the unit 0 to 7).
    void setVertexColor(int i, float r, float g, float b, float a);
    void setVertexTextureCoord(int i, float u, float v, int unit);
    /// Modes 2 to 6 flip or fix u or v; any other gives (0,0), (1,0), (0,1), (1,1).
    void resetAllTextureCoordinates(int mode);
    /// Ignored unless 0 <= unit < 8.
    void setTextureUVTiling(float su, float sv, int unit);
    void setTextureUVOffset(float du, float dv, int unit);
    void moveTextureUCoordinate(float du, int unit);
    void moveTextureVCoordinate(float dv, int unit);
    /// The unit normal of the transformed plane: +Y untransformed in XZ, +Z in XY.
    void getPlaneNormal(klVector4* out);

    /// The two drawing modes of `render()`, through the current core with the matrices and render
    /// state as they stand (nothing without a core). The wire plane switches texturing off and
    /// draws the grid lines parallel to X, then those parallel to the second axis, the outline
    /// 0-1, 1-3, 3-2, 2-0 and the two axes, each group (when shown) at its own line width.
    void _draw_wire_plane();
    /// One quad through corners 0, 1, 2, 3, corner 0 naming the first material's textures.
    void _draw_solid_plane();

    const klVertex* getVertex(int i) const { return inRange(i) ? &m_corners[i] : nullptr; }
    int getXLineCount() const { return m_xLineCount; }
    int getSecondAxisLineCount() const { return m_secondLineCount; }
    /// The ends of grid line `k` parallel to X, or to the second axis; NULL unless k is one of
    /// the lines in use.
    const klVertex* getXLineStart(int k) const { return lineOf(m_xStarts, m_xLineCount, k); }
    const klVertex* getXLineEnd(int k) const { return lineOf(m_xEnds, m_xLineCount, k); }
    const klVertex* getSecondAxisLineStart(int k) const
    {
        return lineOf(m_secondStarts, m_secondLineCount, k);
    }
    const klVertex* getSecondAxisLineEnd(int k) const { return lineOf(m_secondEnds, m_secondLineCount, k); }
    float getWidth() const { return m_width; }
    float getHeight() const { return m_height; }
    float getDepth() const { return m_depth; }
    int getOrientation() const { return m_orientation; }
    int getDoBillboardingState() const { return m_billboarding; }
    int getDisplayOutLinesState() const { return m_displayOutlines; }
    int getDisplayGridState() const { return m_displayGrid; }
    int getDisplayAxesState() const { return m_displayAxes; }
    float getOutLinesSize() const { return m_outlinesSize; }
    float getGridLinesSize() const { return m_gridLinesSize; }
    float getAxisLinesSize() const { return m_axisLinesSize; }
    const klRGBAFloatColor& getWireFrameColor() const { return m_wireColor; }

private:
    static bool inRange(int i) { return i >= 0 && i < CORNERS; }
    static bool unitInRange(int u) { return u >= 0 && u < KL_VERTEX_TEXTURE_UNITS; }
    static const klVertex* lineOf(const klVertex (&ends)[MAX_GRID_LINES], int count, int k)
    {
        return k >= 0 && k < count ? &ends[k] : nullptr;
    }
    void setSizes(float w, float second, bool xy);
    void renderLine(klRenderingCore& core, klVertex& a, klVertex& b);
    void loadTextures(const char* fileName);

    klVertex m_corners[CORNERS];
    std::uint32_t m_unused[2] = {0, 0};
    int m_displayOutlines = 1;
    int m_displayGrid = 1;
    int m_displayAxes = 1;
    float m_width = 2, m_height = 2, m_depth = 2;
    float m_halfWidth = 1, m_halfHeight = 1, m_halfDepth = 1;
    float m_axisLinesSize = 3.0f;
    float m_gridLinesSize = 1.0f;
    float m_outlinesSize = 3.0f;
    klVertex m_xStarts[MAX_GRID_LINES], m_xEnds[MAX_GRID_LINES];
    int m_xLineCount = 0;
    klVertex m_secondStarts[MAX_GRID_LINES], m_secondEnds[MAX_GRID_LINES];
    int m_secondLineCount = 0;
    klRGBAFloatColor m_wireColor {1, 1, 1, 1};
    klVertex m_axis[2];
    int m_billboarding = 0;
    klMatrix4 m_savedView, m_billboardView;
    int m_orientation = KL_PLANE_ORIENTATION_XZ;
    char m_textureDirectory[256] = {};
};
