// Console builtins over the console services (platform/console_screen.h for the screen
// and the tracked cursor, platform/console_key_input.h for keys) and the window
// services of the graphics subsystem (engine/media_services.h).
#include "builtins/system/console.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/convert.h"
#include "engine/events.h"
#include "engine/media_services.h"
#include "engine/vm.h"
#include "platform/console_key_input.h"
#include "platform/console_keys.h"
#include "platform/console_screen.h"
#include "platform/standard_output.h"

namespace zvb {

std::atomic<bool> auto_indent_enabled{true};

namespace {

// INKEY$'s poll clock: one for the process, as the console is.
KeyPollGate g_inkey_gate;

// Text for the console through the machine's output (which moves the tracked cursor
// when it reaches standard output; what a sink takes never reaches the console).
void write_console(VM& vm, const std::string& text) { output_write(vm, text); }

Value cls_body(VM& vm, Args a) {
    // Three arguments give a background colour, each number kept to its low 8 bits.
    int rgb[3] = {0, 0, 0};
    if (a.size() == 3)
        for (size_t i = 0; i < 3; ++i) rgb[i] = static_cast<int>(a.integer(i) & 0xFF);
    if (graphics_screen_open()) {
        graphics_clear(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2]));
        return Value();
    }
    graphics_no_window_asked();
    std::string text = a.size() == 3 ? ansi_background_rgb(rgb[0], rgb[1], rgb[2]) : std::string();
    write_console(vm, text + ansi_clear_screen());
    return Value();
}

// Row and column are written as given: neither tested nor clamped.
Value locate_body(VM& vm, Args a) {
    const int32_t row = a.int32(0);
    const int32_t column = a.int32(1);
    write_console(vm, ansi_cursor_to(row, column));
    return Value();
}

// The console attribute is foreground OR background shifted by 4, kept to 16 bits.
Value color_body(VM&, Args a) {
    uint64_t fg = static_cast<uint64_t>(a.integer(0));
    uint64_t bg = static_cast<uint64_t>(a.integer_or(1, 0));
    uint16_t attribute = static_cast<uint16_t>(fg | (bg << 4));
    if (console_output_is_terminal()) console_write_direct(ansi_text_attribute(attribute));
    return Value();
}

Value cursor_body(VM& vm, Args a) {
    write_console(vm, ansi_cursor_visible(value_truthy(a[0])));
    return Value();
}

// Sleeps in slices, serving the window (its events drained, so that a close request or
// a key reaches the program's handlers while it sleeps) and the machine after each, and
// ends early once the machine is asked to stop.
Value sleep_body(VM& vm, Args a) {
    const int32_t ms = a.int32(0);
    stdout_flush();
    vm_wait(vm, ms);
    return Value();
}

// GETX (Column) or GETY: the tracked cursor, 1 when standard output is no terminal.
template <bool Column>
Value position_body(VM&, Args) {
    if (!console_output_is_terminal()) return value_from_int64(1);
    ConsoleCursor& cursor = console_cursor();
    std::lock_guard<std::mutex> hold(cursor.lock);
    return value_from_int64(Column ? cursor.tracker.column() : cursor.tracker.row());
}

// The window's key, when it has one that is the key builtins': the last key pressed that
// nothing else read (a KEYDOWN handler takes them all, but those a WAITKEY$ waits for), or
// the window's close as Escape, once; also after that close closed the window.
bool take_window_key(VM& vm, std::string& key) {
    return graphics_take_key(vm.event_handlers.count("KEYDOWN") != 0, key);
}

// One pump of the window's events, then its key; the handlers hear at once what else the
// pump read, a close request too.
Value inkey_body(VM& vm, Args) {
    std::string key;
    if (graphics_screen_open()) {
        graphics_pump_events();
        take_window_key(vm, key);
        if (!vm.event_handlers.empty()) vm_pump_events(vm);
        return value_from_string(std::move(key));
    }
    if (take_window_key(vm, key)) return value_from_string(std::move(key));
    if (g_inkey_gate.due(KeyPollGate::now_ns())) {
        stdout_flush();  // a game loop that never sleeps still shows what it drew
        console_key_now(key);
    }
    return value_from_string(std::move(key));
}

// In a window: waits for a key press that comes from now on (a KEYDOWN handler does not
// get it) or one still unread, in slices, serving the handlers meanwhile; gives "" once the
// machine is asked to stop or the window it waited in closed without a key (a handler
// closed it). Before it returns the handlers hear what the wait read up to its key (the
// QUIT handler a close it read as Escape); what came after is theirs once the program has
// the key, at its next pump.
std::string wait_for_window_key(VM& vm) {
    // Ends the wait also when a handler it serves lets an error out.
    struct KeyWait {
        const uint64_t begun = graphics_begin_key_wait();
        uint64_t read = 0;
        bool ended = false;
        void end() {
            read = graphics_end_key_wait(begun);
            ended = true;
        }
        ~KeyWait() {
            if (!ended) graphics_end_key_wait(begun);
        }
    };
    std::string key;
    bool taken = false;
    KeyWait wait;
    for (;;) {
        graphics_pump_events();
        if ((taken = take_window_key(vm, key))) break;
        if (!graphics_screen_open()) break;
        vm_serve_waiting(vm);
        if (vm.abort_requested) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitSliceMs));
    }
    wait.end();
    vm_pump_events_before(vm, taken ? wait.read : 0);
    return taken && !vm.abort_requested ? key : std::string();
}

// Waits for the window's key, or on a terminal while the program has event handlers
// (which the pump serves meanwhile), in slices; gives "" once the machine is asked to
// stop. Otherwise waits on the console as INPUT would.
Value waitkey_body(VM& vm, Args) {
    std::string key;
    if (graphics_screen_open()) {
        stdout_flush();
        return value_from_string(wait_for_window_key(vm));
    }
    if (take_window_key(vm, key)) return value_from_string(std::move(key));
    if (!vm.event_handlers.empty() && console_keys().is_terminal()) {
        stdout_flush();
        for (;;) {
            if (console_key_now(key)) return value_from_string(std::move(key));
            vm_serve_waiting(vm);
            if (vm.abort_requested) return value_from_string("");
            std::this_thread::sleep_for(std::chrono::milliseconds(kWaitSliceMs));
        }
    }
    console_key_wait(key);
    return value_from_string(std::move(key));
}

// TRON and TROFF: the machine's trace switch, announced through its output.
template <bool On>
Value trace_body(VM& vm, Args) {
    vm.trace = On;
    write_console(vm, On ? "Trace ON\n" : "Trace OFF\n");
    return Value();
}

struct OptionSwitch {
    const char* name;
    std::atomic<bool>* setting;
    bool on;
};

const OptionSwitch kOptionSwitches[] = {
    {"NOCOLOR", &error_colour_enabled, false},   {"PLAINTEXT", &error_colour_enabled, false},
    {"COLOR", &error_colour_enabled, true},      {"NOAUTOINDENT", &auto_indent_enabled, false},
    {"NOAUTOIDENT", &auto_indent_enabled, false}, {"AUTOINDENT", &auto_indent_enabled, true},
    {"AUTOIDENT", &auto_indent_enabled, true},
};

// Names are compared upper-cased; an unknown name does nothing.
Value option_body(VM&, Args a) {
    const std::string_view name = a.str(0);
    for (const OptionSwitch& s : kOptionSwitches)
        if (istr_equal(name, s.name)) s.setting->store(s.on);
    return Value();
}

constexpr BuiltinRow kRows[] = {
    {"CLS", 0, 3, cls_body},
    {"LOCATE", 2, 2, locate_body},
    {"COLOR", 1, 2, color_body},
    {"CURSOR", 1, 1, cursor_body},
    {"SLEEP", 1, 1, sleep_body},
    {"GETX", 0, 0, position_body<true>},
    {"GETY", 0, 0, position_body<false>},
    {"INKEY$", 0, 0, inkey_body},
    {"WAITKEY$", 0, 0, waitkey_body},
    {"OPTION", 1, 1, option_body},
    {"TRON", 0, 0, trace_body<true>},
    {"TROFF", 0, 0, trace_body<false>},
};

}  // namespace

BuiltinFamily console_builtins() { return family_of(kRows); }

}  // namespace zvb
