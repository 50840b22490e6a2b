// The one list of builtin groups that a host's machine registers beyond the core
// builtins: graphics, GUI, sound, foreign calls, the language-model stubs and linear
// algebra; and the process's ending signals, taken for the machine's output.
#include "api/native_setup.h"

#include "api/language_model_stubs.h"
#include "builtins/data/linear_algebra.h"
#include "engine/foreign_calls.h"
#include "engine/media_module.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "platform/ending_signals.h"

namespace zvb {

namespace {

// EXECUTE and EVAL run text in the machine itself; so they do in the machines of the
// ASYNC tasks it starts, and of theirs.
void install_source_hooks(VM& vm) {
    vm.run_source_hook = native_run_source_lambda;
    vm.eval_hook = native_eval_lambda;
    vm.task_source_hooks = install_source_hooks;
}

}  // namespace

void setup_host_machine(VM& vm) {
    // What the machine prints goes out also when a signal ends the process.
    take_ending_signals();
    install_source_hooks(vm);
    // The further groups, in this order; each later registration of a name wins.
    register_media_builtins(vm, MediaGroup::GRAPHICS);
    register_media_builtins(vm, MediaGroup::GUI);
    register_media_builtins(vm, MediaGroup::SOUND);
    register_ffi_declare(vm);
    register_ai_load(vm);
    register_linalg_builtins(vm);
    register_ai_load_llm(vm);
}

}  // namespace zvb
