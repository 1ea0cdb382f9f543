/*
 * Checks that the bounded string copies cut the text to the target's size, terminate it and return
 * the target.
 */
#include <kelvane/kernel/kl_string.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(String, BoundedCopyCutsAndAlwaysTerminates)
{
    const struct {
        const char* source;
        std::size_t capacity;
        const char* expected;
    } cases[] = {
        {"ship", 8, "ship"},
        {"abcdefg", 8, "abcdefg"}, // exactly fills the buffer
        {"abcdefgh", 8, "abcdefg"},
        {"abc", 1, ""},
        {nullptr, 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source == nullptr ? "NULL" : c.source);
        char target[8];
        // Filled with a nonzero byte, so that a missing terminator cannot be hidden by a zero
        // already there.
        std::memset(target, 'z', sizeof target);
        EXPECT_EQ(klCopyBounded(target, c.capacity, c.source), target);
        EXPECT_STREQ(target, c.expected);
    }

    char untouched[4] = "old";
    // Capacity 0 has no room even for a terminator, so the old text must stay.
    EXPECT_EQ(klCopyBounded(untouched, 0, "new"), untouched);
    EXPECT_STREQ(untouched, "old");
    EXPECT_EQ(klCopyBounded(nullptr, 8, "new"), nullptr);
}

TEST(String, NameCopyReadsNoMoreOfTheSourceThanFits)
{
    // A field without a terminator, alone in its block: reading one byte past it is caught by
    // the address sanitizer.
    const auto field = std::make_unique<char[]>(7);
    std::memset(field.get(), 'x', 7);
    char name[8];
    klCopyName(name, field.get());
    EXPECT_STREQ(name, "xxxxxxx");

    char shortName[4];
    // No size is passed; the array's own 4 places give three characters and the terminator.
    EXPECT_EQ(klCopyName(shortName, "klMesh_12"), shortName);
    EXPECT_STREQ(shortName, "klM");
}

} // namespace
