#pragma once

#include <kelvane/kernel/kl_heap_array.h>
#include <kelvane/kernel/kl_llkma.h>

#include <cstdint>
#include <type_traits>

/// An index from ids to values, kept beside the list that owns the items and their order, so
/// that finding an item by id takes the same time however many there are. Any int is a valid
/// id; each id has at most one value.
///
/// The slots are one zero-filled block of the tracked heap, open-addressed with linear probing
/// and never more than half full. The block is released when the index becomes empty, so an
/// empty index holds no memory. When memory runs out an insert is dropped and returns false.
/// `V` must be trivially copyable and valid as zero bytes. Not locked: one owner, one thread.
template <class V> class klIdIndex {
    static_assert(std::is_trivially_copyable_v<V>, "slots are moved as bytes");

public:
    klIdIndex() = default;
    ~klIdIndex() { clear(); }
    klIdIndex(const klIdIndex&) = delete;
    klIdIndex& operator=(const klIdIndex&) = delete;

    /// The value of `id`, or NULL. The pointer is valid until the next insert or erase.
    V* find(int id) const
    {
        Slot* slot = findSlot(id);
        return slot != nullptr ? &slot->value : nullptr;
    }

    /// Sets the value of `id`, replacing any it had. False (nothing changed) when memory runs out.
    bool insert(int id, const V& value)
    {
        if (V* held = find(id)) {
            *held = value;
            return true;
        }
        if ((m_count + 1) * 2 > m_capacity && !grow())
            return false;
        place(id, value);
        ++m_count;
        return true;
    }

    /// Removes `id` and its value, if present.
    void erase(int id)
    {
        const Slot* held = findSlot(id);
        if (held == nullptr)
            return;
        auto hole = static_cast<std::uint32_t>(held - m_slots);
        m_slots[hole].used = 0;
        // Moves later slots of the run back into the hole wherever their home allows, so that no
        // probe stops early at the emptied slot.
        for (std::uint32_t at = next(hole); m_slots[at].used != 0; at = next(at)) {
            const std::uint32_t wanted = home(m_slots[at].id);
            const bool reachesHole = ((at - wanted) & mask()) >= ((at - hole) & mask());
            if (reachesHole) {
                m_slots[hole] = m_slots[at];
                m_slots[at].used = 0;
                hole = at;
            }
        }
        if (--m_count == 0)
            clear();
    }

    /// Removes every id and releases the slots.
    void clear()
    {
        KL_HEAP_FREE(m_slots);
        m_slots = nullptr;
        m_capacity = 0;
        m_count = 0;
    }

    int size() const { return m_count; }

private:
    struct Slot {
        int id;
        int used;
        V value;
    };

    std::uint32_t mask() const { return static_cast<std::uint32_t>(m_capacity) - 1; }
    std::uint32_t next(std::uint32_t at) const { return (at + 1) & mask(); }
    // Fibonacci hashing: consecutive ids, the common case, land far apart.
    std::uint32_t home(int id) const
    {
        return static_cast<std::uint32_t>(
                   (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) * 0x9E3779B97F4A7C15ull) >> 32)
            & mask();
    }

    Slot* findSlot(int id) const
    {
        if (m_count == 0)
            return nullptr;
        for (std::uint32_t at = home(id);; at = next(at)) {
            if (m_slots[at].used == 0)
                return nullptr;
            if (m_slots[at].id == id)
                return &m_slots[at];
        }
    }

    void place(int id, const V& value)
    {
        std::uint32_t at = home(id);
        while (m_slots[at].used != 0)
            at = next(at);
        m_slots[at] = Slot {id, 1, value};
    }

    bool grow()
    {
        const int capacity = m_capacity == 0 ? 16 : m_capacity * 2;
        Slot* slots = klHeapAllocArray<Slot>(capacity);
        if (slots == nullptr)
            return false;
        Slot* old = m_slots;
        const int oldCapacity = m_capacity;
        m_slots = slots;
        m_capacity = capacity;
        for (int i = 0; i < oldCapacity; ++i)
            if (old[i].used != 0)
                place(old[i].id, old[i].value);
        KL_HEAP_FREE(old);
        return true;
    }

    Slot* m_slots = nullptr;
    int m_capacity = 0; // a power of two, or 0 with no slots
    int m_count = 0;
};
