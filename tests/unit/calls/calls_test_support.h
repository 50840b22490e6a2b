// User functions, types, host builtins and call instructions for hand-assembled
// programs, and the run state that calls must leave behind.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/builtin_registration.h"
#include "engine/vm_instructions.h"
#include "unit/vm/vm_test_support.h"

namespace zvb::test {

// A user function: its parameters are its first local slots; `body` writes its code,
// which must end in a return.
inline FuncProto function(const std::string& name, const std::vector<std::string>& params,
                          const std::function<void(Program&)>& body, bool is_async = false) {
    Program p;
    for (const auto& n : params) p.local(n.c_str());
    body(p);
    p.a.finish();
    FuncProto f;
    f.name = name;
    f.param_count = static_cast<int32_t>(params.size());
    f.param_names = params;
    f.chunk = p.chunk;
    f.is_async = is_async;
    return f;
}

// T.__NEW__ of a user type: {"__TYPE__": T, each field: NONE}.
inline FuncProto constructor(const std::string& type, const std::vector<std::string>& fields = {}) {
    return function(type + ".__NEW__", {}, [&](Program& p) {
        p.push(S("__TYPE__")).push(value_from_string(type));
        for (const auto& f : fields) p.push(value_from_string(f)).push(Value());
        p.op(Op::MAKE_OBJECT, static_cast<uint32_t>(fields.size() + 1)).op(Op::RETURN);
    });
}

inline void install(Machine& m, std::vector<FuncProto> fns) { vm_install_functions(m.vm, std::move(fns)); }

// Registers a builtin with a host body in the machine.
inline void host_builtin(VM& vm, const std::string& name, HostNativeFn fn) {
    define_native(vm, name, builtin_from_host(name, std::move(fn)));
}

// ---- Instructions by name.

inline Program& call(Program& p, const char* name, uint32_t argc) {
    return p.op(Op::CALL, p.a.constant(value_from_string(name)), argc);
}
inline Program& native(Program& p, const char* name, uint32_t argc) {
    return p.op(Op::CALL_NATIVE, static_cast<uint32_t>(native_index_by_name(name)), argc);
}
inline Program& method(Program& p, const char* name, uint32_t argc) {
    return p.op(Op::CALL_METHOD, p.a.constant(value_from_string(name)), argc);
}
inline Program& get_field(Program& p, const char* name) {
    return p.op(Op::GET_FIELD, p.a.constant(value_from_string(name)));
}
inline Program& set_field(Program& p, const char* name) {
    return p.op(Op::SET_FIELD, p.a.constant(value_from_string(name)));
}
inline Program& load_local(Program& p, const char* name) { return p.op(Op::LOAD_LOCAL, p.a.name(name)); }
inline Program& store_local(Program& p, const char* name) { return p.op(Op::STORE_LOCAL, p.a.name(name)); }

// ---- What runs and calls leave behind.

struct RunState {
    size_t frames, stack_top, run_base, native_depth, tries;
    bool operator==(const RunState& o) const {
        return frames == o.frames && stack_top == o.stack_top && run_base == o.run_base &&
               native_depth == o.native_depth && tries == o.tries;
    }
};
inline RunState run_state(const VM& vm) {
    return RunState{vm.frames.size(), vm.stack_top, vm.run_base_frame, vm.native_call_depth, vm.try_stack.size()};
}
inline std::ostream& operator<<(std::ostream& os, const RunState& s) {
    return os << "{frames " << s.frames << ", top " << s.stack_top << ", base " << s.run_base << ", depth "
              << s.native_depth << ", tries " << s.tries << "}";
}

inline bool operator==(const Failure& a, const Failure& b) {
    return a.code == b.code && a.message == b.message && a.line == b.line;
}
inline std::ostream& operator<<(std::ostream& os, const Failure& f) {
    return os << "#" << f.code << " " << f.message << " at line " << f.line;
}

// Entries at and above the stack top hold no heap values (so pushes never release).
inline bool clean_above_top(const VM& vm) {
    for (size_t i = vm.stack_top; i < vm.stack.size() && i < vm.stack_top + 4096; ++i)
        if (is_heap_type(vm.stack[i].type)) return false;
    return true;
}

inline Value global(const VM& vm, const char* name) {
    auto it = vm.global_slots.find(name);
    return it == vm.global_slots.end() ? Value() : vm.globals[it->second];
}

// Runs R = NAME(args...) as a compiled call (CALL_NATIVE) in the machine: show(R), or
// "#code message" of the error the program sees.
inline std::string outcome(Machine& m, const char* name, const std::vector<Value>& args) {
    Program p;
    for (const Value& a : args) p.push(a);
    native(p, name, static_cast<uint32_t>(args.size())).store("R").end();
    try {
        run(m, p);
    } catch (const zvError& e) {
        return "#" + std::to_string(e.code) + " " + e.what();
    }
    return show(global(m.vm, "R"));
}

}  // namespace zvb::test
