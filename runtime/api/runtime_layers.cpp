// The engine's layers, joined once per process while the runtime's objects are
// initialised: the core builtins of every machine, the extra set-up of an ASYNC task's
// machine and the road from source text to compiled code.
#include "api/runtime_layers.h"

#include "api/language_model_stubs.h"
#include "api/machine_resources.h"
#include "builtins/core_table.h"
#include "engine/layers.h"
#include "engine/vm.h"
#include "frontend/compile_source.h"

namespace zvb {

namespace {

// An ASYNC task's machine: the core builtins and the two language-model stubs only.
// Every task's machine binds the same, so they share the first one's builtins, which
// the process keeps: a task's machine costs nothing for its builtins.
void setup_task_machine(VM& vm) {
    static const BuiltinTable& task_builtins = *[&vm] {
        register_ai_load(vm);
        register_ai_load_llm(vm);
        auto* shared = new BuiltinTable();
        table_share(*shared, vm.builtins);
        return shared;
    }();
    table_share(vm.builtins, task_builtins);
    vm.generation = vm_new_cache_stamp();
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
    layers.release_owner = release_owner_resources;
    engine_set_layers(layers);
}

}  // namespace zvb
