// Calls by name from native code: nine exports that differ in how the arguments
// arrive (typed slots, or every slot a double) and in the form of the result.
//
// Each runs in one guarded region: converting the arguments, the call, the event
// pump of the typed f64/str/void calls and converting the result. Any failure in it
// leaves its message as the last error and the export's neutral result; success
// empties the last error. Nothing is thrown out. A null context gets the neutral
// result and nothing else; a null name fails the call.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "api/native_context.h"
#include "engine/builtin_api.h"
#include "engine/events.h"
#include "engine/media_services.h"

namespace zvb {

namespace {

enum class Pump { no, yes };

// Calls by name running on this thread: the host regains the thread when the outermost
// one returns (a dispatcher of the host may call in again from inside one).
thread_local int t_calls_running = 0;

// Counts the call on its thread and its context; tells the media when the outermost
// call of the thread returns to the host. A zvrt_shutdown refused during the call, not
// inside a call nested in it, is this call's own (shutdown_refused); the one of the call
// it is nested in waits meanwhile.
struct CallScope {
    explicit CallScope(NativeContext& ctx) : ctx_(ctx), outer_refused_(std::exchange(ctx.shutdown_refused, false)) {
        ++t_calls_running;
        ++ctx_.calls_running;
    }
    ~CallScope() {
        --ctx_.calls_running;
        ctx_.shutdown_refused = outer_refused_;
        if (--t_calls_running == 0) graphics_thread_leaving();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    NativeContext& ctx_;
    bool outer_refused_;
};

// Runs the call and hands the result to `convert`; on failure sets the last error
// and returns `on_error()`.
template <typename MakeArgs, typename Convert, typename OnError>
auto guarded_call(NativeContext* ctx, const char* name, Pump pump, MakeArgs make_args, Convert convert,
                  OnError on_error) -> decltype(on_error()) {
    if (ctx) {
        const CallScope scope(*ctx);
        try {
            if (!name) throw std::invalid_argument("name is NULL");
            Value result;
            {
                const std::vector<Value> args = make_args();
                result = vm_call_by_name(ctx->machine, std::string(name), args);
            }
            if (pump == Pump::yes) vm_pump_events(ctx->machine);
            if (ctx->shutdown_refused) throw std::runtime_error(kShutdownRefused);
            ctx->last_error.clear();
            return convert(std::move(result));
        } catch (...) {
            // A shutdown refused during the call is what the host must hear of first.
            if (std::exchange(ctx->shutdown_refused, false))
                set_last_error(*ctx, kShutdownRefused);
            else
                set_last_error_from_current(*ctx);
        }
    }
    try {
        return on_error();
    } catch (...) {
        return decltype(on_error())();  // no memory even for the neutral result
    }
}

auto typed(const NativeContext* ctx, const uint64_t* args, const int32_t* kinds, int32_t argc) {
    return [=] { return typed_args_to_values(*ctx, args, kinds, argc); };
}

auto untyped(const uint64_t* args, int32_t argc) { return [=] { return untyped_args_to_values(args, argc); }; }

double as_double(Value v) { return value_to_double(v); }
char* display_copy(Value v) { return native_text_copy(value_to_string(v)); }
char* empty_text() { return native_text_copy(""); }
double zero() { return 0.0; }
void nothing() {}
void drop(Value) {}

// A text result whole, its length recorded when it holds NUL bytes; else the
// display text.
char* whole_text(Value v) {
    if (!v.is_string()) return display_copy(std::move(v));
    const std::string_view text = value_text(v);
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (!p) throw std::bad_alloc();
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    try {
        register_binary_length(p, static_cast<int64_t>(text.size()));
    } catch (...) {
        std::free(p);
        throw;
    }
    return p;
}

}  // namespace

}  // namespace zvb

using namespace zvb;

NativeArray* zvrt_call_typed_arr(NativeContext* ctx, const char* name, const uint64_t* args, const int32_t* kinds,
                                 int32_t argc) {
    return guarded_call(
        ctx, name, Pump::no, typed(ctx, args, kinds, argc), [](Value v) { return value_to_native_array(v); },
        native_array_empty);
}

double zvrt_call_typed_f64(NativeContext* ctx, const char* name, const uint64_t* args, const int32_t* kinds,
                           int32_t argc) {
    return guarded_call(ctx, name, Pump::yes, typed(ctx, args, kinds, argc), as_double, zero);
}

int64_t zvrt_call_typed_obj(NativeContext* ctx, const char* name, const uint64_t* args, const int32_t* kinds,
                            int32_t argc) {
    return guarded_call(
        ctx, name, Pump::no, typed(ctx, args, kinds, argc),
        [ctx](Value v) { return new_handle(*ctx, std::move(v)); }, [] { return int64_t{0}; });
}

char* zvrt_call_typed_str(NativeContext* ctx, const char* name, const uint64_t* args, const int32_t* kinds,
                          int32_t argc) {
    return guarded_call(ctx, name, Pump::yes, typed(ctx, args, kinds, argc), whole_text, empty_text);
}

void zvrt_call_typed_void(NativeContext* ctx, const char* name, const uint64_t* args, const int32_t* kinds,
                          int32_t argc) {
    guarded_call(ctx, name, Pump::yes, typed(ctx, args, kinds, argc), drop, nothing);
}

void* zvrt_call_arr(NativeContext* ctx, const char* name, const uint64_t* args, int32_t argc) {
    // The array is held by a handle of the current frame, so it outlives the call.
    return guarded_call(
        ctx, name, Pump::no, untyped(args, argc),
        [ctx](Value v) -> void* {
            if (!v.is_array()) return nullptr;
            auto* payload = const_cast<ArrayObj*>(value_as_array(v));
            new_handle(*ctx, std::move(v));
            return payload;
        },
        []() -> void* { return nullptr; });
}

double zvrt_call_f64(NativeContext* ctx, const char* name, const uint64_t* args, int32_t argc) {
    return guarded_call(ctx, name, Pump::no, untyped(args, argc), as_double, zero);
}

char* zvrt_call_str(NativeContext* ctx, const char* name, const uint64_t* args, int32_t argc) {
    return guarded_call(ctx, name, Pump::no, untyped(args, argc), display_copy, empty_text);
}

void zvrt_call_void(NativeContext* ctx, const char* name, const uint64_t* args, int32_t argc) {
    guarded_call(ctx, name, Pump::no, untyped(args, argc), drop, nothing);
}
