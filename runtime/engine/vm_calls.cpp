// Calls: the slow paths of CALL, CALL_NATIVE and CALL_METHOD, the conversion of
// builtin failures at those call sites, and the calls through which builtins, hosts,
// finalisers and tasks call back into a machine (vm_call_by_name, vm_call_value).
//
// Calls from the run loop (direct, through function values, methods) push the
// callee's frame onto the running run. A call back from a builtin or a host runs the
// callee in a nested run on the same frames and stack. An ASYNC function that the
// program calls, by any of these roads or through a builtin, starts its task instead;
// only hosts, event handlers and finalisers, which call by name, run one here. Whatever way that run ends (a
// return, an error, STOP, END), the call leaves the machine as it found it: frames,
// stack top, run base, builtin call depth and open TRY records.
// So an error raised in a nested run reaches the enclosing run's catch path with the
// enclosing state intact, and a handler of the enclosing run takes it from there.
#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/convert.h"
#include "engine/fast_paths.h"
#include "engine/operators.h"
#include "engine/tasks.h"
#include "engine/vm.h"
#include "engine/vm_instructions.h"
#include "platform/native_stack.h"

namespace zvb {

namespace {

[[noreturn]] void throw_underflow(VM& vm) { throw zvError(kErrStackUnderflow, "Stack underflow", vm_current_line(vm)); }

[[noreturn]] void throw_undefined(const std::string& name, int32_t line) {
    throw zvError(kErrUndefinedFunction, "Undefined function: " + name, line);
}

void check_param_count(const FuncProto& fn, size_t argc, int32_t line) {
    if (static_cast<size_t>(fn.param_count) != argc)
        throw zvError(kErrWrongArgCount, "Function '" + fn.name + "' expects " + std::to_string(fn.param_count) +
                                             " args, got " + std::to_string(argc),
                      line);
}

// Moves the top `argc` values into `out` (the top value last, after anything `out`
// already holds).
void pop_args(VM& vm, size_t argc, std::vector<Value>& out) {
    if (argc > vm.stack_top) throw_underflow(vm);
    Value* first = vm.stack.data() + (vm.stack_top - argc);
    out.reserve(out.size() + argc);
    for (size_t i = 0; i < argc; ++i) out.push_back(std::move(first[i]));
    vm.stack_top -= argc;
}

// The message of error 99 of the builtin `name`: the name in front, once, also when
// the text that failed begins with it already.
std::string named_message(const std::string& name, std::string_view what) {
    if (what.size() > name.size() + 1 && what.compare(0, name.size(), name) == 0 &&
        what.compare(name.size(), 2, ": ") == 0)
        return std::string(what);
    return name + ": " + std::string(what);
}

// Turns the failure in flight of the builtin `name` into the error the program sees:
// a zvError passes unchanged, anything else becomes error 99 with the name in front.
[[noreturn]] void rethrow_builtin_failure(const std::string& name, int32_t line) {
    try {
        throw;
    } catch (const zvError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw zvError(kErrRuntime, name + ": out of memory", line);
    } catch (const std::exception& e) {
        throw zvError(kErrRuntime, named_message(name, e.what()), line);
    } catch (...) {
        throw zvError(kErrRuntime, name + ": internal error", line);
    }
}

// Calls a builtin with `leading` values (bound ones) and then the top `argc` values of
// the stack in the argument vector of the current call depth, and pushes its result;
// a failure goes through `on_failure`, which converts it or lets it pass.
template <class OnFailure>
void call_builtin_with_args(VM& vm, const BuiltinFn& fn, bool aware, const Value* leading, size_t leading_count,
                            size_t argc, OnFailure&& on_failure) {
    if (vm.arg_pool.size() <= vm.native_call_depth) vm.arg_pool.emplace_back();
    // Empty between calls, since every road out of here clears it: assign() of an empty
    // range cost some 40 instructions a builtin call.
    std::vector<Value>& args = vm.arg_pool[vm.native_call_depth];
    ++vm.native_call_depth;
    Value result;
    try {
        if (leading_count != 0) args.assign(leading, leading + leading_count);
        pop_args(vm, argc, args);
        result = vm_call_native(vm, fn, args, aware);
    } catch (...) {
        args.clear();
        --vm.native_call_depth;
        on_failure();
        throw;
    }
    args.clear();
    --vm.native_call_depth;
    vm_push(vm, std::move(result));
}

// Calls a builtin with the top `argc` values of the stack, as a call of its name does:
// a failure is converted under the name that `name_of()` gives.
template <class NameOf>
void call_builtin_from_stack(VM& vm, const BuiltinFn& fn, bool aware, size_t argc, NameOf&& name_of) {
    call_builtin_with_args(vm, fn, aware, nullptr, 0, argc,
                           [&] { rethrow_builtin_failure(name_of(), vm_current_line(vm)); });
}

// Calls the function `name` from the run loop with the top `argc` values of the
// stack as its last arguments and `leading` before them (bound values, the object of
// a method). A user function gets its frame in this run, as for a direct call, so
// calls through function values and methods nest no native stack; an ASYNC one starts
// its task and its id is pushed, as for a direct call; a builtin is called at once and
// its result pushed (its failure passes unconverted, as through vm_call_by_name).
// False, with nothing done, when there is no function of that name.
bool call_in_this_run_if_defined(VM& vm, std::string_view name, std::vector<Value> leading, size_t argc) {
    if (argc > vm.stack_top) throw_underflow(vm);
    if (const BuiltinFn* fn = table_find(vm.builtins, name)) {
        call_builtin_with_args(vm, *fn, table_name_is_aware(vm.builtins, name), leading.data(), leading.size(), argc,
                               [] {});
        return true;
    }
    auto it = vm.function_index.find(std::string(name));
    if (it == vm.function_index.end()) return false;
    FuncProto& fn = *vm.functions[it->second];
    const size_t total = leading.size() + argc;
    check_param_count(fn, total, 0);
    if (fn.is_async) {
        pop_args(vm, argc, leading);
        vm_push(vm, value_from_int64(vm_start_async(vm, fn.name, std::move(leading))));
        return true;
    }
    if (!leading.empty()) {
        // Open a gap below the arguments for the leading values.
        vm_reserve_stack(vm, vm.stack_top + leading.size() + 1);
        Value* first = vm.stack.data() + (vm.stack_top - argc);
        std::move_backward(first, first + argc, first + total);
        std::move(leading.begin(), leading.end(), first);
        vm.stack_top += leading.size();
    }
    vm_push_frame(vm, fn.chunk, total);
    return true;
}

void call_in_this_run(VM& vm, std::string_view name, std::vector<Value> leading, size_t argc) {
    if (!call_in_this_run_if_defined(vm, name, std::move(leading), argc)) throw_undefined(std::string(name), 0);
}

// Writes a call site's cache entry: the user function of `index`, reached by the way
// `flags` names, valid in the current generation. An ASYNC function is never cached:
// every cached road pushes the callee's frame, and its call starts a task instead.
bool remember_callee(VM& vm, InlineCacheEntry& cache, size_t index, uint32_t flags, uint32_t head = 0,
                     uint32_t global_head = 0) {
    if (vm.functions[index]->is_async) return false;
    cache.stamp = vm.generation;
    cache.index = static_cast<uint32_t>(index);
    cache.function = vm.functions[index].get();
    cache.flags = flags;
    cache.head = head;
    cache.global_head = global_head;
    return true;
}

// The user function `name` called from the run loop with the top `argc` values of the
// stack: its frame pushed, or, declared ASYNC, its task started and the task's id
// pushed. With `cache`, the call site remembers a function whose frame it pushed.
// False when there is no user function of that name.
bool call_user_function(VM& vm, const std::string& name, size_t argc, InlineCacheEntry* cache) {
    auto it = vm.function_index.find(name);
    if (it == vm.function_index.end()) return false;
    const size_t index = it->second;
    FuncProto& fn = *vm.functions[index];
    check_param_count(fn, argc, vm_current_line(vm));
    if (fn.is_async) {
        std::vector<Value> args;
        pop_args(vm, argc, args);
        vm_push(vm, value_from_int64(vm_start_async(vm, name, std::move(args))));
        return true;
    }
    vm_push_frame(vm, fn.chunk, argc);
    if (cache) remember_callee(vm, *cache, index, 0);  // only once the callee is known to be runnable
    return true;
}

// The name a function value calls: the value itself when it is a STRING, the first
// element of an ARRAY [name, bound values...]; null for anything else.
const Value* function_value_name(const Value& fn) {
    if (fn.type == ValueType::STRING) return &fn;
    const auto& items = value_as_array(fn)->items;
    if (fn.type == ValueType::ARRAY && !items.empty() && items[0].type == ValueType::STRING) return &items[0];
    return nullptr;
}

// A call of the function value `fn` from the run loop, `name` being its
// function_value_name; false, with nothing done, when no function has that name.
bool call_named_value_if_defined(VM& vm, const Value& fn, const Value& name, size_t argc) {
    const auto& items = value_as_array(fn)->items;
    std::vector<Value> bound = &name == &fn ? std::vector<Value>() : std::vector<Value>(items.begin() + 1, items.end());
    return call_in_this_run_if_defined(vm, value_text(name), std::move(bound), argc);
}

// A call of a function value from the run loop; false when the value is none.
bool call_value_in_this_run(VM& vm, const Value& fn, size_t argc) {
    const Value* name = function_value_name(fn);
    if (!name) return false;
    if (!call_named_value_if_defined(vm, fn, *name, argc)) throw_undefined(std::string(value_text(*name)), 0);
    return true;
}

// After a call through the function value `fn` (a copy that outlives the call):
// when it pushed the frame of the user function the value names, the call site
// remembers that function under `flags` (and `global_head`). False when it did not.
bool remember_value_callee(VM& vm, InlineCacheEntry* cache, const Value& fn, uint32_t flags,
                           uint32_t global_head = 0) {
    const Value* name = function_value_name(fn);
    if (!cache || !name) return false;
    auto it = vm.function_index.find(std::string(value_text(*name)));
    if (it == vm.function_index.end()) return false;
    if (vm.frames.empty() || vm.frames.back().chunk != &vm.functions[it->second]->chunk) return false;
    return remember_callee(vm, *cache, it->second, flags, 0, global_head);
}

// After a call through the global of slot `global_head` - 1 holding the function
// value `fn` (a copy that outlives the call), begun in `generation`: the call site
// remembers the user function whose frame it pushed, else (a builtin, an ASYNC
// function) the global, unless the call defined functions (a builtin running
// EXECUTE), which might have given the call's own name to one.
void remember_global_callee(VM& vm, InlineCacheEntry* cache, const Value& fn, uint32_t global_head,
                            uint64_t generation) {
    if (!cache) return;
    const uint32_t flags = fn.type == ValueType::STRING ? kCallCacheGlobalValue : kCallCacheGlobalBoundValue;
    if (remember_value_callee(vm, cache, fn, flags, global_head) || vm.generation != generation) return;
    // A builtin bound under its own name (not a copy bound to another, as CDATE is) is
    // known by its index: the name it keeps then tells whether a value names it.
    const std::string_view name = value_text(*function_value_name(fn));
    const int32_t index = native_index_by_name(name);
    const BuiltinFn* builtin = index < 0 ? nullptr : table_at(vm.builtins, static_cast<size_t>(index));
    // The run loop reads every valid entry's function before its flags: this one takes
    // no count of arguments, so none of its cached calls applies.
    static FuncProto& no_user_function = *[] {
        auto* f = new FuncProto();  // never destroyed: entries of detached tasks' machines point at it
        f->param_count = -1;
        return f;
    }();
    *cache = InlineCacheEntry();
    cache->stamp = vm.generation;
    cache->flags = builtin && builtin->name == name ? kCallCacheGlobalBuiltin : kCallCacheGlobalVariable;
    cache->index = builtin ? static_cast<uint32_t>(index) : 0;
    cache->function = &no_user_function;
    cache->global_head = global_head;
}

// A CALL through its kCallCacheGlobalBuiltin entry: the builtin called with the bound
// values and the arguments, its failure passing as through any function value. False,
// with nothing done, when the global now holds something else.
bool call_cached_global_builtin(VM& vm, const InlineCacheEntry& cache, size_t argc) {
    const Value held = vm.globals[cache.global_head - 1];  // a copy: the builtin may assign the global
    const Value* name = function_value_name(held);
    const BuiltinFn* fn = table_at(vm.builtins, cache.index);
    if (!name || !fn || value_text(*name) != fn->name) return false;
    const Value* bound = nullptr;
    size_t bound_count = 0;
    if (name != &held) {
        const std::vector<Value>& items = value_as_array(held)->items;
        bound = items.data() + 1;
        bound_count = items.size() - 1;
    }
    call_builtin_with_args(vm, *fn, table_index_is_aware(vm.builtins, static_cast<int32_t>(cache.index)), bound,
                           bound_count, argc, [] {});
    return true;
}

// CALL through the global of slot `global_head` - 1 holding a function value; false
// when it holds none (the arguments stay). With `cache`, the call site remembers it.
bool call_through_global(VM& vm, uint32_t global_head, size_t argc, InlineCacheEntry* cache) {
    const Value held = vm.globals[global_head - 1];  // a copy: the call may assign the global
    const uint64_t generation = vm.generation;
    if (!call_value_in_this_run(vm, held, argc)) return false;
    remember_global_callee(vm, cache, held, global_head, generation);
    return true;
}

// CALL through a variable holding a function value: the global of that exact name
// (whatever it holds), else the running function's slot of that name. False when
// there is no such variable or it holds no function value (the arguments stay). With
// `cache`, a call through a global is remembered.
bool call_through_variable(VM& vm, const std::string& name, size_t argc, InlineCacheEntry* cache) {
    auto g = vm.global_slots.find(name);
    if (g != vm.global_slots.end()) return call_through_global(vm, static_cast<uint32_t>(g->second) + 1, argc, cache);
    if (!vm_in_function(vm)) return false;
    const CallFrame& f = vm.frames.back();
    const auto& names = f.chunk->slot_names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) {
            const Value ref = vm.stack[f.base + i];
            return call_value_in_this_run(vm, ref, argc);
        }
    return false;
}

// The instance that a CALL of the dotted name H.R calls a method on: H (see
// vm_dotted_head), or what the path before R's last "." reaches from it (the walk
// stops at the first missing member); `method` receives the last segment and `type`
// the instance's type name. Null when the object reached is no instance of a type.
const Value* dotted_method_target(VM& vm, std::string_view name, std::string_view& method, std::string_view& type) {
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return nullptr;
    const Value* obj = vm_dotted_head(vm, name.substr(0, dot));
    if (!obj) return nullptr;
    std::string_view rest = name.substr(dot + 1);
    method = rest;
    const size_t last = rest.rfind('.');
    if (last != std::string_view::npos) {
        method = rest.substr(last + 1);
        std::string_view path = rest.substr(0, last);
        while (obj->type == ValueType::OBJECT) {
            const size_t end = path.find('.');
            const Value* member = object_find(value_as_object(*obj), path.substr(0, end));
            if (!member) break;
            obj = member;
            if (end == std::string_view::npos) break;
            path = path.substr(end + 1);
        }
    }
    if (obj->type != ValueType::OBJECT) return nullptr;
    const Value* mark = instance_type(value_as_object(*obj));
    if (!mark || mark->type != ValueType::STRING) return nullptr;
    type = value_text(*mark);
    return obj;
}

// Pushes the frame of the method `fn` for the instance `object` standing below the
// top `argc` values of the stack (CALL_METHOD) or inserted below them (CALL).
void push_method_frame(VM& vm, FuncProto& fn, const Value* insert_object, size_t argc) {
    if (argc > vm.stack_top) throw_underflow(vm);
    const size_t total = argc + (insert_object ? 1 : 0);
    check_param_count(fn, total, 0);
    if (insert_object) {
        Value object = *insert_object;  // a copy first: it may live in the stack
        vm_reserve_stack(vm, vm.stack_top + 2);
        Value* first = vm.stack.data() + (vm.stack_top - argc);
        std::move_backward(first, first + argc, first + argc + 1);
        *first = std::move(object);
        ++vm.stack_top;
    }
    vm_push_frame(vm, fn.chunk, total);
}

// For the call cache of H.M (one dot): where the run loop finds the instance H.
// In a function, `local` gets 1 + the first local slot named H, when the instance
// `obj` is that slot's value (vm_dotted_head then finds the instance there whenever the
// slot holds an object). In the main program, whose variables are globals,
// vm_dotted_head finds H among the globals alone: `global` gets 1 + the global slot of
// H when `obj` is its value. Both stay 0 otherwise.
void method_head_slot(VM& vm, const Chunk& chunk, std::string_view name, const Value* obj, uint32_t& local,
                      uint32_t& global) {
    local = global = 0;
    const size_t dot = name.find('.');
    if (vm.frames.empty() || vm.frames.back().chunk != &chunk || name.find('.', dot + 1) != std::string_view::npos)
        return;
    const std::string_view head = name.substr(0, dot);
    if (!vm_in_function(vm)) {
        auto it = vm.global_slots.find(std::string(head));
        if (it != vm.global_slots.end() && obj == &vm.globals[it->second]) global = static_cast<uint32_t>(it->second) + 1;
        return;
    }
    for (size_t i = 0; i < chunk.slot_names.size(); ++i)
        if (istr_equal(chunk.slot_names[i], head)) {
            if (obj == &vm.stack[vm.frames.back().base + i]) local = static_cast<uint32_t>(i + 1);
            return;
        }
}

// CALL of a dotted name H.R as a method (see dotted_method_target). False when the
// object reached is no instance of a type.
bool call_dotted_method(VM& vm, Chunk& chunk, uint16_t k, const std::string& name, size_t argc) {
    std::string_view method, type;
    const Value* obj = dotted_method_target(vm, name, method, type);
    if (!obj) return false;
    std::string callee;
    callee.reserve(type.size() + 1 + method.size());
    callee.append(type).append(1, '.').append(method);
    auto it = vm.function_index.find(callee);
    // A variable of the call's own name is looked at before the method on every call:
    // where one exists the site is never cached (a global created later changes the
    // count of globals that the entry holds).
    bool cacheable = fast_paths_enabled() && it != vm.function_index.end() && !table_find(vm.builtins, callee) &&
                     !vm.global_slots.count(name);
    if (cacheable && vm_in_function(vm))
        for (const std::string& slot : chunk.slot_names) cacheable = cacheable && slot != name;
    uint32_t head = 0, global_head = 0;
    if (cacheable) method_head_slot(vm, chunk, name, obj, head, global_head);
    // Read before the call, which may change what `type` is a view of.
    const uint32_t type_len =
        cacheable && is_method_name(vm.functions[it->second]->name, type, method) ? static_cast<uint32_t>(type.size()) : 0;
    call_in_this_run(vm, callee, std::vector<Value>{*obj}, argc);
    if (cacheable) {
        InlineCacheEntry& cache = chunk.call_cache[k];
        remember_callee(vm, cache, it->second, method_cache_flags(vm), head, global_head);
        cache.type_len = type_len;
    }
    return true;
}

// A CALL of a dotted name through its method cache entry; false when the entry does
// not apply (nothing has been done then).
bool call_cached_dotted_method(VM& vm, const InlineCacheEntry& cache, std::string_view name, size_t argc) {
    if (cache.flags != method_cache_flags(vm)) return false;
    std::string_view method, type;
    const Value* obj = dotted_method_target(vm, name, method, type);
    if (!obj) return false;
    FuncProto& fn = *vm.functions[cache.index];
    if (!is_method_name(fn.name, type, method)) return false;
    push_method_frame(vm, fn, obj, argc);
    return true;
}

// What a call back must put back when its run has ended, however it ended.
struct CallMark {
    size_t frames;
    size_t stack_top;
    size_t run_base;
    size_t native_depth;
    size_t try_count;
};

CallMark mark_of(const VM& vm) {
    return CallMark{vm.frames.size(), vm.stack_top, vm.run_base_frame, vm.native_call_depth, vm.try_stack.size()};
}

void unwind_to(VM& vm, const CallMark& m) {
    if (vm.frames.size() > m.frames) vm.frames.resize(m.frames);
    if (vm.try_stack.size() > m.try_count) vm.try_stack.resize(m.try_count);
    // Entries above the top hold no heap values.
    for (size_t i = m.stack_top; i < vm.stack_top; ++i) vm.stack[i] = Value();
    vm.stack_top = m.stack_top;
    vm.run_base_frame = m.run_base;
    vm.native_call_depth = m.native_depth;
}

// Runs a user function in a nested run: its arguments are pushed, its frame is the
// run's base, and its result is what its return left on the stack.
Value run_user_function(VM& vm, const std::shared_ptr<FuncProto>& fn, const std::vector<Value>& args) {
    const bool outermost = vm.frames.empty();
    const CallMark mark = mark_of(vm);
    if (outermost) {
        // Each outermost run starts afresh, whatever an earlier END or STOP left.
        vm.abort_requested = false;
        vm.stopped = false;
        vm.external_stop.store(false);
    }
    Value result;
    try {
        vm_reserve_stack(vm, mark.stack_top + args.size() + 1);
        for (const Value& a : args) vm.stack[vm.stack_top++] = a;
        vm_push_frame(vm, fn->chunk, args.size());
        vm.run_base_frame = mark.frames;
        vm_run(vm);
        // A run that ended by STOP, END or the external stop left the callee's frames
        // pushed: the call has no result.
        if (vm.frames.size() == mark.frames && vm.stack_top > mark.stack_top)
            result = std::move(vm.stack[vm.stack_top - 1]);
    } catch (...) {
        unwind_to(vm, mark);
        vm_settle(vm);
        throw;
    }
    unwind_to(vm, mark);
    vm_settle(vm);
    return result;
}

}  // namespace

void op_call(VM& vm, Chunk& chunk, uint16_t k, uint8_t argc) {
    InlineCacheEntry& cache = chunk.call_cache[k];
    const bool caching = fast_paths_enabled();
    if (caching && cache.stamp == vm.generation && cache.flags == 0) {
        FuncProto& fn = *vm.functions[cache.index];
        check_param_count(fn, argc, vm_current_line(vm));
        vm_push_frame(vm, fn.chunk, argc);
        return;
    }
    // No builtin or user function of the call's name has come since the entry was
    // written: the global it names comes first again.
    if (caching && cache.stamp == vm.generation &&
        (cache.flags == kCallCacheGlobalBuiltin || cache.flags == kCallCacheGlobalVariable)) {
        if (cache.flags == kCallCacheGlobalBuiltin && call_cached_global_builtin(vm, cache, argc)) return;
        if (call_through_global(vm, cache.global_head, argc, &cache)) return;
    }
    if (caching && cache.stamp == vm.generation &&
        call_cached_dotted_method(vm, cache, value_text(chunk.constants[k]), argc))
        return;
    const std::string name(value_text(chunk.constants[k]));
    if (const BuiltinFn* fn = table_find(vm.builtins, name)) {
        call_builtin_from_stack(vm, *fn, table_name_is_aware(vm.builtins, name), argc, [&] { return name; });
        return;
    }
    if (call_user_function(vm, name, argc, caching ? &cache : nullptr) ||
        call_through_variable(vm, name, argc, caching ? &cache : nullptr) || call_dotted_method(vm, chunk, k, name, argc))
        return;
    throw_undefined(name, vm_current_line(vm));
}

void op_call_value(VM& vm, Chunk& chunk, uint16_t k, uint8_t argc) {
    if (static_cast<size_t>(argc) + 1 > vm.stack_top) throw_underflow(vm);
    Value* below = vm.stack.data() + (vm.stack_top - argc - 1);
    Value fn = std::move(*below);
    std::move(below + 1, below + 1 + argc, below);
    --vm.stack_top;

    const std::string name(value_text(chunk.constants[k]));
    if (const BuiltinFn* builtin = table_find(vm.builtins, name)) {
        call_builtin_from_stack(vm, *builtin, table_name_is_aware(vm.builtins, name), argc, [&] { return name; });
        return;
    }
    // A value that names no function (no function value, or a text or an array of texts
    // held for what they say) leaves the call to the user function of the call's name;
    // without one, the call fails naming what the value named, else the call's name.
    const Value* target = function_value_name(fn);
    if (!target || !call_named_value_if_defined(vm, fn, *target, argc)) {
        if (call_user_function(vm, name, argc, nullptr)) return;
        throw_undefined(target ? std::string(value_text(*target)) : name, vm_current_line(vm));
    }
    // Cached once the frame is pushed, for a user function only: a builtin takes this
    // path every time.
    if (fast_paths_enabled())
        remember_value_callee(vm, &chunk.call_cache[k], fn,
                              fn.type == ValueType::STRING ? kCallCacheValue : kCallCacheBoundValue);
}

void op_call_native(VM& vm, uint16_t index, uint8_t argc) {
    const BuiltinFn* fn = table_at(vm.builtins, index);
    if (!fn)
        throw zvError(kErrUndefinedFunction, "native '" + native_name_by_index(index) + "' not available in this VM",
                      vm_current_line(vm));
    const bool aware = table_index_is_aware(vm.builtins, index);
    call_builtin_from_stack(vm, *fn, aware, argc, [index] { return native_name_by_index(index); });
}

void op_call_method(VM& vm, Chunk& chunk, uint16_t k, uint8_t argc) {
    const std::string_view method = value_text(chunk.constants[k]);
    if (static_cast<size_t>(argc) + 1 > vm.stack_top) throw_underflow(vm);
    // The object stands below the arguments: as the first argument of T.METHOD it
    // stays; before a function value stored under the method's name it goes.
    Value& object = vm.stack[vm.stack_top - argc - 1];
    if (object.type == ValueType::OBJECT) {
        const ObjectObj* obj = value_as_object(object);
        const Value* type = instance_type(obj);
        if (type && type->type == ValueType::STRING) {
            InlineCacheEntry& cache = chunk.call_cache[k];
            const bool caching = fast_paths_enabled();
            if (caching && cache.stamp == vm.generation && cache.flags == kCallCacheMethod) {
                FuncProto& fn = *vm.functions[cache.index];
                if (is_method_name(fn.name, value_text(*type), method)) {
                    push_method_frame(vm, fn, nullptr, static_cast<size_t>(argc) + 1);
                    return;
                }
            }
            std::string callee(value_text(*type));
            callee.append(1, '.').append(method);
            auto it = vm.function_index.find(callee);
            const bool cacheable = caching && it != vm.function_index.end() && !table_find(vm.builtins, callee);
            call_in_this_run(vm, callee, {}, static_cast<size_t>(argc) + 1);
            if (cacheable) remember_callee(vm, cache, it->second, kCallCacheMethod);
            return;
        }
        if (const Value* member = object_find(obj, method)) {
            Value fn = *member;
            Value* first = &object;
            Value gone = std::move(*first);
            std::move(first + 1, first + 1 + argc, first);
            --vm.stack_top;
            if (!call_value_in_this_run(vm, fn, argc)) throw std::runtime_error("Invalid function reference");
            return;
        }
    }
    throw std::runtime_error("Cannot call method '" + std::string(method) + "' on value");
}

void vm_check_native_stack() {
    if (native_stack_left() < kNativeStackReserve)
        throw zvError(kErrCallStackOverflow, "Call stack overflow (max 512 frames)", 0);
}

namespace {

// How a call back treats an ASYNC function: hosts, event handlers, finalisers and
// the task's own thread run it in this machine; what the program calls through a
// function value or a builtin starts its task, as the program's direct call does.
enum class AsyncCall { RUN_HERE, START_TASK };

// vm_call_by_name, with the treatment of an ASYNC function chosen.
Value call_by_name(VM& vm, std::string_view name, const std::vector<Value>& args, AsyncCall async) {
    // A call made from inside a run of a machine whose program has ended or stopped
    // does nothing; an outermost call starts afresh.
    if (!vm.frames.empty() && (vm.abort_requested || vm.stopped)) return Value();
    // Calls back nest on the native stack (a builtin calling a function that calls a
    // builtin...); they end in error 40 before it runs out.
    vm_check_native_stack();
    if (const BuiltinFn* fn = table_find(vm.builtins, name))
        return vm_call_native(vm, *fn, args, table_name_is_aware(vm.builtins, name));
    auto it = vm.function_index.find(std::string(name));
    if (it == vm.function_index.end()) throw_undefined(std::string(name), 0);
    // A shared reference keeps the code alive even if the function is redefined
    // while it runs.
    std::shared_ptr<FuncProto> fn = vm.functions[it->second];
    check_param_count(*fn, args.size(), 0);
    if (fn->is_async && async == AsyncCall::START_TASK) return value_from_int64(vm_start_async(vm, fn->name, args));
    return run_user_function(vm, fn, args);
}

}  // namespace

Value vm_call_by_name(VM& vm, std::string_view name, const std::vector<Value>& args) {
    return call_by_name(vm, name, args, AsyncCall::RUN_HERE);
}

bool is_function_value(const Value& fn) { return function_value_name(fn) != nullptr; }

Value vm_call_value(VM& vm, const Value& fn, const std::vector<Value>& args) {
    const Value* name = function_value_name(fn);
    if (!name) throw std::runtime_error("Invalid function reference");
    if (name == &fn) return call_by_name(vm, value_text(fn), args, AsyncCall::START_TASK);
    // Copied before the call: the callee may change the array.
    const Value name_kept = *name;
    const auto& items = value_as_array(fn)->items;
    std::vector<Value> all(items.begin() + 1, items.end());
    all.insert(all.end(), args.begin(), args.end());
    return call_by_name(vm, value_text(name_kept), all, AsyncCall::START_TASK);
}

Value vm_apply_named_op(VM& vm, std::string_view name, const Value& a, const Value& b) {
    return apply_named_op(name, a, b, [&vm](std::string_view fn, const Value& x, const Value& y) {
        return call_by_name(vm, fn, {x, y}, AsyncCall::START_TASK);
    });
}

}  // namespace zvb
