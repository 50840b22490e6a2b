// Asynchronous task builtins. A task id is the first argument read as an integer and
// narrowed to 32 bits; anything that is no number names no task. Waiting sleeps in
// 1 ms steps without pumping events and holds a share of the task, so the task stays
// whole even if another waiter collects it meanwhile.
#include "builtins/system/tasks.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/tasks.h"
#include "engine/value_copy.h"

namespace zvb {

namespace {

int32_t task_id(const Args& a) { return static_cast<int32_t>(a.integer(0)); }

// Waits for the task, removes its entry and returns its result; `unknown` is the
// error for an id that names no task.
Value collect(int32_t id, const std::string& unknown) {
    std::shared_ptr<AsyncTask> task = task_lookup(id);
    if (!task) throw std::runtime_error(unknown);
    while (!task->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A copy of the collector's own: two threads may collect the same task.
    Value result = value_deep_copy(task->result);
    task_remove(id);
    return result;
}

Value await_body(VM&, Args a) {
    const int32_t id = task_id(a);
    return collect(id, "Invalid async task ID: " + std::to_string(id));
}

Value get_result_body(VM&, Args a) { return collect(task_id(a), "Invalid task ID"); }

// An id that names no task counts as done: there is nothing left to wait for.
Value is_done_body(VM&, Args a) {
    std::shared_ptr<AsyncTask> task = task_lookup(task_id(a));
    return value_from_bool(!task || task->done.load());
}

constexpr BuiltinRow kRows[] = {
    {"AWAIT", kUncounted, kUncounted, await_body},
    {"THREAD.ISDONE", kUncounted, kUncounted, is_done_body},
    {"THREAD.GETRESULT", kUncounted, kUncounted, get_result_body},
};

}  // namespace

BuiltinFamily task_builtins() { return family_of(kRows); }

}  // namespace zvb
