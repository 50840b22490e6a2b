// What the engine and the console builtins use of the graphics and sound subsystems:
// whether a window is open, its event queue, its last key, clearing it, the media
// teardown, and closing the synthesizer's audio streams.
//
// The subsystems install their implementations at start-up with
// set_graphics_services / set_sound_services. Until they do, the defaults answer
// truthfully that no window and no synthesizer is open: no screen, no events, no
// key, and nothing to clear or close.
#pragma once

#include <string>
#include <vector>

namespace zvb {

// One raw window event record as the window system delivered it (128 bytes).
struct RawEvent {
    alignas(8) unsigned char bytes[128];
};
using GraphicsEventQueue = std::vector<RawEvent>;

struct GraphicsServices {
    bool (*screen_open)();                  // true while the one window's renderer exists
    bool (*events_pending)();               // the event queue holds at least one event
    GraphicsEventQueue (*take_events)();    // the whole queue, leaving it empty
    std::string (*last_key)();              // the key most recently pressed in the window, "" for none
    void (*clear)();                        // clears the window's drawing surface
    void (*close)();                        // the media teardown; safe without a window
};

struct SoundServices {
    void (*destroy_audio_stream)();         // closes the synthesizer's streams, if open
};

// Replace the services (nullptr restores the defaults). The tables must outlive
// their use; they are meant to be installed once, before machines run.
void set_graphics_services(const GraphicsServices* services);
void set_sound_services(const SoundServices* services);

bool graphics_screen_open();
bool graphics_events_pending();
GraphicsEventQueue graphics_take_events();
std::string graphics_last_key();
void graphics_clear();
void graphics_close();
void destroy_audio_stream();

}  // namespace zvb
