// Input: the event drain that SCREENFLIP, the waits and the key builtins run,
// GFX.POLLEVENT, the keyboard and mouse queries, the JOY. family, and the window services
// through which the engine and the console builtins reach all of this
// (engine/media_services.h).
//
// Every drain keeps what it takes in the event log (event_log.h), which gives each event
// to the reader the delivery table names: the event pump, GFX.POLLEVENT or the key
// builtins, a close request to each of them once; what the GUI keeps from the program to
// none of them. Once the program has polled in the window, the log keeps for
// GFX.POLLEVENT each event it names: a program that polls at the start of its frame
// reads what was drained since, then SDL's own queue, and so sees every event once that
// is its. A program that never polls keeps nothing for it, but a close request: a program
// learns of the close of its window by a poll after it, too. Those of a window that
// SCREENFLIP closed on a close request, "QUIT" the last, stay for the machine whose window
// it was until it has read them; the rest go with the window when a new one opens, and so
// do the close requests that the handlers and the key builtins had not taken. Nothing
// here raises an error: unknown indexes and missing answers from SDL give false, 0 or "".
//
// The services answer for the calling thread (graphics_state.h): on the window's own
// thread, or while no window is open (what a closed window left stays readable), they
// use the window's state under the window's lock; on another thread while a window is
// open they answer as without a window and change nothing, so CLS, INKEY$, WAITKEY$, the
// event pump and END there use the console and close nothing.
#include <SDL3/SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/builtin_api.h"
#include "engine/media_services.h"
#include "graphics/event_log.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "graphics/quit_signals.h"
#include "graphics/sdl_subsystems.h"
#include "graphics/window_clients.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

EventLog& g_log = process_lifetime<EventLog>();
bool g_polled = false;  // GFX.POLLEVENT was called in this window
// The close request that a wait drained first, for the next SCREENFLIP to close the window
// on; 0 for none.
uint64_t g_close_kept = 0;
// SDL's order at the last JOY.COUNT; null: failed to open
std::vector<SDL_Joystick*>& g_joysticks = process_lifetime<std::vector<SDL_Joystick*>>();
bool g_joystick_subsystem_held = false;  // JOY.COUNT started SDL's joystick subsystem

WindowEvent to_window_event(const SDL_Event& e) {
    WindowEvent w;
    switch (e.type) {
        case SDL_EVENT_QUIT: w.kind = WindowEventKind::QUIT; break;
        case SDL_EVENT_KEY_DOWN:
        case SDL_EVENT_KEY_UP:
            w.kind = e.type == SDL_EVENT_KEY_DOWN ? WindowEventKind::KEY_DOWN : WindowEventKind::KEY_UP;
            w.scancode = static_cast<int32_t>(e.key.scancode);
            w.keycode = e.key.key;
            w.key_name = SDL_GetKeyName(e.key.key);  // "" for a key SDL cannot name
            w.repeat = e.key.repeat;
            break;
        case SDL_EVENT_MOUSE_MOTION:
            w.kind = WindowEventKind::MOUSE_MOTION;
            w.x = e.motion.x;
            w.y = e.motion.y;
            break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
            w.kind = e.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? WindowEventKind::MOUSE_BUTTON_DOWN
                                                           : WindowEventKind::MOUSE_BUTTON_UP;
            w.x = e.button.x;
            w.y = e.button.y;
            w.button = e.button.button;
            break;
        default: break;
    }
    return w;
}

// ---- The window services.

bool no() { return false; }

bool screen_open() { return with_window_state(screen_is_open, no); }

bool take_event(uint32_t kinds, uint64_t& pass, WindowEvent& out) {
    return with_window_state(
        [&] {
            if (pass == 0) pass = g_log.next_id();
            const uint64_t id = g_log.take_for_handlers(kinds, pass, out);
            if (id != 0 && g_log.close_waits_after(id)) quit_signal_read(CloseReading::EARLIER_EVENT);
            return id != 0;
        },
        no);
}

void pump_events() {
    with_window_state([] { return drain_events(DrainForm::PUMP); }, no);
}
// Called on every thread that waits: only the window's own has anything to drain, and
// the others never wait for its lock.
void serve_window() {
    if (window_thread() != WindowThread::HERE) return;
    with_window_state([] { return drain_events(DrainForm::SERVE); }, no);
}

// A key is the open window's; the close request that closed it is read without one.
bool take_key(bool handlers_take_keys, std::string& key) {
    return with_window_state(
        [&] {
            switch (g_log.take_key(screen_is_open(), handlers_take_keys, key)) {
                case EventLog::KeyTaken::NONE: return false;
                case EventLog::KeyTaken::CLOSE: quit_signal_read(CloseReading::ESCAPE); return true;
                case EventLog::KeyTaken::KEY: return true;
            }
            return false;
        },
        no);
}

uint64_t begin_key_wait() {
    return with_window_state([] { return g_log.begin_key_wait(); }, [] { return uint64_t{0}; });
}

uint64_t end_key_wait(uint64_t begun) {
    return with_window_state([begun] { return g_log.end_key_wait(begun); }, [] { return uint64_t{0}; });
}

// Clears the frame to the colour and gives the renderer the program's draw colour back.
void clear_screen(uint8_t r, uint8_t g, uint8_t b) {
    with_window_state(
        [=] {
            SDL_Renderer* renderer = graphics_state().renderer;
            if (!renderer) return false;
            SDL_SetRenderDrawColor(renderer, r, g, b, 255);
            SDL_RenderClear(renderer);
            restore_draw_color();
            return true;
        },
        no);
}

void close_media() {
    with_window_state(
        [] {
            graphics_shutdown();
            return true;
        },
        no);
}

// A thread that reached the media ends: the window closes when the thread opened it,
// then SDL's storage for the thread (its error text, its current GL context) is freed,
// as SDL asks of the threads it did not make.
void media_thread_ending(uint64_t token) {
    window_thread_ending(token);
    SDL_CleanupTLS();
}

void quit_handler(bool running) {
    quit_signal_read(running ? CloseReading::HANDLER_BEGINS : CloseReading::HANDLER_ENDS);
}

// Without a window: CLS is the console's, but not in the window a signal's close took
// from a program that has not heard it.
void no_window_asked() { quit_signal_read(CloseReading::LOST_WINDOW); }

const GraphicsServices kWindowServices{
    screen_open,    take_event,   pump_events,  serve_window,          take_key,
    begin_key_wait, end_key_wait, clear_screen, close_media,           window_machine_ending,
    media_thread_ending, window_thread_leaving, quit_handler, no_window_asked, close_media_first_at_exit,
};

// The joystick at an index, or null for an index out of range, a joystick that did
// not open, or a list whose handles died with SDL's joystick subsystem.
SDL_Joystick* joystick_at(int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= g_joysticks.size()) return nullptr;
    if (!sdl_running_subsystems(SDL_INIT_JOYSTICK)) return nullptr;
    return g_joysticks[static_cast<size_t>(index)];
}

int32_t int_arg(Args& a, size_t i) { return static_cast<int32_t>(a.integer(i)); }

// A mouse coordinate truncated toward zero.
Value coordinate(float v) { return value_from_int64(std::isfinite(v) ? static_cast<int64_t>(v) : 0); }

bool names_x(const char* name) { return name[std::char_traits<char>::length(name) - 1] == 'X'; }

// The event texts of GFX.POLLEVENT, for the types it names.
std::string event_text(const SDL_Event& e) {
    auto key_name = [](SDL_Keycode k) {
        const char* n = SDL_GetKeyName(k);
        return std::string(n && *n ? n : "?");
    };
    switch (e.type) {
        case SDL_EVENT_QUIT: return "QUIT";
        case SDL_EVENT_KEY_DOWN: return "KEYDOWN:" + key_name(e.key.key);
        case SDL_EVENT_KEY_UP: return "KEYUP:" + key_name(e.key.key);
        case SDL_EVENT_MOUSE_MOTION:
            return "MOUSEMOVE:" + std::to_string(static_cast<int>(e.motion.x)) + "," +
                   std::to_string(static_cast<int>(e.motion.y));
        case SDL_EVENT_MOUSE_BUTTON_DOWN: return "MOUSEDOWN:" + std::to_string(e.button.button);
        case SDL_EVENT_MOUSE_BUTTON_UP: return "MOUSEUP:" + std::to_string(e.button.button);
        default: return std::string();
    }
}

// One event that a drain took, into the log, which gives it to the readers the delivery
// table names. Returns the event's id.
uint64_t log_drained(const SDL_Event& e) {
    return g_log.add(e, to_window_event(e), window_clients_keep_event(e), g_polled);
}

// The window closes on the close request `id`: what came after it goes with the window.
void close_on(uint64_t id) {
    g_log.closed_on(id);
    close_on_request();
}

// The oldest event kept for GFX.POLLEVENT that is not the handlers', when none is, after
// draining SDL's queue; "" when none is left. The drain takes all SDL holds: SDL's poll
// stops at a mark its pump leaves in the queue, and a poll that took one event would leave
// the mark there, for the next drain to stop at before what came after it.
std::string take_for_poll(uint32_t handled, bool drain) {
    SDL_Event e;
    uint64_t id = g_log.take_for_poll(handled, e);
    if (id == 0 && drain) {
        drain_events(DrainForm::PUMP);
        id = g_log.take_for_poll(handled, e);
    }
    if (id == 0) return std::string();
    if (g_log.close_waits_after(id)) quit_signal_read(CloseReading::EARLIER_EVENT);
    return event_text(e);
}

}  // namespace

void install_window_services() { set_graphics_services(&kWindowServices); }

const WindowClient& input_window_client() {
    static const WindowClient client = [] {
        WindowClient c;
        c.renderer_created = [](SDL_Window*, SDL_Renderer*, float) {
            g_log.new_window();
            g_polled = false;
            g_close_kept = 0;  // it asked to close the window that went
        };
        // A close the program closed the window on itself (GFX.CLOSE, END) is no key for
        // a console after it; one that closed it for the user is still Escape there.
        c.teardown = [] {
            g_close_kept = 0;
            if (window_closing_on_request()) return;
            quit_signal_read(CloseReading::WINDOW_LEFT);
            g_log.forget_close_for_keys();
        };
        // The list stays; its handles die with the subsystem (joystick_at sees that).
        c.video_ending = [] {
            if (g_joystick_subsystem_held) sdl_end_subsystems(SDL_INIT_JOYSTICK);
            g_joystick_subsystem_held = false;
        };
        return c;
    }();
    return client;
}

bool drain_events(DrainForm form) {
    if (!screen_is_open()) return false;
    if (form == DrainForm::SCREENFLIP && g_close_kept != 0) {
        close_on(g_close_kept);  // the close request a wait drained, already logged
        return true;
    }
    quit_signals_queue_asked();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        const uint64_t id = log_drained(e);
        if (e.type != SDL_EVENT_QUIT) continue;
        if (form == DrainForm::SCREENFLIP) {
            close_on(id);
            return true;
        }
        if (form == DrainForm::SERVE && g_close_kept == 0) g_close_kept = id;
    }
    return false;
}

// First what the drains kept, then SDL's queue, in the order the events came; what is the
// handlers' they hear when the poll returns. Without a window: what was kept of the
// window that a SCREENFLIP closed on this machine's close request, ending with its
// "QUIT", once.
Value pollevent_body(VM& vm, Args) {
    const uint32_t handled = window_events_handled(vm);
    std::string text;
    if (!graphics_state().window) {
        if (!close_unread_by(&vm)) return value_from_string("NONE");
        text = take_for_poll(handled, false);
        if (!g_log.next_for_poll(handled)) take_unread_close(&vm);
    } else {
        g_polled = true;
        text = take_for_poll(handled, true);
        deliver_after_call(vm);
    }
    if (text.empty()) return value_from_string("NONE");
    if (text == "QUIT") quit_signal_read(CloseReading::POLLED);
    return value_from_string(std::move(text));
}

// A scancode outside SDL's keyboard state is never held.
Value keystate_body(VM&, Args a) {
    int count = 0;
    const bool* state = SDL_GetKeyboardState(&count);
    if (!state) return value_from_bool(false);
    const int64_t code = a[0].type == ValueType::STRING
                             ? static_cast<int64_t>(SDL_GetScancodeFromName(std::string(a.str(0)).c_str()))
                             : a.integer(0);
    return value_from_bool(code >= 0 && code < count && state[code]);
}

// GFX.MOUSEX and GFX.MOUSEY: the window position.
Value window_mouse_body(VM&, Args a) {
    float x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return coordinate(names_x(a.name()) ? x : y);
}

// MOUSEX and MOUSEY: logical screen coordinates while a screen is open.
Value logical_mouse_body(VM&, Args a) {
    float x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    if (SDL_Renderer* r = graphics_state().renderer) SDL_RenderCoordinatesFromWindow(r, x, y, &x, &y);
    return coordinate(names_x(a.name()) ? x : y);
}

// MOUSEB and GFX.MOUSEBUTTON (default button 1): a button outside 1..32 is never held.
Value mouse_button_body(VM&, Args a) {
    const int64_t button = a.integer_or(0, 1);
    const SDL_MouseButtonFlags mask = SDL_GetMouseState(nullptr, nullptr);
    return value_from_bool(button >= 1 && button <= 32 && (mask >> (button - 1)) & 1u);
}

Value joy_count_body(VM&, Args) {
    if (!sdl_running_subsystems(SDL_INIT_JOYSTICK)) {
        g_joysticks.clear();  // their handles died with the subsystem
        g_joystick_subsystem_held = sdl_start_subsystems(SDL_INIT_JOYSTICK);
    }
    for (SDL_Joystick* j : g_joysticks)
        if (j) SDL_CloseJoystick(j);
    g_joysticks.clear();
    int count = 0;
    if (SDL_JoystickID* ids = SDL_GetJoysticks(&count)) {
        for (int i = 0; i < count; ++i) g_joysticks.push_back(SDL_OpenJoystick(ids[i]));
        SDL_free(ids);
    }
    return value_from_int64(static_cast<int64_t>(g_joysticks.size()));
}

Value joy_name_body(VM&, Args a) {
    SDL_Joystick* j = joystick_at(a.integer(0));
    const char* name = j ? SDL_GetJoystickName(j) : nullptr;
    return value_from_string(name ? name : "");
}

Value joy_button_body(VM&, Args a) {
    SDL_Joystick* j = joystick_at(a.integer(0));
    return value_from_bool(j && SDL_GetJoystickButton(j, int_arg(a, 1)));
}

Value joy_axis_body(VM&, Args a) {
    SDL_Joystick* j = joystick_at(a.integer(0));
    return value_from_double(j ? SDL_GetJoystickAxis(j, int_arg(a, 1)) / 32767.0 : 0.0);
}

Value joy_hat_body(VM&, Args a) {
    SDL_Joystick* j = joystick_at(a.integer(0));
    return value_from_int64(j ? SDL_GetJoystickHat(j, int_arg(a, 1)) & 0xF : 0);
}

}  // namespace zvb
