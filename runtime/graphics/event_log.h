// The events that the window's drains (SCREENFLIP, the waits SLEEP and GFX.DELAY,
// GFX.POLLEVENT, INKEY$ and WAITKEY$) took from SDL's queue, in the order they came, and
// who may still read each: GFX.POLLEVENT, the program's event handlers (through the event
// pump) and the key builtins (the last key pressed, a close request as Escape). Plain
// data, without a device.
//
// Who reads what is the delivery table's (delivery_table.h), which each reader asks with
// what it knows: at the drain, whether the GUI keeps the event and whether the program had
// polled in the window; when a reader reads, which kinds the program has handlers for and
// whether a WAITKEY$ waits. Whoever reads a key or mouse event takes it from the others;
// the key builtins read the newest key press, and those it replaced go on as the table
// says. A close request is no one's to take: each of the three hears it once. Each reader
// reads in the order the events came, a close after what came before it and before what
// came after it.
//
// Only the newest kLimit unread key and mouse events are kept; close requests always.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/media_services.h"
#include "graphics/delivery_table.h"

namespace zvb {

class EventLog {
public:
    // Enough for several seconds of busy mouse movement between two reads.
    static constexpr size_t kLimit = 4096;

    // Adds an event a drain took, which the GUI keeps from the program (`gui_keeps`) or not,
    // drained before or after the program polled in the window (`polled`); a key press or a
    // close becomes the key builtins' key. Returns the event's id; ids count up from 1.
    uint64_t add(const SDL_Event& event, const WindowEvent& record, bool gui_keeps, bool polled);
    // The id the next event will get: a pass of the event pump that begins here takes
    // what came before it.
    uint64_t next_id() const { return next_id_; }

    // A WAITKEY$ begins to wait: the key presses from the next event on are the key
    // builtins', also where the program has a KEYDOWN handler, until the wait ends (the
    // newest of those it reads at once; one it replaced stays the handlers'). A pass of the
    // pump that the wait runs ends before what was drained during it, so the wait reads
    // each of those before the handlers could. Waits nest (a handler that a wait serves
    // may wait in turn): begin gives what end takes. End gives the pump's bound for what the
    // handlers hear before the wait returns: up to the key press it read, or the close it
    // read as Escape, which the QUIT handler hears too; 0 when it read neither.
    uint64_t begin_key_wait();
    uint64_t end_key_wait(uint64_t begun);
    enum class KeyTaken { NONE, KEY, CLOSE };
    // Takes the key builtins' key into `text`: the close as Escape first, else the latched
    // key, which is a key of the open window (`window_open`; the close that closed it is
    // still read) and not the handlers' (`handlers_take_keys`: the program has a KEYDOWN
    // handler, which takes every key press but those a WAITKEY$ waits for).
    KeyTaken take_key(bool window_open, bool handlers_take_keys, std::string& text);
    // The close request goes unread by the key builtins.
    void forget_close_for_keys() { close_latched_ = false; }

    // The event pump: the oldest event before `before` that it has not passed yet whose
    // kind is in `kinds` (window_event_bit), into `out`; the others before it are passed
    // over. Returns the event's id, 0 when none is left.
    uint64_t take_for_handlers(uint32_t kinds, uint64_t before, WindowEvent& out);
    // GFX.POLLEVENT: the oldest event kept for it whose kind has no handler (`handled`),
    // null when none is; and its reading, with its id.
    const SDL_Event* next_for_poll(uint32_t handled);
    uint64_t take_for_poll(uint32_t handled, SDL_Event& out);
    // Whether a close request that the poll or the handlers have still to read came after
    // the event `id`: a reader that took `id` is on its way to it.
    bool close_waits_after(uint64_t id) const;

    // A new window: nothing drained before is GFX.POLLEVENT's, and a close request drained
    // before is no one's, the handlers' and the key builtins' included: the window it
    // asked to close is gone. Keys stay theirs: one pressed just before is still read.
    void new_window();
    // The window closed on the close request `id`: what came after it went with the
    // window.
    void closed_on(uint64_t id);

private:
    struct Drained {
        uint64_t id;
        SDL_Event event;      // what GFX.POLLEVENT reads
        WindowEvent record;   // what the event pump reads
        EventClass cls;
        bool gui_kept;        // the GUI keeps it from the program
        bool polled;          // the program had polled in the window when it came
        bool for_poll;        // GFX.POLLEVENT has still to read it
        bool for_handlers;    // the event pump has not passed it yet
    };
    static bool is_close(const Drained& d) { return d.event.type == SDL_EVENT_QUIT; }
    static bool waiting(const Drained& d) { return d.for_poll || d.for_handlers; }
    static bool handled(const Drained& d, uint32_t kinds) {
        return d.record.kind != WindowEventKind::OTHER && (kinds & window_event_bit(d.record.kind));
    }
    // The readers the table names for the event, the program having handlers for `kinds`.
    // The GUI's answer stands for both of its facts: it kept the event or not.
    static unsigned readers(const Drained& d, uint32_t kinds);
    // The key builtins' key: the key press `id`, and its text; or the close request `id`,
    // which they read as Escape before any key that follows it (the key it replaces goes
    // back to the others).
    void latch_key(uint64_t id, std::string text);
    void close_for_keys(uint64_t id);
    // Changes what an event waits for, keeping the count of waiting events.
    void set_readers(Drained& d, bool for_poll, bool for_handlers);
    // Whoever reads an event other than a close takes it from everyone.
    void taken(Drained& d);
    Drained* find(uint64_t id);
    // Drops the oldest key and mouse events past the limit, and what no one will read.
    void trim();

    std::deque<Drained> events_;
    size_t waiting_ = 0;  // key and mouse events that a reader has still to read
    // No event before these indexes is GFX.POLLEVENT's, or the event pump's.
    size_t poll_from_ = 0;
    size_t handlers_from_ = 0;
    uint64_t next_id_ = 1;
    std::string key_;
    uint64_t key_id_ = 0;
    uint64_t close_id_ = 0;  // the close the key builtins read as Escape, while latched
    uint64_t key_read_ = 0;  // the key press or close they read last, 0 since a wait ended
    bool key_latched_ = false;
    bool close_latched_ = false;
    uint64_t key_wait_since_ = 0;  // 0: no WAITKEY$ waits
};

}  // namespace zvb
