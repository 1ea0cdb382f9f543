/*
 * Drives the memory tracker through allocations, releases and registrations, and compares its
 * counters after each step with exact expected values. Heap records and virtual pages sit in
 * separate tables hashed by address, so the tests work out bucket numbers themselves to predict
 * collisions and the order of the leak report. Resetting the tracker clears its counters but not
 * its records, so tests that record something also release it before they end. The last two tests
 * go below and beyond that interface: one works on a single bucket list, the other runs eight
 * threads against the tracker and the log.
 */
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/platform/kl_random.h>

#include <support/file_text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counters as plain values, so that a later call cannot overwrite the ones compared.
struct Counters {
    // Only bytes goes down again on a release. A bad free is counted in frees as well as in
    // badFrees, so frees can exceed allocs.
    int allocs, frees, bytes, collisions, badFrees;
    // Counters stays an aggregate, so Counters {} is all zeroes and the expected values can be
    // written in braces in member order.
    bool operator==(const Counters&) const = default;
};

Counters countersOf(const klKMA_HeapInfo* info)
{
    // The order must follow the declaration of Counters: all five are ints, so two swapped values
    // would still compile.
    return {info->numAllocs, info->numFrees, info->currentBytes, info->numCollisions, info->numBadFrees};
}

Counters heapCounters()
{
    return countersOf(klLLKMA::getHeapInfo());
}

Counters pageCounters()
{
    return countersOf(klLLKMA::getVirtualMemInfo());
}

// GoogleTest finds this operator through the namespace of Counters and prints named values on a
// mismatch instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Counters& c)
{
    return out << "{allocs " << c.allocs << ", frees " << c.frees << ", bytes " << c.bytes << ", collisions "
               << c.collisions << ", bad frees " << c.badFrees << "}";
}

// Addresses used only as keys of records; nothing is ever read or written through them.
void* fakeAddress(std::uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

// Repeats the heap table's hash, which has 14 bits and so 16384 buckets. For 0x5a5a12345670 the
// low 14 bits are 0x1670, those of the address shifted by 8 are 0x3456, and their XOR is 0x2226.
// If the tracker's hash changes, this must change with it.
int heapBucketOf(std::uintptr_t p)
{
    return static_cast<int>(((p >> 8) ^ p) & 0x3FFF);
}

// Starts each test from zero counters, which is what lets the tests compare absolute values rather
// than differences.
class Tracker : public testing::Test {
protected:
    void SetUp() override { klLLKMA::_startup(); }
};

TEST_F(Tracker, HeapBlocksAreZeroedRecordedAndReleased)
{
    auto* block = static_cast<unsigned char*>(KL_HEAP_ALLOC(100));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block, block + 100, 0), 100);
    EXPECT_EQ(heapCounters(), (Counters {1, 0, 100, 0, 0}));

    KL_HEAP_FREE(block);
    EXPECT_EQ(heapCounters(), (Counters {1, 1, 0, 0, 0}));

    // Bytes cannot show an empty block, so its allocation and release are visible only in the two
    // call counters, which go from 1 to 2.
    void* empty = KL_HEAP_ALLOC(0);
    EXPECT_NE(empty, nullptr) << "a zero-byte block is still a block";
    KL_HEAP_FREE(empty);
    EXPECT_EQ(heapCounters(), (Counters {2, 2, 0, 0, 0}));
}

TEST_F(Tracker, NegativeSizesGiveNullAndRecordNothing)
{
    EXPECT_EQ(KL_HEAP_ALLOC(-1), nullptr);
    // The smallest int is written as a difference because 2147483648 does not fit an int, so the
    // plain literal would have a wider type.
    EXPECT_EQ(KL_HEAP_ALLOC(-2147483647 - 1), nullptr);
    EXPECT_EQ(klLLKMA::virtual_alloc(-4096, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(heapCounters(), (Counters {}));
    EXPECT_EQ(pageCounters(), (Counters {}));
}

TEST_F(Tracker, ForeignAndRepeatedFreesReleaseNothing)
{
    // The address of a local was never recorded, so it stands for a pointer the tracker does not
    // know.
    int onTheStack = 0;
    void* block = KL_HEAP_ALLOC(16);
    KL_HEAP_FREE(nullptr);
    EXPECT_EQ(heapCounters(), (Counters {1, 0, 16, 0, 0})) << "NULL is not a release call";

    KL_HEAP_FREE(&onTheStack);
    // The unknown address counts as a free and as a bad free, while the 16 bytes of the real block
    // stay recorded.
    EXPECT_EQ(heapCounters(), (Counters {1, 1, 16, 0, 1}));
    KL_HEAP_FREE(block);
    KL_HEAP_FREE(block);
    EXPECT_EQ(heapCounters(), (Counters {1, 3, 0, 0, 2})) << "the second release is a bad free";
    EXPECT_EQ(klLLKMA::_kernel_track_heap_free(nullptr, __FILE__, __LINE__), 0);
    EXPECT_EQ(klLLKMA::_kernel_track_heap_free(&onTheStack, __FILE__, __LINE__), 0);
    // Of the two failed calls only the one with a non-null address counts, so frees goes from 3 to
    // 4.
    EXPECT_EQ(heapCounters(), (Counters {1, 4, 0, 0, 2})) << "unregistering counts a free, never a bad one";
}

TEST_F(Tracker, RegisteredObjectsAndOwnBlocksDoNotMix)
{
    int* object = new int(5);
    klLLKMA::_kernel_track_heap_alloc(object, sizeof(int), __FILE__, __LINE__);
    // The record exists but is of the wrong kind for heap_free, so the call counts as a bad free
    // and leaves both the object and its 4 bytes in place.
    KL_HEAP_FREE(object);
    EXPECT_EQ(*object, 5) << "an object made with new is not released by heap_free";
    EXPECT_EQ(heapCounters(), (Counters {1, 1, 4, 0, 1}));
    EXPECT_EQ(klLLKMA::_kernel_track_heap_free(object, __FILE__, __LINE__), 1) << "its record stayed";
    delete object;

    // Unregistering a block of heap_alloc takes its record, so heap_free must leave it alone.
    void* block = KL_HEAP_ALLOC(8);
    EXPECT_EQ(klLLKMA::_kernel_track_heap_free(block, __FILE__, __LINE__), 1);
    KL_HEAP_FREE(block);
    // The frees are the refused heap_free, the unregistered object, the unregistered block and the
    // second refused heap_free. The two refusals are the bad ones.
    EXPECT_EQ(heapCounters(), (Counters {2, 4, 0, 0, 2}));
    std::free(block); // the tracked heap is the C heap here; nobody else would ever free it
}

TEST_F(Tracker, RecordsSharingABucketCountCollisionsAndKeepTheirOrder)
{
    const std::uintptr_t first = 0x7f0000001230;
    // Adding bit 22 changes bit 22 of the address and bit 14 of the shifted address. Both lie
    // above the mask 0x3FFF (bits 0 to 13), so the bucket stays the same. Bit 21 would already
    // move it.
    const std::uintptr_t sameBucket = first + (std::uintptr_t {1} << 22);
    const std::uintptr_t otherBucket = first + 0x10;
    ASSERT_EQ(heapBucketOf(first), heapBucketOf(sameBucket));
    ASSERT_NE(heapBucketOf(first), heapBucketOf(otherBucket));

    klLLKMA::_kernel_track_heap_alloc(fakeAddress(first), 10, __FILE__, __LINE__);
    klLLKMA::_kernel_track_heap_alloc(fakeAddress(otherBucket), 20, __FILE__, __LINE__);
    EXPECT_EQ(heapCounters().collisions, 0);
    klLLKMA::_kernel_track_heap_alloc(fakeAddress(sameBucket), 30, __FILE__, __LINE__);
    klLLKMA::_kernel_track_heap_alloc(fakeAddress(first), 40, __FILE__, __LINE__);
    // The third record meets one in its bucket and the fourth meets two, yet each adds a single
    // collision. A repeated address is not merged: it gets its own record, and the bytes are 10 +
    // 20 + 30 + 40.
    EXPECT_EQ(heapCounters(), (Counters {4, 0, 100, 2, 0}));

    // Of two records of one address the first goes first.
    EXPECT_EQ(klLLKMA::_kernel_track_heap_free(fakeAddress(first), __FILE__, __LINE__), 1);
    // The drop from 100 to 90 shows that the record of 10 bytes went, not the later one of 40.
    EXPECT_EQ(heapCounters().bytes, 90);
    EXPECT_EQ(klLLKMA::_kernel_track_heap_free(fakeAddress(first), __FILE__, __LINE__), 1);
    EXPECT_EQ(klLLKMA::_kernel_track_heap_free(fakeAddress(first), __FILE__, __LINE__), 0);
    EXPECT_EQ(klLLKMA::_kernel_track_heap_free(fakeAddress(sameBucket), __FILE__, __LINE__), 1);
    EXPECT_EQ(klLLKMA::_kernel_track_heap_free(fakeAddress(otherBucket), __FILE__, __LINE__), 1);
    // Four releases that found a record and one that did not make 5 frees. Collisions are a
    // running count, so emptying the buckets leaves them at 2.
    EXPECT_EQ(heapCounters(), (Counters {4, 5, 0, 2, 0}));
}

TEST_F(Tracker, VirtualBlocksGetWholePagesPlusOne)
{
    const int page = static_cast<int>(klLLKMA::getPageSize());
    ASSERT_GT(page, 0);
    // The recorded size is (size / page + 1) * page, so an exact multiple also gets one page more.
    // With pages of 4096 bytes, 4096 is recorded as 8192 and 3 * 4096 + 5 as 16384.
    const struct {
        int size;
        int recorded;
    } cases[] = {{0, page}, {1, page}, {page - 1, page}, {page, 2 * page}, {3 * page + 5, 4 * page}};

    int total = 0;
    std::vector<unsigned char*> blocks;
    for (const auto& [size, recorded] : cases) {
        SCOPED_TRACE(size);
        auto* pages = static_cast<unsigned char*>(klLLKMA::virtual_alloc(size, __FILE__, __LINE__));
        ASSERT_NE(pages, nullptr);
        // Reads and then writes the last recorded byte, which shows that the extra page is really
        // there and not just counted.
        EXPECT_EQ(pages[recorded - 1], 0);
        pages[recorded - 1] = 1;
        total += recorded;
        EXPECT_EQ(pageCounters().bytes, total);
        blocks.push_back(pages);
    }
    EXPECT_EQ(heapCounters(), (Counters {})) << "pages have their own table";

    int local = 0;
    klLLKMA::virtual_free(&local, __FILE__, __LINE__);
    klLLKMA::virtual_free(nullptr, __FILE__, __LINE__);
    for (unsigned char* pages : blocks)
        klLLKMA::virtual_free(pages, __FILE__, __LINE__);
    // Page addresses fall where the system puts them, so the collisions are counted by hand.
    std::set<std::uintptr_t> buckets;
    // The pages are released by now, so the pointers serve only as numbers. This table's mask has
    // 10 bits, not the 14 of the heap table.
    for (unsigned char* pages : blocks) {
        const auto p = reinterpret_cast<std::uintptr_t>(pages);
        buckets.insert(((p >> 8) ^ p) & 0x3FF);
    }
    const int count = static_cast<int>(std::size(cases));
    // The first block in a bucket is no collision and each later one is, so five blocks spread
    // over four buckets would give 1.
    const int collisions = count - static_cast<int>(buckets.size());
    // The extra free and the bad free come from the address of the local; the null release adds
    // nothing.
    EXPECT_EQ(pageCounters(), (Counters {count, count + 1, 0, collisions, 1}));
    EXPECT_EQ(klLLKMA::_kernel_track_virtual_free(blocks[0], __FILE__, __LINE__), 0);
}

TEST_F(Tracker, StartupZeroesCountersButKeepsRecords)
{
    void* block = KL_HEAP_ALLOC(24);
    int ignored = 0;
    // Makes the free counters nonzero as well, so that the reset has more than allocations to
    // clear.
    KL_HEAP_FREE(&ignored);
    klLLKMA::_startup();
    EXPECT_EQ(heapCounters(), (Counters {}));
    KL_HEAP_FREE(block);
    // The record still holds its 24 bytes, and taking them from a counter that was reset to 0
    // leaves -24. The count is therefore signed.
    EXPECT_EQ(heapCounters(), (Counters {0, 1, -24, 0, 0})) << "the block from before was still recorded";
}

TEST_F(Tracker, SnapshotsStayUntilTheNextCall)
{
    klKMA_HeapInfo* snapshot = klLLKMA::getHeapInfo();
    void* block = KL_HEAP_ALLOC(4);
    // The allocation has already happened, but the struct is refilled only by getHeapInfo, so the
    // pointer from before still shows 0.
    EXPECT_EQ(snapshot->numAllocs, 0);
    EXPECT_EQ(klLLKMA::getHeapInfo(), snapshot);
    EXPECT_EQ(snapshot->numAllocs, 1);
    KL_HEAP_FREE(block);
}

TEST_F(Tracker, LeakReportListsEveryRecordWithItsWholeAddress)
{
    klTraceManager* log = klTraceManager::getInstance();
    log->_startup();
    klLLKMA::_kernel_track_heap_alloc(fakeAddress(0x5a5a12345670), 77, __FILE__, __LINE__);
    klLLKMA::_kernel_track_heap_alloc(fakeAddress(0x10), 3, __FILE__, __LINE__);
    void* pages = klLLKMA::virtual_alloc(1, __FILE__, __LINE__);
    // With the counters back at zero, the totals expected in the report can come only from the
    // records themselves.
    klLLKMA::_startup();

    klLLKMA::dumpMemoryLeaks();
    EXPECT_EQ(readFileText("Kelvane_0001.log"), "") << "the report is written at the debug level only";

    log->setTraceSeverity(KL_TRACE_DEBUG);
    testing::internal::CaptureStderr();
    klLLKMA::dumpMemoryLeaks();
    const std::string debugger = testing::internal::GetCapturedStderr();
    // The address of the page is known only at run time, so its line is built here. The request
    // for 1 byte is reported as a whole page.
    char pageLine[128];
    std::snprintf(pageLine, sizeof pageLine, "klLLKMA::dumpMemoryLeaks(): ADDRESS 0x%016llx\t%u bytes unfreed",
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pages)), klLLKMA::getPageSize());
    char pageTotal[96];
    std::snprintf(pageTotal, sizeof pageTotal, "klLLKMA::dumpMemoryLeaks(): Total virtual unfreed: %u bytes",
        klLLKMA::getPageSize());

    // Bucket by bucket: 0x10 falls in bucket 16, 0x5a5a12345670 in bucket 0x2226.
    ASSERT_EQ(heapBucketOf(0x10), 16);
    ASSERT_EQ(heapBucketOf(0x5a5a12345670), 0x2226);
    // The report follows bucket numbers, not the order of registration, so 0x10 comes first
    // although it was added second. The heap total is 3 + 77 = 80. In the log each message ends
    // with "#".
    const std::vector<std::string> expected = {
        "klLLKMA::dumpMemoryLeaks():<----------------------- HEAP MEMORY LEAKS [START] "
        "------------------------------>#",
        "klLLKMA::dumpMemoryLeaks(): ADDRESS 0x0000000000000010\t3 bytes unfreed#",
        "klLLKMA::dumpMemoryLeaks(): ADDRESS 0x00005a5a12345670\t77 bytes unfreed#",
        "klLLKMA::dumpMemoryLeaks(): Total heap unfreed: 80 bytes",
        "#",
        "klLLKMA::dumpMemoryLeaks():<----------------------- HEAP MEMORY LEAKS END "
        "------------------------------>#",
        "klLLKMA::dumpMemoryLeaks():<----------------------- VIRTUAL MEMORY LEAKS [START] "
        "------------------------------>#",
        std::string(pageLine) + "#",
        pageTotal,
        "#",
        "klLLKMA::dumpMemoryLeaks():<----------------------- VIRTUAL MEMORY LEAKS END "
        "------------------------------>#",
    };

    // The total line's own newline leaves a "#" line behind it; gather those as they come.
    std::vector<std::string> lines;
    std::istringstream in(readFileText("Kelvane_0001.log"));
    for (std::string line; std::getline(in, line);) {
        // Drops whatever the log puts before the message, so the comparison does not depend on it.
        // Lines without the marker, such as the lone "#", are kept whole.
        const std::size_t message = line.find("klLLKMA::dumpMemoryLeaks()");
        lines.push_back(message != std::string::npos ? line.substr(message) : line);
    }
    EXPECT_EQ(lines, expected);
    // At the debug level the report also goes to stderr, which is checked by one sample line.
    EXPECT_NE(debugger.find("ADDRESS 0x00005a5a12345670\t77 bytes unfreed"), std::string::npos);
    EXPECT_EQ(heapCounters(), (Counters {})) << "the report changes nothing";

    klLLKMA::_kernel_track_heap_free(fakeAddress(0x5a5a12345670), __FILE__, __LINE__);
    klLLKMA::_kernel_track_heap_free(fakeAddress(0x10), __FILE__, __LINE__);
    klLLKMA::virtual_free(pages, __FILE__, __LINE__);
}

TEST(TrackerBucket, KeepsItsTailThroughRemovals)
{
    klLLKMA_LinkedList bucket;
    int a = 0, b = 0, c = 0;
    // addNode returns the number of nodes after the insertion, so the return values also check the
    // count.
    EXPECT_EQ(bucket.addNode(&a, 1, KL_KMA_KIND_OBJECT), 1);
    EXPECT_EQ(bucket.addNode(&b, 2, KL_KMA_KIND_BLOCK), 2);
    EXPECT_EQ(bucket.addNode(&c, 3, KL_KMA_KIND_OBJECT), 3);

    EXPECT_EQ(bucket.delNode(&c), 1) << "the tail";
    // A tail left pointing at the removed node would lose this one. After the head is removed too,
    // the list holds b with size 2 and c with size 4.
    EXPECT_EQ(bucket.addNode(&c, 4, KL_KMA_KIND_OBJECT), 3) << "appends after the new tail";
    EXPECT_EQ(bucket.delNode(&a), 1) << "the head";
    EXPECT_EQ(bucket.delNode(&a), 0);

    std::uint32_t size = 0;
    // The address matches but the kind does not, so the node must stay; the lookup at index 1
    // below still finds it with size 4.
    EXPECT_EQ(bucket.delNode(&c, KL_KMA_KIND_BLOCK, size), 0) << "of another kind";
    EXPECT_EQ(bucket.getNodeByIndex(0)->address, &b);
    EXPECT_EQ(bucket.getNodeByIndex(1)->size, 4u);
    EXPECT_EQ(bucket.getNodeByIndex(2), nullptr);
    EXPECT_EQ(bucket.getNodeByIndex(-1), nullptr);
    EXPECT_EQ(bucket.getNode(&b)->kind, KL_KMA_KIND_BLOCK);
    EXPECT_EQ(bucket.setLastNode()->address, &c);

    bucket.eraseList();
    EXPECT_EQ(bucket.getCount(), 0);
    EXPECT_EQ(bucket.getHead(), nullptr);
    EXPECT_EQ(bucket.setLastNode(), nullptr);
    // An erased list must accept nodes again and count from 1.
    EXPECT_EQ(bucket.addNode(&a, 1, KL_KMA_KIND_OBJECT), 1);
}

TEST(TrackerThreaded, ThreadsAllocateFreeAndLogAtOnce)
{
    klTraceManager* log = klTraceManager::getInstance();
    log->_startup();
    klLLKMA::_startup();
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 4000;
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t) {
        workers.emplace_back([t, log] {
            klSRand(static_cast<unsigned>(t + 1));
            std::vector<void*> live;
            for (int i = 0; i < ROUNDS; ++i) {
                void* block = KL_HEAP_ALLOC(1 + klRand() % 200);
                // A failed assertion inside the lambda ends only this worker. The totals after the
                // join would then fail as well.
                ASSERT_NE(block, nullptr);
                live.push_back(block);
                // About two rounds in three release a block, so a worker's list grows to roughly
                // 1300 blocks and the releases hit blocks of very different ages.
                if (klRand() % 3 != 0) {
                    const std::size_t victim = static_cast<std::size_t>(klRand()) % live.size();
                    KL_HEAP_FREE(live[victim]);
                    // Filling the gap with the last entry avoids shifting the rest. If the victim
                    // is the last entry, it is copied onto itself and then popped.
                    live[victim] = live.back();
                    live.pop_back();
                }
                // This is true for i = 0, 500, up to 3500, so each worker logs 8 lines. The
                // snapshot is taken only to run against the other threads' updates.
                if (i % 500 == 0) {
                    klLLKMA::getHeapInfo();
                    log->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "worker %d at %d", t, i);
                }
            }
            for (void* block : live)
                KL_HEAP_FREE(block);
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    // Read after the join, when no worker can change the counters any more. Collisions are not
    // compared because they depend on the addresses handed out.
    const Counters after = heapCounters();
    EXPECT_EQ(after.allocs, THREADS * ROUNDS);
    EXPECT_EQ(after.frees, THREADS * ROUNDS);
    EXPECT_EQ(after.bytes, 0);
    EXPECT_EQ(after.badFrees, 0);
    std::istringstream in(readFileText("Kelvane_0001.log"));
    int lines = 0;
    // A line counts only if the message starts right after a "#" and the line ends with one, so
    // messages torn apart by other threads would lower the number. On an empty line find fails
    // first, so back() is not called.
    for (std::string line; std::getline(in, line);)
        lines += line.find("#worker ") != std::string::npos && line.back() == '#' ? 1 : 0;
    EXPECT_EQ(lines, THREADS * ROUNDS / 500);
}

} // namespace
