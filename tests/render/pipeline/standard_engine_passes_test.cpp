/*
 * Builds small scenes of named meshes and checks in which order, and with which render state, the
 * standard engine draws them under its opaque and transparent modes. Most tests create materials
 * and meshes, pick a mode, run frame() and compare drawLog() with a list of names. The recording
 * core keeps adding to one call list, so a test that looks at a further frame clears the list
 * first. Two tests call initializeRenderScene(), renderMeshes() and finalizeRenderScene()
 * themselves to choose which passes run.
 */
#include <render/pipeline/standard_scene.h>

#include <kelvane/render/pipeline/kl_rendering_lists.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

using MeshPasses = StandardScene;

TEST_F(MeshPasses, OpaqueMeshesDrawInTheOrderOfTheirMode)
{
    const int stone = material("stone");
    const int brick = material("brick");
    // The meshes are added in an order that is sorted neither way, so an unsorted draw fails every
    // row that draws. "far" has brick on face 0 and stone on face 1: drawn whole it gives brick
    // first, while by material its stone subset moves ahead into the stone list.
    mesh("far", {brick, stone}, -9.0f);
    mesh("near", {stone}, -2.0f);
    mesh("middle", {stone}, -5.0f);
    const struct {
        int mode;
        std::vector<std::string> drawn;
    } cases[] = {
        // Material list after material list, each near to far.
        {KL_OPAQUE_MESHES_BY_MATERIAL, {"near/stone", "middle/stone", "far/stone", "far/brick"}},
        // Whole meshes, every subset of each.
        {KL_OPAQUE_MESHES_NEAR_TO_FAR, {"near/stone", "middle/stone", "far/brick", "far/stone"}},
        {KL_OPAQUE_MESHES_FAR_TO_NEAR, {"far/brick", "far/stone", "middle/stone", "near/stone"}},
        {4, {}},
    };
    // One scene serves all rows, so each switch of mode must take effect on lists that earlier
    // frames have already used. Mode 4 is none of the three named modes and must draw nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        engine.setOpaqueMeshesRenderingOrderMode(scene, c.mode);
        core->clearCalls();
        frame();
        EXPECT_EQ(drawLog(), c.drawn);
    }
}

// The two transparent lists are walked twice. Glass gives far, near and tint gives far, which
// makes three draws, and the second walk repeats them with the other face culling.
TEST_F(MeshPasses, TwoSidedTransparencyDrawsBackFacesFarToNearThenFrontFaces)
{
    const int glass = material("glass", 0.5f);
    const int tint = material("tint", 0.25f);
    klMesh* near = mesh("near", {glass}, -5.0f);
    klMesh* far = mesh("far", {glass, tint}, -10.0f);
    // The state is copied by value, because the frame works with the same shader and a pointer
    // would only show the state after it.
    const klRenderStateData nearBefore = *near->getShader()->getRenderState()->getRenderStateData();
    const klRenderStateData farBefore = *far->getShader()->getRenderState()->getRenderStateData();

    frame();

    EXPECT_THAT(
        drawLog(), ElementsAre("far/glass", "near/glass", "far/tint", "far/glass", "near/glass", "far/tint"));
    const std::vector<klRenderStateData> states = drawStates();
    // A wrong count has to stop the test here, since the index decides below which walk a draw
    // belongs to.
    ASSERT_EQ(states.size(), 6U);
    for (std::size_t k = 0; k < states.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(states[k].m_states[KL_RENDER_STATE_FACE_CULLING], 1);
        EXPECT_EQ(states[k].m_states[KL_RENDER_STATE_DEPTH_WRITING], 0);
        EXPECT_EQ(states[k].m_states[KL_RENDER_STATE_BLENDING], 1);
        // Culling front faces leaves the back faces visible, so draws 0 to 2 show the back and
        // draws 3 to 5 the front.
        EXPECT_EQ(states[k].m_faceCullingMode, k < 3 ? KL_FACE_CULLING_FRONT : KL_FACE_CULLING_BACK);
    }
    // Every shader's own state is as it was, also for the mesh on two transparent lists.
    for (const auto& [m, before] : {std::pair {near, nearBefore}, std::pair {far, farBefore}}) {
        const klRenderStateData& after = *m->getShader()->getRenderState()->getRenderStateData();
        // The culling mode is a field outside the m_states array, so the byte comparison does not
        // cover it and it is compared on its own.
        EXPECT_EQ(std::memcmp(before.m_states, after.m_states, sizeof(before.m_states)), 0) << m->getName();
        EXPECT_EQ(after.m_faceCullingMode, before.m_faceCullingMode) << m->getName();
    }
}

TEST_F(MeshPasses, AnOpaqueSubsetIsNeverDrawnBlendedAfterATransparentOne)
{
    const int glass = material("glass", 0.5f);
    const int stone = material("stone");
    // Glass is on face 0, ahead of stone, so blending switched on for the first subset could leak
    // into the second.
    mesh("mixed", {glass, stone}, -3.0f);
    engine.setOpaqueMeshesRenderingOrderMode(scene, KL_OPAQUE_MESHES_NEAR_TO_FAR);
    // The second round starts from whatever state the first one left behind.
    for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
        SCOPED_TRACE(frameNumber);
        core->clearCalls();
        // renderMeshes() is called directly between the two scene calls so that the opaque pass
        // runs alone. Both subsets of the mesh are drawn in it, the glass one blended.
        engine.initializeRenderScene(scene, 0);
        engine.renderMeshes(scene, KL_MESH_PASS_OPAQUE_0);
        engine.finalizeRenderScene(scene, 0);
        const std::vector<std::string> log = drawLog();
        const std::vector<klRenderStateData> states = drawStates();
        // Names and states are two parallel lists matched by index, so both sizes are settled
        // before the loop reads them.
        ASSERT_EQ(log.size(), 2U);
        ASSERT_EQ(states.size(), 2U);
        for (std::size_t k = 0; k < log.size(); ++k)
            EXPECT_EQ(states[k].m_states[KL_RENDER_STATE_BLENDING], log[k] == "mixed/glass" ? 1 : 0)
                << log[k];
    }
}

TEST_F(MeshPasses, TransparentMaterialListsDrawUnsortedOrNearToFar)
{
    const int glass = material("glass", 0.5f);
    // "far" is added first: the unsorted mode keeps that order, and only sorting can put "near"
    // ahead of it.
    klMesh* far = mesh("far", {glass}, -10.0f);
    mesh("near", {glass}, -5.0f);
    engine.setTransparentFacesRenderingMode(scene, KL_TRANSPARENT_MESHES_BY_MATERIAL);
    frame();
    EXPECT_THAT(drawLog(), ElementsAre("far/glass", "near/glass"));
    EXPECT_EQ(far->getSortingTransparentFacesNeededState(), 1);

    engine.setTransparentFacesRenderingMode(scene, KL_TRANSPARENT_MESHES_BY_MATERIAL_NEAR_TO_FAR);
    core->clearCalls();
    frame();
    EXPECT_THAT(drawLog(), ElementsAre("near/glass", "far/glass"));
}

// Faces are sorted across mesh borders. The z sums are 3 x -4 = -12 for a:0, 3 x -8 = -24 for b:0
// and 3 x (-20 - 4) = -72 for a:1, so "b" falls between the two faces of "a".
TEST_F(MeshPasses, PerFaceTransparencyOrdersTheFacesOfAllMeshesByTheirSummedPositions)
{
    const int glass = material("glass", 0.5f);
    mesh("a", {glass, glass}, -4.0f);
    klMesh* b = mesh("b", {glass}, -8.0f);
    // Its shader's own state has depth writes off, and keeps it so through the face draws.
    b->getShader()->setDepthBufferReadWriteMode(0);
    const klRenderStateData before = *b->getShader()->getRenderState()->getRenderStateData();
    // Face 1 of "a" moves behind everything: the sums of its positions are its key.
    klMeshData& data = *static_cast<klMesh*>(scene->getObject("a", 0))->m_pMeshData;
    // Each face has three vertices of its own, so vertices 3 to 5 move face 1 and leave face 0 in
    // place.
    for (int v = 3; v < 6; ++v)
        data.m_pVertices[v].position.z = -20.0f;
    engine.setTransparentFacesRenderingMode(scene, KL_TRANSPARENT_MESHES_BY_FACE);
    const struct {
        int order;
        std::vector<std::string> drawn;
    } cases[] = {
        {KL_TRANSPARENT_FACES_FAR_TO_NEAR, {"a:1", "b:0", "a:0"}},
        {KL_TRANSPARENT_FACES_NEAR_TO_FAR, {"a:0", "b:0", "a:1"}},
        {3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        // Order 3 is neither of the two named orders and draws no face at all.
        engine.setMeshTransparentFacesSortingMode(scene, c.order);
        core->clearCalls();
        frame();
        EXPECT_EQ(drawLog(), c.drawn);
        const klRenderStateData& after = *b->getShader()->getRenderState()->getRenderStateData();
        EXPECT_EQ(std::memcmp(before.m_states, after.m_states, sizeof(before.m_states)), 0);
        EXPECT_EQ(after.m_depthBufferWritingMode, before.m_depthBufferWritingMode);
    }
}

TEST_F(MeshPasses, ByPriorityTransparentMeshesDrawWholeLowestPriorityFirst)
{
    const int glass = material("glass", 0.5f);
    const struct {
        const char* name;
        int priority;
    } meshes[] = {{"three", 3}, {"minusOne", -1}, {"seven", 7}};
    // The meshes share one depth and are added as 3, -1, 7, so neither distance nor insertion
    // order gives the sorted result.
    for (const auto& m : meshes)
        mesh(m.name, {glass}, -1.0f)->setRenderingPriorityLevel(m.priority);
    engine.setTransparentFacesRenderingMode(scene, KL_TRANSPARENT_MESHES_BY_PRIORITY);
    frame();
    // Each mesh draws through its own render(), which may take a subset more than once.
    std::vector<std::string> order;
    // Repeated draws of one mesh in a row count once, while a mesh that came back after another
    // would show up a second time and fail the comparison.
    for (const std::string& draw : drawLog())
        if (order.empty() || order.back() != draw.substr(0, draw.find('/')))
            order.push_back(draw.substr(0, draw.find('/')));
    EXPECT_THAT(order, ElementsAre("minusOne", "three", "seven"));
    for (const char* name : {"three", "minusOne", "seven"})
        EXPECT_EQ(static_cast<klMesh*>(scene->getObject(name, 0))->_getUseRenderMethodState(), 0) << name;
}

TEST_F(MeshPasses, ATransparentModeOutsideOneToFiveDrawsNoTransparentMesh)
{
    mesh("window", {material("glass", 0.5f)}, -1.0f);
    engine.setTransparentFacesRenderingMode(scene, 6);
    frame();
    EXPECT_THAT(drawLog(), IsEmpty());
}

TEST_F(MeshPasses, PassBitsRunOpaqueAndTransparentPassesZeroTwoOne)
{
    mesh("wall", {material("stone")}, -1.0f);
    mesh("window", {material("glass", 0.5f)}, -2.0f);
    engine.setTransparentFacesRenderingMode(scene, KL_TRANSPARENT_MESHES_BY_MATERIAL);
    engine.initializeRenderScene(scene, 0);
    core->clearCalls();
    // 63 has its six lowest bits set, one for each of three opaque and three transparent passes.
    engine.renderMeshes(scene, 63);
    EXPECT_THAT(drawLog(),
        ElementsAreArray(
            {"wall/stone", "window/glass", "wall/stone", "window/glass", "wall/stone", "window/glass"}));

    // The shadow-volume pass draws the lists as they stand, without building them again.
    mesh("late", {material("late")}, -1.0f);
    core->clearCalls();
    // "late" was added after the lists were built, so it must be missing from this log.
    engine.renderSceneShadowVolume(scene);
    EXPECT_THAT(drawLog(), ElementsAre("wall/stone", "window/glass"));
    engine.finalizeRenderScene(scene, 0);
}

} // namespace
