// Line debugging: the stop decision of the line hook, the two ways of stopping (the
// host's stop hook, or the line channel and a wait for the front end), the line
// channel's messages and the views of globals, locals and frames.
//
// Leans on the machine's frames and function lists (vm.h), value display
// (convert.h) and the platform's socket send.
#include "engine/debugger.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string_view>

#include "engine/convert.h"
#include "engine/vm.h"
#include "platform/socket_send.h"

namespace zvb {

namespace {

// The prototype whose chunk the frame runs: a current function, or one replaced
// while this frame still runs its old code. Null for a main program's chunk.
const FuncProto* function_of(const VM& vm, const CallFrame& frame) {
    for (const auto* list : {&vm.functions, &vm.retired_functions})
        for (const auto& proto : *list)
            if (proto && &proto->chunk == frame.chunk) return proto.get();
    return nullptr;
}

// The frame's source line: the entry of the last code byte read (the first when none
// was read yet); 0 outside the line table.
int32_t frame_line(const CallFrame& frame) {
    const size_t at = frame.ip == 0 ? 0 : frame.ip - 1;
    const auto& lines = frame.chunk->lines;
    return at < lines.size() ? lines[at] : 0;
}

// The value's display text for the views; a value whose text cannot be made (nested
// too deeply) shows "<error: " and the reason, so one such value never empties the
// list of every other.
std::string shown_in_view(const Value& v) {
    try {
        return value_to_string(v);
    } catch (const std::bad_alloc&) {
        return "<error: out of memory>";
    } catch (const std::exception& e) {
        return std::string("<error: ") + e.what() + ">";
    }
}

// The first frame the locals and stack views list, counted from the bottom: the
// bottom frame is left out when it runs a main program, whose variables are globals.
size_t first_listed_frame(const VM& vm) {
    return !vm.frames.empty() && function_of(vm, vm.frames.front()) == nullptr ? 1 : 0;
}

bool has_breakpoint(const DebuggerState& d, const std::string& key, int32_t line) {
    auto it = d.breakpoints.find(key);
    return it != d.breakpoints.end() && it->second.count(line) != 0;
}

// Why the machine stops on this line, or null when it runs on.
const char* stop_reason(const VM& vm, const DebuggerState& d, int32_t line) {
    if (!d.breakpoints.empty()) {
        if (has_breakpoint(d, normalize_source_path(vm_current_file(vm)), line)) return "breakpoint";
        if (has_breakpoint(d, std::string(), line)) return "breakpoint";
    }
    if (d.line_hook) {
        // A copy: the host may replace its hooks while it answers.
        const DebugLineQuery ask = d.line_hook;
        if (ask(line)) return "breakpoint";
    }
    switch (d.step_mode) {
        case StepMode::PAUSE:
        case StepMode::STEP_IN:
            return "step";
        case StepMode::STEP_OVER:
            return vm_call_depth(vm) <= d.step_over_depth ? "step" : nullptr;
        case StepMode::STEP_OUT:
            return vm_call_depth(vm) < d.step_out_depth ? "step" : nullptr;
        case StepMode::RUN:
            break;
    }
    return nullptr;
}

// For the time of a stop, shows the innermost frame as having read the opcode it is
// about to run (see debug_line_hook), and puts its ip back afterwards unless the
// stop moved execution.
class OpcodeShownAsRead {
public:
    explicit OpcodeShownAsRead(VM& vm) : vm_(vm), depth_(vm.frames.size()) {
        if (depth_ == 0) return;
        chunk_ = vm.frames.back().chunk;
        ip_ = ++vm.frames.back().ip;
    }
    ~OpcodeShownAsRead() {
        if (depth_ == 0 || vm_.frames.size() != depth_) return;
        CallFrame& top = vm_.frames.back();
        if (top.chunk == chunk_ && top.ip == ip_) --top.ip;
    }
    OpcodeShownAsRead(const OpcodeShownAsRead&) = delete;
    OpcodeShownAsRead& operator=(const OpcodeShownAsRead&) = delete;

private:
    VM& vm_;
    size_t depth_;
    const Chunk* chunk_ = nullptr;
    size_t ip_ = 0;
};

}  // namespace

DebuggerState& vm_debugger(VM& vm) {
    if (!vm.debugger) vm.debugger = std::make_unique<DebuggerState>();
    return *vm.debugger;
}

void debug_line_hook(VM& vm, int32_t line) {
    if (!vm.debugger || line < 1) return;
    DebuggerState& d = *vm.debugger;
    if (!d.attached() || d.suppress) return;
    if (!d.stop_hook && vm.run_depth > 0) return;
    // A line is considered once per arrival from another line of its frame; frames
    // deeper than this one have returned. A step out stops on the return itself, in
    // the middle of the line that made the call.
    const size_t depth = vm.frames.size();
    if (depth == 0) return;
    if (d.last_lines.size() != depth) d.last_lines.resize(depth, -1);
    int32_t& last = d.last_lines.back();
    const bool stepped_out = d.step_mode == StepMode::STEP_OUT && static_cast<int64_t>(depth) < d.step_out_depth;
    if (line == last && !stepped_out) return;
    last = line;

    const char* reason = stop_reason(vm, d, line);
    if (!reason) return;
    // The next new line stops again unless the host picks another mode.
    d.step_mode = StepMode::PAUSE;
    OpcodeShownAsRead shown(vm);

    if (d.stop_hook) {
        // A copy: the host may replace its hooks from inside this one.
        const DebugStopHook hook = d.stop_hook;
        hook(line, reason);
        return;
    }
    if (!d.channel) return;
    std::string told = reason;
    if (d.first_stop) {
        told = "entry";
        d.first_stop = false;
    }
    std::string file = vm_current_file(vm);
    if (file.empty()) file = d.program_file;
    {
        // Cleared before the front end learns of the stop: a resume it sends at once
        // must not be lost.
        std::lock_guard<std::mutex> hold(d.lock);
        d.resume = false;
    }
    debugger_send_stopped(*d.channel, told, line, file);
    debugger_wait_resume(d);
}

void debug_program_ended(VM& vm) {
    if (vm.debugger && vm.debugger->channel) debugger_send_ended(*vm.debugger->channel);
}

int64_t vm_call_depth(const VM& vm) { return static_cast<int64_t>(vm.frames.size()); }

std::string vm_current_file(const VM& vm) {
    return vm.frames.empty() ? std::string() : vm.frames.back().chunk->source_file;
}

std::vector<std::pair<std::string, std::string>> debug_globals_view(const VM& vm) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, slot] : vm.global_slots) {
        // "__" marks the runtime's own globals and the private names of modules.
        if (name.find("__") != std::string::npos || slot >= vm.globals.size()) continue;
        out.emplace_back(name, shown_in_view(vm.globals[slot]));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::pair<std::string, std::string>> debug_locals_view(const VM& vm, int64_t n) {
    std::vector<std::pair<std::string, std::string>> out;
    const int64_t count = vm_call_depth(vm);
    if (n < 0 || n >= count) return out;
    const size_t pos = static_cast<size_t>(count - n - 1);
    if (pos < first_listed_frame(vm)) return out;

    const CallFrame& frame = vm.frames[pos];
    const FuncProto* fn = function_of(vm, frame);
    const std::string prefix = fn ? fn->name + "_" : std::string();
    const size_t limit = pos + 1 < vm.frames.size() ? vm.frames[pos + 1].base : vm.stack_top;
    const auto& names = frame.chunk->slot_names;
    for (size_t s = 0; s < names.size() && frame.base + s < limit; ++s)
        out.emplace_back(prefix + names[s], shown_in_view(vm.stack[frame.base + s]));
    return out;
}

std::vector<StackFrameInfo> debug_stack_view(const VM& vm) {
    std::vector<StackFrameInfo> out;
    for (size_t i = first_listed_frame(vm); i < vm.frames.size(); ++i) {
        const CallFrame& frame = vm.frames[i];
        const FuncProto* fn = function_of(vm, frame);
        out.push_back({frame_line(frame), fn ? fn->name : "<unknown>", frame.chunk->source_file});
    }
    return out;
}

std::string normalize_source_path(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '/') c = '\\';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void debugger_send_line(DebugLineChannel& channel, const std::string& text) {
    if (channel.socket < 0 || !channel.connected) return;
    // A front end that went away loses the message; the channel stays as it is.
    (void)socket_send_once(channel.socket, text + "\n");
}

void debugger_send_stopped(DebugLineChannel& channel, const std::string& reason, int32_t line,
                           const std::string& file) {
    std::string text = "stopped " + reason;
    if (line > 0) text += " " + std::to_string(line);
    if (!file.empty()) text += " " + file;
    debugger_send_line(channel, text);
}

void debugger_send_ended(DebugLineChannel& channel) { debugger_send_line(channel, "ended"); }

void debugger_wait_resume(DebuggerState& state) {
    std::unique_lock<std::mutex> hold(state.lock);
    state.resumed.wait(hold, [&state] { return state.resume; });
    state.resume = false;
}

}  // namespace zvb
