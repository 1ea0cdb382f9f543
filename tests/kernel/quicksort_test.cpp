#include <kelvane/kernel/kl_quicksort.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

struct Shape {
    std::string name;
    std::vector<int> (*make)(int count, std::mt19937& random);
    // A middle pivot splits these well. On an organ pipe it is the largest item of every range,
    // which costs quadratic time but must still sort.
    bool splitsWell = true;
};

const Shape shapes[] = {
    {"random",
        [](int n, std::mt19937& r) {
            std::vector<int> v(static_cast<std::size_t>(n));
            for (int& x : v)
                x = static_cast<int>(r() % 1000000);
            return v;
        }},
    {"sorted",
        [](int n, std::mt19937&) {
            std::vector<int> v(static_cast<std::size_t>(n));
            std::iota(v.begin(), v.end(), 0);
            return v;
        }},
    {"reversed",
        [](int n, std::mt19937&) {
            std::vector<int> v(static_cast<std::size_t>(n));
            std::iota(v.rbegin(), v.rend(), 0);
            return v;
        }},
    {"all equal", [](int n, std::mt19937&) { return std::vector<int>(static_cast<std::size_t>(n), 7); }},
    {"two values",
        [](int n, std::mt19937& r) {
            std::vector<int> v(static_cast<std::size_t>(n));
            for (int& x : v)
                x = static_cast<int>(r() % 2);
            return v;
        }},
    {"organ pipe",
        [](int n, std::mt19937&) {
            std::vector<int> v(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                v[static_cast<std::size_t>(i)] = std::min(i, n - 1 - i);
            return v;
        },
        false},
    {"sawtooth",
        [](int n, std::mt19937&) {
            std::vector<int> v(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                v[static_cast<std::size_t>(i)] = i % 17;
            return v;
        }},
};

} // namespace

TEST(QuickSort, AgreesWithStdSortOnManyShapesAndSizes)
{
    std::mt19937 random(7);
    for (const Shape& shape : shapes) {
        for (int count : {0, 1, 2, 3, 5, 16, 101, 5000}) {
            SCOPED_TRACE(shape.name + " of " + std::to_string(count));
            std::vector<int> items = shape.make(count, random);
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
