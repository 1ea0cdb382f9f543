/*
 * Implements the base behaviour of scene objects: default state, shader ownership, type records,
 * states passed down to children, saved attributes and the tripod update. `constructObject()`
 * fills in the defaults and `destroyObject()` releases what the object owns. The active, update
 * and render setters store a value and then recurse into the children, each behind its own
 * altering state. `_update()` refreshes the tripod before it calls `update()`, and a tripod that
 * changed touches those of the direct children, so a change moves down the tree one level per
 * update.
 */
#include <kelvane/engine/scene/kl_object.h>

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/objects/curves/kl_bezier_curve.h>
#include <kelvane/render/material/kl_shader.h>

#include <cstdio>
#include <cstring>

klObject::klObject()
{
    for (klVector4& v : m_particleVectors)
        v = klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    for (klVector4& v : m_furtherVectors)
        v = klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    m_size = klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    // Called from the constructor, so the calls inside reach klObject's own operations.
    klObject::constructObject();
}

klObject::~klObject()
{
    stopWalksOverThis();
    leaveAllLists();
    // Deletes the children when the destruction state is 1; `releaseChildren()` then deals with
    // those still attached. Derived parts are already gone here, so it is klObject's own version
    // that must run.
    klObject::destroyObject();
    releaseChildren();
    setParent(nullptr);
}

// On an object that is already built, `destroyObject()` has to run first: the shader, motion path
// and comment pointers are overwritten here, not freed.
void klObject::constructObject()
{
    m_attribStackDepth = 0;
    // Cleared before the setters below, because some of them change one bit of this word and keep
    // the rest.
    m_flags = 0;
    m_pShader = static_cast<klShader*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_SHADER"));
    // Marks the shader made above as owned, so that `destroyObject()` deletes it.
    _setShaderDestructionState(1);
    setParent(nullptr);
    m_boundingBoxRenderState = 0;
    m_boundingSphereRenderState = 0;
    m_computeBoundingVolumeState = 1;
    // The id has to be set before the name, which is built from it: id 42 gives "klObject_42".
    setObjectId(klGlobalIdGenerator());
    std::memset(m_name, 0, sizeof(m_name));
    std::snprintf(m_name, sizeof(m_name), "klObject_%d", m_objectId);
    setActiveState(1);
    setUpdateState(1);
    setRenderState(1);
    setRenderStateAlterableState(1);
    setChildrenRenderState(0);
    setChildrenUpdateState(0);
    m_reflectionHidden = 0;
    _setSceneId(-1);
    setFrustumCullingTestState(1);
    setTripodRenderState(0);
    setPickingState(1);
    setReflectionState(1);
    setMirrorState(0);
    setUseWithLensFlareState(1);
    setUseInCubeEnvMapState(0);
    setShaderUpdateState(1);
    setUpdateTripodState(1);
    setChildrenActiveStateAltering(1);
    setChildrenUpdateStateAltering(1);
    setChildrenRenderStateAltering(1);
    // An unseeded generator is the same whenever it is made, so it waits for the first draw.
    m_pRandomizer.reset();
    m_remainingLife = 1.0f;
    setBoundingVolumeColor(0.0f, 1.0f, 0.0f);
    m_elapsedTimeCopy = 0.0f;
    m_spareWord1 = 0;
    _setObjectType(KL_OBJECT_BASE, "KL_OBJECT_BASE");
    setColor(1.0f, 1.0f, 1.0f, 1.0f);
    setMotionPathRenderState(0);
    setMotionPathTangentsRenderState(0);
    m_pMotionPath = nullptr;
    setMotionPathColor(1.0f, 1.0f, 1.0f);
    setMotionPathTangentsColor(0.0f, 1.0f, 0.0f);
    setRenderingPriorityLevel(KL_OBJECT_DEFAULT_RENDERING_PRIORITY);
    m_spareWord2 = 0;
    setGeometryType(KL_OBJECT_GEOMETRY_TYPE_2);
    m_pComment = nullptr;
    setChildrenDestructionState(1);
    setUpdateTripodDirection(0);
    setLowResShadowCasterState(0);
    m_pUserData = nullptr;
    setPhysicsActor(nullptr);
}

void klObject::destroyObject()
{
    if (getChildrenDestructionState() == 1)
        destroyAllChildren();
    m_types.clear();
    // With the records gone, `_getObjectType()` still answers with the base type, while
    // `_isTypeOf()` matches nothing.
    m_lastTypeId = KL_OBJECT_BASE;
    // A shader the object doesn't own is left alone, and the pointer to it stays set.
    if (_isShaderDestroyable() == 1 && m_pShader != nullptr) {
        KL_TRACKED_DELETE(m_pShader);
        m_pShader = nullptr;
    }
    destroyMotionPath();
    klLLKMA::heap_free(m_pComment, __FILE__, __LINE__);
    m_pComment = nullptr;
}

void klObject::_setElapsedTime(float seconds)
{
    m_elapsedTime = seconds;
    m_elapsedTimeCopy = seconds;
}

void klObject::_setTimeQuantum(float dt)
{
    m_timeQuantum = dt;
    // For a quantum of 0 the inverse keeps its previous value, which avoids a division by zero. A
    // quantum of 0.02 gives an inverse of 50.
    if (dt != 0.0f)
        m_inverseTimeQuantum = 1.0f / dt;
}

void klObject::setFlag(std::uint32_t bit, int state)
{
    // The lowest bit of `state` decides: 1 and 3 set the flag, 0 and 2 clear it.
    if ((state & 1) != 0)
        m_flags |= bit;
    else
        m_flags &= ~bit;
}

void klObject::setRenderStateAlterableState(int state)
{
    // The comparison is stricter than `setFlag()` itself: a state of 3 clears the flag here,
    // although its lowest bit is set.
    setFlag(KL_OBJECT_FLAG_RENDER_STATE_ALTERABLE, state == 1 ? 1 : 0);
}

void klObject::setGeometryType(int type)
{
    // One bit holds the choice, so any value other than `KL_OBJECT_GEOMETRY_TYPE_1` reads back as
    // `KL_OBJECT_GEOMETRY_TYPE_2`.
    setFlag(KL_OBJECT_FLAG_GEOMETRY_TYPE_1, type == KL_OBJECT_GEOMETRY_TYPE_1 ? 1 : 0);
}

int klObject::getGeometryType() const
{
    return getFlag(KL_OBJECT_FLAG_GEOMETRY_TYPE_1) ? KL_OBJECT_GEOMETRY_TYPE_1 : KL_OBJECT_GEOMETRY_TYPE_2;
}

void klObject::setMotionPathColor(float r, float g, float b)
{
    m_motionPathColor.r = r;
    m_motionPathColor.g = g;
    m_motionPathColor.b = b;
}

void klObject::setMotionPathTangentsColor(float r, float g, float b)
{
    m_motionPathTangentsColor.r = r;
    m_motionPathTangentsColor.g = g;
    m_motionPathTangentsColor.b = b;
}

void klObject::setBoundingVolumeColor(float r, float g, float b)
{
    m_boundingVolumeColor.r = r;
    m_boundingVolumeColor.g = g;
    m_boundingVolumeColor.b = b;
}

void klObject::_updateBoundingVolume()
{
    // Takes the absolute matrix as last computed; a pending tripod change has to be applied first
    // to show up here.
    m_boundingVolume.update(m_tripod.getAbsoluteTransformationMatrix());
}

// Calls `computeBoundingVolume()` before reading, as do the four getters that follow, so a query
// can cost more than a field read.
float klObject::getBoundingVolumeWidth()
{
    computeBoundingVolume();
    return m_boundingVolume.m_box.m_width;
}

float klObject::getBoundingVolumeHeight()
{
    computeBoundingVolume();
    return m_boundingVolume.m_box.m_height;
}

float klObject::getBoundingVolumeDepth()
{
    computeBoundingVolume();
    return m_boundingVolume.m_box.m_depth;
}

float klObject::getBoundingVolumeRadius()
{
    computeBoundingVolume();
    return m_boundingVolume.m_sphere.m_radius;
}

klVector4* klObject::getBoundingVolumeAbsoluteCenter()
{
    computeBoundingVolume();
    // Points into this object, so the pointer is good only while the object lives, and a later
    // computation can change what it shows.
    return &m_boundingVolume.m_box.m_absoluteCenter;
}

void klObject::setActiveState(int state)
{
    m_active = state;
    // Each child makes this same test on its own state, so a child that doesn't pass states on
    // still takes the value itself but shields everything below it.
    if (m_childrenActiveAltering != 1)
        return;
    forEachChild([state](klObject* child) { child->setActiveState(state); });
}

void klObject::setUpdateState(int state)
{
    m_updatable = state;
    if (m_childrenUpdateAltering != 1)
        return;
    forEachChild([state](klObject* child) { child->setUpdateState(state); });
}

void klObject::setRenderState(int state)
{
    m_renderable = state;
    if (m_childrenRenderAltering != 1)
        return;
    forEachChild([state](klObject* child) {
        // A child that refuses the change is skipped together with its subtree, because the
        // recursion runs through it.
        if (child->isRenderStateAlterable() == 1)
            child->setRenderState(state);
    });
}

void klObject::setName(const char* name)
{
    // An empty name is ignored too, so the generated or earlier name stays.
    if (name == nullptr || name[0] == '\0')
        return;
    std::memset(m_name, 0, sizeof(m_name));
    klCopyName(m_name, name);
}

void klObject::_setObjectType(KL_OBJECT_TYPE id, const char* typeString)
{
    // Each id is recorded once. A repeat is logged and leaves the last type as it was, so
    // `_getObjectType()` reports the latest id accepted, while `_isTypeOf()` matches any recorded
    // one.
    if (_isTypeOf(id) == 1) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klObject::_setObjectType(): object type [%d] already exists for object [%s].",
            static_cast<int>(id), m_name);
        return;
    }
    klObjectTypeRecord record {};
    klCopyBounded(record.m_typeString, KL_OBJECT_TYPE_STRING_LENGTH + 1, typeString);
    record.m_typeId = id;
    m_types.push_back(record);
    m_lastTypeId = id;
}

KL_OBJECT_TYPE klObject::_getObjectType() const
{
    return static_cast<KL_OBJECT_TYPE>(m_lastTypeId);
}

int klObject::_isTypeOf(KL_OBJECT_TYPE id) const
{
    for (std::size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i].m_typeId == id)
            return 1;
    return 0;
}

int klObject::_isTypeOf(const char* typeString) const
{
    if (typeString == nullptr)
        return 0;
    // Compares no more characters than a record keeps, so a longer type string still matches the
    // record that was cut from it.
    for (std::size_t i = 0; i < m_types.size(); ++i)
        if (std::strncmp(m_types[i].m_typeString, typeString, KL_OBJECT_TYPE_STRING_LENGTH) == 0)
            return 1;
    return 0;
}

klRandomizer& klObject::randomizer()
{
    // While the allocation fails it is tried again at each draw, so an object can move from the
    // shared generator to its own later.
    if (!m_pRandomizer) {
        m_pRandomizer = KL_MAKE_TRACKED(klRandomizer);
        if (m_pRandomizer)
            m_pRandomizer->initGenerator(KL_RANDOMIZER_UNSEEDED, nullptr);
    }
    // Without memory for a generator of its own the object draws from a shared one.
    static klRandomizer fallback;
    return m_pRandomizer ? *m_pRandomizer : fallback;
}

float klObject::randomFloat(float min, float max)
{
    return randomizer().randomFloat(min, max);
}

float klObject::genRandomFloatValue()
{
    return randomizer().genFloatNumber();
}

std::uint32_t klObject::genRandomU32Value()
{
    return randomizer().genU32Number();
}

void klObject::setComment(const char* comment)
{
    if (comment == nullptr)
        return;
    // The buffer has one fixed size and is reused by later calls. An empty comment blanks it
    // without freeing it; NULL returned above, keeping the old text.
    if (m_pComment == nullptr)
        m_pComment = static_cast<char*>(klLLKMA::heap_alloc(KL_OBJECT_COMMENT_SIZE, __FILE__, __LINE__));
    if (m_pComment == nullptr)
        return;
    std::memset(m_pComment, 0, KL_OBJECT_COMMENT_SIZE);
    klCopyBounded(m_pComment, KL_OBJECT_COMMENT_SIZE, comment);
}

void klObject::getPlaneEquation(float* abcd)
{
    getPlaneEquation(&abcd[0], &abcd[1], &abcd[2], &abcd[3]);
}

// The plane goes through the absolute position with the absolute Y axis as its normal, so that ax
// + by + cz + d = 0 on it. A Y axis of (0, 1, 0) at position (3, 5, 2) gives d = -5, hence (0, 1,
// 0, -5).
void klObject::getPlaneEquation(float* a, float* b, float* c, float* d)
{
    // Applies a pending change of this object's own tripod; the ancestors are not refreshed.
    updateTripod();
    klVector4 yAxis;
    m_tripod.getAbsoluteAxes(nullptr, &yAxis, nullptr);
    const klVector4* position = m_tripod.getAbsolutePosition();
    *a = yAxis.x;
    *b = yAxis.y;
    *c = yAxis.z;
    *d = -(yAxis.x * position->x + yAxis.y * position->y + yAxis.z * position->z);
}

// Tells on which side of the plane through this object, with its Y axis as normal, the other one
// lies: 1 on the side the axis points to, -1 on the opposite side, 0 in the plane or for NULL.
// With the Y axis (0, 1, 0) at the origin, an object at (0, -4, 3) gives -1. Both tripods are read
// as last updated.
int klObject::findObjectLocation(klObject* other)
{
    if (other == nullptr)
        return 0;
    klVector4 towards = *other->getTripod()->getAbsolutePosition() - *m_tripod.getAbsolutePosition();
    towards.normalize();
    klVector4 yAxis;
    m_tripod.getAbsoluteAxes(nullptr, &yAxis, nullptr);
    const float side = yAxis.x * towards.x + yAxis.y * towards.y + yAxis.z * towards.z;
    if (side < 0.0f)
        return -1;
    return side > 0.0f ? 1 : 0;
}

void klObject::saveStates(int* states) const
{
    // The order is shared with `restoreStates()`: entry i here must be entry i there. A new state
    // needs the same place in both lists, a higher count in both and room in the record.
    const int words[17] = {static_cast<int>(m_flags), m_shaderUpdatable, m_shaderDestroyable,
        m_motionPathRenderState, m_motionPathTangentsRenderState, m_boundingBoxRenderState,
        m_boundingSphereRenderState, m_computeBoundingVolumeState, m_active, m_updatable, m_renderable,
        m_childrenRenderable, m_childrenUpdatable, m_childrenActiveAltering, m_childrenUpdateAltering,
        m_childrenRenderAltering, m_frustumCullingTestable};
    std::memcpy(states, words, sizeof(words));
}

void klObject::restoreStates(const int* states)
{
    // Entry 0 is NULL because the flags word is unsigned and is assigned separately, so the loop
    // starts at 1. The fields are written directly rather than through the setters, so nothing is
    // passed down to the children.
    int* const words[17] = {nullptr, &m_shaderUpdatable, &m_shaderDestroyable, &m_motionPathRenderState,
        &m_motionPathTangentsRenderState, &m_boundingBoxRenderState, &m_boundingSphereRenderState,
        &m_computeBoundingVolumeState, &m_active, &m_updatable, &m_renderable, &m_childrenRenderable,
        &m_childrenUpdatable, &m_childrenActiveAltering, &m_childrenUpdateAltering, &m_childrenRenderAltering,
        &m_frustumCullingTestable};
    m_flags = static_cast<std::uint32_t>(states[0]);
    for (int i = 1; i < 17; ++i)
        *words[i] = states[i];
}

void klObject::pushAttribs(int mask)
{
    // Valid indices end at the stack depth minus 1. On a full stack, or without memory for one,
    // nothing is saved and the depth stays as it is.
    if (m_attribStackDepth < 0 || m_attribStackDepth > KL_OBJECT_ATTRIB_STACK_DEPTH - 1)
        return;
    // The stack is allocated at the first push and then kept, so objects that never push don't pay
    // for it.
    if (!m_attribStack)
        m_attribStack = KL_MAKE_TRACKED_ARRAY(klObjectAttribRecord, KL_OBJECT_ATTRIB_STACK_DEPTH);
    if (!m_attribStack)
        return;
    klObjectAttribRecord& record = m_attribStack[m_attribStackDepth];
    record.m_mask = mask;
    if ((mask & KL_OBJECT_ATTRIB_STATES) != 0)
        saveStates(record.m_states);
    if ((mask & KL_OBJECT_ATTRIB_TRIPOD) != 0)
        record.m_tripod = m_tripod;
    if ((mask & KL_OBJECT_ATTRIB_RENDER_STATE) != 0 && m_pShader != nullptr)
        record.m_renderState = *m_pShader->getRenderState();
    ++m_attribStackDepth;
}

void klObject::popAttribs()
{
    if (m_attribStackDepth <= 0 || !m_attribStack)
        return;
    // The depth counts the records in use, so it is lowered before it serves as an index: at depth
    // 1 the record read is 0.
    --m_attribStackDepth;
    const klObjectAttribRecord& record = m_attribStack[m_attribStackDepth];
    if ((record.m_mask & KL_OBJECT_ATTRIB_STATES) != 0)
        restoreStates(record.m_states);
    if ((record.m_mask & KL_OBJECT_ATTRIB_TRIPOD) != 0) {
        // The saved copy may name a parent that has gone since: the current parent stays.
        klTripod* parent = m_tripod.getParent();
        m_tripod = record.m_tripod;
        m_tripod.setParent(parent);
    }
    if ((record.m_mask & KL_OBJECT_ATTRIB_RENDER_STATE) != 0 && m_pShader != nullptr)
        *m_pShader->getRenderState() = record.m_renderState;
}

void klObject::updateChildrenShader(int mask)
{
    forEachChild([this, mask](klObject* child) {
        // A direct child that refuses shader updates is skipped with its whole subtree, unlike
        // deeper nodes, which `_updateChildrenShader()` still walks through.
        if (child->isShaderUpdatable() != 1)
            return;
        if (m_pShader != nullptr && child->getShader() != nullptr)
            child->getShader()->copy(m_pShader, mask);
        _updateChildrenShader(child, mask);
    });
}

void klObject::_updateChildrenShader(klObject* node, int mask)
{
    if (node == nullptr)
        return;
    node->forEachChild([this, node, mask](klObject* child) {
        if (child->isShaderUpdatable() == 1 && node->getShader() != nullptr && child->getShader() != nullptr)
            child->getShader()->copy(node->getShader(), mask);
        // Runs after the copy, so what a node has just received goes on to its children. A node
        // that refused the copy passes on its own shader instead.
        _updateChildrenShader(child, mask);
    });
}

void klObject::createMotionPath(int precision)
{
    // The old curve goes first, so an object has one motion path at most and a new one starts
    // without the old one's contents.
    destroyMotionPath();
    m_pMotionPath = KL_TRACKED_NEW(klBezierCurve, precision);
}

void klObject::destroyMotionPath()
{
    KL_TRACKED_DELETE(m_pMotionPath);
    m_pMotionPath = nullptr;
}

void klObject::_update()
{
    // The tripod comes first so that `update()` works with the current transform. When this state
    // is off, `update()` still runs.
    if (getUpdateTripodState() == 1)
        updateTripod();
    update();
}

void klObject::updateTripod()
{
    // Takes the parent's tripod as it stands; `updateTripodHierarchy()` is the call that refreshes
    // the ancestors too.
    _updateTripod(m_pParent != nullptr ? m_pParent->getTripod() : nullptr);
}

void klObject::_updateTripod(klTripod* parentTripod)
{
    if (getFlag(KL_OBJECT_FLAG_UPDATE_TRIPOD_DIRECTION) == 1)
        m_tripod.updateDirection(m_timeQuantum);
    // An untouched tripod is not recomputed. After a change just the direct children are touched;
    // grandchildren follow when the child's own update finds it touched.
    if (m_tripod._isTouched() == 1) {
        m_tripod.update(parentTripod);
        _touchChildrenTripod();
    }
}

void klObject::_touchChildrenTripod()
{
    forEachChild([](klObject* child) { child->getTripod()->_touch(); });
}

void klObject::updateTripodHierarchy()
{
    if (m_pParent == nullptr) {
        _updateTripod(nullptr);
        return;
    }
    // Recursing before the own update makes the work run from the root down: for a chain of root,
    // arm and hand, a call on the hand updates root, arm, then hand. An ancestor that changed has
    // touched its children by then, so the change reaches this object in the same call. Siblings
    // are touched but not updated.
    m_pParent->updateTripodHierarchy();
    _updateTripod(m_pParent->getTripod());
}
