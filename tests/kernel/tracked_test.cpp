/*
 * Checks the tracked object, array and block helpers against two separate tallies: g_alive, kept
 * by the constructors and destructors of the test types, and the byte and call counts read from
 * klLLKMA::getHeapInfo(). Tests create through the KL_ macros, move or release the owners, and
 * expect no bytes left at the end. The fixture calls _startup and zeroes g_alive before each test,
 * and the absolute counts expected below rely on both.
 */
#include <kelvane/kernel/kl_tracked.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// Counted and Whole share this count, so one Whole adds two: itself and its Counted member.
int g_alive = 0;

// Counts its living instances, so that every construction is seen to meet its destruction.
struct Counted {
    Counted() { ++g_alive; }
    explicit Counted(std::string text, int number)
        : text(std::move(text))
        , number(number)
    {
        ++g_alive;
    }
    ~Counted() { --g_alive; }
    // An implicit copy constructor would not raise g_alive while the destructor still lowers it,
    // so copies would drive the count negative.
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

    std::string text;
    int number = 0;
    double padding[4] = {};
};

// A second base puts the Part's address away from the start of the whole object.
struct Tagged {
    virtual ~Tagged() = default;
    int tag = 7;
};
struct Part {
    // Virtual so that deleting through a Part* runs ~Whole; it also makes Part polymorphic, which
    // dynamic_cast<void*> needs.
    virtual ~Part() = default;
    int part = 0;
};
struct Whole : Tagged, Part {
    Whole() { ++g_alive; }
    ~Whole() override { --g_alive; }
    Counted member;
};

class Tracked : public testing::Test {
protected:
    void SetUp() override
    {
        klLLKMA::_startup();
        // The global outlives each test, so a leak in one would otherwise shift the counts of the
        // next.
        g_alive = 0;
    }
    static int liveBytes() { return klLLKMA::getHeapInfo()->currentBytes; }
    static int allocs() { return klLLKMA::getHeapInfo()->numAllocs; }
};

TEST_F(Tracked, NewRegistersTheObjectAndDeleteUnregistersIt)
{
    Counted* made = KL_TRACKED_NEW(Counted, "mesh", 3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text, "mesh");
    EXPECT_EQ(made->number, 3);
    EXPECT_EQ(liveBytes(), static_cast<int>(sizeof(Counted)));

    // Registered as an object made with new: the tracked heap must not release it.
    KL_HEAP_FREE(made);
    // The refused free is counted as bad, and the object stays alive for the proper delete below.
    EXPECT_EQ(klLLKMA::getHeapInfo()->numBadFrees, 1);

    KL_TRACKED_DELETE(made);
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(liveBytes(), 0);
    KL_TRACKED_DELETE(static_cast<Counted*>(nullptr));
    // Three releases were asked for: the refused one and the real delete are counted, the null one
    // is not.
    EXPECT_EQ(klLLKMA::getHeapInfo()->numFrees, 2) << "NULL is ignored";
}

TEST_F(Tracked, OwnerDestroysThroughABaseThatDoesNotStartTheObject)
{
    {
        klTrackedPtr<Part> part = KL_MAKE_TRACKED(Whole);
        ASSERT_TRUE(part);
        // dynamic_cast<void*> gives the start of the complete object. If the two addresses were
        // equal, a lookup by the Part address would succeed by luck and the test would prove
        // nothing.
        ASSERT_NE(static_cast<void*>(part.get()), dynamic_cast<void*>(part.get()));
        EXPECT_EQ(g_alive, 2);
        EXPECT_EQ(liveBytes(), static_cast<int>(sizeof(Whole)));
    }
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(liveBytes(), 0) << "the record of the whole object is found from its part";
}

// A base without a virtual destructor would destroy only its own part of the object.
struct PlainBase {
    int value = 0;
};
struct PlainDerived : PlainBase {
    std::string text;
};
static_assert(!std::is_constructible_v<klTrackedPtr<PlainBase>, klTrackedPtr<PlainDerived>&&>);
// Part's virtual destructor permits this conversion. The next one only adds const, so PlainDerived
// needs no virtual destructor for it.
static_assert(std::is_constructible_v<klTrackedPtr<Part>, klTrackedPtr<Whole>&&>);
static_assert(std::is_constructible_v<klTrackedPtr<const PlainDerived>, klTrackedPtr<PlainDerived>&&>);

TEST_F(Tracked, OwnershipMovesAndReleasesOnce)
{
    klTrackedPtr<Counted> first = KL_MAKE_TRACKED(Counted);
    klTrackedPtr<Counted> second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(g_alive, 1);

    // The new object is built before the assignment runs, so two exist for a moment; replacing the
    // old one brings the count back to 1.
    second = KL_MAKE_TRACKED(Counted, "next", 2);
    EXPECT_EQ(g_alive, 1) << "assignment destroys what was owned before";
    EXPECT_EQ(second->number, 2);
    EXPECT_EQ(liveBytes(), static_cast<int>(sizeof(Counted)));

    Counted* handedOut = second.release();
    EXPECT_FALSE(second);
    EXPECT_EQ(liveBytes(), static_cast<int>(sizeof(Counted))) << "released objects stay registered";
    // Adopting a raw pointer records nothing new, so allocs() below is still 2, one for each
    // KL_MAKE_TRACKED so far.
    klTrackedPtr<Counted> adopted(handedOut);
    adopted.reset();
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(liveBytes(), 0);
    EXPECT_EQ(allocs(), 2);

    // A read-only owner destroys and unregisters its object all the same.
    {
        const klTrackedPtr<const Counted> readOnly = KL_MAKE_TRACKED(Counted, "fixed", 9);
        EXPECT_EQ(readOnly->number, 9);
    }
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(liveBytes(), 0);
}

TEST_F(Tracked, ArraysAreValueInitialisedRegisteredAndDestroyedWhole)
{
    {
        klTrackedArray<Counted> objects = KL_MAKE_TRACKED_ARRAY(Counted, 3);
        klTrackedArray<int> numbers = KL_MAKE_TRACKED_ARRAY(int, 5);
        ASSERT_EQ(objects.size(), 3);
        EXPECT_EQ(g_alive, 3);
        EXPECT_TRUE(std::all_of(numbers.begin(), numbers.end(), [](int n) { return n == 0; }));
        // Only element bytes are counted; no array header or rounding enters the sum.
        EXPECT_EQ(liveBytes(), static_cast<int>(3 * sizeof(Counted) + 5 * sizeof(int)));

        // Both owners leave scope together. A final g_alive of 0 rather than -3 shows that the
        // emptied source destroys nothing.
        klTrackedArray<Counted> moved = std::move(objects);
        EXPECT_FALSE(objects);
        EXPECT_EQ(objects.size(), 0);
        EXPECT_EQ(moved.size(), 3);
    }
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(liveBytes(), 0);

    for (const int count : {0, -4}) {
        const klTrackedArray<int> none = KL_MAKE_TRACKED_ARRAY(int, count);
        EXPECT_FALSE(none);
        EXPECT_EQ(none.size(), 0);
    }
    EXPECT_EQ(allocs(), 2) << "an empty array records nothing";
}

TEST_F(Tracked, BlocksComeFromTheTrackedHeapAndGoBackToIt)
{
    klTrackedBlock block = KL_MAKE_TRACKED_BLOCK(64);
    ASSERT_TRUE(block);
    EXPECT_EQ(block.size(), 64);
    EXPECT_TRUE(std::all_of(block.data(), block.data() + 64, [](klByte b) { return b == 0; }));
    EXPECT_EQ(liveBytes(), 64);

    // Handed across a border, the block is the receiver's to release with heap_free.
    klByte* handedOut = block.release();
    EXPECT_FALSE(block);
    KL_HEAP_FREE(handedOut);
    EXPECT_EQ(liveBytes(), 0);
    // Unlike the object made with new in the first test, a block is accepted by KL_HEAP_FREE.
    EXPECT_EQ(klLLKMA::getHeapInfo()->numBadFrees, 0);

    {
        const klTrackedBlock owned = KL_MAKE_TRACKED_BLOCK(8);
        EXPECT_EQ(liveBytes(), 8);
    }
    EXPECT_EQ(liveBytes(), 0);
    EXPECT_FALSE(KL_MAKE_TRACKED_BLOCK(-1));
}

} // namespace
