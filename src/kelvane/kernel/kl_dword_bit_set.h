#pragma once

#include <kelvane/kl_api.h>

#include <cstdint>

/// 32 flag bits in one 32-bit word, also seen as its four bytes (host order). Passed by pointer
/// and copied whole. Bit numbers outside 0 to 31 read as clear and are not written.
union klDwordBitSet {
    std::uint32_t dword = 0;
    klByte bytes[4];

    int getBit(int n) const { return n >= 0 && n < 32 ? static_cast<int>((dword >> n) & 1u) : 0; }
    /// Bit `n` becomes the lowest bit of `value`.
    void setBit(int n, int value)
    {
        if (n < 0 || n >= 32)
            return;
        const std::uint32_t mask = std::uint32_t {1} << n;
        dword = (value & 1) != 0 ? dword | mask : dword & ~mask;
    }
};
static_assert(sizeof(klDwordBitSet) == 4, "one 32-bit word");
