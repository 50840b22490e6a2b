// Reactive bindings: the binding table, the propagation that recomputes targets in
// dependency order, and the loop head's hand-over of the queued names.
//
// Recompute functions run as nested calls on the running machine, above everything
// live, so the interrupted code's frames, TRY records and stack are untouched. Their
// errors end only that recomputation: the target keeps its value and nothing is
// reported. Stores made while propagating queue nothing; the order computed up front
// already covers chains of bindings.
#include "engine/reactive.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "engine/builtin_api.h"
#include "engine/convert.h"
#include "engine/vm.h"

namespace zvb {

namespace {

ReactiveBindings::iterator find_binding(VM& vm, const std::string& target) {
    return std::find_if(vm.reactive_bindings.begin(), vm.reactive_bindings.end(),
                        [&](const auto& b) { return b.first == target; });
}

// Global stores take the plain fast path only while no binding exists; the change of
// that condition must reach every cached store.
void bindings_changed(VM& vm, bool had_bindings) {
    if (had_bindings != !vm.reactive_bindings.empty()) vm.generation = vm_new_cache_stamp();
    if (vm.reactive_bindings.empty()) vm.reactive_pending.clear();
}

// Every target reached from `changed`, breadth first; a target reached again through
// another name before it was expanded is listed (and recomputed) again.
std::vector<std::string> recompute_order(const VM& vm, const std::string& changed) {
    std::deque<std::string> queue{changed};
    std::unordered_set<std::string> visited;
    std::vector<std::string> order;
    while (!queue.empty()) {
        std::string n = std::move(queue.front());
        queue.pop_front();
        if (!visited.insert(n).second) continue;
        for (const auto& [target, binding] : vm.reactive_bindings)
            for (const std::string& d : binding.deps)
                if (d == n && !visited.count(target)) {
                    order.push_back(target);
                    queue.push_back(target);
                }
    }
    return order;
}

// Refuses a binding of `target` to `deps` that would close a cycle of bindings (a
// target recomputed, through the bindings it reads, from itself): its values would
// match no binding. The error names the cycle, each binding's target followed by a
// name it reads: "A -> B -> A".
void refuse_cycle(const VM& vm, const std::string& target, const std::vector<std::string>& deps) {
    // What a name reads: the dependencies of its binding, the new one in place of the old.
    auto reads = [&](const std::string& name) -> const std::vector<std::string>* {
        if (name == target) return &deps;
        auto it = std::find_if(vm.reactive_bindings.begin(), vm.reactive_bindings.end(),
                               [&](const auto& b) { return b.first == name; });
        return it == vm.reactive_bindings.end() ? nullptr : &it->second.deps;
    };
    // Depth first from the target, the path so far on a stack of (name, next dependency).
    std::vector<std::pair<std::string, size_t>> path{{target, 0}};
    std::unordered_set<std::string> seen{target};
    while (!path.empty()) {
        auto& [name, next] = path.back();
        const std::vector<std::string>* names = reads(name);
        if (!names || next >= names->size()) {
            path.pop_back();
            continue;
        }
        const std::string& d = (*names)[next++];
        if (d == target) {
            std::string cycle;
            for (const auto& step : path) cycle += step.first + " -> ";
            throw std::runtime_error("bindings would form a cycle: " + cycle + target);
        }
        if (seen.insert(d).second) path.emplace_back(d, 0);
    }
}

// Stores a recomputed value: into an existing global, or into the member of an
// existing global object when it changed. Anything else receives nothing.
void store_target(VM& vm, const std::string& target, Value result) {
    const size_t dot = target.find('.');
    if (dot == std::string::npos) {
        auto it = vm.global_slots.find(target);
        if (it != vm.global_slots.end() && it->second < vm.globals.size()) vm.globals[it->second] = std::move(result);
        return;
    }
    auto it = vm.global_slots.find(target.substr(0, dot));
    if (it == vm.global_slots.end() || it->second >= vm.globals.size()) return;
    Value& head = vm.globals[it->second];
    if (head.type != ValueType::OBJECT || !head.heap) return;
    const std::string_view member = std::string_view(target).substr(dot + 1);
    const Value* old = object_find(head.obj(), member);
    if (old && values_unchanged(*old, result)) return;
    object_set(head.obj(), member, std::move(result));
}

}  // namespace

void vm_react_bind(VM& vm, const std::string& target, std::string expression, Value function,
                   std::vector<std::string> deps) {
    refuse_cycle(vm, target, deps);
    const bool had = !vm.reactive_bindings.empty();
    ReactiveBinding b{std::move(expression), std::move(function), std::move(deps)};
    auto it = find_binding(vm, target);
    if (it != vm.reactive_bindings.end()) {
        std::swap(it->second, b);  // b now holds the replaced binding, released below
    } else {
        vm.reactive_bindings.emplace_back(target, std::move(b));
    }
    bindings_changed(vm, had);
    b = ReactiveBinding();
    vm_drop_unheld_functions(vm);
}

void vm_unreact(VM& vm, const std::string& target) {
    const bool had = !vm.reactive_bindings.empty();
    if (target == "ALL" || target == "*") {
        vm.reactive_bindings.clear();
    } else {
        auto it = find_binding(vm, target);
        if (it != vm.reactive_bindings.end()) vm.reactive_bindings.erase(it);
    }
    bindings_changed(vm, had);
    vm_drop_unheld_functions(vm);
}

void vm_propagate_reactive(VM& vm, const std::string& changed) {
    if (vm.reactive_updating) return;
    // Cleared however the propagation ends, or no binding would ever recompute again.
    struct Updating {
        bool& flag;
        explicit Updating(bool& f) : flag(f) { flag = true; }
        ~Updating() { flag = false; }
    } updating(vm.reactive_updating);
    for (const std::string& target : recompute_order(vm, changed)) {
        auto it = find_binding(vm, target);
        if (it == vm.reactive_bindings.end()) continue;
        const std::string function(value_text(it->second.function));
        if (!vm.function_index.count(function)) continue;  // only user functions recompute
        Value result;
        try {
            result = vm_call_by_name(vm, function, {});
        } catch (...) {
            continue;  // the target keeps its value
        }
        if (vm.abort_requested || vm.stopped) break;  // END or STOP inside the recomputation
        store_target(vm, target, std::move(result));
    }
}

void vm_run_reactive_pending(VM& vm) {
    if (vm.reactive_updating || vm.reactive_bindings.empty()) return;
    std::vector<std::string> names = std::move(vm.reactive_pending);
    vm.reactive_pending.clear();
    for (const std::string& n : names) {
        vm_propagate_reactive(vm, n);
        if (vm.abort_requested || vm.stopped) break;
    }
}

}  // namespace zvb
