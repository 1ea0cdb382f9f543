/*
 * Sets, clears and tests single flag bits, checking the number first because shifting a 32-bit
 * value by 32 or more is undefined.
 */
#include <kelvane/kernel/kl_bitset32.h>

namespace {

bool isBitNumber(int n)
{
    return n >= 0 && n < 32;
}

} // namespace

void klBitset32::set(int n)
{
    if (isBitNumber(n))
        m_bits |= std::uint32_t {1} << n;
}

void klBitset32::clear(int n)
{
    if (isBitNumber(n))
        m_bits &= ~(std::uint32_t {1} << n);
}

int klBitset32::isSet(int n) const
{
    return isBitNumber(n) && (m_bits & (std::uint32_t {1} << n)) != 0 ? 1 : 0;
}
