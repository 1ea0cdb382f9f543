#pragma once

#include <kelvane/kl_api.h>

#include <cstdint>

/// 32 flag bits: bit n is bit n of one little-endian 32-bit word, so bit n AND 7 of byte n >> 3.
/// Bit numbers outside 0 to 31 are ignored by `set` and `clear` and read as clear.
class KL_API klBitset32 {
public:
    /// All clear.
    klBitset32() = default;

    void setAll() { m_bits = ~std::uint32_t {0}; }
    void clearAll() { m_bits = 0; }
    void set(int n);
    void clear(int n);
    /// 1 when bit `n` is set, else 0.
    int isSet(int n) const;

private:
    std::uint32_t m_bits = 0;
};
static_assert(sizeof(klBitset32) == 4, "one 32-bit word");
