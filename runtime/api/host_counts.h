// The pointer-and-count pairs that hosts hand both C interfaces (call arguments, the
// ids of an array or a map, a NativeArray's slots, a NativeMap's entries), checked
// before anything is made from them: a count says how much the runtime allocates, so
// a count that no memory of the host's backs is refused, not believed.
#pragma once

#include <cstddef>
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

// The embedding interface makes its arguments, arrays and maps from a count of ids that
// may come without the ids (a NULL array reads as that many NONE entries, NULL keys as
// "") and reads a count below 1 as none; those entries are made before anything runs,
// so a count past this many is refused rather than believed. Sixteen million NONE
// entries are a quarter of a gigabyte and a moment's work.
constexpr int32_t kMaxEmbedCount = int32_t{1} << 24;

// The number of entries a count gives: 0 for a count below 1, std::length_error naming
// the count past kMaxEmbedCount ("argc is 2147483647, more than 16777216").
inline size_t embed_count(const char* count_name, int32_t count) {
    if (count > kMaxEmbedCount)
        throw std::length_error(std::string(count_name) + " is " + std::to_string(count) + ", more than " +
                                std::to_string(kMaxEmbedCount));
    return count < 1 ? 0 : static_cast<size_t>(count);
}

}  // namespace zvb
