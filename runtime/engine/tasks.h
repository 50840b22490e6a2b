// Asynchronous calls: a call of an ASYNC function runs on a thread of its own, in a
// fresh machine that gets a copy of the caller's function prototypes and none of its
// globals, and leaves its result in an AsyncTask of the process-wide task registry
// under an integer id. AWAIT and the THREAD. builtins collect it there.
//
// A task and its machine share only the AsyncTask and the registry: the task receives
// deep copies of its arguments and of the values its copied code holds, so no array
// or map is ever reachable from two threads (only strings, which never change in
// place, are shared, and marked so that their counts change atomically). Values sent
// on a channel are copied the same way; a task's result goes to its last collector as
// it is and to any other collector as a copy.
#pragma once

#include <atomic>
#include <exception>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/chunk.h"
#include "engine/value.h"

namespace zvb {

struct VM;

// The shared state of one asynchronous call. The task's thread writes `result`, then
// sets `done`; readers test `done` before they read `result`.
struct AsyncTask {
    std::thread thread;  // detached by its creator at once
    Value result;        // NONE until the task ends; "ERROR: " + message when it failed
    std::atomic<bool> done{false};
    // Collectors that hold the task (task_wait_share) and have not yet taken their
    // result; changed under the registry's mutex.
    int32_t waiters = 0;
    // Held while a collector copies or takes `result`.
    std::mutex result_lock;
};

// What the task's thread receives and owns.
struct TaskStart {
    std::shared_ptr<AsyncTask> task;
    std::shared_ptr<std::vector<FuncProto>> functions;  // copies of the caller's
    std::string function;
    std::vector<Value> args;
};

// ---- The task registry: id -> task, one mutex, ids counting up from 1.

// The next id of the registry's counter.
int32_t task_next_id();
void task_register(int32_t id, std::shared_ptr<AsyncTask> task);
// The task of an id; null when the id names no task (never issued, or collected).
std::shared_ptr<AsyncTask> task_lookup(int32_t id);
// Removes the entry of an id; nothing happens when it is absent.
void task_remove(int32_t id);

// Collection (AWAIT, THREAD.GETRESULT): the task of an id, counted as one more
// waiter; null when the id names no task.
std::shared_ptr<AsyncTask> task_wait_share(int32_t id);
// Once the task is done: the result for one waiter of task_wait_share, and the id's
// entry removed. Every waiter but the last gets a deep copy; the last takes the
// result itself, so that no container is ever reachable from two collectors and a
// result that only one collector asked for is neither copied nor finalised twice.
Value task_take_result(int32_t id, AsyncTask& task);

// The asynchronous call: starts `function` with `args` on a new detached thread in a
// machine of its own and returns the task's id at once.
int32_t vm_start_async(VM& vm, const std::string& function, std::vector<Value> args);

// Runs the body of a task's thread; whatever fails becomes the result "ERROR: " + its
// message ("ERROR: unknown error" for a failure without one).
template <class Body>
Value task_run_body(Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        return value_from_string(std::string("ERROR: ") + e.what());
    } catch (...) {
        return value_from_string("ERROR: unknown error");
    }
}

// Stores a task's result and then sets its done flag.
void task_complete(AsyncTask& task, Value result);

// The body of a task's thread: builds the task machine (core builtins and the two
// language-model stubs, the copied prototypes, no globals), calls the function by
// name and stores its result, or "ERROR: " + the message of whatever failed, then sets
// the done flag. END in the task stops the task's machine only.
void task_worker(std::unique_ptr<TaskStart> start);

}  // namespace zvb
