// The binding to the runtime and the error model of compiled code: calls by name
// through the typed native interface, the pending error with its statement check,
// the call-depth limit, and the end of the program on an unhandled error or on END
// (which a handler may reach inside a call: it stays pending, as an error would, until
// the main program ends the run).
//
// Without a context (tests that only watch the calls) nothing reaches the runtime:
// a call answers 0.0 or an empty array.
//
// A call's last error is taken right after the call (not only at the end of the
// statement), so an error followed by a successful call in the same statement is
// kept; the first error stays the pending one.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "prelude.h"

NativeContext* ctx = nullptr;

namespace {

// Calls by name carry at most this many arguments (the game's widest is SOUND.VOICE
// with six; the fx procedures' builtins stay well below).
constexpr int32_t kMaxCallArgs = 16;
// Nested procedure activations allowed per thread; the next one is refused.
constexpr int64_t kMaxCallDepth = 256;
// The pending message keeps at most this many bytes (and a NUL).
constexpr size_t kMessageBytes = 511;

// The pending code of END: every procedure returns as for an error, and the main
// program ends with exit code 0.
constexpr int64_t kEndCode = -1;

char pending_message[kMessageBytes + 1] = "";
int64_t pending_code = 0;
thread_local int64_t call_depth = 0;
CallObserver observer = nullptr;

// Fills the slot and kind blocks; answers the count (too many arguments: an error).
int32_t pack_args(const char* name, std::initializer_list<CallArg> args, uint64_t* slots, int32_t* kinds) {
    int32_t n = 0;
    for (const CallArg& a : args) {
        if (n == kMaxCallArgs) {
            std::fprintf(stderr, "%s: too many arguments for a call by name\n", name);
            std::abort();
        }
        slots[n] = a.slot;
        kinds[n] = a.kind;
        ++n;
    }
    if (observer) {
        CallArg copy[kMaxCallArgs];
        for (int32_t i = 0; i < n; ++i) copy[i] = CallArg{slots[i], kinds[i]};
        observer(name, copy, n);
    }
    return n;
}

// The runtime's last error becomes the pending error unless one is pending already.
void take_last_error() {
    if (!ctx) return;
    const char* message = zvrt_last_error(ctx);
    if (!message) return;
    if (pending_code == 0) set_pending_error(message, 1);
    zvrt_clear_last_error(ctx);
}

}  // namespace

CallArg arg_int(int64_t v) { return CallArg{static_cast<uint64_t>(v), ZVRT_KIND_INT64}; }
CallArg arg_num(double v) { return CallArg{num_bits(v), ZVRT_KIND_DOUBLE}; }
CallArg arg_str(const char* s) { return CallArg{ptr_bits(s), ZVRT_KIND_STRING}; }
CallArg arg_arr(NativeArray* a) { return CallArg{ptr_bits(a), ZVRT_KIND_ARRAY}; }

double call_f64(const char* name, std::initializer_list<CallArg> args) {
    uint64_t slots[kMaxCallArgs];
    int32_t kinds[kMaxCallArgs];
    int32_t n = pack_args(name, args, slots, kinds);
    if (!ctx) return 0.0;
    double r = zvrt_call_typed_f64(ctx, name, n ? slots : nullptr, n ? kinds : nullptr, n);
    take_last_error();
    return r;
}

NativeArray* call_arr(const char* name, std::initializer_list<CallArg> args) {
    uint64_t slots[kMaxCallArgs];
    int32_t kinds[kMaxCallArgs];
    int32_t n = pack_args(name, args, slots, kinds);
    if (!ctx) return narray_new(0);
    NativeArray* r = zvrt_call_typed_arr(ctx, name, n ? slots : nullptr, n ? kinds : nullptr, n);
    take_last_error();
    // The runtime answers a failure with an all-zero record; an empty array of ours
    // stands in so that callers never meet a null array.
    return r ? r : narray_new(0);
}

bool check_last_error() {
    take_last_error();
    return pending_code != 0;
}

void set_call_observer(CallObserver o) { observer = o; }

void set_pending_error(const char* message, int64_t code) {
    if (!message) message = "";
    size_t n = std::strlen(message);
    if (n > kMessageBytes) n = kMessageBytes;
    std::memcpy(pending_message, message, n);
    pending_message[n] = '\0';
    pending_code = code;
}

int64_t pending_error() { return pending_code; }
const char* pending_error_message() { return pending_message; }

void die_unhandled() {
    std::fflush(stdout);
    std::fprintf(stderr, "Unhandled exception: %s\n", pending_message);
    std::fflush(stderr);
    std::exit(1);
}

void request_end() {
    if (pending_code == 0) set_pending_error("", kEndCode);
}

bool end_requested() { return pending_code == kEndCode; }

void end_program() {
    std::fflush(stdout);
    zvrt_shutdown(ctx);
    ctx = nullptr;
    std::exit(0);
}

int64_t enter_call() {
    if (call_depth < kMaxCallDepth) {
        ++call_depth;
        return 0;
    }
    set_pending_error("Stack overflow: recursion too deep", 1);
    return 1;
}

void leave_call() {
    if (call_depth > 0) --call_depth;
}

void division_by_zero() {
    set_pending_error("Division by zero", 1);
    die_unhandled();
}
