#include <kelvane/kernel/kl_llkma.h>

#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/platform/kl_platform.h>

#include <cinttypes>
#include <cstddef>
#include <mutex>

// Buckets ---------------------------------------------------------------------------------------

klLLKMA_LinkedList::~klLLKMA_LinkedList()
{
    eraseList();
}

void klLLKMA_LinkedList::initList()
{
    m_head = nullptr;
    m_tail = nullptr;
    m_count = 0;
}

int klLLKMA_LinkedList::addNode(void* address, std::uint32_t size, int kind)
{
    auto* node = static_cast<klLLKMA_Node*>(klPlatform::heapAllocZeroed(sizeof(klLLKMA_Node)));
    if (node == nullptr)
        return 0;
    node->address = address;
    node->size = size;
    node->kind = kind;
    if (m_tail == nullptr)
        m_head = node;
    else
        m_tail->next = node;
    m_tail = node;
    return ++m_count;
}

int klLLKMA_LinkedList::delNode(void* address)
{
    std::uint32_t size = 0;
    return delNode(address, -1, size);
}

int klLLKMA_LinkedList::delNode(void* address, int kind, std::uint32_t& size)
{
    klLLKMA_Node* previous = nullptr;
    klLLKMA_Node* node = find(address, previous);
    if (node == nullptr || (kind >= 0 && node->kind != kind))
        return 0;
    size = node->size;
    remove(previous, node);
    return 1;
}

klLLKMA_Node* klLLKMA_LinkedList::getNode(void* address) const
{
    klLLKMA_Node* previous = nullptr;
    return find(address, previous);
}

klLLKMA_Node* klLLKMA_LinkedList::getNodeByIndex(int index) const
{
    if (index < 0)
        return nullptr;
    klLLKMA_Node* node = m_head;
    for (; node != nullptr && index > 0; --index)
        node = node->next;
    return node;
}

void klLLKMA_LinkedList::eraseList()
{
    klLLKMA_Node* node = m_head;
    while (node != nullptr) {
        klLLKMA_Node* next = node->next;
        klPlatform::heapFree(node);
        node = next;
    }
    initList();
}

klLLKMA_Node* klLLKMA_LinkedList::setLastNode()
{
    m_tail = m_head;
    while (m_tail != nullptr && m_tail->next != nullptr)
        m_tail = m_tail->next;
    return m_tail;
}

klLLKMA_Node* klLLKMA_LinkedList::find(void* address, klLLKMA_Node*& previous) const
{
    previous = nullptr;
    for (klLLKMA_Node* node = m_head; node != nullptr; node = node->next) {
        if (node->address == address)
            return node;
        previous = node;
    }
    return nullptr;
}

void klLLKMA_LinkedList::remove(klLLKMA_Node* previous, klLLKMA_Node* node)
{
    if (previous == nullptr)
        m_head = node->next;
    else
        previous->next = node->next;
    // The walk that found the node also knows what comes before it, so the tail needs no
    // second walk from the head.
    if (m_tail == node)
        m_tail = previous;
    --m_count;
    klPlatform::heapFree(node);
}

// Tables ----------------------------------------------------------------------------------------

namespace {

// Live counters count in unsigned arithmetic, which wraps where the int snapshot cannot.
struct klLLKMA_Counters {
    std::uint32_t numAllocs;
    std::uint32_t numFrees;
    std::uint32_t currentBytes;
    std::uint32_t numCollisions;
    std::uint32_t numBadFrees;
};

template <int BUCKETS> struct klLLKMA_Table {
    static_assert((BUCKETS & (BUCKETS - 1)) == 0, "the bucket mask needs a power of two");

    klLLKMA_LinkedList buckets[BUCKETS];
    klLLKMA_Counters counters {};
    klKMA_HeapInfo snapshot {};

    klLLKMA_LinkedList& bucketOf(const void* p)
    {
        const auto bits = reinterpret_cast<std::uintptr_t>(p);
        return buckets[((bits >> 8) ^ bits) & (BUCKETS - 1)];
    }

    bool record(void* p, std::uint32_t size, int kind)
    {
        klLLKMA_LinkedList& bucket = bucketOf(p);
        const bool occupied = bucket.getCount() > 0;
        if (bucket.addNode(p, size, kind) == 0)
            return false;
        ++counters.numAllocs;
        counters.currentBytes += size;
        if (occupied)
            ++counters.numCollisions;
        return true;
    }

    // Removes the first record of `p`, with `blocksOnly` only when it is a block the tracker
    // made itself; `size` receives the recorded size.
    bool unrecord(void* p, bool blocksOnly, std::uint32_t& size)
    {
        ++counters.numFrees;
        if (bucketOf(p).delNode(p, blocksOnly ? KL_KMA_KIND_BLOCK : -1, size) == 0)
            return false;
        counters.currentBytes -= size;
        return true;
    }

    klKMA_HeapInfo* takeSnapshot()
    {
        snapshot.numAllocs = static_cast<std::int32_t>(counters.numAllocs);
        snapshot.numFrees = static_cast<std::int32_t>(counters.numFrees);
        snapshot.currentBytes = static_cast<std::int32_t>(counters.currentBytes);
        snapshot.numCollisions = static_cast<std::int32_t>(counters.numCollisions);
        snapshot.numBadFrees = static_cast<std::int32_t>(counters.numBadFrees);
        return &snapshot;
    }
};

struct klLLKMA_State {
    klLLKMA_Table<klLLKMA::HEAP_BUCKETS> heap;
    klLLKMA_Table<klLLKMA::VIRTUAL_BUCKETS> pages;
    std::mutex lock;
};

// The tables are constant-initialised, so they are ready before any code runs, and they are
// never destroyed: frees from static destructors at exit, in whatever order those run, still
// find their records. What is left at exit stays reachable and goes back with the process.
union klLLKMA_Storage {
    constexpr klLLKMA_Storage()
        : state()
    {
    }
    ~klLLKMA_Storage() { }
    klLLKMA_State state;
};

constinit klLLKMA_Storage g_storage;

klLLKMA_State& state()
{
    return g_storage.state;
}

using klLLKMA_Lock = std::lock_guard<std::mutex>;

constexpr int ADDRESS_DIGITS = static_cast<int>(2 * sizeof(void*));

template <int BUCKETS> std::uint32_t reportRecords(klLLKMA_Table<BUCKETS>& table)
{
    std::uint32_t total = 0;
    for (const klLLKMA_LinkedList& bucket : table.buckets) {
        for (const klLLKMA_Node* node = bucket.getHead(); node != nullptr; node = node->next) {
            klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klLLKMA::dumpMemoryLeaks(): ADDRESS 0x%.*" PRIxPTR "\t%u bytes unfreed", ADDRESS_DIGITS,
                reinterpret_cast<std::uintptr_t>(node->address), node->size);
            total += node->size;
        }
    }
    return total;
}

void reportLine(const char* text)
{
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "%s", text);
}

} // namespace

// Tracker ---------------------------------------------------------------------------------------

void klLLKMA::_startup()
{
    {
        klLLKMA_State& s = state();
        const klLLKMA_Lock hold(s.lock);
        s.heap.counters = {};
        s.pages.counters = {};
    }
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klLLKMA::_startup(): ok.");
}

void klLLKMA::_shutdown()
{
    klTraceManager::getInstance()->writeTrace(
        KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klLLKMA::_shutdown(): ok.");
}

void klLLKMA::_kernel_track_heap_alloc(void* p, std::uint32_t size, const char*, int)
{
    if (p == nullptr)
        return;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    s.heap.record(p, size, KL_KMA_KIND_OBJECT);
}

int klLLKMA::_kernel_track_heap_free(void* p, const char*, int)
{
    if (p == nullptr)
        return 0;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    std::uint32_t size = 0;
    return s.heap.unrecord(p, false, size) ? 1 : 0;
}

void klLLKMA::_kernel_track_heap_kma_alloc(void* p, std::uint32_t size, const char*, int)
{
    if (p == nullptr)
        return;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    s.heap.record(p, size, KL_KMA_KIND_BLOCK);
}

int klLLKMA::_kernel_track_heap_kma_free(void* p, const char*, int)
{
    if (p == nullptr)
        return 0;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    std::uint32_t size = 0;
    return s.heap.unrecord(p, true, size) ? 1 : 0;
}

void* klLLKMA::heap_alloc(int size, const char*, int)
{
    if (size < 0)
        return nullptr;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    void* block = klPlatform::heapAllocZeroed(static_cast<std::size_t>(size));
    if (block == nullptr)
        return nullptr;
    // A block that heap_free could never release must not be handed out.
    if (!s.heap.record(block, static_cast<std::uint32_t>(size), KL_KMA_KIND_BLOCK)) {
        klPlatform::heapFree(block);
        return nullptr;
    }
    return block;
}

void klLLKMA::heap_free(void* p, const char*, int)
{
    if (p == nullptr)
        return;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    std::uint32_t size = 0;
    if (!s.heap.unrecord(p, true, size)) {
        ++s.heap.counters.numBadFrees;
        return;
    }
    klPlatform::heapFree(p);
}

void* klLLKMA::virtual_alloc(int size, const char*, int)
{
    if (size < 0)
        return nullptr;
    const std::size_t page = klPlatform::pageSize();
    const std::size_t bytes = static_cast<std::size_t>(size) / page * page + page;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    void* pages = klPlatform::pagesAlloc(bytes);
    if (pages == nullptr)
        return nullptr;
    if (!s.pages.record(pages, static_cast<std::uint32_t>(bytes), KL_KMA_KIND_BLOCK)) {
        klPlatform::pagesFree(pages, bytes);
        return nullptr;
    }
    return pages;
}

void klLLKMA::virtual_free(void* p, const char*, int)
{
    if (p == nullptr)
        return;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    std::uint32_t size = 0;
    if (!s.pages.unrecord(p, true, size)) {
        ++s.pages.counters.numBadFrees;
        return;
    }
    klPlatform::pagesFree(p, size);
}

void klLLKMA::_kernel_track_virtual_alloc(void* p, std::uint32_t size, const char*, int)
{
    if (p == nullptr)
        return;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    s.pages.record(p, size, KL_KMA_KIND_BLOCK);
}

int klLLKMA::_kernel_track_virtual_free(void* p, const char*, int)
{
    if (p == nullptr)
        return 0;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    std::uint32_t size = 0;
    return s.pages.unrecord(p, true, size) ? 1 : 0;
}

klKMA_HeapInfo* klLLKMA::getHeapInfo()
{
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    return s.heap.takeSnapshot();
}

klKMA_VirtualMemInfo* klLLKMA::getVirtualMemInfo()
{
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    return s.pages.takeSnapshot();
}

std::uint32_t klLLKMA::getPageSize()
{
    return static_cast<std::uint32_t>(klPlatform::pageSize());
}

void klLLKMA::dumpMemoryLeaks()
{
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    klTraceManager* log = klTraceManager::getInstance();

    reportLine("klLLKMA::dumpMemoryLeaks():<----------------------- HEAP MEMORY LEAKS [START] "
               "------------------------------>");
    const std::uint32_t heapTotal = reportRecords(s.heap);
    log->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klLLKMA::dumpMemoryLeaks(): Total heap unfreed: %u bytes\n", heapTotal);
    reportLine("klLLKMA::dumpMemoryLeaks():<----------------------- HEAP MEMORY LEAKS END "
               "------------------------------>");

    reportLine("klLLKMA::dumpMemoryLeaks():<----------------------- VIRTUAL MEMORY LEAKS [START] "
               "------------------------------>");
    const std::uint32_t virtualTotal = reportRecords(s.pages);
    log->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klLLKMA::dumpMemoryLeaks(): Total virtual unfreed: %u bytes\n", virtualTotal);
    reportLine("klLLKMA::dumpMemoryLeaks():<----------------------- VIRTUAL MEMORY LEAKS END "
               "------------------------------>");
}
