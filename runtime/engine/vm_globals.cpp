// Globals: slots by name, constants, and the slow paths of LOAD_GLOBAL and
// STORE_GLOBAL, including dotted names (A.B.C) that address members of objects.
//
// A dotted name is read and written along the same path: the head (A) is a local of
// the running function holding an OBJECT (letter case ignored) or else the global A
// holding an OBJECT; every middle segment must be a member holding an OBJECT; the
// last segment is the member read or written. A global literally named "A.B.C" that
// holds a value takes precedence for both, so a store is always read back.
#include <string>

#include "engine/convert.h"
#include "engine/fast_paths.h"
#include "engine/vm.h"
#include "engine/vm_instructions.h"

namespace zvb {

namespace {

bool is_dotted(std::string_view name) { return name.find('.') != std::string_view::npos; }

}  // namespace

Value* vm_dotted_head(VM& vm, std::string_view head) {
    if (vm_in_function(vm)) {
        const CallFrame& f = vm.frames.back();
        const auto& names = f.chunk->slot_names;
        for (size_t i = 0; i < names.size(); ++i) {
            Value& v = vm.stack[f.base + i];
            if (v.type == ValueType::OBJECT && v.heap && istr_equal(names[i], head)) return &v;
        }
    }
    auto it = vm.global_slots.find(std::string(head));
    if (it == vm.global_slots.end()) return nullptr;
    Value& g = vm.globals[it->second];
    return g.type == ValueType::OBJECT && g.heap ? &g : nullptr;
}

namespace {

// The object holding the last segment of a dotted name, and that segment; null when
// the head or a middle segment is missing or is no object.
ObjectObj* dotted_parent(VM& vm, std::string_view name, std::string_view& last) {
    size_t dot = name.find('.');
    Value* cur = vm_dotted_head(vm, name.substr(0, dot));
    std::string_view rest = name.substr(dot + 1);
    while (cur && cur->type == ValueType::OBJECT && cur->heap) {
        size_t d = rest.find('.');
        if (d == std::string_view::npos) {
            last = rest;
            return cur->obj();
        }
        cur = object_find(cur->obj(), rest.substr(0, d));
        rest = rest.substr(d + 1);
    }
    return nullptr;
}

// The cached slot of name n, resolving (and creating) it on a miss; with the fast
// paths off, resolved by name every time.
uint16_t cached_slot(VM& vm, Chunk& chunk, uint16_t n) {
    if (!fast_paths_enabled()) return vm_global_slot(vm, chunk.slot_names[n]);
    InlineCacheEntry& e = chunk.global_cache[n];
    if (e.stamp == vm.generation) return static_cast<uint16_t>(e.index);
    const std::string& name = chunk.slot_names[n];
    uint16_t slot = vm_global_slot(vm, name);
    e.stamp = vm.generation;
    e.index = slot;
    // A store must compare and queue while reactive bindings exist: no plain store then.
    e.flags = !is_dotted(name) && !vm.constant_names.count(name) && vm.reactive_bindings.empty() ? kCachePlainStore : 0;
    return slot;
}

// A CONST statement that runs again stores and then marks the same name.
bool followed_by_mark_of(const Chunk& chunk, size_t next, const std::string& name) {
    return next + 3 <= chunk.code.size() && chunk.code[next] == static_cast<uint8_t>(Op::MARK_CONST) &&
           chunk.slot_names[read_u16(&chunk.code[next + 1])] == name;
}

}  // namespace

uint16_t vm_global_slot(VM& vm, std::string_view name) {
    std::string key(name);
    auto it = vm.global_slots.find(key);
    if (it != vm.global_slots.end()) return it->second;
    if (vm.globals.size() >= kMaxGlobals) throw zvError(kErrRuntime, "Too many global variables (limit 65536)", 0);
    uint16_t slot = static_cast<uint16_t>(vm.globals.size());
    vm.globals.emplace_back();
    vm.global_slots.emplace(std::move(key), slot);
    return slot;
}

uint16_t vm_resolve_global(VM& vm, uint16_t n) { return vm_global_slot(vm, vm.frames.back().chunk->slot_names[n]); }

void vm_set_global(VM& vm, std::string_view name, Value v) { vm.globals[vm_global_slot(vm, name)] = std::move(v); }

void vm_mark_constant(VM& vm, std::string_view name) {
    if (vm.constant_names.emplace(name).second) vm.generation = vm_new_cache_stamp();
}

Value load_global_slow(VM& vm, Chunk& chunk, uint16_t n) {
    uint16_t slot = cached_slot(vm, chunk, n);
    if (vm.globals[slot].type != ValueType::NONE) return vm.globals[slot];
    const std::string& name = chunk.slot_names[n];
    if (is_dotted(name)) {
        std::string_view last;
        if (ObjectObj* parent = dotted_parent(vm, name, last))
            if (const Value* v = object_find(parent, last)) return *v;
    }
    // A builtin read like a variable is called without arguments; its failure reads
    // as NONE.
    if (const BuiltinFn* fn = table_find(vm.builtins, name)) {
        try {
            return fn->call(vm, std::vector<Value>());
        } catch (...) {
        }
    }
    return Value();
}

// Queues a stored name that changed, for the reactive bindings that may read it.
static void note_reactive_change(VM& vm, const std::string& name, const Value* old, const Value& v) {
    if (vm.reactive_bindings.empty() || vm.reactive_updating) return;
    if (old && values_unchanged(*old, v)) return;
    vm.reactive_pending.push_back(name);
}

void store_global_slow(VM& vm, Chunk& chunk, uint16_t n) {
    const std::string& name = chunk.slot_names[n];
    if (vm.constant_names.count(name) && !followed_by_mark_of(chunk, vm.frames.back().ip, name))
        throw zvError(kErrRuntime, "Cannot assign to constant '" + name + "'", 0);
    Value v = vm_pop(vm);
    if (is_dotted(name)) {
        auto it = vm.global_slots.find(name);
        bool flat_holds_value = it != vm.global_slots.end() && vm.globals[it->second].type != ValueType::NONE;
        std::string_view last;
        if (!flat_holds_value) {
            if (ObjectObj* parent = dotted_parent(vm, name, last)) {
                note_reactive_change(vm, name, object_find(parent, last), v);
                object_set(parent, last, std::move(v));
                return;
            }
        }
    }
    Value& slot = vm.globals[cached_slot(vm, chunk, n)];
    note_reactive_change(vm, name, &slot, v);
    slot = std::move(v);
}

}  // namespace zvb
