// Machine construction and destruction, the thread's list of machines, the
// process-wide release hook, cache stamps, the value stack, frames and output.
#include <mutex>

#include "engine/debugger.h"
#include "engine/layers.h"
#include "engine/media_services.h"
#include "engine/vm.h"
#include "platform/allocator_tuning.h"
#include "platform/console_screen.h"
#include "platform/standard_output.h"

namespace zvb {

namespace {

thread_local VM* t_machine_in_use = nullptr;

// Machines alive in the whole process, and the hook they keep installed. The count
// and the hook change together under the mutex, so a construction on one thread and
// the destruction of the last machine on another cannot leave the hook cleared while
// a machine lives.
std::mutex g_machines_lock;
size_t g_machine_count = 0;
ReleaseHook g_machine_release_hook = dispose_hook;

std::atomic<uint64_t> g_next_cache_stamp{1};
std::atomic<uint64_t> g_next_resource_owner{1};

}  // namespace

// The machines made on one thread, newest first. The thread itself reads the newest
// without a lock (every release may ask for it); machines join and leave under the lock,
// whichever thread destroys them.
struct ThreadMachines {
    std::mutex lock;
    std::atomic<VM*> newest{nullptr};
};

namespace {

thread_local ThreadMachines* t_machines_seen = nullptr;  // the calling thread's list, read without a guard

// The calling thread's list, made with its first machine; the machines hold it too, so
// it outlives the thread while one of them lives.
struct ThreadMachinesHolder {
    std::shared_ptr<ThreadMachines> list;
    ~ThreadMachinesHolder() { t_machines_seen = nullptr; }
};
thread_local ThreadMachinesHolder t_machines;

}  // namespace

void vm_set_release_hook(ReleaseHook hook) {
    std::lock_guard<std::mutex> lk(g_machines_lock);
    g_machine_release_hook = hook;
    if (g_machine_count > 0) release_hook.store(hook, std::memory_order_release);
}

VM* vm_thread_newest() { return t_machines_seen ? t_machines_seen->newest.load(std::memory_order_acquire) : nullptr; }

VM* vm_thread_current() { return t_machine_in_use ? t_machine_in_use : vm_thread_newest(); }

MachineInUse::MachineInUse(VM& vm) : previous_(t_machine_in_use) { t_machine_in_use = &vm; }

MachineInUse::~MachineInUse() { t_machine_in_use = previous_; }

uint64_t vm_new_cache_stamp() { return g_next_cache_stamp.fetch_add(1, std::memory_order_relaxed); }

size_t vm_live_machines() {
    std::lock_guard<std::mutex> lk(g_machines_lock);
    return g_machine_count;
}

uint64_t vm_resource_owner(const VM& vm) { return vm.resource_owner; }

namespace {

// The text of captures a machine leaves open when it ends goes to standard output, when
// that is where the machine wrote before the first of them began: the program ended
// without taking it. Outermost first, which is the order it was printed in. A host's
// own sink is the host's to end with its machine.
void give_open_captures_out(const VM& vm) {
    if (vm.saved_sinks.empty() || vm.saved_sinks.front()) return;
    for (const auto& buffer : vm.capture_buffers) stdout_write(*buffer);
}

}  // namespace

VM::VM()
    : generation(vm_new_cache_stamp()), resource_owner(g_next_resource_owner.fetch_add(1, std::memory_order_relaxed)) {
    frames.reserve(kReservedFrames);
    tune_allocator_once();
    // Before the machine joins its thread's list, so a failure leaves nothing behind.
    if (engine_layers().register_core_builtins) engine_layers().register_core_builtins(*this);
    if (!t_machines.list) {
        t_machines.list = std::make_shared<ThreadMachines>();
        t_machines_seen = t_machines.list.get();
    }
    home_thread = t_machines.list;
    {
        std::lock_guard<std::mutex> lk(home_thread->lock);
        next_in_thread = home_thread->newest.load(std::memory_order_relaxed);
        home_thread->newest.store(this, std::memory_order_release);
    }
    std::lock_guard<std::mutex> lk(g_machines_lock);
    ++g_machine_count;
    release_hook.store(g_machine_release_hook, std::memory_order_release);
}

VM::~VM() {
    give_open_captures_out(*this);
    {
        // What the machine holds goes now, while it is still the thread's machine in
        // use and marked as closing: instances are dropped without their finaliser
        // instead of being queued on another machine of the thread.
        MachineInUse in_use(*this);
        closing = true;
        globals.clear();
        for (size_t i = 0; i < stack_top; ++i) stack[i] = Value();
        stop_snapshot = StopSnapshot();
        arg_pool.clear();
        pending_finalisers.clear();
    }
    // A window this machine opened goes with it, as at END: nothing else could close it
    // once the machine is gone.
    graphics_machine_ending(this);
    {
        std::lock_guard<std::mutex> lk(home_thread->lock);
        if (home_thread->newest.load(std::memory_order_relaxed) == this) {
            home_thread->newest.store(next_in_thread, std::memory_order_release);
        } else {
            for (VM* m = home_thread->newest.load(std::memory_order_relaxed); m; m = m->next_in_thread) {
                if (m->next_in_thread == this) {
                    m->next_in_thread = next_in_thread;
                    break;
                }
            }
        }
    }
    std::lock_guard<std::mutex> lk(g_machines_lock);
    if (--g_machine_count == 0) release_hook.store(nullptr, std::memory_order_release);
}

void vm_reserve_stack(VM& vm, size_t size) { vm.stack.reserve(size); }

void vm_push(VM& vm, Value v) {
    if (vm.stack_top >= vm.stack.in_use()) vm_reserve_stack(vm, vm.stack_top + 1);
    vm.stack[vm.stack_top++] = std::move(v);
}

Value vm_pop(VM& vm) {
    if (vm.stack_top == 0) throw zvError(kErrStackUnderflow, "Stack underflow", vm_current_line(vm));
    return std::move(vm.stack[--vm.stack_top]);
}

CallFrame& vm_top_frame(VM& vm) { return vm.frames.back(); }

int32_t vm_frame_line(const CallFrame& f) {
    if (!f.chunk || f.ip == 0 || f.ip > f.chunk->lines.size()) return 0;
    return f.chunk->lines[f.ip - 1];
}

int32_t vm_current_line(const VM& vm) { return vm.frames.empty() ? 0 : vm_frame_line(vm.frames.back()); }

void vm_push_frame(VM& vm, Chunk& chunk, size_t argc) {
    if (vm.frames.size() >= kMaxFrames)
        throw zvError(kErrCallStackOverflow, "Call stack overflow (max 512 frames)", 0);
    chunk_verify(chunk);
    if (argc > vm.stack_top) throw zvError(kErrStackUnderflow, "Stack underflow", vm_current_line(vm));
    size_t base = vm.stack_top - argc;
    size_t end = base + chunk.slot_names.size();
    vm_reserve_stack(vm, end + 1);  // room for the result even when the function has no slot
    // Slots beyond the arguments may hold what an earlier frame left there.
    for (size_t i = vm.stack_top; i < end; ++i) vm.stack[i] = Value();
    if (vm.stack_top < end) vm.stack_top = end;
    vm.frames.push_back(CallFrame{&chunk, 0, base});
}

namespace {

// Text for the machine's sink, or for standard output through `out`.
void output_to(VM& vm, std::string_view text, void (*out)(std::string_view)) {
    if (vm.output_sink) {
        vm.output_sink(text);
        return;
    }
    out(text);
    // GETX and GETY report where this text left the console's cursor.
    ConsoleCursor& cursor = console_cursor();
    std::lock_guard<std::mutex> hold(cursor.lock);
    cursor.tracker.follow(text);
}

}  // namespace

void output_write(VM& vm, std::string_view text) { output_to(vm, text, stdout_write); }

void output_print(VM& vm, std::string_view text) { output_to(vm, text, stdout_print); }

}  // namespace zvb
