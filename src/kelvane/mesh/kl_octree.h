#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

#include <vector>

class klMesh;
class klScene;

/// States of a `klOctreeNode`.
inline constexpr int KL_OCTREE_NODE_ROOT = 1;
inline constexpr int KL_OCTREE_NODE_INTERNAL = 2;
inline constexpr int KL_OCTREE_NODE_LEAF = 3;
/// The root-children selection of `buildOctree` that creates all eight children of the root.
inline constexpr int KL_OCTREE_ALL_ROOT_CHILDREN = 512;
/// Deepest level below the root that a node may take: its cells are then 2^-24 of the root's,
/// finer than a float tells positions apart across the root cube, so no minimum size (zero,
/// negative or NaN included) lets the tree grow further.
inline constexpr int KL_OCTREE_MAX_DEPTH = 24;
/// Flag bit of `klOctree`: draw the boxes of the leaves.
inline constexpr int KL_OCTREE_FLAG_DEBUG_BOXES = 0;

class klOctreeNode;

/// What the standard engine's list building does with the tree.
class KL_API klOctreeVisitor {
public:
    virtual ~klOctreeVisitor() = default;
    /// A node inside the camera frustum.
    virtual void visibleNode(klOctreeNode& node) = 0;
    /// A mesh of a visible leaf; a mesh in several visible leaves comes once for each.
    virtual void leafMesh(klMesh& mesh) = 0;
};

/// One cubic cell of an octree (type 7 "KL_OBJECT_OCTREE_NODE", base default name). It is never
/// part of a scene tree: only its octree and its parent node hold it.
///
/// Its children list holds the meshes attached to it, without owning them: each mesh keeps the
/// parent it has in the scene, and one mesh may stand in several nodes. Deleting a node deletes
/// its child nodes and leaves the meshes as they were; a mesh deleted first leaves the lists of
/// every node that holds it. Its bounding volume is its cube, in world space.
class KL_API klOctreeNode : public klObject {
public:
    /// KL_OCTREE_NODE_ROOT, _INTERNAL or _LEAF; a node that is not a leaf has its children visited.
    int m_state = KL_OCTREE_NODE_ROOT;
    /// The octant (0-7) the node occupies in its parent.
    int m_childIndex = 0;
    /// Child nodes by octant, owned; NULL where absent.
    klOctreeNode* m_pChildren[8] = {};
    /// Edge length and centre of the cube.
    float m_size = 0.0f;
    klVector4 m_center;
    /// Meshes attached by the build (a mesh deleted since still counts).
    int m_numObjects = 0;

    /// Type 7; not cleared (the builder does that). Deleting the node never deletes the meshes.
    klOctreeNode();
    ~klOctreeNode() override;

    /// Nothing.
    void create() override { }
    void destroy() override { }
    void update() override { }
    void render() override { }
    void* clone() override { return nullptr; }
    /// The cleared values: root state, octant 0, no child nodes (those held are deleted), size 0,
    /// centre at the origin, no objects, an empty box, object id -1, and an empty children list
    /// with every mesh left where it is in its scene.
    void clear() override;
    /// The base part, with the children-destruction state 0 so that the meshes outlive the node.
    void constructObject() override;

    /// Lists `mesh` here while it keeps its scene parent and transform parent, and counts it.
    void _attachObject(klObject* mesh);
    /// `visitor.leafMesh` for each mesh the children list holds, in order.
    void _visitMeshes(klOctreeVisitor& visitor);

private:
    void deleteChildNodes();
};

/// A tree of cubic cells over the static meshes of one scene (type 6 "KL_OBJECT_OCTREE",
/// factory key "KL_OBJECT_OCTREE", base default name), so that whole cells are culled against
/// the camera frustum. The host adds it to the scene and calls `buildOctree` once the static
/// meshes are in place with current bounding volumes; the tree does not follow later changes
/// until the next build. Its own frustum-culling test is off.
///
/// The octree owns its nodes: a rebuild, `destroy()` and its deletion release the tree, never
/// the meshes, which belong to the scene. Host thread only.
class KL_API klOctree : public klObjectSteps<klObject> {
public:
    klOctree();
    /// `destroy()`, then the base part.
    ~klOctree() override;

    /// No flags, no scene, no tree (a tree held is released); type 6; frustum culling off. The
    /// limits stay as they were.
    void create() override;
    /// Releases the tree.
    void destroy() override;
    /// Nothing.
    void clear() override { }
    void update() override { }
    void computeBoundingVolume() override { }
    void* clone() override { return nullptr; }
    /// The leaves' boxes when the debug-box state is 1; nothing without a tree.
    void render() override;

    /// Builds a new tree over the static meshes (geometry type 1) of `scene`, releasing the one
    /// before. The root cube is the cube about the union of their boxes; each static model is
    /// hidden and its meshes are taken one by one. A node splits while it holds more than
    /// `maxObjectsPerNode` meshes, its size is above `minNodeSize` (a NaN size never splits) and
    /// it lies above KL_OCTREE_MAX_DEPTH; a mesh goes to every cell its box overlaps or touches.
    /// When the root splits, `rootChildren` 0 to 7 creates only that octant,
    /// KL_OCTREE_ALL_ROOT_CHILDREN all eight and any other value none (the root then keeps the
    /// root state). The scene's root list is then made consistent with the tree. A NULL scene
    /// changes nothing. The scene must outlive later calls of `_createNode`.
    void buildOctree(klScene* scene, float minNodeSize, int maxObjectsPerNode, int rootChildren);
    /// Bit 0 of `state`.
    void setDisplayDebugBoxState(int state);
    int getDisplayDebugBoxState() const { return m_flags.isSet(KL_OCTREE_FLAG_DEBUG_BOXES); }
    /// The root of the last build; NULL before it.
    klOctreeNode* getRootNode() const { return m_pRoot; }

    /// Draws the box of every leaf below `node` in green (0, 1, 0), in world space. NULL, or no
    /// rendering core, draws nothing.
    void _renderDebugBox(klOctreeNode* node);
    /// The centre of child `octant` of a cube of `parentSize` about `parentCenter`: x, y and z of
    /// `childCenter` are written, w left alone; an octant outside 0-7 (or a NULL pointer) writes
    /// nothing.
    static void _getNewNodeCenter(
        const klVector4* parentCenter, float parentSize, int octant, klVector4* childCenter);
    /// A node of `size` about `center` below the root, filled from the static meshes of the last
    /// build's scene and split by its limits; the caller owns it (KL_TRACKED_DELETE). NULL
    /// before any build.
    klOctreeNode* _createNode(float size, const klVector4& center);

    /// Walk callbacks over the scene (`user` is the build in progress): the root's collects,
    /// merges and attaches the static meshes and hides static models; the node's collects the
    /// static meshes.
    static void _collectRootObjectsCallback(klObject* object, void* user);
    static void _collectNodeObjectsCallback(klObject* object, void* user);

    /// For the standard engine: from the root, every node that `scene.isObjectInCameraFrustum`
    /// accepts goes to `visitor.visibleNode`, then a visible leaf's meshes to `visitor.leafMesh`
    /// and another node's children, in octant order, to the same walk; absent children are
    /// skipped and a node outside the frustum ends the walk below it. Nothing without a tree.
    void walkInCameraFrustum(klScene& scene, klOctreeVisitor& visitor);

private:
    struct Build;
    klOctreeNode* createNode(Build& build, float size, const klVector4& center,
        const std::vector<int>& candidates, const klOctreeNode& parent, int depth);
    void splitRoot(Build& build, const std::vector<int>& candidates, int rootChildren);
    void releaseTree();
    void walkNode(klOctreeNode* node, klScene& scene, klOctreeVisitor& visitor);

    klBitset32 m_flags;
    klScene* m_pScene = nullptr;
    klOctreeNode* m_pRoot = nullptr;
    float m_minNodeSize = 0.0f;
    int m_maxObjectsPerNode = 0;
};
