#include <render/pipeline/standard_scene.h>

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/mesh/kl_octree.h>
#include <support/log_lines.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using testing::ElementsAre;

namespace {

// The octant table, written out: signs of x, y, z of each child's offset.
constexpr float kSigns[8][3]
    = {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}};

klBoundingVolume boxBetween(const klVector4& low, const klVector4& high)
{
    klBoundingVolume volume;
    const klVector4 center((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f, 1.0f);
    const klVector4 size(high.x - low.x, high.y - low.y, high.z - low.z, 1.0f);
    volume.set(&center, &size);
    return volume;
}

klBoundingVolume volumeOf(const klObject& object)
{
    klBoundingVolume volume;
    object.getBoundingVolume(&volume);
    return volume;
}

bool overlap(const klBoundingVolume& a, const klObject& b)
{
    const klBoundingVolume other = volumeOf(b);
    return a.checkBBCollision(&other.m_box) == 1;
}

std::vector<klObject*> listOf(klObject& node)
{
    std::vector<klObject*> objects;
    for (int i = 0; klObject* child = node.getChildByIndex(i); ++i)
        objects.push_back(child);
    return objects;
}

std::vector<klOctreeNode*> leavesBelow(klOctreeNode* node)
{
    if (node == nullptr)
        return {};
    if (node->m_state == KL_OCTREE_NODE_LEAF)
        return {node};
    std::vector<klOctreeNode*> leaves;
    for (klOctreeNode* child : node->m_pChildren)
        for (klOctreeNode* leaf : leavesBelow(child))
            leaves.push_back(leaf);
    return leaves;
}

int depthBelow(const klOctreeNode* node)
{
    int deepest = 0;
    for (const klOctreeNode* child : node->m_pChildren)
        if (child != nullptr)
            deepest = std::max(deepest, 1 + depthBelow(child));
    return deepest;
}

// The octree stays in the scene, which deletes it with the meshes, in the order they are listed.
class Octree : public StandardScene {
protected:
    // A static mesh (geometry type 1 unless said) whose box spans `low` to `high`.
    klMesh* box(const klVector4& low, const klVector4& high, klObject* parent = nullptr,
        int geometryType = KL_OBJECT_GEOMETRY_TYPE_1)
    {
        auto* m = static_cast<klMesh*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_MESH"));
        const klBoundingVolume volume = boxBetween(low, high);
        m->setBoundingVolume(&volume);
        m->setGeometryType(geometryType);
        (parent != nullptr ? parent : root())->addChild(m);
        return m;
    }

    // The octree under the scene's root, made through the factory on first use.
    klOctree& theOctree()
    {
        if (octree == nullptr) {
            octree = static_cast<klOctree*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_OCTREE"));
            root()->addChild(octree);
        }
        return *octree;
    }

    klOctree& build(float minSize, int maxObjects, int rootChildren = KL_OCTREE_ALL_ROOT_CHILDREN)
    {
        theOctree().buildOctree(scene, minSize, maxObjects, rootChildren);
        return *octree;
    }

    // The static meshes of the scene in walk order, as the build must see them.
    std::vector<klObject*> staticMeshes()
    {
        std::vector<klObject*> meshes;
        scene->walkThroughSceneTree(
            [](klObject* object, void* user) {
                if (object->getGeometryType() == 1 && object->_isTypeOf(KL_OBJECT_MESH) == 1)
                    static_cast<std::vector<klObject*>*>(user)->push_back(object);
            },
            &meshes);
        return meshes;
    }

    // Checks `node` and everything below it against the naive definitions: its list holds the
    // static meshes whose boxes overlap its cube, in scene order; it splits by the two limits
    // and the depth bound; its children tile its cube.
    void expectSound(klOctreeNode* node, float minSize, int maxObjects, int depth)
    {
        expectSound(node, volumeOf(*node).m_box.m_absoluteWidth, minSize, maxObjects, depth);
    }
    // `size` is the cell's nominal size: the root's width, halved at each level.
    void expectSound(klOctreeNode* node, float size, float minSize, int maxObjects, int depth)
    {
        const klBoundingVolume cube = volumeOf(*node);
        std::vector<klObject*> expected;
        for (klObject* mesh : staticMeshes())
            if (depth == 0 || overlap(cube, *mesh))
                expected.push_back(mesh);
        ASSERT_EQ(listOf(*node), expected) << "depth " << depth;
        EXPECT_EQ(node->m_numObjects, static_cast<int>(expected.size()));
        const bool splits = node->m_numObjects > maxObjects && size > minSize && depth < KL_OCTREE_MAX_DEPTH;
        EXPECT_EQ(node->m_state == KL_OCTREE_NODE_LEAF, !splits);
        for (int i = 0; i < 8; ++i) {
            klOctreeNode* child = node->m_pChildren[i];
            ASSERT_EQ(child != nullptr, splits);
            if (child == nullptr)
                continue;
            EXPECT_EQ(child->m_childIndex, i);
            // Deep cells are near the float resolution of their coordinates.
            const float tolerance = 1e-5f;
            const klVector4& c = cube.m_box.m_absoluteCenter;
            EXPECT_NEAR(child->m_center.x, c.x + kSigns[i][0] * size / 4, tolerance);
            EXPECT_NEAR(child->m_center.y, c.y + kSigns[i][1] * size / 4, tolerance);
            EXPECT_NEAR(child->m_center.z, c.z + kSigns[i][2] * size / 4, tolerance);
            EXPECT_NEAR(child->m_size, size / 2, tolerance);
            expectSound(child, size / 2, minSize, maxObjects, depth + 1);
        }
    }

    klOctree* octree = nullptr;
};

TEST_F(Octree, RandomScenesMatchTheNaiveCellContents)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> corner(-8, 8);
    std::uniform_int_distribution<int> extent(0, 4);
    theOctree();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        klTaggedObject* group = object(KL_OBJECT_GIZMO, 0);
        for (int m = 0; m < 60; ++m) {
            // Whole-unit boxes, so that many only touch a cell boundary.
            const klVector4 low(static_cast<float>(corner(random)), static_cast<float>(corner(random)),
                static_cast<float>(corner(random)), 1.0f);
            const klVector4 high(low.x + static_cast<float>(extent(random)),
                low.y + static_cast<float>(extent(random)), low.z + static_cast<float>(extent(random)), 1.0f);
            box(low, high, m % 3 == 0 ? group : nullptr, m % 7 == 0 ? KL_OBJECT_GEOMETRY_TYPE_2 : 1);
        }
        const std::vector<klObject*> rootList = listOf(*root());
        const std::vector<klObject*> groupList = listOf(*group);
        build(1.0f, 4);

        expectSound(octree->getRootNode(), 1.0f, 4, 0);
        EXPECT_EQ(octree->getRootNode()->m_state, KL_OCTREE_NODE_ROOT);
        // The scene's lists and parents are as they were.
        EXPECT_EQ(listOf(*root()), rootList);
        EXPECT_EQ(listOf(*group), groupList);
        for (klObject* mesh : groupList)
            EXPECT_EQ(mesh->getParent(), group);
        // The octree's own volume is the root cube, which holds every static mesh.
        const klBoundingVolume cube = volumeOf(*octree);
        EXPECT_FLOAT_EQ(cube.m_box.m_absoluteWidth, cube.m_box.m_absoluteHeight);
        for (klObject* mesh : staticMeshes())
            EXPECT_TRUE(overlap(cube, *mesh));
        root()->removeChild(group);
        KL_TRACKED_DELETE(group);
        for (klObject* mesh : listOf(*root()))
            if (mesh->_isTypeOf(KL_OBJECT_MESH) == 1) {
                root()->removeChild(mesh);
                KL_TRACKED_DELETE(mesh);
            }
    }
}

TEST_F(Octree, TheRootSplitsByItsLimitsAndItsChildrenSelection)
{
    const struct {
        const char* rule;
        float minSize;
        int maxObjects;
        int selection;
        int state;
        std::vector<int> children;
    } cases[] = {
        {"as many meshes as the maximum", 0.5f, 3, 512, KL_OCTREE_NODE_LEAF, {}},
        {"a cube not above the minimum", 10.0f, 1, 512, KL_OCTREE_NODE_LEAF, {}},
        {"all eight", 0.5f, 1, 512, KL_OCTREE_NODE_ROOT, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"one octant", 0.5f, 1, 3, KL_OCTREE_NODE_ROOT, {3}},
        {"another value", 0.5f, 1, 600, KL_OCTREE_NODE_ROOT, {}},
        {"a NaN minimum", std::numeric_limits<float>::quiet_NaN(), 1, 512, KL_OCTREE_NODE_LEAF, {}},
    };
    // Three meshes in a cube of side 10 about (100, 0, 0).
    box({95, -5, -5, 1}, {96, -4, -4, 1});
    box({104, 4, 4, 1}, {105, 5, 5, 1});
    box({99, -1, -1, 1}, {101, 1, 1, 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        klOctreeNode* rootNode = build(c.minSize, c.maxObjects, c.selection).getRootNode();
        EXPECT_EQ(rootNode->m_state, c.state);
        EXPECT_EQ(rootNode->getObjectId(), -1);
        EXPECT_EQ(rootNode->m_numObjects, 3);
        std::vector<int> present;
        for (int i = 0; i < 8; ++i)
            if (rootNode->m_pChildren[i] != nullptr)
                present.push_back(i);
        EXPECT_EQ(present, c.children);
        const klBoundingVolume cube = volumeOf(*rootNode);
        EXPECT_FLOAT_EQ(cube.m_box.m_absoluteCenter.x, 100.0f);
        EXPECT_FLOAT_EQ(cube.m_box.m_absoluteWidth, 10.0f);
        EXPECT_FLOAT_EQ(cube.m_box.m_absoluteDepth, 10.0f);
    }
}

// Each node below the root logs its id and count as it is made, before its children; a root
// that stays a leaf logs instead.
TEST_F(Octree, EveryNodeLogsItsObjectCount)
{
    box({0, 0, 0, 1}, {1, 1, 1, 1});
    box({3, 3, 3, 1}, {4, 4, 4, 1});
    klTraceManager::getInstance()->setTraceSeverity(KL_TRACE_DEBUG);
    auto octreeLines = [] {
        std::vector<std::string> lines;
        for (const std::string& line : klTestLog::lines())
            if (line.find("klOctree::") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    std::vector<std::string> expected;
    std::function<void(const klOctreeNode*)> expectLines = [&](const klOctreeNode* node) {
        expected.push_back("4 klOctree::_createNode(): klOctreeNode " + std::to_string(node->getObjectId())
            + " -  numObjects:" + std::to_string(node->m_numObjects));
        for (const klOctreeNode* child : node->m_pChildren)
            if (child != nullptr)
                expectLines(child);
    };
    build(0.5f, 0, 3);
    ASSERT_NE(octree->getRootNode()->m_pChildren[3], nullptr);
    ASSERT_EQ(octree->getRootNode()->m_pChildren[3]->m_state, KL_OCTREE_NODE_INTERNAL);
    expectLines(octree->getRootNode()->m_pChildren[3]);
    build(10.0f, 2);
    expected.push_back("4 klOctree::buildOctree(): klOctreeNode -1 -  numObjects:2");
    EXPECT_EQ(octreeLines(), expected);
}

TEST_F(Octree, ASceneWithoutStaticMeshesGivesAnEmptyRootLeafAtTheOrigin)
{
    box({1, 1, 1, 1}, {2, 2, 2, 1}, nullptr, KL_OBJECT_GEOMETRY_TYPE_2);
    klOctreeNode* rootNode = build(0.0f, 0).getRootNode();
    EXPECT_EQ(rootNode->m_state, KL_OCTREE_NODE_LEAF);
    EXPECT_EQ(rootNode->m_numObjects, 0);
    EXPECT_TRUE(listOf(*rootNode).empty());
    const klBoundingVolume cube = volumeOf(*octree);
    EXPECT_EQ(cube.m_box.m_absoluteWidth, 0.0f);
    EXPECT_EQ(cube.m_box.m_absoluteCenter.x, 0.0f);
    EXPECT_EQ(cube.m_box.m_absoluteCenter.y, 0.0f);
}

TEST_F(Octree, AStaticModelIsHiddenAndItsMeshesAreAttachedOneByOne)
{
    klTaggedObject* model = object(KL_OBJECT_MODEL, 9);
    model->setGeometryType(KL_OBJECT_GEOMETRY_TYPE_1);
    const klBoundingVolume volume = boxBetween({-50, -50, -50, 1}, {50, 50, 50, 1});
    model->setBoundingVolume(&volume);
    klMesh* a = box({0, 0, 0, 1}, {1, 1, 1, 1}, model);
    klMesh* b = box({3, 3, 3, 1}, {4, 4, 4, 1}, model);

    build(0.1f, 1);

    EXPECT_EQ(model->isRenderable(), 0);
    EXPECT_EQ(model->areChildrenRenderable(), 0);
    EXPECT_THAT(listOf(*octree->getRootNode()), ElementsAre(a, b));
    // The model keeps its meshes, and they keep it as their parent.
    EXPECT_THAT(listOf(*model), ElementsAre(a, b));
    EXPECT_EQ(a->getParent(), model);
    EXPECT_EQ(b->getTripod()->getParent(), model->getTripod());
}

TEST_F(Octree, TheDepthIsBoundedWhateverTheMinimumSize)
{
    // Three boxes share the point (1, 1, 1): every cell that holds the point holds all three.
    box({0, 0, 0, 1}, {1, 1, 1, 1});
    box({1, 1, 1, 1}, {2, 2, 2, 1});
    box({1, 0, 1, 1}, {2, 1, 2, 1});
    for (float minSize : {0.0f, -1.0f}) {
        SCOPED_TRACE(minSize);
        klOctreeNode* rootNode = build(minSize, 2).getRootNode();
        EXPECT_EQ(depthBelow(rootNode), KL_OCTREE_MAX_DEPTH);
        expectSound(rootNode, minSize, 2, 0);
    }
}

TEST_F(Octree, NewCentresFollowTheOctantTable)
{
    const klVector4 parent(10.0f, 20.0f, 30.0f, 1.0f);
    for (int i = 0; i < 8; ++i) {
        klVector4 child(0.0f, 0.0f, 0.0f, 7.0f);
        klOctree::_getNewNodeCenter(&parent, 8.0f, i, &child);
        EXPECT_EQ(child.x, 10.0f + kSigns[i][0] * 2.0f) << i;
        EXPECT_EQ(child.y, 20.0f + kSigns[i][1] * 2.0f) << i;
        EXPECT_EQ(child.z, 30.0f + kSigns[i][2] * 2.0f) << i;
        EXPECT_EQ(child.w, 7.0f);
    }
    for (int octant : {-1, 8}) {
        klVector4 child(1.0f, 2.0f, 3.0f, 1.0f);
        klOctree::_getNewNodeCenter(&parent, 8.0f, octant, &child);
        EXPECT_EQ(child.x, 1.0f);
        EXPECT_EQ(child.z, 3.0f);
    }
}

TEST_F(Octree, RebuildAndDeletionReleaseTheTreeButNeverTheMeshes)
{
    std::vector<klMesh*> meshes;
    for (int i = 0; i < 20; ++i)
        meshes.push_back(box({static_cast<float>(i), 0, 0, 1}, {i + 0.5f, 0.5f, 0.5f, 1}));
    build(0.5f, 2);
    const int built = klLLKMA::getHeapInfo()->currentBytes;
    build(0.5f, 2);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, built);
    // Without a scene the tree stays as it was.
    klOctreeNode* kept = octree->getRootNode();
    octree->buildOctree(nullptr, 8.0f, 0, 0);
    EXPECT_EQ(octree->getRootNode(), kept);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, built);

    // A mesh deleted after the build leaves every cell that held it, and only those listings.
    auto leafListings = [&]() {
        std::vector<klObject*> held;
        for (klOctreeNode* leaf : leavesBelow(octree->getRootNode()))
            for (klObject* object : listOf(*leaf))
                held.push_back(object);
        return held;
    };
    std::vector<klObject*> remaining = leafListings();
    std::erase(remaining, meshes[5]);
    ASSERT_LT(remaining.size(), leafListings().size());
    root()->removeChild(meshes[5]);
    KL_TRACKED_DELETE(meshes[5]);
    EXPECT_EQ(leafListings(), remaining);
    meshes.erase(meshes.begin() + 5);

    octree->destroy();
    EXPECT_EQ(octree->getRootNode(), nullptr);
    build(0.5f, 2);
    root()->removeChild(octree);
    KL_TRACKED_DELETE(octree);
    octree = nullptr;
    std::vector<klObject*> listed;
    for (klMesh* mesh : meshes) {
        EXPECT_EQ(mesh->getParent(), root());
        listed.push_back(mesh);
    }
    std::vector<klObject*> rootMeshes = listOf(*root());
    std::erase_if(rootMeshes, [](klObject* o) { return o->_isTypeOf(KL_OBJECT_MESH) != 1; });
    EXPECT_EQ(rootMeshes, listed);
}

TEST_F(Octree, DebugBoxesDrawEachLeafInWorldSpace)
{
    box({0, 0, 0, 1}, {1, 1, 1, 1});
    box({3, 3, 3, 1}, {4, 4, 4, 1});
    klOctree empty;
    core->clearCalls();
    empty.setDisplayDebugBoxState(3);
    EXPECT_EQ(empty.getDisplayDebugBoxState(), 1);
    empty.render();
    EXPECT_TRUE(core->calls().empty());

    build(0.1f, 1, 2);
    core->clearCalls();
    octree->render();
    EXPECT_TRUE(core->calls().empty());
    octree->setDisplayDebugBoxState(1);
    octree->render();
    const std::vector<klOctreeNode*> leaves = leavesBelow(octree->getRootNode());
    ASSERT_FALSE(leaves.empty());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < leaves.size(); ++i)
        for (const char* call : {"_activeCurrentViewMatrix", "_setModelMatrix", "_renderBoundingBox"})
            expected.push_back(call);
    EXPECT_EQ(core->callNames(), expected);
    const klRecordedCall* last = core->lastCall("_renderBoundingBox");
    EXPECT_THAT(std::vector<std::string>(last->arguments.begin() + 1, last->arguments.end()),
        ElementsAre(klRecording::describe(0.0f), klRecording::describe(1.0f), klRecording::describe(0.0f)));
    octree->setDisplayDebugBoxState(2);
    EXPECT_EQ(octree->getDisplayDebugBoxState(), 0);
}

// The standard engine lists a leaf's meshes through the tree, culled by cell.
TEST_F(Octree, TheStandardEngineListsTheMeshesOfVisibleLeavesOnce)
{
    scene->doCameraFrustumCullingTest(1);
    camera->setPerspectiveView(60.0f, 1.0f, 1.0f, 1000.0f);
    camera->setViewParams(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f);
    camera->update();
    const int stone = material("stone");
    // The model holds a mesh in front of the camera and one behind it; once the build hides the
    // model, only the tree reaches them.
    klTaggedObject* model = object(KL_OBJECT_MODEL, 1);
    model->setGeometryType(KL_OBJECT_GEOMETRY_TYPE_1);
    model->setChildrenRenderState(1);
    const int glass = material("glass", 0.5f);
    for (klMesh* m : {mesh("front", {stone}, -50.0f, model), mesh("back", {stone}, 50.0f, model),
             mesh("pane", {glass}, -60.0f, model)})
        m->setGeometryType(KL_OBJECT_GEOMETRY_TYPE_1);
    // "back" passes any test of its own: only its cell's test keeps it out.
    static_cast<klMesh*>(model->getChild("back", 0))->setFrustumCullingTestState(0);
    // A mesh in the scene tree and in a visible leaf.
    mesh("beside", {stone}, -40.0f)->setGeometryType(KL_OBJECT_GEOMETRY_TYPE_1);
    // No mesh is enough to keep a cell whole: the cells shrink to the minimum size.
    build(1.0f, 0);

    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        core->clearCalls();
        frame();
        // "beside" comes first through the tree, "front" and "pane" through their leaves (the
        // two-sided transparent pass draws "pane" twice); "back" is culled.
        EXPECT_THAT(drawLog(), ElementsAre("beside/stone", "front/stone", "pane/glass", "pane/glass"));
        EXPECT_EQ(engine.getNumberOfMeshesRenderedPerFrame(), 3);
    }
}

// A mesh deleted after the build, without being taken off any list first, leaves the cells that
// held it: the frames and the rebuild after it never reach it.
TEST_F(Octree, AMeshDeletedAfterTheBuildLeavesTheTreeForFramesAndRebuilds)
{
    const int stone = material("stone");
    klTaggedObject* model = object(KL_OBJECT_MODEL, 1);
    model->setGeometryType(KL_OBJECT_GEOMETRY_TYPE_1);
    std::vector<klMesh*> meshes;
    for (const char* name : {"near", "gone", "far"})
        meshes.push_back(mesh(name, {stone}, -10.0f * static_cast<float>(meshes.size() + 1), model));
    for (klMesh* m : meshes)
        m->setGeometryType(KL_OBJECT_GEOMETRY_TYPE_1);
    // "gone" lies on the root cube's middle plane, so the cells on both sides list it.
    build(1.0f, 0);
    int listings = 0;
    for (klOctreeNode* leaf : leavesBelow(octree->getRootNode()))
        for (klObject* held : listOf(*leaf))
            listings += held == meshes[1] ? 1 : 0;
    ASSERT_GT(listings, 1);
    frame();
    EXPECT_THAT(drawLog(), ElementsAre("near/stone", "gone/stone", "far/stone"));

    KL_TRACKED_DELETE(meshes[1]);
    core->clearCalls();
    frame();
    EXPECT_THAT(drawLog(), ElementsAre("near/stone", "far/stone"));
    EXPECT_THAT(listOf(*model), ElementsAre(meshes[0], meshes[2]));

    build(1.0f, 0);
    expectSound(octree->getRootNode(), 1.0f, 0, 0);
    core->clearCalls();
    frame();
    EXPECT_THAT(drawLog(), ElementsAre("near/stone", "far/stone"));
}

} // namespace
