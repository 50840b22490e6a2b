// Asynchronous calls: a call of an ASYNC function runs on a thread of its own, in a
// fresh machine that gets a copy of the caller's function prototypes and none of its
// globals, and leaves its result in an AsyncTask of the process-wide task registry
// under an integer id. AWAIT and the THREAD. builtins collect it there.
//
// A task and its machine share only the AsyncTask and the registry: the task receives
// deep copies of its arguments and of the values its copied code holds, so no array
// or map is ever reachable from two threads (only strings, which never change in
// place, are shared, and marked so that their counts change atomically). Values sent
// on a channel are copied the same way; a task's result goes to its one collector as it
// is. A task never collected keeps its result until the process ends: its id, a plain
// number, may still be awaited.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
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

// The shared state of one asynchronous call. The task's thread stores `result` and
// sets `done` under `lock`, then wakes whoever waits on `finished`; `done` may also
// be read without the lock, to ask whether the task has finished.
struct AsyncTask {
    std::thread thread;  // detached by its creator at once
    Value result;        // NONE until the task ends; "ERROR: " + message when it failed
    std::atomic<bool> done{false};
    std::mutex lock;
    std::condition_variable finished;
    // Set, under the registry's mutex, by the one collector the task has.
    bool claimed = false;
};

// What the task's thread receives and owns.
struct TaskStart {
    std::shared_ptr<AsyncTask> task;
    std::shared_ptr<std::vector<FuncProto>> functions;  // copies of the caller's
    std::string function;
    std::vector<Value> args;
    // How the task's machine gets EXECUTE and EVAL (VM::task_source_hooks of the
    // machine that started it); null leaves it without them.
    void (*source_hooks)(VM&) = nullptr;
    uint64_t owner = 0;  // the starting machine's resource_owner, which the task's shares
};

// ---- The task registry: id -> task, one mutex, ids counting up from 1. Ids are 64-bit
// as the programs that hold them are: no other number names a task.

// The next id of the registry's counter.
int64_t task_next_id();
// Registers the task under the id, as one of `owner`'s (VM::resource_owner).
void task_register(int64_t id, std::shared_ptr<AsyncTask> task, uint64_t owner);
// Forgets every task of the owner (a host's machine shut down): results nobody
// collected go, and a task still running drops its result when it ends. While some of
// its tasks (or tasks they start) still run, the owner is retired: when the last of them
// ends, EngineLayers::release_owner gives back what they opened after the shutdown.
void tasks_release_owner(uint64_t owner);
// Calls `visit` with the result of every finished task whose result waits for its
// collector.
void tasks_visit_results(const std::function<void(const Value&)>& visit);
// Whether every task started in the process has finished: from its start until its
// result is stored, a task holds values (its arguments, its result on the way) that no
// machine shows.
bool tasks_all_finished();
// The task of an id; null when the id names no task (never issued, or collected).
std::shared_ptr<AsyncTask> task_lookup(int64_t id);

// Collection (AWAIT, THREAD.GETRESULT). A task has one collector: the first to claim
// it. The claim gives the task, or null when the id names no task or another
// collector has claimed it already; the entry stays (THREAD.ISDONE still asks it)
// until the collector takes the result.
std::shared_ptr<AsyncTask> task_claim(int64_t id);
// For the claimant: waits until the task is done (woken when it ends), removes the
// id's entry and hands over the result.
Value task_collect(int64_t id, AsyncTask& task);

// The asynchronous call: starts `function` with `args` on a new detached thread in a
// machine of its own and returns the task's id at once.
int64_t vm_start_async(VM& vm, const std::string& function, std::vector<Value> args);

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

// Stores a task's result, sets its done flag and wakes its collector.
void task_complete(AsyncTask& task, Value result);

// The body of a task's thread: builds the task machine (core builtins and the two
// language-model stubs, the copied prototypes, no globals), calls the function by
// name and stores its result, or "ERROR: " + the message of whatever failed, then sets
// the done flag. END in the task stops the task's machine only.
void task_worker(std::unique_ptr<TaskStart> start);

}  // namespace zvb
