#include <kelvane/kernel/kl_quicksort.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Item i of n items of one shape.
struct Shape {
    std::string name;
    int (*value)(int i, int n, std::mt19937& random);
    // A middle pivot splits these well. On an organ pipe it is the largest item of every range,
    // which costs quadratic time but must still sort.
    bool splitsWell = true;
};

const Shape shapes[] = {
    {"random", [](int, int, std::mt19937& r) { return static_cast<int>(r() % 1000000); }},
    {"sorted", [](int i, int, std::mt19937&) { return i; }},
    {"reversed", [](int i, int n, std::mt19937&) { return n - i; }},
    {"all equal", [](int, int, std::mt19937&) { return 7; }},
    {"two values", [](int, int, std::mt19937& r) { return static_cast<int>(r() % 2); }},
    {"organ pipe", [](int i, int n, std::mt19937&) { return std::min(i, n - 1 - i); }, false},
    {"sawtooth", [](int i, int, std::mt19937&) { return i % 17; }},
};

std::vector<int> make(const Shape& shape, int count, std::mt19937& random)
{
    std::vector<int> items;
    for (int i = 0; i < count; ++i)
        items.push_back(shape.value(i, count, random));
    return items;
}

// The sort as the kernel's depth and priority sorts state it, written plainly: Hoare's
// partition about the key of element (low + high) / 2, then low to j and i to high.
struct Keyed {
    int key;
    int id;
};

void plainQuickSort(std::vector<Keyed>& items, int low, int high)
{
    int i = low;
    int j = high;
    const int pivot = items[static_cast<std::size_t>((low + high) / 2)].key;
    while (i <= j) {
        while (items[static_cast<std::size_t>(i)].key < pivot)
            ++i;
        while (items[static_cast<std::size_t>(j)].key > pivot)
            --j;
        if (i <= j) {
            std::swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
    }
    if (low < j)
        plainQuickSort(items, low, j);
    if (i < high)
        plainQuickSort(items, i, high);
}

} // namespace

TEST(QuickSort, LeavesEqualKeysInTheOrderOfThePlainProcedure)
{
    // Which of two meshes or scenes of equal key comes first is part of the result, so the
    // whole permutation must match, not only the keys.
    std::mt19937 random(5);
    for (const Shape& shape : shapes) {
        for (int count : {2, 3, 7, 64, 1000}) {
            SCOPED_TRACE(shape.name + " of " + std::to_string(count));
            std::vector<Keyed> items;
            for (int key : make(shape, count, random))
                items.push_back({key % 5, static_cast<int>(items.size())});
            std::vector<Keyed> expected = items;
            plainQuickSort(expected, 0, count - 1);

            klQuickSort(items.data(), count, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
            std::vector<int> ids;
            std::vector<int> expectedIds;
            for (std::size_t k = 0; k < items.size(); ++k) {
                ids.push_back(items[k].id);
                expectedIds.push_back(expected[k].id);
            }
            EXPECT_EQ(ids, expectedIds);
        }
    }
}

TEST(QuickSort, AgreesWithStdSortOnManyShapesAndSizes)
{
    std::mt19937 random(7);
    for (const Shape& shape : shapes) {
        for (int count : {0, 1, 2, 3, 5, 16, 101, 5000}) {
            SCOPED_TRACE(shape.name + " of " + std::to_string(count));
            std::vector<int> items = make(shape, count, random);
            std::vector<int> expected = items;
            std::sort(expected.begin(), expected.end());
            long comparisons = 0;
            klQuickSort(items.data(), count, [&](int a, int b) {
                ++comparisons;
                return a < b;
            });
            EXPECT_EQ(items, expected);
            // No quadratic blow-up, equal keys included: a generous n log n bound.
            const double bound = 4.0 * (count + 1) * std::log2(count + 2.0);
            if (shape.splitsWell) {
                EXPECT_LE(comparisons, static_cast<long>(bound));
            }
        }
    }
}

TEST(QuickSort, SortsRecordsByKeyWithAnyOrder)
{
    // Depth sorts order records far to near by a float key.
    struct Record {
        float depth;
        int id;
    };
    std::mt19937 random(11);
    std::vector<Record> records;
    for (int i = 0; i < 1000; ++i)
        records.push_back({static_cast<float>(random() % 50) * 0.5f, i});
    std::vector<Record> expected = records;
    const auto farFirst = [](const Record& a, const Record& b) { return a.depth > b.depth; };
    std::sort(expected.begin(), expected.end(), farFirst);

    klQuickSort(records.data(), static_cast<int>(records.size()), farFirst);
    ASSERT_EQ(records.size(), expected.size());
    std::vector<int> ids;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].depth, expected[i].depth);
        ids.push_back(records[i].id);
    }
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(ids[static_cast<std::size_t>(i)], i); // a permutation: nothing lost or doubled

    int plain[] = {3, 1, 2};
    klQuickSort(plain, 3);
    EXPECT_EQ(std::vector<int>(plain, plain + 3), (std::vector<int> {1, 2, 3}));
    klQuickSort(static_cast<int*>(nullptr), 10);
}

TEST(QuickSort, AnInconsistentOrderStaysInsideTheArray)
{
    // Not a strict weak ordering: the sort must still end, touch nothing outside the array
    // and keep every item.
    const struct {
        const char* name;
        bool (*less)(int, int);
    } orders[] = {
        {"always true", [](int, int) { return true; }},
        {"less or equal", [](int a, int b) { return a <= b; }},
    };
    std::mt19937 random(3);
    for (const auto& [name, less] : orders) {
        SCOPED_TRACE(name);
        std::vector<int> items(257);
        for (int& x : items)
            x = static_cast<int>(random() % 5);
        std::vector<int> sortedBefore = items;
        std::sort(sortedBefore.begin(), sortedBefore.end());
        klQuickSort(items.data(), static_cast<int>(items.size()), less);
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, sortedBefore);
    }
}
