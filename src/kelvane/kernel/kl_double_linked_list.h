#pragma once

#include <kelvane/kl_api.h>

/// One node of a `klDoubleLinkedList`, made with `new`.
struct klDoubleLinkedListNode {
    klDoubleLinkedListNode* next;
    klDoubleLinkedListNode* previous; ///< the head's previous is the head itself
    int id; ///< -1 until linked
    int isHead; ///< 1 for the head only
    void* data; ///< not owned
};

/// A doubly linked list of untyped pointers with a cursor and ids of its own: the first node a
/// list makes has id 0, and `eraseList` starts the ids again. The list owns its nodes, never the
/// data. A backward walk stops after the node whose `isHead` is set, since `decIterator` on the
/// head stays there.
class KL_API klDoubleLinkedList {
public:
    klDoubleLinkedList();
    /// Deletes every node (never the data).
    ~klDoubleLinkedList();
    klDoubleLinkedList(const klDoubleLinkedList&) = delete;
    klDoubleLinkedList& operator=(const klDoubleLinkedList&) = delete;

    /// Appends `data` and returns the new node's id; -1, changing nothing, when the size limit is
    /// on and reached, or when no node could be made.
    int addNode(void* data);
    /// Unlinks and deletes the node with `id`, if any. When it is the cursor's node the cursor
    /// moves as `eraseIteratorNode` would move it.
    void delNode(int id);

    /// The node or its data; NULL when there is no node with `id`.
    klDoubleLinkedListNode* findNode(int id) const;
    void* getNodeData(int id) const;
    /// The tail or its data; NULL for an empty list.
    klDoubleLinkedListNode* getLastNode() const { return m_tail; }
    void* getLastNodeData() const;
    int getSize() const { return m_count; }

    /// Puts the cursor on the tail when `from` is 1, otherwise on the head; returns it.
    klDoubleLinkedListNode* setIterator(int from);
    klDoubleLinkedListNode* getIterator() const { return m_cursor; }
    /// Moves the cursor forward (NULL past the tail) or backward (staying on the head) when it
    /// is not NULL, and returns it.
    klDoubleLinkedListNode* incIterator();
    klDoubleLinkedListNode* decIterator();
    /// The id or data of the cursor's node; 0 or NULL when the cursor is NULL.
    int getIteratorNodeId() const;
    void* getIteratorData() const;
    /// Deletes the cursor's node. The cursor moves to the new head when the head was erased,
    /// otherwise to the previous node. Returns the cursor: NULL when the list became empty or
    /// the cursor was NULL.
    klDoubleLinkedListNode* eraseIteratorNode();

    /// Deletes every node and starts the ids at 0 again; the size limit and its switch stay.
    void eraseList();

    /// The size limit of `addNode` and its switch (on when `on` is 1).
    void setMaxNumberOfNode(int maxNumberOfNodes) { m_maxNumberOfNodes = maxNumberOfNodes; }
    void useMaxNumberOfNode(int on) { m_useMaxNumberOfNode = on; }

private:
    void unlink(klDoubleLinkedListNode* node);

    klDoubleLinkedListNode* m_head;
    klDoubleLinkedListNode* m_tail;
    klDoubleLinkedListNode* m_cursor;
    int m_count;
    int m_nextNodeId;
    int m_maxNumberOfNodes;
    int m_useMaxNumberOfNode;
};
