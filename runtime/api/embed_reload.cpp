// Hot reload: compiling source text and installing its functions into a running
// machine without running its main program. Globals, bindings, handlers and the
// host's values stay. A function replaced while frames still run it keeps its old
// code alive until they return (the machine retires it; see vm_install_functions).
#include "api/embed_handle.h"

using namespace zvb;
using namespace zvb::embed;

namespace {

// "added=N updated=M". Installing follows a complete compilation, so a text that
// fails to compile installs nothing.
std::string reload(EmbedHandle& h, const std::string& text) {
    CompiledProgram program = compile_embedded(h, text);
    claim_function_names(h, program.functions);
    const auto counts = vm_install_functions(h.vm, std::move(program.functions));
    return "added=" + std::to_string(counts.first) + " updated=" + std::to_string(counts.second);
}

}  // namespace

extern "C" {

char* zvb_embed_recompile(EmbedHandle* h, const char* path) {
    if (!h || !path) return nullptr;
    RunFrame frame(*h);
    return guarded(frame, "recompile", static_cast<char*>(nullptr), [&]() -> char* {
        std::string text;
        if (!read_file_or_fail(frame, path, text)) return nullptr;
        return heap_copy(reload(*h, text));
    });
}

char* zvb_embed_recompile_source(EmbedHandle* h, const char* source) {
    if (!h || !source) return nullptr;
    RunFrame frame(*h);
    return guarded(frame, "recompile_source", static_cast<char*>(nullptr),
                   [&] { return heap_copy(reload(*h, source)); });
}

}  // extern "C"
