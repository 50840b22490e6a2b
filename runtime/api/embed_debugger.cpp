// The embedding's line debugger: the host's stop and line hooks, breakpoints by bare
// line number, the step exports, snapshots of the stack, locals and globals that the
// getters read, and evaluation while stopped. The stop decision itself is the
// machine's (debug_line_hook).
#include <new>

#include "api/embed_handle.h"
#include "engine/convert.h"
#include "platform/process_lifetime.h"

using namespace zvb;
using namespace zvb::embed;

namespace {

// Breakpoints set through the embedding have the empty file key: they match their
// line in any code (embedded code carries the empty source name anyway).
const std::string& kAnyFile = process_lifetime<const std::string>();

DebuggerState* debugger_of(EmbedHandle* h) {
    if (!h) return nullptr;
    try {
        return &vm_debugger(h->vm);
    } catch (...) {
        return nullptr;
    }
}

void set_step(EmbedHandle* h, StepMode mode) {
    if (DebuggerState* d = debugger_of(h)) d->step_mode = mode;
}

// Inside a catch block: the caught failure's reason as the last error.
void keep_reason(EmbedHandle& h) noexcept {
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            h.last_error = "out of memory";
        } catch (const std::exception& e) {
            h.last_error = e.what();
        } catch (...) {
            h.last_error = "the value has no display text";
        }
    } catch (...) {
        // No memory for the text either.
    }
}

const char* text_at(const std::vector<std::pair<std::string, std::string>>& list, int32_t i, bool value) {
    if (i < 0 || static_cast<size_t>(i) >= list.size()) return "";
    const auto& entry = list[static_cast<size_t>(i)];
    return (value ? entry.second : entry.first).c_str();
}

// Takes a snapshot into the handle and gives its length (0 when it cannot be taken).
template <class List, class Take>
int32_t snapshot(List& into, Take take) {
    try {
        into = take();
    } catch (...) {
        into.clear();
    }
    return static_cast<int32_t>(into.size());
}

}  // namespace

extern "C" {

int32_t zvb_embed_debug_enable(EmbedHandle* h) { return debugger_of(h) ? 1 : 0; }

void zvb_embed_debug_set_hook(EmbedHandle* h, EmbedStopHook hook, void* user) {
    DebuggerState* d = debugger_of(h);
    if (!d) return;
    h->stop_hook = hook;
    h->stop_user = user;
    if (!hook) {
        d->stop_hook = nullptr;
        return;
    }
    // Reads the handle's hook at each stop, so replacing it needs no new closure.
    d->stop_hook = [h](int32_t line, const std::string& reason) {
        if (!h->stop_hook) return;
        HostCode host_code(*h, HostCode::hook);
        h->stop_hook(h, line, reason.c_str(), h->stop_user);
        host_code.returned();
    };
}

void zvb_embed_debug_set_line_hook(EmbedHandle* h, EmbedLineHook hook, void* user) {
    DebuggerState* d = debugger_of(h);
    if (!d) return;
    h->line_hook = hook;
    h->line_user = user;
    if (!hook) {
        d->line_hook = nullptr;
        return;
    }
    d->line_hook = [h](int32_t line) {
        if (!h->line_hook) return false;
        HostCode host_code(*h, HostCode::hook);
        const bool stop = h->line_hook(h, line, h->line_user) != 0;
        host_code.returned();
        return stop;
    };
}

void zvb_embed_debug_set_breakpoint(EmbedHandle* h, int32_t line) {
    if (DebuggerState* d = debugger_of(h)) d->breakpoints[kAnyFile].insert(line);
}

void zvb_embed_debug_clear_breakpoint(EmbedHandle* h, int32_t line) {
    DebuggerState* d = debugger_of(h);
    if (!d) return;
    auto it = d->breakpoints.find(kAnyFile);
    if (it != d->breakpoints.end()) it->second.erase(line);
}

void zvb_embed_debug_clear_all(EmbedHandle* h) {
    if (DebuggerState* d = debugger_of(h)) d->breakpoints.clear();
}

void zvb_embed_debug_continue(EmbedHandle* h) { set_step(h, StepMode::RUN); }

void zvb_embed_debug_step_in(EmbedHandle* h) { set_step(h, StepMode::STEP_IN); }

void zvb_embed_debug_step_over(EmbedHandle* h) {
    DebuggerState* d = debugger_of(h);
    if (!d) return;
    d->step_mode = StepMode::STEP_OVER;
    d->step_over_depth = vm_call_depth(h->vm);
}

void zvb_embed_debug_step_out(EmbedHandle* h) {
    DebuggerState* d = debugger_of(h);
    if (!d) return;
    d->step_mode = StepMode::STEP_OUT;
    d->step_out_depth = vm_call_depth(h->vm);
}

int32_t zvb_embed_debug_current_line(EmbedHandle* h) { return h ? vm_current_line(h->vm) : 0; }

int32_t zvb_embed_debug_stack_count(EmbedHandle* h) {
    if (!h) return 0;
    return snapshot(h->stack_snapshot, [h] { return debug_stack_view(h->vm); });
}

const char* zvb_embed_debug_stack_function(EmbedHandle* h, int32_t i) {
    if (!h || i < 0 || static_cast<size_t>(i) >= h->stack_snapshot.size()) return "";
    return h->stack_snapshot[static_cast<size_t>(i)].function.c_str();
}

int32_t zvb_embed_debug_stack_line(EmbedHandle* h, int32_t i) {
    if (!h || i < 0 || static_cast<size_t>(i) >= h->stack_snapshot.size()) return 0;
    return h->stack_snapshot[static_cast<size_t>(i)].line;
}

int32_t zvb_embed_debug_locals_count(EmbedHandle* h, int32_t frame) {
    if (!h) return 0;
    return snapshot(h->locals_snapshot, [h, frame] { return debug_locals_view(h->vm, frame); });
}

const char* zvb_embed_debug_local_name(EmbedHandle* h, int32_t i) {
    return h ? text_at(h->locals_snapshot, i, false) : "";
}

const char* zvb_embed_debug_local_value(EmbedHandle* h, int32_t i) {
    return h ? text_at(h->locals_snapshot, i, true) : "";
}

int32_t zvb_embed_debug_globals_count(EmbedHandle* h) {
    if (!h) return 0;
    return snapshot(h->globals_snapshot, [h] { return debug_globals_view(h->vm); });
}

const char* zvb_embed_debug_global_name(EmbedHandle* h, int32_t i) {
    return h ? text_at(h->globals_snapshot, i, false) : "";
}

const char* zvb_embed_debug_global_value(EmbedHandle* h, int32_t i) {
    return h ? text_at(h->globals_snapshot, i, true) : "";
}

const char* zvb_embed_debug_eval(EmbedHandle* h, const char* expr) {
    if (!h || !expr) return "";
    // The evaluation itself is never stopped by the debugger.
    DebuggerState* d = h->vm.debugger.get();
    const bool suppressed = d && d->suppress;
    if (d) d->suppress = true;
    const int64_t id = zvb_embed_eval_expr(h, expr);
    if (d) d->suppress = suppressed;
    // A failed evaluation has left its reason as the last error; a value whose text
    // cannot be made leaves that reason there.
    try {
        const Value* v = find_value(*h, id);
        h->debug_eval_text = v ? value_to_string(*v) : "<error>";
    } catch (...) {
        h->debug_eval_text = "<error>";  // fits the string's own storage
        keep_reason(*h);
    }
    release_value(*h, id);
    return h->debug_eval_text.c_str();
}

}  // extern "C"
