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

uint64_t rand_below(uint64_t bound) {
    constexpr int kBits = 15;  // of one draw
    int bits = kBits;
    while (bits < 60 && (bound - 1) >> bits != 0) bits += kBits;
    const uint64_t span = uint64_t{1} << bits;
    const uint64_t limit = span - span % bound;  // a whole multiple of the bound
    for (;;) {
        uint64_t r = 0;
        for (int b = 0; b < bits; b += kBits) r = (r << kBits) | static_cast<uint64_t>(rand_next());
        if (r < limit) return r % bound;
    }
}

}  // namespace zvb
