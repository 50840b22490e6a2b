// Program events: handlers that a program registers by event name (ON ... CALL),
// events it raises itself (RAISEEVENT), and the event pump that turns window input,
// or console key presses when no window is open, into events.
//
// Everything runs on the machine's thread. A handler runs as a nested run; its
// errors are reported on standard error and go no further.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/value.h"

namespace zvb {

struct VM;

// Delivers one event: nothing when the program registered no handler for the name;
// else to the native host's dispatcher when one is installed, else to the handler,
// called with one argument, an ARRAY of the event's arguments. The pump delivers
// nothing while that runs (see vm_pump_events), also when RAISEEVENT called it.
void vm_raise_event(VM& vm, const std::string& name, const std::vector<Value>& args);

// Collects pending input and raises the matching events. Does nothing (one test)
// while the program has no handlers. Without a window the console keyboard is
// polled at most every 100 ms, one key code per poll. Handlers never nest: called
// from inside one, whoever called it (its SLEEP or WAITKEY$, the run loop's own pump, a
// native call), it delivers nothing, and what arrived meanwhile is delivered, in order,
// after that handler has returned. One call delivers what the window held when it
// began; what its handlers' waits drain waits for the next.
void vm_pump_events(VM& vm);
// The same, but a pass of the window's events that ends before the event `before`, as
// the key builtins' wait gives it (0: where the pass begins): the handlers hear what came
// up to the key a WAITKEY$ returns (a close it read as Escape included), and what came
// after it once the program goes on.
void vm_pump_events_before(VM& vm, uint64_t before);

// Waits are cut into slices this long, so that the window, the program's handlers, the
// machine's periodic callback and an END from inside the program keep being served.
constexpr int32_t kWaitSliceMs = 5;
// What a wait serves after each slice: a signal's end (the wait goes no further), the
// periodic callback and, while the program has event handlers, the event pump.
void vm_serve_waiting(VM& vm);
// vm_wait (engine/media_services.h) serves these after each slice.

}  // namespace zvb
