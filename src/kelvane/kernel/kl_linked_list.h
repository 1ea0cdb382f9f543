#pragma once

#include <kelvane/kl_api.h>

#include <cstddef>
#include <iterator>

/// One node of a `klLinkedList`, a block of the tracked heap.
struct klLinkedListNode {
    klLinkedListNode* next;
    int id; ///< unique in the whole process, never reused; the first node ever made has id 1
    void* data; ///< not owned
};

/// A singly linked list of untyped pointers with a built-in cursor: the container that nearly
/// every class of the kernel uses. The list owns its nodes and never the data they point to. It
/// takes no lock: one owner, one thread at a time.
///
/// The cursor is always NULL or a node of this list. The walk that may remove nodes is
///
///     for (list.setIterator(0); list.getIterator() != NULL;) {
///         if (mustGo(list.getIteratorData())) list.eraseIteratorNode(); else list.incIterator();
///     }
///
/// which visits every node once. A walk that only reads uses `klListItems` below, which leaves
/// the cursor alone, so such walks nest.
class KL_API klLinkedList {
public:
    klLinkedList();
    /// Frees every node (never the data).
    ~klLinkedList();
    klLinkedList(const klLinkedList&) = delete;
    klLinkedList& operator=(const klLinkedList&) = delete;

    /// Appends `data` (NULL is allowed) and returns the new node's id. Returns -1, changing
    /// nothing, when the size limit is on and reached, or when no node could be allocated.
    int addNode(void* data);
    /// Removes the node with `id`, if any. When it is the cursor's node, the cursor moves on to
    /// the node that followed it, exactly as `eraseIteratorNode` would have done.
    void delNode(int id);
    /// Puts the cursor on the head and walks it to node `index` (0-based), which is removed with
    /// `eraseIteratorNode`, leaving the cursor on the node that followed. An index outside 0 to
    /// count-1 removes nothing and leaves the cursor NULL.
    void delNodeByIndex(int index);

    /// The node or its data; NULL when there is no such node (any negative index included).
    klLinkedListNode* getNode(int id) const;
    klLinkedListNode* getNodeByIndex(int index) const;
    void* getNodeData(int id) const;
    void* getNodeDataByIndex(int index) const;
    /// Replaces the data of node `index`; does nothing when there is no such node.
    void setNodeDataByIndex(int index, void* data);

    /// The last node or its data; NULL for an empty list.
    klLinkedListNode* getLastNode() const { return m_last; }
    void* getLastNodeData() const;
    int getSize() const { return m_count; }
    /// Recomputes the last node by walking from the head and returns it.
    klLinkedListNode* setLastNode();

    /// Puts the cursor on the head. `index` < 1 returns the head; `index` >= count returns the
    /// last node but leaves the cursor on the head; otherwise walks the cursor to node `index`
    /// and returns it.
    klLinkedListNode* setIterator(int index);
    /// The cursor's node; NULL once the cursor has run past the last node.
    klLinkedListNode* getIterator() const { return m_cursor; }
    /// Moves the cursor to the next node (when it is not NULL) and returns it.
    klLinkedListNode* incIterator();
    /// The id or data of the cursor's node; 0 or NULL when the cursor is NULL.
    int getIteratorNodeId() const;
    void* getIteratorData() const;
    /// Unlinks and frees the cursor's node, moves the cursor to the node that followed it and
    /// returns the cursor. With the cursor NULL nothing changes and NULL is returned.
    klLinkedListNode* eraseIteratorNode();

    /// Frees every node and the fast-access array and clears every field, the size limit and
    /// its switch included.
    void eraseList();
    /// Clears every field without freeing anything: only for a list whose nodes are already gone.
    void initList();
    /// Makes this list a copy of `source`'s data pointers in order, under new ids. Walks
    /// `source` with its own cursor, which ends NULL. A NULL `source` leaves this list empty;
    /// copying a list onto itself changes nothing.
    void copyList(klLinkedList* source);

    /// The size limit of `addNode` and its switch (on when `on` is 1).
    void setMaxNumberOfNode(int maxNumberOfNodes) { m_maxNumberOfNodes = maxNumberOfNodes; }
    void useMaxNumberOfNode(int on) { m_useMaxNumberOfNode = on; }

    /// Takes a snapshot of the nodes in list order for `getNodeDataByIndex_FAA`. Nodes added
    /// afterwards are not in it; removing any node discards the snapshot.
    void buildFastAccessArray();
    /// The data of entry `index` of the snapshot; NULL without a snapshot or when `index` is
    /// outside it.
    void* getNodeDataByIndex_FAA(int index) const;

private:
    template <class T> friend class klListItems;

    klLinkedListNode* nodeBefore(const klLinkedListNode* node) const;
    void unlink(klLinkedListNode* node, klLinkedListNode* before);
    void freeFastAccessArray();

    klLinkedListNode* m_head;
    klLinkedListNode* m_last;
    klLinkedListNode* m_cursor;
    klLinkedListNode** m_fastAccessArray;
    int m_count;
    int m_maxNumberOfNodes;
    int m_useMaxNumberOfNode;
    // The node before the cursor (NULL when the cursor is the head or the list is empty; the
    // last node once the cursor has run off the end), so that erasing at the cursor is O(1).
    klLinkedListNode* m_beforeCursor;
    int m_fastAccessCount;
};

/// The typed walk over a `klLinkedList` that holds `T*` data: `for (klCamera* camera :
/// klListItems<klCamera>(list))`. It follows the nodes' next pointers and leaves the list's cursor
/// alone, so walks nest and a walk may call code that walks the same list. Each node's successor
/// is read before its item is handed out, so the body may take the node of the item it was given
/// off the list (as an object's destructor does when it leaves its owner's list); it must change
/// the list in no other way, and a node appended while the walk is on the last node is not
/// visited. A walk that decides which nodes go uses the cursor and `eraseIteratorNode`. A NULL
/// list is walked as an empty one.
template <class T> class klListItems {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T**;
        using reference = T*;

        iterator() = default;
        explicit iterator(const klLinkedListNode* node)
            : m_data(node != nullptr ? node->data : nullptr)
            , m_node(node)
            , m_next(node != nullptr ? node->next : nullptr)
        {
        }
        T* operator*() const { return static_cast<T*>(m_data); }
        iterator& operator++()
        {
            *this = iterator(m_next);
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return m_node == other.m_node; }

    private:
        // Copied on arrival, so that nothing reads the node once its item has been handed out.
        void* m_data = nullptr;
        const klLinkedListNode* m_node = nullptr;
        const klLinkedListNode* m_next = nullptr;
    };

    explicit klListItems(const klLinkedList& list)
        : m_list(&list)
    {
    }
    explicit klListItems(const klLinkedList* list)
        : m_list(list)
    {
    }

    // The head is read when a walk begins, so a view kept aside walks the list as it is then.
    iterator begin() const { return iterator(m_list != nullptr ? m_list->m_head : nullptr); }
    iterator end() const { return iterator(); }

private:
    const klLinkedList* m_list;
};

/// The first item of `list` (walked as by `klListItems`) for which `matches(item)` holds, or NULL.
template <class T, class Predicate> T* klFindListItem(const klLinkedList* list, Predicate matches)
{
    for (T* item : klListItems<T>(list))
        if (matches(item))
            return item;
    return nullptr;
}
template <class T, class Predicate> T* klFindListItem(const klLinkedList& list, Predicate matches)
{
    return klFindListItem<T>(&list, matches);
}
