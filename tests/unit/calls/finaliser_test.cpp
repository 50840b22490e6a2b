// Finalisers of user types: SUB DISPOSE runs when an instance's last reference goes,
// at a safe point, again after a resurrection, silently on errors, and on every
// thread that has a machine, also after ASYNC tasks have come and gone.
#include <gtest/gtest.h>

#include <thread>

#include "calls_test_support.h"

namespace zvb::test {
namespace {

// RES: a NAME field; its finaliser prints "close " + THIS.NAME.
std::vector<FuncProto> resource_type() {
    return {constructor("RES", {"NAME"}), function("RES.DISPOSE", {"THIS"}, [](Program& p) {
                p.push(S("close ")).print();
                load_local(p, "THIS");
                get_field(p, "NAME").println().op(Op::RETURN_NONE);
            })};
}

// Pushes a new RES named `name`.
Program& new_resource(Program& p, const char* name) {
    call(p, "RES.__NEW__", 0).op(Op::DUP).push(S(name));
    return set_field(p, "NAME");
}

TEST(Finalisers, RunWhenTheLastReferenceGoes) {
    Machine m;
    install(m, resource_type());
    install(m, {function("USE_ONE", {}, [](Program& p) {
        p.local("R");
        new_resource(p, "temp");
        store_local(p, "R");
        p.push(S("using temp")).println().op(Op::RETURN_NONE);
    })});
    Program p;
    new_resource(p, "a").store("K");
    p.load("K").store("K2");
    p.push(I(0)).store("K");
    p.push(S("one reference left")).println();
    p.push(I(0)).store("K2");
    p.push(S("after")).println();
    call(p, "USE_ONE", 0).op(Op::POP);
    p.push(S("after the call")).println().end();
    run(m, p);
    EXPECT_EQ(m.out, "one reference left\nclose a\nafter\nusing temp\nclose temp\nafter the call\n");
}

// KEEPER's finaliser counts its runs in THIS.N and stores THIS in SAVED the first
// time: the instance lives on, and dies for good the second time.
TEST(Finalisers, AFinaliserCanResurrectItsInstance) {
    Machine m;
    install(m, {constructor("KEEPER", {"N"}), function("KEEPER.DISPOSE", {"THIS"}, [](Program& p) {
                    auto done = p.a.label();
                    load_local(p, "THIS");
                    load_local(p, "THIS");
                    get_field(p, "N").push(I(1)).op(Op::ADD);
                    set_field(p, "N");
                    p.push(S("dispose ")).print();
                    load_local(p, "THIS");
                    get_field(p, "N").println();
                    load_local(p, "THIS");
                    get_field(p, "N").push(I(2)).op(Op::LT);
                    p.a.jump(Op::JUMP_IF_FALSE, done);
                    load_local(p, "THIS").store("SAVED");
                    p.a.bind(done);
                    p.op(Op::RETURN_NONE);
                })});
    Program p;
    call(p, "KEEPER.__NEW__", 0).op(Op::DUP).push(I(0));
    set_field(p, "N").store("SAVED");
    p.push(I(0)).store("SAVED");
    p.push(S("alive: ")).print().load("SAVED");
    get_field(p, "N").println();
    p.push(I(0)).store("SAVED");
    p.push(S("end")).println().end();
    run(m, p);
    EXPECT_EQ(m.out, "dispose 1\nalive: 1\ndispose 2\nend\n");
    EXPECT_TRUE(m.vm.pending_finalisers.empty());
}

// A failing finaliser is silent: no report, no handler runs, the program goes on.
TEST(Finalisers, ErrorsInFinalisersAreSwallowed) {
    Machine m;
    install(m, {constructor("BROKEN"), function("BROKEN.DISPOSE", {"THIS"}, [](Program& p) {
                    p.push(S("disposing")).println().push(S("fails")).op(Op::THROW);
                })});
    Program p;
    auto handler = p.a.label(), after = p.a.label();
    p.a.jump(Op::TRY, handler);
    call(p, "BROKEN.__NEW__", 0).op(Op::POP);
    p.push(S("goes on")).println().op(Op::END_TRY);
    p.a.jump(Op::JUMP, after);
    p.a.bind(handler);
    p.push(S("handler ran")).println();
    p.a.bind(after);
    p.end();
    run(m, p);
    EXPECT_EQ(m.out, "disposing\ngoes on\n");
    EXPECT_EQ(global(m.vm, "ERRMSG$").type, ValueType::NONE);
}

// The finaliser grows the value stack (BIG has 40000 slots and recurses) and appends
// to the global array ARR, which would pull the stack or the array from under an
// instruction or a builtin still working on them. Instances die inside an indexed
// store into ARR, inside FILLV's walk over ARR and in a return: each finaliser runs
// only once that work is done.
TEST(Finalisers, FinalisersRunAtASafePoint) {
    Machine m;
    install(m, resource_type());
    FuncProto big = function("BIG", {"N"}, [](Program& p) {
        auto done = p.a.label();
        p.op(Op::GT_LC, 0, p.a.constant(I(0)));
        p.a.jump(Op::JUMP_IF_FALSE, done);
        p.op(Op::SUB_LC, 0, p.a.constant(I(1)));
        call(p, "BIG", 1).op(Op::POP);
        p.a.bind(done);
        p.op(Op::RETURN_NONE);
    });
    for (int i = 0; i < 40000; ++i) big.chunk.slot_names.push_back("L" + std::to_string(i));
    install(m, {big, function("RES.DISPOSE", {"THIS"},
                              [](Program& p) {
                                  p.push(I(2));
                                  call(p, "BIG", 1).op(Op::POP);
                                  p.load("ARR");
                                  load_local(p, "THIS");
                                  get_field(p, "NAME");
                                  native(p, "PUSH", 2).op(Op::POP);
                                  p.push(S("close ")).print();
                                  load_local(p, "THIS");
                                  get_field(p, "NAME").println().op(Op::RETURN_NONE);
                              }),
                function("HOLDS", {}, [](Program& p) {
                    p.local("R");
                    new_resource(p, "returned");
                    store_local(p, "R");
                    p.push(I(1)).op(Op::RETURN);
                })});
    Program p;
    new_resource(p, "stored");
    p.op(Op::MAKE_ARRAY, 1).store("ARR");
    p.load("ARR").push(I(0)).push(I(0)).op(Op::INDEX_STORE);
    p.push(S("after the store: ")).print().load("ARR").println();
    new_resource(p, "a");
    new_resource(p, "b");
    new_resource(p, "c");
    p.op(Op::MAKE_ARRAY, 3).store("ARR").load("ARR").push(I(0));
    native(p, "FILLV", 2).op(Op::POP);
    p.push(S("after the builtin: ")).print().load("ARR").println();
    call(p, "HOLDS", 0).println().end();
    run(m, p);
    EXPECT_EQ(m.out,
              "close stored\nafter the store: [0, stored]\n"
              "close a\nclose b\nclose c\nafter the builtin: [0, 0, 0, a, b, c]\n"
              "close returned\n1\n");
    EXPECT_GT(m.vm.stack.size(), kInitialStackSize);
}

// FLAGGER's finaliser sets the global FLAG of whichever machine runs it.
std::vector<FuncProto> flagger_type() {
    return {constructor("FLAGGER"), function("FLAGGER.DISPOSE", {"THIS"}, [](Program& p) {
                p.push(I(1)).store("FLAG").op(Op::RETURN_NONE);
            })};
}

// A task's machine runs the finalisers of what dies in it; once the task and its
// machine are gone, instances dropped on the caller's thread still get theirs.
TEST(Finalisers, FinalisersKeepRunningAfterAnAsyncTaskEnded) {
    Machine m;
    install(m, resource_type());
    install(m, flagger_type());
    install(m, {function("DROPS_ONE", {}, [](Program& p) {
                    call(p, "FLAGGER.__NEW__", 0).op(Op::POP);
                    p.load("FLAG").op(Op::RETURN);
                }, true)});
    Program p;
    new_resource(p, "main").store("K");
    call(p, "DROPS_ONE", 0);
    native(p, "AWAIT", 1).store("TASK_FLAG");
    p.push(I(0)).store("K");
    p.push(S("after")).println().end();
    run(m, p);
    EXPECT_EQ(show(global(m.vm, "TASK_FLAG")), "INT64:1");
    EXPECT_EQ(global(m.vm, "FLAG").type, ValueType::NONE);  // the task's flag was its own
    EXPECT_EQ(m.out, "close main\nafter\n");
    EXPECT_EQ(release_hook.load(), &dispose_hook);
}

// Objects without a finaliser, and instances released on a thread without a
// machine, are destroyed at once and silently.
TEST(Finalisers, ObjectsWithoutAFinaliserJustGo) {
    Machine m;
    install(m, resource_type());
    { Value plain = M({{"__TYPE__", I(5)}}), untyped = M({{"NAME", S("x")}}), other = M({{"__TYPE__", S("NOPE")}}); }
    Value instance = vm_call_by_name(m.vm, "RES.__NEW__", {});
    std::thread([v = std::move(instance)]() mutable { v = Value(); }).join();
    EXPECT_TRUE(m.vm.pending_finalisers.empty());
    EXPECT_EQ(m.out, "");
}

}  // namespace
}  // namespace zvb::test
