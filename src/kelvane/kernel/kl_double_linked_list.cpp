#include <kelvane/kernel/kl_double_linked_list.h>

#include <new>

klDoubleLinkedList::klDoubleLinkedList()
    : m_head(nullptr)
    , m_tail(nullptr)
    , m_cursor(nullptr)
    , m_count(0)
    , m_nextNodeId(0)
    , m_maxNumberOfNodes(0)
    , m_useMaxNumberOfNode(0)
{
}

klDoubleLinkedList::~klDoubleLinkedList()
{
    eraseList();
}

int klDoubleLinkedList::addNode(void* data)
{
    if (m_useMaxNumberOfNode == 1 && m_count >= m_maxNumberOfNodes)
        return -1;
    auto* node = new (std::nothrow) klDoubleLinkedListNode {nullptr, nullptr, -1, 0, data};
    if (node == nullptr)
        return -1;
    node->id = m_nextNodeId++;
    if (m_head == nullptr) {
        node->previous = node;
        node->isHead = 1;
        m_head = node;
    } else {
        node->previous = m_tail;
        m_tail->next = node;
    }
    m_tail = node;
    ++m_count;
    return node->id;
}

// The cursor follows the rule of eraseIteratorNode whichever call removes its node.
void klDoubleLinkedList::unlink(klDoubleLinkedListNode* node)
{
    klDoubleLinkedListNode* next = node->next;
    if (node == m_tail)
        m_tail = node == m_head ? nullptr : node->previous;
    if (node == m_head) {
        m_head = next;
        if (next != nullptr) {
            next->previous = next;
            next->isHead = 1;
        }
        if (m_cursor == node)
            m_cursor = next;
    } else {
        node->previous->next = next;
        if (next != nullptr)
            next->previous = node->previous;
        if (m_cursor == node)
            m_cursor = node->previous;
    }
    --m_count;
    delete node;
}

void klDoubleLinkedList::delNode(int id)
{
    klDoubleLinkedListNode* node = findNode(id);
    if (node != nullptr)
        unlink(node);
}

klDoubleLinkedListNode* klDoubleLinkedList::findNode(int id) const
{
    for (klDoubleLinkedListNode* node = m_head; node != nullptr; node = node->next)
        if (node->id == id)
            return node;
    return nullptr;
}

void* klDoubleLinkedList::getNodeData(int id) const
{
    const klDoubleLinkedListNode* node = findNode(id);
    return node != nullptr ? node->data : nullptr;
}

void* klDoubleLinkedList::getLastNodeData() const
{
    return m_tail != nullptr ? m_tail->data : nullptr;
}

klDoubleLinkedListNode* klDoubleLinkedList::setIterator(int from)
{
    m_cursor = from == 1 ? m_tail : m_head;
    return m_cursor;
}

klDoubleLinkedListNode* klDoubleLinkedList::incIterator()
{
    if (m_cursor != nullptr)
        m_cursor = m_cursor->next;
    return m_cursor;
}

klDoubleLinkedListNode* klDoubleLinkedList::decIterator()
{
    if (m_cursor != nullptr)
        m_cursor = m_cursor->previous;
    return m_cursor;
}

int klDoubleLinkedList::getIteratorNodeId() const
{
    return m_cursor != nullptr ? m_cursor->id : 0;
}

void* klDoubleLinkedList::getIteratorData() const
{
    return m_cursor != nullptr ? m_cursor->data : nullptr;
}

klDoubleLinkedListNode* klDoubleLinkedList::eraseIteratorNode()
{
    if (m_cursor != nullptr)
        unlink(m_cursor);
    return m_cursor;
}

void klDoubleLinkedList::eraseList()
{
    klDoubleLinkedListNode* node = m_head;
    while (node != nullptr) {
        klDoubleLinkedListNode* next = node->next;
        delete node;
        node = next;
    }
    m_head = nullptr;
    m_tail = nullptr;
    m_cursor = nullptr;
    m_count = 0;
    m_nextNodeId = 0;
}
