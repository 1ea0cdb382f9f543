#pragma once

#include <kelvane/kl_api.h>

#include <cstdint>

/// The five counters of one allocation table, as a snapshot. Counts wrap at 32 bits.
struct klKMA_HeapInfo {
    std::int32_t numAllocs; ///< blocks recorded so far
    std::int32_t numFrees; ///< release calls with a non-NULL pointer, known or not
    std::int32_t currentBytes; ///< bytes of the blocks recorded now
    std::int32_t numCollisions; ///< records appended to a bucket that already held one
    std::int32_t numBadFrees; ///< releases of pointers that the table had not handed out
};
using klKMA_VirtualMemInfo = klKMA_HeapInfo;
static_assert(sizeof(klKMA_HeapInfo) == 20, "five 32-bit counters");

/// Record kinds: an object made with `new` and registered, or a block the tracker made itself.
inline constexpr int KL_KMA_KIND_OBJECT = 0;
inline constexpr int KL_KMA_KIND_BLOCK = 1;

/// One record of a bucket, taken zero-filled from the process heap itself and never recorded.
struct klLLKMA_Node {
    klLLKMA_Node* next;
    void* address;
    std::uint32_t size;
    int kind;
};

/// One bucket of a table: records in the order they were added. Not locked by itself; the
/// tracker's buckets change only under the tracker's lock.
class KL_API klLLKMA_LinkedList {
public:
    /// Empty. Needs no code to run, so a table of buckets is ready before any code of the program.
    constexpr klLLKMA_LinkedList()
        : m_head(nullptr)
        , m_tail(nullptr)
        , m_count(0)
    {
    }
    /// Frees every record.
    ~klLLKMA_LinkedList();
    klLLKMA_LinkedList(const klLLKMA_LinkedList&) = delete;
    klLLKMA_LinkedList& operator=(const klLLKMA_LinkedList&) = delete;

    /// Forgets the records without freeing them: empty, count 0.
    void initList();
    /// Appends a record at the tail; returns the new count, or 0 when no record could be made
    /// (the bucket is then unchanged).
    int addNode(void* address, std::uint32_t size, int kind);
    /// Unlinks and frees the first record of `address`: 1, or 0 when there is none.
    int delNode(void* address);
    /// The same, only when that first record is of `kind` (any kind when `kind` is negative);
    /// `size` then receives the size it recorded. 0 leaves the bucket and `size` unchanged.
    int delNode(void* address, int kind, std::uint32_t& size);
    /// The first record of `address`, or NULL.
    klLLKMA_Node* getNode(void* address) const;
    /// The record `index` places from the head, or NULL past the end (or for a negative index).
    klLLKMA_Node* getNodeByIndex(int index) const;
    /// Frees every record and leaves the bucket empty.
    void eraseList();
    /// Finds the tail again by walking from the head and returns it (NULL when empty).
    klLLKMA_Node* setLastNode();
    int getCount() const { return m_count; }
    klLLKMA_Node* getHead() const { return m_head; }

private:
    klLLKMA_Node* find(void* address, klLLKMA_Node*& previous) const;
    void remove(klLLKMA_Node* previous, klLLKMA_Node* node);

    klLLKMA_Node* m_head;
    klLLKMA_Node* m_tail;
    int m_count;
};

/// The kernel's memory layer: zero-filled heap blocks, page blocks, and the registry of objects
/// made with `new`, with counters and the leak report. Safe to call from any thread, and at any
/// time of the process's life: the tables exist before the program's first line runs and are
/// never torn down, so a block released by a static object's destructor at exit is still found.
/// The file and line arguments name the caller and are not recorded.
///
/// Records live in 16,384 heap buckets and 1,024 virtual buckets; a pointer's bucket is
/// ((p >> 8) ^ p) & (buckets - 1), and a record added to a bucket that already holds one counts
/// as a collision.
class KL_API klLLKMA {
public:
    static constexpr int HEAP_BUCKETS = 16384;
    static constexpr int VIRTUAL_BUCKETS = 1024;

    /// Zeroes the ten counters; records made before stay and are still reported.
    static void _startup();
    /// Only logs; every record stays.
    static void _shutdown();

    /// Registers an object just made with `new`, under `size` bytes. NULL is ignored. When no
    /// record can be made the object stays unregistered and no counter changes.
    static void _kernel_track_heap_alloc(void* p, std::uint32_t size, const char* file, int line);
    /// Unregisters `p` just before its `delete`: 1 when a record (of an object or of a block of
    /// `heap_alloc`) was removed, 0 for NULL or an unknown pointer. Releases no memory.
    static int _kernel_track_heap_free(void* p, const char* file, int line);

    /// `size` zero bytes from the process heap, recorded; NULL (nothing recorded) when the heap
    /// refuses, no record can be made, or `size` is negative.
    static void* heap_alloc(int size, const char* file, int line);
    /// Releases a block of `heap_alloc`. NULL is ignored. Any other pointer, an object registered
    /// after `new` among them, is neither released nor unrecorded and counts a bad free.
    static void heap_free(void* p, const char* file, int line);

    /// Read/write zero-filled pages for `size` rounded down to whole pages plus one page (so 0
    /// gives one page, one page gives two), recorded under that page size. NULL when the system
    /// refuses, no record can be made, or `size` is negative.
    static void* virtual_alloc(int size, const char* file, int line);
    /// Releases pages of `virtual_alloc`. NULL is ignored; any other pointer is left alone and
    /// counts a virtual bad free.
    static void virtual_free(void* p, const char* file, int line);
    /// The record steps behind `virtual_alloc` and `virtual_free`; the free gives 1 when a record
    /// was removed, else 0.
    static void _kernel_track_virtual_alloc(void* p, std::uint32_t size, const char* file, int line);
    static int _kernel_track_virtual_free(void* p, const char* file, int line);

    /// A snapshot of the counters, overwritten by the next call.
    static klKMA_HeapInfo* getHeapInfo();
    static klKMA_VirtualMemInfo* getVirtualMemInfo();
    static std::uint32_t getPageSize();

    /// Logs every block still recorded, bucket by bucket, with the heap and virtual totals,
    /// at the debug level to the file and the debugger output. Changes nothing.
    static void dumpMemoryLeaks();

private:
    static void _kernel_track_heap_kma_alloc(void* p, std::uint32_t size, const char* file, int line);
    static int _kernel_track_heap_kma_free(void* p, const char* file, int line);
};

/// The tracked heap as the kernel's own code calls it, naming the calling line.
#define KL_HEAP_ALLOC(size) klLLKMA::heap_alloc((size), __FILE__, __LINE__)
#define KL_HEAP_FREE(pointer) klLLKMA::heap_free((pointer), __FILE__, __LINE__)
