/*
 * Draws a small grid of control points straight in clip space and checks, pixel by pixel, which
 * parts come out as lines, points or background. The test sets only the points' positions; the
 * yellow and red come from the renderer itself. A second pass turns the lines off.
 */
#include "opengl/gl_fixture.h"

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/objects/curves/kl_bezier_surface_ctrl_points_renderer.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

const klGLPixel kBlack {0, 0, 0, 255};
const klGLPixel kRed {255, 0, 0, 255};
const klGLPixel kYellow {255, 255, 0, 255};

class GLControlGrid : public klGLTest {
protected:
    void SetUp() override
    {
        klGLTest::SetUp();
        if (HasFatalFailure())
            return;
        drawInClipSpace();
        core()->_disable(KL_RENDER_STATE_TEXTURING);
    }

    // The clip-space coordinate of the centre of pixel column or row `p`.
    float at(int p) const
    {
        // Inverts the viewport mapping, taking the pixel's centre: on 64 pixels, column 10 becomes
        // 10.5 * 2 / 64 - 1, about -0.672. The width serves for rows too, so the surface must be
        // square.
        return (static_cast<float>(p) + 0.5f) * 2.0f / static_cast<float>(width()) - 1.0f;
    }
};

TEST_F(GLControlGrid, TheGridDrawsYellowLinesBetweenNeighboursAndRedPointsOnTop)
{
    // Two rows of three points, at pixel columns 10, 32, 54 and rows 16, 48, in white.
    std::vector<klVertex> points(6);
    const int columns[3] = {10, 32, 54};
    const int rows[2] = {16, 48};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            points[static_cast<std::size_t>(r * 3 + c)].position
                = klVector4(at(columns[c]), at(rows[r]), 0, 1);
    klBezierSurfaceCtrlPointsRenderer grid;
    grid.setCtrlPointsList(points.data(), 2, 3);
    grid.update();
    grid.render();

    EXPECT_EQ(pixel(21, 16), kYellow) << "along the first row";
    EXPECT_EQ(pixel(43, 48), kYellow) << "along the second row";
    EXPECT_EQ(pixel(32, 32), kYellow) << "down the middle column";
    EXPECT_EQ(pixel(54, 24), kYellow) << "down the last column";
    EXPECT_EQ(pixel(21, 32), kBlack) << "no line across a cell";
    EXPECT_EQ(pixel(10, 16), kRed);
    EXPECT_EQ(pixel(11, 17), kRed) << "points are 4 pixels wide";
    EXPECT_EQ(pixel(54, 48), kRed);

    // Lines hidden: the points alone.
    grid.setDisplayControlGridLinesState(0);
    // The first picture must be wiped, since its yellow lines would otherwise still be there.
    core()->_clearColorBuffer(0.0f, 0.0f, 0.0f, 1.0f);
    grid.render();
    EXPECT_EQ(pixel(21, 16), kBlack);
    EXPECT_EQ(pixel(32, 48), kRed);
}

} // namespace
