// EXECUTE, EVAL, ZVB.CHECK$, ZVB.GLOBAL_GET/SET, REACT_BIND, UNREACT, __EVENT_ON and
// __EVENT_RAISE. They own no state: they act on the calling machine's host hooks,
// globals, reactive bindings (engine/reactive.h) and event handlers
// (engine/events.h). The compiler emits REACT_BIND for REACT, __EVENT_ON for ON and
// __EVENT_RAISE for RAISEEVENT; programs may call all of them directly.
//
// Every name here receives arrays whole. The text of an argument is its string when
// it is a STRING and the empty text otherwise (numbers are not converted).
#include "builtins/system/program_hooks.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/events.h"
#include "engine/reactive.h"
#include "engine/vm.h"

namespace zvb {

namespace {

// Global names are upper case; a name computed at run time is upper-cased byte by
// byte (ASCII only, whatever the locale).
std::string global_name(std::string_view text) {
    std::string name(text);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

Value execute_body(VM& vm, Args a) {
    std::string text(a.str(0));
    // The text is read, compiled and run on this thread's native stack before the
    // machine's own checks would see it: recursion through EXECUTE stops here.
    vm_check_native_stack();
    if (vm.run_source_hook) vm.run_source_hook(vm, text);
    return Value();
}

Value eval_body(VM& vm, Args a) {
    std::string text(a.str(0));
    vm_check_native_stack();
    if (vm.eval_hook) return vm.eval_hook(vm, text);
    return Value();
}

Value check_body(VM& vm, Args a) {
    if (!vm.check_hook) return value_from_string("ZVB.CHECK$ unavailable: host did not register on_check");
    return value_from_string(vm.check_hook(vm, std::string(a.str(0))));
}

Value global_get_body(VM& vm, Args a) {
    auto it = vm.global_slots.find(global_name(a.str(0)));
    if (it == vm.global_slots.end() || it->second >= vm.globals.size()) return Value();
    return vm.globals[it->second];
}

// Bypasses the store instruction, as a host's setter does: constants are
// overwritten and no reactive binding is recomputed.
Value global_set_body(VM& vm, Args a) {
    vm_set_global(vm, global_name(a.str(0)), a[1]);
    return Value();
}

// REACT_BIND(target, expression, function, dependencies): a dependency list that is
// not an ARRAY means no dependencies.
Value react_bind_body(VM& vm, Args a) {
    std::string target(a.str(0));
    std::string expression(a.str(1));
    // The name's value itself, which may hold a generated function alive.
    Value function = a[2].type == ValueType::STRING ? a[2] : value_from_string("");
    std::vector<std::string> deps;
    for (const Value& d : a.items(3)) deps.emplace_back(value_text(d));
    vm_react_bind(vm, target, std::move(expression), std::move(function), std::move(deps));
    return Value();
}

// Not upper-cased: "all" or a lower-case target removes nothing.
Value unreact_body(VM& vm, Args a) {
    vm_unreact(vm, std::string(a.str(0)));
    return Value();
}

Value event_on_body(VM& vm, Args a) {
    std::string event(a.str(0));
    vm.event_handlers[event] = std::string(a.str(1));
    return Value();
}

Value event_raise_body(VM& vm, Args a) {
    std::string event(a.str(0));
    std::vector<Value> args(a.all().begin() + 1, a.all().end());
    vm_raise_event(vm, event, args);
    return Value();
}

constexpr BuiltinRow kRows[] = {
    {"EXECUTE", 1, 1, execute_body},
    {"EVAL", 1, 1, eval_body},
    {"ZVB.CHECK$", 1, 1, check_body},
    {"ZVB.GLOBAL_GET", 1, 1, global_get_body},
    {"ZVB.GLOBAL_SET", 2, 2, global_set_body},
    {"REACT_BIND", 4, 4, react_bind_body},
    {"UNREACT", 1, 1, unreact_body},
    {"__EVENT_ON", 2, 2, event_on_body},
    {"__EVENT_RAISE", 1, kAnyCount, event_raise_body},
};

}  // namespace

BuiltinFamily program_hook_builtins() { return family_of(kRows); }

}  // namespace zvb
