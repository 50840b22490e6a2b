// What the engine and the console builtins use of the graphics and sound subsystems:
// whether a window is open, the events drained from it, pumping the window's events, its
// last key press, clearing it, the media teardown, the end of a machine or of a thread, and
// closing the synthesizer's audio streams; and the token that names a thread to them.
//
// The subsystems install their implementations at start-up with
// set_graphics_services / set_sound_services. Until they do, the defaults answer
// truthfully that no window and no synthesizer is open: no screen, no events, no
// key, and nothing to clear or close.
#pragma once

#include <cstdint>
#include <string>

#include "platform/export.h"

namespace zvb {

struct VM;

// One window event, in the runtime's own record: the graphics subsystem converts the
// window system's events into these, so the engine depends on no window library.
enum class WindowEventKind : uint8_t {
    OTHER,         // anything the event pump does not deliver
    QUIT,
    KEY_DOWN,
    KEY_UP,
    MOUSE_MOTION,
    MOUSE_BUTTON_DOWN,
    MOUSE_BUTTON_UP,
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::OTHER;
    int32_t scancode = 0;   // keys: the physical key
    uint32_t keycode = 0;   // keys: the layout's key code
    std::string key_name;   // keys: the key's name, "" when it has none
    bool repeat = false;    // KEY_DOWN: held down and repeating
    float x = 0, y = 0;     // mouse: the pointer's position in the window
    uint8_t button = 0;     // mouse buttons: the button number
};
// A set of event kinds, one bit each.
constexpr uint32_t window_event_bit(WindowEventKind kind) { return 1u << static_cast<unsigned>(kind); }

struct GraphicsServices {
    bool (*screen_open)();                  // true while the one window's renderer exists
    // The oldest drained event that the event pump has not passed yet and whose kind is in
    // `kinds` (window_event_bit), into `out`; false when none is left. Events of other kinds
    // before it are passed over: they stay for GFX.POLLEVENT. What it takes is the
    // handlers': GFX.POLLEVENT and the key builtins no longer get it, but a close request,
    // which every way of reading hears once. One pass of the pump takes only what was
    // drained before it began: `pass` is 0 at its first call, which sets it.
    bool (*take_event)(uint32_t kinds, uint64_t& pass, WindowEvent& out);
    void (*pump_events)();                  // drains the window system's events (a close
                                            // request reads as Escape for the key builtins)
    void (*serve_window)();                 // pump_events for a wait (SLEEP, GFX.DELAY), the
                                            // close request also kept for the next
                                            // SCREENFLIP, which closes
    // The key builtins' key into `key`: the last key pressed that nothing else read and
    // that is theirs (with `handlers_take_keys`, the program's KEYDOWN handler takes every
    // key press but those a WAITKEY$ waits for), or the window's close as Escape, once,
    // also once the close closed the window; false when there is none.
    bool (*take_key)(bool handlers_take_keys, std::string& key);
    // A WAITKEY$ waits from here on for a key press, which no handler then takes; waits
    // nest, and end_key_wait takes what begin_key_wait gave. end_key_wait gives the pump's
    // `pass` bound that ends after the key press or close the wait read (what came after it
    // is not the handlers' yet), 0 when it read neither.
    uint64_t (*begin_key_wait)();
    uint64_t (*end_key_wait)(uint64_t begun);
    void (*clear)(uint8_t r, uint8_t g, uint8_t b);  // clears the frame to the colour; the
                                            // program's draw colour stays in force
    void (*close)();                        // the media teardown; safe without a window
    void (*machine_ending)(const void* vm); // a machine is being destroyed, on any thread:
                                            // the window it opened closes with it
    void (*thread_ending)(uint64_t token);  // the thread of this media_thread_token() ends
                                            // (called on it): the window it opened closes,
                                            // and what the media keep for the thread goes
    void (*thread_leaving)();               // the calling thread goes back to its host: what
                                            // of the window only it can give up is given up
    void (*quit_handler)(bool running);     // the event pump hands a close request to the
                                            // program's QUIT handler (true), which returned
                                            // (false)
    void (*no_window_asked)();              // the program asks for a window it has none of
                                            // (CLS on the console after one): where a signal's
                                            // close took its window, the signal ends it now
    void (*exit_begins)();                  // the thread that loaded the runtime ends or calls
                                            // exit, before any exit handler runs
};

struct SoundServices {
    void (*destroy_audio_stream)();         // closes the synthesizer's streams, if open
};

// Replace the services (nullptr restores the defaults). The tables must outlive
// their use; they are meant to be installed once, before machines run.
ZVB_EXPORT void set_graphics_services(const GraphicsServices* services);
ZVB_EXPORT void set_sound_services(const SoundServices* services);

bool graphics_screen_open();
bool graphics_take_event(uint32_t kinds, uint64_t& pass, WindowEvent& out);
void graphics_pump_events();
void graphics_serve_window();
bool graphics_take_key(bool handlers_take_keys, std::string& key);
uint64_t graphics_begin_key_wait();
uint64_t graphics_end_key_wait(uint64_t begun);
void graphics_clear(uint8_t r, uint8_t g, uint8_t b);
void graphics_close();
void graphics_machine_ending(const void* vm);
void graphics_thread_leaving();
void graphics_quit_handler(bool running);
void graphics_no_window_asked();

// Raises the program's events for what the window's drains hold, as the event pump does
// while a window is open, but whether or not one still is: SCREENFLIP and GFX.POLLEVENT
// call it on their machine once the window's lock is given back, so that the handlers
// hear what they read at once, and the program hears of a close that closed the window
// in the SCREENFLIP that took it. Nothing while the program has no handlers.
ZVB_EXPORT void deliver_window_events(VM& vm);
// The window's event kinds the program has handlers for (window_event_bit): what
// GFX.POLLEVENT leaves to them.
ZVB_EXPORT uint32_t window_events_handled(const VM& vm);
// Waits `ms` milliseconds (none for 0 or less) in slices, serving after each the window
// (its events drained, on the window's thread), the machine's periodic callback and, while
// the program has handlers, the event pump; ends early once the machine is asked to stop.
// SLEEP and GFX.DELAY wait this way, so who gets an event does not depend on which of them
// a program waits with.
ZVB_EXPORT void vm_wait(VM& vm, int64_t ms);

// The calling thread's token, made at its first use: tokens count up from 1 for the life
// of the process and are never given to a second thread, unlike the system's thread ids,
// which a new thread takes over once the old one is joined. The thread's end is passed to
// the graphics services' thread_ending, on that thread: the media ask for the token on
// every thread that reaches them, a host's own threads included.
ZVB_EXPORT uint64_t media_thread_token();
void destroy_audio_stream();

}  // namespace zvb
