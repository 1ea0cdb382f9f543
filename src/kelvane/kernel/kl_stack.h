#pragma once

#include <kelvane/kl_api.h>

/// A stack of untyped pointers of fixed capacity, which it never owns. Nothing can be pushed or
/// popped until `initStack` has made the slots.
class KL_API klStack {
public:
    klStack();
    /// Releases the slots.
    ~klStack();
    klStack(const klStack&) = delete;
    klStack& operator=(const klStack&) = delete;

    /// Makes `capacity` empty slots (a negative capacity counts as 0), releasing any earlier ones.
    void initStack(int capacity);
    /// Zeroes the slots and empties the stack.
    void clearStack();
    /// Ignored when the stack is not initialised or full.
    void push(void* pointer);
    /// The top pointer, removed; NULL when the stack is not initialised or empty.
    void* pop();
    /// The top pointer, left in place; NULL when the stack is not initialised or empty.
    void* getTop() const;
    int isEmpty() const { return m_top < 1; }
    int isFull() const { return m_top >= m_capacity; }
    /// Does nothing: stacks are not copied.
    void copyStack(klStack* other);

private:
    bool isInitialised() const;

    void** m_slots;
    int m_capacity;
    int m_top;
    int m_flags;
};
