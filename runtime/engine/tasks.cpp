// Asynchronous calls and the task registry.
#include "engine/tasks.h"

#include <map>
#include <mutex>
#include <utility>

#include "engine/layers.h"
#include "engine/value_copy.h"
#include "engine/vm.h"

namespace zvb {

namespace {

struct TaskRegistry {
    std::mutex mutex;
    std::map<int32_t, std::shared_ptr<AsyncTask>> tasks;
    std::atomic<int32_t> next_id{1};
};

// Created on first use and never destroyed: detached task threads may still finish
// while the process exits.
TaskRegistry& registry() {
    static TaskRegistry* r = new TaskRegistry();
    return *r;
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
// chunk holds (constants, STATIC variables) are copied as well.
void share_nothing(Chunk& chunk) {
    for (Value& v : chunk.constants) v = value_deep_copy(v);
    for (Value& v : chunk.statics) v = value_deep_copy(v);
}

}  // namespace

int32_t task_next_id() { return registry().next_id.fetch_add(1); }

void task_register(int32_t id, std::shared_ptr<AsyncTask> task) {
    TaskRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tasks[id] = std::move(task);
}

std::shared_ptr<AsyncTask> task_lookup(int32_t id) {
    TaskRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.tasks.find(id);
    return it == r.tasks.end() ? nullptr : it->second;
}

void task_remove(int32_t id) {
    TaskRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tasks.erase(id);
}

int32_t vm_start_async(VM& vm, const std::string& function, std::vector<Value> args) {
    const int32_t id = task_next_id();
    auto task = std::make_shared<AsyncTask>();
    auto functions = std::make_shared<std::vector<FuncProto>>();
    functions->reserve(vm.functions.size());
    for (const auto& p : vm.functions) {
        functions->push_back(*p);
        share_nothing(functions->back().chunk);
    }
    for (Value& a : args) a = value_deep_copy(a);
    auto start = std::make_unique<TaskStart>(TaskStart{task, std::move(functions), function, std::move(args)});
    task->thread = std::thread(task_worker, std::move(start));
    task->thread.detach();
    task_register(id, std::move(task));
    return id;
}

void task_complete(AsyncTask& task, Value result) {
    // Whoever collects the task reads the result from its own thread.
    value_share(result);
    task.result = std::move(result);
    task.done.exchange(true);
}

void task_worker(std::unique_ptr<TaskStart> start) {
    Value result = task_run_body([&] {
        VM vm;
        vm.tears_down_media = false;
        if (engine_layers().setup_task_machine) engine_layers().setup_task_machine(vm);
        vm_load_program(vm, task_image(std::move(*start->functions)));
        Value r = vm_call_by_name(vm, start->function, start->args);
        // The arguments die with this machine, so their finalisers can still run.
        start->args.clear();
        vm_run_finalisers(vm);
        return r;
    });
    std::shared_ptr<AsyncTask> task = std::move(start->task);
    start.reset();
    task_complete(*task, std::move(result));
}

}  // namespace zvb
