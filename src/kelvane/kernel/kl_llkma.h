#pragma once

#include <kelvane/kl_api.h>

#include <cstdint>

/// The five counters of one allocation table.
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

/// One record of a bucket, taken from the process heap itself and never recorded.
struct klLLKMA_Node {
    klLLKMA_Node* next;
    void* address;
    std::uint32_t size;
    int kind;
};

/// One bucket of a table.
class KL_API klLLKMA_LinkedList {
public:
    klLLKMA_LinkedList();
    ~klLLKMA_LinkedList();
    klLLKMA_LinkedList(const klLLKMA_LinkedList&) = delete;
    klLLKMA_LinkedList& operator=(const klLLKMA_LinkedList&) = delete;

    void initList();
    /// Appends a record; returns the new count, or 0 when no record could be made.
    int addNode(void* address, std::uint32_t size, int kind);
    /// Unlinks and frees the first record of `address`: 1, or 0 when there is none.
    int delNode(void* address);
    klLLKMA_Node* getNode(void* address) const;
    klLLKMA_Node* getNodeByIndex(int index) const;
    void eraseList();
    klLLKMA_Node* setLastNode();
    int getCount() const { return m_count; }
    klLLKMA_Node* getHead() const { return m_head; }

private:
    klLLKMA_Node* m_head;
    klLLKMA_Node* m_tail;
    int m_count;
};

/// The kernel's memory layer: zero-filled heap blocks, page blocks, and the registry of objects
/// made with `new`, with counters and the leak report. Safe to call from any thread. The file and
/// line arguments name the caller and are not recorded.
class KL_API klLLKMA {
public:
    static constexpr int HEAP_BUCKETS = 16384;
    static constexpr int VIRTUAL_BUCKETS = 1024;

    /// Zeroes the counters; records made before stay and are still reported.
    static void _startup();
    static void _shutdown();

    /// Registers an object just made with `new`. NULL is ignored.
    static void _kernel_track_heap_alloc(void* p, std::uint32_t size, const char* file, int line);
    /// Unregisters `p` just before its `delete`: 1 when a record was removed, else 0.
    static int _kernel_track_heap_free(void* p, const char* file, int line);

    /// `size` zero bytes, or NULL (nothing recorded) when the heap refuses or `size` is negative.
    static void* heap_alloc(int size, const char* file, int line);
    /// Releases a block of `heap_alloc`. Any other pointer is left alone and counted a bad free.
    static void heap_free(void* p, const char* file, int line);

    /// Read/write pages for `size` rounded down to whole pages plus one page, or NULL.
    static void* virtual_alloc(int size, const char* file, int line);
    /// Releases pages of `virtual_alloc`; any other pointer counts a virtual bad free.
    static void virtual_free(void* p, const char* file, int line);
    static void _kernel_track_virtual_alloc(void* p, std::uint32_t size, const char* file, int line);
    static int _kernel_track_virtual_free(void* p, const char* file, int line);

    /// A snapshot of the counters, overwritten by the next call.
    static klKMA_HeapInfo* getHeapInfo();
    static klKMA_VirtualMemInfo* getVirtualMemInfo();
    static std::uint32_t getPageSize();

    /// Logs every block still recorded, at the debug level to the file and the debugger output.
    static void dumpMemoryLeaks();

private:
    static void _kernel_track_heap_kma_alloc(void* p, std::uint32_t size, const char* file, int line);
    static int _kernel_track_heap_kma_free(void* p, const char* file, int line);
};

/// The tracked heap as the kernel's own code calls it, naming the calling line.
#define KL_HEAP_ALLOC(size) klLLKMA::heap_alloc((size), __FILE__, __LINE__)
#define KL_HEAP_FREE(pointer) klLLKMA::heap_free((pointer), __FILE__, __LINE__)
