// The pointer-and-count pairs that hosts hand both C interfaces (call arguments, the
// ids of an array or a map, a NativeArray's slots, a NativeMap's entries), checked
// before anything is made from them: a count says how much the runtime allocates, so
// a count that no memory of the host's backs is refused, not believed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zvb {

// The most entries one pair may hold: the reach of the interfaces' 32-bit counts, and
// far past what a call, an array or a map of a host needs.
constexpr int64_t kMaxHostCount = INT32_MAX;

// Refuses, with std::length_error naming the arguments, a negative count, a null
// pointer with a positive count, and a count past kMaxHostCount:
// "argc is negative (-1)", "argv is NULL but argc is 2",
// "length is 3000000000, more than 2147483647".
inline void check_host_count(const char* pointer_name, const void* pointer, const char* count_name, int64_t count) {
    if (count < 0) throw std::length_error(std::string(count_name) + " is negative (" + std::to_string(count) + ")");
    if (count > kMaxHostCount)
        throw std::length_error(std::string(count_name) + " is " + std::to_string(count) + ", more than " +
                                std::to_string(kMaxHostCount));
    if (!pointer && count > 0)
        throw std::length_error(std::string(pointer_name) + " is NULL but " + count_name + " is " +
                                std::to_string(count));
}

}  // namespace zvb
