// Reactive bindings: TARGET -> EXPRESSION keeps TARGET recomputed whenever a global
// the expression reads is stored with a new value. The run loop queues changed names
// at global stores and hands them to vm_propagate_reactive at its next loop head.
#pragma once

#include <string>
#include <vector>

namespace zvb {

struct VM;

// Creates the binding of `target`, or replaces all of an existing one's fields.
void vm_react_bind(VM& vm, const std::string& target, std::string expression, std::string function,
                   std::vector<std::string> deps);
// Removes the binding of `target` ("ALL" or "*": every binding); nothing when none.
void vm_unreact(VM& vm, const std::string& target);
// Recomputes, in dependency order, every binding reached from the changed name.
void vm_propagate_reactive(VM& vm, const std::string& changed);
// The loop head's step: takes the queued names and propagates each in order.
void vm_run_reactive_pending(VM& vm);

}  // namespace zvb
