// The native context behind the zvrt_ exports (api/zvrt.h), and the operations the
// exports share: handles, the conversions between the native slots and records and
// the runtime's values, and the registry of strings' true lengths.
//
// Nothing here takes a lock except the length registry; a context belongs to the
// thread that uses it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "api/zvrt.h"
#include "engine/value.h"
#include "engine/vm.h"

struct NativeContext {
    // First, so the machine is built before and destroyed after everything else.
    zvb::VM machine;
    std::string last_error;  // empty: no error
    std::unordered_map<int64_t, zvb::Value> handles;
    int64_t next_handle = 1;     // positive handles count up and are never reused
    int64_t next_promoted = -1;  // negative handles count down
    NativeEventDispatcher dispatcher = nullptr;
};

namespace zvb {

// Stores the value under the next positive handle and returns that handle.
int64_t new_handle(NativeContext& ctx, Value value);
// The value behind a handle; null when the handle is not in the table.
const Value* handle_value(const NativeContext& ctx, int64_t h);

// The last error of a failed call. Never throws: when the text cannot be stored, a
// short one that needs no allocation takes its place.
void set_last_error(NativeContext& ctx, const char* text) noexcept;
// Inside a catch block: the caught exception's message as the last error.
void set_last_error_from_current(NativeContext& ctx) noexcept;

// A slot read as the bits of a double, and a double's bits as a slot.
inline double slot_to_double(uint64_t slot) {
    double d;
    std::memcpy(&d, &slot, sizeof d);
    return d;
}
inline uint64_t double_to_slot(double d) {
    uint64_t slot;
    std::memcpy(&slot, &d, sizeof slot);
    return slot;
}

// ---- Strings' true lengths (strings holding NUL bytes).

// Records len for p: replaces any earlier length, and forgets it when len is not
// positive or equals the NUL-scanned length (so no stale length ever outlives a
// registration of the same address).
void register_binary_length(const char* p, int64_t len);
// The recorded length of p, or -1.
int64_t binary_length(const char* p);
// Forgets the length of a buffer about to be released.
void forget_binary_length(const void* p);

// ---- Allocations handed to the caller (C library's allocator). Each throws
// std::bad_alloc when memory runs out.

// A NUL-terminated copy of the bytes up to the text's first NUL.
char* native_text_copy(std::string_view text);
// A zero-filled record.
NativeArray* native_array_empty();
// Releases a record the runtime built, with everything it points to.
void native_array_free(NativeArray* array);

// ---- Conversions.

// Typed call arguments: one NativeKind per slot (0 integer, 1 double, 2 string
// with its registered length, 3 NativeArray, 4 and 6 handle, 8 boolean, others
// double). A count that check_host_count refuses (negative, past the limit, or
// positive with a null array) throws std::length_error before anything is made.
std::vector<Value> typed_args_to_values(const NativeContext& ctx, const uint64_t* values, const int32_t* kinds,
                                        int32_t count);
// Untyped call arguments: every slot a FLOAT64 of its bits; the count checked alike.
std::vector<Value> untyped_args_to_values(const uint64_t* values, int32_t count);
// An ARRAY of a NativeArray (null: an empty ARRAY). A length that check_host_count
// refuses throws std::length_error; a record nested deeper than kMaxValueNesting, or
// one that contains itself, throws the engine's nesting error.
Value native_to_value(const NativeArray* array);
// A new record of an ARRAY; any other value gives length 0 and null slots. Throws the
// nesting error as native_to_value does.
NativeArray* value_to_native_array(const Value& value);
// Whether a slot of a pointer-flagged array without kind bytes is read as a
// pointer: it lies in 1 .. 2^47-1.
bool slot_looks_like_pointer(uint64_t slot);

}  // namespace zvb
