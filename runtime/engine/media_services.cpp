// The replaceable media service tables and their defaults (no window, no synthesizer),
// and the threads' media tokens.
#include "engine/media_services.h"

#include <atomic>

namespace zvb {

namespace {

bool no_screen() { return false; }
bool no_key(bool, std::string&) { return false; }
uint64_t no_wait() { return 0; }
uint64_t no_wait_to_end(uint64_t) { return 0; }
bool no_event(uint32_t, uint64_t&, WindowEvent&) { return false; }
void nothing_open() {}
void nothing_to_clear(uint8_t, uint8_t, uint8_t) {}
void no_window_to_close(const void*) {}
void no_thread_window(uint64_t) {}
void no_quit_handler(bool) {}

const GraphicsServices kNoGraphics{no_screen,    no_event,       nothing_open,       nothing_open,
                                   no_key,       no_wait,        no_wait_to_end,     nothing_to_clear,
                                   nothing_open, no_window_to_close, no_thread_window, nothing_open,
                                   no_quit_handler, nothing_open, nothing_open};
const SoundServices kNoSound{nothing_open};

std::atomic<const GraphicsServices*> g_graphics{&kNoGraphics};
std::atomic<const SoundServices*> g_sound{&kNoSound};

const GraphicsServices& graphics() { return *g_graphics.load(std::memory_order_acquire); }
const SoundServices& sound() { return *g_sound.load(std::memory_order_acquire); }

std::atomic<uint64_t> g_next_thread_token{1};

// Kept here, in the runtime, rather than in the media module: a thread-local variable of
// a library loaded with dlopen lives in dynamic thread-local storage, which the leak
// checker of the sanitizer tree fails to walk at exit.
struct MediaThread {
    const uint64_t token = g_next_thread_token.fetch_add(1, std::memory_order_relaxed);
    ~MediaThread() { graphics().thread_ending(token); }
};
thread_local MediaThread t_media_thread;

// Made on the thread that loads the runtime (a host's main thread, as a rule), whose
// exit, or return from main, runs its thread-local destructors before any exit handler:
// the media then have their last teardown run before the handlers that their libraries
// registered while another thread's program ran (a GL driver and its shader compiler
// register theirs as they first compile a shader), which would otherwise destroy those
// libraries under that thread's drawing.
struct LoaderThread {
    ~LoaderThread() {
        if (void (*exit_begins)() = graphics().exit_begins) exit_begins();  // a test's table may leave it out
    }
};
thread_local LoaderThread t_loader_thread;
const bool g_loader_thread_made = (static_cast<void>(&t_loader_thread), true);

}  // namespace

void set_graphics_services(const GraphicsServices* services) {
    g_graphics.store(services ? services : &kNoGraphics, std::memory_order_release);
}

void set_sound_services(const SoundServices* services) {
    g_sound.store(services ? services : &kNoSound, std::memory_order_release);
}

bool graphics_screen_open() { return graphics().screen_open(); }
bool graphics_take_event(uint32_t kinds, uint64_t& pass, WindowEvent& out) {
    return graphics().take_event(kinds, pass, out);
}
void graphics_pump_events() { graphics().pump_events(); }
void graphics_serve_window() { graphics().serve_window(); }
bool graphics_take_key(bool handlers_take_keys, std::string& key) {
    return graphics().take_key(handlers_take_keys, key);
}
uint64_t graphics_begin_key_wait() { return graphics().begin_key_wait(); }
uint64_t graphics_end_key_wait(uint64_t begun) { return graphics().end_key_wait(begun); }
void graphics_clear(uint8_t r, uint8_t g, uint8_t b) { graphics().clear(r, g, b); }
void graphics_close() { graphics().close(); }
void graphics_machine_ending(const void* vm) { graphics().machine_ending(vm); }
void graphics_thread_leaving() { graphics().thread_leaving(); }
void graphics_quit_handler(bool running) { graphics().quit_handler(running); }
void graphics_no_window_asked() { graphics().no_window_asked(); }
uint64_t media_thread_token() { return t_media_thread.token; }
void destroy_audio_stream() { sound().destroy_audio_stream(); }

}  // namespace zvb
