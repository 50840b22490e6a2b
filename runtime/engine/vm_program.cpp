// Running compiled programs: installing functions (also hot reload), loading a
// program image into a fresh machine, vm_execute with its save and restore of the
// run state, and the STOP snapshot.
#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/vm.h"

namespace zvb {

namespace {

// A TYPE's constructor, which the compiler names T.__NEW__.
bool is_constructor(std::string_view name) {
    constexpr std::string_view suffix = ".__NEW__";
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Drops every retired prototype that no frame runs, current or suspended.
void sweep_retired(VM& vm) {
    std::vector<std::shared_ptr<FuncProto>>& retired = vm.retired_functions;
    if (retired.empty()) return;
    if (vm.frames.empty() && vm.suspended_frames.empty()) {
        retired.clear();
        return;
    }
    std::unordered_set<const Chunk*> running;
    for (const CallFrame& f : vm.frames) running.insert(f.chunk);
    for (const std::vector<CallFrame>* frames : vm.suspended_frames)
        for (const CallFrame& f : *frames) running.insert(f.chunk);
    // Released once the list is whole again (a constant's release may queue a
    // finaliser, never run code).
    std::vector<std::shared_ptr<FuncProto>> done;
    auto keep = std::stable_partition(retired.begin(), retired.end(), [&](const std::shared_ptr<FuncProto>& p) {
        return running.count(&p->chunk) != 0;
    });
    std::move(keep, retired.end(), std::back_inserter(done));
    retired.erase(keep, retired.end());
}

bool is_held(const FuncProto& p) { return p.held_name.type == ValueType::STRING && p.held_name.heap; }

// Whether nothing but the function itself holds its name.
bool unheld(const FuncProto& p) { return is_held(p) && heap_object_count(p.held_name.heap) == 1; }

std::pair<size_t, size_t> install(VM& vm, std::vector<FuncProto>& protos) {
    size_t added = 0, updated = 0;
    for (FuncProto& p : protos) {
        auto fresh = std::make_shared<FuncProto>(std::move(p));
        if (is_held(*fresh)) ++vm.held_functions;
        auto it = vm.function_index.find(fresh->name);
        if (it == vm.function_index.end()) {
            vm.functions.push_back(fresh);
            vm.function_index.emplace(fresh->name, vm.functions.size() - 1);
            ++added;
        } else {
            std::shared_ptr<FuncProto>& slot = vm.functions[it->second];
            if (is_held(*slot)) --vm.held_functions;
            // Frames may still run the old code; it lives until none does.
            vm.retired_functions.push_back(std::move(slot));
            slot = std::move(fresh);
            ++updated;
        }
    }
    sweep_retired(vm);
    return {added, updated};
}

// Takes the vector's contents, leaving it empty with room reserved when it had any.
template <class T>
std::vector<T> take(std::vector<T>& v, size_t reserve) {
    std::vector<T> out;
    if (!v.empty()) {
        out = std::move(v);
        v = std::vector<T>();
        v.reserve(reserve);
    }
    return out;
}

void keep_stop_snapshot(VM& vm, const Chunk& main) {
    StopSnapshot& snap = vm.stop_snapshot;
    snap.main_chunk = std::make_unique<Chunk>(main);
    snap.frames = std::move(vm.frames);
    vm.frames = std::vector<CallFrame>();
    vm.frames.reserve(kReservedFrames);
    for (CallFrame& f : snap.frames)
        if (f.chunk == &main) f.chunk = snap.main_chunk.get();
    snap.stack.assign(vm.stack.begin(), vm.stack.begin() + static_cast<std::ptrdiff_t>(vm.stack_top));
    snap.stack_top = vm.stack_top;
    vm_snapshot_stopped(vm);
}

}  // namespace

void vm_settle(VM& vm) {
    if (!vm.frames.empty()) return;
    sweep_retired(vm);
    if (vm.finalisers_due) vm_run_finalisers(vm);
}

bool vm_has_user_function(const VM& vm, std::string_view name) {
    return vm.function_index.count(std::string(name)) != 0;
}

KnownRoutine vm_known_routine(const VM& vm, const std::string& name) {
    auto it = vm.function_index.find(name);
    if (it == vm.function_index.end()) return KnownRoutine::NONE;
    const FuncProto& f = *vm.functions[it->second];
    if (f.is_sub || f.param_count != 0 || f.held_name.type != ValueType::NONE || is_constructor(name))
        return KnownRoutine::ROUTINE;
    // As in the program, where a name the main program assigns is its variable.
    auto g = vm.global_slots.find(name);
    if (g != vm.global_slots.end() && g->second < vm.globals.size() && vm.globals[g->second].type != ValueType::NONE)
        return KnownRoutine::ROUTINE;
    return KnownRoutine::BARE_CALL;
}

bool vm_has_function(const VM& vm, std::string_view name) {
    return table_find(vm.builtins, name) != nullptr || vm_has_user_function(vm, name);
}

std::pair<size_t, size_t> vm_install_functions(VM& vm, std::vector<FuncProto> protos) {
    auto counts = install(vm, protos);
    if (counts.first + counts.second > 0) vm.generation = vm_new_cache_stamp();
    return counts;
}

void vm_load_program(VM& vm, const ProgramImage& image) {
    vm.globals = image.globals;
    vm.global_slots = image.global_slots;
    vm.functions.clear();
    vm.held_functions = 0;
    for (const FuncProto& p : image.functions) {
        vm.functions.push_back(std::make_shared<FuncProto>(p));
        if (is_held(p)) ++vm.held_functions;
    }
    vm.function_index = image.function_index;
    vm.frames.clear();
    vm.retired_functions.clear();
    vm.stack_top = 0;
    vm.generation = vm_new_cache_stamp();
}

void vm_drop_unheld_functions(VM& vm) {
    if (vm.held_functions == 0) return;
    auto unheld_at = [](const std::shared_ptr<FuncProto>& p) { return unheld(*p); };
    if (std::none_of(vm.functions.begin(), vm.functions.end(), unheld_at)) return;
    std::vector<std::shared_ptr<FuncProto>> kept;
    kept.reserve(vm.functions.size());
    for (std::shared_ptr<FuncProto>& p : vm.functions) {
        if (!unheld(*p)) {
            kept.push_back(std::move(p));
            continue;
        }
        --vm.held_functions;
        vm.retired_functions.push_back(std::move(p));
    }
    vm.functions = std::move(kept);
    // Positions moved: the index is made again and every call cache forgets them.
    vm.function_index.clear();
    for (size_t i = 0; i < vm.functions.size(); ++i) vm.function_index.emplace(vm.functions[i]->name, i);
    vm.generation = vm_new_cache_stamp();
    sweep_retired(vm);
}

void vm_execute(VM& vm, Chunk& main, std::vector<FuncProto> protos) {
    // A run inside another nests on the native stack (an outermost run is not held to
    // the reserve: the host's thread may have little stack in all).
    if (vm.run_depth > 0 || !vm.frames.empty()) vm_check_native_stack();
    chunk_verify(main);
    // What earlier runs generated and left to no holder (their code is gone) goes first.
    vm_drop_unheld_functions(vm);
    if (!protos.empty()) {
        install(vm, protos);
        vm.generation = vm_new_cache_stamp();
    }

    std::vector<CallFrame> saved_frames = take(vm.frames, kReservedFrames);
    if (!saved_frames.empty()) vm.suspended_frames.push_back(&saved_frames);
    std::vector<TryRecord> saved_try = take(vm.try_stack, 0);
    const size_t saved_top = vm.stack_top;
    const size_t saved_run_base = vm.run_base_frame;
    const size_t saved_native_depth = vm.native_call_depth;
    auto restore_run_state = [&] {
        if (saved_frames.empty()) {
            vm.frames.clear();  // keeps the reserved room
        } else {
            vm.suspended_frames.pop_back();
            vm.frames = std::move(saved_frames);
        }
        // What the run left above the restored top goes (entries above the top hold no
        // heap values).
        for (size_t i = saved_top; i < vm.stack_top; ++i) vm.stack[i] = Value();
        vm.stack_top = saved_top;
        vm.run_base_frame = saved_run_base;
        vm.native_call_depth = saved_native_depth;
        // What this run replaced and no longer runs goes now, not at the outermost end.
        sweep_retired(vm);
    };

    ++vm.run_depth;
    try {
        vm_reserve_stack(vm, saved_top + main.slot_names.size() + kMainSlotHeadroom + 1);
        vm.run_base_frame = 0;
        vm.stopped = false;
        vm.abort_requested = false;
        vm.external_stop.store(false);
        vm_push_frame(vm, main, 0);
        vm.frames.back().program = true;
        vm_run(vm);
    } catch (...) {
        --vm.run_depth;
        restore_run_state();
        vm.try_stack = std::move(saved_try);
        vm_settle(vm);
        throw;
    }
    --vm.run_depth;
    vm.try_stack = std::move(saved_try);

    // `stopped` now tells whether this run ended by STOP; an earlier run's flag is not
    // brought back, or a finished program would still read as stopped.
    if (vm.stopped) keep_stop_snapshot(vm, main);
    restore_run_state();
    vm_settle(vm);
}

void vm_snapshot_stopped(VM& vm) {
    StopSnapshot& snap = vm.stop_snapshot;
    snap.inspect.clear();
    if (snap.frames.empty()) return;
    const CallFrame& f = snap.frames.back();
    const auto& names = f.chunk->slot_names;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        size_t index = f.base + i;
        if (name.empty() || index >= snap.stack.size()) continue;
        const Value& v = snap.stack[index];
        auto it = vm.global_slots.find(name);
        bool exists = it != vm.global_slots.end();
        if (v.type == ValueType::NONE && exists) continue;
        InspectEntry entry{name, index, 0, exists, Value()};
        if (exists) entry.previous = vm.globals[it->second];
        entry.global_slot = vm_global_slot(vm, name);
        vm.globals[entry.global_slot] = v;
        snap.inspect.push_back(std::move(entry));
    }
}

}  // namespace zvb
