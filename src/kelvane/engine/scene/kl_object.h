#pragma once

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/kernel/kl_prefetch.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_randomizer.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vector4.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class klBezierCurve;
class klChunkManipulator;
class klShader;

/// Bits of an object's flag word.
inline constexpr std::uint32_t KL_OBJECT_FLAG_GEOMETRY_TYPE_1 = 1u << 0;
inline constexpr std::uint32_t KL_OBJECT_FLAG_REFLECTABLE = 1u << 1;
inline constexpr std::uint32_t KL_OBJECT_FLAG_PICKABLE = 1u << 2;
inline constexpr std::uint32_t KL_OBJECT_FLAG_MIRROR = 1u << 3;
inline constexpr std::uint32_t KL_OBJECT_FLAG_LENS_FLARE = 1u << 4;
inline constexpr std::uint32_t KL_OBJECT_FLAG_CUBE_ENV_MAP = 1u << 5;
inline constexpr std::uint32_t KL_OBJECT_FLAG_UPDATE_TRIPOD_DIRECTION = 1u << 6;
inline constexpr std::uint32_t KL_OBJECT_FLAG_RENDER_TRIPOD = 1u << 7;
inline constexpr std::uint32_t KL_OBJECT_FLAG_DESTROY_CHILDREN = 1u << 8;
inline constexpr std::uint32_t KL_OBJECT_FLAG_LOW_RES_SHADOW_CASTER = 1u << 9;
inline constexpr std::uint32_t KL_OBJECT_FLAG_UPDATE_TRIPOD = 1u << 10;
inline constexpr std::uint32_t KL_OBJECT_FLAG_RENDER_STATE_ALTERABLE = 1u << 11;
inline constexpr std::uint32_t KL_OBJECT_FLAG_MOTION_PATH_DEPTH_TEST = 1u << 12;

/// Geometry types of `setGeometryType`.
inline constexpr int KL_OBJECT_GEOMETRY_TYPE_1 = 1;
inline constexpr int KL_OBJECT_GEOMETRY_TYPE_2 = 2;

/// Masks of `pushAttribs`.
inline constexpr int KL_OBJECT_ATTRIB_TRIPOD = 1 << 0;
inline constexpr int KL_OBJECT_ATTRIB_RENDER_STATE = 1 << 1;
inline constexpr int KL_OBJECT_ATTRIB_STATES = 1 << 2;
/// Depth of the attribute stack.
inline constexpr int KL_OBJECT_ATTRIB_STACK_DEPTH = 4;

/// Sizes of the fixed text fields.
inline constexpr int KL_OBJECT_NAME_SIZE = 128;
inline constexpr int KL_OBJECT_TYPE_STRING_SIZE = 68;
inline constexpr int KL_OBJECT_TYPE_STRING_LENGTH = 64;
inline constexpr int KL_OBJECT_COMMENT_SIZE = 512;
/// The rendering priority of a new object.
inline constexpr int KL_OBJECT_DEFAULT_RENDERING_PRIORITY = 99999999;

/// One type of an object's class chain.
struct klObjectTypeRecord {
    char m_typeString[KL_OBJECT_TYPE_STRING_SIZE]; ///< at most 64 characters, terminated
    int m_typeId;
};

/// What one `pushAttribs` saved: the mask, the 17 state words (mask bit 2), the tripod (bit 0)
/// and the shader's render state (bit 1).
struct klObjectAttribRecord {
    int m_mask = 0;
    int m_states[17] = {};
    klTripod m_tripod;
    klRenderState m_renderState;
};

/// The root class of every scene object: a place in a tree of objects, a transform node, a
/// bounding volume, identity (id, name, the types of its class chain), state flags that can be
/// passed down the tree, per-frame timing, debug drawing through the rendering core and the
/// per-particle members that particle plug-ins read and write directly.
///
/// Tree and lifetime. The children list is ordered and holds pointers it does not own by itself;
/// the same object may be listed twice, or under several parents, and its parent pointer names
/// the last parent that adopted it. Whatever order objects are deleted in, an object that is
/// deleted first leaves every children list that holds it, and no parent pointer or tripod parent
/// names it afterwards. While the children-destruction flag is set, deleting an object deletes
/// the objects its list holds, each exactly once; otherwise they outlive it without a parent.
/// Subclasses must let `destroy()` run twice (once from the parent's walk, once from their own
/// destructor). The callback of `walkThroughChildrenTree` and the `update()` and `render()` of
/// the update and render walks may delete any object: a deleted object the walk has not come to
/// is not visited, and deleting one whose children are being walked ends that walk and every walk
/// nested inside it, while the walks around it go on with their next listing.
///
/// Every object is made with `new` and registered with the allocation tracker (`KL_TRACKED_NEW`);
/// the parent that deletes its children unregisters them first. Host thread only.
// Each object starts on a cache line, so that the per-frame words at its start (see the private
// members) share as few lines as they can.
class KL_API __attribute__((aligned(64))) klObject {
public:
    using WalkCallback = void (*)(klObject* object, void* user);

    klObject();
    /// Leaves every list and parent pointer that names it, then `klObject::destroyObject()`.
    virtual ~klObject();
    klObject(const klObject&) = delete;
    klObject& operator=(const klObject&) = delete;

    /// The class's own defaults, type and name.
    virtual void create() = 0;
    /// Releases what `create` and later calls made; safe to call twice.
    virtual void destroy() = 0;
    /// Empties the object's content.
    virtual void clear() = 0;
    /// Per-frame work.
    virtual void update() = 0;
    /// Draws the object.
    virtual void render() = 0;
    /// A new object of the same class with copied settings (registered with the tracker), or NULL.
    virtual void* clone() = 0;

    /// Sets every base member to its default. On a living object, call `destroyObject()` first.
    virtual void constructObject();
    /// Destroys the children (when the flag says so), the type list, the shader (when destroyable),
    /// the motion path and the comment.
    virtual void destroyObject();

    /// Reads the object chunk from `fileName`, or from `chunk` as it stands when the name is
    /// NULL. A chunk that is too short or whose length words overrun it is refused whole with a
    /// warning, leaving the object unchanged. `chunk` must not be NULL.
    virtual void importChunk(klChunkManipulator* chunk, const char* fileName);
    /// Writes the object chunk into `chunk` and, when `fileName` is not NULL, saves it framed.
    virtual void exportChunk(klChunkManipulator* chunk, const char* fileName);
    /// Whether `importChunk` would take `chunk` as it stands: false when it is too short for the
    /// record or a length word overruns it; true for a sound chunk and for an empty one, which
    /// the import skips. Reads only and logs nothing. A class whose chunk nests an object chunk
    /// checks it before applying any field of its own, so that a damaged one is refused whole.
    static bool _isObjectChunkReadable(const klChunkManipulator& chunk);

    virtual void setRenderingPriorityLevel(int level) { m_renderingPriority = level; }
    virtual int getRenderingPriorityLevel() const { return m_renderingPriority; }
    /// Seconds since start; sets both elapsed-time copies.
    virtual void _setElapsedTime(float seconds);
    /// Seconds per frame; the inverse changes only for a non-zero quantum.
    virtual void _setTimeQuantum(float dt);
    float getElapsedTime() const { return m_elapsedTime; }
    float getTimeQuantum() const { return m_timeQuantum; }
    float getInverseTimeQuantum() const { return m_inverseTimeQuantum; }

    /// The render-state bundle, made through the entity factory ("KL_ENTITY_SHADER") and owned
    /// while the shader-destruction state is 1.
    virtual klShader* getShader() const { return m_pShader; }
    /// Copies this object's shader (what `mask` of `klShader::copy` says) into each direct child
    /// whose shader is updatable, then on down through `_updateChildrenShader`.
    virtual void updateChildrenShader(int mask);
    /// Copies `node`'s shader into each updatable child's, and walks on into every child.
    virtual void _updateChildrenShader(klObject* node, int mask);
    virtual void setShaderUpdateState(int state) { m_shaderUpdatable = state; }
    virtual int isShaderUpdatable() const { return m_shaderUpdatable; }
    virtual void _setShaderDestructionState(int state) { m_shaderDestroyable = state; }
    virtual int _isShaderDestroyable() const { return m_shaderDestroyable; }

    virtual void setChildrenDestructionState(int state) { setFlag(KL_OBJECT_FLAG_DESTROY_CHILDREN, state); }
    virtual int getChildrenDestructionState() const { return getFlag(KL_OBJECT_FLAG_DESTROY_CHILDREN); }

    /// The parent pointer and the tripod's parent (NULL for none); no children list changes.
    virtual void setParent(klObject* parent);
    virtual klObject* getParent() const { return m_pParent; }
    /// Appends `child` and adopts it. NULL, the object itself and any of its ancestors (any
    /// object whose subtree holds it) are refused.
    virtual void addChild(klObject* child);
    /// Takes the first listing of `child` found depth-first in the subtree off its list and clears
    /// its parent; the children flags drop to 0 once this object has no direct child.
    virtual void removeChild(klObject* child);
    /// The same search by name (127 characters) or object id; the parent pointer and the children
    /// flags stay as they were.
    virtual void removeChild(const char* name);
    virtual void removeChild(int objectId);
    /// The first child with that name (128 characters) or id; with recursive 1 each child's own
    /// subtree is searched before the next child. NULL when none.
    virtual klObject* getChild(const char* name, int recursive);
    virtual klObject* getChild(int objectId, int recursive);
    /// 1 when `object` is a direct child or, with recursive 1, anywhere in the subtree.
    virtual int isChildIn(klObject* object, int recursive);
    /// The n-th direct child from 0; NULL past the end.
    virtual klObject* getChildByIndex(int index);
    /// Every listing of the subtree, counted as often as listed.
    virtual int getNumberOfChildren();
    /// A number that changes whenever any children list of any object gains or loses a listing
    /// (objects deleted included): while it stays the same, every subtree lists what it listed.
    static std::uint64_t _getTreeGeneration();
    virtual int _getNumberOfChildren(klObject* node);
    /// `callback` for every descendant in pre-order; the object itself is not visited.
    virtual void walkThroughChildrenTree(WalkCallback callback, void* user);
    /// `visit(child)` for every descendant in pre-order, descending into a child's subtree only
    /// while `descend(child)` is true and the child is still listed here after its visit (so
    /// `visit` may remove or delete it). The walk ends once an object whose children it is walking
    /// is deleted.
    template <class Visit, class Descend> void walkChildren(Visit& visit, Descend& descend)
    {
        forEachChildNode([&](klLinkedListNode* node, klObject* child, const WalkGuard& walk) {
            visit(child);
            if (walk.goesOn() && node->data == child && descend(child))
                child->walkChildren(visit, descend);
        });
    }
    /// Deletes every direct child through its destructor, without `destroy()` and without
    /// unregistering it from the tracker, and empties the list.
    virtual void eraseChildrenList();
    virtual void destroyAllChildren();
    /// `destroy()`, unregistering and deletion of each child of `node`; then its list is empty.
    virtual void _destroyChildren(klObject* node);
    virtual void clearAllChildren();
    virtual void _clearChildren(klObject* node);
    virtual void updateAllChildren();
    virtual void _updateChildren(klObject* node);
    virtual void renderAllChildren();
    virtual void _renderChildren(klObject* node);

    virtual klTripod* getTripod() { return &m_tripod; }
    virtual void updateTripod();
    virtual void _updateTripod(klTripod* parentTripod);
    virtual void setUpdateTripodState(int state) { setFlag(KL_OBJECT_FLAG_UPDATE_TRIPOD, state); }
    virtual int getUpdateTripodState() const { return getFlag(KL_OBJECT_FLAG_UPDATE_TRIPOD); }
    virtual void _touchChildrenTripod();
    virtual void updateTripodHierarchy();
    virtual void setUpdateTripodDirection(int state)
    {
        setFlag(KL_OBJECT_FLAG_UPDATE_TRIPOD_DIRECTION, state);
    }
    virtual int getUpdateTripodDirection() const { return getFlag(KL_OBJECT_FLAG_UPDATE_TRIPOD_DIRECTION); }
    virtual void setTripodRenderState(int state) { setFlag(KL_OBJECT_FLAG_RENDER_TRIPOD, state); }
    virtual int getTripodRenderState() const { return getFlag(KL_OBJECT_FLAG_RENDER_TRIPOD); }
    /// The whole subtree, not the object itself.
    virtual void setAllChildrenTripodRenderState(int state);
    /// Draws the tripod's axes, 25 units long, in red, green and blue.
    virtual void showTripod();

    /// Replaces the motion path by a new empty curve of `precision` samples.
    virtual void createMotionPath(int precision);
    /// Deletes the motion path; NULL afterwards.
    virtual void destroyMotionPath();
    virtual void setMotionPathRenderState(int state) { m_motionPathRenderState = state; }
    virtual int _isMotionPathRenderable() const { return m_motionPathRenderState; }
    virtual void setMotionPathTangentsRenderState(int state) { m_motionPathTangentsRenderState = state; }
    virtual void setMotionPathColor(float r, float g, float b);
    virtual void setMotionPathTangentsColor(float r, float g, float b);
    /// Draws the motion path's samples, and its key tangents when switched on; nothing without
    /// a path or before its samples are computed.
    virtual void showMotionPath();
    /// The motion path; NULL for none.
    klBezierCurve* getMotionPath() const { return m_pMotionPath; }
    /// The motion-path display fields, as their setters left them.
    int getMotionPathTangentsRenderState() const { return m_motionPathTangentsRenderState; }
    const klRGBAFloatColor& getMotionPathColor() const { return m_motionPathColor; }
    const klRGBAFloatColor& getMotionPathTangentsColor() const { return m_motionPathTangentsColor; }

    /// Whole copies.
    virtual void setBoundingVolume(const klBoundingVolume* volume) { m_boundingVolume = *volume; }
    virtual void getBoundingVolume(klBoundingVolume* out) const { *out = m_boundingVolume; }
    /// The object's own volume, the one `getBoundingVolume` copies, read in place: the frustum
    /// tests read it so for every object of every frame.
    const klBoundingVolume& _getOwnBoundingVolume() const { return m_boundingVolume; }
    /// Nothing in the base.
    virtual void computeBoundingVolume() { }
    virtual void setComputeBoundingVolumeState(int state) { m_computeBoundingVolumeState = state; }
    virtual int getComputeBoundingVolumeState() const { return m_computeBoundingVolumeState; }
    /// The volume moved by the tripod's absolute matrix.
    virtual void _updateBoundingVolume();
    virtual void setBoundingVolumeColor(float r, float g, float b);
    virtual void setBoundingBoxRenderState(int state) { m_boundingBoxRenderState = state; }
    virtual int isBoundingBoxRenderable() const { return m_boundingBoxRenderState; }
    virtual void setBoundingSphereRenderState(int state) { m_boundingSphereRenderState = state; }
    virtual int isBoundingSphereRenderable() const { return m_boundingSphereRenderState; }
    virtual void setAllChildrenBoundingBoxRenderState(int state);
    virtual void setAllChildrenBoundingSphereRenderState(int state);

    virtual void setObjectId(int id) { m_objectId = id; }
    virtual int getObjectId() const { return m_objectId; }
    /// Stored and, while children-active altering is 1, passed to every direct child.
    virtual void setActiveState(int state);
    virtual int isActive() const { return m_active; }
    virtual void setChildrenActiveStateAltering(int state) { m_childrenActiveAltering = state; }
    virtual void setUpdateState(int state);
    virtual int isUpdatable() const { return m_updatable; }
    virtual void setChildrenUpdateStateAltering(int state) { m_childrenUpdateAltering = state; }
    virtual void setChildrenUpdateState(int state) { m_childrenUpdatable = state; }
    virtual int areChildrenUpdatable() const { return m_childrenUpdatable; }
    /// Passed only to children whose render state is alterable.
    virtual void setRenderState(int state);
    virtual int isRenderable() const { return m_renderable; }
    /// 1 sets the bit; any other value clears it.
    virtual void setRenderStateAlterableState(int state);
    virtual int isRenderStateAlterable() const { return getFlag(KL_OBJECT_FLAG_RENDER_STATE_ALTERABLE); }
    virtual void setChildrenRenderStateAltering(int state) { m_childrenRenderAltering = state; }
    virtual void setChildrenRenderState(int state) { m_childrenRenderable = state; }
    virtual int areChildrenRenderable() const { return m_childrenRenderable; }
    virtual void setPickingState(int state) { setFlag(KL_OBJECT_FLAG_PICKABLE, state); }
    virtual int isPickable() const { return getFlag(KL_OBJECT_FLAG_PICKABLE); }
    virtual void setReflectionState(int state) { setFlag(KL_OBJECT_FLAG_REFLECTABLE, state); }
    virtual int isReflectable() const { return getFlag(KL_OBJECT_FLAG_REFLECTABLE); }
    virtual void setMirrorState(int state) { setFlag(KL_OBJECT_FLAG_MIRROR, state); }
    virtual int isMirror() const { return getFlag(KL_OBJECT_FLAG_MIRROR); }
    virtual void setFrustumCullingTestState(int state) { m_frustumCullingTestable = state; }
    virtual int isFrustumCullingTestable() const { return m_frustumCullingTestable; }

    /// NULL and "" are ignored; otherwise at most 127 characters are kept.
    virtual void setName(const char* name);
    virtual const char* getName() const { return m_name; }
    /// Appends a type record; an id already listed is logged and ignored. A NULL string gives
    /// an empty one.
    virtual void _setObjectType(KL_OBJECT_TYPE id, const char* typeString);
    /// The most derived class's id; 0 with an empty list.
    virtual KL_OBJECT_TYPE _getObjectType() const;
    virtual int _isTypeOf(KL_OBJECT_TYPE id) const;
    /// Compared in 64 characters.
    virtual int _isTypeOf(const char* typeString) const;

    virtual float randomFloat(float min, float max);
    /// 0 <= x < 1.
    virtual float genRandomFloatValue();
    virtual std::uint32_t genRandomU32Value();

    virtual void setColor(const klRGBAFloatColor* color) { m_color = *color; }
    virtual void setColor(float r, float g, float b, float a) { m_color.set(r, g, b, a); }
    virtual void setSize(const klVector4* size) { m_size = *size; }
    /// Stores (x, y, z, 1).
    virtual void setSize(float x, float y, float z) { m_size = klVector4(x, y, z, 1.0f); }
    /// 1 for type 1; any other value gives type 2.
    virtual void setGeometryType(int type);
    virtual int getGeometryType() const;
    virtual void setUseWithLensFlareState(int state) { setFlag(KL_OBJECT_FLAG_LENS_FLARE, state); }
    virtual int getUseWithLensFlareState() const { return getFlag(KL_OBJECT_FLAG_LENS_FLARE); }
    virtual void setUseInCubeEnvMapState(int state) { setFlag(KL_OBJECT_FLAG_CUBE_ENV_MAP, state); }
    virtual int getUseInCubeEnvMapState() const { return getFlag(KL_OBJECT_FLAG_CUBE_ENV_MAP); }
    /// NULL is ignored; the first call takes a 512-byte tracked-heap buffer; text is cut to 511.
    virtual void setComment(const char* comment);
    /// NULL before the first `setComment`.
    virtual const char* getComment() const { return m_pComment; }

    /// abcd[0..3] as the four-pointer form.
    virtual void getPlaneEquation(float* abcd);
    /// The plane through the object's absolute position normal to its absolute Y axis; updates
    /// the tripod first.
    virtual void getPlaneEquation(float* a, float* b, float* c, float* d);
    /// 1 when `other` lies on the side of this object's Y axis, -1 behind it, 0 on the plane.
    virtual int findObjectLocation(klObject* other);
    /// Saves what `mask` names; ignored beyond four levels.
    virtual void pushAttribs(int mask);
    /// Restores the last push; ignored on an empty stack.
    virtual void popAttribs();
    virtual void setLowResShadowCasterState(int state)
    {
        setFlag(KL_OBJECT_FLAG_LOW_RES_SHADOW_CASTER, state);
    }
    virtual int getLowResShadowCasterState() const { return getFlag(KL_OBJECT_FLAG_LOW_RES_SHADOW_CASTER); }
    virtual void setUserData(void* data) { m_pUserData = data; }
    virtual void* getUserData() const { return m_pUserData; }
    virtual void setRadius(float radius) { m_radius = radius; }
    virtual float getRadius() const { return m_radius; }

    void _create() { create(); }
    void _destroy() { destroy(); }
    void _clear() { clear(); }
    /// `updateTripod()` when the update-tripod flag is set, then `update()`.
    void _update();
    /// `render()`, then the debug drawings that are switched on. Without a rendering core only
    /// `render()` runs.
    void _render();
    /// Takes the first listing of `child` off this object's own children list only, leaving the
    /// lists below it, the parent pointer and the children flags alone. 1 when one was taken.
    int _removeOwnListing(const klObject* child);
    void _setSceneId(int id) { m_sceneId = id; }
    int _getSceneId() const { return m_sceneId; }
    void setMotionPathDepthTestState(int state) { setFlag(KL_OBJECT_FLAG_MOTION_PATH_DEPTH_TEST, state); }
    int getMotionPathDepthTestState() const { return getFlag(KL_OBJECT_FLAG_MOTION_PATH_DEPTH_TEST); }
    void setPhysicsActor(void* actor) { m_pPhysicsActor = actor; }
    void* getPhysicsActor() const { return m_pPhysicsActor; }
    float getBoundingVolumeWidth();
    float getBoundingVolumeHeight();
    float getBoundingVolumeDepth();
    float getBoundingVolumeRadius();
    klVector4* getBoundingVolumeAbsoluteCenter();

    /// The packed flag word.
    std::uint32_t getFlags() const { return m_flags; }
    /// 1 while the mirror processor hides the object for a reflected pass.
    int m_reflectionHidden = 0;
    /// Camera-space sort key of the mesh sorts.
    float m_cameraDepth = 0.0f;

protected:
    /// The children list, without listings of objects deleted since: read it, change it only
    /// through the tree operations.
    const klLinkedList& childrenList();
    int getFlag(std::uint32_t bit) const { return (m_flags & bit) != 0 ? 1 : 0; }
    void setFlag(std::uint32_t bit, int state);
    /// The bounding box and the bounding sphere as plain lines in the bounding-volume colour,
    /// through the current core, which must exist.
    void drawBoundingBox();
    void drawBoundingSphere();

private:
    struct Listing {
        klObject* holder;
        klLinkedListNode* node;
    };
    // Nearly every object is listed once: that listing lives in the object, further ones beside.
    class Listings {
    public:
        std::size_t size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        Listing& operator[](std::size_t i) { return i == 0 ? m_first : m_more[i - 1]; }
        Listing& back() { return (*this)[m_count - 1]; }
        void push_back(const Listing& listing)
        {
            if (m_count == 0)
                m_first = listing;
            else
                m_more.push_back(listing);
            ++m_count;
        }
        // The last listing takes the place of listing i.
        void removeAt(std::size_t i)
        {
            (*this)[i] = back();
            if (m_count > 1)
                m_more.pop_back();
            --m_count;
        }

    private:
        Listing m_first {};
        std::vector<Listing> m_more;
        std::size_t m_count = 0;
    };
    // One walk over an object's children list, on the stack. The walks that run form one chain,
    // innermost first (host thread only). Deleting an object stops its walks and every walk
    // nested inside them: each stops at its next step without touching its object or list.
    class WalkGuard {
    public:
        explicit WalkGuard(klObject& object)
            : m_object(&object)
            , m_outer(s_innermostWalk)
        {
            ++object.m_walkDepth;
            s_innermostWalk = this;
        }
        ~WalkGuard()
        {
            s_innermostWalk = m_outer;
            if (m_object != nullptr && --m_object->m_walkDepth == 0 && m_object->m_tombstones > 0)
                m_object->dropTombstones();
        }
        WalkGuard(const WalkGuard&) = delete;
        WalkGuard& operator=(const WalkGuard&) = delete;
        /// False once the walk must stop: its object, or one walked around it, was deleted.
        bool goesOn() const { return !m_stopped; }

    private:
        friend class klObject;
        klObject* m_object; // NULL once the object is deleted
        WalkGuard* m_outer;
        bool m_stopped = false;
    };

    // Calls `visit(node, child, walk)` for each live listing of the children list, in order.
    // Nodes are not freed while the walk runs, so `visit` may add, remove or delete objects; a
    // listing taken off meanwhile is not visited. Once `walk.goesOn()` is false (the object, or
    // one whose walk encloses this one, was deleted) `visit` must touch nothing of the walk.
    template <class Visit> void forEachChildNode(Visit visit)
    {
        // Only tombstones (every child deleted, say): nothing to visit, and outside any walk
        // the list can go at once, with no walk over its nodes.
        if (liveChildren() == 0) {
            if (m_tombstones > 0 && m_walkDepth == 0)
                dropTombstones();
            return;
        }
        WalkGuard walk(*this);
        for (klLinkedListNode* node = m_children.getNodeByIndex(0); node != nullptr; node = node->next) {
            prefetchTwoAhead(node);
            if (node->data != nullptr)
                visit(node, static_cast<klObject*>(node->data), walk);
            if (!walk.goesOn())
                return;
        }
    }
    // Asks for the first two lines of the child two listings on (what every walk reads of an
    // object) and the node after it, read before `visit` may change the list: a walk then
    // waits on one object's lines at a time far less often.
    static void prefetchTwoAhead(const klLinkedListNode* node)
    {
        const klLinkedListNode* next = node->next;
        if (next == nullptr || next->next == nullptr)
            return;
        const char* child = static_cast<const char*>(next->next->data);
        klPrefetch(child);
        klPrefetch(child + 64);
        klPrefetch(next->next->next);
    }
    template <class Visit> void forEachChild(Visit visit)
    {
        forEachChildNode([&visit](klLinkedListNode*, klObject* child, const WalkGuard&) { visit(child); });
    }
    void stopWalksOverThis();
    static WalkGuard* s_innermostWalk;
    static std::uint64_t s_treeGeneration;

    void setInSubtree(int state, void (klObject::*set)(int), void (klObject::*setBelow)(int));
    klRandomizer& randomizer();
    void appendChild(klObject* child);
    int liveChildren() const { return m_children.getSize() - m_tombstones; }
    bool removeFirstListing(const void* key, bool (*matches)(const klObject*, const void*));
    void takeListing(klLinkedListNode* node);
    void emptyNode(klLinkedListNode* node);
    void forgetListing(const klLinkedListNode* node);
    void takeEveryListingOf(klObject* child);
    void dropChildrenFlagsWhenEmpty();
    void dropTombstones();
    void leaveAllLists();
    void releaseChildren();
    void forgetNamer(std::size_t index);
    void saveStates(int* states) const;
    void restoreStates(const int* states);

    // What every frame reads or writes of every object (the switches its walks test, its type,
    // shader, timing, parent and children list head) fills the object's first two cache lines,
    // beside the sort key above; then come the tripod and the bounding volume, which the frame
    // updates. A frame visits each object once, so each further line it reads costs a miss.
    std::uint32_t m_flags = 0;
    int m_lastTypeId = KL_OBJECT_BASE; // the most derived type, the last of m_types
    klShader* m_pShader = nullptr;
    int m_renderable = 1;
    int m_active = 1;
    int m_updatable = 1;
    int m_childrenRenderable = 0;
    int m_childrenUpdatable = 0;
    int m_frustumCullingTestable = 1;
    int m_computeBoundingVolumeState = 1;
    int m_tombstones = 0;
    float m_elapsedTime = 0.0f;
    float m_elapsedTimeCopy = 0.0f;
    float m_timeQuantum = 0.0f;
    float m_inverseTimeQuantum = 0.0f;
    klObject* m_pParent = nullptr;
    klLinkedList m_children;
    int m_walkDepth = 0;
    int m_sceneId = -1;
    int m_boundingBoxRenderState = 0;
    int m_boundingSphereRenderState = 0;
    int m_motionPathRenderState = 0;
    int m_shaderUpdatable = 1;
    int m_shaderDestroyable = 1;
    int m_renderingPriority = KL_OBJECT_DEFAULT_RENDERING_PRIORITY;
    klTripod m_tripod;
    klBoundingVolume m_boundingVolume;
    klBezierCurve* m_pMotionPath = nullptr;
    int m_motionPathTangentsRenderState = 0;
    klRGBAFloatColor m_motionPathColor {1.0f, 1.0f, 1.0f, 1.0f};
    klRGBAFloatColor m_motionPathTangentsColor {0.0f, 1.0f, 0.0f, 1.0f};
    klRGBAFloatColor m_boundingVolumeColor {0.0f, 1.0f, 0.0f, 1.0f};
    int m_objectId = 0;
    int m_childrenActiveAltering = 1;
    int m_childrenUpdateAltering = 1;
    int m_childrenRenderAltering = 1;
    char m_name[KL_OBJECT_NAME_SIZE] = {};
    // The types of the class chain. Every object has one to three: those live in the object
    // itself, so that a large scene spends no heap block on them; a deeper chain goes on beside.
    class TypeRecords {
    public:
        static constexpr std::size_t INLINE = 3;
        std::size_t size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        const klObjectTypeRecord& operator[](std::size_t i) const
        {
            return i < INLINE ? m_first[i] : m_more[i - INLINE];
        }
        const klObjectTypeRecord& back() const { return (*this)[m_count - 1]; }
        void push_back(const klObjectTypeRecord& record)
        {
            if (m_count < INLINE)
                m_first[m_count] = record;
            else
                m_more.push_back(record);
            ++m_count;
        }
        void clear()
        {
            m_more.clear();
            m_count = 0;
        }

    private:
        klObjectTypeRecord m_first[INLINE];
        std::vector<klObjectTypeRecord> m_more;
        std::size_t m_count = 0;
    };
    TypeRecords m_types;
    int m_spareWord1 = 0;
    int m_spareWord2 = 0;
    void* m_pUserData = nullptr;
    void* m_pPhysicsActor = nullptr;
    char* m_pComment = nullptr;
    // Most objects never draw a random number nor push attributes: both are made on first use.
    klTrackedPtr<klRandomizer> m_pRandomizer;
    klTrackedArray<klObjectAttribRecord> m_attribStack;
    int m_attribStackDepth = 0;

    // The lifetime records: every listing of this object in a children list, and the objects
    // whose parent pointer names it. A deleted child leaves its node in the holder's list with
    // NULL data (unlinking from a singly linked list costs a walk), and the holder drops those
    // nodes before its next read of the list, outside any walk over it.
    Listings m_listings;
    std::vector<klObject*> m_namedBy;
    std::size_t m_namedByIndex = 0; // this object's place in its parent's m_namedBy
    std::size_t m_namedByHoles = 0; // entries of m_namedBy left NULL

public:
    // Particle state, read and written directly by the particle system and its plug-ins.
    klRGBAFloatColor m_color;
    klVector4 m_size;
    /// In order: one vector, the previous position, the current position, two vectors, the
    /// velocity, four vectors.
    klVector4 m_particleVectors[10];
    klVector4 m_furtherVectors[10];
    float m_speed = 0.0f;
    /// Dead at 0 or less.
    float m_remainingLife = 1.0f;
    float m_radius = 0.0f;
    klMatrix4 m_modelViewMatrix;
    klVector4& previousPosition() { return m_particleVectors[1]; }
    klVector4& currentPosition() { return m_particleVectors[2]; }
    klVector4& velocity() { return m_particleVectors[5]; }
};
