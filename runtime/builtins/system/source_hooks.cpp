// EXECUTE and EVAL. Both take their text from a STRING argument (any other value is
// the empty text) and act on the machine that calls them, through the hooks its host
// installed: without a run-source hook EXECUTE does nothing, without an evaluation
// hook EVAL gives NONE.
#include "builtins/system/source_hooks.h"

#include <string>

#include "engine/vm.h"

namespace zvb {

namespace {

Value execute_body(VM& vm, Args a) {
    std::string text(a.str(0));
    if (vm.run_source_hook) vm.run_source_hook(vm, text);
    return Value();
}

Value eval_body(VM& vm, Args a) {
    std::string text(a.str(0));
    if (vm.eval_hook) return vm.eval_hook(vm, text);
    return Value();
}

constexpr BuiltinRow kRows[] = {
    {"EXECUTE", kUncounted, kUncounted, execute_body},
    {"EVAL", kUncounted, kUncounted, eval_body},
};

}  // namespace

BuiltinFamily source_hook_builtins() { return family_of(kRows); }

}  // namespace zvb
