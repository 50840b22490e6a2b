// Line debugging: the machine's debugger record, the line hook the run loop calls
// before each instruction while a debugger is attached, the debugger line channel a
// front end talks over, and the views of globals, locals and frames that hosts read.
//
// The hook stops either by calling the host's stop hook (which picks the next step
// mode and returns) or, without one, by sending a "stopped" line on the channel and
// waiting until the front end sets the resume flag and notifies the condition
// variable. Breakpoints, the step mode and the hooks are read without a lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zvb {

struct VM;

enum class StepMode : uint8_t { RUN = 0, PAUSE = 1, STEP_OVER = 2, STEP_IN = 3, STEP_OUT = 4 };

// A debugger front end's connection. The runtime never opens one; a front end sets
// the socket (a connected stream socket) and the connected flag.
struct DebugLineChannel {
    bool connected = false;
    int socket = -1;  // -1: none
};

using DebugStopHook = std::function<void(int32_t line, const std::string& reason)>;
using DebugLineQuery = std::function<bool(int32_t line)>;  // true: stop on this line

struct DebuggerState {
    DebugLineChannel* channel = nullptr;
    StepMode step_mode = StepMode::RUN;
    // File key -> lines. The empty key's lines match every file. Keys are normalised
    // paths (normalize_source_path).
    std::map<std::string, std::set<int32_t>> breakpoints;
    std::string program_file;  // reported with stops in code that names no file
    int64_t step_over_depth = 0;
    int64_t step_out_depth = 0;
    // The line last considered in each frame, by call depth (the bottom frame first): a
    // line stops once per arrival from another line of its own frame, so the return of
    // a call made on it is no new arrival (nor is a one-line loop's next pass).
    std::vector<int32_t> last_lines;
    bool first_stop = true;   // the first stop on the channel is reported as "entry"

    // A front end resumes a stopped machine by setting `resume` under `lock` and
    // notifying `resumed`.
    std::mutex lock;
    std::condition_variable resumed;
    bool resume = false;

    DebugStopHook stop_hook;
    DebugLineQuery line_hook;
    bool suppress = false;  // while set, nothing stops (a host evaluating for the debugger)

    bool attached() const { return channel != nullptr || static_cast<bool>(stop_hook); }
};

// The machine's debugger record, created on first use.
DebuggerState& vm_debugger(VM& vm);

// Called by the run loop before an instruction of line `line` (>= 1) while the
// machine's debugger is attached: decides whether to stop, and stops. The innermost
// frame's ip is at the instruction's opcode, not yet read. While stopped, the frame
// shows the opcode as read (ip one past it), so vm_current_line and the views give
// this instruction's line; the ip goes back afterwards unless the stop moved it.
//
// Without a stop hook the machine stops only outside vm_execute (run_depth 0), i.e.
// in functions a host calls by name, and a stop blocks this thread until resumed.
void debug_line_hook(VM& vm, int32_t line);

// Called when the program ends by END: tells an attached front end "ended".
void debug_program_ended(VM& vm);

// The number of call frames, the main program's included.
int64_t vm_call_depth(const VM& vm);
// The innermost frame's source file ("" without frames or for text run from source).
std::string vm_current_file(const VM& vm);

struct StackFrameInfo {
    int32_t line;
    std::string function;  // "<unknown>" when no function runs the frame's code
    std::string file;
};

// The views show a value whose display text cannot be made as "<error: REASON>".
// (name, display text) of every global whose name holds no "__", by name.
std::vector<std::pair<std::string, std::string>> debug_globals_view(const VM& vm);
// (name, display text) of the slots of frame `n` counted from the innermost (0); the
// main program's frame (whose variables are globals) and frames that do not exist
// give nothing. Names are "FUNCTION_SLOT" when the function is known.
std::vector<std::pair<std::string, std::string>> debug_locals_view(const VM& vm, int64_t n);
// The call frames from the outermost call up to the innermost. A bottom frame that
// runs a main program is left out; one that runs a function (a host's call by name
// with no program running) is the outermost call. Entry j is locals frame size-1-j.
std::vector<StackFrameInfo> debug_stack_view(const VM& vm);

// "/" becomes "\" and every byte is lower-cased, so paths written either way match.
std::string normalize_source_path(const std::string& path);

// Sends the text and "\n" in one send on a connected channel; failures are ignored,
// and a peer that went away never raises SIGPIPE.
void debugger_send_line(DebugLineChannel& channel, const std::string& text);
// "stopped REASON[ LINE][ FILE]".
void debugger_send_stopped(DebugLineChannel& channel, const std::string& reason, int32_t line,
                           const std::string& file);
void debugger_send_ended(DebugLineChannel& channel);
// Blocks until a front end sets the resume flag under the lock and notifies, then
// clears it. The stopping side clears the flag before it tells the front end of the
// stop, so a front end that resumes at once is never missed.
void debugger_wait_resume(DebuggerState& state);

}  // namespace zvb
