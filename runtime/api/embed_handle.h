// The embedding handle behind the zvb_embed_ exports, and what the export files share:
// the value table, heap copies of texts, the guard every export that runs code goes
// through, and the front-end road of embedded code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "api/zvb_embed.h"
#include "engine/debugger.h"
#include "engine/vm.h"
#include "frontend/compiler.h"

// One embedded interpreter. The machine is the first member, so the handle and its
// machine share one address.
struct EmbedHandle {
    zvb::VM vm;
    std::string output;      // what the machine's output sink received since last emptied
    // Bytes emptied from the front of `output` over the handle's life, so that a place
    // in everything ever printed (a run's start) outlives an emptying.
    uint64_t output_emptied = 0;
    std::string last_error;  // empty: the last run succeeded
    std::unordered_map<int64_t, zvb::Value> values;
    // The display texts zvb_embed_value_string lent for ids whose value is no string.
    // Each lives as long as its id (until released or the handle is shut down), whichever
    // thread asked for it; converting the id again replaces it only when the text changed
    // (an array or map changed in place).
    std::unordered_map<int64_t, std::string> lent_texts;
    int64_t next_id = 1;
    EmbedStopHook stop_hook = nullptr;
    void* stop_user = nullptr;
    EmbedLineHook line_hook = nullptr;
    void* line_user = nullptr;
    std::vector<zvb::StackFrameInfo> stack_snapshot;
    std::vector<std::pair<std::string, std::string>> locals_snapshot;
    std::vector<std::pair<std::string, std::string>> globals_snapshot;
    std::string debug_eval_text;
    // Exports that run code, in progress on this handle (a host native or a stop hook
    // may call another one while an outer run goes on).
    int32_t runs_in_progress = 0;
    // Host code (host functions, debugger hooks) running inside the handle's machine,
    // and whether the innermost of it called zvb_embed_shutdown, refused (see HostCode).
    int32_t host_code_running = 0;
    bool shutdown_refused = false;
    // runs_in_progress when the innermost debugger hook running was called; -1 while
    // none runs. A run it starts is debugged on its own (see RunFrame).
    int32_t runs_at_hook = -1;
    // The failure of the latest run that ended at the machine's frame limit, while a
    // host function runs (see HostCode).
    std::exception_ptr frame_limit_failure;
    // The names of the functions this handle's code defines, as counted among those of
    // all handles (see claim_function_names).
    std::unordered_set<std::string> claimed_names;

    void empty_output() {
        output_emptied += output.size();
        output.clear();
    }
};

namespace zvb::embed {

// Stores a copy of the value under a fresh id.
int64_t store_value(EmbedHandle& h, Value v);
// The value under the id; null for 0 and unknown ids.
const Value* find_value(const EmbedHandle& h, int64_t id);
// The value under the id, NONE for 0 and unknown ids.
Value value_or_none(const EmbedHandle& h, int64_t id);
// Drops the id and the text value_string lent for it.
void release_value(EmbedHandle& h, int64_t id);

// A malloc'd NUL-terminated copy (NULL when it cannot be allocated).
char* heap_copy(const std::string& text);
// Byte-wise upper case, as source identifiers are.
std::string upper_name(const char* name);

// The text with one LF appended when it is empty or does not end in LF.
std::string with_final_newline(std::string text);

// Lexes and parses the text with the embedding's module resolver.
StmtList parse_embedded(const std::string& text);
// Lexes, parses and compiles the text with the empty source name, for the handle's
// machine (whose functions it may call).
CompiledProgram compile_embedded(EmbedHandle& h, const std::string& text);
// Compiles the text and runs it in the handle's machine.
void run_embedded(EmbedHandle& h, const std::string& text);

// Host natives and the functions of loaded code share the process's names: a name
// that any handle binds to a host native is a builtin for the code of every handle,
// so no handle may define a function of it, and no handle may bind a name that the
// code of a handle still alive defines. Before a handle installs compiled functions
// it claims their names, under the lock that registration takes: it fails with the
// parser's error when one became a builtin since the text was parsed (embed_natives.cpp).
void claim_function_names(EmbedHandle& h, const std::vector<FuncProto>& functions);
// Gives the handle's claims up, at its shutdown.
void release_function_names(EmbedHandle& h);

// What zvb_embed_shutdown called from host code inside a run gets: the run fails with it
// where the host code returns.
extern const char* const kShutdownRefused;

// Host code that the machine calls inside a run: a host function, or a debugger hook
// (`hook`). While it runs, zvb_embed_shutdown of the handle is refused, since the machine
// runs below it. When it has returned, returned() raises into the program what the host
// cannot: a shutdown that this host code itself called (not one that host code it ran in
// turn called, which that code's return raised; nor one before it threw, which ends with
// it), and, for a host function, the frame limit that a run it started ran into (host ->
// program -> host recursion fails to the outermost call, as recursion inside the program
// does, whatever each host function made of its inner call's failure).
class HostCode {
public:
    enum Kind { function, hook };
    HostCode(EmbedHandle& h, Kind kind);
    ~HostCode();
    HostCode(const HostCode&) = delete;
    HostCode& operator=(const HostCode&) = delete;
    void returned();

private:
    EmbedHandle& h_;
    Kind kind_;
    int32_t outer_runs_at_hook_;
    bool outer_refused_;
    std::exception_ptr outer_limit_;
};

// The frame of an export that runs code. The outermost one empties the output buffer
// and the last error; one nested in a run in progress (a host native or a stop hook
// calling back) keeps the buffer, so the outer run's output is not lost, and the
// texts it returns are what it printed itself. Every export makes the handle's
// machine the thread's machine in use while it works.
//
// A run that a debugger hook starts (a call by name from a stop) is debugged on its own:
// it starts in RUN mode with no line checked yet, so its breakpoints stop it even on the
// paused line, and it leaves the paused run's step mode, depths and last checked line as
// they were, so the paused line is not stopped at again.
class RunFrame {
public:
    explicit RunFrame(EmbedHandle& h);
    ~RunFrame();
    RunFrame(const RunFrame&) = delete;
    RunFrame& operator=(const RunFrame&) = delete;

    bool outermost() const { return outermost_; }
    // What this frame's run printed that the buffer still holds: all of it, or, when
    // the run took the output meanwhile (a host native calling zvb_embed_take_output),
    // what it printed after the take, as an outermost run gives.
    std::string output() const {
        const uint64_t start = std::max(mark_, h_.output_emptied) - h_.output_emptied;
        return h_.output.substr(static_cast<size_t>(start));
    }
    // Records the export's failure as the last error. An outermost frame that ends
    // without one leaves no last error, whatever nested runs reported meanwhile.
    void fail(const std::string& what) {
        h_.last_error = what;
        failed_ = true;
    }
    void fail_unknown(const char* suffix) { fail(std::string("unknown exception in zvb_embed_") + suffix); }
    // Inside the catch of a failure that is the machine's frame limit.
    void reached_frame_limit() {
        if (h_.host_code_running > 0) h_.frame_limit_failure = std::current_exception();
    }

private:
    // The step state of the run a debugger hook paused.
    struct PausedRun {
        StepMode step_mode;
        int64_t step_over_depth, step_out_depth;
        std::vector<int32_t> last_lines;
    };

    EmbedHandle& h_;
    MachineInUse in_use_;
    uint64_t mark_ = 0;  // where the run began in everything the handle ever printed
    bool outermost_;
    bool failed_ = false;
    std::optional<PausedRun> paused_;
};

}  // namespace zvb::embed

namespace zvb::embed {

// Reads a source file in text mode; when it cannot be opened, records "Cannot read "
// and the path as the frame's failure and gives false.
bool read_file_or_fail(RunFrame& frame, const char* path, std::string& text);

// Runs the body of an export that runs code, catching every failure into the last
// error: a standard exception's text, else "unknown exception in zvb_embed_" + suffix.
template <class R, class Body>
R guarded(RunFrame& frame, const char* suffix, R failure, Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        frame.fail(e.what());
        const auto* error = dynamic_cast<const zvError*>(&e);
        if (error && error->code == kErrCallStackOverflow) frame.reached_frame_limit();
    } catch (...) {
        frame.fail_unknown(suffix);
    }
    return failure;
}

}  // namespace zvb::embed
