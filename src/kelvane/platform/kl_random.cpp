#include <kelvane/platform/kl_random.h>

#include <cstdint>

namespace {

// The classic 15-bit linear congruential generator, kept per thread.
thread_local std::uint32_t t_state = 1;

} // namespace

int klRand()
{
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7fffu);
}

void klSRand(unsigned int seed)
{
    t_state = seed;
}
