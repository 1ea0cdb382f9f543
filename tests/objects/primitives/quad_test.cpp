/*
 * Checks the quad's corners, size, bounding volume, billboarding, vertex stack and clone. A core
 * derived from the recording one hands the quad a model-view matrix chosen by the test, then keeps
 * the matrix the quad sets and the vertices it draws. The fixture makes that core current for each
 * test, so a test sets the matrix first, renders, and then reads back what was recorded.
 */
#include "primitive_core.h"

#include <engine/scene/test_object.h>

#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/primitives/kl_quad.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// Each override calls its base first, which keeps the call in the log that callNames reads, and
// then adds its own part.
class klQuadV3Core : public klPrimitiveCore {
public:
    void _renderQuad_v3(const klVertex* a, const klVertex* b, const klVertex* c, const klVertex* d) override
    {
        klPrimitiveCore::_renderQuad_v3(a, b, c, d);
        quads.push_back({*a, *b, *c, *d});
    }
    void _getModelViewMatrix(klMatrix4* matrix) override
    {
        // The base goes first so that whatever it writes is replaced by the test's matrix.
        klPrimitiveCore::_getModelViewMatrix(matrix);
        *matrix = modelView;
    }
    void _setModelViewMatrix(const klMatrix4* matrix) override
    {
        klPrimitiveCore::_setModelViewMatrix(matrix);
        setModelView = *matrix;
    }
    // modelView is the input a test may set before rendering; setModelView holds the last matrix
    // the quad handed back.
    klMatrix4 modelView, setModelView;
    std::vector<std::array<klVertex, 4>> quads;
};

class Quad : public testing::Test {
protected:
    void SetUp() override { useTestShaderCreator(); }

    klQuadV3Core core;
    // Declared after core so that it is destroyed first and restores the previous core while this
    // one still exists.
    klPrimitiveCoreScope scope {core};
};

TEST_F(Quad, ANewQuadBillboardsWithItsCornersAtTheOrigin)
{
    klQuad quad;
    EXPECT_EQ(quad.getName(), "klQuad_" + std::to_string(quad.getObjectId()));
    EXPECT_EQ(quad._getObjectType(), KL_OBJECT_QUAD);
    EXPECT_EQ(quad.getDoBillboardingState(), 1);
    // Billboarding is bit 0 of the bit set, and it is the only bit set in a new quad.
    EXPECT_EQ(quad.getQuadBitSet()->dword, 1u);
    EXPECT_EQ(quad.isFrustumCullingTestable(), 1);
    EXPECT_EQ(quad.getBatchSlot(), 0);
    // Corners run row by row, not around the edge: 0 and 1 at the bottom, 2 and 3 at the top, left
    // before right.
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        expectPosition(quad.getVertex(i)->position, 0, 0, 0);
        // Every texture coordinate set of a corner starts with the same pair.
        for (const auto& coord : quad.getVertex(i)->texCoord)
            EXPECT_THAT(coord, ElementsAre(uv[i][0], uv[i][1]));
    }
    EXPECT_EQ(quad.getVertex(4), nullptr);
}

TEST_F(Quad, SetSizeLaysTheCornersAndTheVolumeThenUpdateCentresIt)
{
    klQuad quad;
    // Corners lie at half the size either side of the origin, so 4 by 2 gives x = ±2 and y = ±1.
    // The third argument is not kept: the depth is 0.1 whatever is passed, here 9.
    quad.setSize(4, 2, 9);
    const float corners[4][2] = {{-2, -1}, {2, -1}, {-2, 1}, {2, 1}};
    for (int i = 0; i < 4; ++i) {
        expectPosition(quad.getVertex(i)->position, corners[i][0], corners[i][1], 0);
        expectPosition(quad.getVertex(i)->normal, 0, 0, 1);
    }
    expectPosition(*quad.getSize(), 4, 2, 0.1f);
    klBoundingVolume volume;
    quad.getBoundingVolume(&volume);
    EXPECT_FLOAT_EQ(volume.m_box.m_width, 4);
    EXPECT_FLOAT_EQ(volume.m_box.m_depth, 0.1f);

    quad.getTripod()->setRelativePosition(5, 6, 7);
    // The tripod is updated before the quad, whose update centres the volume on the absolute
    // position. The side of 8 below means a radius of 4, equal to the quad's width.
    quad.updateTripod();
    quad.update();
    quad.getBoundingVolume(&volume);
    // A cube of side twice the radius about the absolute position.
    EXPECT_FLOAT_EQ(volume.m_box.m_width, 8);
    expectPosition(volume.m_box.m_localCenter, 5, 6, 7);
}

TEST_F(Quad, OnlyTheLowestBitSwitchesBillboarding)
{
    klQuad quad;
    // A neighbouring bit that has to survive the switching below.
    quad.getQuadBitSet()->setBit(5, 1);
    // Only the lowest bit of the state counts: 2 is binary 10 and switches off, 3 is binary 11 and
    // switches on.
    for (const auto& [state, expected] : {std::pair {2, 0}, {3, 1}, {0, 0}, {1, 1}}) {
        quad.setDoBillboardingState(state);
        EXPECT_EQ(quad.getDoBillboardingState(), expected);
    }
    EXPECT_EQ(quad.getQuadBitSet()->getBit(5), 1);
}

TEST_F(Quad, ABillboardedQuadDropsTheRotationOfItsModelView)
{
    klQuad quad;
    quad.setSize(2, 2, 0);
    core.modelView.createRotateYMatrix(30.0f);
    // Element 12 holds the x translation, which has to survive when the rotation is dropped.
    core.modelView.m[12] = 8;
    quad.render();
    EXPECT_THAT(core.callNames({"_activeCurrentViewMatrix", "_setModelMatrix", "_getModelViewMatrix",
                    "_setModelViewMatrix", "_renderQuad_v3"}),
        ElementsAre("_activeCurrentViewMatrix", "_setModelMatrix", "_getModelViewMatrix",
            "_setModelViewMatrix", "_renderQuad_v3"));
    klMatrix4 expected;
    expected.m[12] = 8;
    EXPECT_EQ(core.setModelView, expected);
    ASSERT_EQ(core.quads.size(), 1u);
    // The corner keeps its plain place at half of 2 by 2. Billboarding works through the matrix
    // and leaves the vertices alone.
    expectPosition(core.quads[0][3].position, 1, 1, 0);
    EXPECT_THAT(core.quads[0][0].textureContext, testing::Each(0u));

    // Without billboarding the model-view matrix is neither read nor replaced.
    quad.setDoBillboardingState(0);
    core.quads.clear();
    core.clearCalls();
    quad.render();
    EXPECT_THAT(core.callNames({"_getModelViewMatrix", "_setModelViewMatrix", "_renderQuad_v3"}),
        ElementsAre("_renderQuad_v3"));
}

TEST_F(Quad, SetVertexSizesItAndPushPopRestores)
{
    klQuad quad;
    quad.setSize(4, 2, 0);
    quad.pushVertices();
    klVertex v;
    v.position = klVector4(6, 5, 0, 1);
    // Moving corner 1 resizes the quad: from x = -2 to 6 is a width of 8. The height stays 2, so
    // this corner's y of 5 does not count. Index -1 is ignored.
    quad.setVertex(1, &v);
    quad.setVertex(-1, &v);
    expectPosition(*quad.getSize(), 8, 2, 0.1f);
    // A second push before a pop must not replace the saved corners: the pop still brings back (2,
    // -1, 0), not (6, 5, 0).
    quad.pushVertices();
    quad.popVertices();
    expectPosition(quad.getVertex(1)->position, 2, -1, 0);
    // Sets run from 0 to 7, so the call with 8 changes nothing. Set 7 of corner 3 then goes from
    // (1, 1) to (1.5, 1.25).
    quad.setTextureUVOffset(0.5f, 0.5f, 8);
    quad.setTextureUVOffset(0.5f, 0.25f, 7);
    EXPECT_THAT(quad.getVertex(3)->texCoord[7], ElementsAre(1.5f, 1.25f));
}

TEST_F(Quad, TheCloneCarriesTransformSizeColourAndBits)
{
    klQuad quad;
    quad.setSize(4, 2, 0);
    quad.getTripod()->setRelativePosition(1, 2, 3);
    quad.setColor(0.5f, 0.25f, 0, 1);
    // Sets bit 4 and clears bit 0, so a copy that kept the default of 1 would be noticed.
    quad.getQuadBitSet()->dword = 0x10u;
    klTrackedPtr<klQuad> copy(static_cast<klQuad*>(quad.clone()));
    expectPosition(*copy->getTripod()->getRelativePosition(), 1, 2, 3);
    expectPosition(copy->getVertex(3)->position, 2, 1, 0);
    EXPECT_FLOAT_EQ(copy->getColor()->g, 0.25f);
    EXPECT_EQ(copy->getQuadBitSet()->dword, 0x10u);
}

} // namespace
