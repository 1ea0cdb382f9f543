/*
 * Renders frames through the standard engine and compares the order of draws in a log, where a
 * mesh appears as name/material and a tagged object as # with its number. A test builds a tree
 * with the fixture's helpers, calls frame() and reads the log and the counters. List marks, list
 * sizes and the cached node count carry over between frames, which is why several tests run more
 * than one frame or change the tree in between. The final tests leave the frame aside and fill the
 * per-material lists from a mesh list built by hand.
 */
#include <render/pipeline/standard_scene.h>

#include <kelvane/render/pipeline/kl_rendering_lists.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using StandardLists = StandardScene;

TEST_F(StandardLists, AFrameDrawsBackgroundOpaqueOtherTransparentThenForeground)
{
    const int stone = material("stone");
    const int glass = material("glass", 0.5f);
    // The objects are added in an order unlike the expected one, so the log cannot match by simply
    // following the tree.
    object(KL_OBJECT_FONT, 5);
    object(KL_OBJECT_SURFACE_INFOS, 4);
    mesh("window", {glass}, -10.0f);
    object(KL_OBJECT_BOX, 3);
    object(KL_OBJECT_SKYBOX, 1);
    mesh("wall", {stone}, -5.0f);
    object(KL_OBJECT_SUB_WINDOW_BKG, 2);

    frame();

    // The two-sided transparent mode draws the window twice: back faces, then front faces.
    EXPECT_THAT(
        drawLog(), ElementsAre("#2", "#1", "wall/stone", "#3", "window/glass", "window/glass", "#4", "#5"));
    // Five tagged objects and two meshes make 7. The window is drawn twice but counted once, in
    // the mesh and polygon counters too.
    EXPECT_EQ(engine.getNumberOfObjectsRenderedPerFrame(), 7);
    EXPECT_EQ(engine.getNumberOfMeshesRenderedPerFrame(), 2);
    EXPECT_EQ(engine.getNumberOfPolygonsRenderedPerFrame(), 2);
}

TEST_F(StandardLists, TheWalkListsWhatIsActiveAndRenderableAndDescendsWhereChildrenAre)
{
    const int stone = material("stone");
    // An inactive group still has its children listed while they are renderable.
    klTaggedObject* inactiveGroup = object(KL_OBJECT_GIZMO, 1);
    inactiveGroup->setActiveState(0);
    inactiveGroup->setChildrenRenderState(1);
    mesh("underInactive", {stone}, -1.0f, inactiveGroup);
    // A group whose children are not renderable hides them, though it is drawn itself.
    klTaggedObject* closedGroup = object(KL_OBJECT_GIZMO, 2);
    mesh("underClosed", {stone}, -2.0f, closedGroup);
    closedGroup->setChildrenRenderState(0);
    klMesh* hidden = mesh("hidden", {stone}, -3.0f);
    hidden->setRenderState(0);

    frame();

    // The inactive group's own #1 is missing while its child is drawn; the closed group shows #2
    // and hides its child. That gives two objects, one of them a mesh.
    EXPECT_THAT(drawLog(), ElementsAre("underInactive/stone", "#2"));
    EXPECT_EQ(engine.getNumberOfObjectsRenderedPerFrame(), 2);
    EXPECT_EQ(engine.getNumberOfMeshesRenderedPerFrame(), 1);
}

TEST_F(StandardLists, AMeshReachedTwiceInOneFrameIsListedOnceAndAgainNextFrame)
{
    const int stone = material("stone");
    klMesh* shared = mesh("shared", {stone}, -1.0f);
    klTaggedObject* group = object(KL_OBJECT_GIZMO, 1);
    group->setChildrenRenderState(1);
    group->addChild(shared);
    // The mesh is now listed three times, twice under the root and once under the group. With the
    // group itself that makes the 4 objects counted below, though the mesh is drawn once.
    root()->addChild(shared);

    for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
        SCOPED_TRACE(frameNumber);
        core->clearCalls();
        frame();
        EXPECT_THAT(drawLog(), ElementsAre("shared/stone", "#1"));
        // Each reach counts as a listed object, the mesh and its faces once.
        EXPECT_EQ(engine.getNumberOfObjectsRenderedPerFrame(), 4);
        EXPECT_EQ(engine.getNumberOfMeshesRenderedPerFrame(), 1);
        EXPECT_EQ(engine.getNumberOfPolygonsRenderedPerFrame(), 1);
        // The mark has to be down when the frame ends; left up, the mesh would pass for already
        // listed and be missing from the second frame.
        EXPECT_EQ(shared->_isListed(), 0);
    }
}

TEST_F(StandardLists, OfTwoSkyboxesTheOneReachedLaterIsDrawn)
{
    object(KL_OBJECT_SKYBOX, 1);
    object(KL_OBJECT_SKYBOX, 2);
    frame();
    // The later skybox takes the place of the earlier one, so they are not drawn over each other.
    EXPECT_THAT(drawLog(), ElementsAre("#2"));
}

// The scene's own background image is the frame's background, before every mesh, and no listed
// object; any other surface is drawn with the other objects and counts.
TEST_F(StandardLists, TheBackgroundImageIsDrawnFirstAndUncounted)
{
    mesh("wall", {material("stone")}, -1.0f);
    auto* other = static_cast<klObject*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_SURFACE"));
    ASSERT_NE(other, nullptr);
    root()->addChild(other);
    scene->createBkgImage(64, 64, -1);
    ASSERT_NE(scene->getBkgImage(), nullptr);

    frame();

    // The draw log shows no surfaces, so the raw call names are compared: the background quad, the
    // wall, then the other surface.
    EXPECT_THAT(core->callNames({"_renderQuad", "_renderNonTexturedMesh", "_renderMultitexturedMesh"}),
        ElementsAre("_renderQuad", "_renderNonTexturedMesh", "_renderQuad"));
    EXPECT_THAT(drawLog(), ElementsAre("wall/stone"));
    // The wall and the other surface make 2; the background image is left out.
    EXPECT_EQ(engine.getNumberOfObjectsRenderedPerFrame(), 2);
}

TEST_F(StandardLists, AWireframeMeshIsDrawnWholeWithTheOtherObjectsEveryFrame)
{
    const int stone = material("stone");
    const int glass = material("glass", 0.5f);
    // Two materials, one of them transparent, would split an ordinary mesh between the opaque and
    // transparent passes. As a wireframe it is drawn in one call, after the wall.
    klMesh* frameMesh = mesh("frame", {stone, glass}, -1.0f);
    frameMesh->setWireframeRenderingState(1);
    mesh("wall", {stone}, -2.0f);
    object(KL_OBJECT_BOX, 1);

    for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
        SCOPED_TRACE(frameNumber);
        core->clearCalls();
        frame();
        EXPECT_EQ(core->countCalls("_renderWireframeMesh"), 1);
        const std::vector<std::string> log = drawLog();
        ASSERT_EQ(log.size(), 3U);
        EXPECT_EQ(log[0], "wall/stone");
        // Just the name is compared, which leaves open the material that the log shows for a mesh
        // drawn whole.
        EXPECT_EQ(log[1].substr(0, 6), "frame/");
        EXPECT_EQ(log[2], "#1");
        EXPECT_EQ(engine.getNumberOfMeshesRenderedPerFrame(), 2);
        // The wireframe mesh adds two polygons, one for each of its materials, and the wall adds
        // one.
        EXPECT_EQ(engine.getNumberOfPolygonsRenderedPerFrame(), 3);
    }
}

TEST_F(StandardLists, ACulledModelHidesItsMeshesForTheFrame)
{
    scene->doCameraFrustumCullingTest(1);
    camera->setPerspectiveView(60.0f, 1.0f, 1.0f, 1000.0f);
    camera->setViewParams(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f);
    camera->update();
    const int stone = material("stone");
    const struct {
        const char* where;
        float z;
        std::vector<std::string> drawn;
    } cases[] = {
        {"in front", -50.0f, {"part/stone", "#1"}},
        {"behind", 50.0f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        klTaggedObject* model = object(KL_OBJECT_MODEL, 1);
        model->getTripod()->setRelativePosition(0.0f, 0.0f, c.z);
        model->setChildrenRenderState(1);
        klMesh* part = mesh("part", {stone}, 0.0f, model);
        // The part is exempt from the frustum test itself, so when it vanishes behind the camera
        // the cause can only be its culled model.
        part->setFrustumCullingTestState(0);
        // These run after the model is placed and the part attached, so the volume belongs to the
        // model as it now stands.
        model->updateTripod();
        model->_updateBoundingVolume();
        core->clearCalls();
        frame();
        EXPECT_EQ(drawLog(), c.drawn);
        // The model leaves the tree before it is deleted, and the next case starts without it;
        // otherwise its draws would mix into that log.
        root()->removeChild(model);
        KL_TRACKED_DELETE(model);
    }
}

TEST_F(StandardLists, TheListOperationsWorkOnTheSceneTheyAreGiven)
{
    const int stone = material("stone");
    klMesh* here = mesh("here", {stone}, -1.0f);
    klScene* other = KL_TRACKED_NEW(klScene);
    other->create();
    other->addCamera(camera->getObjectId());
    other->setActiveCamera(camera->getObjectId());
    klMesh* there = mesh("there", {stone}, -1.0f, other->getRootObject());
    engine.linkScene(other);

    engine.initializeRenderScene(scene, 0);
    // Both scenes are listed before either is drawn. If the engine held one set of lists instead
    // of one per scene, drawing the first scene would now show the second one's mesh.
    engine.initializeRenderScene(other, 0);
    core->clearCalls();
    engine.renderMeshes(scene, KL_MESH_PASS_OPAQUE_0);
    EXPECT_THAT(drawLog(), ElementsAre("here/stone"));

    engine.finalizeRenderScene(scene, 0);
    EXPECT_EQ(here->_isListed(), 0);
    // Finalizing one scene must not lower the marks of the other, which still awaits its own
    // finalize.
    EXPECT_EQ(there->_isListed(), 1);
    engine.finalizeRenderScene(other, 0);
    EXPECT_EQ(there->_isListed(), 0);
    // The camera belongs to the fixture's scene as well, so it is taken out before this scene is
    // deleted. Unlinking also comes first, so that the engine keeps no record of a deleted scene.
    other->removeCamera(camera->getObjectId());
    engine.unlinkScene(other);
    KL_TRACKED_DELETE(other);
}

TEST_F(StandardLists, ASceneWithoutActiveCameraDrawsNothing)
{
    mesh("wall", {material("stone")}, -1.0f);
    object(KL_OBJECT_BOX, 1);
    scene->removeCamera(camera->getObjectId());
    klCameraManager::getInstance()->destroyCamera(camera);
    // The manager has just destroyed the camera, so the fixture's pointer is cleared to keep later
    // code from using it.
    camera = nullptr;
    frame();
    EXPECT_THAT(drawLog(), IsEmpty());
    EXPECT_EQ(engine.getNumberOfObjectsRenderedPerFrame(), 0);
}

TEST_F(StandardLists, ModeSettersReachOnlyLinkedScenes)
{
    // The four values differ, so a setter that wrote to another's field would be caught.
    engine.setOpaqueMeshesRenderingOrderMode(scene, 3);
    engine.setTransparentFacesRenderingMode(scene, 4);
    engine.setMeshTransparentFacesSortingMode(scene, 2);
    engine.setCameraToTransparentMeshesState(scene, 0);
    const klSceneRenderingLists* record = engine.getSceneRenderingLists(scene);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_opaqueMeshesRenderingOrderMode, 3);
    EXPECT_EQ(record->m_transparentMeshesRenderingMode, 4);
    EXPECT_EQ(record->m_meshTransparentFacesSortingMode, 2);
    EXPECT_EQ(record->m_cameraToTransparentMeshesState, 0);

    klScene unlinked;
    engine.setOpaqueMeshesRenderingOrderMode(&unlinked, 2);
    // A setter called for an unlinked scene is ignored; it does not create a record on the way.
    EXPECT_EQ(engine.getSceneRenderingLists(&unlinked), nullptr);
}

// However many entries a frame brings, none is lost or written past the array: a list sized for
// fewer grows.
TEST_F(StandardLists, AListKeepsEveryEntryPastTheSizeItWasGiven)
{
    klRenderingList<int> list;
    list.resize(2);
    // Forty entries go into a list sized for 2, so it has to grow while keeping the earlier
    // entries in order.
    for (int k = 0; k < 40; ++k)
        ASSERT_TRUE(list.append(k)) << k;
    ASSERT_EQ(list.size(), 40);
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(list[k], k) << k;
    // resize() sets the room and also empties the list: after resize(2) the size is 0, not 2.
    list.resize(2);
    EXPECT_EQ(list.size(), 0);
}

// The lists are sized to the tree's node count, which the engine takes again only after a
// children list changed: after each change below the next frame's lists hold as many entries as
// the tree has nodes, however the change was made.
TEST_F(StandardLists, TheListsFollowTheTreeSizeThroughEveryKindOfChange)
{
    const int stone = material("stone");
    klTaggedObject* group = object(KL_OBJECT_GIZMO, 1);
    group->setChildrenDestructionState(1);
    klMesh* first = mesh("first", {stone}, -1.0f, group);
    klMesh* second = mesh("second", {stone}, -2.0f);
    const auto checkSized = [this](const char* step) {
        SCOPED_TRACE(step);
        // The frame must come before the checks, because the nodes are counted again while it
        // runs.
        frame();
        const klSceneRenderingLists* record = engine.getSceneRenderingLists(scene);
        ASSERT_NE(record, nullptr);
        const int nodes = scene->getNumberOfNodesInObjectTree(root());
        EXPECT_EQ(record->m_cachedNodeCount, nodes);
        // Equality is asked for, not merely enough room, so the lists must shrink after a removal
        // as well as grow after an addition.
        EXPECT_EQ(record->m_opaqueMeshes.capacity(), nodes);
        EXPECT_EQ(record->m_otherObjects.capacity(), nodes);
    };
    checkSized("first frame");
    checkSized("a frame without change");
    auto* copy = static_cast<klMesh*>(first->clone());
    group->addChild(copy);
    checkSized("a clone added under the group");
    root()->addChild(first);
    checkSized("a mesh listed a second time");
    root()->removeChild(first);
    checkSized("a listing removed");
    // The mesh is deleted while still listed under the root, without removeChild, so the deletion
    // itself must bring about the new count.
    KL_TRACKED_DELETE(second);
    checkSized("a mesh deleted");
    group->destroyAllChildren();
    checkSized("the group's children destroyed");
    KL_TRACKED_DELETE(group);
    checkSized("the group deleted");
}

// The material lists on their own, from a mesh list laid out by hand.
class MaterialLists : public StandardScene {
protected:
    // Left to the member destructors, the meshes would be deleted after the base TearDown had run;
    // clearing them here puts that earlier.
    void TearDown() override
    {
        m_meshes.clear();
        StandardScene::TearDown();
    }
    // Makes a mesh that holds just the given materials, which is why the default one is removed
    // first. The order of calls is the order of the mesh list, and the expected results rely on
    // it.
    klMesh* bare(const std::vector<int>& held)
    {
        auto* m = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        m->getShader()->delKLDefaultMaterial();
        for (int id : held)
            m->getShader()->addMaterial(id);
        m_meshes.push_back(klTrackedPtr<klMesh>(m));
        meshes.append({m, 0.0f});
        return m;
    }
    std::vector<klMesh*> listed(int list) const
    {
        const klMaterialsRenderingListElement& l = lists[list];
        return {l.m_ppMeshes, l.m_ppMeshes + l.m_count};
    }
    // List i stands for ids[i]. The pointer array lasts only for this call, while fill() runs
    // later.
    void setMaterials(const std::vector<int>& ids)
    {
        std::vector<klMaterial*> in;
        for (int id : ids)
            in.push_back(materials().getMaterial(id));
        lists.setMaterials(in.data(), static_cast<int>(in.size()));
    }

    // Owns the meshes; the two lists below refer to them by raw pointer.
    std::vector<klTrackedPtr<klMesh>> m_meshes;
    klRenderingList<klMeshesRenderingListElement> meshes;
    klMaterialsRenderingLists lists;
};

TEST_F(MaterialLists, EachMaterialListsTheMeshesHoldingItInMeshListOrderOnce)
{
    const int a = material("a");
    const int b = material("b");
    const int unlisted = material("c");
    klMesh* first = bare({b, a});
    klMesh* second = bare({unlisted});
    klMesh* third = bare({a});
    // A slot filled by hand may repeat an id the shader already holds.
    third->getShader()->replaceMaterialByIndex(5, a);
    setMaterials({a, b});
    // The first mesh holds both materials and lands on both lists. The second holds neither and
    // lands on none. The third holds a twice but is listed once.
    lists.fill(meshes);

    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[0].m_materialId, a);
    EXPECT_THAT(listed(0), ElementsAre(first, third));
    EXPECT_THAT(listed(1), ElementsAre(first));
    EXPECT_EQ(lists[1].m_nonEmpty, 1);
    (void)second;

    // Lists made anew for other materials know nothing of the old ids.
    setMaterials({unlisted});
    lists.fill(meshes);
    EXPECT_THAT(listed(0), ElementsAre(second));
}

TEST_F(MaterialLists, AListKeepsItsFirstTenThousandMeshes)
{
    const int shared = material("shared");
    const int other = material("other");
    // One mesh more than a list can hold, so the last one has to be dropped from the shared list.
    for (int k = 0; k < KL_MATERIAL_LIST_MAX_MESHES + 1; ++k)
        bare({shared});
    klMesh* last = m_meshes.back().get();
    // The last mesh also holds the second material. The limit applies to each list by itself, so a
    // full first list must not stop the fill before this mesh reaches the other.
    last->getShader()->addMaterial(other);
    setMaterials({shared, other});
    lists.fill(meshes);

    ASSERT_EQ(lists[0].m_count, KL_MATERIAL_LIST_MAX_MESHES);
    for (int k = 0; k < KL_MATERIAL_LIST_MAX_MESHES; ++k)
        ASSERT_EQ(lists[0].m_ppMeshes[k], m_meshes[static_cast<std::size_t>(k)].get()) << k;
    EXPECT_THAT(listed(1), ElementsAre(last));
}

} // namespace
