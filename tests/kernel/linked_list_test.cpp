/*
 * Tests klLinkedList: ids, size limit, the built-in cursor, removal by id, index or cursor, the
 * fast access array, copying, and typed walks with klListItems. The list owns its nodes but not
 * the data they point to, so the tests can store plain numbers as pointers. Much of the checking
 * concerns where the cursor and the last node end up after a removal. The final test runs random
 * operations on a list and a vector model side by side and compares them after each step.
 */
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_llkma.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// The numbers are only compared or cast back, never dereferenced.
void* item(std::uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

// A list of `count` nodes whose data are item(1), item(2), ...
void fill(klLinkedList& list, int count)
{
    for (int i = 1; i <= count; ++i)
        list.addNode(item(static_cast<std::uintptr_t>(i)));
}

// Reads through klListItems, which has its own position, so a test can call this without moving
// the list's cursor.
std::vector<void*> contents(const klLinkedList& list)
{
    std::vector<void*> data;
    for (void* p : klListItems<void>(list))
        data.push_back(p);
    return data;
}

std::vector<void*> items(std::initializer_list<std::uintptr_t> numbers)
{
    std::vector<void*> data;
    for (std::uintptr_t n : numbers)
        data.push_back(item(n));
    return data;
}

} // namespace

TEST(LinkedList, IdsComeFromOneCounterForAllLists)
{
    klLinkedList first;
    klLinkedList second;
    std::vector<int> ids;
    // The adds alternate, so even places in ids belong to the first list and odd ones to the
    // second. The numbers still rise by one, which holds only while no other thread adds nodes.
    for (int i = 0; i < 4; ++i) {
        ids.push_back(first.addNode(item(1)));
        ids.push_back(second.addNode(item(2)));
    }
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], ids[i - 1] + 1);
    EXPECT_GE(ids.front(), 1);

    // Ids are never handed out again, not even after the nodes are gone.
    first.eraseList();
    // eraseList does not restart the numbering, unlike in klDoubleLinkedList, where it begins at 0
    // again.
    EXPECT_EQ(first.addNode(item(3)), ids.back() + 1);
    EXPECT_EQ(second.getNode(ids[1])->id, ids[1]);
    EXPECT_EQ(first.getNode(ids[1]), nullptr);
}

TEST(LinkedListThreaded, ListsOnSeveralThreadsNeverShareAnId)
{
    constexpr int threads = 4;
    constexpr int nodesEach = 5000;
    // Each worker appends to its own inner vector, and the outer one keeps its size while they
    // run, so the threads share only the id counter.
    std::vector<std::vector<int>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&ids, t] {
            klLinkedList list; // one list per thread: lists themselves take no lock
            for (int i = 0; i < nodesEach; ++i)
                ids[static_cast<std::size_t>(t)].push_back(list.addNode(item(1)));
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    std::set<int> all;
    for (const std::vector<int>& mine : ids) {
        // Ids within one list rise but may have gaps, since other threads take numbers in between.
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
        all.insert(mine.begin(), mine.end());
    }
    // The set drops duplicates, so 20,000 elements mean that no id was given out twice.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(threads * nodesEach));
    EXPECT_GT(*all.begin(), 0);
}

TEST(LinkedList, SizeLimitRefusesAndEraseListClearsIt)
{
    klLinkedList list;
    list.setMaxNumberOfNode(2);
    // The limit has two parts, a number and a switch. Switching it off further down lets a third
    // node in, with the number still at 2.
    list.useMaxNumberOfNode(1);
    EXPECT_GT(list.addNode(item(1)), 0);
    EXPECT_GT(list.addNode(item(2)), 0);
    EXPECT_EQ(list.addNode(item(3)), -1);
    EXPECT_EQ(contents(list), items({1, 2}));
    EXPECT_EQ(list.getLastNodeData(), item(2));

    list.useMaxNumberOfNode(0);
    EXPECT_GT(list.addNode(item(3)), 0);
    list.useMaxNumberOfNode(1);
    list.eraseList();
    // Three nodes fit although the limit of 2 was on before eraseList, so erasing also lifts the
    // limit. In klDoubleLinkedList it stays in force.
    fill(list, 3);
    EXPECT_EQ(list.getSize(), 3);
}

TEST(LinkedList, SetIteratorReturnsAndPlacesTheCursor)
{
    klLinkedList list;
    fill(list, 3);
    // Past the end, the returned node and the cursor differ: for index 3 the call returns the last
    // node, item 3, but leaves the cursor on the head, item 1. A negative index gives the head for
    // both.
    const struct {
        int index;
        std::uintptr_t returned;
        std::uintptr_t cursor;
    } cases[] = {{-4, 1, 1}, {0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {3, 3, 1}, {5, 3, 1}};
    for (const auto& [index, returned, cursor] : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(list.setIterator(index)->data, item(returned));
        EXPECT_EQ(list.getIteratorData(), item(cursor));
    }

    klLinkedList empty;
    EXPECT_EQ(empty.setIterator(0), nullptr);
    EXPECT_EQ(empty.setIterator(2), nullptr);
    EXPECT_EQ(empty.getIterator(), nullptr);
    EXPECT_EQ(empty.getIteratorData(), nullptr);
    // Ids start at 1 or above, so 0 can only mean that there is no cursor.
    EXPECT_EQ(empty.getIteratorNodeId(), 0);
    EXPECT_EQ(empty.incIterator(), nullptr);
    EXPECT_EQ(empty.eraseIteratorNode(), nullptr);
}

TEST(LinkedList, WalkVisitsEveryNodeOnceWhileErasing)
{
    const struct {
        const char* name;
        bool (*erase)(std::uintptr_t);
        std::vector<void*> left;
    } cases[] = {
        {"odd ones", [](std::uintptr_t n) { return n % 2 == 1; }, items({2, 4})},
        {"the last", [](std::uintptr_t n) { return n == 5; }, items({1, 2, 3, 4})},
        {"the first two", [](std::uintptr_t n) { return n < 3; }, items({3, 4, 5})},
        {"all", [](std::uintptr_t) { return true; }, {}},
    };
    for (const auto& [name, erase, left] : cases) {
        SCOPED_TRACE(name);
        klLinkedList list;
        fill(list, 5);
        std::vector<void*> visited;
        // The loop header does not advance, because eraseIteratorNode already moves the cursor to
        // the follower; a further step would skip a node. With the odd ones erased, removing 1
        // puts the cursor on 2, and incIterator then takes it to 3.
        for (list.setIterator(0); list.getIterator() != nullptr;) {
            void* data = list.getIteratorData();
            visited.push_back(data);
            if (erase(reinterpret_cast<std::uintptr_t>(data)))
                list.eraseIteratorNode();
            else
                list.incIterator();
        }
        EXPECT_EQ(visited, items({1, 2, 3, 4, 5}));
        EXPECT_EQ(contents(list), left);
        EXPECT_EQ(list.getSize(), static_cast<int>(left.size()));
        // When the tail is erased, the last node must fall back to its predecessor, or to none in
        // an empty list; otherwise the append below would hang on a freed node.
        EXPECT_EQ(list.getLastNodeData(), left.empty() ? nullptr : left.back());
        EXPECT_EQ(list.getLastNode(), list.setLastNode());
        // The list stays usable: an append lands after the true last node.
        list.addNode(item(9));
        EXPECT_EQ(contents(list).back(), item(9));
        EXPECT_EQ(list.getSize(), static_cast<int>(left.size()) + 1);
    }
}

TEST(LinkedList, DelNodeMovesTheCursorOffTheRemovedNode)
{
    klLinkedList list;
    fill(list, 4);
    // Ids come from a shared counter, so they are read from the nodes, and before any removal
    // shifts the indices.
    const int secondId = list.getNodeByIndex(1)->id;
    const int thirdId = list.getNodeByIndex(2)->id;
    const int lastId = list.getNodeByIndex(3)->id;

    // The cursor is on item 3, so removing that node moves it on to item 4.
    list.setIterator(2);
    list.delNode(thirdId);
    EXPECT_EQ(list.getIteratorData(), item(4));
    // Removing the node before the cursor must keep erasing at the cursor sound.
    list.delNode(secondId);
    // Items 1 and 4 are left, with the cursor on 4. Erasing it must unlink it from item 1, not
    // from the removed item 2, and null comes back because nothing follows.
    EXPECT_EQ(list.eraseIteratorNode(), nullptr);
    EXPECT_EQ(contents(list), items({1}));
    EXPECT_EQ(list.getLastNodeData(), item(1));

    list.eraseList();
    fill(list, 2);
    list.setIterator(1);
    list.delNode(list.getNodeByIndex(1)->id);
    // The removed node was the last, so the cursor has no follower and becomes null.
    EXPECT_EQ(list.getIterator(), nullptr);
    EXPECT_EQ(list.getLastNodeData(), item(1));
    list.delNode(lastId); // gone already: nothing happens
    EXPECT_EQ(list.getSize(), 1);
}

TEST(LinkedList, DelNodeByIndex)
{
    klLinkedList list;
    fill(list, 4);
    list.delNodeByIndex(1);
    EXPECT_EQ(contents(list), items({1, 3, 4}));
    // The cursor goes to the follower of the removed node, wherever it was before.
    EXPECT_EQ(list.getIteratorData(), item(3));
    list.delNodeByIndex(2);
    EXPECT_EQ(contents(list), items({1, 3}));
    EXPECT_EQ(list.getIterator(), nullptr);
    EXPECT_EQ(list.getLastNodeData(), item(3));

    for (int outside : {-1, 2, 7}) {
        SCOPED_TRACE(outside);
        list.setIterator(0);
        list.delNodeByIndex(outside);
        EXPECT_EQ(contents(list), items({1, 3}));
        // An index outside the list removes nothing, yet the cursor just placed on the head is
        // lost. A caller in the middle of a walk has to place it again.
        EXPECT_EQ(list.getIterator(), nullptr);
    }
}

TEST(LinkedList, LookupsByIdAndIndex)
{
    klLinkedList list;
    fill(list, 3);
    const int id = list.getNodeByIndex(1)->id;
    EXPECT_EQ(list.getNodeData(id), item(2));
    EXPECT_EQ(list.getNode(id), list.getNodeByIndex(1));
    EXPECT_EQ(list.getNodeData(-1), nullptr);
    EXPECT_EQ(list.getNodeDataByIndex(2), item(3));
    EXPECT_EQ(list.getNodeDataByIndex(3), nullptr);
    EXPECT_EQ(list.getNodeDataByIndex(-1), nullptr);
    EXPECT_EQ(list.getNodeByIndex(-1), nullptr);

    list.setNodeDataByIndex(2, item(7));
    list.setNodeDataByIndex(3, item(8));
    // Writing outside the list is ignored, so the contents below show only the change at index 2.
    list.setNodeDataByIndex(-1, item(8));
    EXPECT_EQ(contents(list), items({1, 2, 7}));

    list.setIterator(1);
    EXPECT_EQ(list.getIteratorNodeId(), id);
}

TEST(LinkedList, FastAccessArrayIsASnapshot)
{
    klLinkedList list;
    // Without a built array the lookup gives null; it does not fall back to walking the list.
    EXPECT_EQ(list.getNodeDataByIndex_FAA(0), nullptr);
    list.buildFastAccessArray();
    EXPECT_EQ(list.getNodeDataByIndex_FAA(0), nullptr);

    fill(list, 3);
    list.buildFastAccessArray();
    EXPECT_EQ(list.getNodeDataByIndex_FAA(0), item(1));
    EXPECT_EQ(list.getNodeDataByIndex_FAA(2), item(3));
    EXPECT_EQ(list.getNodeDataByIndex_FAA(-1), nullptr);
    EXPECT_EQ(list.getNodeDataByIndex_FAA(3), nullptr);

    // Appended nodes are outside the snapshot until it is rebuilt.
    list.addNode(item(4));
    EXPECT_EQ(list.getNodeDataByIndex_FAA(3), nullptr);
    list.buildFastAccessArray();
    EXPECT_EQ(list.getNodeDataByIndex_FAA(3), item(4));

    // A removal would leave the snapshot naming a freed node, so it is dropped.
    list.delNodeByIndex(0);
    EXPECT_EQ(list.getNodeDataByIndex_FAA(0), nullptr);
    list.buildFastAccessArray();
    // After the rebuild, the indices follow the shortened list: item 2 has moved from 1 to 0.
    EXPECT_EQ(list.getNodeDataByIndex_FAA(0), item(2));
    EXPECT_EQ(list.getNodeDataByIndex_FAA(2), item(4));
}

TEST(LinkedList, CopyListCopiesDataUnderNewIds)
{
    klLinkedList source;
    fill(source, 3);
    klLinkedList copy;
    copy.addNode(item(9));
    copy.setMaxNumberOfNode(1);
    // The limit of 1 is already used up, yet copyList replaces the old node and takes all three
    // from the source.
    copy.useMaxNumberOfNode(1);
    copy.copyList(&source);
    EXPECT_EQ(contents(copy), items({1, 2, 3}));
    EXPECT_EQ(source.getIterator(), nullptr);
    EXPECT_EQ(copy.getLastNodeData(), item(3));
    std::set<int> ids;
    for (int i = 0; i < 3; ++i) {
        ids.insert(source.getNodeByIndex(i)->id);
        ids.insert(copy.getNodeByIndex(i)->id);
    }
    // Three ids from each list with none shared: the copy has nodes of its own and shares only the
    // data pointers.
    EXPECT_EQ(ids.size(), 6u);

    // Copying a list onto itself must be caught before the old contents are erased, or there would
    // be nothing left to copy.
    copy.copyList(&copy);
    EXPECT_EQ(contents(copy), items({1, 2, 3}));
    // A null source counts as an empty one: the old nodes go and none are added.
    copy.copyList(nullptr);
    EXPECT_EQ(copy.getSize(), 0);
    EXPECT_EQ(copy.getLastNode(), nullptr);
}

TEST(LinkedList, TypedWalksNestAndLeaveTheCursorAlone)
{
    int values[] = {10, 20, 30};
    klLinkedList list;
    for (int& value : values)
        list.addNode(&value);
    list.setIterator(1);

    int pairs = 0;
    for (int* outer : klListItems<int>(list))
        for (int* inner : klListItems<int>(&list))
            pairs += *outer < *inner ? 1 : 0;
    // The pairs are 10 with 20, 10 with 30, and 20 with 30. If the two walks shared a position,
    // the inner one would end the outer early and the count would be lower.
    EXPECT_EQ(pairs, 3);
    EXPECT_EQ(list.getIteratorData(), &values[1]);

    EXPECT_EQ(klFindListItem<int>(list, [](const int* v) { return *v > 15; }), &values[1]);
    EXPECT_EQ(klFindListItem<int>(list, [](const int* v) { return *v > 99; }), nullptr);
    const klLinkedList* none = nullptr;
    // A null list pointer gives an empty range, so callers can walk it without a check.
    EXPECT_EQ(klListItems<int>(none).begin(), klListItems<int>(none).end());

    // A view kept aside sees the list as it is when its walk begins.
    const klListItems<int> view(list);
    list.delNodeByIndex(0);
    int later[] = {40};
    list.addNode(&later[0]);
    std::vector<int> seen;
    for (const int* value : view)
        seen.push_back(*value);
    EXPECT_EQ(seen, (std::vector<int> {20, 30, 40}));
}

TEST(LinkedList, TypedWalkLetsTheBodyTakeItsOwnNodeOff)
{
    // Members that leave their owner's list as they are destroyed, destroyed during a walk of
    // that list. The sanitizers catch a walk that reads a node once it is gone.
    struct Member {
        klLinkedList* owner;
        int id;
        bool destroyed;
        void destroy()
        {
            owner->delNode(id);
            destroyed = true;
        }
    };
    klLinkedList owner;
    // Sized up front, because the nodes keep the addresses of the members and a growing vector
    // would move them.
    std::vector<Member> members(5);
    // addNode runs while the new value is being built, but the address it stores is that of the
    // element assigned to, so the node points at the finished member.
    for (Member& member : members)
        member = {&owner, owner.addNode(&member), false};
    // The cursor starts on the fourth member. Destroying that one moves it to the fifth, and
    // destroying the fifth leaves it null.
    owner.setIterator(3);

    std::vector<Member*> visited;
    for (Member* member : klListItems<Member>(owner)) {
        visited.push_back(member);
        // The third member stays, so the walk passes both removed and kept nodes. destroy frees
        // the node being visited, so the walk must already know the next one.
        if (member != &members[2])
            member->destroy();
    }
    EXPECT_EQ(visited.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(visited[i], &members[i]);
    EXPECT_EQ(owner.getSize(), 1);
    EXPECT_EQ(owner.getLastNodeData(), &members[2]);
    // The cursor stood on a destroyed member's node and moved on as `delNode` moves it.
    EXPECT_EQ(owner.getIterator(), nullptr);
}

TEST(LinkedList, NodesAndSnapshotLiveOnTheTrackedHeap)
{
    // Compared with a starting value, as other objects may hold tracked memory at the same time.
    const auto liveBytes = [] { return klLLKMA::getHeapInfo()->currentBytes; };
    const int before = liveBytes();
    {
        klLinkedList list;
        fill(list, 3);
        // Exact equality: a node costs its own size, and the list allocates nothing else for it.
        EXPECT_EQ(liveBytes() - before, static_cast<int>(3 * sizeof(klLinkedListNode)));
        list.buildFastAccessArray();
        // The snapshot adds one pointer per node.
        EXPECT_EQ(liveBytes() - before, static_cast<int>(3 * sizeof(klLinkedListNode) + 3 * sizeof(void*)));
        list.setIterator(1);
        list.eraseIteratorNode();
        // Only two nodes are counted, so erasing at the cursor released the snapshot as well.
        EXPECT_EQ(liveBytes() - before, static_cast<int>(2 * sizeof(klLinkedListNode)));
    }
    EXPECT_EQ(liveBytes(), before);
}

// Random operations on the list and on a plain model of it, compared after every step.
TEST(LinkedList, MatchesAVectorModelUnderRandomOperations)
{
    struct Entry {
        int id;
        void* data;
    };
    std::vector<Entry> model;
    std::size_t cursor = 0; // an index into the model; model.size() when the cursor is NULL
    // The fixed seed repeats the same steps in each run, so the step number in a failure message
    // is enough to find it again.
    std::mt19937 random(20240611);
    klLinkedList list;
    // Each stored value is new, so a node that is misplaced or holds old data shows up in the
    // comparison.
    std::uintptr_t nextData = 1;

    const auto eraseAt = [&](std::size_t at) {
        // A cursor on the erased node moves to its follower, which takes the same index.
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        // A cursor behind the erased place drops by one to stay on its node. A null cursor does
        // the same: with 4 entries it is 4, and after the erase both it and the size are 3.
        if (cursor > at)
            --cursor;
    };

    for (int step = 0; step < 20000; ++step) {
        const int operation = static_cast<int>(random() % 8);
        const int size = static_cast<int>(model.size());
        // Runs from -1 to size + 1, so each operation that takes an index also gets values just
        // outside both ends.
        const int index = static_cast<int>(random() % (size + 3)) - 1;
        switch (operation) {
        case 0:
        case 1: {
            void* data = item(nextData++);
            const int id = list.addNode(data);
            ASSERT_GT(id, 0);
            // Noted before the append, because the model marks null by its size. With 3 entries
            // and a cursor of 3, the new entry would take index 3 and the cursor would seem to
            // point at it; moving it to 4 keeps it null.
            const bool cursorWasNull = cursor == model.size();
            model.push_back({id, data});
            if (cursorWasNull)
                cursor = model.size();
            break;
        }
        case 2: {
            // Ids are above 0, so -5 matches no node and the removal must do nothing.
            const int id = index >= 0 && index < size ? model[static_cast<std::size_t>(index)].id : -5;
            list.delNode(id);
            if (index >= 0 && index < size)
                eraseAt(static_cast<std::size_t>(index));
            break;
        }
        case 3: {
            klLinkedListNode* returned = list.setIterator(index);
            // The cursor goes to the head unless the index is in range, even when the last node is
            // returned. In an empty list 0 equals the size and so means null.
            cursor = 0;
            if (size == 0)
                ASSERT_EQ(returned, nullptr);
            else if (index < 1)
                ASSERT_EQ(returned->id, model.front().id);
            else if (index >= size)
                ASSERT_EQ(returned->id, model.back().id);
            else {
                ASSERT_EQ(returned->id, model[static_cast<std::size_t>(index)].id);
                cursor = static_cast<std::size_t>(index);
            }
            break;
        }
        case 4:
            list.incIterator();
            // Stepping a null cursor leaves it null, so the model must not count past its size.
            if (cursor < model.size())
                ++cursor;
            break;
        case 5:
            list.eraseIteratorNode();
            if (cursor < model.size())
                eraseAt(cursor);
            break;
        case 6:
            list.delNodeByIndex(index);
            if (index >= 0 && index < size) {
                model.erase(model.begin() + index);
                // The follower takes over the removed index. If the last node went, index equals
                // the new size, which is null in the model.
                cursor = static_cast<std::size_t>(index);
            } else
                cursor = model.size();
            break;
        case 7:
            // Case 7 comes up in one step of eight, so the list is emptied about once in 400 steps
            // and has time to grow in between.
            if (random() % 50 == 0) {
                list.eraseList();
                model.clear();
                cursor = 0;
            } else if (index >= 0 && index < size) {
                void* data = item(nextData++);
                list.setNodeDataByIndex(index, data);
                model[static_cast<std::size_t>(index)].data = data;
            }
            break;
        }

        ASSERT_EQ(list.getSize(), static_cast<int>(model.size())) << "step " << step;
        std::size_t at = 0;
        // Follows the next links directly, because a walk with the cursor would disturb the state
        // under test.
        for (klLinkedListNode* node = list.getNodeByIndex(0); node != nullptr; node = node->next, ++at) {
            ASSERT_LT(at, model.size());
            ASSERT_EQ(node->id, model[at].id);
            ASSERT_EQ(node->data, model[at].data);
        }
        // The check inside the loop catches a list that is too long, this one a list that ends
        // early.
        ASSERT_EQ(at, model.size());
        ASSERT_EQ(list.getLastNodeData(), model.empty() ? nullptr : model.back().data) << "step " << step;
        ASSERT_EQ(list.getIteratorNodeId(), cursor < model.size() ? model[cursor].id : 0) << "step " << step;
    }
}
