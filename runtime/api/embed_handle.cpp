// What the zvb_embed_ export files share: the value table's store and look-up, heap
// copies, name folding, the front-end road of embedded code and the frame of the
// exports that run code.
#include "api/embed_handle.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "api/embed_modules.h"
#include "frontend/lexer.h"
#include "frontend/module_resolver.h"
#include "frontend/parser.h"

namespace zvb::embed {

// Ids start at 1, the field's first value, and only go up here, so 0 stays free to mean no value,
// as find_value checks.
int64_t store_value(EmbedHandle& h, Value v) {
    const int64_t id = h.next_id++;
    h.values.emplace(id, std::move(v));
    return id;
}

// Points into the unordered_map, whose elements keep their address as others are added, so the
// pointer holds until this id is erased.
const Value* find_value(const EmbedHandle& h, int64_t id) {
    if (id == 0) return nullptr;
    auto it = h.values.find(id);
    return it == h.values.end() ? nullptr : &it->second;
}

Value value_or_none(const EmbedHandle& h, int64_t id) {
    const Value* v = find_value(h, id);
    return v ? *v : Value();
}

// Sized text.size() + 1 for the terminating NUL: "abc" takes 4 bytes.
char* heap_copy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// name must not be null, since a std::string cannot be built from a null pointer.
std::string upper_name(const char* name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string with_final_newline(std::string text) {
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}

StmtList parse_embedded(const std::string& text) {
    Lexer lexer = lexer_init(text);
    Parser parser = parser_init(lexer_tokenize(lexer));
    parser.resolver = resolve_embed_module;
    return parser.parse_program();
}

CompiledProgram compile_embedded(EmbedHandle& h, const std::string& text) {
    StmtList statements = parse_embedded(text);
    const VM& vm = h.vm;
    return compile_program(statements, std::string(),
                           [&vm](const std::string& name) { return vm_known_routine(vm, name); });
}

// Names are claimed before vm_execute, so when a claim throws, nothing of this program is
// installed or run.
void run_embedded(EmbedHandle& h, const std::string& text) {
    CompiledProgram program = compile_embedded(h, text);
    claim_function_names(h, program.functions);
    vm_execute(h.vm, program.main, std::move(program.functions));
}

bool read_file_or_fail(RunFrame& frame, const char* path, std::string& text) {
    if (read_source_file(path, text)) return true;
    frame.fail(std::string("Cannot read ") + path);
    return false;
}

const char* const kShutdownRefused =
    "zvb_embed_shutdown: refused while the handle runs code; shut it down after the run returns";

// The outer host code's refusal and frame-limit failure are taken out here, so returned() raises
// only what happened during this host code; the destructor puts them back.
HostCode::HostCode(EmbedHandle& h, Kind kind)
    : h_(h),
      kind_(kind),
      outer_runs_at_hook_(h.runs_at_hook),
      outer_refused_(std::exchange(h.shutdown_refused, false)),
      outer_limit_(std::move(h.frame_limit_failure)) {
    ++h_.host_code_running;
    h_.frame_limit_failure = nullptr;
    // A run this hook starts then finds runs_at_hook equal to runs_in_progress in RunFrame; a hook
    // called while one run is in progress sets it to 1.
    if (kind_ == hook) h_.runs_at_hook = h_.runs_in_progress;
}

HostCode::~HostCode() {
    --h_.host_code_running;
    h_.runs_at_hook = outer_runs_at_hook_;
    h_.shutdown_refused = outer_refused_;
    h_.frame_limit_failure = std::move(outer_limit_);
}

// The refusal is checked first, so when both happened the shutdown error is raised and the stored
// frame-limit failure gives way to the outer one in the destructor. Each exchange clears its field
// before throwing, so nothing is raised twice.
void HostCode::returned() {
    if (std::exchange(h_.shutdown_refused, false)) throw zvError(kErrRuntime, kShutdownRefused);
    if (kind_ == function && h_.frame_limit_failure)
        std::rethrow_exception(std::exchange(h_.frame_limit_failure, nullptr));
}

RunFrame::RunFrame(EmbedHandle& h) : h_(h), in_use_(h.vm), outermost_(h.runs_in_progress == 0) {
    // runs_at_hook is -1 while no hook runs, so the counts match only for a run the innermost hook
    // starts directly; a run nested deeper has a larger count and leaves the step state alone.
    if (h_.vm.debugger && h_.runs_at_hook == h_.runs_in_progress) {
        DebuggerState& d = *h_.vm.debugger;
        paused_ = PausedRun{d.step_mode, d.step_over_depth, d.step_out_depth, std::move(d.last_lines)};
        d.step_mode = StepMode::RUN;
        d.last_lines.clear();
    }
    ++h_.runs_in_progress;
    h_.last_error.clear();
    if (outermost_) {
        h_.empty_output();
        // A new run checks its first line afresh, even when the last run ended on it.
        if (h_.vm.debugger && h_.vm.frames.empty()) h_.vm.debugger->last_lines.clear();
    }
    // With 10 bytes emptied before and 5 in the buffer, the mark is 15; if a nested take then
    // empties those 5, output() starts at max(15, 15) - 15 = 0 of the new buffer.
    mark_ = h_.output_emptied + h_.output.size();
}

RunFrame::~RunFrame() {
    --h_.runs_in_progress;
    if (paused_ && h_.vm.debugger) {
        DebuggerState& d = *h_.vm.debugger;
        d.step_mode = paused_->step_mode;
        d.step_over_depth = paused_->step_over_depth;
        d.step_out_depth = paused_->step_out_depth;
        d.last_lines = std::move(paused_->last_lines);
    }
    // Only the outermost frame clears on success; a nested frame's error stays for the code around
    // it to read.
    if (outermost_ && !failed_) h_.last_error.clear();
}

}  // namespace zvb::embed
