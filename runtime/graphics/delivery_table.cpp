// The delivery table and the table of hearing (delivery_table.h).
#include "graphics/delivery_table.h"

namespace zvb {

namespace {

// Sets of event classes, one bit each.
constexpr unsigned bit(EventClass c) { return 1u << static_cast<unsigned>(c); }
// Each class is one bit of an unsigned set, so a row can name several classes, and a class's
// membership test is a single AND.
constexpr unsigned kKeys = bit(EventClass::KEY_PRESS) | bit(EventClass::KEY_REPEAT) | bit(EventClass::KEY_RELEASE);
constexpr unsigned kKeyPress = bit(EventClass::KEY_PRESS);
constexpr unsigned kMouse = bit(EventClass::MOUSE);

// The condition a row needs. ANY always holds; each other value reads the Situation flag of the
// same name.
enum class When : uint8_t { ANY, GUI_HAS_KEYBOARD, GUI_UNDER_POINTER, WAITKEY_WAITS, HANDLER_FOR_KIND, POLLED };

struct DeliveryRow {
    unsigned events;
    When when;
    unsigned readers;
};
// In the docs' order; the first row that matches decides.
constexpr DeliveryRow kDelivery[] = {
    {kKeys | bit(EventClass::TEXT), When::GUI_HAS_KEYBOARD, kGui},
    {kMouse | bit(EventClass::WHEEL), When::GUI_UNDER_POINTER, kGui},
    {kKeyPress, When::WAITKEY_WAITS, kKeyBuiltins},
    {kKeys | kMouse, When::HANDLER_FOR_KIND, kHandlers},
    {kKeyPress, When::POLLED, kKeyBuiltins | kPoll},
    {kKeyPress, When::ANY, kKeyBuiltins},
    {kKeys | kMouse, When::POLLED, kPoll},
    {bit(EventClass::CLOSE), When::ANY, kHandlers | kKeyBuiltins | kPoll},
};

// The trailing return is reached only for a value outside the enumeration.
bool holds(When when, const Situation& s) {
    switch (when) {
        case When::ANY: return true;
        case When::GUI_HAS_KEYBOARD: return s.gui_has_keyboard;
        case When::GUI_UNDER_POINTER: return s.gui_under_pointer;
        case When::WAITKEY_WAITS: return s.waitkey_waits;
        case When::HANDLER_FOR_KIND: return s.handler_for_kind;
        case When::POLLED: return s.polled;
    }
    return false;
}

struct HearingRow {
    CloseReading reading;
    unsigned hearing;
};
// Each CloseReading appears exactly once, so the scan order in hearing_of does not matter here.
constexpr HearingRow kHearingTable[] = {
    {CloseReading::POLLED, kHeard},
    {CloseReading::HANDLER_BEGINS, kHeard | kHandlerRuns},
    {CloseReading::HANDLER_ENDS, kHandlerDone},
    {CloseReading::ESCAPE, kEscaped | kOnItsWay},
    {CloseReading::EARLIER_EVENT, kOnItsWay},
    {CloseReading::WINDOW_LEFT, kHeardIfEscaped},
    {CloseReading::MACHINE_ENDS, kHeard},
    {CloseReading::WINDOW_CLOSED, kWindowTaken | kOnItsWay},
    {CloseReading::LOST_WINDOW, kEndsIfTaken},
};

}  // namespace

// A held key's repeats get a class of their own. Motion and both button events share MOUSE.
// Anything unlisted is OTHER, which no delivery row names, so readers_of gives it 0.
EventClass event_class(const SDL_Event& e) {
    switch (e.type) {
        case SDL_EVENT_KEY_DOWN: return e.key.repeat ? EventClass::KEY_REPEAT : EventClass::KEY_PRESS;
        case SDL_EVENT_KEY_UP: return EventClass::KEY_RELEASE;
        case SDL_EVENT_TEXT_INPUT: return EventClass::TEXT;
        case SDL_EVENT_MOUSE_MOTION:
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP: return EventClass::MOUSE;
        case SDL_EVENT_MOUSE_WHEEL: return EventClass::WHEEL;
        case SDL_EVENT_QUIT: return EventClass::CLOSE;
        default: return EventClass::OTHER;
    }
}

// Order decides. For example, a KEY_PRESS with no GUI flags, waitkey_waits and handler_for_kind
// both true fails the first two rows and matches the third, giving kKeyBuiltins alone, so the
// handlers' row is never reached. A CLOSE matches only the last row.
unsigned readers_of(EventClass event, const Situation& s) {
    for (const DeliveryRow& row : kDelivery)
        if ((row.events & bit(event)) && holds(row.when, s)) return row.readers;
    return 0;
}

// Gives 0 only for a value that is not in the table.
unsigned hearing_of(CloseReading reading) {
    for (const HearingRow& row : kHearingTable)
        if (row.reading == reading) return row.hearing;
    return 0;
}

}  // namespace zvb
