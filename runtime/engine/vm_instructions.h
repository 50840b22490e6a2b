// Instruction bodies that the run loop calls out of line: the slow paths of global
// loads and stores and of calls, INPUT, and the container, indexing and iteration
// instructions.
//
// Contract: the caller has written its state back (the innermost frame's index lies
// past the instruction, `stack_top` is current); the bodies pop their operands and
// push their results through the machine, so they may grow the stack.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/vm.h"

namespace zvb {

// LOAD_GLOBAL n when the cached slot is unknown or holds NONE: resolve the slot,
// then dotted names through their head object, then a builtin of that name called
// without arguments (it may run code on the machine), else NONE.
Value load_global_slow(VM& vm, Chunk& chunk, uint16_t n);
// STORE_GLOBAL n when no plain cached slot applies: constants, dotted names, new
// names.
void store_global_slow(VM& vm, Chunk& chunk, uint16_t n);

// The head object of a dotted name H.REST: a local of the running function named H
// (letter case ignored) holding an OBJECT, else the global H holding an OBJECT; null
// when there is none.
Value* vm_dotted_head(VM& vm, std::string_view head);

// CALL k, argc off its cached path: builtins, user functions (pushing the callee's
// frame, or starting an ASYNC task), function references held in variables, methods
// by dotted name. A frame it pushes is run by the loop; everything else has pushed
// its result when it returns.
void op_call(VM& vm, Chunk& chunk, uint16_t k, uint8_t argc);
// CALL_VALUE k, argc off its cached path, with the function value below the
// arguments: a builtin named constants[k] keeps its place, then the value is called
// (a user function's frame pushed for the loop), and a value that names no function
// leaves the call to the user function named constants[k].
void op_call_value(VM& vm, Chunk& chunk, uint16_t k, uint8_t argc);
// Call-site cache of CALL_VALUE: the user function that a value naming it (a STRING,
// without bound arguments) reached there, marked by this flag. A later call takes it
// when the value then held names that same function.
constexpr uint32_t kCallCacheValue = 2;
// Call-site cache of CALL through a global variable holding a function's name (G = F@
// ... G(X)): the user function reached, marked by this flag, and in `global_head` 1 +
// the global's slot. A later call takes it when that global then names the same
// function (a user function or builtin of the call's own name would have come first,
// and defining either starts a new generation).
constexpr uint32_t kCallCacheGlobalValue = 3;
// Call-site cache of CALL_VALUE for a value [name, bound values...] (a LAMBDA with
// captures, a partial application): the user function reached, marked by this flag. A
// later call takes it when the value then held names that same function.
constexpr uint32_t kCallCacheBoundValue = 4;
// Call-site cache of CALL through a global variable holding [name, bound values...]
// (G = LAMBDA USE (K) ... : G(X)): as kCallCacheGlobalValue, for such a value.
constexpr uint32_t kCallCacheGlobalBoundValue = 5;
// Call-site cache of CALL through a global variable holding a function value that
// reaches no user function's frame (an ASYNC function's name, a builtin's): `global_head`
// is 1 + the global's slot, which a later call reads its value from without looking
// up the call's own name; for a builtin's name or [name, bound values...], `index` is
// the builtin's native index, called at once when the value then held names it. The
// entry's function takes no count of arguments, so no cached call of a user function
// applies.
constexpr uint32_t kCallCacheGlobalVariable = 6;
constexpr uint32_t kCallCacheGlobalBuiltin = 7;

// The items [name, bound values...] of the function value `fn` when it names the user
// function `callee` and its bound values and `argc` more arguments fill the callee's
// parameters; null otherwise.
ZVB_ALWAYS_INLINE const std::vector<Value>* bound_call_items(const Value& fn, const FuncProto& callee, size_t argc) {
    if (fn.type != ValueType::ARRAY || !fn.heap) return nullptr;
    const std::vector<Value>& items = value_as_array(fn)->items;
    if (items.empty() || items[0].type != ValueType::STRING ||
        static_cast<size_t>(callee.param_count) != items.size() - 1 + argc ||
        !text_equal(value_text(items[0]), callee.name))
        return nullptr;
    return &items;
}
// Call-site cache of method calls (CALL of a dotted name, CALL_METHOD): the entry
// holds the index of the user function T.M last called there, marked by this flag
// and, for CALL, by the number of globals at that time. A later call through the
// entry first checks that the instance's type still names that function; a new
// global (which might be a variable of the call's own name) or a new generation sends
// the call through the whole resolution again.
constexpr uint32_t kCallCacheMethod = 1;
constexpr uint32_t kCallCacheGlobalsShift = 8;

inline uint32_t method_cache_flags(const VM& vm) {
    return kCallCacheMethod | static_cast<uint32_t>(vm.globals.size() << kCallCacheGlobalsShift);
}

// Whether `name` is TYPE + "." + METHOD, compared in place.
inline bool is_method_name(std::string_view name, std::string_view type, std::string_view method) {
    return name.size() == type.size() + 1 + method.size() && name.compare(0, type.size(), type) == 0 &&
           name[type.size()] == '.' && name.compare(type.size() + 1, method.size(), method) == 0;
}

// The "__TYPE__" member of an instance: its first entry, where its constructor puts
// it, else the first entry of that key wherever it is; null when it has none.
ZVB_ALWAYS_INLINE const Value* instance_type(const ObjectObj* obj) {
    constexpr std::string_view mark = "__TYPE__";
    if (!obj->entries.empty()) {
        const std::string& key = obj->entries.front().key;
        if (key.size() == mark.size() && std::memcmp(key.data(), mark.data(), mark.size()) == 0)
            return &obj->entries.front().value;
    }
    return object_find(obj, mark);
}

// Whether the method `fn`, cached for a dotted call whose method name it carries
// (InlineCacheEntry::type_len), belongs to the type named `type`.
ZVB_ALWAYS_INLINE bool is_cached_method_type(const InlineCacheEntry& e, const FuncProto& fn, std::string_view type) {
    return e.type_len != 0 && text_equal(type, std::string_view(fn.name.data(), e.type_len));
}

// CALL_NATIVE i, argc: the builtin of native index i, with its failure converted.
void op_call_native(VM& vm, uint16_t index, uint8_t argc);
// CALL_METHOD k, argc: the method named by constant k of the object below the
// arguments.
void op_call_method(VM& vm, Chunk& chunk, uint16_t k, uint8_t argc);

// INPUT u: reads a line and stores its value into local slot u (inside a function)
// or the global named slot_names[u] (main program).
void op_input(VM& vm, uint16_t u);
// The value a line of INPUT stands for: INT64, FLOAT64 or the line as a STRING.
Value input_line_value(std::string_view line);

void op_make_array(VM& vm, uint16_t n);
void op_make_object(VM& vm, uint16_t n);
void op_index(VM& vm);
void op_index_store(VM& vm);
void op_get_field(VM& vm, const Value& name);
void op_set_field(VM& vm, const Value& name);
void op_in(VM& vm);
void op_multi_index_store(VM& vm, uint8_t n);
// FOREACH_NEXT: true when the loop is exhausted (both operands popped, nothing pushed).
bool op_foreach_next(VM& vm);

// Stores v at container[i1][i2]..[in] (MULTI_INDEX_STORE without index arrays).
void multi_index_store(Value& container, const std::vector<Value>& indices, const Value& v);

}  // namespace zvb
