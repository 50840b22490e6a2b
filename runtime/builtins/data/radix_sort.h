// Sorting by 64-bit keys whose unsigned order is the order wanted: numbers become such
// keys exactly (number_key), so SORT and GRADE of numbers sort integers, not Values.
//
// The sort is a stable least-significant-digit radix sort, one byte a pass, that skips
// the bytes every key shares: its cost is a few passes over the keys whatever their
// order, where a comparison sort pays n log n comparisons of scattered Values. A
// payload (an element's index) moves with its key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zvb {

// The key of an INT64: its order as a signed number.
inline uint64_t int64_key(int64_t x) { return static_cast<uint64_t>(x) ^ (uint64_t{1} << 63); }
inline int64_t key_int64(uint64_t k) { return static_cast<int64_t>(k ^ (uint64_t{1} << 63)); }

// The key of a double that is no NaN: negatives below positives, each in its order;
// -0.0 comes just before 0.0. key_double gives the double back, bit for bit.
inline uint64_t double_key(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}
inline double key_double(uint64_t k) {
    const uint64_t bits = k >> 63 ? k & ~(uint64_t{1} << 63) : ~k;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Sorts n keys ascending, stably, moving payload[i] with keys[i] when a payload is
// given. The passes go back and forth between the keys and the scratch buffers (n
// entries each, their contents anything); true when the result ended in the scratch
// buffers, false when in the keys' own.
bool radix_sort(uint64_t* keys, uint32_t* payload, size_t n, uint64_t* key_scratch, uint32_t* payload_scratch);

}  // namespace zvb
