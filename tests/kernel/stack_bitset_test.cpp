/*
 * Checks the pointer stack at its limits (full, empty and without slots) and the 32-bit set
 * through its raw bytes in memory.
 */
#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kernel/kl_stack.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Makes a pointer value to compare, never to read through. Callers start at 1, since 0 would look
// like the NULL of an empty stack.
void* item(std::uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

// Needs the set to be exactly the four bytes of its word, as the copy takes its whole size.
std::array<std::uint8_t, 4> bytesOf(const klBitset32& bits)
{
    std::array<std::uint8_t, 4> bytes {};
    std::memcpy(bytes.data(), &bits, sizeof(bits));
    return bytes;
}

} // namespace

TEST(Stack, KeepsWhatFitsAndPopsInReverse)
{
    klStack stack;
    stack.initStack(2);
    EXPECT_TRUE(stack.isEmpty());
    stack.push(item(1));
    stack.push(item(2));
    // With both slots taken, the third item is dropped and the top stays item 2.
    stack.push(item(3));
    EXPECT_TRUE(stack.isFull());
    EXPECT_EQ(stack.getTop(), item(2));
    EXPECT_EQ(stack.pop(), item(2));
    EXPECT_EQ(stack.pop(), item(1));
    EXPECT_EQ(stack.pop(), nullptr);
    EXPECT_EQ(stack.getTop(), nullptr);
    EXPECT_TRUE(stack.isEmpty());

    stack.push(item(4));
    stack.clearStack();
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(stack.pop(), nullptr);

    stack.initStack(3); // a new set of slots, empty
    stack.push(item(5));
    EXPECT_EQ(stack.getTop(), item(5));
    klStack other;
    // `other` has no slots, so it receives nothing, and the source keeps its item.
    other.copyStack(&stack);
    EXPECT_EQ(other.pop(), nullptr);
    EXPECT_EQ(stack.pop(), item(5));
}

TEST(Stack, DoesNothingBeforeInitStack)
{
    klStack stack;
    stack.push(item(1));
    EXPECT_EQ(stack.pop(), nullptr);
    EXPECT_EQ(stack.getTop(), nullptr);
    EXPECT_TRUE(stack.isEmpty());

    klStack none;
    // A negative size gives no slots, so the stack counts as full.
    none.initStack(-3);
    none.push(item(1));
    EXPECT_TRUE(none.isFull());
    EXPECT_EQ(none.pop(), nullptr);
}

TEST(Bitset32, BitNIsBitNOfTheLittleEndianWord)
{
    klBitset32 bits;
    EXPECT_EQ(bytesOf(bits), (std::array<std::uint8_t, 4> {0, 0, 0, 0}));
    bits.set(3);
    EXPECT_EQ(bytesOf(bits), (std::array<std::uint8_t, 4> {8, 0, 0, 0}));
    bits.set(9);
    bits.set(31);
    // Bit 9 is bit 1 of byte 1, giving 2; bit 31 is bit 7 of byte 3, giving 0x80.
    EXPECT_EQ(bytesOf(bits), (std::array<std::uint8_t, 4> {8, 2, 0, 0x80}));
    for (int outside : {32, -1, 1000}) {
        bits.set(outside);
        // An index wrapped modulo 32 would show: -1 would become 31, and this call would clear the
        // 0x80.
        bits.clear(outside);
        EXPECT_EQ(bits.isSet(outside), 0);
    }
    EXPECT_EQ(bytesOf(bits), (std::array<std::uint8_t, 4> {8, 2, 0, 0x80}));
    EXPECT_EQ(bits.isSet(9), 1);
    EXPECT_EQ(bits.isSet(10), 0);
    bits.clear(9);
    EXPECT_EQ(bits.isSet(9), 0);

    bits.setAll();
    EXPECT_EQ(bytesOf(bits), (std::array<std::uint8_t, 4> {0xff, 0xff, 0xff, 0xff}));
    bits.clear(0);
    EXPECT_EQ(bytesOf(bits), (std::array<std::uint8_t, 4> {0xfe, 0xff, 0xff, 0xff}));
    bits.clearAll();
    EXPECT_EQ(bytesOf(bits), (std::array<std::uint8_t, 4> {0, 0, 0, 0}));
}
