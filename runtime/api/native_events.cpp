// The bridge from the machine's events to a native host's dispatcher: every event
// the machine raises is flattened into parallel arrays of 8-byte slots and kinds
// (integer, double or string) and handed to one C function.
//
// An OBJECT argument contributes its entries' values in order (keys dropped); any
// other argument contributes one slot. Strings point into the runtime's own values
// and stay valid while the dispatcher runs.
//
// The dispatcher is never re-entered: an event raised while it runs (a RAISEEVENT in
// code it calls) waits, and the events that waited are handed on in order once it has
// returned. That holds for the context, not for one installation: a dispatcher that
// installs itself or another one again from inside is not called inside either; what
// waited goes to the dispatcher that was installed when it was raised.
#include <deque>
#include <memory>
#include <utility>

#include "api/native_context.h"
#include "engine/convert.h"

namespace zvb {

namespace {

struct EventSlots {
    std::vector<uint64_t> values;
    std::vector<int32_t> kinds;

    void push(uint64_t value, int32_t kind) {
        values.push_back(value);
        kinds.push_back(kind);
    }
    void push_double(double d) { push(double_to_slot(d), ZVRT_KIND_DOUBLE); }
    void push_text(const Value& v) {
        // The string's own bytes, NUL-terminated by their std::string.
        push(reinterpret_cast<uint64_t>(value_as_string(v)->text.c_str()), ZVRT_KIND_STRING);
    }
};

bool is_float(const Value& v) {
    return v.is(ValueType::FLOAT16) || v.is(ValueType::FLOAT32) || v.is(ValueType::FLOAT64);
}

// An entry of an OBJECT argument: integers and booleans as integers, floats as
// doubles, strings as text, anything else (NONE, containers) as integer 0.
void push_entry(EventSlots& slots, const Value& v) {
    if (is_float(v))
        slots.push_double(value_to_double(v));
    else if (v.is_string())
        slots.push_text(v);
    else if (v.is_integer() || v.is(ValueType::BOOLEAN))
        slots.push(static_cast<uint64_t>(value_to_int64(v)), ZVRT_KIND_INT64);
    else
        slots.push(0, ZVRT_KIND_INT64);
}

// Any other argument: floats as doubles, strings as text, everything else as its
// integer value (containers and NONE 0).
void push_argument(EventSlots& slots, const Value& v) {
    if (is_float(v))
        slots.push_double(value_to_double(v));
    else if (v.is_string())
        slots.push_text(v);
    else
        slots.push(static_cast<uint64_t>(value_to_int64(v)), ZVRT_KIND_INT64);
}

void event_bridge_invoke(NativeEventDispatcher dispatcher, const std::string& name, const std::vector<Value>& args) {
    if (!dispatcher) return;
    EventSlots slots;
    slots.values.reserve(8);
    slots.kinds.reserve(8);
    for (const Value& arg : args) {
        if (arg.is(ValueType::OBJECT)) {
            for (const ObjectEntry& entry : value_as_object(arg)->entries) push_entry(slots, entry.value);
        } else {
            push_argument(slots, arg);
        }
    }
    dispatcher(name.c_str(), slots.values.data(), slots.kinds.data(), static_cast<int32_t>(slots.values.size()));
}

struct WaitingEvent {
    NativeEventDispatcher dispatcher;
    std::string name;
    std::vector<Value> args;
};

}  // namespace

// Whether a dispatcher of the context runs, and the events raised meanwhile.
struct Dispatching {
    bool running = false;
    std::deque<WaitingEvent> waiting;
};

namespace {

void dispatch(NativeEventDispatcher dispatcher, Dispatching& state, const std::string& name,
              const std::vector<Value>& args) {
    if (!dispatcher) return;  // dropped
    if (state.running) {
        state.waiting.push_back(WaitingEvent{dispatcher, name, args});
        return;
    }
    state.running = true;
    struct Done {
        Dispatching& state;
        ~Done() { state.running = false; }
    } done{state};
    event_bridge_invoke(dispatcher, name, args);
    while (!state.waiting.empty()) {
        const WaitingEvent next = std::move(state.waiting.front());
        state.waiting.pop_front();
        event_bridge_invoke(next.dispatcher, next.name, next.args);
    }
}

}  // namespace

}  // namespace zvb

void zvrt_set_event_dispatcher(NativeContext* ctx, NativeEventDispatcher dispatcher) {
    if (!ctx) return;
    ctx->dispatcher = dispatcher;
    try {
        if (!ctx->dispatching) ctx->dispatching = std::make_shared<zvb::Dispatching>();
        std::shared_ptr<zvb::Dispatching> state = ctx->dispatching;
        ctx->machine.event_hook = [dispatcher, state](const std::string& name, const std::vector<zvb::Value>& args) {
            zvb::dispatch(dispatcher, *state, name, args);
        };
    } catch (...) {
        // No memory for the hook: the machine keeps the one it had.
    }
}
