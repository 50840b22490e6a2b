// Calls and returns: user functions and their frames, the frame limit, function
// values (names, partial application, captures), methods, builtins at the call
// sites, and the calls back into a machine (vm_call_by_name, vm_call_value) with
// what END, STOP and redefinition do to them.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "calls_test_support.h"

namespace zvb::test {
namespace {

// F(A, B) = A * 10 + B; NOTHING() returns NONE; SAME(X) = X (RETURN_LOCAL); and the
// slots they fill with heap values are released when they return.
TEST(Calls, ReturnsLeaveTheResultWhereTheArgumentsWere) {
    Machine m;
    install(m, {function("F", {"A", "B"},
                         [](Program& p) {
                             p.push(S("scratch")).local("T");
                             store_local(p, "T");
                             load_local(p, "A").push(I(10)).op(Op::MUL);
                             load_local(p, "B").op(Op::ADD).op(Op::RETURN);
                         }),
                function("NOTHING", {}, [](Program& p) { p.push(A({S("x")})).op(Op::RETURN_NONE); }),
                function("SAME", {"X"},
                         [](Program& p) { p.push(S("left")).local("T").op(Op::RETURN_LOCAL, 0); })});
    Program p;
    p.push(S("below"));  // stays under the calls
    for (int round = 0; round < 2; ++round) {  // the first call resolves, the second is cached
        p.push(I(4)).push(I(2));
        call(p, "F", 2).println();
        call(p, "NOTHING", 0).println();
        p.push(A({S("a")}));
        call(p, "SAME", 1).println();
    }
    p.println().end();
    run(m, p);
    EXPECT_EQ(m.out, "42\nNONE\n[a]\n42\nNONE\n[a]\nbelow\n");
    EXPECT_EQ(m.vm.stack_top, 0u);
    EXPECT_TRUE(clean_above_top(m.vm));
}

// FIB(N) = N < 2 ? N : FIB(N - 1) + FIB(N - 2), through the cached call path.
TEST(Calls, RecursionRunsOnTheCachedPath) {
    Machine m;
    install(m, {function("FIB", {"N"}, [](Program& p) {
                    auto recurse = p.a.label();
                    p.op(Op::LT_LC, 0, p.a.constant(I(2)));
                    p.a.jump(Op::JUMP_IF_FALSE, recurse);
                    p.op(Op::RETURN_LOCAL, 0);
                    p.a.bind(recurse);
                    p.op(Op::SUB_LC, 0, p.a.constant(I(1)));
                    call(p, "FIB", 1);
                    p.op(Op::SUB_LC, 0, p.a.constant(I(2)));
                    call(p, "FIB", 1).op(Op::ADD).op(Op::RETURN);
                })});
    Program p;
    p.push(I(20));
    call(p, "FIB", 1).println().end();
    run(m, p);
    EXPECT_EQ(m.out, "6765\n");
}

// DOWN(N): DEPTH = N : RETURN DOWN(N + 1). The main program's frame counts, so with
// 512 frames in place the next call fails: DOWN(510) is the deepest that runs.
TEST(Calls, TheFrameLimitStopsRecursionAtFiveHundredTwelveFrames) {
    Machine m;
    install(m, {function("DOWN", {"N"}, [](Program& p) {
        load_local(p, "N").store("DEPTH");
        p.op(Op::ADD_LC, 0, p.a.constant(I(1)));
        p.line(9);
        call(p, "DOWN", 1).op(Op::RETURN);
    })});
    Program p;
    p.push(S("kept"));
    p.push(I(0));
    call(p, "DOWN", 1).end();
    Failure f = failure_of(m, p);
    EXPECT_EQ(f, (Failure{40, "Call stack overflow (max 512 frames)", 9}));
    EXPECT_EQ(global(m.vm, "DEPTH").i, 510);
    EXPECT_EQ(run_state(m.vm), (RunState{0, 0, 0, 0, 0}));
    EXPECT_TRUE(clean_above_top(m.vm));
}

// The same limit ends recursion through a function value (every level pushes its
// frame onto the same run) and through a builtin that calls back (every level is a
// nested run of the loop): error 40, not the end of the native stack.
TEST(Calls, RecursionThroughFunctionValuesAndCallbacksEndsAtTheFrameLimit) {
    for (bool through_builtin : {false, true}) {
        Machine m;
        install(m, {function("VIA", {"N"}, [&](Program& p) {
            load_local(p, "N").store("DEPTH");
            if (through_builtin) p.push(S("VIA"));
            p.op(Op::ADD_LC, 0, p.a.constant(I(1)));
            through_builtin ? native(p, "__PIPE_APPLY", 2) : call(p, "REF", 1);
            p.op(Op::RETURN);
        })});
        Program p;
        p.push(S("VIA")).store("REF");
        p.push(I(0));
        call(p, "REF", 1).end();
        Failure f = failure_of(m, p);
        EXPECT_EQ(f.code, 40);
        EXPECT_EQ(f.message, "Call stack overflow (max 512 frames)");
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's larger native frames may exhaust the stack reserve first.
        if (through_builtin) EXPECT_GT(global(m.vm, "DEPTH").i, 50);
        else
#endif
        EXPECT_EQ(global(m.vm, "DEPTH").i, 510);
        EXPECT_EQ(run_state(m.vm), (RunState{0, 0, 0, 0, 0}));
    }
}

TEST(Calls, ArgumentCountsAreCheckedOnEveryRoad) {
    Machine m;
    install(m, {function("ONE", {"X"}, [](Program& p) { p.op(Op::RETURN_LOCAL, 0); })});
    // Through CALL, on the first call and on a cached one.
    Program p;
    p.push(I(1));
    call(p, "ONE", 1).op(Op::POP);
    p.push(I(1)).push(I(2)).line(5);
    call(p, "ONE", 2).end();
    Failure f = failure_of(m, p);
    EXPECT_EQ(f, (Failure{23, "Function 'ONE' expects 1 args, got 2", 5}));
    // Through vm_call_by_name and function values.
    const std::pair<Value, std::vector<Value>> calls[] = {{S("ONE"), {}}, {A({S("ONE"), I(1)}), {I(2)}}};
    for (const auto& [fn, args] : calls) {
        try {
            vm_call_value(m.vm, fn, args);
            ADD_FAILURE() << "no error";
        } catch (const zvError& e) {
            const int got = args.empty() ? 0 : 2;
            EXPECT_EQ(e.code, 23);
            EXPECT_EQ(std::string(e.what()), "Function 'ONE' expects 1 args, got " + std::to_string(got));
        }
    }
    EXPECT_EQ(run_state(m.vm), (RunState{0, 0, 0, 0, 0}));
}

// SUB2(A, B) = A - B, called through variables: a global holding its name, a global
// holding [name, bound value], and a local of a function holding a capture list.
TEST(Calls, FunctionValuesInVariables) {
    Machine m;
    install(m, {function("SUB2", {"A", "B"},
                         [](Program& p) {
                             load_local(p, "A");
                             load_local(p, "B").op(Op::SUB).op(Op::RETURN);
                         }),
                function("USE_LOCAL", {"G"},
                         [](Program& p) {
                             p.push(I(1));
                             call(p, "G", 1).op(Op::RETURN);
                         })});
    Program p;
    p.push(S("SUB2")).store("BYNAME").push(A({S("SUB2"), I(100)})).store("BOUND");
    p.push(I(9)).push(I(4));
    call(p, "BYNAME", 2).println();
    p.push(I(1));
    call(p, "BOUND", 1).println();
    p.push(A({S("SUB2"), I(50)}));
    call(p, "USE_LOCAL", 1).println();
    p.push(I(5)).store("NUMBER").line(7);
    call(p, "NUMBER", 0).end();
    Failure f = failure_of(m, p);
    EXPECT_EQ(m.out, "5\n99\n49\n");
    EXPECT_EQ(f, (Failure{22, "Undefined function: NUMBER", 7}));
}

TEST(Calls, FunctionValuesThroughVmCallValue) {
    Machine m;
    install(m, {function("SUB2", {"A", "B"}, [](Program& p) {
        load_local(p, "A");
        load_local(p, "B").op(Op::SUB).op(Op::RETURN);
    })});
    EXPECT_EQ(vm_call_value(m.vm, S("SUB2"), {I(10), I(3)}).i, 7);
    EXPECT_EQ(vm_call_value(m.vm, A({S("SUB2"), I(10)}), {I(3)}).i, 7);  // bound values first
    EXPECT_EQ(show(vm_call_value(m.vm, S("ABS"), {I(-4)})), "FLOAT64:4");  // builtins too
    for (const Value& bad : {I(5), A({}), A({I(1), S("SUB2")}), Value()}) {
        try {
            vm_call_value(m.vm, bad, {});
            ADD_FAILURE() << show(bad);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid function reference");
        }
    }
    try {
        vm_call_by_name(m.vm, "NOPE", {});
        ADD_FAILURE();
    } catch (const zvError& e) {
        EXPECT_EQ(e.code, 22);
        EXPECT_EQ(std::string(e.what()), "Undefined function: NOPE");
        EXPECT_EQ(e.line, 0);
    }
}

// POINT.MOVE(THIS, DX) adds DX to THIS.X; POINT.GETX(THIS) returns it.
std::vector<FuncProto> point_type() {
    return {constructor("POINT", {"X"}),
            function("POINT.MOVE", {"THIS", "DX"},
                     [](Program& p) {
                         load_local(p, "THIS");
                         load_local(p, "THIS");
                         get_field(p, "X");
                         load_local(p, "DX").op(Op::ADD);
                         set_field(p, "X").op(Op::RETURN_NONE);
                     }),
            function("POINT.GETX", {"THIS"}, [](Program& p) {
                load_local(p, "THIS");
                get_field(p, "X").op(Op::RETURN);
            })};
}

TEST(Calls, MethodsOfInstancesAndFunctionsStoredInObjects) {
    Machine m;
    install(m, point_type());
    install(m, {function("TWICE", {"V"}, [](Program& p) {
        load_local(p, "V").push(I(2)).op(Op::MUL).op(Op::RETURN);
    })});
    Program p;
    call(p, "POINT.__NEW__", 0).op(Op::DUP).push(I(1));
    set_field(p, "X").store("P");
    // P.MOVE(4) as a dotted call, then P.GETX() as CALL_METHOD on the value.
    p.push(I(4));
    call(p, "P.MOVE", 1).op(Op::POP);
    p.load("P");
    method(p, "GETX", 0).println();
    // A method reached along a path: HOLDER.INNER.MOVE(10).
    p.push(S("INNER")).load("P").op(Op::MAKE_OBJECT, 1).store("HOLDER");
    p.push(I(10));
    call(p, "HOLDER.INNER.MOVE", 1).op(Op::POP);
    p.load("P");
    method(p, "GETX", 0).println();
    // An object without a type calls the function value stored under the name.
    p.push(S("DOUBLE")).push(S("TWICE")).op(Op::MAKE_OBJECT, 1).push(I(21));
    method(p, "DOUBLE", 1).println();
    p.push(I(3)).push(I(1)).line(4);
    method(p, "X", 0).end();
    Failure f = failure_of(m, p);
    EXPECT_EQ(m.out, "5\n15\n42\n");
    EXPECT_EQ(f, (Failure{99, "Cannot call method 'X' on value", 4}));
}

// A builtin's failure as the program sees it, at CALL and at CALL_NATIVE: a zvError
// passes unchanged, anything else becomes error 99 with the builtin's name in front.
TEST(Calls, BuiltinFailuresAreConvertedAtTheCallSites) {
    struct Case {
        int64_t kind;
        int32_t code;
        std::string message;
    };
    const Case cases[] = {
        {0, 11, "typed failure"},
        {1, 99, "T.FAIL: plain failure"},
        {2, 99, "T.FAIL: out of reach"},  // std::out_of_range is no count error
        {3, 99, "T.FAIL: out of memory"},
        {4, 99, "T.FAIL: internal error"},
    };
    enum class Site { CALL, CALL_NATIVE, BROADCAST };
    for (Site site : {Site::CALL, Site::CALL_NATIVE, Site::BROADCAST}) {
        for (const Case& c : cases) {
            Machine m;
            host_builtin(m.vm, "T.FAIL", [](VM&, const std::vector<Value>& args) -> Value {
                switch (args[0].i) {
                    case 0: throw zvError(11, "typed failure");
                    case 1: throw std::runtime_error("plain failure");
                    case 2: throw std::out_of_range("out of reach");
                    case 3: throw std::bad_alloc();
                    default: throw 42;
                }
            });
            Program p;
            p.push(site == Site::BROADCAST ? A({I(c.kind)}) : I(c.kind)).line(6);
            site == Site::CALL_NATIVE ? native(p, "T.FAIL", 1) : call(p, "T.FAIL", 1);
            p.end();
            EXPECT_EQ(failure_of(m, p), (Failure{c.code, c.message, 6}));
            EXPECT_EQ(run_state(m.vm), (RunState{0, 0, 0, 0, 0}));
        }
    }
    // A core builtin reading an argument it was not given.
    Machine m;
    Program p;
    p.push(I(1)).line(2);
    native(p, "LINSPACE", 1).end();
    EXPECT_EQ(failure_of(m, p), (Failure{23, "LINSPACE: expected at least 3 argument(s), got 1", 2}));
}

TEST(Calls, AnIndexThisMachineHasNoBuiltinForIsErrorTwentyTwo) {
    { VM other; host_builtin(other, "T.ELSEWHERE", [](VM&, const std::vector<Value>&) { return Value(); }); }
    Machine m;
    Program p;
    p.line(3);
    native(p, "T.ELSEWHERE", 0).end();
    Failure f = failure_of(m, p);
    EXPECT_EQ(f, (Failure{22, "native 'T.ELSEWHERE' not available in this VM", 3}));
}

// After END, an outermost call starts afresh and reports its real result; a call made
// from inside the ended run returns NONE at once and pushes nothing.
TEST(Calls, EndStopsEveryRunAndLeavesNothingBehind) {
    Machine m;
    install(m, {function("ENDER", {},
                         [](Program& p) {
                             p.push(S("ending")).println().op(Op::END_ABORT);
                         }),
                function("SEVEN", {},
                         [](Program& p) {
                             p.push(S("seven ran")).println().push(I(7)).op(Op::RETURN);
                         })});
    std::vector<std::string> results;
    host_builtin(m.vm, "T.BOTH", [&](VM& vm, const std::vector<Value>&) {
        results.push_back(show(vm_call_by_name(vm, "ENDER", {})));
        const size_t frames = vm.frames.size(), top = vm.stack_top;
        results.push_back(show(vm_call_by_name(vm, "SEVEN", {})));
        EXPECT_EQ(vm.frames.size(), frames);
        EXPECT_EQ(vm.stack_top, top);
        return I(1);
    });
    Program p;
    p.push(S("kept"));
    call(p, "T.BOTH", 0).println();
    p.push(S("never")).println().end();
    run(m, p);
    EXPECT_EQ(m.out, "ending\n");
    EXPECT_EQ(results, (std::vector<std::string>{"NONE:NONE", "NONE:NONE"}));
    EXPECT_TRUE(m.vm.abort_requested);
    EXPECT_EQ(run_state(m.vm), (RunState{0, 0, 0, 0, 0}));
    EXPECT_TRUE(clean_above_top(m.vm));

    EXPECT_EQ(show(vm_call_by_name(m.vm, "SEVEN", {})), "INT64:7");
    EXPECT_EQ(show(vm_call_by_name(m.vm, "ENDER", {})), "NONE:NONE");
    EXPECT_EQ(show(vm_call_by_name(m.vm, "SEVEN", {})), "INT64:7");
    EXPECT_EQ(run_state(m.vm), (RunState{0, 0, 0, 0, 0}));
}

// A STOP inside a nested run (a function that a builtin calls back) stops the
// program: the nested frames go, the enclosing run returns, and the run reads as
// stopped.
TEST(Calls, StopInsideANestedRunStopsTheProgram) {
    Machine m;
    install(m, {function("PAUSES", {"X"}, [](Program& p) {
        p.push(S("in PAUSES")).println().line(12).op(Op::STOP);
    })});
    Program p;
    p.push(S("PAUSES")).push(I(1));
    native(p, "__PIPE_APPLY", 2);
    p.push(S("main goes on")).println().end();
    run(m, p);
    EXPECT_EQ(m.out, "in PAUSES\nSTOP at line 12. Type RESUME to continue.\n");
    EXPECT_TRUE(m.vm.stopped);
    EXPECT_EQ(run_state(m.vm), (RunState{0, 0, 0, 0, 0}));
}

// F replaces itself while it runs (as EXECUTE or a hot reload may): the running
// frame finishes on the old code, the next call runs the new one.
TEST(Calls, ARunningFunctionRedefinedKeepsItsCode) {
    Machine m;
    auto old_f = function("F", {}, [](Program& p) {
        call(p, "T.REDEFINE", 0).op(Op::POP);
        for (int i = 0; i < 3; ++i) p.push(S("old")).print();
        p.op(Op::PRINT_NEWLINE).op(Op::RETURN_NONE);
    });
    install(m, {old_f});
    host_builtin(m.vm, "T.REDEFINE", [](VM& vm, const std::vector<Value>&) {
        vm_install_functions(vm, {function("F", {}, [](Program& p) {
                                 p.push(S("new")).println().op(Op::RETURN_NONE);
                             })});
        return Value();
    });
    Program p;
    call(p, "F", 0).op(Op::POP);
    call(p, "F", 0).op(Op::POP).end();
    run(m, p);
    EXPECT_EQ(m.out, "oldoldold\nnew\n");
    EXPECT_TRUE(m.vm.retired_functions.empty());  // gone once no frame can run it
}

}  // namespace
}  // namespace zvb::test
