// The virtual machine: one runtime context with its value stack, call frames,
// globals, user functions, output sink and run-loop bookkeeping, and the operations
// that build, load and run it.
//
// A machine belongs to one thread at a time and takes no lock; only `input_waiting`
// and `external_stop` may be touched from other threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/builtin_registry.h"
#include "engine/chunk.h"
#include "engine/error.h"
#include "engine/value.h"
#include "engine/value_stack.h"
#include "platform/export.h"

namespace zvb {

// Limits of the machine.
constexpr size_t kInitialStackSize = 65536;   // allocated once; grows only by doubling
constexpr size_t kStackSlotsAtStart = 256;    // of them handed out at first (one page); more as the stack deepens
constexpr size_t kReservedFrames = 1024;      // calls up to this depth never reallocate the frames
constexpr size_t kMaxFrames = 512;            // deeper recursion is error 40, never a native stack overflow
// Native stack a call back into the machine must find left, or it fails as error 40
// too: nested runs recurse on the native stack, which some threads have little of.
constexpr size_t kNativeStackReserve = 256 * 1024;
constexpr size_t kMaxGlobals = 65536;         // global slots are addressed by 16 bits in the caches
constexpr size_t kMainSlotHeadroom = 64;      // stack room a program run gets beyond its reserved slots
constexpr int32_t kPeriodicInterval = 200;    // instructions between periodic rounds (callback, external stop)

// Where text output goes; every write calls it once with the text (no newline added).
// Empty: standard output.
using OutputSink = std::function<void(std::string_view)>;

struct CallFrame {
    Chunk* chunk;
    size_t ip;    // index of the next code byte to read
    size_t base;  // stack index of local slot 0
    bool program = false;  // runs a main program (its variables are globals), not a function
};

// One open TRY handler.
struct TryRecord {
    size_t handler;      // instruction index of the handler in the chunk that opened it
    size_t stack_top;
    size_t frame_count;
};

struct InspectEntry {
    std::string name;
    size_t stack_index;
    uint16_t global_slot;
    bool existed_before;
    Value previous;
};

// What a run that ended by STOP left behind. Frames that ran the main program point
// at `main_chunk`, the snapshot's own copy of it.
struct StopSnapshot {
    std::unique_ptr<Chunk> main_chunk;
    std::vector<CallFrame> frames;
    std::vector<Value> stack;
    size_t stack_top = 0;
    std::vector<InspectEntry> inspect;
};

// What vm_load_program puts into a fresh machine (a task's machine).
struct ProgramImage {
    BuiltinTable builtins;  // by exact name and by native index

    std::vector<Value> globals;
    std::unordered_map<std::string, uint16_t> global_slots;
    std::vector<FuncProto> functions;
    std::unordered_map<std::string, size_t> function_index;
};

// One reactive binding: the target is recomputed by `function` whenever one of
// `deps` (plain or dotted global names, duplicates kept) is stored with a new value.
struct ReactiveBinding {
    std::string expression;  // the bound expression's source text, for DUMP
    Value function;          // STRING: the name of the function that recomputes the target
    std::vector<std::string> deps;
};
// Bindings by target name, in the order the targets were first bound.
using ReactiveBindings = std::vector<std::pair<std::string, ReactiveBinding>>;

// Event name -> name of the program's handler function (ON ... CALL).
using EventHandlerTable = std::unordered_map<std::string, std::string>;
// The bridge to a native host's event dispatcher: the event name and its arguments.
using EventHook = std::function<void(const std::string&, const std::vector<Value>&)>;

struct DebuggerState;   // engine/debugger.h
struct ThreadMachines;  // engine/vm_state.cpp

struct VM {
    ZVB_EXPORT VM();
    ZVB_EXPORT ~VM();
    VM(const VM&) = delete;
    VM& operator=(const VM&) = delete;

    OutputSink output_sink;
    // Set by the host: how EXECUTE runs source text in this machine, and how EVAL
    // evaluates an expression (EVAL gives NONE without one).
    std::function<void(VM&, const std::string&)> run_source_hook;
    std::function<Value(VM&, const std::string&)> eval_hook;
    // Parse-only check for ZVB.CHECK$: the empty text when the text parses, else the
    // error text. Set by the embedding host only.
    std::function<std::string(VM&, const std::string&)> check_hook;
    // Set by the host: installs, in the machine of an ASYNC task this machine starts,
    // the hooks above that run source text, as this machine's host has them (a hook of
    // this machine may hold what belongs to it alone, so it is never copied). Null: a
    // task's EXECUTE and EVAL do nothing, as the machine's own would without hooks.
    void (*task_source_hooks)(VM& task) = nullptr;
    EventHook event_hook;  // empty unless a native host installed its dispatcher
    // Open output captures, innermost last, kept in step: each capture's buffer (its
    // sink appends to it) and the sink that was current when it began.
    std::vector<std::shared_ptr<std::string>> capture_buffers;
    std::vector<OutputSink> saved_sinks;
    std::function<void()> periodic_callback;  // called every kPeriodicInterval instructions
    int32_t instruction_counter = 0;           // instructions since the last periodic round

    size_t run_base_frame = 0;  // the innermost run returns when a return leaves this many frames or fewer
    std::vector<CallFrame> frames;
    // Its size is the stack's capacity; slots up to `stack.in_use()` may be written.
    // Entries at and above the top hold no heap values: whatever lowers the top
    // releases what it leaves behind, so a push never releases (and never runs a
    // finaliser).
    ValueStack stack{kInitialStackSize, kStackSlotsAtStart};
    size_t stack_top = 0;
    std::vector<TryRecord> try_stack;
    bool trace = false;

    // The list of machines of the thread that made this one, newest first. A machine may
    // be destroyed on another thread (an embedding handle shut down elsewhere): it
    // leaves the list of its own thread, which lives as long as one of its machines.
    std::shared_ptr<ThreadMachines> home_thread;
    VM* next_in_thread = nullptr;
    int32_t run_depth = 0;         // vm_execute calls in progress
    bool abort_requested = false;  // set by END_ABORT; every run returns at its next loop head
    // Whether END_ABORT closes the window and the audio. Off in the machine of an
    // ASYNC task: the media belong to the thread that opened them.
    bool tears_down_media = true;
    std::atomic<bool> input_waiting{false};
    std::atomic<bool> external_stop{false};
    bool stopped = false;
    StopSnapshot stop_snapshot;

    BuiltinTable builtins;  // by exact name and by native index
    // Argument vectors of builtin calls made by the run loop, one per call depth, kept
    // with their storage (a deque, so a nested call never moves an outer one).
    std::deque<std::vector<Value>> arg_pool;
    size_t native_call_depth = 0;  // builtin calls of the run loop in progress

    // Instances of user types whose last reference went away, waiting for their
    // finaliser (SUB DISPOSE). dispose_hook queues them; they run at the next loop head
    // or when the outermost call or run returns, never in the middle of an instruction.
    std::vector<Value> pending_finalisers;
    bool finalisers_due = false;

    std::vector<Value> globals;
    std::unordered_map<std::string, uint16_t> global_slots;
    // Change only through vm_mark_constant (the global caches remember non-constants).
    std::unordered_set<std::string> constant_names;

    // User functions by index. Shared ownership: a prototype replaced while a run is in
    // progress moves to `retired_functions` and goes as soon as no frame runs its code,
    // the frames of suspended runs included (swept at every install and at the end of
    // every run), so redefining a function in a loop holds at most the versions that
    // frames still run.
    std::vector<std::shared_ptr<FuncProto>> functions;
    std::unordered_map<std::string, size_t> function_index;
    std::vector<std::shared_ptr<FuncProto>> retired_functions;
    // How many of `functions` are generated ones (FuncProto::held_name), which
    // vm_drop_unheld_functions looks at.
    size_t held_functions = 0;
    // The frames that nested runs (EXECUTE, EVAL, a host's run from inside a native) set
    // aside until they return, outermost first; they still run code.
    std::vector<const std::vector<CallFrame>*> suspended_frames;

    // Reactive bindings (engine/reactive.h). While any exists, global stores go the
    // slow way, which compares old and new values and queues changed names in
    // `reactive_pending` for the next loop head.
    ReactiveBindings reactive_bindings;
    std::vector<std::string> reactive_pending;
    bool reactive_updating = false;  // set while bindings are recomputed

    // Program event handlers (engine/events.h); empty switches the event pump off.
    EventHandlerTable event_handlers;
    // Set while the event pump delivers: a pump from inside a handler (its SLEEP, the run
    // loop's own) leaves what came meanwhile to the one that called the handler.
    bool delivering_events = false;

    // The debugger record (engine/debugger.h); null until a debugger attaches.
    std::unique_ptr<DebuggerState> debugger;

    // Inline-cache generation: a process-unique stamp, replaced by a fresh one
    // whenever this machine's cached slots or function indexes may have changed.
    uint64_t generation;

    // Set while the machine is being destroyed: instances it drops then go without
    // their finaliser (no code runs on a machine that is going away).
    bool closing = false;

    // Whose are the channels, file handles and tasks this machine's programs open in
    // the process-wide registries: a process-unique id, which the ASYNC tasks it
    // starts share, so that a host's shutdown of the machine gives back all of them.
    uint64_t resource_owner;
    // Set by a host that keeps values of the machine's beyond its reach (an embedding's
    // value table, a native context's handles): an id among them may name a channel,
    // so no closed channel is given back for want of a holder (engine/channel.h).
    bool host_holds_values = false;
};

// ---- Process-wide machine bookkeeping.

// The release hook that stays installed while at least one machine exists anywhere
// in the process: dispose_hook (the finaliser runner of user-defined types) unless
// replaced here. Machines install it at construction; the destruction of the last
// machine of the process clears it. A hook must not run code on a machine: it is
// called wherever a reference is dropped, in the middle of any operation.
void vm_set_release_hook(ReleaseHook hook);
// The newest machine constructed on the calling thread and not yet destroyed.
VM* vm_thread_newest();
// The machine the calling thread works on: the innermost MachineInUse, else the
// newest. Releases queue their finalisers here.
VM* vm_thread_current();

// Marks a machine as the one the calling thread works on, for the scope's lifetime.
// A host that keeps several machines on one thread wraps its work on each in one, so
// an instance released meanwhile is finalised by its own machine, not by the newest.
class MachineInUse {
public:
    explicit MachineInUse(VM& vm);
    ~MachineInUse();
    MachineInUse(const MachineInUse&) = delete;
    MachineInUse& operator=(const MachineInUse&) = delete;

private:
    VM* previous_;
};
// A fresh process-unique cache stamp.
uint64_t vm_new_cache_stamp();
// The number of machines alive in the process, on every thread.
size_t vm_live_machines();

// ---- Stack and frames.

// Pushes a copy; the stack doubles when full.
void vm_push(VM& vm, Value v);
// Moves the top value out (leaving NONE); error 41 "Stack underflow" on an empty stack.
Value vm_pop(VM& vm);
// Hands out at least `size` entries, doubling the limit (the stack moves only when
// it outgrows its block).
void vm_reserve_stack(VM& vm, size_t size);
CallFrame& vm_top_frame(VM& vm);
// Whether the innermost frame runs a function (whose variables are its local slots),
// wherever that call came from: the run loop, a host, a finaliser or a task.
inline bool vm_in_function(const VM& vm) { return !vm.frames.empty() && !vm.frames.back().program; }
// The line of the last code byte the frame read: 0 when it has no code, has read
// nothing yet, or its index lies beyond the line table.
int32_t vm_frame_line(const CallFrame& frame);
// vm_frame_line of the innermost frame; 0 without frames.
int32_t vm_current_line(const VM& vm);

// Pushes a frame running `chunk` whose first `argc` local slots are the top `argc`
// values of the stack; every other slot the chunk names starts as NONE and the top
// rises past them. Verifies the chunk on its first run. Error 40 "Call stack
// overflow (max 512 frames)" (line 0) when kMaxFrames frames exist.
void vm_push_frame(VM& vm, Chunk& chunk, size_t argc);

// ---- Globals.

// The slot of the global named slot_names[n] of the innermost frame's chunk,
// created (NONE) when new.
uint16_t vm_resolve_global(VM& vm, uint16_t n);
// The slot of the global `name`, created (NONE) when new. More than kMaxGlobals
// globals: zvError 99 "Too many global variables (limit 65536)".
uint16_t vm_global_slot(VM& vm, std::string_view name);
// Assigns the global, creating it when new; no constant check.
void vm_set_global(VM& vm, std::string_view name, Value v);
// Marks a global name as constant; invalidates the machine's caches when it is new.
void vm_mark_constant(VM& vm, std::string_view name);

// ---- Programs and functions.

// Replaces globals and functions with the image's; clears frames and the stack top.
void vm_load_program(VM& vm, const ProgramImage& image);
// Installs the prototypes by name (new names appended, known names replaced, their
// index kept) and returns (added, updated).
std::pair<size_t, size_t> vm_install_functions(VM& vm, std::vector<FuncProto> protos);
// What the name is among the machine's functions, for code compiled apart from its
// program (KnownRoutine). Functions the compiler generates (lambdas, REACT bindings, a
// TYPE's constructor) are routines, never called bare: the program's own code never
// reads them so.
KnownRoutine vm_known_routine(const VM& vm, const std::string& name);
// Drops every generated function (FuncProto::held_name) that nothing besides itself
// holds any more: no value, no binding and no code that could use it. One still
// running lives on among the retired functions until it returns.
void vm_drop_unheld_functions(VM& vm);
// Runs a compiled program: installs its functions, runs the main chunk to its END
// (or STOP, or END_ABORT) in a frame of its own, and restores the machine's run
// state before returning or letting an error leave.
void vm_execute(VM& vm, Chunk& main, std::vector<FuncProto> protos = {});
// The interpreter loop: runs the innermost frame until the run ends.
void vm_run(VM& vm);
// After a STOP: makes the stopped frame's named slots readable as globals.
void vm_snapshot_stopped(VM& vm);

// Every way back into a machine (a call back, EXECUTE, EVAL, a nested run) nests on
// the native stack; this throws error 40 "Call stack overflow (max 512 frames)",
// catchable as deep recursion is, when less than kNativeStackReserve of it is left.
void vm_check_native_stack();

// ---- Calls (vm_call_by_name, vm_call_value and vm_has_function are in builtin_api.h).

// After the outermost run or call of a machine (no frame left): drops the code that
// was replaced while it ran and runs the finalisers queued meanwhile.
void vm_settle(VM& vm);
// Runs the finalisers queued by dispose_hook, including those that queue more. After
// END (abort requested) the instances are dropped without their finaliser.
void vm_run_finalisers(VM& vm);
// The process-wide release hook of machines: queues an instance of a user type that
// declares SUB DISPOSE on the releasing thread's machine in use (see
// pending_finalisers); every other object is destroyed at once.
void dispose_hook(HeapObject* h);

// ---- Output: to the machine's sink, or, without one, to standard output
// (platform/standard_output.h).

// Goes out at once.
void output_write(VM& vm, std::string_view text);
// PRINT's text: on standard output a line goes out once it ends, whole.
void output_print(VM& vm, std::string_view text);

}  // namespace zvb
