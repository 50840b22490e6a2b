// Running code in an embedded machine: loading a file, running source text,
// evaluating an expression, calling a function by name, and the parse-only check.
// Each runs inside a RunFrame, which empties the output buffer and the last error and
// catches every failure into the last error.
#include <vector>

#include "api/embed_handle.h"
#include "api/host_counts.h"
#include "engine/builtin_api.h"

using namespace zvb;
using namespace zvb::embed;

namespace {

// The global zvb_embed_eval_expr leaves the expression's value in.
constexpr const char* kResultGlobal = "__ZVB_EMBED_RET";

}  // namespace

extern "C" {

char* zvb_embed_load(EmbedHandle* h, const char* path) {
    if (!h || !path) return nullptr;
    RunFrame frame(*h);
    return guarded(frame, "load", static_cast<char*>(nullptr), [&]() -> char* {
        std::string text;
        if (!read_file_or_fail(frame, path, text)) return nullptr;
        run_embedded(*h, text);
        return heap_copy(frame.output());
    });
}

char* zvb_embed_eval(EmbedHandle* h, const char* source) {
    if (!h || !source) return nullptr;
    RunFrame frame(*h);
    return guarded(frame, "eval", static_cast<char*>(nullptr), [&] {
        run_embedded(*h, with_final_newline(source));
        return heap_copy(frame.output());
    });
}

int64_t zvb_embed_eval_expr(EmbedHandle* h, const char* expr) {
    if (!h || !expr) return 0;
    RunFrame frame(*h);
    return guarded(frame, "eval_expr", int64_t{0}, [&]() -> int64_t {
        run_embedded(*h, std::string(kResultGlobal) + " = (" + expr + ")\n");
        auto it = h->vm.global_slots.find(kResultGlobal);
        if (it == h->vm.global_slots.end()) {
            frame.fail("expr evaluated but result global not captured");
            return 0;
        }
        if (it->second >= h->vm.globals.size()) return 0;
        return store_value(*h, h->vm.globals[it->second]);
    });
}

int64_t zvb_embed_call(EmbedHandle* h, const char* name, const int64_t* argv, int32_t argc) {
    if (!h || !name) return 0;
    RunFrame frame(*h);
    return guarded(frame, "call", int64_t{0}, [&] {
        const size_t count = embed_count("argc", argc);
        std::vector<Value> args;
        args.reserve(count);
        for (size_t i = 0; i < count; ++i) args.push_back(value_or_none(*h, argv ? argv[i] : 0));
        return store_value(*h, vm_call_by_name(h->vm, upper_name(name), args));
    });
}

char* zvb_embed_check_standalone(const char* source) {
    if (!source) return heap_copy("source is null");
    try {
        parse_embedded(with_final_newline(source));
    } catch (const std::exception& e) {
        return heap_copy(e.what());
    } catch (...) {
        return heap_copy("unknown parse error");
    }
    return nullptr;
}

}  // extern "C"
