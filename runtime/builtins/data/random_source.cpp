// The per-thread random state behind rand_next and rand_seed.
#include "builtins/data/random_source.h"

namespace zvb {

namespace {
thread_local uint32_t t_rand_state = 1;
}

int rand_next() {
    t_rand_state = t_rand_state * 214013u + 2531011u;  // unsigned: wraps modulo 2^32
    return static_cast<int>((t_rand_state >> 16) & 0x7FFF);
}

void rand_seed(uint32_t seed) { t_rand_state = seed; }

}  // namespace zvb
