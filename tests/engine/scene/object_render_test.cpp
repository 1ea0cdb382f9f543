#include "test_object.h"

#include "line_core.h"

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/math/kl_vertex.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

std::string matrixText(const klMatrix4* m)
{
    return klRecording::describe(m);
}

// Pointers to the box and the line ends change from run to run: each "@address" becomes "*".
std::string withoutAddresses(const std::string& text)
{
    std::string out;
    bool inAddress = false;
    for (char c : text) {
        if (c == '@') {
            inAddress = true;
            out.push_back('*');
        } else if (inAddress && (c == ',' || c == ')')) {
            inAddress = false;
            out.push_back(c);
        } else if (!inAddress) {
            out.push_back(c);
        }
    }
    return out;
}

TEST(ObjectRender, DebugDrawingsReachTheCoreInOrder)
{
    klRecordingCore core;
    std::vector<std::string> journal;
    klTestObject object;
    object.setName("drawn");
    object.m_journal = &journal;
    object.getTripod()->setRelativePosition(1.0f, 2.0f, 3.0f);
    object.updateTripod();
    klBoundingVolume volume;
    volume.setWidth(2.0f);
    volume.setRadius(4.0f);
    object.setBoundingVolume(&volume);
    object.setBoundingVolumeColor(0.25f, 0.5f, 0.75f);
    object.setBoundingBoxRenderState(1);
    object.setBoundingSphereRenderState(1);
    object.setTripodRenderState(1);

    // Making the shader may call the core: only the drawing counts here.
    core.clearCalls();
    object._render();
    EXPECT_THAT(journal, ElementsAre("render drawn"));
    const std::string model = matrixText(object.getTripod()->getAbsoluteTransformationMatrix());
    const std::vector<std::string> expected = {// The bounding box, with its absolute corners.
        "_activeCurrentViewMatrix()", "_resetTexturingUnits()", "_setLineSize(1)", "_disable(5)",
        "_disable(0)", "_disable(1)", "_disable(10)", "_enable(6)", "_renderBoundingBox(*, 0.25, 0.5, 0.75)",
        // The bounding sphere, about the object.
        "_activeCurrentViewMatrix()", "_setModelMatrix(" + model + ")", "_resetTexturingUnits()",
        "_disable(5)", "_disable(0)", "_disable(1)", "_disable(10)", "_enable(6)", "_setLineSize(1)",
        "_setPolygonRenderingMode(1)", "_renderSphere(4, 10, 0.25, 0.5, 0.75)",
        // The axes.
        "_activeCurrentViewMatrix()", "_setModelMatrix(" + model + ")", "_resetTexturingUnits()",
        "_disable(5)", "_disable(0)", "_disable(1)", "_disable(6)", "_setLineSize(3)", "_renderLine(*, *)",
        "_renderLine(*, *)", "_renderLine(*, *)"};
    std::vector<std::string> texts;
    for (const std::string& text : core.callTexts())
        texts.push_back(withoutAddresses(text));
    EXPECT_THAT(texts, ElementsAreArray(expected));
}

TEST(ObjectRender, NothingButTheObjectsOwnDrawingWhenNothingIsSwitchedOn)
{
    klRecordingCore core;
    std::vector<std::string> journal;
    klTestObject object;
    object.m_journal = &journal;
    core.clearCalls();
    object._render();
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_TRUE(core.calls().empty());
}

TEST(ObjectRender, AxesAreRedGreenAndBlueLinesOf25Units)
{
    klLineCore core;
    {
        const klLineCoreScope current(core);
        klTestObject object;
        object.showTripod();
    }

    ASSERT_EQ(core.lines.size(), 3u);
    const float axes[3][3] = {{25, 0, 0}, {0, 25, 0}, {0, 0, 25}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& [start, end] = core.lines[static_cast<std::size_t>(i)];
        EXPECT_EQ(start.position.x, 0.0f);
        EXPECT_EQ(end.position.x, axes[i][0]);
        EXPECT_EQ(end.position.y, axes[i][1]);
        EXPECT_EQ(end.position.z, axes[i][2]);
        const float rgb[3] = {start.color.r, start.color.g, start.color.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(rgb[c], c == i ? 1.0f : 0.0f);
        EXPECT_EQ(start.color.a, 1.0f);
        EXPECT_EQ(end.color.g, start.color.g);
    }
}

TEST(ObjectRender, WithoutACoreOnlyTheObjectDraws)
{
    klRenderingCore* previous = klRenderingCore::m_pInstance;
    klRenderingCore::m_pInstance = nullptr;
    std::vector<std::string> journal;
    klTestObject object;
    object.m_journal = &journal;
    object.setBoundingBoxRenderState(1);
    object.setBoundingSphereRenderState(1);
    object.setTripodRenderState(1);
    object._render();
    object.showTripod();
    klRenderingCore::m_pInstance = previous;
    EXPECT_EQ(journal.size(), 1u);
}

} // namespace
