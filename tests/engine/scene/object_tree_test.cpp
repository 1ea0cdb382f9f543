/*
 * Checks that klObject keeps child lists, parent pointers and the parent links of tripods in step
 * while objects are added, removed, walked and deleted. An object can be listed several times and
 * under several parents, but it names one parent, the last that took it. A parent deletes its
 * children with itself unless its children destruction state is 0, while an object deleted on its
 * own drops out of the lists that hold it. Leak tests read trackedBytes() before building anything
 * and again at the end; the update tests compare a journal written by the visited objects.
 */
#include "test_object.h"

#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/platform/kl_random.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string numbered(char prefix, int n)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%c%d", prefix, n);
    return text;
}

// Sets the shader creator before reading the counter, so that whatever its first call allocates is
// already in the baseline and not in a later difference.
std::int32_t trackedBytes()
{
    useTestShaderCreator();
    return klLLKMA::getHeapInfo()->currentBytes;
}

TEST(ObjectTree, ChildAddedTwiceIsListedTwiceAndCountedWithItsSubtree)
{
    klTestObject root;
    klTestObject* child = makeObject("child");
    child->addChild(makeObject("grandchild"));
    root.addChild(child);
    root.addChild(child);
    // Each of the two listings counts the child and its grandchild: 2 * (1 + 1) = 4.
    EXPECT_EQ(root.getNumberOfChildren(), 4);
    EXPECT_EQ(root.getChildByIndex(0), child);
    EXPECT_EQ(root.getChildByIndex(1), child);
    // Only the object's own list is indexed, so index 2 is past the end although the count above
    // is 4. A loop over children has to stop at the null, not at getNumberOfChildren().
    EXPECT_EQ(root.getChildByIndex(2), nullptr);
    EXPECT_EQ(root.getChildByIndex(-1), nullptr);
    EXPECT_EQ(child->getParent(), &root);
    EXPECT_EQ(child->getTripod()->getParent(), root.getTripod());
    EXPECT_EQ(root.areChildrenRenderable(), 1);
    EXPECT_EQ(root.areChildrenUpdatable(), 1);
    EXPECT_EQ(root._getNumberOfChildren(nullptr), 0);
}

TEST(ObjectTree, AddChildRefusesNullItselfAndAncestors)
{
    klTestObject root;
    klTestObject* child = makeObject("child");
    klTestObject* grandchild = makeObject("grandchild");
    root.addChild(child);
    child->addChild(grandchild);

    root.addChild(nullptr);
    root.addChild(&root);
    // This call and the next would close a loop in the tree, and a walk down the subtree would
    // then never end.
    grandchild->addChild(&root);
    grandchild->addChild(child);
    EXPECT_EQ(grandchild->getNumberOfChildren(), 0);
    EXPECT_EQ(root.getParent(), nullptr);
    EXPECT_EQ(child->getParent(), &root);
    // Not an ancestor: a sibling's subtree may list the grandchild too.
    klTestObject* other = makeObject("other");
    root.addChild(other);
    other->addChild(grandchild);
    EXPECT_EQ(root.getNumberOfChildren(), 4);
}

TEST(ObjectTree, SearchesFindByNameAndIdDepthFirst)
{
    klTestObject root;
    klTestObject* a = makeObject("a");
    klTestObject* deep = makeObject("same");
    klTestObject* b = makeObject("same");
    root.addChild(a);
    a->addChild(deep);
    root.addChild(b);

    // With 0 only the direct children are searched. With 1 the subtree of a is searched before b
    // is looked at, so the deeper object of the same name wins.
    EXPECT_EQ(root.getChild("same", 0), b);
    EXPECT_EQ(root.getChild("same", 1), deep);
    EXPECT_EQ(root.getChild("none", 1), nullptr);
    EXPECT_EQ(root.getChild(static_cast<const char*>(nullptr), 1), nullptr);
    EXPECT_EQ(root.getChild(deep->getObjectId(), 0), nullptr);
    EXPECT_EQ(root.getChild(deep->getObjectId(), 1), deep);
    EXPECT_EQ(root.isChildIn(deep, 0), 0);
    EXPECT_EQ(root.isChildIn(deep, 1), 1);
    EXPECT_EQ(root.isChildIn(nullptr, 1), 0);
}

TEST(ObjectTree, RemoveChildByPointerSearchesTheSubtreeAndClearsTheParent)
{
    klTestObject root;
    klTestObject* child = makeObject("child");
    klTestObject* grandchild = makeObject("grandchild");
    root.addChild(child);
    child->addChild(grandchild);

    // Called on root although child holds the listing: removal by pointer goes down the subtree
    // and clears both the parent and the tripod link. root still lists child, so its renderable
    // flag stays 1.
    root.removeChild(grandchild);
    EXPECT_EQ(child->getNumberOfChildren(), 0);
    EXPECT_EQ(grandchild->getParent(), nullptr);
    EXPECT_EQ(grandchild->getTripod()->getParent(), nullptr);
    EXPECT_EQ(root.areChildrenRenderable(), 1);
    root.removeChild(child);
    // Removal by pointer brings both flags down once the list is empty; removal by name or id, in
    // the next test, does not.
    EXPECT_EQ(root.areChildrenRenderable(), 0);
    EXPECT_EQ(root.areChildrenUpdatable(), 0);
    KL_TRACKED_DELETE(child);
    KL_TRACKED_DELETE(grandchild);
}

TEST(ObjectTree, RemoveChildByNameOrIdKeepsTheParentPointerWhileTheParentLives)
{
    klTestObject* child = makeObject("child");
    klTestObject* second = makeObject("second");
    {
        klTestObject root;
        root.addChild(child);
        root.addChild(second);
        root.removeChild("child");
        root.removeChild(second->getObjectId());
        EXPECT_EQ(root.getNumberOfChildren(), 0);
        // Removal by name or id only takes the listing out: the parent pointer still names root,
        // and the renderable flag stays 1 with no child left. Code that asks getParent() can
        // therefore get an object that no longer lists the child.
        EXPECT_EQ(child->getParent(), &root);
        EXPECT_EQ(second->getParent(), &root);
        EXPECT_EQ(root.areChildrenRenderable(), 1);
        root.removeChild(static_cast<const char*>(nullptr));
    }
    // The parent is gone: nothing names it any more.
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getTripod()->getParent(), nullptr);
    EXPECT_EQ(second->getParent(), nullptr);
    KL_TRACKED_DELETE(child);
    KL_TRACKED_DELETE(second);
}

TEST(ObjectTree, DeletedObjectLeavesEveryListThatHoldsIt)
{
    klTestObject first;
    klTestObject second;
    klTestObject* shared = makeObject("shared");
    first.addChild(shared);
    first.addChild(shared);
    second.addChild(shared);
    first.addChild(makeObject("after"));
    // The last addChild decides the parent, but it does not take the child out of first, which
    // still lists it twice.
    ASSERT_EQ(shared->getParent(), &second);

    KL_TRACKED_DELETE(shared);
    EXPECT_EQ(first.getNumberOfChildren(), 1);
    EXPECT_STREQ(first.getChildByIndex(0)->getName(), "after");
    EXPECT_EQ(second.getNumberOfChildren(), 0);
    EXPECT_EQ(second.areChildrenRenderable(), 0);
    EXPECT_EQ(first.areChildrenRenderable(), 1);
}

TEST(ObjectTree, ChildListedTwiceOrUnderTwoParentsIsDeletedOnce)
{
    const std::int32_t before = trackedBytes();
    {
        klTestObject first;
        klTestObject second;
        klTestObject* shared = makeObject("shared");
        shared->addChild(makeObject("below shared"));
        first.addChild(shared);
        first.addChild(shared);
        second.addChild(shared);
        // Listed again deeper down, under one of its own siblings.
        klTestObject* sibling = makeObject("sibling");
        first.addChild(sibling);
        // shared can now be reached from first by three routes, so a walk that deleted once per
        // listing would free it again.
        sibling->addChild(shared);
        first.destroyAllChildren();
        EXPECT_EQ(first.getNumberOfChildren(), 0);
        EXPECT_EQ(first.areChildrenRenderable(), 0);
        EXPECT_EQ(second.getNumberOfChildren(), 0);
    }
    EXPECT_EQ(trackedBytes(), before);
}

TEST(ObjectTree, ChildrenThatOutliveTheirParentNameNoParent)
{
    klTestObject* child = makeObject("child");
    klTestObject* grandchild = makeObject("grandchild");
    child->addChild(grandchild);
    auto* parent = KL_TRACKED_NEW(klTestObject);
    // With 0 the parent leaves its children alive when it goes. child keeps its default state, so
    // deleting it at the end takes grandchild along.
    parent->setChildrenDestructionState(0);
    parent->addChild(child);
    KL_TRACKED_DELETE(parent);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getTripod()->getParent(), nullptr);
    EXPECT_EQ(child->getNumberOfChildren(), 1);
    EXPECT_EQ(grandchild->getParent(), child);
    KL_TRACKED_DELETE(child);
}

// Children leave a parent in a scattered order, some by moving to another parent, some by
// name (which keeps their parent pointer): when the parent goes, exactly those still naming it
// name no parent, and the others keep theirs.
TEST(ObjectTree, ParentPointersFollowManyChildrenLeavingInAnyOrder)
{
    auto* first = KL_TRACKED_NEW(klTestObject);
    auto* second = KL_TRACKED_NEW(klTestObject);
    first->setChildrenDestructionState(0);
    second->setChildrenDestructionState(0);
    std::vector<klObject*> children;
    for (int i = 0; i < 40; ++i) {
        children.push_back(makeObject(numbered('k', i).c_str()));
        first->addChild(children.back());
    }
    // 7 and 40 share no factor, so (i * 7) % 40 runs through each index once in a scattered order.
    // The same formula picks who moves: 29 of the 40 do (i = 3 gives 21), 5 even ones leave by
    // name (i = 10 gives 30), and 6 odd ones stay listed under first (i = 5 gives 35).
    const auto moved = [](int i) { return (i * 7) % 40 < 29; };
    for (int step = 0; step < 40; ++step) {
        const int i = (step * 7) % 40;
        if (moved(i))
            second->addChild(children[static_cast<std::size_t>(i)]);
        else if (i % 2 == 0)
            first->removeChild(numbered('k', i).c_str());
    }
    // first still lists the moved children too, as addChild on second does not unlist them. Its
    // deletion may clear only the pointers that name first, or the moved children would lose
    // second.
    KL_TRACKED_DELETE(first);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        klObject* child = children[static_cast<std::size_t>(i)];
        EXPECT_EQ(child->getParent(), moved(i) ? second : nullptr);
        EXPECT_EQ(child->getTripod()->getParent(), moved(i) ? second->getTripod() : nullptr);
    }
    KL_TRACKED_DELETE(second);
    for (klObject* child : children) {
        EXPECT_EQ(child->getParent(), nullptr);
        KL_TRACKED_DELETE(child);
    }
}

TEST(ObjectTree, DestroyRunsOnceFromTheWalkAndAgainFromTheDestructor)
{
    klTestObject root;
    struct Watch : klTestObject {
        int* destroyed;
        explicit Watch(int* counter)
            : destroyed(counter)
        {
        }
        // Written through a pointer because the object is gone when the test reads the result. The
        // walk has made m_destroyCalls 1 by now; the 1 added stands for the base destructor's
        // call, which comes too late to be read here.
        ~Watch() override { *destroyed = m_destroyCalls + 1; }
    };
    int destroyCalls = 0;
    root.addChild(KL_TRACKED_NEW(Watch, &destroyCalls));
    root.destroyAllChildren();
    // Once from the walk; the destructor of the base class runs it once more after this.
    EXPECT_EQ(destroyCalls, 2);
}

TEST(ObjectTree, EraseChildrenListDeletesEachChildOnceWithoutUnregistering)
{
    klTestObject root;
    // Plain new, because eraseChildrenList deletes without telling the tracker, and a registered
    // child would stay on its books.
    auto* child = new klTestObject;
    root.addChild(child);
    root.addChild(child);
    const std::int32_t before = trackedBytes();
    root.eraseChildrenList();
    EXPECT_EQ(root.getNumberOfChildren(), 0);
    // The child's own blocks went back; the child itself was never registered.
    EXPECT_LT(trackedBytes(), before);
}

TEST(ObjectTree, CallbackMayDeleteTheObjectItVisits)
{
    klTestObject root;
    klTestObject* doomed = makeObject("doomed");
    doomed->addChild(makeObject("below"));
    root.addChild(doomed);
    root.addChild(makeObject("kept"));
    std::vector<std::string> visited;
    struct Context {
        std::vector<std::string>* visited;
    } context {&visited};
    root.walkThroughChildrenTree(
        [](klObject* object, void* user) {
            // The name is copied into a string before the object is deleted. The object below goes
            // with doomed and so is never visited.
            static_cast<Context*>(user)->visited->push_back(object->getName());
            if (std::string(object->getName()) == "doomed")
                KL_TRACKED_DELETE(object);
        },
        &context);
    EXPECT_EQ(visited, (std::vector<std::string> {"doomed", "kept"}));
    EXPECT_EQ(root.getNumberOfChildren(), 1);
}

// Random sequences of adding, removing, cloning and deleting: every object is deleted exactly
// once whatever lists hold it, and the tracker ends where it began.
TEST(ObjectTree, RandomSequencesEndWithNothingLeft)
{
    const std::int32_t before = trackedBytes();
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        klSRand(seed);
        std::vector<klObject*> live;
        for (int i = 0; i < 6; ++i)
            live.push_back(makeObject(numbered('o', i).c_str()));
        // Two picks may give the same object, so an object can be handed to its own addChild or
        // removeChild. live must not be empty here, or the remainder divides by zero; the loop
        // condition sees to that.
        const auto pick = [&live]() { return live[static_cast<std::size_t>(klRand()) % live.size()]; };
        const auto forget = [&live](klObject* gone) {
            live.erase(std::remove(live.begin(), live.end(), gone), live.end());
        };
        for (int step = 0; step < 300 && !live.empty(); ++step) {
            klObject* a = pick();
            klObject* b = pick();
            // Of the eight values 0 and 1 add, 2 to 5 do one thing each, and 6 and 7 reach the
            // default and delete, so the tree both grows and shrinks.
            switch (klRand() % 8) {
            case 0:
            case 1:
                a->addChild(b);
                break;
            case 2:
                a->removeChild(b);
                break;
            case 3:
                a->removeChild(b->getName());
                break;
            case 4: {
                auto* copy = static_cast<klObject*>(a->clone());
                copy->setName(numbered('c', step).c_str());
                live.push_back(copy);
                break;
            }
            case 5:
                a->setChildrenDestructionState(klRand() % 2);
                break;
            default: {
                // Whatever a's subtree owns goes with it: collect it first.
                std::vector<klObject*> owned;
                std::vector<klObject*> pending {a};
                while (!pending.empty()) {
                    klObject* o = pending.back();
                    pending.pop_back();
                    if (std::find(owned.begin(), owned.end(), o) != owned.end())
                        continue;
                    owned.push_back(o);
                    // Only state 1 passes the deletion on to the children; otherwise they survive
                    // and must stay in live. The inner loop ends at the first null child.
                    if (o->getChildrenDestructionState() == 1)
                        for (int c = 0; klObject* child = o->getChildByIndex(c); ++c)
                            pending.push_back(child);
                }
                KL_TRACKED_DELETE(a);
                for (klObject* o : owned)
                    forget(o);
                break;
            }
            }
            // After every step, a parent or child named by a living object must itself be living,
            // and the tripod link must follow the parent pointer. Whether the parent lists the
            // object is not checked, because removal by name leaves the pointer set.
            for (klObject* o : live) {
                klObject* parent = o->getParent();
                if (parent != nullptr) {
                    ASSERT_NE(std::find(live.begin(), live.end(), parent), live.end());
                }
                ASSERT_EQ(o->getTripod()->getParent(), parent != nullptr ? parent->getTripod() : nullptr);
                for (int c = 0; klObject* child = o->getChildByIndex(c); ++c)
                    ASSERT_NE(std::find(live.begin(), live.end(), child), live.end());
            }
        }
        // Tear the rest down: no object owns another any more, so each is deleted on its own.
        for (klObject* o : live)
            o->setChildrenDestructionState(0);
        for (klObject* o : live)
            KL_TRACKED_DELETE(o);
    }
    EXPECT_EQ(trackedBytes(), before);
}

} // namespace

namespace {

// Deletes another object the first time it is updated.
class klDeletingObject : public klTestObject {
public:
    void update() override
    {
        klTestObject::update();
        // The base update has written its journal entry by now. m_victim is cleared afterwards so
        // that another update does not delete a stale address. An ancestor can be the victim only
        // if its destruction state spares its children; otherwise that assignment would write to a
        // freed object.
        KL_TRACKED_DELETE(m_victim);
        m_victim = nullptr;
    }
    klObject* m_victim = nullptr;
};

TEST(ObjectTree, UpdateWalkSurvivesObjectsDeletedOnTheWay)
{
    std::vector<std::string> journal;
    klTestObject root;
    klTestObject* earlier = makeObject("earlier", &journal);
    auto* deleter = KL_TRACKED_NEW(klDeletingObject);
    deleter->setName("deleter");
    deleter->m_journal = &journal;
    klTestObject* later = makeObject("later", &journal);
    later->addChild(makeObject("below later", &journal));
    klTestObject* kept = makeObject("kept", &journal);
    root.addChild(earlier);
    root.addChild(deleter);
    root.addChild(later);
    root.addChild(kept);
    // A sibling deleted before the walk reaches it is skipped with its subtree.
    deleter->m_victim = later;
    root.updateAllChildren();
    EXPECT_EQ(journal, (std::vector<std::string> {"update earlier", "update deleter", "update kept"}));
    EXPECT_EQ(root.getNumberOfChildren(), 3);
    EXPECT_EQ(root.getChildByIndex(2), kept);

    // A sibling the walk has already passed goes just the same.
    journal.clear();
    deleter->m_victim = earlier;
    root.updateAllChildren();
    EXPECT_EQ(journal, (std::vector<std::string> {"update earlier", "update deleter", "update kept"}));
    EXPECT_EQ(root.getNumberOfChildren(), 2);
}

} // namespace

namespace {

// An update that deletes an object whose children are being walked ends the walks over it and
// those nested inside; the walks around them go on with the next listing.
TEST(ObjectTree, UpdateWalkSurvivesTheDeletionOfAnObjectItIsWalking)
{
    // S lists A and A2, A lists B and B2, B lists K and K2, and K deletes the victim during its
    // own update. With victim B the walk over B ends, so K2 is left out and A goes on with B2;
    // with A the walk resumes at A2; with S nothing follows K. S has no entry, as
    // updateAllChildren starts with its children.
    const struct {
        const char* victim;
        std::vector<std::string> updated;
    } cases[] = {
        {"B", {"update A", "update B", "update K", "update B2", "update A2"}},
        {"A", {"update A", "update B", "update K", "update A2"}},
        {"S", {"update A", "update B", "update K"}},
    };
    const std::int32_t before = trackedBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.victim);
        std::vector<std::string> journal;
        std::vector<klObject*> all;
        const auto make = [&](const char* name, klObject* parent) {
            klTestObject* object = makeObject(name, &journal);
            // The deletion must not spread: K sits below every victim and is still inside update()
            // when the victim goes.
            object->setChildrenDestructionState(0);
            if (parent != nullptr)
                parent->addChild(object);
            all.push_back(object);
            return object;
        };
        klTestObject* s = make("S", nullptr);
        klTestObject* a = make("A", s);
        klTestObject* b = make("B", a);
        auto* killer = KL_TRACKED_NEW(klDeletingObject);
        killer->setName("K");
        killer->m_journal = &journal;
        b->addChild(killer);
        make("K2", b);
        make("B2", a);
        make("A2", s);
        const std::string victim = c.victim;
        killer->m_victim = victim == "S" ? static_cast<klObject*>(s) : victim == "A" ? a : b;
        // The victim is already gone after the walk, so it leaves the list that the clean-up
        // deletes. K was never in that list, as it is not built by make, and is deleted
        // separately.
        all.erase(std::find(all.begin(), all.end(), killer->m_victim));

        s->updateAllChildren();
        EXPECT_EQ(journal, c.updated);
        KL_TRACKED_DELETE(killer);
        for (klObject* o : all)
            KL_TRACKED_DELETE(o);
    }
    EXPECT_EQ(trackedBytes(), before);
}

} // namespace
