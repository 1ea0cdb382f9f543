#include <kelvane/kernel/kl_llkma.h>

#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/platform/kl_platform.h>

#include <cinttypes>
#include <cstddef>
#include <cstring>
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

// One record of the tracker's own tables.
struct klLLKMA_Record {
    void* address;
    std::uint32_t size;
    int kind;
};

// A bucket of the tracker's tables: its records in the order they were added. The first ones
// sit in the bucket itself, the rest in one array from the process heap that only grows. With
// a few hundred thousand blocks live nearly every lookup then reads one bucket that is found
// without following a pointer, and whose cache lines can be fetched before the lock is taken.
class alignas(64) klLLKMA_Bucket {
public:
    static constexpr int INLINE_RECORDS = 15;

    constexpr klLLKMA_Bucket() = default;

    int count() const { return m_count; }
    const klLLKMA_Record& at(int index) const
    {
        return index < INLINE_RECORDS ? m_inline[index] : m_overflow[index - INLINE_RECORDS];
    }

    bool add(void* address, std::uint32_t size, int kind)
    {
        if (m_count >= INLINE_RECORDS + m_overflowCapacity && !grow())
            return false;
        slot(m_count++) = {address, size, kind};
        return true;
    }

    // The index of the first record of `address`, or -1.
    int find(const void* address) const
    {
        const int inlineCount = m_count < INLINE_RECORDS ? m_count : INLINE_RECORDS;
        for (int i = 0; i < inlineCount; ++i) {
            if (m_inline[i].address == address)
                return i;
        }
        for (int i = INLINE_RECORDS; i < m_count; ++i) {
            if (m_overflow[i - INLINE_RECORDS].address == address)
                return i;
        }
        return -1;
    }

    // Removes a record, keeping the others in their order.
    void remove(int index)
    {
        for (int i = index + 1; i < m_count; ++i)
            slot(i - 1) = slot(i);
        --m_count;
    }

    // Starts fetching the lines a lookup reads first; touching nothing, it needs no lock.
    void prefetch() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(reinterpret_cast<const char*>(this) + 64);
        __builtin_prefetch(reinterpret_cast<const char*>(this) + 128);
        __builtin_prefetch(reinterpret_cast<const char*>(this) + 192);
    }

private:
    klLLKMA_Record& slot(int index)
    {
        return index < INLINE_RECORDS ? m_inline[index] : m_overflow[index - INLINE_RECORDS];
    }

    bool grow()
    {
        const int capacity = m_overflowCapacity == 0 ? 8 : m_overflowCapacity * 2;
        auto* records = static_cast<klLLKMA_Record*>(
            klPlatform::heapAllocZeroed(static_cast<std::size_t>(capacity) * sizeof(klLLKMA_Record)));
        if (records == nullptr)
            return false;
        if (m_overflowCapacity > 0)
            std::memcpy(
                records, m_overflow, static_cast<std::size_t>(m_overflowCapacity) * sizeof(klLLKMA_Record));
        klPlatform::heapFree(m_overflow);
        m_overflow = records;
        m_overflowCapacity = capacity;
        return true;
    }

    int m_count = 0;
    int m_overflowCapacity = 0;
    klLLKMA_Record* m_overflow = nullptr;
    klLLKMA_Record m_inline[INLINE_RECORDS] = {};
};
static_assert(sizeof(klLLKMA_Bucket) == 256, "a bucket is four cache lines");

// One table as the operations see it: its buckets, live counters and snapshot.
template <int BUCKETS> struct klLLKMA_Table {
    static_assert((BUCKETS & (BUCKETS - 1)) == 0, "the bucket mask needs a power of two");

    klLLKMA_Bucket (&buckets)[BUCKETS];
    klLLKMA_Counters& counters;
    klKMA_HeapInfo& snapshot;

    klLLKMA_Bucket& bucketOf(const void* p)
    {
        const auto bits = reinterpret_cast<std::uintptr_t>(p);
        return buckets[((bits >> 8) ^ bits) & (BUCKETS - 1)];
    }

    bool record(void* p, std::uint32_t size, int kind)
    {
        klLLKMA_Bucket& bucket = bucketOf(p);
        const bool occupied = bucket.count() > 0;
        if (!bucket.add(p, size, kind))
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
        klLLKMA_Bucket& bucket = bucketOf(p);
        const int index = bucket.find(p);
        if (index < 0 || (blocksOnly && bucket.at(index).kind != KL_KMA_KIND_BLOCK))
            return false;
        size = bucket.at(index).size;
        counters.currentBytes -= size;
        bucket.remove(index);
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
    klLLKMA_Bucket m_kernelHeapList[klLLKMA::HEAP_BUCKETS];
    klLLKMA_Bucket m_kernelVirtualAllocList[klLLKMA::VIRTUAL_BUCKETS];
    klLLKMA_Counters m_heapInfo {};
    klLLKMA_Counters m_virtualMemInfo {};
    klKMA_HeapInfo m_heapInfoCpy {};
    klKMA_HeapInfo m_virtualMemInfoCpy {};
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

klLLKMA_Table<klLLKMA::HEAP_BUCKETS> heapTable(klLLKMA_State& s)
{
    return {s.m_kernelHeapList, s.m_heapInfo, s.m_heapInfoCpy};
}

klLLKMA_Table<klLLKMA::VIRTUAL_BUCKETS> virtualTable(klLLKMA_State& s)
{
    return {s.m_kernelVirtualAllocList, s.m_virtualMemInfo, s.m_virtualMemInfoCpy};
}

using klLLKMA_Lock = std::lock_guard<std::mutex>;

template <int BUCKETS> using klLLKMA_TableOf = klLLKMA_Table<BUCKETS> (*)(klLLKMA_State&);

template <int BUCKETS>
void recordLocked(klLLKMA_TableOf<BUCKETS> table, void* p, std::uint32_t size, int kind)
{
    if (p == nullptr)
        return;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    table(s).record(p, size, kind);
}

template <int BUCKETS> int unrecordLocked(klLLKMA_TableOf<BUCKETS> table, void* p, bool blocksOnly)
{
    if (p == nullptr)
        return 0;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    std::uint32_t size = 0;
    return table(s).unrecord(p, blocksOnly, size) ? 1 : 0;
}

constexpr std::uintptr_t HEAP_HEADER_BYTES = 16;
constexpr int ADDRESS_DIGITS = static_cast<int>(2 * sizeof(void*));

template <int BUCKETS> std::uint32_t reportRecords(klLLKMA_Table<BUCKETS> table)
{
    std::uint32_t total = 0;
    for (const klLLKMA_Bucket& bucket : table.buckets) {
        for (int i = 0; i < bucket.count(); ++i) {
            const klLLKMA_Record& record = bucket.at(i);
            klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klLLKMA::dumpMemoryLeaks(): ADDRESS 0x%.*" PRIxPTR "\t%u bytes unfreed", ADDRESS_DIGITS,
                reinterpret_cast<std::uintptr_t>(record.address), record.size);
            total += record.size;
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
        s.m_heapInfo = {};
        s.m_virtualMemInfo = {};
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
    recordLocked(heapTable, p, size, KL_KMA_KIND_OBJECT);
}

int klLLKMA::_kernel_track_heap_free(void* p, const char*, int)
{
    return unrecordLocked(heapTable, p, false);
}

// The two steps below run with the lock held, beside the heap call they belong to.
bool klLLKMA::_kernel_track_heap_kma_alloc(void* p, std::uint32_t size, const char*, int)
{
    return heapTable(state()).record(p, size, KL_KMA_KIND_BLOCK);
}

int klLLKMA::_kernel_track_heap_kma_free(void* p, const char*, int)
{
    std::uint32_t size = 0;
    return heapTable(state()).unrecord(p, true, size) ? 1 : 0;
}

void* klLLKMA::heap_alloc(int size, const char* file, int line)
{
    if (size < 0)
        return nullptr;
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    void* block = klPlatform::heapAllocZeroed(static_cast<std::size_t>(size));
    if (block == nullptr)
        return nullptr;
    // A block that heap_free could never release must not be handed out.
    if (!_kernel_track_heap_kma_alloc(block, static_cast<std::uint32_t>(size), file, line)) {
        klPlatform::heapFree(block);
        return nullptr;
    }
    return block;
}

void klLLKMA::heap_free(void* p, const char* file, int line)
{
    if (p == nullptr)
        return;
    klLLKMA_State& s = state();
    // The bucket and the heap's own bookkeeping just before the block lie far apart; asking for
    // both at once lets the two fetches overlap. A prefetch never faults, whatever `p` is.
    heapTable(s).bucketOf(p).prefetch();
    __builtin_prefetch(
        reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) - HEAP_HEADER_BYTES));
    const klLLKMA_Lock hold(s.lock);
    if (_kernel_track_heap_kma_free(p, file, line) == 0) {
        ++s.m_heapInfo.numBadFrees;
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
    if (!virtualTable(s).record(pages, static_cast<std::uint32_t>(bytes), KL_KMA_KIND_BLOCK)) {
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
    if (!virtualTable(s).unrecord(p, true, size)) {
        ++s.m_virtualMemInfo.numBadFrees;
        return;
    }
    klPlatform::pagesFree(p, size);
}

void klLLKMA::_kernel_track_virtual_alloc(void* p, std::uint32_t size, const char*, int)
{
    recordLocked(virtualTable, p, size, KL_KMA_KIND_BLOCK);
}

int klLLKMA::_kernel_track_virtual_free(void* p, const char*, int)
{
    return unrecordLocked(virtualTable, p, true);
}

klKMA_HeapInfo* klLLKMA::getHeapInfo()
{
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    return heapTable(s).takeSnapshot();
}

klKMA_VirtualMemInfo* klLLKMA::getVirtualMemInfo()
{
    klLLKMA_State& s = state();
    const klLLKMA_Lock hold(s.lock);
    return virtualTable(s).takeSnapshot();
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
    const std::uint32_t heapTotal = reportRecords(heapTable(s));
    log->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klLLKMA::dumpMemoryLeaks(): Total heap unfreed: %u bytes\n", heapTotal);
    reportLine("klLLKMA::dumpMemoryLeaks():<----------------------- HEAP MEMORY LEAKS END "
               "------------------------------>");

    reportLine("klLLKMA::dumpMemoryLeaks():<----------------------- VIRTUAL MEMORY LEAKS [START] "
               "------------------------------>");
    const std::uint32_t virtualTotal = reportRecords(virtualTable(s));
    log->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klLLKMA::dumpMemoryLeaks(): Total virtual unfreed: %u bytes\n", virtualTotal);
    reportLine("klLLKMA::dumpMemoryLeaks():<----------------------- VIRTUAL MEMORY LEAKS END "
               "------------------------------>");
}
