// TRY, CATCH and THROW: handlers across frames and nested runs, the error globals,
// records that a return leaves behind, and the state a failed nested run restores.
#include <gtest/gtest.h>

#include "calls_test_support.h"

namespace zvb::test {
namespace {

// A protected region laid out as the compiler lays it out: TRY, the body, END_TRY, a
// jump over the handler, the handler.
void protect(Program& p, const std::function<void()>& body, const std::function<void()>& handler) {
    auto catch_at = p.a.label(), after = p.a.label();
    p.a.jump(Op::TRY, catch_at);
    body();
    p.op(Op::END_TRY);
    p.a.jump(Op::JUMP, after);
    p.a.bind(catch_at);
    handler();
    p.a.bind(after);
}

// Prints ERRMSG$ "|" ERL "|" STACK$ "|" ERR and a newline.
void print_error_globals(Program& p) {
    p.load("ERRMSG$").print().push(S("|")).print().load("ERL").print().push(S("|")).print();
    p.load("STACK$").print().push(S("|")).print().load("ERR").println();
}

// T.STATE() prints the machine's frames, builtin call depth (its own call counts) and
// open TRY records.
void add_state_probe(Machine& m) {
    host_builtin(m.vm, "T.STATE", [](VM& vm, const std::vector<Value>&) {
        output_write(vm, "frames " + std::to_string(vm.frames.size()) + " depth " +
                             std::to_string(vm.native_call_depth) + " tries " + std::to_string(vm.try_stack.size()) +
                             "\n");
        return Value();
    });
}

FuncProto divides_by_zero(const char* name, int32_t line) {
    return function(name, {"X"}, [line](Program& p) {
        p.push(I(1)).push(I(0)).line(line).op(Op::IDIV).op(Op::RETURN);
    });
}

FuncProto calls(const char* name, const char* callee) {
    return function(name, {}, [callee](Program& p) {
        p.push(I(0));
        call(p, callee, 1).op(Op::RETURN);
    });
}

// An error three calls deep continues at the main program's handler, with the three
// frames gone and the stack as it was at TRY.
TEST(Try, AHandlerCatchesAnErrorThreeFramesDown) {
    Machine m;
    add_state_probe(m);
    install(m, {function("A", {}, [](Program& p) { call(p, "B", 0).op(Op::RETURN); }), calls("B", "C"),
                divides_by_zero("C", 30)});
    Program p;
    p.push(S("kept"));
    protect(
        p,
        [&] {
            p.push(S("dropped"));
            call(p, "A", 0).println();
        },
        [&] {
            print_error_globals(p);
            call(p, "T.STATE", 0).op(Op::POP);
            p.println();
        });
    p.end();
    run(m, p);
    EXPECT_EQ(m.out, "Division by zero|30|line 30|1\nframes 1 depth 1 tries 0\nkept\n");
    EXPECT_EQ(run_state(m.vm), (RunState{0, 0, 0, 0, 0}));
    EXPECT_TRUE(clean_above_top(m.vm));
}

// The innermost handler runs; the outer record stays open and catches what the inner
// handler throws.
TEST(Try, NestedRegionsCatchInnermostFirst) {
    Machine m;
    add_state_probe(m);
    Program p;
    protect(
        p,
        [&] {
            protect(
                p, [&] { p.push(S("inner")).op(Op::THROW); },
                [&] {
                    p.push(S("inner handler: ")).print().load("ERRMSG$").println();
                    call(p, "T.STATE", 0).op(Op::POP);
                    p.push(S("rethrown")).op(Op::THROW);
                });
        },
        [&] { p.push(S("outer handler: ")).print().load("ERRMSG$").println(); });
    p.end();
    run(m, p);
    EXPECT_EQ(m.out, "inner handler: inner\nframes 1 depth 1 tries 1\nouter handler: rethrown\n");
}

// THROW raises error 99 with the display text of its value; a THROW without a value
// throws the text "User error", which the compiler pushes for it.
TEST(Try, ThrowRaisesTheTextOfItsValue) {
    const std::pair<Value, const char*> cases[] = {
        {S("Boom"), "Boom"}, {I(42), "42"}, {A({I(1), S("x")}), "[1, x]"}, {S("User error"), "User error"}};
    for (const auto& [value, text] : cases) {
        Program caught;
        protect(caught, [&] { caught.push(value).line(3).op(Op::THROW); }, [&] { print_error_globals(caught); });
        caught.end();
        EXPECT_EQ(output_of(caught), std::string(text) + "|3|line 3|1\n");

        Program uncaught;
        uncaught.push(value).line(4).op(Op::THROW);
        Failure f = failure_of(uncaught);
        EXPECT_EQ(f, (Failure{99, text, 4}));
    }
}

// An error in a function that a builtin calls back: the handler of the run that
// called the builtin takes it (ERL names the line where it arose), or a handler
// inside the callback does and the builtin goes on.
TEST(Try, ErrorsInCallbacksOfBuiltins) {
    Machine m;
    add_state_probe(m);
    install(m, {divides_by_zero("BAD", 40),
                function("GUARDED", {"X"},
                         [](Program& p) {
                             protect(
                                 p, [&] { p.push(I(1)).push(I(0)).op(Op::IDIV).op(Op::RETURN); },
                                 [&] { p.op(Op::RETURN_LOCAL, 0); });
                             p.op(Op::RETURN_NONE);
                         }),
                function("CALLS_BAD", {}, [](Program& p) {
                    protect(
                        p,
                        [&] {
                            p.push(S("BAD")).push(A({I(0), I(1)}));
                            native(p, "INTEGRATE", 2).op(Op::RETURN);
                        },
                        [&] { p.push(S("caught in CALLS_BAD")).op(Op::RETURN); });
                    p.op(Op::RETURN_NONE);
                })});
    Program p;
    protect(
        p,
        [&] {
            p.push(S("GUARDED")).push(A({I(0), I(1)}));
            native(p, "INTEGRATE", 2).println();
            call(p, "CALLS_BAD", 0).println();
            p.push(A({S("BAD")})).push(A({I(0), I(1)}));
            native(p, "INTEGRATE", 2).println();
        },
        [&] {
            print_error_globals(p);
            call(p, "T.STATE", 0).op(Op::POP);
        });
    p.end();
    run(m, p);
    EXPECT_EQ(m.out, "0.5\ncaught in CALLS_BAD\nDivision by zero|40|line 40|1\nframes 1 depth 1 tries 0\n");
    EXPECT_EQ(run_state(m.vm), (RunState{0, 0, 0, 0, 0}));
}

// F returns from inside its TRY; a later error elsewhere, even in another function
// at the same depth, is reported, never handed to F's long-gone handler, whether F
// ran in this run or in a nested one.
TEST(Try, ReturningOutOfARegionDropsItsHandler) {
    for (bool nested : {false, true}) {
        Machine m;
        install(m, {function("F", {"X"},
                             [](Program& p) {
                                 protect(
                                     p, [&] { p.op(Op::RETURN_LOCAL, 0); },
                                     [&] { p.push(S("stale handler ran")).println().op(Op::RETURN_NONE); });
                                 p.op(Op::RETURN_NONE);
                             }),
                    divides_by_zero("G", 9)});
        Program p;
        if (nested) p.push(S("F"));
        p.push(I(1));
        (nested ? native(p, "__PIPE_APPLY", 2) : call(p, "F", 1)).println();
        p.push(I(0));
        call(p, "G", 1).end();
        Failure f = failure_of(m, p);
        EXPECT_EQ(m.out, "1\n");
        EXPECT_EQ(f, (Failure{12, "Division by zero", 9}));
        EXPECT_TRUE(m.vm.try_stack.empty());
    }
}

// A builtin catches the error of a function it calls; the nested run has restored
// frames, stack, run base, builtin call depth and TRY records exactly, though the
// function failed deep inside calls, builtins and its own handler.
TEST(Try, AFailedNestedRunRestoresTheMachineExactly) {
    Machine m;
    add_state_probe(m);
    install(m, {divides_by_zero("BAD", 50), function("FAILS", {}, [](Program& p) {
                    p.push(S("pending"));
                    protect(
                        p,
                        [&] {
                            p.push(S("BAD")).push(A({I(0), I(1)}));
                            native(p, "INTEGRATE", 2).op(Op::RETURN);
                        },
                        [&] {
                            p.push(S("rethrown")).op(Op::THROW);
                        });
                    p.op(Op::RETURN_NONE);
                })});
    std::string caught;
    host_builtin(m.vm, "T.PROBE", [&](VM& vm, const std::vector<Value>&) {
        const RunState before = run_state(vm);
        try {
            vm_call_by_name(vm, "FAILS", {});
        } catch (const zvError& e) {
            caught = e.what();
        }
        EXPECT_EQ(run_state(vm), before);
        EXPECT_TRUE(clean_above_top(vm));
        return S("probed");
    });
    Program p;
    protect(
        p,
        [&] {
            call(p, "T.PROBE", 0).println();
            call(p, "T.STATE", 0).op(Op::POP);
        },
        [&] { p.push(S("main handler ran")).println(); });
    p.end();
    run(m, p);
    EXPECT_EQ(caught, "rethrown");
    EXPECT_EQ(m.out, "probed\nframes 1 depth 1 tries 1\n");
}

// END_TRY drops only a record of its own frame, and is ignored with none open.
TEST(Try, EndTryLeavesTheCallersHandlerAlone) {
    Machine m;
    install(m, {function("STRAY", {}, [](Program& p) { p.op(Op::END_TRY).op(Op::RETURN_NONE); })});
    Program p;
    p.op(Op::END_TRY);
    protect(
        p,
        [&] {
            call(p, "STRAY", 0).op(Op::POP);
            p.push(S("thrown")).op(Op::THROW);
        },
        [&] { p.push(S("caught: ")).print().load("ERRMSG$").println(); });
    p.end();
    run(m, p);
    EXPECT_EQ(m.out, "caught: thrown\n");
}

}  // namespace
}  // namespace zvb::test
