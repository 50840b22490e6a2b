// The road from source text to a run: compile (through the compiler handed in at
// set-up), then vm_execute. Each call compiles on its own and shares nothing with
// other calls.
#include "engine/run_source.h"

#include <stdexcept>

#include "engine/layers.h"
#include "engine/vm.h"

namespace zvb {

void run_source(VM& vm, const std::string& source) { run_source(vm, source, SourceRunOptions()); }

void run_source(VM& vm, const std::string& source, const SourceRunOptions& options) {
    const SourceCompiler compile = engine_layers().compile_source;
    if (!compile) throw std::runtime_error("no compiler: the runtime was not set up");
    Chunk main;
    std::vector<FuncProto> functions;
    SourceRunOptions in_this_machine = options;
    in_this_machine.defined_elsewhere = [&vm](const std::string& name) { return vm_known_routine(vm, name); };
    compile(source, in_this_machine, main, functions);
    vm_execute(vm, main, std::move(functions));
}

void native_run_source_lambda(VM& vm, const std::string& source) { run_source(vm, source + "\n"); }

Value native_eval_lambda(VM& vm, const std::string& text) {
    run_source(vm, "LET __EVAL_RESULT__ = " + text + "\n");
    auto it = vm.global_slots.find("__EVAL_RESULT__");
    if (it == vm.global_slots.end() || it->second >= vm.globals.size()) return Value();
    return vm.globals[it->second];
}

}  // namespace zvb
