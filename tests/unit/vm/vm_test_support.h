// Machines with captured output and hand-assembled programs for the VM tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assembler.h"
#include "engine/vm.h"
#include "unit/engine/test_values.h"

namespace zvb::test {

// A machine whose output goes to `out`.
struct Machine {
    VM vm;
    std::string out;
    Machine() {
        vm.output_sink = [this](std::string_view text) { out.append(text); };
    }
};

// A chunk and an assembler writing it.
struct Program {
    Chunk chunk;
    Assembler a{chunk};

    Program() = default;
    Program(const Program&) = delete;  // the assembler refers to this chunk
    Program& operator=(const Program&) = delete;

    // Instruction shorthands; operands that name things take them by value or text.
    Program& op(Op o) { return a.op(o), *this; }
    Program& op(Op o, uint32_t x) { return a.op(o, x), *this; }
    Program& op(Op o, uint32_t x, uint32_t y) { return a.op(o, x, y), *this; }
    Program& push(Value v) { return a.push(std::move(v)), *this; }
    Program& load(const char* global) { return op(Op::LOAD_GLOBAL, a.name(global)); }
    Program& store(const char* global) { return op(Op::STORE_GLOBAL, a.name(global)); }
    Program& local(const char* name) { return a.name(name), *this; }  // declares a local slot
    Program& line(int32_t n) { return a.line(n), *this; }
    Program& print() { return op(Op::PRINT); }
    Program& println() { return op(Op::PRINT).op(Op::PRINT_NEWLINE); }
    Program& end() {
        op(Op::END);
        a.finish();
        return *this;
    }
};

struct Failure {
    int32_t code = 0;
    std::string message;
    int32_t line = 0;
};

// Runs the program as a main program; its output is appended to m.out.
inline void run(Machine& m, Program& p) { vm_execute(m.vm, p.chunk); }

inline std::string output_of(Program& p) {
    Machine m;
    run(m, p);
    return m.out;
}

// Runs the program, which must fail with a zvError; returns it.
inline Failure failure_of(Machine& m, Program& p) {
    try {
        run(m, p);
    } catch (const zvError& e) {
        return Failure{e.code, e.what(), e.line};
    }
    ADD_FAILURE() << "the program did not fail";
    return Failure{};
}

inline Failure failure_of(Program& p) {
    Machine m;
    return failure_of(m, p);
}

// Runs `fn` as a function frame above a main frame, with `args` in its first slots,
// until its END; the frames stay pushed for inspection. An empty main program is
// ended first.
inline void run_as_function(Machine& m, Program& main, Program& fn, const std::vector<Value>& args = {}) {
    if (main.chunk.code.empty()) main.end();
    vm_push_frame(m.vm, main.chunk, 0);
    for (const Value& v : args) vm_push(m.vm, v);
    vm_push_frame(m.vm, fn.chunk, args.size());
    m.vm.run_base_frame = 1;
    vm_run(m.vm);
}

// FOR EACH E IN X : PRINT E; "," : NEXT : PRINT "end", laid out as the compiler lays
// it out: the iterable and the state live in variables reloaded before every step.
inline void for_each_printing(Program& p, const Value& iterable, const Value& first_state) {
    auto top = p.a.label(), done = p.a.label();
    p.push(iterable).store("IT").push(first_state).store("ST");
    p.a.bind(top);
    p.load("IT").load("ST");
    p.a.jump(Op::FOREACH_NEXT, done);
    p.store("ELEM").store("ST");
    p.load("ELEM").print().push(S(",")).print();
    p.a.jump(Op::JUMP, top);
    p.a.bind(done);
    p.push(S("end")).print().end();
}

}  // namespace zvb::test
