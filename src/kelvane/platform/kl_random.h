#pragma once

#include <kelvane/kl_api.h>

/// The largest value of `klRand`.
inline constexpr int KL_RAND_MAX = 32767;

/// The kernel's 15-bit pseudo-random generator, the one behind every "standard" random draw of
/// the library: values from 0 to 32767, one state per thread, so threads never disturb each
/// other's sequences. A thread that never seeds starts as if seeded with 1.
KL_API int klRand();
/// Seeds the calling thread's generator; the same seed gives the same sequence.
KL_API void klSRand(unsigned int seed);
