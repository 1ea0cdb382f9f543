#include <kelvane/kernel/kl_hash_table.h>
#include <kelvane/kernel/kl_llkma.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

void* item(std::uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

klHashTable* probingTable(klHashTable& table, int size)
{
    table.setCollisionPolicy(KL_HASH_LINEAR_PROBING);
    table.init(size);
    return &table;
}

} // namespace

TEST(HashTable, HashesMaskWithSizeMinusOne)
{
    klHashTable table; // 1,021 indices, mask 1,020
    std::set<int> indices;
    for (std::uint32_t key = 0; key < 70000; key += 7) {
        const int index = table._hashFunc_u32(key);
        ASSERT_EQ(index, static_cast<int>(((key >> 8) ^ key) & 1020u));
        indices.insert(index);
    }
    EXPECT_EQ(indices.size(), 256u);
    EXPECT_EQ(*indices.rbegin(), 1020);
    EXPECT_EQ(table._hashFunc_u32(0x12345678u), static_cast<int>((0x123456u ^ 0x12345678u) & 1020u));

    // Characters count as signed bytes: 'a' + 'b' = 195; 'a' + 0xFF = 96.
    EXPECT_EQ(table._hashFunc_str("ab"), 195 & 1020);
    EXPECT_EQ(table._hashFunc_str("a\xff"), 96);
    EXPECT_EQ(table._hashFunc_str(""), 0);
    EXPECT_EQ(table._hashFunc_str(nullptr), 0);
    table.init(1024);
    EXPECT_EQ(table._hashFunc_str("\xff"), 1023); // -1 AND 1023
}

TEST(HashTable, ChainedAnagramsShareABucketAndStayApart)
{
    klHashTable table;
    table.insert("listen", item(1));
    table.insert("silent", item(2));
    EXPECT_EQ(table.getCollisions(), 1);
    EXPECT_EQ(table.getData("listen"), item(1));
    EXPECT_EQ(table.getData("silent"), item(2));
    EXPECT_EQ(table.getData("tinsel"), nullptr);

    table.remove("listen");
    EXPECT_EQ(table.getData("listen"), nullptr);
    EXPECT_EQ(table.getData("silent"), item(2));
    table.insert("enlist", item(3)); // the bucket holds two again
    EXPECT_EQ(table.getCollisions(), 2);
}

TEST(HashTable, ChainedNumericKeysKeepInsertOrder)
{
    klHashTable table;
    table.insert(5u, item(1));
    table.insert(5u, item(2));
    table.insert(5u + 1024u * 256u, item(3)); // same index: the mask drops the high bits
    EXPECT_EQ(table.getCollisions(), 2);
    EXPECT_EQ(table.getData(5u), item(1));
    table.remove(5u);
    EXPECT_EQ(table.getData(5u), item(2));
    table.remove(5u);
    EXPECT_EQ(table.getData(5u), nullptr);
    EXPECT_EQ(table.getData(5u + 1024u * 256u), item(3));
    table.remove(77u); // absent: nothing happens
    EXPECT_EQ(table.getData(5u + 1024u * 256u), item(3));

    table.init(16);
    EXPECT_EQ(table.getCollisions(), 0);
    EXPECT_EQ(table.getData(5u + 1024u * 256u), nullptr);
}

TEST(HashTable, StringKeysCompareOnAtMost255Characters)
{
    // Keys of 300 characters; each change adds 13 at one place and takes 13 at another, so all
    // of them hash alike and only the comparison can tell them apart.
    const std::string base(300, 'k');
    const auto changedAt = [&](std::size_t first, std::size_t second) {
        std::string key = base;
        key[first] = 'k' + 13;
        key[second] = 'k' - 13;
        return key;
    };
    const std::string lateChange = changedAt(280, 290);
    const std::string earlyChange = changedAt(200, 290);
    for (int policy : {KL_HASH_CHAINED_LISTS, KL_HASH_LINEAR_PROBING}) {
        SCOPED_TRACE(policy);
        klHashTable table;
        table.setCollisionPolicy(policy);
        table.init(64);
        ASSERT_EQ(table._hashFunc_str(lateChange.c_str()), table._hashFunc_str(base.c_str()));
        ASSERT_EQ(table._hashFunc_str(earlyChange.c_str()), table._hashFunc_str(base.c_str()));
        table.insert(base.c_str(), item(1));
        EXPECT_EQ(table.getData(base.c_str()), item(1));
        EXPECT_EQ(table.getData(lateChange.c_str()), item(1)); // only 255 characters were kept
        EXPECT_EQ(table.getData(earlyChange.c_str()), nullptr);
        table.remove(earlyChange.c_str());
        EXPECT_EQ(table.getData(base.c_str()), item(1));
        table.remove(lateChange.c_str());
        EXPECT_EQ(table.getData(base.c_str()), nullptr);
    }
}

TEST(HashTable, ProbingWalksUpThenDownAndDropsWhenFull)
{
    klHashTable table;
    probingTable(table, 4);
    // 2, 6, 10, 14 and 18 all hash to index 2 of a four-slot table.
    const struct {
        std::uint32_t key;
        int collisionsAfter;
    } inserts[] = {{2, 0}, {6, 1}, {10, 3}, {14, 6}, {18, 10}};
    for (const auto& [key, collisionsAfter] : inserts) {
        SCOPED_TRACE(key);
        table.insert(key, item(key));
        EXPECT_EQ(table.getCollisions(), collisionsAfter);
    }
    for (std::uint32_t key : {2u, 6u, 10u, 14u})
        EXPECT_EQ(table.getData(key), item(key));
    EXPECT_EQ(table.getData(18u), nullptr); // the table was full

    // Lookups go on past a free slot.
    table.remove(6u);
    EXPECT_EQ(table.getData(6u), nullptr);
    EXPECT_EQ(table.getData(10u), item(10));
    EXPECT_EQ(table.getData(14u), item(14));

    // NULL data takes no slot: the free slot is still there for the next entry.
    table.insert(22u, nullptr);
    table.insert("d", item(30)); // 'd' is 100, index 0: slots 0 to 2 are taken, 3 is free
    EXPECT_EQ(table.getData("d"), item(30));
    EXPECT_EQ(table.getCollisions(), 14); // one passed by the NULL insert, three by this one
    EXPECT_EQ(table.getData(22u), nullptr);
    table.insert(26u, item(26));
    EXPECT_EQ(table.getData(26u), nullptr);
}

TEST(HashTable, ProbingFreeSlotsNeverMatch)
{
    // Key 0 goes to slot 1 because key 4 holds slot 0. Once key 4 is gone, the empty slot 0
    // looks like key 0 but holds nothing; the lookup and the removal must reach slot 1.
    klHashTable table;
    probingTable(table, 4);
    table.insert(4u, item(4));
    table.insert(0u, item(1));
    table.remove(4u);
    EXPECT_EQ(table.getData(0u), item(1));
    table.remove(0u);
    EXPECT_EQ(table.getData(0u), nullptr);
}

TEST(HashTable, PolicyAndSizeChangesAreSafe)
{
    klHashTable table;
    table.setCollisionPolicy(5);
    EXPECT_EQ(table.getCollisionPolicy(), KL_HASH_CHAINED_LISTS);
    table.insert(1u, item(1));

    // The new policy has no slots until init: the table takes and finds nothing meanwhile.
    table.setCollisionPolicy(KL_HASH_LINEAR_PROBING);
    EXPECT_EQ(table.getCollisionPolicy(), KL_HASH_LINEAR_PROBING);
    table.insert(2u, item(2));
    EXPECT_EQ(table.getData(2u), nullptr);
    table.remove(1u);
    table.init(8);
    table.insert(2u, item(2));
    EXPECT_EQ(table.getData(2u), item(2));

    for (int size : {0, -5}) {
        SCOPED_TRACE(size);
        for (int policy : {KL_HASH_CHAINED_LISTS, KL_HASH_LINEAR_PROBING}) {
            table.setCollisionPolicy(policy);
            table.init(size);
            table.insert(3u, item(3));
            table.insert("three", item(3));
            EXPECT_EQ(table.getData(3u), nullptr);
            EXPECT_EQ(table.getData("three"), nullptr);
            table.remove(3u);
        }
    }
    table.free();
    EXPECT_EQ(table.getData(3u), nullptr);
}

TEST(HashTable, AnOverridingHashFunctionIsUsedAndKeptInRange)
{
    // Everything to one index, or, for string keys, to an index past the end.
    class klOneBucketTable : public klHashTable {
    public:
        int _hashFunc_u32(std::uint32_t) const override { return 3; }
        int _hashFunc_str(const char*) const override { return 5000; }
    };
    klOneBucketTable table;
    table.insert(10u, item(10));
    table.insert(20u, item(20));
    table.insert(30u, item(30));
    EXPECT_EQ(table.getCollisions(), 2);
    EXPECT_EQ(table.getData(20u), item(20));
    table.insert("out of range", item(1));
    EXPECT_EQ(table.getData("out of range"), nullptr);
}

TEST(HashTable, GivesBackAllItsMemory)
{
    const auto liveBytes = [] { return klLLKMA::getHeapInfo()->currentBytes; };
    const int before = liveBytes();
    for (int policy : {KL_HASH_CHAINED_LISTS, KL_HASH_LINEAR_PROBING}) {
        SCOPED_TRACE(policy);
        {
            klHashTable table;
            table.setCollisionPolicy(policy);
            table.init(32);
            for (std::uint32_t key = 0; key < 40; ++key)
                table.insert(key, item(key + 1));
            table.insert("name", item(1));
            table.remove(3u);
            EXPECT_GT(liveBytes(), before);
            table.init(8); // the old lists, entries and slots go
            table.insert(1u, item(1));
        }
        EXPECT_EQ(liveBytes(), before);
    }
}
