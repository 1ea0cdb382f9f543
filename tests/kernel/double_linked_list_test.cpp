/*
 * Exercises klDoubleLinkedList: ids, the size limit, removal by id, and the cursor that walks and
 * erases. Most checks end in checkedContents, which walks the list, verifies its links and returns
 * the data for comparison with items. That walk uses the list's own cursor, so a test that still
 * needs the cursor must place it again afterwards.
 */
#include <kelvane/kernel/kl_double_linked_list.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Small numbers stand in for pointers. They are only compared, never dereferenced.
void* item(std::uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

std::vector<void*> items(std::initializer_list<std::uintptr_t> numbers)
{
    std::vector<void*> data;
    for (std::uintptr_t n : numbers)
        data.push_back(item(n));
    return data;
}

// On a fresh list ids start at 0, so item(n) gets id n - 1; the removal cases below depend on
// this.
void fill(klDoubleLinkedList& list, int count)
{
    for (int i = 1; i <= count; ++i)
        list.addNode(item(static_cast<std::uintptr_t>(i)));
}

// The data walked forward with the cursor, after checking the links both ways: the head points
// back at itself and is the only node marked as head, every other node points back at the one
// before it, and the tail is the last node.
std::vector<void*> checkedContents(klDoubleLinkedList& list)
{
    std::vector<void*> data;
    klDoubleLinkedListNode* before = nullptr;
    // The walk ends when incIterator steps off the tail, which leaves the cursor null.
    for (klDoubleLinkedListNode* node = list.setIterator(0); node != nullptr; node = list.incIterator()) {
        EXPECT_EQ(node->isHead, before == nullptr ? 1 : 0);
        EXPECT_EQ(node->previous, before == nullptr ? node : before);
        data.push_back(node->data);
        before = node;
    }
    EXPECT_EQ(list.getLastNode(), before);
    EXPECT_EQ(list.getSize(), static_cast<int>(data.size()));
    return data;
}

} // namespace

TEST(DoubleLinkedList, IdsArePerListAndStartAgainAfterEraseList)
{
    klDoubleLinkedList first;
    klDoubleLinkedList second;
    EXPECT_EQ(first.addNode(item(1)), 0);
    EXPECT_EQ(first.addNode(item(2)), 1);
    EXPECT_EQ(second.addNode(item(3)), 0);
    // Removal does not give the id back: the next node gets 2, and 1 finds nothing.
    first.delNode(1);
    EXPECT_EQ(first.addNode(item(4)), 2);
    EXPECT_EQ(first.getNodeData(2), item(4));
    EXPECT_EQ(first.findNode(1), nullptr);
    EXPECT_EQ(first.getNodeData(1), nullptr);

    first.setMaxNumberOfNode(1);
    first.useMaxNumberOfNode(1);
    first.eraseList();
    EXPECT_EQ(first.getSize(), 0);
    EXPECT_EQ(first.getLastNode(), nullptr);
    EXPECT_EQ(first.getLastNodeData(), nullptr);
    EXPECT_EQ(first.getIterator(), nullptr);
    EXPECT_EQ(first.addNode(item(5)), 0);
    // The limit survives eraseList.
    EXPECT_EQ(first.addNode(item(6)), -1);
    EXPECT_EQ(checkedContents(first), items({5}));
}

TEST(DoubleLinkedList, DelNodeKeepsHeadAndTailLinked)
{
    // With four nodes the ids are 0 to 3, so removing id 2 takes out item 3 and leaves 1, 2 and 4.
    const struct {
        const char* name;
        int id;
        std::vector<void*> left;
    } cases[] = {
        {"head", 0, items({2, 3, 4})},
        {"middle", 2, items({1, 2, 4})},
        {"tail", 3, items({1, 2, 3})},
        {"no such id", 9, items({1, 2, 3, 4})},
    };
    for (const auto& [name, id, left] : cases) {
        SCOPED_TRACE(name);
        klDoubleLinkedList list;
        fill(list, 4);
        list.delNode(id);
        EXPECT_EQ(checkedContents(list), left);
        EXPECT_EQ(list.getLastNodeData(), left.back());
    }

    klDoubleLinkedList single;
    fill(single, 1);
    single.delNode(0);
    EXPECT_TRUE(checkedContents(single).empty());
    EXPECT_EQ(single.getLastNode(), nullptr);
}

TEST(DoubleLinkedList, WalksBothWays)
{
    klDoubleLinkedList list;
    fill(list, 3);
    std::vector<void*> backward;
    // Argument 1 places the cursor on the tail. decIterator stays on the head instead of returning
    // null, so the loop has to stop on isHead or it would never end.
    for (klDoubleLinkedListNode* node = list.setIterator(1); node != nullptr; node = list.decIterator()) {
        backward.push_back(list.getIteratorData());
        if (node->isHead)
            break;
    }
    EXPECT_EQ(backward, items({3, 2, 1}));
    EXPECT_EQ(list.decIterator()->data, item(1)); // the head stays the head
    EXPECT_EQ(list.getIteratorNodeId(), 0);
    EXPECT_EQ(list.setIterator(0)->data, item(1));
    // 7 is neither 0 nor 1 and places the cursor on the head, as 0 does.
    EXPECT_EQ(list.setIterator(7)->data, item(1));
    list.setIterator(1);
    EXPECT_EQ(list.incIterator(), nullptr);
    EXPECT_EQ(list.incIterator(), nullptr);
    // Once the cursor is null, stepping back does not return to the tail; setIterator has to place
    // it again.
    EXPECT_EQ(list.decIterator(), nullptr);
    EXPECT_EQ(list.getIteratorData(), nullptr);
    // Here 0 means no cursor, yet it is also the id of the first node, as a few lines above. Only
    // the cursor itself tells the two apart.
    EXPECT_EQ(list.getIteratorNodeId(), 0);
    EXPECT_EQ(list.eraseIteratorNode(), nullptr);
    EXPECT_EQ(list.getSize(), 3);
}

TEST(DoubleLinkedList, ErasingAtTheCursorMovesItBackOrToTheNewHead)
{
    klDoubleLinkedList list;
    fill(list, 4);
    // After two steps the cursor is on item 3. Erasing moves it to 2, then to 1; item 1 is the
    // head, so the last erase moves it forward to 4.
    list.setIterator(0);
    list.incIterator();
    list.incIterator();
    EXPECT_EQ(list.eraseIteratorNode()->data, item(2)); // the middle: back to the previous node
    EXPECT_EQ(list.eraseIteratorNode()->data, item(1));
    EXPECT_EQ(list.eraseIteratorNode()->data, item(4)); // the head: on to the new head
    EXPECT_EQ(checkedContents(list), items({4}));
    list.setIterator(1);
    // The node is head and tail at once, so there is none to move to.
    EXPECT_EQ(list.eraseIteratorNode(), nullptr);
    EXPECT_TRUE(checkedContents(list).empty());

    // delNode of the cursor's node moves the cursor the same way.
    fill(list, 3);
    list.setIterator(1);
    // The list was emptied node by node and not with eraseList, so the id is read from the cursor
    // instead of being assumed to start at 0.
    list.delNode(list.getIteratorNodeId());
    EXPECT_EQ(list.getIteratorData(), item(2));
    list.setIterator(0);
    list.delNode(list.getIteratorNodeId());
    EXPECT_EQ(list.getIteratorData(), item(2));
    EXPECT_EQ(checkedContents(list), items({2}));
}
