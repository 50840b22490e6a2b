// Native asynchronous calls: a native function run on a thread of its own, its
// result kept in the task registry that ASYNC FUNC calls share, so AWAIT and the
// THREAD. builtins collect either kind.
//
// The thread touches only its start record and its task, never a context or a
// machine.
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "api/host_counts.h"
#include "api/live_handles.h"
#include "api/native_context.h"
#include "engine/tasks.h"

namespace zvb {

namespace {

// Parameters passed to a native function at most: the dispatch below spells out
// each arity.
constexpr size_t kAsyncMaxArgs = 8;

struct AsyncStartRecord {
    NativeAsyncFunction function;
    std::vector<uint64_t> arguments;
    int32_t return_kind;
    std::shared_ptr<AsyncTask> task;
};

// The function as its true type (through the generic function pointer type, which
// converts to and from every other).
template <typename F>
F as(NativeAsyncFunction fn) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(fn));
}

// Calls the function with the slots as that many double parameters.
double async_call(NativeAsyncFunction fn, const std::vector<uint64_t>& slots) {
    double a[kAsyncMaxArgs] = {};
    for (size_t i = 0; i < slots.size(); ++i) a[i] = slot_to_double(slots[i]);
    using D = double;
    switch (slots.size()) {
        case 0: return as<D (*)()>(fn)();
        case 1: return as<D (*)(D)>(fn)(a[0]);
        case 2: return as<D (*)(D, D)>(fn)(a[0], a[1]);
        case 3: return as<D (*)(D, D, D)>(fn)(a[0], a[1], a[2]);
        case 4: return as<D (*)(D, D, D, D)>(fn)(a[0], a[1], a[2], a[3]);
        case 5: return as<D (*)(D, D, D, D, D)>(fn)(a[0], a[1], a[2], a[3], a[4]);
        case 6: return as<D (*)(D, D, D, D, D, D)>(fn)(a[0], a[1], a[2], a[3], a[4], a[5]);
        case 7: return as<D (*)(D, D, D, D, D, D, D)>(fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        default:
            return as<D (*)(D, D, D, D, D, D, D, D)>(fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                                                       a[7]);
    }
}

Value async_native_dispatch(const AsyncStartRecord& start) {
    if (start.arguments.size() > kAsyncMaxArgs)
        throw std::runtime_error("ASYNC FUNC native dispatch supports up to 8 args");
    const uint64_t raw = double_to_slot(async_call(start.function, start.arguments));
    switch (start.return_kind) {
        case -1:
            return Value();
        case ZVRT_KIND_INT64:
        case ZVRT_KIND_BOOL:
            return value_from_int64(static_cast<int64_t>(raw));
        case ZVRT_KIND_STRING:
            return value_from_string(raw ? reinterpret_cast<const char*>(raw) : "");
        case ZVRT_KIND_ARRAY:
            return native_to_value(reinterpret_cast<const NativeArray*>(raw));
        default:
            return value_from_double(slot_to_double(raw));
    }
}

void async_thread_main(std::unique_ptr<AsyncStartRecord> start) {
    Value result = task_run_body([&] { return async_native_dispatch(*start); });
    std::shared_ptr<AsyncTask> task = std::move(start->task);
    start.reset();
    task_complete(*task, std::move(result));
}

}  // namespace

}  // namespace zvb

int64_t zvrt_async_spawn(NativeContext* ctx, NativeAsyncFunction fn, const uint64_t* args, int32_t argc,
                         int32_t return_kind) {
    using namespace zvb;
    const int64_t id = task_next_id();
    try {
        auto task = std::make_shared<AsyncTask>();
        try {
            check_host_count("args", args, "argc", argc);
            if (!fn) throw std::invalid_argument("fn is NULL");
            auto start = std::make_unique<AsyncStartRecord>(
                AsyncStartRecord{fn, std::vector<uint64_t>(args, args + argc), return_kind, task});
            task->thread = std::thread(async_thread_main, std::move(start));
            task->thread.detach();
        } catch (const std::exception& e) {
            // No thread (or a bad count, or no function): the task ends at once with the
            // reason, so an AWAIT of the id still returns.
            task_complete(*task, value_from_string(std::string("ERROR: ") + e.what()));
        }
        // The context's own, to be forgotten with it (a native task needs no context).
        const uint64_t owner = ctx && live_handle(ctx, LiveKind::native_context) ? ctx->machine.resource_owner : 0;
        task_register(id, std::move(task), owner);
    } catch (...) {
        // No memory even for the task: the id names nothing, as a collected one.
    }
    return id;
}
