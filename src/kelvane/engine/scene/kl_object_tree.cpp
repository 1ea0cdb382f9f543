#include <kelvane/engine/scene/kl_object.h>

#include <kelvane/kernel/kl_tracked.h>

#include <cstring>

// Lifetime records. Every listing of an object in a children list is known on both sides: the
// holder's list node points at the object, and the object's m_listings names the holder and the
// node. Taking a listing off clears the node's data (a tombstone) and the object's record; the
// holder frees tombstones before its next read of the list, once no walk over it is running, so
// nodes never vanish under a walk and removal costs the same however long the list is.

klObject::WalkGuard* klObject::s_innermostWalk = nullptr;
std::uint64_t klObject::s_treeGeneration = 0;

std::uint64_t klObject::_getTreeGeneration()
{
    return s_treeGeneration;
}

// The walks over this object end, and so do the walks nested inside the outermost of them, which
// belong to that walk's subtree or were started from it.
void klObject::stopWalksOverThis()
{
    WalkGuard* outermost = nullptr;
    for (WalkGuard* walk = s_innermostWalk; walk != nullptr; walk = walk->m_outer) {
        if (walk->m_object == this) {
            walk->m_object = nullptr;
            outermost = walk;
        }
    }
    for (WalkGuard* walk = s_innermostWalk; outermost != nullptr; walk = walk->m_outer) {
        walk->m_stopped = true;
        if (walk == outermost)
            break;
    }
    m_walkDepth = 0;
}

const klLinkedList& klObject::childrenList()
{
    if (m_tombstones > 0 && m_walkDepth == 0)
        dropTombstones();
    return m_children;
}

void klObject::dropTombstones()
{
    if (liveChildren() == 0) {
        m_children.eraseList();
        m_tombstones = 0;
        return;
    }
    for (m_children.setIterator(0); m_children.getIterator() != nullptr;) {
        if (m_children.getIteratorData() == nullptr)
            m_children.eraseIteratorNode();
        else
            m_children.incIterator();
    }
    m_tombstones = 0;
}

void klObject::appendChild(klObject* child)
{
    if (m_children.addNode(child) < 0)
        return;
    ++s_treeGeneration;
    child->m_listings.push_back({this, m_children.getLastNode()});
}

void klObject::forgetListing(const klLinkedListNode* node)
{
    for (std::size_t i = 0; i < m_listings.size(); ++i) {
        if (m_listings[i].node == node) {
            m_listings.removeAt(i);
            return;
        }
    }
}

void klObject::takeListing(klLinkedListNode* node)
{
    auto* child = static_cast<klObject*>(node->data);
    emptyNode(node);
    if (child != nullptr)
        child->forgetListing(node);
}

// The node stays in the list until the next read of it, so that walks over the list go on.
void klObject::emptyNode(klLinkedListNode* node)
{
    node->data = nullptr;
    ++m_tombstones;
    ++s_treeGeneration;
}

void klObject::takeEveryListingOf(klObject* child)
{
    for (std::size_t i = child->m_listings.size(); i-- > 0;) {
        const Listing listing = child->m_listings[i];
        if (listing.holder == this)
            takeListing(listing.node);
    }
}

void klObject::dropChildrenFlagsWhenEmpty()
{
    if (liveChildren() != 0)
        return;
    setChildrenRenderState(0);
    setChildrenUpdateState(0);
}

// The object is about to be deleted: no list may hold it any more.
void klObject::leaveAllLists()
{
    while (!m_listings.empty()) {
        const Listing listing = m_listings.back();
        m_listings.removeAt(m_listings.size() - 1);
        listing.holder->emptyNode(listing.node);
        listing.holder->dropChildrenFlagsWhenEmpty();
    }
}

// The children that outlive the object forget it: their listings go with the list, and no
// parent pointer or tripod parent may name it afterwards.
void klObject::releaseChildren()
{
    if (liveChildren() > 0) {
        for (klLinkedListNode* node = m_children.getNodeByIndex(0); node != nullptr; node = node->next)
            if (node->data != nullptr)
                takeListing(node);
    }
    m_children.eraseList();
    m_tombstones = 0;
    ++s_treeGeneration;
    for (klObject* named : m_namedBy) {
        if (named == nullptr)
            continue;
        named->m_pParent = nullptr;
        named->m_tripod.setParent(nullptr);
    }
    m_namedBy.clear();
    m_namedByHoles = 0;
}

// An object that stops naming its parent leaves a hole in the parent's m_namedBy rather than
// moving another object into its place: with many children deleted in any order, that move
// would touch one more object, far away in memory, for every deletion. The holes go once they
// are the greater part, in one pass that keeps the order.
void klObject::forgetNamer(std::size_t index)
{
    m_namedBy[index] = nullptr;
    ++m_namedByHoles;
    // Holes at the end go at once (the last child to arrive is often the first to leave).
    while (!m_namedBy.empty() && m_namedBy.back() == nullptr) {
        m_namedBy.pop_back();
        --m_namedByHoles;
    }
    if (m_namedByHoles <= m_namedBy.size() / 2)
        return;
    std::size_t kept = 0;
    for (klObject* named : m_namedBy) {
        if (named == nullptr)
            continue;
        named->m_namedByIndex = kept;
        m_namedBy[kept++] = named;
    }
    m_namedBy.resize(kept);
    m_namedByHoles = 0;
}

void klObject::setParent(klObject* parent)
{
    if (m_pParent != nullptr)
        m_pParent->forgetNamer(m_namedByIndex);
    m_pParent = parent;
    if (parent != nullptr) {
        m_namedByIndex = parent->m_namedBy.size();
        parent->m_namedBy.push_back(this);
    }
    m_tripod.setParent(parent != nullptr ? parent->getTripod() : nullptr);
}

void klObject::addChild(klObject* child)
{
    // An ancestor as child would make the tree a cycle, which every walk would follow forever.
    if (child == nullptr || child == this || child->isChildIn(this, 1) == 1)
        return;
    child->setParent(this);
    appendChild(child);
    setChildrenRenderState(1);
    setChildrenUpdateState(1);
}

// Depth-first: each child is compared, then its own subtree searched, in list order.
bool klObject::removeFirstListing(const void* key, bool (*matches)(const klObject*, const void*))
{
    bool removed = false;
    WalkGuard guard(*this);
    for (klLinkedListNode* node = m_children.getNodeByIndex(0); node != nullptr && !removed;
         node = node->next) {
        auto* child = static_cast<klObject*>(node->data);
        if (child == nullptr)
            continue;
        if (matches(child, key)) {
            takeListing(node);
            removed = true;
        } else {
            removed = child->removeFirstListing(key, matches);
        }
    }
    return removed;
}

void klObject::removeChild(klObject* child)
{
    const auto same = [](const klObject* candidate, const void* key) { return candidate == key; };
    if (child != nullptr && removeFirstListing(child, same))
        child->setParent(nullptr);
    dropChildrenFlagsWhenEmpty();
}

void klObject::removeChild(const char* name)
{
    if (name == nullptr)
        return;
    const auto sameName = [](const klObject* candidate, const void* key) {
        return std::strncmp(candidate->getName(), static_cast<const char*>(key), KL_OBJECT_NAME_SIZE - 1)
            == 0;
    };
    removeFirstListing(name, sameName);
}

void klObject::removeChild(int objectId)
{
    const auto sameId = [](const klObject* candidate, const void* key) {
        return candidate->getObjectId() == *static_cast<const int*>(key);
    };
    removeFirstListing(&objectId, sameId);
}

klObject* klObject::getChild(const char* name, int recursive)
{
    if (name == nullptr)
        return nullptr;
    klObject* found = nullptr;
    forEachChild([&](klObject* child) {
        if (found != nullptr)
            return;
        if (std::strncmp(child->getName(), name, KL_OBJECT_NAME_SIZE) == 0)
            found = child;
        else if (recursive == 1)
            found = child->getChild(name, 1);
    });
    return found;
}

klObject* klObject::getChild(int objectId, int recursive)
{
    klObject* found = nullptr;
    forEachChild([&](klObject* child) {
        if (found != nullptr)
            return;
        if (child->getObjectId() == objectId)
            found = child;
        else if (recursive == 1)
            found = child->getChild(objectId, 1);
    });
    return found;
}

int klObject::isChildIn(klObject* object, int recursive)
{
    if (object == nullptr)
        return 0;
    int found = 0;
    forEachChild([&](klObject* child) {
        if (found == 0 && (child == object || (recursive == 1 && child->isChildIn(object, 1) == 1)))
            found = 1;
    });
    return found;
}

klObject* klObject::getChildByIndex(int index)
{
    klObject* found = nullptr;
    int position = 0;
    forEachChild([&](klObject* child) {
        if (position++ == index)
            found = child;
    });
    return found;
}

int klObject::getNumberOfChildren()
{
    return _getNumberOfChildren(this);
}

int klObject::_getNumberOfChildren(klObject* node)
{
    if (node == nullptr)
        return 0;
    int count = 0;
    node->forEachChild([&](klObject* child) { count += 1 + _getNumberOfChildren(child); });
    return count;
}

void klObject::walkThroughChildrenTree(WalkCallback callback, void* user)
{
    if (callback == nullptr)
        return;
    forEachChildNode([&](klLinkedListNode* node, klObject* child, const WalkGuard& walk) {
        callback(child, user);
        // The callback may have taken the child off the list, or deleted it, or this object.
        if (walk.goesOn() && node->data == child)
            child->walkThroughChildrenTree(callback, user);
    });
}

// Each child is taken off before it goes, with every other listing of it in this list, so an
// object listed twice is deleted once; deleting it takes it off any other list that holds it.
void klObject::eraseChildrenList()
{
    forEachChild([this](klObject* child) {
        takeEveryListingOf(child);
        // Not unregistered: the tracker keeps their records, so they show in the leak report.
        delete child;
    });
    dropChildrenFlagsWhenEmpty();
}

void klObject::destroyAllChildren()
{
    _destroyChildren(this);
}

void klObject::_destroyChildren(klObject* node)
{
    if (node == nullptr)
        return;
    node->forEachChild([node](klObject* child) {
        node->takeEveryListingOf(child);
        child->destroy();
        KL_TRACKED_DELETE(child);
    });
    node->dropChildrenFlagsWhenEmpty();
}

void klObject::clearAllChildren()
{
    _clearChildren(this);
}

void klObject::_clearChildren(klObject* node)
{
    if (node == nullptr)
        return;
    node->forEachChild([this](klObject* child) {
        _clearChildren(child);
        child->clear();
    });
}

void klObject::updateAllChildren()
{
    _updateChildren(this);
}

void klObject::_updateChildren(klObject* node)
{
    if (node == nullptr)
        return;
    node->forEachChildNode([this](klLinkedListNode* listing, klObject* child, const WalkGuard& walk) {
        child->_setElapsedTime(m_elapsedTime);
        child->_setTimeQuantum(m_timeQuantum);
        if (child->isUpdatable() == 1 && child->isActive() == 1)
            child->_update();
        if (walk.goesOn() && listing->data == child)
            _updateChildren(child);
    });
}

void klObject::renderAllChildren()
{
    _renderChildren(this);
}

void klObject::_renderChildren(klObject* node)
{
    if (node == nullptr)
        return;
    node->forEachChildNode([this](klLinkedListNode* listing, klObject* child, const WalkGuard& walk) {
        if (child->isRenderable() == 1 && child->isActive() == 1)
            child->_render();
        if (walk.goesOn() && listing->data == child)
            _renderChildren(child);
    });
}

// Each direct child takes the state and passes it on through its own (virtual) subtree setter.
void klObject::setInSubtree(int state, void (klObject::*set)(int), void (klObject::*setBelow)(int))
{
    forEachChild([=](klObject* child) {
        (child->*set)(state);
        (child->*setBelow)(state);
    });
}

void klObject::setAllChildrenTripodRenderState(int state)
{
    setInSubtree(state, &klObject::setTripodRenderState, &klObject::setAllChildrenTripodRenderState);
}

void klObject::setAllChildrenBoundingBoxRenderState(int state)
{
    setInSubtree(
        state, &klObject::setBoundingBoxRenderState, &klObject::setAllChildrenBoundingBoxRenderState);
}

void klObject::setAllChildrenBoundingSphereRenderState(int state)
{
    setInSubtree(
        state, &klObject::setBoundingSphereRenderState, &klObject::setAllChildrenBoundingSphereRenderState);
}

int klObject::_removeOwnListing(const klObject* child)
{
    for (klLinkedListNode* node = m_children.getNodeByIndex(0); node != nullptr; node = node->next)
        if (child != nullptr && node->data == child) {
            takeListing(node);
            return 1;
        }
    return 0;
}
