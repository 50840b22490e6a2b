// The native context behind the zvrt_ exports (api/zvrt.h), and the operations the
// exports share: handles, the conversions between the native slots and records and
// the runtime's values, and the registry of strings' true lengths.
//
// Nothing here takes a lock except the length registry; a context belongs to the
// thread that uses it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "api/zvrt.h"
#include "engine/value.h"
#include "engine/vm.h"

namespace zvb {
struct Dispatching;
}

struct NativeContext {
    // First, so the machine is built before and destroyed after everything else.
    zvb::VM machine;
    std::string last_error;  // empty: no error
    std::unordered_map<int64_t, zvb::Value> handles;
    int64_t next_handle = 1;     // positive handles count up and are never reused
    int64_t next_promoted = -1;  // negative handles count down
    NativeEventDispatcher dispatcher = nullptr;
    // Whether a dispatcher of the context runs, and the events raised meanwhile: one for
    // the context, whichever dispatcher each hook it installed hands its events to
    // (native_events.cpp).
    std::shared_ptr<zvb::Dispatching> dispatching;
    // Calls by name in progress on the context (a dispatcher may call in again from
    // inside one); zvrt_shutdown is refused while there are any.
    int32_t calls_running = 0;
    // A zvrt_shutdown refused during the innermost call running, which fails with it.
    bool shutdown_refused = false;
};

namespace zvb {

// What a zvrt_shutdown called from inside a call by name gets: that call fails with it
// (the innermost one running, not one made after the shutdown from inside it).
extern const char* const kShutdownRefused;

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
//
// A registration stands for the text registered at the address: a look-up finds it only
// while the text at the address still begins as it did (the same bytes up to its first
// NUL, told by their length and fingerprint). Otherwise the buffer has gone and a new text
// took its place: the registration is dropped and the text read by its own NUL. While it
// holds, the registered length of bytes is read at the address as they are then; the
// registry keeps no copy of them, so an entry costs the same whatever its length, and
// the host forgets a registration before the buffer goes (zvrt_free, or a length of 0),
// since a new text that begins as the old one did (the empty text, when the bytes
// registered began with NUL) cannot be told from it.

// Records len for the text at p: replaces any earlier registration, and forgets it when
// len is not positive or equals the NUL-scanned length.
void register_binary_length(const char* p, int64_t len);
// The registered length of p while the registration holds (see above); -1 otherwise.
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

// Every NativeKind means the same in every container that holds one: 0 INT64, 1
// FLOAT64, 2 a text, 3 a NativeArray, 4 a nested NativeMap (among typed arguments a
// handle, as 6), 6 a handle of the context, 8 a boolean. A code that names no kind is
// refused with std::invalid_argument naming where it stands ("NativeArray kinds[2] is
// 7, which is no NativeKind"): nothing is guessed from a slot.

// Whether the code names a kind.
bool is_native_kind(int32_t kind);
// Refuses, as above, a code that names no kind; `where` names the array of codes.
void check_native_kind(const char* where, int64_t index, int32_t kind);

// Typed call arguments, one kind per slot; a text argument is read for its registered
// length. A count that check_host_count refuses (negative, past the limit, or positive
// with a null array) throws std::length_error before anything is made.
std::vector<Value> typed_args_to_values(const NativeContext& ctx, const uint64_t* values, const int32_t* kinds,
                                        int32_t count);
// Untyped call arguments: every slot a FLOAT64 of its bits; the count checked alike.
std::vector<Value> untyped_args_to_values(const uint64_t* values, int32_t count);
// An ARRAY of a NativeArray (null: an empty ARRAY). Elements with kind bytes read by
// their kind (a null text, array or map NONE); handles among them need the context
// (null: a handle is refused). A length that check_host_count refuses throws
// std::length_error; a record nested deeper than kMaxValueNesting, or one that contains
// itself, throws the engine's nesting error.
Value native_to_value(const NativeArray* array, const NativeContext* ctx = nullptr);
// An OBJECT of a NativeMap (null: an empty OBJECT); entries in order, a later
// duplicate key replacing the value of the first. Each nested map among the entries is
// also left behind a handle of `keep_nested` when that is given (zvrt_map_to_handle's
// way). Throws as native_to_value does.
Value native_map_to_value(const NativeMap* map, const NativeContext* ctx, NativeContext* keep_nested);
// A new record of an ARRAY; any other value gives length 0 and null slots. Throws the
// nesting error as native_to_value does.
NativeArray* value_to_native_array(const Value& value);
// Whether a slot of a pointer-flagged array without kind bytes is read as a
// pointer: it lies in 1 .. 2^47-1.
bool slot_looks_like_pointer(uint64_t slot);

}  // namespace zvb
