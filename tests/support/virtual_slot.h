#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Plug-ins are built apart from the kernel, so both must place every virtual operation in the
// same slot of the virtual table.
namespace klTestSlots {

// Member pointers are read as the x86-64 C++ ABI lays them out; elsewhere the tests that use
// them are skipped.
#if defined(__x86_64__)
inline constexpr bool READABLE = true;
#else
inline constexpr bool READABLE = false;
#endif

// The slot of a virtual operation. A pointer to a virtual member holds 1 + the slot's byte
// offset in the table; the destructor fills two entries there but counts as the one slot 0.
template <class Member> int slotOf(Member member)
{
    struct {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } parts {};
    static_assert(sizeof(Member) == sizeof(parts));
    std::memcpy(&parts, &member, sizeof parts);
    return static_cast<int>((parts.pointer - 1) / sizeof(void*)) - 1;
}

} // namespace klTestSlots
