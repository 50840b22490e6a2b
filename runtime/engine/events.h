// Program events: handlers that a program registers by event name (ON ... CALL),
// events it raises itself (RAISEEVENT), and the event pump that turns window input,
// or console key presses when no window is open, into events.
//
// Everything runs on the machine's thread. A handler runs as a nested run; its
// errors are reported on standard error and go no further.
#pragma once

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
// once that handler has returned.
void vm_pump_events(VM& vm);

}  // namespace zvb
