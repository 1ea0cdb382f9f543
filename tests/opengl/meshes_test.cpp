/*
 * Draws small shapes through the rendering core and through whole scene frames, then reads pixels
 * back and compares them with the colours that should be there. Tests on GLMeshes hand the core
 * vertices in clip space, with texturing off until a test turns it on; tests on GLMeshScene add
 * meshes to the shared scene and call renderFrame. klSquare and addSquare build the two-face
 * squares used on either side. The hardware buffer tests repaint the vertex arrays after an
 * upload, so the colour read back tells whether the buffer or the arrays were drawn. Probe
 * positions and thresholds are worked out for a surface 64 pixels wide and high, with row 0 at the
 * bottom.
 */
#include "opengl/gl_fixture.h"
#include "opengl/gl_scene_fixture.h"

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/mesh/kl_mesh_data.h>
#include <kelvane/mesh/kl_mesh_picking.h>
#include <kelvane/objects/curves/kl_bezier_surface_ctrl_points_renderer.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/objects/primitives/kl_vector_field.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <kelvane/render/view/kl_camera.h>
#include <kelvane/render/view/kl_camera_manager.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Whole pixels are compared with these, alpha included, so what is drawn and what is cleared must
// both end up with an alpha of 255.
const klGLPixel kBlack {0, 0, 0, 255};
const klGLPixel kRed {255, 0, 0, 255};
const klGLPixel kGreen {0, 255, 0, 255};
const klGLPixel kBlue {0, 0, 255, 255};
const klGLPixel kYellow {255, 255, 0, 255};

// Bytes are divided by 255, so 0 and 255 become exactly 0.0 and 1.0 and can be compared for
// equality after the read-back. Fields other than position and colour stay as klVertex's
// constructor leaves them.
klVertex vertexAt(float x, float y, float z, float w, const klGLPixel& color)
{
    klVertex v;
    v.position = klVector4(x, y, z, w);
    v.color.set(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f);
    return v;
}

// A square of two faces from (x0, y0) to (x1, y1), corners in strip order, all of one colour.
struct klSquare {
    // With x0 < x1 and y0 < y1 the corners are 0 lower left, 1 lower right, 2 upper left and 3
    // upper right. Tests rely on these numbers when they recolour a corner or list edges.
    klSquare(float x0, float y0, float x1, float y1, const klGLPixel& color)
        : vertices {vertexAt(x0, y0, 0, 1, color), vertexAt(x1, y0, 0, 1, color),
            vertexAt(x0, y1, 0, 1, color), vertexAt(x1, y1, 0, 1, color)}
    {
        record.m_numVertices = 4;
        record.m_pVertices = vertices;
        record.m_numFaces = 2;
        record.m_pFaces = faces;
        // The draw range starts out as the whole mesh: first face 0, two faces. Tests that narrow
        // it change these fields and leave m_pFaces and m_numFaces alone.
        record.m_pDrawFirstFace = faces;
        record.m_drawNumFaces = 2;
        record.m_drawStartFace = 0;
    }
    // The record points into this object, which may not move.
    klSquare(const klSquare&) = delete;
    klSquare& operator=(const klSquare&) = delete;

    // Changes the arrays and sets no update flag, so a buffer filled earlier keeps its old
    // colours. The buffer tests depend on that difference.
    void paint(const klGLPixel& color)
    {
        for (klVertex& v : vertices)
            v.color.set(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f);
    }

    klVertex vertices[4];
    // The faces share the diagonal from corner 1 to corner 2 and wind the same way. On a
    // full-surface square the diagonal is x + y = 64 in pixels, so (10, 10) lies in face 0 and
    // (50, 50) in face 1.
    klMeshFace faces[2] = {{{0, 1, 2}}, {{2, 1, 3}}};
    klMeshData record;
};

// Every pixel of the current surface, row 0 first.
std::vector<std::uint8_t> readBackOf(int width, int height)
{
    // Four bytes a pixel: a 64 by 64 surface needs 16384 bytes.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
    // With an alignment of 1 no padding follows a row, whatever was set before, so glReadPixels
    // writes exactly the size allocated above.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Draws with the core's calls alone in clip space, texturing off.
class GLMeshes : public klGLTest {
protected:
    void SetUp() override
    {
        klGLTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the core is used.
        if (HasFatalFailure())
            return;
        // From here on vertex positions are clip coordinates: -1 to 1 spans the surface, and a w
        // of 0 is possible.
        drawInClipSpace();
        core()->_disable(KL_RENDER_STATE_TEXTURING);
    }

    // The alpha of 1 matters: a cleared pixel has to equal kBlack, whose alpha is 255.
    void clear() { core()->_clearColorBuffer(0.0f, 0.0f, 0.0f, 1.0f); }

    // The clip-space coordinate of the centre of pixel column or row `p`.
    float at(int p) const
    {
        // The half moves from a pixel's edge to its centre, so lines and points hit that pixel
        // without a rounding tie. For a width of 64, at(32) is 32.5 * 2 / 64 - 1 = 0.015625. Rows
        // use the width too, which holds while the surface is square.
        return (static_cast<float>(p) + 0.5f) * 2.0f / static_cast<float>(width()) - 1.0f;
    }

    std::vector<std::uint8_t> readBack() const { return readBackOf(width(), height()); }
};

TEST_F(GLMeshes, ImmediateDrawsGiveEachVertexItsOwnColour)
{
    // A triangle coloured by corner: the pixels near each corner take that corner's colour.
    const klVertex a = vertexAt(-1, -1, 0, 1, kRed);
    const klVertex b = vertexAt(1, -1, 0, 1, kGreen);
    const klVertex c = vertexAt(-1, 1, 0, 1, kBlue);
    core()->_renderTriangle(&a, &b, &c);
    // Colours are interpolated, so a pixel beside a corner is near its colour but not equal to it.
    // At (1, 1) the red share is 1 - 1.5/64 - 1.5/64, about 0.953, which gives 243.
    EXPECT_GT(pixel(1, 1)[0], 240);
    EXPECT_GT(pixel(60, 1)[1], 230);
    EXPECT_GT(pixel(1, 60)[2], 230);
    EXPECT_EQ(pixel(60, 60), kBlack) << "beyond the triangle's long side";

    // A quad in strip order covers its whole rectangle, both of its halves.
    clear();
    const klVertex q[4] = {vertexAt(-0.5f, -0.5f, 0, 1, kYellow), vertexAt(0.5f, -0.5f, 0, 1, kYellow),
        vertexAt(-0.5f, 0.5f, 0, 1, kYellow), vertexAt(0.5f, 0.5f, 0, 1, kYellow)};
    core()->_renderQuad(&q[0], &q[1], &q[2], &q[3]);
    // Clip coordinates -0.5 and 0.5 fall on pixel edges 16 and 48. The two probes are near the
    // upper-left and lower-right corners, and column 10 is outside.
    EXPECT_EQ(pixel(18, 45), kYellow);
    EXPECT_EQ(pixel(45, 18), kYellow);
    EXPECT_EQ(pixel(10, 32), kBlack);

    // A line along row 8, red at its left end and blue at its right.
    clear();
    const klVertex start = vertexAt(at(0), at(8), 0, 1, kRed);
    const klVertex end = vertexAt(at(63), at(8), 0, 1, kBlue);
    core()->_renderLine(&start, &end);
    // Two of 63 steps along the line, blue has reached about 8 and red has dropped to about 247;
    // the bounds leave room for rounding.
    EXPECT_GT(pixel(2, 8)[0], 230);
    EXPECT_LT(pixel(2, 8)[2], 25);
    EXPECT_GT(pixel(61, 8)[2], 230);
    EXPECT_EQ(pixel(32, 20), kBlack);
}

TEST_F(GLMeshes, LineAndPointDrawsPassThroughTheirPoints)
{
    // Each draw goes through pixel (32, 40) in red and leaves pixel (32, 20) alone.
    const klVector4 curve[3]
        = {klVector4(at(4), at(40), 0, 1), klVector4(at(32), at(40), 0, 1), klVector4(at(60), at(40), 0, 1)};
    klVectorFieldVertex field[2];
    field[0].position = klVector4(at(4), at(40), 0, 1);
    field[1].position = klVector4(at(60), at(40), 0, 1);
    klAxisAlignedBoundingBox box {};
    // The corners must come in this order for the box's edges to join the right ones. The top
    // edges run along row 40 from column 8 to 56 and hit the red probe; (32, 20) is inside the
    // outline and would turn red if the box were filled.
    for (int k = 0; k < 8; ++k) {
        // Corner signs - - -, - + -, + + -, + - -, + + +, - + +, - - +, + - +.
        const bool right = k == 2 || k == 3 || k == 4 || k == 7;
        const bool top = k == 1 || k == 2 || k == 4 || k == 5;
        box.m_absoluteCorners[k] = klVector4(at(right ? 56 : 8), at(top ? 40 : 10), k < 4 ? -0.5f : 0.5f, 1);
    }
    const klVertex points[2] = {vertexAt(at(32), at(40), 0, 1, kRed), vertexAt(at(50), at(50), 0, 1, kRed)};
    // The first corner sits on the probe at (32, 40); the point mesh draws the vertices and not
    // the faces between them.
    klSquare dots(at(32), at(40), at(50), at(50), kRed);

    // The lambdas capture nothing, so they convert to plain function pointers. The data goes
    // through an untyped pointer, and the cast in a lambda has to match the data listed in the
    // same entry.
    const struct {
        const char* draw;
        void (*run)(klRenderingCore&, const void*);
        const void* data;
    } cases[] = {
        {"curve",
            [](klRenderingCore& c, const void* d) {
                c._renderCurve(3, static_cast<const klVector4*>(d), 1, 0, 0);
            },
            curve},
        {"vector field",
            [](klRenderingCore& c, const void* d) {
                const klVector4 color(1, 0, 0, 1);
                c._renderVectorField(static_cast<const klVectorFieldVertex*>(d), 2, &color, 0);
            },
            field},
        {"bounding box",
            [](klRenderingCore& c, const void* d) {
                c._renderBoundingBox(static_cast<const klAxisAlignedBoundingBox*>(d), 1, 0, 0);
            },
            &box},
        {"vertices list",
            [](klRenderingCore& c, const void* d) {
                // A point 3 pixels wide on a pixel centre covers that pixel with one to spare on
                // either side.
                c._setPointSize(3.0f);
                c._renderVerticesList(static_cast<const klVertex*>(d), 0, 2);
            },
            points},
        {"point mesh",
            [](klRenderingCore& c, const void* d) {
                c._setPointSize(3.0f);
                c._renderPointMesh(static_cast<const klMeshData*>(d));
            },
            &dots.record},
    };
    for (const auto& [draw, run, data] : cases) {
        SCOPED_TRACE(draw);
        // Without this the red from the case before would satisfy the check for a draw that put
        // down nothing.
        clear();
        run(*core(), data);
        EXPECT_EQ(pixel(32, 40), kRed);
        EXPECT_EQ(pixel(32, 20), kBlack);
    }
}

TEST_F(GLMeshes, IndexedTrianglesAndQuadsDrawTheCountGivenFromTheFirstGiven)
{
    // Four vertices of a square; the first face covers its lower-left half, the second its
    // upper-right half, and the second of two quads the whole of it.
    const klVertex v[4] = {vertexAt(-1, -1, 0, 1, kGreen), vertexAt(1, -1, 0, 1, kGreen),
        vertexAt(-1, 1, 0, 1, kGreen), vertexAt(1, 1, 0, 1, kGreen)};
    const klMeshFace faces[2] = {{{0, 1, 2}}, {{2, 1, 3}}};
    // One face starting at face 1. The black pixel at (10, 10) shows that face 0 was left out.
    core()->_renderIndexedTriangles(v, faces, 1, 1);
    EXPECT_EQ(pixel(50, 50), kGreen);
    EXPECT_EQ(pixel(10, 10), kBlack);

    clear();
    // The first quad names vertex 0 four times and covers no area. Quad 1 begins at element 4, so
    // drawing from a wrong start leaves the probes black.
    const int quads[8] = {0, 0, 0, 0, 0, 1, 2, 3};
    core()->_renderIndexedQuads(v, quads, 1, 1);
    EXPECT_EQ(pixel(50, 50), kGreen);
    EXPECT_EQ(pixel(10, 10), kGreen);
}

TEST_F(GLMeshes, AShadowQuadWithTwoCornersAtInfinityCoversItsUnboundedStrip)
{
    // The edge from (-0.5, -0.5) to (0.5, -0.5), extruded to infinity along +y.
    const klVertex edgeStart = vertexAt(-0.5f, -0.5f, 0, 1, kYellow);
    const klVertex edgeEnd = vertexAt(0.5f, -0.5f, 0, 1, kYellow);
    // With w = 0 this is a direction and not a place. Mixing a share t of it into the edge's start
    // gives y/w = -0.5 + t/(1 - t), which reaches the top edge at t = 0.6, while x/w stays -0.5.
    // The strip therefore keeps its width, columns 16 to 48.
    const klVertex away = vertexAt(0, 1, 0, 0, kYellow);
    core()->_renderQuad_v0(&edgeStart, &away, &edgeEnd, &away);
    EXPECT_EQ(pixel(32, 20), kYellow);
    EXPECT_EQ(pixel(32, 62), kYellow) << "the strip reaches the top edge";
    EXPECT_EQ(pixel(32, 8), kBlack) << "below the edge";
    EXPECT_EQ(pixel(60, 40), kBlack) << "beside the strip";
}

TEST_F(GLMeshes, HardwareBuffersDrawWhatThePlainArraysDraw)
{
    // Off centre on both axes, columns 16 to 56 and rows 24 to 48, so a mirrored draw could not
    // match.
    klSquare square(-0.5f, -0.25f, 0.75f, 0.5f, kGreen);
    // One blue corner puts a gradient on the second face, so the comparison of whole surfaces also
    // notices vertices or indices taken in the wrong order.
    square.vertices[3].color.set(0.0f, 0.0f, 1.0f, 1.0f);
    core()->_renderNonTexturedMesh(&square.record);
    const std::vector<std::uint8_t> fromArrays = readBack();

    square.record.m_useHardwareBuffers = 1;
    ASSERT_EQ(core()->_createVertexBuffer(&square.record, 0), 1);
    core()->_updateVertexBuffer(&square.record, 1);
    ASSERT_EQ(core()->_createIndexBuffer(&square.record, 0), 1);
    core()->_updateIndexBuffer(&square.record, 2);
    EXPECT_EQ(square.record.m_vertexBufferUpdate, 0) << "the upload clears the update flags";
    EXPECT_EQ(square.record.m_indexBufferUpdate, 0);
    clear();
    core()->_renderNonTexturedMesh(&square.record);
    EXPECT_EQ(readBack(), fromArrays);

    // The buffers keep what was uploaded until the mesh asks again; then the draw takes the
    // arrays at once, and the next upload holds them.
    square.paint(kRed);
    clear();
    core()->_renderNonTexturedMesh(&square.record);
    EXPECT_EQ(pixel(20, 30), kGreen) << "drawn from the buffer";
    // Nothing is uploaded here. The flag by itself marks the buffer as out of date, and the draw
    // has to turn to the arrays.
    square.record.m_vertexBufferUpdate = 1;
    clear();
    core()->_renderNonTexturedMesh(&square.record);
    EXPECT_EQ(pixel(20, 30), kRed) << "a set update flag draws the current arrays";
    core()->_updateVertexBuffer(&square.record, 1);
    // The arrays are blue and the buffer is red from here on, so a red pixel can come from the
    // upload alone.
    square.paint(kBlue);
    clear();
    core()->_renderNonTexturedMesh(&square.record);
    EXPECT_EQ(pixel(20, 30), kRed) << "drawn from the new upload";

    core()->_destroyVertexBuffer(&square.record, 0);
    core()->_destroyIndexBuffer(&square.record, 0);
    EXPECT_EQ(square.record.m_coreHandles[0], 0u);
    EXPECT_EQ(square.record.m_coreHandles[1], 0u);
    clear();
    // m_useHardwareBuffers is still 1; with both handles at 0 the draw has to fall back to the
    // arrays, which are blue by now.
    core()->_renderNonTexturedMesh(&square.record);
    EXPECT_EQ(pixel(20, 30), kBlue) << "without buffers the arrays are drawn";
}

TEST_F(GLMeshes, TheDrawRangeAndTheWholeMeshDrawTheirOwnFaces)
{
    klSquare square(-1, -1, 1, 1, kGreen);
    // Only the second face, the upper-right half.
    square.record.m_pDrawFirstFace = &square.faces[1];
    // The pointer and the start index name the same face in two forms. They are changed together
    // so that the array pass and the buffer pass below draw the same range.
    square.record.m_drawStartFace = 1;
    square.record.m_drawNumFaces = 1;
    for (const bool buffers : {false, true}) {
        SCOPED_TRACE(buffers ? "hardware buffers" : "plain arrays");
        square.record.m_useHardwareBuffers = buffers ? 1 : 0;
        if (buffers) {
            core()->_updateVertexBuffer(&square.record, 1);
            core()->_updateIndexBuffer(&square.record, 2);
        }
        clear();
        core()->_renderNonTexturedMesh(&square.record);
        EXPECT_EQ(pixel(50, 50), kGreen);
        EXPECT_EQ(pixel(10, 10), kBlack);
        clear();
        // Draws from face 0 whatever the range says, so the lower-left half that was black a
        // moment ago is green.
        core()->_renderMesh(&square.record);
        EXPECT_EQ(pixel(50, 50), kGreen);
        EXPECT_EQ(pixel(10, 10), kGreen);
    }
    // klSquare has no destructor, so a test that uploads its record has to give the buffers back
    // itself.
    core()->_destroyVertexBuffer(&square.record, 0);
    core()->_destroyIndexBuffer(&square.record, 0);
}

TEST_F(GLMeshes, FacesNamingMissingVerticesOrADrawRangeOutsideTheFacesDrawNothing)
{
    klSquare square(-1, -1, 1, 1, kGreen);
    // The record has vertices 0 to 3 and faces 0 and 1. Index 4 is the first one out of reach, and
    // 0xFFFFFFFF would wrap to 0 in a check that adds one to it. First face 1 with a count of 2
    // would need a face 2. The last two cases use the valid index 2, so the range alone is at
    // fault there.
    const struct {
        const char* fault;
        std::uint32_t index;
        int first;
        int count;
    } cases[] = {
        {"an index past the vertices", 4, 0, 2},
        {"the highest index there is", 0xFFFFFFFFu, 0, 2},
        {"a range past the faces", 2, 1, 2},
        {"a negative count", 2, 0, -1},
    };
    for (const auto& [fault, index, first, count] : cases) {
        SCOPED_TRACE(fault);
        square.faces[1].index[2] = index;
        square.record.m_pDrawFirstFace = &square.faces[first];
        square.record.m_drawNumFaces = count;
        clear();
        core()->_renderNonTexturedMesh(&square.record);
        EXPECT_EQ(pixel(50, 50), kBlack);
        // no
        EXPECT_EQ(pixel(10, 10), kBlack);
    }

    // Faces uploaded with such an index keep every draw off the buffer and off the arrays.
    square.faces[1].index[2] = 0xFFFFFFFFu;
    // The loop left the count at -1. The full range is put back so that the index is the one
    // reason left to draw nothing.
    square.record.m_pDrawFirstFace = square.faces;
    square.record.m_drawNumFaces = 2;
    square.record.m_useHardwareBuffers = 1;
    core()->_updateVertexBuffer(&square.record, 1);
    core()->_updateIndexBuffer(&square.record, 2);
    clear();
    core()->_renderNonTexturedMesh(&square.record);
    EXPECT_EQ(pixel(50, 50), kBlack);
    core()->_destroyVertexBuffer(&square.record, 0);
    core()->_destroyIndexBuffer(&square.record, 0);
}

TEST_F(GLMeshes, AWireframeMeshDrawsItsEdgesAndNotTheFacesBetweenThem)
{
    klSquare square(at(8), at(8), at(56), at(56), kYellow);
    // The four sides go round the square: bottom, right, top, left. The diagonal shared by the
    // faces is not listed.
    klEdge edges[] = {{{0, 1}}, {{1, 3}}, {{3, 2}}, {{2, 0}}};
    square.record.m_numEdges = 4;
    square.record.m_pEdges = edges;
    core()->_renderWireframeMesh(&square.record);
    EXPECT_EQ(pixel(32, 8), kYellow);
    EXPECT_EQ(pixel(56, 32), kYellow);
    // Pixel (32, 32) lies on the diagonal from (56, 8) to (8, 56), where x + y = 64, so it stays
    // black only while the listed edges alone are drawn.
    EXPECT_EQ(pixel(32, 32), kBlack);
    EXPECT_EQ(pixel(40, 40), kBlack) << "the diagonal is no edge of the record";

    // Without an edge list the outlines of the faces show, the diagonal among them; the polygon
    // mode stays as it was.
    square.record.m_numEdges = 0;
    square.record.m_pEdges = nullptr;
    clear();
    core()->_renderWireframeMesh(&square.record);
    EXPECT_EQ(pixel(8, 32), kYellow);
    EXPECT_EQ(pixel(32, 32), kYellow);
    // Four columns short of the diagonal, since 20 + 40 = 60: the faces show as outlines and are
    // not filled.
    EXPECT_EQ(pixel(20, 40), kBlack);
    // GL returns a front and a back mode for this query, so there must be room for two values.
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
}

TEST_F(GLMeshes, MeshesInHardwareBuffersEachDrawTheirOwnVerticesAndFaces)
{
    // Three squares side by side, each of its own colour; the middle one is given more vertices
    // after its first upload, and the first one gives its buffers back.
    klSquare left(-1.0f, -1.0f, -0.4f, 1.0f, kRed);
    klSquare middle(-0.3f, -1.0f, 0.3f, 1.0f, kGreen);
    klSquare right(0.4f, -1.0f, 1.0f, 1.0f, kBlue);
    klSquare* squares[] = {&left, &middle, &right};
    for (klSquare* square : squares) {
        square->record.m_useHardwareBuffers = 1;
        // No create call comes first: the update alone has to leave a buffer behind, or the yellow
        // arrays would show.
        core()->_updateVertexBuffer(&square->record, 1);
        core()->_updateIndexBuffer(&square->record, 2);
        square->paint(kYellow); // what the arrays hold now must not show
    }
    auto expectColumns = [&](const klGLPixel& l, const klGLPixel& m, const klGLPixel& r) {
        clear();
        for (klSquare* square : squares)
            core()->_renderNonTexturedMesh(&square->record);
        EXPECT_EQ(pixel(8, 32), l);
        EXPECT_EQ(pixel(32, 32), m);
        EXPECT_EQ(pixel(56, 32), r);
        // The left square ends at pixel 19.2 and the middle one begins at 22.4, so column 20 lies
        // in the gap.
        EXPECT_EQ(pixel(20, 32), kBlack);
    };
    expectColumns(kRed, kGreen, kBlue);

    // The middle square as six vertices, its faces naming the last four.
    klVertex six[6] = {vertexAt(0, 0, 0, 1, kBlack), vertexAt(0, 0, 0, 1, kBlack), middle.vertices[0],
        middle.vertices[1], middle.vertices[2], middle.vertices[3]};
    for (int k = 2; k < 6; ++k)
        six[k].color.set(1.0f, 0.0f, 1.0f, 1.0f);
    klMeshFace shifted[2] = {{{2, 3, 4}}, {{4, 3, 5}}};
    middle.record.m_pVertices = six;
    middle.record.m_numVertices = 6;
    middle.record.m_pFaces = shifted;
    // Both face pointers have to move: a draw starts from this one, and it would otherwise still
    // name the old faces.
    middle.record.m_pDrawFirstFace = shifted;
    // The vertex data grows from four to six, more than the first upload held, and the index data
    // changes with it.
    core()->_updateVertexBuffer(&middle.record, 1);
    core()->_updateIndexBuffer(&middle.record, 2);
    core()->_destroyVertexBuffer(&left.record, 0);
    core()->_destroyIndexBuffer(&left.record, 0);
    // The left square has no buffers any more and shows its yellow arrays. The right one stays
    // blue, so the changes to its neighbours did not disturb its data.
    expectColumns(kYellow, klGLPixel {255, 0, 255, 255}, kBlue);

    for (klSquare* square : squares) {
        core()->_destroyVertexBuffer(&square->record, 0);
        core()->_destroyIndexBuffer(&square->record, 0);
    }
}

// One texel of one colour.
klTexture* plainTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Gives nullptr when the manager could not create the texture, which the tests assert against
    // before use.
    klTexture* texture = klTextureManager::getInstance()->createTexture(
        1, 1, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    if (texture == nullptr)
        return nullptr;
    // The colour is written straight into the pixmap, three bytes in the order red, green, blue,
    // before a test first draws with the texture.
    auto* texel = static_cast<std::uint8_t*>(texture->getContext()->m_pPixmap);
    texel[0] = r, texel[1] = g, texel[2] = b;
    return texture;
}

TEST_F(GLMeshes, TheFirstVertexsTextureWordsNameTheTexturesItIsDrawnWith)
{
    klTexture* red = plainTexture(255, 0, 0);
    klTexture* blue = plainTexture(0, 0, 255);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    core()->_enable(KL_RENDER_STATE_TEXTURING);
    // White vertices let the texel's own colour through when the two are multiplied.
    klVertex q[4]
        = {vertexAt(-1, -1, 0, 1, {255, 255, 255, 255}), vertexAt(1, -1, 0, 1, {255, 255, 255, 255}),
            vertexAt(-1, 1, 0, 1, {255, 255, 255, 255}), vertexAt(1, 1, 0, 1, {255, 255, 255, 255})};
    // Red comes round a second time to show a switch back to a texture used before. It also leaves
    // red bound, which the draw with words of 0 relies on.
    for (const klTexture* texture : {red, blue, red}) {
        q[0].textureContext[0] = static_cast<std::uint32_t>(texture->getTextureID());
        core()->_renderQuad(&q[0], &q[1], &q[2], &q[3]);
        EXPECT_EQ(pixel(32, 32), texture == red ? kRed : kBlue);
    }
    // Words all 0 keep the textures bound; so does the triangle's first vertex.
    q[0].textureContext[0] = 0;
    core()->_renderTriangle(&q[0], &q[1], &q[2]);
    EXPECT_EQ(pixel(10, 10), kRed);
    q[0].textureContext[0] = static_cast<std::uint32_t>(blue->getTextureID());
    core()->_renderTriangle(&q[0], &q[1], &q[2]);
    EXPECT_EQ(pixel(10, 10), kBlue);
}

TEST_F(GLMeshes, AMultitexturedMeshTakesTheRecordsContextsAndTheProjectorPassTheUnitsApplied)
{
    klTexture* red = plainTexture(255, 0, 0);
    klTexture* green = plainTexture(0, 255, 0);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(green, nullptr);
    core()->_enable(KL_RENDER_STATE_TEXTURING);
    klSquare square(-1, -1, 1, 1, {255, 255, 255, 255});
    square.record.m_pTextureContexts[0] = red->getContext();
    core()->_renderMultitexturedMesh(&square.record, 1);
    EXPECT_EQ(pixel(32, 32), kRed);

    // Green bound on unit 0 by a vertex's texture word: the projector's draw keeps it.
    klVertex corner = square.vertices[0];
    corner.textureContext[0] = static_cast<std::uint32_t>(green->getTextureID());
    // This draw is here to bind green. It covers the lower-left half, and the probe at (50, 50)
    // after the clear is in the other half.
    core()->_renderTriangle(&corner, &square.vertices[1], &square.vertices[2]);
    clear();
    core()->_renderMultitexturedMesh_v1(&square.record);
    EXPECT_EQ(pixel(50, 50), kGreen);
    // The record still names red, so this draw must replace the green left on unit 0.
    core()->_renderMultitexturedMesh(&square.record, 1);
    EXPECT_EQ(pixel(50, 50), kRed);
}

TEST_F(GLMeshes, AMultitexturedMeshDrawsWithNoUnitPastTheContextsFilled)
{
    klTexture* red = plainTexture(255, 0, 0);
    klTexture* blue = plainTexture(0, 0, 255);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    core()->_enable(KL_RENDER_STATE_TEXTURING);
    klSquare square(-1, -1, 1, 1, {255, 255, 255, 255});
    square.record.m_pTextureContexts[0] = red->getContext();
    square.record.m_pTextureContexts[1] = blue->getContext();
    core()->_renderMultitexturedMesh(&square.record, 2);
    // Red (1, 0, 0) times blue (0, 0, 1) is 0 in all three channels.
    EXPECT_EQ(pixel(32, 32), kBlack) << "red on unit 0 modulated by blue on unit 1";

    // The next material has fewer textures: blue must not stay on unit 1, nor red on unit 0.
    square.record.m_pTextureContexts[1] = nullptr;
    // The count decides which units take part: in the second case the record still holds red in
    // slot 0, yet 0 units must show plain white. Blue left on unit 1 would turn the first case
    // black.
    const struct {
        int units;
        klGLPixel color;
    } cases[] = {{1, kRed}, {0, {255, 255, 255, 255}}};
    for (const auto& [units, color] : cases) {
        SCOPED_TRACE(units);
        clear();
        core()->_renderMultitexturedMesh(&square.record, units);
        EXPECT_EQ(pixel(32, 32), color);
    }
}

TEST_F(GLMeshes, AProgramReadsTheVertexVectorsItsAttributeUseStatesAskFor)
{
    // The program passes the tangent on as the colour and takes the position unchanged, so no
    // matrix and no vertex colour affects the result.
    const char* vertexSource = "attribute vec4 tangent;\n"
                               "varying vec3 shade;\n"
                               "void main() { shade = tangent.xyz; gl_Position = gl_Vertex; }\n";
    const char* pixelSource = "varying vec3 shade;\n"
                              "void main() { gl_FragColor = vec4(shade, 1.0); }\n";
    const std::uint32_t program = core()->_createShaderObject(vertexSource, pixelSource, "tangents");
    ASSERT_NE(program, 0u);
    // Location 1 is also the one glVertexAttrib4f sets below, so the two numbers have to change
    // together.
    core()->_bindVertexAttrib(program, 1, "tangent");
    core()->_activeShaderObject(program);
    klSquare square(-1, -1, 1, 1, kGreen);
    for (klVertex& v : square.vertices)
        v.tangent = klVector4(1, 0, 1, 1);
    square.record.m_vertexAttributeStates[0] = 1;
    core()->_renderNonTexturedMesh(&square.record);
    // The square's vertices are green, so magenta can come from the tangents alone. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(pixel(32, 32), (klGLPixel {255, 0, 255, 255}));

    // Without the use state the attribute keeps its constant value, whatever the vertices hold.
    square.record.m_vertexAttributeStates[0] = 0;
    // Drawing from an enabled attribute array may leave the constant value undefined, so it is set
    // just before the draw that reads it.
    glVertexAttrib4f(1, 0, 0, 0, 1);
    clear();
    core()->_renderNonTexturedMesh(&square.record);
    EXPECT_EQ(pixel(32, 32), kBlack);
    // The program is taken out of use first, since GL puts off deleting one that is still current.
    core()->_activeShaderObject(0);
    core()->_destroyShaderObject(program);
}

TEST_F(GLMeshes, APointSpriteSpansItsTextureOverItsSize)
{
    // Two texels: red at the bottom row, blue above it.
    klTexture* texture = klTextureManager::getInstance()->createTexture(
        1, 2, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    ASSERT_NE(texture, nullptr);
    auto* texels = static_cast<std::uint8_t*>(texture->getContext()->m_pPixmap);
    // A texel takes three bytes and a row holds one texel, so the second row starts at byte 3 with
    // no padding.
    texels[0] = 255, texels[1] = 0, texels[2] = 0;
    texels[3] = 0, texels[4] = 0, texels[5] = 255;
    texture->setTextureFilteringMode(0);
    core()->_enable(KL_RENDER_STATE_TEXTURING);
    klVertex corner = vertexAt(-2, -2, 0, 1, {255, 255, 255, 255});
    corner.textureContext[0] = static_cast<std::uint32_t>(texture->getTextureID());
    core()->_renderTriangle(&corner, &corner, &corner); // binds the texture, covers nothing

    // at(32) is 1/64 on a surface 64 wide, so the difference is 0, the corner where pixels 31 and
    // 32 meet. A sprite of 16 pixels then covers 24 to 40 on both axes, and the probes at 44 and
    // 20 are outside.
    const float centre[3] = {at(32) - 1.0f / 64.0f, at(32) - 1.0f / 64.0f, 0.0f};
    const float white[4] = {1, 1, 1, 1};
    core()->_initPointSprite();
    core()->_renderPoint(centre, 16.0f, white);
    core()->_deinitPointSprite();
    // A 16-pixel square about (32, 32), one texel on each half of it.
    const klGLPixel top = pixel(32, 37);
    const klGLPixel bottom = pixel(32, 27);
    // Which colour is on top is left open; the halves must differ and each must be pure red or
    // pure blue, so a blend of the texels fails.
    EXPECT_NE(top, bottom);
    for (const klGLPixel& half : {top, bottom})
        EXPECT_TRUE(half == kRed || half == kBlue)
            << int(half[0]) << " " << int(half[1]) << " " << int(half[2]);
    EXPECT_EQ(pixel(32, 44), kBlack);
    EXPECT_EQ(pixel(20, 32), kBlack);
}

// The shared scene, drawn by renderFrame.
class GLMeshScene : public klGLSceneTest {
protected:
    // An unlit square mesh from (x0, y0) to (x1, y1) at z = 0 in one colour, in the scene.
    klMesh* addSquare(float x0, float y0, float x1, float y1, const klGLPixel& color)
    {
        // The entity comes from the factory by type name and is used without a null check, so a
        // failed creation would crash the test instead of reporting a failure.
        auto* mesh = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        klMeshData& data = *mesh->m_pMeshData;
        data.m_numVertices = 4;
        data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, 4);
        data.m_numFaces = 2;
        data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, 2);
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        for (int k = 0; k < 4; ++k)
            data.m_pVertices[k] = vertexAt(corners[k][0], corners[k][1], 0, 1, color);
        data.m_pFaces[0] = klMeshFace {{0, 1, 2}};
        data.m_pFaces[1] = klMeshFace {{2, 1, 3}};
        // With lighting off the vertex colours reach the surface unchanged and can be compared
        // exactly.
        mesh->getShader()->setLightingState(0);
        m_scene->getRootObject()->addChild(mesh);
        return mesh;
    }

    void render() { KelvaneEngine::getInstance()->renderFrame(m_scene); }

    // Sets no update flag, so a mesh in hardware buffers needs _setVertexBufferUpdateState(1)
    // afterwards.
    static void paint(klMesh& mesh, const klGLPixel& color)
    {
        klMeshData& data = *mesh.m_pMeshData;
        for (int k = 0; k < data.m_numVertices; ++k)
            data.m_pVertices[k].color.set(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f);
    }
};

TEST_F(GLMeshScene, AMeshCoversThePixelsItsGeometryProjectsTo)
{
    // From -5 to 5 on x and from 0 to 5 on y: columns 16 to 48, rows 32 to 48.
    addSquare(-5.0f, 0.0f, 5.0f, 5.0f, kGreen);
    render();
    // One unit at z = 0 is 3.2 pixels here, so 5 units reach 16 pixels from the centre at 32. The
    // probes lie a pixel or two on either side of the edges.
    const struct {
        int x, y;
        klGLPixel color;
    } probes[] = {{17, 33, kGreen}, {46, 46, kGreen}, {32, 40, kGreen}, {14, 40, kBlack}, {50, 40, kBlack},
        {32, 30, kBlack}, {32, 50, kBlack}};
    for (const auto& [x, y, color] : probes)
        EXPECT_EQ(pixel(x, y), color) << "at " << x << ", " << y;
}

TEST_F(GLMeshScene, AMeshInHardwareBuffersMatchesItsArraysAndShowsItsChangedVertices)
{
    klMesh* mesh = addSquare(-5.0f, -5.0f, 5.0f, 2.0f, kRed);
    mesh->m_pMeshData->m_pVertices[3].color.set(0.0f, 0.0f, 1.0f, 1.0f);
    render();
    const std::vector<std::uint8_t> fromArrays = readBackOf(width(), height());

    // The first frame was drawn from the arrays. The next one has to create the buffer and fill
    // it, with no call from the test.
    mesh->setUseHardwareVertexBufferState(1);
    render();
    EXPECT_NE(mesh->m_pMeshData->m_coreHandles[0], 0u) << "the update made a vertex buffer";
    EXPECT_EQ(mesh->m_pMeshData->m_vertexBufferUpdate, 0) << "and the core holds the vertices";
    EXPECT_EQ(readBackOf(width(), height()), fromArrays);

    paint(*mesh, kYellow);
    // paint touched the arrays alone; this asks the next frame to upload them. The probe at (32,
    // 20) lies in the first face and was red until now.
    mesh->_setVertexBufferUpdateState(1);
    render();
    EXPECT_EQ(pixel(32, 20), kYellow);
}

TEST_F(GLMeshScene, AWireframeMeshShowsItsOutlineAndNotItsInside)
{
    // Edges through the pixel centres of columns and rows 8 and 55, at -7.34375 and 7.34375;
    // the diagonal between the two faces runs where x + y = 63.
    klMesh* mesh = addSquare(-7.34375f, -7.34375f, 7.34375f, 7.34375f, kYellow);
    mesh->setWireframeRenderingState(1);
    render();
    EXPECT_EQ(pixel(32, 8), kYellow);
    EXPECT_EQ(pixel(8, 32), kYellow);
    EXPECT_EQ(pixel(55, 32), kYellow);
    // Neither inner probe is on the diagonal, as 20 + 20 = 40 and 44 + 44 = 88, so the test does
    // not settle whether the diagonal shows.
    EXPECT_EQ(pixel(20, 20), kBlack);
    EXPECT_EQ(pixel(44, 44), kBlack);
}

TEST_F(GLMeshScene, APickedPixelHitsTheMeshDrawnThere)
{
    // Two meshes off the centre, so that a mirrored or flipped pixel would find the other.
    klMesh* left = addSquare(-8.0f, 2.0f, -2.0f, 8.0f, kRed);
    klMesh* right = addSquare(3.0f, -8.0f, 8.0f, -3.0f, kBlue);
    render();
    for (klMesh* mesh : {left, right}) {
        SCOPED_TRACE(mesh == left ? "left" : "right");
        // Starting at -1, a call that writes nothing is caught by the range checks below.
        int x = -1;
        int y = -1;
        // The offsets are the centres of the squares: (-5, 5) for the left one, (5.5, -5.5) for
        // the right one.
        m_scene->computeObjectScreenCoords(
            mesh, &x, &y, mesh == left ? -5.0f : 5.5f, mesh == left ? 5.0f : -5.5f, 0.0f);
        ASSERT_GE(x, 0);
        ASSERT_LT(x, width());
        ASSERT_GE(y, 0);
        ASSERT_LT(y, height());
        // Screen rows grow downwards; the read-back's grow upwards.
        EXPECT_EQ(pixel(x, height() - 1 - y), mesh == left ? kRed : kBlue);

        klMeshPicking picked;
        // The ray must be stored in the record before doPicking, which takes it from there and
        // puts the object it hits in the same record.
        m_scene->getRayOriginAndDirection(x, y, &picked);
        ASSERT_EQ(m_scene->doPicking(&picked, nullptr, nullptr), 1);
        EXPECT_EQ(picked.m_pPickedObject, mesh);
    }
}

TEST_F(GLMeshes, AControlGridDrawsYellowLinesBetweenNeighboursAndRedPointsOnTop)
{
    // Two rows of three points, at pixel columns 10, 32, 54 and rows 16, 48, in white.
    std::vector<klVertex> points(6);
    std::size_t k = 0;
    const int columns[3] = {10, 32, 54};
    const int rows[2] = {16, 48};
    // Points are stored row by row, so the one at row r and column c has index 3r + c, matching
    // the 2 rows and 3 columns passed to the grid.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            points[k++].position = klVector4(at(columns[c]), at(rows[r]), 0, 1);
    // The grid is given a pointer into the vector. Being declared after it, the grid is destroyed
    // first.
    klBezierSurfaceCtrlPointsRenderer grid;
    grid.setCtrlPointsList(points.data(), 2, 3);
    grid.update();
    grid.render();

    EXPECT_EQ(pixel(21, 16), kYellow) << "along the first row";
    EXPECT_EQ(pixel(43, 48), kYellow) << "along the second row";
    EXPECT_EQ(pixel(32, 32), kYellow) << "down the middle column";
    EXPECT_EQ(pixel(54, 24), kYellow) << "down the last column";
    // This is the middle of the first cell, where both of its diagonals would cross, so a
    // triangulated grid would show here.
    EXPECT_EQ(pixel(21, 32), kBlack) << "no line across a cell";
    EXPECT_EQ(pixel(10, 16), kRed);
    // A point 4 pixels wide about 10.5 reaches 12.5, which takes in column 11, and row 17
    // likewise.
    EXPECT_EQ(pixel(11, 17), kRed) << "points are 4 pixels wide";
    EXPECT_EQ(pixel(54, 48), kRed);

    // Lines hidden: the points alone.
    grid.setDisplayControlGridLinesState(0);
    clear();
    // No second update() is called: hiding the lines has to take effect on the next render by
    // itself.
    grid.render();
    EXPECT_EQ(pixel(21, 16), kBlack);
    EXPECT_EQ(pixel(32, 48), kRed);
}

} // namespace
