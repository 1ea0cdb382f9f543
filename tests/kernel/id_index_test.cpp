/*
 * Tests klIdIndex, a map from int ids to values, in two ways: a long random run beside a std::map,
 * and a check of extreme ids together with the heap bytes the index holds.
 */
#include <kelvane/kernel/kl_id_index.h>
#include <kelvane/kernel/kl_llkma.h>

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>

namespace {

// The index must agree with a plain map after every step of a long random run of inserts,
// replacements and erasures over a small range of ids, so that probe runs grow, wrap and are
// cut in every way.
TEST(IdIndex, AgreesWithAMapThroughInsertsAndErasures)
{
    klIdIndex<long> index;
    std::map<int, long> model;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> ids(-40, 200);
    for (int step = 0; step < 20000; ++step) {
        const int id = ids(random);
        // About one step in three erases, often an id that is absent, which must change nothing.
        if (random() % 3 == 0) {
            index.erase(id);
            model.erase(id);
        } else {
            ASSERT_TRUE(index.insert(id, step));
            model[id] = step;
        }
        ASSERT_EQ(index.size(), static_cast<int>(model.size()));
        // The size is compared at each step; looking up all 241 ids costs more, so it is done at
        // every 97th.
        if (step % 97 == 0) {
            for (int probe = -40; probe <= 200; ++probe) {
                const auto expected = model.find(probe);
                // find returns a pointer, so a stored 0 differs from an absent id, which gives
                // null.
                const long* found = index.find(probe);
                if (expected == model.end())
                    ASSERT_EQ(found, nullptr) << "step " << step << " id " << probe;
                else
                    ASSERT_TRUE(found != nullptr && *found == expected->second)
                        << "step " << step << " id " << probe;
            }
        }
    }
}

TEST(IdIndex, AnyIntIsAnIdAndAnEmptyIndexHoldsNoMemory)
{
    const int before = klLLKMA::getHeapInfo()->currentBytes;
    klIdIndex<int> index;
    EXPECT_EQ(index.find(0), nullptr);
    index.erase(5);
    // The extremes show that no id is reserved as a mark for an empty slot. Halving -1 gives 0, so
    // two of the ids share a value.
    for (const int id : {0, -1, INT_MIN, INT_MAX})
        ASSERT_TRUE(index.insert(id, id / 2));
    for (const int id : {0, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(*index.find(id), id / 2);
    EXPECT_GT(klLLKMA::getHeapInfo()->currentBytes, before);

    for (const int id : {INT_MAX, 0, INT_MIN, -1})
        index.erase(id);
    EXPECT_EQ(index.size(), 0);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before) << "the last erase releases the slots";

    for (int id = 1; id <= 1000; ++id)
        index.insert(id, id);
    // After growing to 1000 ids, clear must bring the heap back to the starting count too, just as
    // erasing the last id does.
    index.clear();
    EXPECT_EQ(index.find(500), nullptr);
    EXPECT_EQ(klLLKMA::getHeapInfo()->currentBytes, before);
}

} // namespace
