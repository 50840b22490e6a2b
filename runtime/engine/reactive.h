// Reactive bindings: TARGET -> EXPRESSION keeps TARGET recomputed whenever a global
// the expression reads is stored with a new value. The run loop queues changed names
// at global stores and hands them to vm_propagate_reactive at its next loop head.
#pragma once

#include <string>
#include <vector>

#include "engine/value.h"

namespace zvb {

struct VM;

// Creates the binding of `target`, or replaces all of an existing one's fields.
// `function` names the function that recomputes it (a STRING; its text is the name):
// the binding holds that value, and with it a generated function (FuncProto::held_name).
// A binding that would close a cycle of bindings is refused: std::runtime_error
// "bindings would form a cycle: " and the cycle ("A -> B -> A"), nothing changed.
// Replaced and removed bindings give back the generated functions nothing else holds.
void vm_react_bind(VM& vm, const std::string& target, std::string expression, Value function,
                   std::vector<std::string> deps);
// Removes the binding of `target` ("ALL" or "*": every binding); nothing when none.
void vm_unreact(VM& vm, const std::string& target);
// Recomputes, in dependency order, every binding reached from the changed name.
void vm_propagate_reactive(VM& vm, const std::string& changed);
// The loop head's step: takes the queued names and propagates each in order.
void vm_run_reactive_pending(VM& vm);

}  // namespace zvb
