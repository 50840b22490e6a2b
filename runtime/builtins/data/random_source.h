// The runtime's random source: a linear congruential generator with one 32-bit state
// per thread, starting at 1 in every thread. RND, RANDOM and RANDOMSEED draw from it,
// and so do the builtins that shuffle or scatter (SHUFFLE, particles, camera shake),
// so seeding it makes all of them reproducible on that thread. No lock: threads never
// share a state.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace zvb {

// Advances the calling thread's state (state * 214013 + 2531011 mod 2^32) and
// returns bits 16..30 of it: 0..32767.
ZVB_EXPORT int rand_next();

// Sets the calling thread's state to seed.
void rand_seed(uint32_t seed);

// The largest value rand_next returns.
constexpr int kRandMax = 32767;

// A draw uniform over 0..bound-1 (bound >= 1): as many draws of rand_next as the bound
// needs bits, put together, a combination past the last whole multiple of the bound
// drawn again.
uint64_t rand_below(uint64_t bound);

}  // namespace zvb
