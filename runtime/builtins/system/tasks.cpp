// Asynchronous task builtins. A task id is the first argument read as an integer (a
// fraction truncated); anything that is no number names no task, and neither does a
// number no task was given. A task has one collector, the first AWAIT or
// THREAD.GETRESULT of its id: a second one, also while the first still waits, finds
// no task. Waiting blocks the calling thread, without pumping events, until the task
// ends.
#include "builtins/system/tasks.h"

#include <stdexcept>
#include <string>

#include "engine/tasks.h"

namespace zvb {

namespace {

int64_t task_id(const Args& a) { return a.integer(0); }

// Waits for the task, removes its entry and returns its result; `unknown` is the
// error for an id that names no task it may collect.
Value collect(int64_t id, const std::string& unknown) {
    std::shared_ptr<AsyncTask> task = task_claim(id);
    if (!task) throw std::runtime_error(unknown);
    return task_collect(id, *task);
}

Value await_body(VM&, Args a) {
    const int64_t id = task_id(a);
    return collect(id, "Invalid async task ID: " + std::to_string(id));
}

Value get_result_body(VM&, Args a) { return collect(task_id(a), "Invalid task ID"); }

// An id that names no task counts as done: there is nothing left to wait for.
Value is_done_body(VM&, Args a) {
    std::shared_ptr<AsyncTask> task = task_lookup(task_id(a));
    return value_from_bool(!task || task->done.load());
}

constexpr BuiltinRow kRows[] = {
    {"AWAIT", 1, 1, await_body},
    {"THREAD.ISDONE", 1, 1, is_done_body},
    {"THREAD.GETRESULT", 1, 1, get_result_body},
};

}  // namespace

BuiltinFamily task_builtins() { return family_of(kRows); }

}  // namespace zvb
