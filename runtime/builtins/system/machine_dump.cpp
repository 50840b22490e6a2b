// DUMP([section]): prints one section of the running machine through output_write,
// one write per header and per line, so an embedded machine's dump lands in its
// output buffer. "REACT" selects the reactive bindings, "STACK" the call frames,
// "FUNCS" or "FUNCTIONS" the user functions; anything else (no argument, "GLOBAL",
// a misspelling, a number) the globals. The section is the argument's display text
// upper-cased.
#include "builtins/system/machine_dump.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/convert.h"
#include "engine/vm.h"

namespace zvb {

namespace {

// Globals in slot order, which is the order they were created in. Names beginning
// with "__" (module-private names, compiler temporaries) count in the header but are
// not listed.
void dump_globals(VM& vm) {
    output_write(vm, "--- Global Variables (" + std::to_string(vm.global_slots.size()) + ") ---\n");
    std::vector<std::pair<uint16_t, const std::string*>> listed;
    for (const auto& [name, slot] : vm.global_slots)
        if (slot < vm.globals.size() && name.compare(0, 2, "__") != 0) listed.emplace_back(slot, &name);
    std::sort(listed.begin(), listed.end());
    for (const auto& [slot, name] : listed)
        output_write(vm, "  " + *name + " = " + value_to_string(vm.globals[slot]) + "\n");
}

// Bindings in the order their targets were first bound.
void dump_reactive(VM& vm) {
    if (vm.reactive_bindings.empty()) {
        output_write(vm, "No reactive bindings.\n");
        return;
    }
    output_write(vm, "--- Reactive Graph (" + std::to_string(vm.reactive_bindings.size()) + " bindings) ---\n");
    for (const auto& [target, binding] : vm.reactive_bindings) {
        std::string line = "  " + target + " -> " + binding.expression + "  [deps: ";
        for (size_t i = 0; i < binding.deps.size(); ++i) {
            if (i) line += ", ";
            line += binding.deps[i];
        }
        output_write(vm, line + "]\n");
    }
}

// From the main program's frame (#0) up to the frame that called DUMP.
void dump_stack(VM& vm) {
    output_write(vm, "--- Call Stack (" + std::to_string(vm.frames.size()) + " frames) ---\n");
    for (size_t i = 0; i < vm.frames.size(); ++i)
        output_write(vm, "  #" + std::to_string(i) + " line " + std::to_string(vm_frame_line(vm.frames[i])) + "\n");
}

// In the order the functions were installed.
void dump_functions(VM& vm) {
    output_write(vm, "--- Functions (" + std::to_string(vm.functions.size()) + ") ---\n");
    for (const auto& f : vm.functions)
        output_write(vm, "  " + f->name + " (" + std::to_string(f->param_count) + " params)\n");
}

Value dump_body(VM& vm, Args a) {
    const std::string section = a.has(0) ? a.display(0) : "GLOBAL";
    if (istr_equal(section, "REACT"))
        dump_reactive(vm);
    else if (istr_equal(section, "STACK"))
        dump_stack(vm);
    else if (istr_equal(section, "FUNCS") || istr_equal(section, "FUNCTIONS"))
        dump_functions(vm);
    else
        dump_globals(vm);
    return Value();
}

constexpr BuiltinRow kRows[] = {
    {"DUMP", 0, 1, dump_body},
};

}  // namespace

BuiltinFamily machine_dump_builtins() { return family_of(kRows); }

}  // namespace zvb
