// Asynchronous calls and the task registry.
#include "engine/tasks.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "engine/layers.h"
#include "engine/value_copy.h"
#include "engine/vm.h"
#include "platform/allocator_tuning.h"

namespace zvb {

namespace {

struct RegisteredTask {
    std::shared_ptr<AsyncTask> task;
    uint64_t owner;
};

struct TaskRegistry {
    std::mutex mutex;
    std::map<int64_t, RegisteredTask> tasks;
    std::atomic<int64_t> next_id{1};
    // ASYNC tasks still running, by owner (counted from their start until their thread
    // is done with the owner's files and channels), and the owners among them whose
    // machine has been shut down.
    std::map<uint64_t, size_t> running;
    std::set<uint64_t> retired;
};

// Created on first use and never destroyed: detached task threads may still finish
// while the process exits.
TaskRegistry& registry() {
    static TaskRegistry* r = new TaskRegistry();
    return *r;
}

// Task machines alive, and the most alive at once since their memory was last given
// back. What an ended machine freed stays with the allocator, which is tuned to keep
// freed blocks for reuse (each thread's arena keeps its own): once half of the machines
// of a burst have ended, the free memory goes back to the system, so that a program's
// memory follows its tasks down. Fewer than kTasksWorthGivingBack never ask for it:
// one task after another reuses what the last one freed.
struct TaskMachines {
    std::mutex lock;
    size_t alive = 0;
    size_t most = 0;
};
constexpr size_t kTasksWorthGivingBack = 32;

TaskMachines& task_machines() {
    static TaskMachines* m = new TaskMachines();
    return *m;
}

void task_machine_starts() {
    TaskMachines& m = task_machines();
    std::lock_guard<std::mutex> lock(m.lock);
    if (++m.alive > m.most) m.most = m.alive;
}

// Called once the machine and everything the task's thread held but its result are gone.
void task_machine_ended() {
    TaskMachines& m = task_machines();
    {
        std::lock_guard<std::mutex> lock(m.lock);
        --m.alive;
        if (m.most < kTasksWorthGivingBack || m.alive * 2 > m.most) return;
        m.most = m.alive;
    }
    give_back_free_memory();
}

// The task machine's program: no globals, the prototypes, each name mapping to its
// position (a later prototype of the same name wins).
ProgramImage task_image(std::vector<FuncProto>&& functions) {
    ProgramImage image;
    image.functions = std::move(functions);
    for (size_t i = 0; i < image.functions.size(); ++i) image.function_index[image.functions[i].name] = i;
    return image;
}

// A task shares no container with the thread that starts it: the values a copied
// function's code holds (constants, STATIC variables) are copied as well. A copy of a
// generated function lives as long as the task's machine: the holders of its name
// are the starting machine's.
void share_nothing(FuncProto& function) {
    for (Value& v : function.chunk.constants) v = value_deep_copy(v);
    for (Value& v : function.chunk.statics) v = value_deep_copy(v);
    function.held_name = Value();
}

void task_runs(uint64_t owner) {
    TaskRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.running[owner];
}

// After a task's machine is gone: the last task of a retired owner gives back what the
// owner's tasks opened after its machine was shut down.
void task_stops(uint64_t owner) {
    TaskRegistry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.running.find(owner);
        if (it == r.running.end() || --it->second > 0) return;
        r.running.erase(it);
        if (r.retired.erase(owner) == 0) return;
    }
    if (engine_layers().release_owner) engine_layers().release_owner(owner);
}

}  // namespace

int64_t task_next_id() { return registry().next_id.fetch_add(1); }

void task_register(int64_t id, std::shared_ptr<AsyncTask> task, uint64_t owner) {
    TaskRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tasks[id] = RegisteredTask{std::move(task), owner};
}

void tasks_release_owner(uint64_t owner) {
    std::vector<std::shared_ptr<AsyncTask>> released;  // their results go after the lock
    TaskRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.running.count(owner)) r.retired.insert(owner);
    for (auto it = r.tasks.begin(); it != r.tasks.end();) {
        if (it->second.owner == owner) {
            released.push_back(std::move(it->second.task));
            it = r.tasks.erase(it);
        } else {
            ++it;
        }
    }
}

void tasks_visit_results(const std::function<void(const Value&)>& visit) {
    TaskRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& [id, entry] : r.tasks) {
        std::lock_guard<std::mutex> task_lock(entry.task->lock);
        if (entry.task->done.load()) visit(entry.task->result);
    }
}

bool tasks_all_finished() {
    TaskRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& [id, entry] : r.tasks)
        if (!entry.task->done.load()) return false;
    return true;
}

std::shared_ptr<AsyncTask> task_lookup(int64_t id) {
    TaskRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.tasks.find(id);
    return it == r.tasks.end() ? nullptr : it->second.task;
}

std::shared_ptr<AsyncTask> task_claim(int64_t id) {
    TaskRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.tasks.find(id);
    if (it == r.tasks.end() || it->second.task->claimed) return nullptr;
    it->second.task->claimed = true;
    return it->second.task;
}

Value task_collect(int64_t id, AsyncTask& task) {
    Value result;
    {
        std::unique_lock<std::mutex> lock(task.lock);
        task.finished.wait(lock, [&] { return task.done.load(); });
        result = std::move(task.result);
    }
    TaskRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tasks.erase(id);
    return result;
}

int64_t vm_start_async(VM& vm, const std::string& function, std::vector<Value> args) {
    const int64_t id = task_next_id();
    auto task = std::make_shared<AsyncTask>();
    auto functions = std::make_shared<std::vector<FuncProto>>();
    functions->reserve(vm.functions.size());
    for (const auto& p : vm.functions) {
        functions->push_back(*p);
        share_nothing(functions->back());
    }
    for (Value& a : args) a = value_deep_copy(a);
    auto start = std::make_unique<TaskStart>(
        TaskStart{task, std::move(functions), function, std::move(args), vm.task_source_hooks, vm.resource_owner});
    task_runs(vm.resource_owner);
    try {
        task->thread = std::thread(task_worker, std::move(start));
    } catch (...) {
        task_stops(vm.resource_owner);
        throw;
    }
    task->thread.detach();
    task_register(id, std::move(task), vm.resource_owner);
    return id;
}

void task_complete(AsyncTask& task, Value result) {
    // The task's machine is gone by now: its one collector takes what the result
    // holds, and no other thread reaches it (what came from elsewhere, a string of the
    // starting machine's code, is marked shared already).
    {
        std::lock_guard<std::mutex> lock(task.lock);
        task.result = std::move(result);
        task.done.store(true);
    }
    task.finished.notify_all();
}

void task_worker(std::unique_ptr<TaskStart> start) {
    task_machine_starts();
    Value result = task_run_body([&] {
        VM vm;
        vm.tears_down_media = false;
        vm.resource_owner = start->owner;
        if (engine_layers().setup_task_machine) engine_layers().setup_task_machine(vm);
        // EXECUTE and EVAL work as in the machine that started the task, and so in
        // the tasks this one starts.
        vm.task_source_hooks = start->source_hooks;
        if (vm.task_source_hooks) vm.task_source_hooks(vm);
        vm_load_program(vm, task_image(std::move(*start->functions)));
        Value r = vm_call_by_name(vm, start->function, start->args);
        // The arguments die with this machine, so their finalisers can still run.
        start->args.clear();
        vm_run_finalisers(vm);
        return r;
    });
    std::shared_ptr<AsyncTask> task = std::move(start->task);
    const uint64_t owner = start->owner;
    start.reset();
    // Before the result is handed over: once a task is collected, what it held is gone.
    task_machine_ended();
    task_complete(*task, std::move(result));
    task_stops(owner);
}

}  // namespace zvb
