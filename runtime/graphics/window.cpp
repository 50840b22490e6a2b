// The window, its renderer and the frame cycle: SCREEN, SCREENFLIP, the logical size,
// full-screen switching, the GFX clock and sleep, and the one media teardown. What
// draws on the window or holds media state takes part as a window client
// (window_clients.h); the teardown is the clients' steps in their order, then the
// renderer and the window, then SDL's video.
//
// On X11 the teardown leaves one connection of its own to the display until the next
// screen's driver is up (desktop/display_hold.h), so closing and opening a screen at
// once never meets an X server that is resetting. The libraries SDL loaded while its
// video ran stay loaded when it ends (desktop/kept_libraries.h), so a thread that drew
// through them can still end after the teardown ran on another thread.
//
// The teardown is never entered twice on one thread. When the display is lost, Xlib
// ends the process (exit) from inside whatever SDL call meets it, the teardown's own
// included; the thread's end and the handlers at exit then reach the teardown again,
// inside SDL and under its locks, where they do nothing and the process ends.
//
// All of it is process-wide. The window belongs to the thread whose SCREEN started
// SDL's video (graphics_state.h): that thread's builtins run under the window's lock,
// another thread's are refused while the window is open, and while none is, any
// thread's run under the lock in turn. Nothing else could ever close a window whose
// thread or machine is gone, so the window closes when the thread ends or when the
// machine whose SCREEN made it is destroyed, whichever comes first. A re-opened screen
// replaces window and renderer; the clients hear that the old renderer goes, and what
// they made on it is forgotten at that moment so none of it reaches SDL again.
//
// A GL renderer's context is current on the thread that drew last, and only that
// thread can give it up: a context that another thread destroys while it is current
// is kept by the driver for as long as it stays current (megabytes each time, on
// EGL), and under GLX that other thread makes it current too and frees it, so the
// drawing thread's next window meets a freed context. So the window's thread gives
// its context up whenever it goes back to its host (window_thread_leaving): the
// machine's end on another thread then finds it current nowhere and tears everything
// down there. Should that thread still be inside a call of the runtime with the
// context current (its host's event dispatcher waiting on the other thread), the
// window is hidden at once and its teardown left to the window's thread, which runs
// it before anything else of the window, when it goes back to its host, or at its end.
#include <SDL3/SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/builtin_api.h"
#include "engine/media_services.h"
#include "engine/program_base_dir.h"
#include "graphics/frame_present.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "graphics/quit_signals.h"
#include "graphics/sdl_subsystems.h"
#include "graphics/window_clients.h"
#include "desktop/display_hold.h"
#include "desktop/kept_libraries.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

GraphicsState g_state;
// in the order they were added
std::vector<const WindowClient*>& g_clients = process_lifetime<std::vector<const WindowClient*>>();
// The token (media_thread_token) of the thread that started SDL's video; 0 while it is
// down. Written only under the window's lock.
std::atomic<uint64_t> g_window_thread{0};
// The machine whose SCREEN made the window (an address compared, never followed); null
// while SDL's video is down.
std::atomic<const void*> g_window_machine{nullptr};
// The machine whose window a SCREENFLIP closed on a close request, until its
// GFX.POLLEVENT has read that close (an address compared, never followed).
std::atomic<const void*> g_close_unread{nullptr};
// The thread (media_thread_token) on which a GL context of the window was left
// current by the last builtin there, 0 when none was; and the thread that is to run
// a teardown asked for on another thread while that context was current (0: none).
// Written only under the window's lock.
std::atomic<uint64_t> g_context_thread{0};
std::atomic<uint64_t> g_teardown_left_to{0};
// close_media_for_exit is registered with atexit.
std::atomic<bool> g_exit_teardown_registered{false};
// The shared objects mapped before SDL's video started, and those kept since: what
// else is mapped when a window goes stays loaded.
std::vector<std::string>& g_libraries_known = process_lifetime<std::vector<std::string>>();
// Whether this thread is inside the teardown (see above), and inside one that closes
// the window on the user's request.
thread_local bool t_tearing_down = false;
thread_local bool t_closing_on_request = false;
// The last window went because the user asked to close it (not the program), as the
// drawing builtins then say.
bool g_closed_by_user = false;
// The machine whose SCREENFLIP or GFX.POLLEVENT on this thread read the window's events,
// until its handlers have heard of those that are theirs: they run once the window's lock
// is given back, so that a handler may wait for a thread that uses the media (a QUIT
// handler, after the window closed on the close request).
thread_local VM* t_deliver_to = nullptr;

// Runs the teardown when `holds()`, asked again under the window's lock.
template <typename Holds>
void close_window_if(Holds holds) {
    if (!holds()) return;
    std::lock_guard<std::recursive_mutex> hold(window_lock());
    if (holds()) graphics_shutdown();
}

// After a builtin on the window's thread: whether it left a GL context current there.
void note_context_thread() {
    const bool current = g_state.video_initialised && SDL_GL_GetCurrentContext() != nullptr;
    g_context_thread.store(current ? media_thread_token() : 0, std::memory_order_release);
}

// The teardown is asked for on a thread other than the one whose GL context is
// current: the window goes out of sight now and its thread tears it down later.
void leave_teardown_to(uint64_t thread) {
    if (g_state.window) SDL_HideWindow(g_state.window);
    g_window_machine.store(nullptr, std::memory_order_release);
    g_teardown_left_to.store(thread, std::memory_order_release);
}

constexpr SDL_InitFlags kVideoAndEvents = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
// Room left for the desktop's frame and bars when the asked size does not fit.
constexpr int kDisplayMarginX = 40;
constexpr int kDisplayMarginY = 80;
constexpr double kLargestUnfittedWindowSide = 16384.0;

// Any failure of the status query counts as absent.
bool path_exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec) && !ec;
}

// Calls one callback of every client that has it, in the clients' order.
template <typename Callback, typename... Arguments>
void tell_clients(Callback WindowClient::*callback, Arguments... arguments) {
    for (const WindowClient* c : g_clients)
        if (c->*callback) (c->*callback)(arguments...);
}

void destroy_window_and_renderer() {
    GraphicsState& g = g_state;
    // Destroying a GL window unloads the GL libraries.
    if (g.video_initialised) keep_new_libraries_loaded(g_libraries_known);
    if (g.renderer) {
        tell_clients(&WindowClient::renderer_destroying);
        frame_present_renderer_destroying();
        SDL_DestroyRenderer(g.renderer);
        g.renderer = nullptr;
    }
    if (g.window) {
        SDL_DestroyWindow(g.window);
        g.window = nullptr;
    }
}

}  // namespace

void close_media_for_exit() {
    static std::atomic<bool> closed{false};
    if (t_tearing_down || closed.exchange(true)) return;  // exit from inside the teardown, or again
    quit_signal_read(CloseReading::MACHINE_ENDS);  // it ends by itself: the grace does not end it again
    window_lock().lock();  // never given back
    tell_clients(&WindowClient::process_ending);
    graphics_shutdown();
    release_x_display();
    SDL_Quit();
}

void close_media_at_exit() {
    g_exit_teardown_registered.store(true, std::memory_order_release);
    std::atexit(close_media_for_exit);
}

void close_media_first_at_exit() {
    if (g_exit_teardown_registered.load(std::memory_order_acquire)) std::atexit(close_media_for_exit);
}

GraphicsState& graphics_state() { return g_state; }

WindowThread window_thread() {
    const uint64_t caller = media_thread_token();  // names the caller (media_thread_ending)
    const uint64_t owner = g_window_thread.load(std::memory_order_acquire);
    if (owner == 0) return WindowThread::NONE;
    return owner == caller ? WindowThread::HERE : WindowThread::ELSEWHERE;
}

void window_machine_ending(const void* vm) {
    const void* unread = vm;  // a later machine may take its address
    // The close that took its window, unread, is answered by its end too.
    if (g_close_unread.compare_exchange_strong(unread, nullptr)) quit_signal_read(CloseReading::MACHINE_ENDS);
    if (g_window_machine.load(std::memory_order_acquire) != vm) return;
    // The teardown reaches SDL from this thread, whose end must then free SDL's storage.
    const uint64_t here = media_thread_token();
    std::lock_guard<std::recursive_mutex> hold(window_lock());
    if (g_window_machine.load(std::memory_order_acquire) != vm) return;
    // A quit the machine never heard is answered by its end: the grace ends no later run.
    quit_signal_read(CloseReading::MACHINE_ENDS);
    const uint64_t context = g_context_thread.load(std::memory_order_acquire);
    if (context != 0 && context != here)
        leave_teardown_to(context);
    else
        graphics_shutdown();
}

// On the ending thread, while SDL's own thread-local state still stands (the C++
// thread-local objects go before the system's thread keys).
void window_thread_ending(uint64_t token) {
    close_window_if([token] { return g_window_thread.load(std::memory_order_acquire) == token; });
}

std::recursive_mutex& window_lock() {
    static std::recursive_mutex* lock = new std::recursive_mutex();  // used by the teardown at exit too
    return *lock;
}

void finish_teardown_left_here() {
    const uint64_t left_to = g_teardown_left_to.load(std::memory_order_acquire);
    if (left_to != 0 && left_to == media_thread_token()) graphics_shutdown();
}

void window_thread_leaving() {
    if (g_window_thread.load(std::memory_order_acquire) == 0) return;  // no window: nothing is current
    with_window_state(
        [] {
            if (g_context_thread.load(std::memory_order_acquire) != media_thread_token()) return false;
            if (SDL_GL_GetCurrentContext()) SDL_GL_MakeCurrent(g_state.window, nullptr);
            g_context_thread.store(0, std::memory_order_release);
            return true;
        },
        [] { return false; });
}

Value run_on_window_thread(VM& vm, Args a, BuiltinBody body) {
    const auto refuse = [&a]() -> Value {
        raise_media(std::string(a.name()) + ": the window belongs to another thread");
    };
    Value result = with_window_state(
        [&] {
            struct Noted {
                ~Noted() { note_context_thread(); }
            } noted;
            return body(vm, a);
        },
        refuse);
    if (VM* reader = t_deliver_to) {
        t_deliver_to = nullptr;
        deliver_window_events(*reader);
    }
    return result;
}

void deliver_after_call(VM& vm) { t_deliver_to = &vm; }

void window_add_client(const WindowClient& client) { g_clients.push_back(&client); }

void window_release_texture(SDL_Texture* texture) {
    if (!texture) return;
    for (const WindowClient* c : g_clients)
        if (c->takes_texture && c->takes_texture(texture)) return;
    give_back_texture(texture);
}

bool window_clients_keep_event(const SDL_Event& e) {
    bool kept = false;
    for (const WindowClient* c : g_clients)
        if (c->event && c->event(e)) kept = true;
    return kept;
}

void close_on_request() {
    // A quit a signal asked for is not heard by this, but the program is on its way to it:
    // its grace starts again as the teardown begins and once it is over, however long
    // that takes on a busy machine.
    quit_signal_read(CloseReading::WINDOW_CLOSED);
    g_close_unread.store(g_window_machine.load(std::memory_order_acquire), std::memory_order_release);
    t_closing_on_request = true;
    graphics_shutdown();
    t_closing_on_request = false;
    quit_signal_read(CloseReading::WINDOW_CLOSED);
}

bool window_closing_on_request() { return t_closing_on_request; }

bool close_unread_by(const void* vm) { return vm && g_close_unread.load(std::memory_order_acquire) == vm; }

bool take_unread_close(const void* vm) {
    const void* unread = vm;
    return vm && g_close_unread.compare_exchange_strong(unread, nullptr);
}

void raise_media(const std::string& text) { throw zvError(kErrRuntime, text, 0); }

void raise_sdl_failure(const char* call) { raise_media(std::string(call) + " failed: " + SDL_GetError()); }

void require_screen(const char* name) {
    if (screen_is_open()) return;
    quit_signal_read(CloseReading::LOST_WINDOW);
    if (g_closed_by_user) raise_media(std::string(name) + ": the window was closed (call SCREEN to open a new one)");
    raise_media(std::string(name) + ": no screen (call SCREEN first)");
}

std::string resolve_asset_path(std::string_view path) {
    const std::filesystem::path p{std::string(path)};
    if (p.is_absolute() || path_exists(p)) return std::string(path);
    const std::string base(program_base_dir);
    if (!base.empty()) {
        const std::filesystem::path joined = std::filesystem::path(base) / p;
        if (path_exists(joined)) return joined.string();
    }
    return std::string(path);
}

void graphics_shutdown() {
    if (t_tearing_down) return;
    struct Inside {
        Inside() { t_tearing_down = true; }
        ~Inside() { t_tearing_down = false; }
    } inside;
    GraphicsState& g = g_state;
    if (g.renderer) g_closed_by_user = t_closing_on_request;
    tell_clients(&WindowClient::teardown);
    destroy_window_and_renderer();
    if (g.video_initialised) {
        tell_clients(&WindowClient::video_ending);
        // A screen opened next must find the X server as it is now, not resetting.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0) hold_x_display();
        sdl_end_subsystems(kVideoAndEvents);
        g.video_initialised = false;
        g_window_thread.store(0, std::memory_order_release);
        g_window_machine.store(nullptr, std::memory_order_release);
        g_context_thread.store(0, std::memory_order_release);
        g_teardown_left_to.store(0, std::memory_order_release);
    }
}

namespace {

// A side of the logical screen: a whole number of pixels (fractions are cut off) that a
// 32-bit float coordinate still tells from its neighbours.
constexpr double kLargestScreenSide = 16777216.0;

// A number as the refusals below name it: every digit a size or scale has, none more.
std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

int32_t screen_side(Args& a, size_t i, const char* what) {
    const double side = std::trunc(a.num(i));
    if (!(side >= 1 && side <= kLargestScreenSide))
        raise_media("SCREEN: " + std::string(what) + " " + number_text(a.num(i)) +
                    " is not a screen size (a whole number of pixels from 1 to 16777216)");
    return static_cast<int32_t>(side);
}

// The window's side for a screen side at the scale; a scale that leaves it less than a
// pixel is refused.
double scaled_side(int32_t side, double scale) {
    const double window = std::floor(static_cast<double>(side) * scale);
    if (!(window >= 1)) raise_media("SCREEN: scale " + number_text(scale) + " makes the window smaller than a pixel");
    return window;
}

// A window side that would not fit the display is shrunk to it, less room for the
// desktop's frame and bars; without a display's size, to the largest side a window
// system commonly takes.
int fitted_side(double side, int display, int margin) {
    if (display > 0 && side > display) return std::max(1, display - margin);
    return static_cast<int>(std::min(side, kLargestUnfittedWindowSide));
}

}  // namespace

Value screen_body(VM& vm, Args a) {
    GraphicsState& g = g_state;
    const int32_t width = screen_side(a, 0, "width");
    const int32_t height = screen_side(a, 1, "height");
    const std::string title = a.size() >= 3 && a[2].type == ValueType::STRING ? std::string(a.str(2)) : "zvBasic";
    const double scale = a.size() == 4 ? a.num(3) : 1.0;
    if (!(scale > 0))  // NaN too; an infinite one makes the largest window the display takes
        raise_media("SCREEN: scale " + number_text(scale) + " is not a scale (a number above 0)");
    const double wanted_w = scaled_side(width, scale), wanted_h = scaled_side(height, scale);

    if (!g.video_initialised) {
        g_libraries_known = loaded_libraries();
        if (!sdl_start_subsystems(kVideoAndEvents)) raise_sdl_failure("SDL_Init");
        g.video_initialised = true;
        g_window_thread.store(media_thread_token(), std::memory_order_release);
        release_x_display();
    }
    const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetPrimaryDisplay());
    const int window_w = fitted_side(wanted_w, mode ? mode->w : 0, kDisplayMarginX);
    const int window_h = fitted_side(wanted_h, mode ? mode->h : 0, kDisplayMarginY);
    // The window shows the screen letterboxed: a shape the window cannot show a pixel of
    // across its narrow side is refused (it would show nothing and keep nothing to save).
    const double shown = std::min(static_cast<double>(window_w) / width, static_cast<double>(window_h) / height);
    if (std::floor(width * shown) < 1 || std::floor(height * shown) < 1)
        raise_media("SCREEN: a screen of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels shows less than a pixel across in a window of " + std::to_string(window_w) + " x " +
                    std::to_string(window_h));

    // The program leaves the window it had, if any: a quit it read as Escape is answered
    // from here on, however long making the new one takes on a busy machine.
    quit_signal_read(CloseReading::WINDOW_LEFT);
    destroy_window_and_renderer();
    g_close_unread.store(nullptr, std::memory_order_release);  // it closed another window
    g_window_machine.store(&vm, std::memory_order_release);
    g.logical_width = width;
    g.logical_height = height;
    g.scale = static_cast<float>(scale);
    // Hidden until its renderer is made: an OpenGL renderer makes the native window
    // anew (SDL_RecreateWindow), which a shown window would go through in sight.
    g.window = SDL_CreateWindow(title.c_str(), window_w, window_h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!g.window) raise_sdl_failure("SDL_CreateWindow");
    g.renderer = SDL_CreateRenderer(g.window, nullptr);
    if (!g.renderer) raise_sdl_failure("SDL_CreateRenderer");
    SDL_ShowWindow(g.window);
    frame_present_renderer_created(g.renderer);
    SDL_SetRenderLogicalPresentation(g.renderer, width, height, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g.renderer);
    present_frame(g.renderer);
    SDL_RaiseWindow(g.window);
    tell_clients(&WindowClient::renderer_created, g.window, g.renderer, g.scale);
    if (!g.exit_handler_registered) {
        close_media_at_exit();
        g.exit_handler_registered = true;
    }
    return Value();
}

Value screen_size_body(VM&, Args a) {
    const bool width = a.name()[6] == 'W';  // SCREENWIDTH or SCREENHEIGHT
    return value_from_int64(width ? g_state.logical_width : g_state.logical_height);
}

// The program's handlers hear what it read before it returns (run_on_window_thread); a
// close request it takes closes the window, and they hear of it (and of what came before
// it) too, so that a frame loop that waits for its QUIT handler ends before its next draw.
Value screenflip_body(VM& vm, Args) {
    require_screen("SCREENFLIP");
    tell_clients(&WindowClient::before_present, g_state.renderer);
    present_frame(g_state.renderer);
    tell_clients(&WindowClient::after_present);
    drain_events(DrainForm::SCREENFLIP);
    deliver_after_call(vm);
    return Value();
}

Value toggle_fullscreen_body(VM&, Args) {
    require_screen("TOGGLE_FULLSCREEN");
    GraphicsState& g = g_state;
    const bool full = (SDL_GetWindowFlags(g.window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(g.window, !full);
    SDL_SyncWindow(g.window);
    SDL_SetRenderLogicalPresentation(g.renderer, g.logical_width, g.logical_height,
                                     SDL_LOGICAL_PRESENTATION_LETTERBOX);
    return Value();
}

// Waits as SLEEP does, serving the window and the program's handlers, so that who gets an
// event does not depend on which of the two a frame loop waits with. A negative count
// waits not at all (it would reach SDL as weeks); SDL's count is 32 bits.
Value delay_body(VM& vm, Args a) {
    const int64_t ms = a.integer(0);
    vm_wait(vm, ms > UINT32_MAX ? UINT32_MAX : ms);
    return Value();
}

Value ticks_body(VM&, Args) { return value_from_int64(static_cast<int64_t>(SDL_GetTicks())); }

Value close_body(VM&, Args) {
    graphics_shutdown();
    return Value();
}

}  // namespace zvb
