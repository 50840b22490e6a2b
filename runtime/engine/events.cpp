// Program events: delivery to the native dispatcher or the program's handler, and the
// event pump over the window queue or, without a window, the console keyboard.
#include "engine/events.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "engine/builtin_api.h"
#include "engine/convert.h"
#include "engine/error.h"
#include "engine/media_services.h"
#include "engine/vm.h"
#include "platform/console_key_input.h"
#include "platform/ending_signals.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

// The console keyboard's poll clock and the codes of a key press not delivered yet
// (an escape sequence arrives one code per poll). Process-wide, like the console;
// machines on several threads may pump it.
KeyPollGate g_console_pump_gate;
std::mutex g_console_codes_lock;
std::string& g_console_codes = process_lifetime<std::string>();

// The event name of a window event the pump delivers; null for the others.
const char* window_event_name(WindowEventKind kind) {
    switch (kind) {
        case WindowEventKind::QUIT: return "QUIT";
        case WindowEventKind::KEY_DOWN: return "KEYDOWN";
        case WindowEventKind::KEY_UP: return "KEYUP";
        case WindowEventKind::MOUSE_MOTION: return "MOUSEMOVE";
        case WindowEventKind::MOUSE_BUTTON_DOWN: return "MOUSEDOWN";
        case WindowEventKind::MOUSE_BUTTON_UP: return "MOUSEUP";
        default: return nullptr;
    }
}

// A coordinate as queued, truncated toward zero.
Value coordinate(float c) { return value_from_int64(double_to_int64(c)); }

// The event's map, keys in their documented order.
Value window_event_map(const WindowEvent& e) {
    Value map = value_new_object();
    ObjectObj* m = map.obj();
    switch (e.kind) {
        case WindowEventKind::KEY_DOWN:
        case WindowEventKind::KEY_UP:
            object_set(m, "scancode", value_from_int64(e.scancode));
            object_set(m, "keycode", value_from_int64(e.keycode));
            object_set(m, "key", value_from_string(e.key_name));
            if (e.kind == WindowEventKind::KEY_DOWN) object_set(m, "repeat", value_from_bool(e.repeat));
            break;
        case WindowEventKind::MOUSE_BUTTON_DOWN:
        case WindowEventKind::MOUSE_BUTTON_UP:
            object_set(m, "button", value_from_int64(e.button));
            [[fallthrough]];
        default:
            object_set(m, "x", coordinate(e.x));
            object_set(m, "y", coordinate(e.y));
            break;
    }
    return map;
}

// One event at a time, each handled fully before the next is taken, so what arrives
// while a handler runs (and the handler's own SLEEP drains) follows in order, at the next
// pump: one pass delivers what was there when it began, so that under steady input the
// program goes on between passes (its WAITKEY$ takes its key) and a close is heard once
// the handlers before it have run. Events the program has no handler for stay for
// GFX.POLLEVENT. `pass` bounds the pass from the start (see GraphicsServices::take_event).
void pump_window(VM& vm, uint64_t pass = 0) {
    const uint32_t kinds = window_events_handled(vm);
    WindowEvent e;
    while (graphics_take_event(kinds, pass, e)) {
        const char* name = window_event_name(e.kind);
        std::vector<Value> args;
        if (e.kind != WindowEventKind::QUIT) {
            args.push_back(window_event_map(e));
            vm_raise_event(vm, name, args);
        } else {
            // The window's signals that come while the QUIT handler runs are its to answer.
            struct QuitHandler {
                QuitHandler() { graphics_quit_handler(true); }
                ~QuitHandler() { graphics_quit_handler(false); }
            } answering;
            vm_raise_event(vm, name, args);
        }
        if (vm.abort_requested || vm.stopped) return;
    }
}

void pump_console(VM& vm) {
    if (!g_console_pump_gate.due(KeyPollGate::now_ns())) return;
    unsigned char code;
    {
        std::lock_guard<std::mutex> hold(g_console_codes_lock);
        if (g_console_codes.empty() && !console_key_now(g_console_codes)) return;
        code = static_cast<unsigned char>(g_console_codes.front());
        g_console_codes.erase(0, 1);
    }
    if (!vm.event_handlers.count("KEYDOWN")) return;
    Value map = value_new_object();
    object_set(map.obj(), "scancode", value_from_int64(code));
    object_set(map.obj(), "key", value_from_string(std::string(1, static_cast<char>(code))));
    vm_raise_event(vm, "KEYDOWN", {std::move(map)});
}

// Marks the machine as delivering while a pump runs, or a handler that RAISEEVENT
// called; `entered` is false when it already was, and a pump from inside a handler then
// delivers nothing.
class Delivering {
public:
    explicit Delivering(VM& vm) : vm_(vm), entered_(!vm.delivering_events) { vm.delivering_events = true; }
    ~Delivering() {
        if (entered_) vm_.delivering_events = false;
    }
    Delivering(const Delivering&) = delete;
    Delivering& operator=(const Delivering&) = delete;
    bool entered() const { return entered_; }

private:
    VM& vm_;
    bool entered_;
};

// An error that a handler or the native dispatcher let out: its own code and line when it
// is the runtime's, as the same error outside a handler would be reported; anything else
// as code 99.
void report_handler_error(const std::exception& e, const std::string& head) {
    const auto* z = dynamic_cast<const zvError*>(&e);
    report_error(z ? z->code : kErrRuntime, head + e.what(), z ? z->line : 0);
}

}  // namespace

uint32_t window_events_handled(const VM& vm) {
    static constexpr WindowEventKind kKinds[] = {
        WindowEventKind::QUIT,         WindowEventKind::KEY_DOWN,          WindowEventKind::KEY_UP,
        WindowEventKind::MOUSE_MOTION, WindowEventKind::MOUSE_BUTTON_DOWN, WindowEventKind::MOUSE_BUTTON_UP,
    };
    uint32_t kinds = 0;
    if (vm.event_handlers.empty()) return kinds;
    for (WindowEventKind kind : kKinds)
        if (vm.event_handlers.count(window_event_name(kind))) kinds |= window_event_bit(kind);
    return kinds;
}

void vm_raise_event(VM& vm, const std::string& name, const std::vector<Value>& args) {
    auto it = vm.event_handlers.find(name);
    if (it == vm.event_handlers.end()) return;
    // A handler that RAISEEVENT called is a handler too: what the window sends while it
    // runs (its SLEEP pumps) waits until it has returned.
    const Delivering delivering(vm);
    if (vm.event_hook) {
        // A copy: the dispatcher may replace itself while it runs.
        const EventHook hook = vm.event_hook;
        try {
            hook(name, args);
        } catch (const std::exception& e) {
            report_handler_error(e, "Event handler for '" + name + "': ");
        }
        return;
    }
    // Copied: the handler may replace its own table entry.
    const std::string handler = it->second;
    try {
        vm_call_by_name(vm, handler, {value_new_array(std::vector<Value>(args))});
    } catch (const std::exception& e) {
        report_handler_error(e, "Event handler '" + handler + "' for '" + name + "': ");
    }
}

void deliver_window_events(VM& vm) {
    if (vm.event_handlers.empty()) return;
    Delivering delivering(vm);
    if (delivering.entered()) pump_window(vm);
}

void vm_pump_events(VM& vm) { vm_pump_events_before(vm, 0); }

void vm_pump_events_before(VM& vm, uint64_t before) {
    if (vm.event_handlers.empty()) return;
    Delivering delivering(vm);
    if (!delivering.entered()) return;
    if (graphics_screen_open())
        pump_window(vm, before);
    else
        pump_console(vm);
}

void vm_serve_waiting(VM& vm) {
    stop_here_if_ending();
    if (vm.periodic_callback) vm.periodic_callback();
    if (!vm.event_handlers.empty()) vm_pump_events(vm);
}

void vm_wait(VM& vm, int64_t ms) {
    while (ms > 0) {
        const int64_t slice = std::min<int64_t>(ms, kWaitSliceMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        graphics_serve_window();
        vm_serve_waiting(vm);
        ms -= slice;
        if (vm.abort_requested) break;
    }
}

}  // namespace zvb
