// The runtime's set-up: the engine's layers, and the one list of builtin groups
// that a host's machine registers beyond the core builtins.
#include "api/native_setup.h"

#include "api/language_model_stubs.h"
#include "builtins/core_table.h"
#include "builtins/data/linear_algebra.h"
#include "engine/foreign_calls.h"
#include "engine/layers.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "frontend/compile_source.h"
#include "graphics/graphics_builtins.h"
#include "gui/gui.h"
#include "sound/sound_builtins.h"

namespace zvb {

namespace {

// An ASYNC task's machine: the core builtins and the two language-model stubs only.
void setup_task_machine(VM& vm) {
    register_ai_load(vm);
    register_ai_load_llm(vm);
}

// Joins the layers while the runtime's objects are initialised, so every machine,
// also one a test or an embedding host builds directly, finds them.
[[maybe_unused]] const bool g_layers_joined = (join_runtime_layers(), true);

}  // namespace

void join_runtime_layers() {
    EngineLayers layers;
    layers.register_core_builtins = register_core_builtins;
    layers.setup_task_machine = setup_task_machine;
    layers.compile_source = compile_source;
    engine_set_layers(layers);
}

void setup_host_machine(VM& vm) {
    vm.run_source_hook = native_run_source_lambda;
    vm.eval_hook = native_eval_lambda;
    // The further groups, in this order; each later registration of a name wins.
    register_graphics_builtins(vm);
    register_gui_builtins(vm);
    register_sound_builtins(vm);
    register_ffi_declare(vm);
    register_ai_load(vm);
    register_linalg_builtins(vm);
    register_ai_load_llm(vm);
}

}  // namespace zvb
