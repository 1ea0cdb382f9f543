/*
 * Keeps pointers in one heap array, with m_top counting those held and so indexing the next free
 * slot.
 */
#include <kelvane/kernel/kl_stack.h>

#include <new>

namespace {

constexpr int KL_STACK_INITIALISED = 1 << 0;

} // namespace

klStack::klStack()
    : m_slots(nullptr)
    , m_capacity(0)
    , m_top(0)
    , m_flags(0)
{
}

klStack::~klStack()
{
    delete[] m_slots;
}

void klStack::initStack(int capacity)
{
    delete[] m_slots;
    m_capacity = capacity > 0 ? capacity : 0;
    // The parentheses null every slot. If the allocation fails, capacity 0 makes the stack both
    // empty and full, so pushes are ignored and pops give NULL.
    m_slots = new (std::nothrow) void*[m_capacity]();
    if (m_slots == nullptr)
        m_capacity = 0;
    m_top = 0;
    m_flags |= KL_STACK_INITIALISED;
}

void klStack::clearStack()
{
    for (int i = 0; i < m_capacity; ++i)
        m_slots[i] = nullptr;
    m_top = 0;
}

bool klStack::isInitialised() const
{
    return (m_flags & KL_STACK_INITIALISED) != 0;
}

void klStack::push(void* pointer)
{
    if (!isInitialised() || isFull())
        return;
    m_slots[m_top++] = pointer;
}

void* klStack::pop()
{
    if (!isInitialised() || isEmpty())
        return nullptr;
    // The slot keeps its old pointer until a later push overwrites it or clearStack nulls it.
    return m_slots[--m_top];
}

void* klStack::getTop() const
{
    if (!isInitialised() || isEmpty())
        return nullptr;
    return m_slots[m_top - 1];
}

void klStack::copyStack(klStack* /*other*/) { }
