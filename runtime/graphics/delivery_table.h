// Who gets a window event, as one table (docs/graphics.md, "Who gets an event"), and
// which readings of a close are hearing the quit a signal asked for ("Ctrl+C and kill").
// Every reader asks here: the GUI's feed, what the drains keep in the event log
// (input.cpp, event_log.h), the event log's readers, and the signals' grace
// (quit_signals.h). Plain data, without a device.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

namespace zvb {

// The events as the table tells them apart.
enum class EventClass : uint8_t { KEY_PRESS, KEY_REPEAT, KEY_RELEASE, TEXT, MOUSE, WHEEL, CLOSE, OTHER };
EventClass event_class(const SDL_Event& e);

// The readers, one bit each. A close is each one's, once; any other event goes to one of
// the readers its row names, the first that reads it, and no other reader gets it then.
enum Reader : unsigned {
    kGui = 1u << 0,           // the GUI alone (it sees every event first all the same)
    kHandlers = 1u << 1,      // the program's event handler for the kind, or a host's dispatcher
    kKeyBuiltins = 1u << 2,   // INKEY$ and WAITKEY$: the newest key press
    kPoll = 1u << 3,          // GFX.POLLEVENT
};

// What a reader knows of the program when it asks about an event.
struct Situation {
    bool gui_has_keyboard = false;   // a GUI text field or item has the keyboard
    bool gui_under_pointer = false;  // the event's point is over a GUI window, or a modal shows
    bool waitkey_waits = false;      // a WAITKEY$ waits, and this is the newest key press since
    bool handler_for_kind = false;   // the program has a handler for the event's kind
    bool polled = false;             // the program had polled in the window when it came
};
// The readers of the first row that matches; 0 for none.
unsigned readers_of(EventClass event, const Situation& s);

// A reading of a close, or what the program did after one.
enum class CloseReading {
    POLLED,          // GFX.POLLEVENT gave "QUIT"
    HANDLER_BEGINS,  // the event pump hands it to the QUIT handler (or a host's dispatcher)
    HANDLER_ENDS,    // and that handler returned
    ESCAPE,          // INKEY$ or WAITKEY$ gave it as Escape
    EARLIER_EVENT,   // a reader took an event that came before a close still to be read
    WINDOW_LEFT,     // the program closed its window itself (GFX.CLOSE, END) or opened another
    MACHINE_ENDS,    // the window's machine ends, or the process exits
    WINDOW_CLOSED,   // a SCREENFLIP closed the window on a close request
    LOST_WINDOW,     // the program asks for a window it has none of (a drawing, CLS, the GUI)
};
// What a reading does to a quit that a signal asked for and that waits to be heard.
enum Hearing : unsigned {
    kHeard = 1u << 0,            // the program heard it: no grace any more
    kOnItsWay = 1u << 1,         // the grace starts again
    kEscaped = 1u << 2,          // read as Escape: a loop may pass over that key
    kHeardIfEscaped = 1u << 3,   // heard, when it was read as Escape
    kHandlerRuns = 1u << 4,      // a QUIT handler answers it: the signals that come while it
    kHandlerDone = 1u << 5,      //   runs are part of the same close
    kWindowTaken = 1u << 6,      // the window is gone, and the program has not heard why
    kEndsIfTaken = 1u << 7,      // then it asks for the window: the signal ends it now
};
unsigned hearing_of(CloseReading reading);

}  // namespace zvb
