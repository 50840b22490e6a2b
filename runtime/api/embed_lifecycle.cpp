// The embedding handle's life: start-up (preload, machine, output sink, hooks, the
// builtin groups an embedded machine has), shutdown, the last error and the output
// buffer.
#include <new>

#include "api/embed_handle.h"
#include "api/embed_modules.h"
#include "api/language_model_stubs.h"
#include "api/live_handles.h"
#include "api/machine_resources.h"
#include "api/runtime_preload.h"
#include "builtins/data/linear_algebra.h"
#include "engine/media_module.h"
#include "engine/run_source.h"

using namespace zvb;
using namespace zvb::embed;

namespace {

// ZVB.CHECK$: "" when the text parses, else the error.
std::string check_text(VM&, const std::string& text) {
    try {
        parse_embedded(text + "\n");
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

// The machine of an ASYNC task an embedded program starts (and of its own tasks): it
// runs and checks text as the handle's machine does, with the embedding's module
// search, and prints to standard output, as every task does. No evaluation hook either.
void install_task_hooks(VM& vm) {
    vm.run_source_hook = [](VM& task, const std::string& text) {
        SourceRunOptions options;
        options.resolver = resolve_embed_module;
        run_source(task, with_final_newline(text), options);
    };
    vm.check_hook = check_text;
    vm.task_source_hooks = install_task_hooks;
}

void install_hooks(EmbedHandle* h) {
    h->vm.output_sink = [h](std::string_view text) { h->output.append(text.data(), text.size()); };
    // EXECUTE: failures reach the program that called it.
    h->vm.run_source_hook = [h](VM&, const std::string& text) { run_embedded(*h, with_final_newline(text)); };
    h->vm.check_hook = check_text;
    // The evaluation hook stays empty: EVAL gives NONE in an embedded machine.
    h->vm.task_source_hooks = install_task_hooks;
}

void register_embedded_builtins(VM& vm) {
    register_ai_load(vm);
    register_linalg_builtins(vm);
    register_ai_load_llm(vm);
    register_media_builtins(vm, MediaGroup::SOUND);  // last
}

}  // namespace

extern "C" {

EmbedHandle* zvb_embed_init(void) {
    preload_runtime_libraries();
    EmbedHandle* h = nullptr;
    try {
        h = new (std::nothrow) EmbedHandle();
        if (!h) return nullptr;
        install_hooks(h);
        h->vm.host_holds_values = true;  // the value table
        register_embedded_builtins(h->vm);
        live_handle_made(h, LiveKind::embed_handle);
    } catch (...) {
        delete h;
        return nullptr;
    }
    return h;
}

void zvb_embed_shutdown(EmbedHandle* h) {
    if (!h || !live_handle(h, LiveKind::embed_handle)) return;  // null, or shut down already
    if (h->host_code_running > 0) {
        // A host function or debugger hook of this handle: its machine runs below it.
        h->shutdown_refused = true;
        try {
            h->last_error = kShutdownRefused;
        } catch (...) {
        }
        return;
    }
    live_handle_ended(h);
    {
        // Values the host still holds go while the machine exists, so instances among
        // them are finalised by it.
        MachineInUse in_use(h->vm);
        try {
            h->values.clear();
            release_machine_resources(h->vm);
            vm_settle(h->vm);
        } catch (...) {
        }
    }
    release_function_names(*h);
    delete h;
}

const char* zvb_embed_last_error(EmbedHandle* h) {
    if (!h) return "null embed handle";
    return h->last_error.empty() ? nullptr : h->last_error.c_str();
}

char* zvb_embed_take_output(EmbedHandle* h) {
    if (!h || h->output.empty()) return nullptr;
    char* copy = heap_copy(h->output);
    if (copy) h->empty_output();
    return copy;
}

}  // extern "C"
