// The events that the window's drains (SCREENFLIP, SLEEP, INKEY$ and WAITKEY$) took from
// SDL's queue, and who may still read each: GFX.POLLEVENT, the program's event handlers
// (through the event pump) and the key builtins (the last key pressed, a close request as
// Escape). Plain data, without a device.
//
// One event, one reader: whichever reads a key or mouse event first takes it from the
// others. GFX.POLLEVENT takes it from the handlers and from the key builtins; the event
// pump takes what it hands to a handler from the two others and passes over the rest,
// which stays for GFX.POLLEVENT; the key builtins take the one key they return from the
// two others (the keys before it that a newer one replaced stay theirs). A close request
// is no one's to take: each of the three hears it once, and it is read after whatever was
// drained with or after it, so "QUIT" comes last.
//
// The drains decide what is kept for GFX.POLLEVENT; only the newest kLimit events are kept
// for anyone.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/media_services.h"

namespace zvb {

class EventLog {
public:
    // Enough for several seconds of busy mouse movement between two reads.
    static constexpr size_t kLimit = 4096;

    // Adds an event a drain took, for the event pump and, when `for_poll`, for
    // GFX.POLLEVENT. Returns the event's id.
    uint64_t add(const SDL_Event& event, const WindowEvent& record, bool for_poll);

    // The key builtins' key: `id` is the key press that set it, 0 for none.
    void latch_key(uint64_t id, std::string text);
    // A close request drained: the key builtins read it as Escape before any key that
    // follows it, and the key it replaces goes back to the others.
    void close_for_keys();
    bool key_latched() const { return key_latched_; }
    bool close_latched() const { return close_latched_; }
    // Takes the key builtins' key: the close as Escape first, else the latched key (only
    // when `keys` is true: a key stays the window's), else "".
    std::string take_key(bool keys);
    // The close request goes unread by the key builtins.
    void forget_close_for_keys() { close_latched_ = false; }

    // The event pump: see GraphicsServices::take_event.
    bool take_for_handlers(uint32_t kinds, WindowEvent& out);

    // GFX.POLLEVENT: the oldest event kept for it, null when none is; and its reading.
    const SDL_Event* next_for_poll();
    SDL_Event take_for_poll();
    // A new window: nothing drained before is GFX.POLLEVENT's, and a close request drained
    // before is no one's, the handlers' and the key builtins' included: the window it
    // asked to close is gone. Keys stay theirs: one pressed just before is still read.
    void new_window();

    size_t size() const { return events_.size(); }

private:
    struct Drained {
        uint64_t id;
        SDL_Event event;      // what GFX.POLLEVENT reads
        WindowEvent record;   // what the event pump reads
        bool for_poll;        // GFX.POLLEVENT has still to read it
        bool for_handlers;    // the event pump has not passed it yet
    };
    static bool is_close(const Drained& d) { return d.event.type == SDL_EVENT_QUIT; }
    static bool waiting(const Drained& d) { return d.for_poll || d.for_handlers; }
    // Whoever reads an event other than a close takes it from everyone.
    void taken(Drained& d);
    Drained* find(uint64_t id);
    // Drops the events no one will read from the front, and the oldest past the limit.
    void trim();

    std::deque<Drained> events_;
    // No event before these indexes is GFX.POLLEVENT's, or the event pump's.
    size_t poll_from_ = 0;
    size_t handlers_from_ = 0;
    uint64_t next_id_ = 1;
    std::string key_;
    uint64_t key_id_ = 0;
    bool key_latched_ = false;
    bool close_latched_ = false;
};

}  // namespace zvb
