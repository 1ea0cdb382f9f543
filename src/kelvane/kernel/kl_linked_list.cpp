#include <kelvane/kernel/kl_linked_list.h>

#include <kelvane/kernel/kl_llkma.h>

#include <atomic>

namespace {

// One counter for every list of the process, so that an id names at most one node anywhere.
std::atomic<int> g_lastNodeId {0};

int takeNodeId()
{
    return g_lastNodeId.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

klLinkedList::klLinkedList()
{
    initList();
}

klLinkedList::~klLinkedList()
{
    eraseList();
}

void klLinkedList::initList()
{
    m_head = nullptr;
    m_last = nullptr;
    m_cursor = nullptr;
    m_fastAccessArray = nullptr;
    m_count = 0;
    m_maxNumberOfNodes = 0;
    m_useMaxNumberOfNode = 0;
    m_beforeCursor = nullptr;
    m_fastAccessCount = 0;
}

int klLinkedList::addNode(void* data)
{
    if (m_useMaxNumberOfNode == 1 && m_count >= m_maxNumberOfNodes)
        return -1;
    auto* node = static_cast<klLinkedListNode*>(KL_HEAP_ALLOC(sizeof(klLinkedListNode)));
    if (node == nullptr)
        return -1;
    node->next = nullptr;
    node->id = takeNodeId();
    node->data = data;
    if (m_last != nullptr)
        m_last->next = node;
    else
        m_head = node;
    m_last = node;
    ++m_count;
    return node->id;
}

klLinkedListNode* klLinkedList::nodeBefore(const klLinkedListNode* node) const
{
    klLinkedListNode* before = nullptr;
    for (klLinkedListNode* walk = m_head; walk != node; walk = walk->next)
        before = walk;
    return before;
}

// Every removal comes through here. Knowing the node before `node` keeps the last node and the
// node before the cursor exact without a walk from the head.
void klLinkedList::unlink(klLinkedListNode* node, klLinkedListNode* before)
{
    if (before != nullptr)
        before->next = node->next;
    else
        m_head = node->next;
    if (m_last == node)
        m_last = before;
    if (m_cursor == node)
        m_cursor = node->next;
    else if (m_beforeCursor == node)
        m_beforeCursor = before;
    --m_count;
    // The snapshot would still name the freed node.
    freeFastAccessArray();
    KL_HEAP_FREE(node);
}

void klLinkedList::delNode(int id)
{
    klLinkedListNode* before = nullptr;
    for (klLinkedListNode* node = m_head; node != nullptr; before = node, node = node->next) {
        if (node->id == id) {
            unlink(node, before);
            return;
        }
    }
}

void klLinkedList::delNodeByIndex(int index)
{
    setIterator(0);
    if (index < 0 || index >= m_count) {
        m_beforeCursor = m_last;
        m_cursor = nullptr;
        return;
    }
    for (int i = 0; i < index; ++i)
        incIterator();
    eraseIteratorNode();
}

klLinkedListNode* klLinkedList::getNode(int id) const
{
    for (klLinkedListNode* node = m_head; node != nullptr; node = node->next)
        if (node->id == id)
            return node;
    return nullptr;
}

klLinkedListNode* klLinkedList::getNodeByIndex(int index) const
{
    if (index < 0)
        return nullptr;
    klLinkedListNode* node = m_head;
    for (int i = 0; i < index && node != nullptr; ++i)
        node = node->next;
    return node;
}

void* klLinkedList::getNodeData(int id) const
{
    const klLinkedListNode* node = getNode(id);
    return node != nullptr ? node->data : nullptr;
}

void* klLinkedList::getNodeDataByIndex(int index) const
{
    const klLinkedListNode* node = getNodeByIndex(index);
    return node != nullptr ? node->data : nullptr;
}

void klLinkedList::setNodeDataByIndex(int index, void* data)
{
    klLinkedListNode* node = getNodeByIndex(index);
    if (node != nullptr)
        node->data = data;
}

void* klLinkedList::getLastNodeData() const
{
    return m_last != nullptr ? m_last->data : nullptr;
}

klLinkedListNode* klLinkedList::setLastNode()
{
    m_last = m_head != nullptr ? nodeBefore(nullptr) : nullptr;
    return m_last;
}

klLinkedListNode* klLinkedList::setIterator(int index)
{
    m_cursor = m_head;
    m_beforeCursor = nullptr;
    if (index < 1)
        return m_head;
    if (index >= m_count)
        return m_last;
    for (int i = 0; i < index; ++i)
        incIterator();
    return m_cursor;
}

klLinkedListNode* klLinkedList::incIterator()
{
    if (m_cursor != nullptr) {
        m_beforeCursor = m_cursor;
        m_cursor = m_cursor->next;
    }
    return m_cursor;
}

int klLinkedList::getIteratorNodeId() const
{
    return m_cursor != nullptr ? m_cursor->id : 0;
}

void* klLinkedList::getIteratorData() const
{
    return m_cursor != nullptr ? m_cursor->data : nullptr;
}

klLinkedListNode* klLinkedList::eraseIteratorNode()
{
    if (m_cursor != nullptr)
        unlink(m_cursor, m_beforeCursor);
    return m_cursor;
}

void klLinkedList::eraseList()
{
    klLinkedListNode* node = m_head;
    while (node != nullptr) {
        klLinkedListNode* next = node->next;
        KL_HEAP_FREE(node);
        node = next;
    }
    freeFastAccessArray();
    initList();
}

void klLinkedList::copyList(klLinkedList* source)
{
    if (source == this)
        return;
    eraseList();
    if (source == nullptr)
        return;
    for (source->setIterator(0); source->getIterator() != nullptr; source->incIterator())
        addNode(source->getIteratorData());
}

void klLinkedList::freeFastAccessArray()
{
    if (m_fastAccessArray != nullptr)
        KL_HEAP_FREE(m_fastAccessArray);
    m_fastAccessArray = nullptr;
    m_fastAccessCount = 0;
}

void klLinkedList::buildFastAccessArray()
{
    freeFastAccessArray();
    if (m_count <= 0)
        return;
    m_fastAccessArray = static_cast<klLinkedListNode**>(
        KL_HEAP_ALLOC(static_cast<int>(sizeof(klLinkedListNode*)) * m_count));
    if (m_fastAccessArray == nullptr)
        return;
    int i = 0;
    for (klLinkedListNode* node = m_head; node != nullptr; node = node->next)
        m_fastAccessArray[i++] = node;
    m_fastAccessCount = m_count;
}

void* klLinkedList::getNodeDataByIndex_FAA(int index) const
{
    if (m_fastAccessArray == nullptr || index < 0 || index >= m_fastAccessCount)
        return nullptr;
    return m_fastAccessArray[index]->data;
}
