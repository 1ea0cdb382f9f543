/*
 * Sorts the static meshes of a scene into nested cubes, so that a whole cube outside the camera
 * frustum is skipped with one test. A build walks the scene once, gathers each static mesh with
 * its box in a temporary Build, makes the root cube from their union, then splits crowded cubes
 * recursively by passing each child the indices its parent held. Nodes list meshes without owning
 * them, while each node owns its child nodes, so releasing the root frees the whole tree. Drawing
 * of debug boxes and the frustum walk both descend from the root and act on leaves, and both
 * accept a missing tree. The boxes are copied during the build, so a mesh that moves later stays
 * in its old cells until the next build.
 */
#include <kelvane/mesh/kl_octree.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/mesh/kl_mesh.h>

namespace {

// Signs of the child centres by octant, as x, y, z.
constexpr float kOctantSigns[8][3] = {
    {-1.0f, 1.0f, 1.0f},
    {-1.0f, 1.0f, -1.0f},
    {1.0f, 1.0f, -1.0f},
    {1.0f, 1.0f, 1.0f},
    {-1.0f, -1.0f, 1.0f},
    {-1.0f, -1.0f, -1.0f},
    {1.0f, -1.0f, -1.0f},
    {1.0f, -1.0f, 1.0f},
};

// Both walk callbacks filter with this test, so a node made by _createNode draws on the same kind
// of mesh as a full build.
bool isStatic(const klObject& object)
{
    return object.getGeometryType() == KL_OBJECT_GEOMETRY_TYPE_1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// klOctreeNode

klOctreeNode::klOctreeNode()
{
    setChildrenDestructionState(0);
    _setObjectType(KL_OBJECT_OCTREE_NODE, "KL_OBJECT_OCTREE_NODE");
}

klOctreeNode::~klOctreeNode()
{
    deleteChildNodes();
}

void klOctreeNode::constructObject()
{
    klObject::constructObject();
    // Set after the base call, so that whatever the base part does to this state cannot leave the
    // node deleting meshes the scene owns.
    setChildrenDestructionState(0);
}

void klOctreeNode::deleteChildNodes()
{
    // Taken by reference so that the slot itself becomes null: clear() may run on a node that
    // lives on, and its later destruction must not delete the same child twice. Each deletion
    // recurses through the child's destructor.
    for (klOctreeNode*& child : m_pChildren) {
        KL_TRACKED_DELETE(child);
        child = nullptr;
    }
}

void klOctreeNode::clear()
{
    m_state = KL_OCTREE_NODE_ROOT;
    m_childIndex = 0;
    deleteChildNodes();
    m_size = 0.0f;
    m_center = klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    m_numObjects = 0;
    klBoundingVolume empty;
    empty.reset();
    setBoundingVolume(&empty);
    setObjectId(-1);
    // Taken off this list only: each mesh keeps its place and parent in the scene.
    while (klObject* first = getChildByIndex(0))
        _removeOwnListing(first);
}

void klOctreeNode::_attachObject(klObject* mesh)
{
    ++m_numObjects;
    // Read before addChild and put back after it, because the mesh must go on belonging to its
    // scene parent; the listing here is only a reference.
    klObject* sceneParent = mesh->getParent();
    addChild(mesh);
    mesh->setParent(sceneParent);
}

void klOctreeNode::_visitMeshes(klOctreeVisitor& visitor)
{
    // The type test is what makes the downcast to klMesh valid.
    for (klObject* object : klListItems<klObject>(childrenList()))
        if (object != nullptr && object->_isTypeOf(KL_OBJECT_MESH) == 1)
            visitor.leafMesh(*static_cast<klMesh*>(object));
}

// ---------------------------------------------------------------------------------------------
// klOctree

// The meshes a build collects, in scene order, each with the extremes of its absolute box. A
// node below the root is filled from its parent's meshes: a mesh that overlaps the child's cube
// overlaps the parent's cube that holds it, so this gives the same meshes, in the same order, as
// a walk over the whole scene, at a fraction of its cost. Where rounding puts the child's cube a
// little outside its parent's, the child is filled from every collected mesh instead.
struct klOctree::Build {
    // The extremes are copied once per mesh, so the overlap tests of every node read plain floats
    // instead of fetching the bounding volume again.
    struct Candidate {
        klObject* mesh;
        float minX, maxX, minY, maxY, minZ, maxZ;
    };
    // Null when a single node is built by _createNode: collect() then only records the mesh, with
    // no root to attach it to and no union to grow.
    klOctreeNode* root = nullptr;
    klBoundingVolume rootVolume;
    std::vector<Candidate> candidates;
    // Indices of all candidates, 0 to n-1 in scene order: the starting list of a build, and the
    // fallback for a cube that sticks out of its parent's.
    std::vector<int> all;

    void collect(klObject* mesh)
    {
        klBoundingVolume volume;
        mesh->getBoundingVolume(&volume);
        const klAxisAlignedBoundingBox& b = volume.m_box;
        // The size before the push is the index the new candidate gets: 0 for the first mesh, 1
        // for the second.
        all.push_back(static_cast<int>(candidates.size()));
        candidates.push_back({mesh, b.m_minX, b.m_maxX, b.m_minY, b.m_maxY, b.m_minZ, b.m_maxZ});
        if (root != nullptr) {
            rootVolume.merge(&volume);
            root->_attachObject(mesh);
        }
    }
};

namespace {

// `klBoundingVolume::checkBBCollision`: overlap on all three axes, touching included.
bool overlaps(
    const klAxisAlignedBoundingBox& a, float minX, float maxX, float minY, float maxY, float minZ, float maxZ)
{
    // With >= a mesh whose minX is 2 overlaps a cell whose maxX is 2, so a mesh lying on a shared
    // face enters the cells on both sides and none is lost between them. A NaN extreme fails the
    // comparison and the mesh enters no cell.
    return a.m_maxX >= minX && maxX >= a.m_minX && a.m_maxY >= minY && maxY >= a.m_minY && a.m_maxZ >= minZ
        && maxZ >= a.m_minZ;
}

// Equal faces count as contained, which is the usual case: a child cube shares three faces with
// its parent.
bool contains(const klAxisAlignedBoundingBox& outer, const klAxisAlignedBoundingBox& inner)
{
    return inner.m_minX >= outer.m_minX && inner.m_maxX <= outer.m_maxX && inner.m_minY >= outer.m_minY
        && inner.m_maxY <= outer.m_maxY && inner.m_minZ >= outer.m_minZ && inner.m_maxZ <= outer.m_maxZ;
}

} // namespace

klOctree::klOctree()
{
    create();
}

klOctree::~klOctree()
{
    destroy();
}

void klOctree::create()
{
    m_flags.clearAll();
    m_pScene = nullptr;
    releaseTree();
    _setObjectType(KL_OBJECT_OCTREE, "KL_OBJECT_OCTREE");
    setFrustumCullingTestState(0);
}

void klOctree::destroy()
{
    releaseTree();
}

void klOctree::releaseTree()
{
    KL_TRACKED_DELETE(m_pRoot);
    m_pRoot = nullptr;
}

void klOctree::render()
{
    if (getDisplayDebugBoxState() == 1)
        _renderDebugBox(m_pRoot);
}

void klOctree::setDisplayDebugBoxState(int state)
{
    if ((state & 1) != 0)
        m_flags.set(KL_OCTREE_FLAG_DEBUG_BOXES);
    else
        m_flags.clear(KL_OCTREE_FLAG_DEBUG_BOXES);
}

void klOctree::_renderDebugBox(klOctreeNode* node)
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (node == nullptr || core == nullptr)
        return;
    // A root that was split keeps the root state, so the test is for "not a leaf"; empty child
    // slots return at the null check above.
    if (node->m_state != KL_OCTREE_NODE_LEAF) {
        for (klOctreeNode* child : node->m_pChildren)
            _renderDebugBox(child);
        return;
    }
    // The cube is kept in world space.
    const klMatrix4 identity;
    klBoundingVolume cube;
    node->getBoundingVolume(&cube);
    core->_activeCurrentViewMatrix();
    core->_setModelMatrix(&identity);
    core->_renderBoundingBox(&cube.m_box, 0.0f, 1.0f, 0.0f);
}

void klOctree::_getNewNodeCenter(
    const klVector4* parentCenter, float parentSize, int octant, klVector4* childCenter)
{
    if (parentCenter == nullptr || childCenter == nullptr || octant < 0 || octant > 7)
        return;
    // A child's edge is half the parent's, so its centre lies a quarter of the parent's edge away
    // on each axis. For a parent of size 8 about the origin, octant 0 is centred at (-2, 2, 2) and
    // spans -4 to 0 in x and 0 to 4 in y and z.
    const float offset = parentSize * 0.25f;
    childCenter->x = parentCenter->x + kOctantSigns[octant][0] * offset;
    childCenter->y = parentCenter->y + kOctantSigns[octant][1] * offset;
    childCenter->z = parentCenter->z + kOctantSigns[octant][2] * offset;
}

void klOctree::_collectRootObjectsCallback(klObject* object, void* user)
{
    if (!isStatic(*object))
        return;
    // A static model is hidden rather than collected; only meshes are ever attached to nodes.
    if (object->_isTypeOf(KL_OBJECT_MODEL) == 1) {
        object->setChildrenRenderState(0);
        object->setRenderState(0);
        return;
    }
    if (object->_isTypeOf(KL_OBJECT_MESH) == 1)
        static_cast<Build*>(user)->collect(object);
}

// Unlike the root's callback, this one leaves the render states of models alone.
void klOctree::_collectNodeObjectsCallback(klObject* object, void* user)
{
    if (isStatic(*object) && object->_isTypeOf(KL_OBJECT_MESH) == 1)
        static_cast<Build*>(user)->collect(object);
}

void klOctree::buildOctree(klScene* scene, float minNodeSize, int maxObjectsPerNode, int rootChildren)
{
    if (scene == nullptr)
        return;
    m_pScene = scene;
    m_minNodeSize = minNodeSize;
    m_maxObjectsPerNode = maxObjectsPerNode;

    releaseTree();
    m_pRoot = KL_TRACKED_NEW(klOctreeNode);
    m_pRoot->clear();
    m_pRoot->m_state = KL_OCTREE_NODE_ROOT;

    Build build;
    build.root = m_pRoot;
    // Emptied before the walk, as collect() merges each mesh's box into it.
    build.rootVolume.reset();
    scene->walkThroughSceneTree(&klOctree::_collectRootObjectsCallback, &build);

    build.rootVolume.update(nullptr);
    // Must come before the width is read below: one edge length stands for all three axes from
    // here on.
    build.rootVolume.cube();
    m_pRoot->setBoundingVolume(&build.rootVolume);
    setBoundingVolume(&build.rootVolume);

    const float size = build.rootVolume.m_box.m_absoluteWidth;
    // Both limits are strict: with a maximum of 10, ten meshes stay in one leaf and eleven split
    // it, provided the cube is larger than the minimum size.
    if (m_pRoot->m_numObjects > m_maxObjectsPerNode && size > m_minNodeSize) {
        splitRoot(build, build.all, rootChildren);
    } else {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klOctree::buildOctree(): klOctreeNode %d -  numObjects:%d", m_pRoot->getObjectId(),
            m_pRoot->m_numObjects);
        m_pRoot->m_state = KL_OCTREE_NODE_LEAF;
    }
    scene->checkRootObjectChildrenListIntegrity();
}

void klOctree::splitRoot(Build& build, const std::vector<int>& candidates, int rootChildren)
{
    const klVector4 center = build.rootVolume.m_box.m_absoluteCenter;
    const float size = build.rootVolume.m_box.m_absoluteWidth;
    for (int i = 0; i < 8; ++i) {
        if (rootChildren != i && rootChildren != KL_OCTREE_ALL_ROOT_CHILDREN)
            continue;
        klVector4 childCenter;
        _getNewNodeCenter(&center, size, i, &childCenter);
        // Children of the root start at depth 1, the value that createNode counts up against
        // KL_OCTREE_MAX_DEPTH.
        klOctreeNode* child = createNode(build, size * 0.5f, childCenter, candidates, *m_pRoot, 1);
        m_pRoot->m_pChildren[i] = child;
        child->m_childIndex = i;
    }
}

klOctreeNode* klOctree::_createNode(float size, const klVector4& center)
{
    if (m_pScene == nullptr || m_pRoot == nullptr)
        return nullptr;
    Build build;
    m_pScene->walkThroughSceneTree(&klOctree::_collectNodeObjectsCallback, &build);
    // The node is not linked into the tree; the root serves only as the parent cube to compare
    // with. The candidate list passed is the full list, so a cube outside the root's is filled
    // just the same.
    return createNode(build, size, center, build.all, *m_pRoot, 1);
}

klOctreeNode* klOctree::createNode(Build& build, float size, const klVector4& center,
    const std::vector<int>& candidates, const klOctreeNode& parent, int depth)
{
    auto* node = KL_TRACKED_NEW(klOctreeNode);
    node->clear();
    node->setObjectId(klGlobalIdGenerator());

    klBoundingVolume cube;
    const klVector4 sizes(size, size, size, 1.0f);
    cube.set(&center, &sizes);
    node->setBoundingVolume(&cube);

    klBoundingVolume parentCube;
    parent.getBoundingVolume(&parentCube);
    // The parent's list is enough only when the parent's cube encloses this one; otherwise a mesh
    // could touch this cube without being in that list.
    const std::vector<int>& from = contains(parentCube.m_box, cube.m_box) ? candidates : build.all;
    std::vector<int> held;
    for (const int index : from) {
        const Build::Candidate& c = build.candidates[static_cast<std::size_t>(index)];
        if (!overlaps(cube.m_box, c.minX, c.maxX, c.minY, c.maxY, c.minZ, c.maxZ))
            continue;
        // A mesh is listed at every level it passes through, not just in the leaves, so
        // m_numObjects is ready for the split test below.
        node->_attachObject(c.mesh);
        held.push_back(index);
    }

    node->m_center = cube.m_box.m_absoluteCenter;
    node->m_size = cube.m_box.m_absoluteWidth;
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klOctree::_createNode(): klOctreeNode %d -  numObjects:%d", node->getObjectId(), node->m_numObjects);

    // With a minimum size of 2, a cube of 16 splits into 8, 4 and then 2, where 2 > 2 fails and
    // the node becomes a leaf. Meshes with identical boxes may follow each other into the same
    // child at every level, so the count alone would never end the recursion; the size and depth
    // tests do.
    if (node->m_numObjects > m_maxObjectsPerNode && size > m_minNodeSize && depth < KL_OCTREE_MAX_DEPTH) {
        node->m_state = KL_OCTREE_NODE_INTERNAL;
        for (int i = 0; i < 8; ++i) {
            klVector4 childCenter;
            _getNewNodeCenter(&center, size, i, &childCenter);
            // Passing `held` rather than `candidates` narrows the search at each level; it stays
            // alive in this frame until all eight children are built.
            klOctreeNode* child = createNode(build, size * 0.5f, childCenter, held, *node, depth + 1);
            node->m_pChildren[i] = child;
            child->m_childIndex = i;
        }
    } else {
        node->m_state = KL_OCTREE_NODE_LEAF;
    }
    return node;
}

void klOctree::walkInCameraFrustum(klScene& scene, klOctreeVisitor& visitor)
{
    walkNode(m_pRoot, scene, visitor);
}

void klOctree::walkNode(klOctreeNode* node, klScene& scene, klOctreeVisitor& visitor)
{
    // The null check covers both a missing tree and the octants left out when the root was split.
    if (node == nullptr || scene.isObjectInCameraFrustum(node) != 1)
        return;
    visitor.visibleNode(*node);
    // A root that never split is itself a leaf, so its meshes are visited directly.
    if (node->m_state == KL_OCTREE_NODE_LEAF) {
        node->_visitMeshes(visitor);
        return;
    }
    for (klOctreeNode* child : node->m_pChildren)
        walkNode(child, scene, visitor);
}
