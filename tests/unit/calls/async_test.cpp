// ASYNC calls and the task builtins: a call returns an id at once, the task runs in a
// machine of its own on its own thread, and AWAIT, THREAD.ISDONE and
// THREAD.GETRESULT collect it from the task registry.
#include <gtest/gtest.h>

#include <atomic>

#include "calls_test_support.h"
#include "engine/media_services.h"

namespace zvb::test {
namespace {

FuncProto async_fn(const std::string& name, const std::vector<std::string>& params,
                   const std::function<void(Program&)>& body) {
    return function(name, params, body, true);
}

// SQ(X) = X * X; SUM_TO(N) adds 1..N in a loop.
std::vector<FuncProto> arithmetic_tasks() {
    return {async_fn("SQ", {"X"},
                     [](Program& p) {
                         load_local(p, "X");
                         load_local(p, "X").op(Op::MUL).op(Op::RETURN);
                     }),
            async_fn("SUM_TO", {"N"}, [](Program& p) {
                p.local("I").local("S");
                p.push(I(0)).op(Op::STORE_LOCAL, 2).push(I(1)).op(Op::STORE_LOCAL, 1);
                auto top = p.a.label(), done = p.a.label();
                p.a.bind(top);
                p.op(Op::LOAD_LOCAL, 1).op(Op::LOAD_LOCAL, 0).op(Op::LE);
                p.a.jump(Op::JUMP_IF_FALSE, done);
                p.op(Op::LOAD_LOCAL, 2).op(Op::LOAD_LOCAL, 1).op(Op::ADD).op(Op::STORE_LOCAL, 2);
                p.op(Op::ADD_LC, 1, p.a.constant(I(1))).op(Op::STORE_LOCAL, 1);
                p.a.jump(Op::JUMP, top);
                p.a.bind(done);
                p.op(Op::RETURN_LOCAL, 2);
            })};
}

// ID = F(args...) : R = AWAIT(ID), with the result left in the globals ID and R.
Value await_call(Machine& m, const char* fn, const std::vector<Value>& args) {
    Program p;
    for (const Value& a : args) p.push(a);
    call(p, fn, static_cast<uint32_t>(args.size())).store("ID").load("ID");
    native(p, "AWAIT", 1).store("R").end();
    run(m, p);
    EXPECT_EQ(global(m.vm, "ID").type, ValueType::INT64);
    return global(m.vm, "R");
}

TEST(Async, ACallReturnsAnIdAndAwaitGivesTheResult) {
    Machine m;
    install(m, arithmetic_tasks());
    install(m, {async_fn("READS_G", {}, [](Program& p) { p.load("G").op(Op::RETURN); })});
    EXPECT_EQ(show(await_call(m, "SQ", {I(7)})), "INT64:49");
    EXPECT_EQ(show(await_call(m, "SUM_TO", {I(100)})), "INT64:5050");
    // The task starts without the caller's globals.
    vm_set_global(m.vm, "G", I(5));
    EXPECT_EQ(show(await_call(m, "READS_G", {})), "NONE:NONE");
}

// A task that fails yields "ERROR: " and the message as its result; the caller goes on.
TEST(Async, AFailingTaskYieldsItsErrorAsText) {
    Machine m;
    install(m, {async_fn("DIVIDES", {}, [](Program& p) { p.push(I(1)).push(I(0)).op(Op::IDIV).op(Op::RETURN); }),
                async_fn("CALLS_NOTHING", {}, [](Program& p) { call(p, "NOPE", 0).op(Op::RETURN); }),
                async_fn("LOADS_MODEL", {}, [](Program& p) {
                    p.push(S("model.onnx"));
                    call(p, "AI.LOAD", 1).op(Op::RETURN);
                }),
                async_fn("LOADS_LLM", {"N"},
                         [](Program& p) {
                             auto none = p.a.label();
                             load_local(p, "N");
                             p.a.jump(Op::JUMP_IF_FALSE, none);
                             p.push(S("model.gguf"));
                             call(p, "AI.LOAD_LLM", 1).op(Op::RETURN);
                             p.a.bind(none);
                             call(p, "AI.LOAD_LLM", 0).op(Op::RETURN);
                         }),
                async_fn("THROWS", {}, [](Program& p) { p.push(S("no luck")).op(Op::THROW); })});
    // The task's machine has the language-model stubs, which always fail.
    struct Case {
        const char* fn;
        std::vector<Value> args;
        const char* result;
    };
    const Case cases[] = {
        {"DIVIDES", {}, "ERROR: Division by zero"},
        {"CALLS_NOTHING", {}, "ERROR: Undefined function: NOPE"},
        {"LOADS_MODEL", {}, "ERROR: AI requires ONNX build (build.bat ONNX)"},
        {"LOADS_LLM", {B(true)}, "ERROR: AI.LOAD_LLM requires LLM build (build.bat LLM)"},
        {"LOADS_LLM", {B(false)}, "ERROR: AI.LOAD_LLM: expected at least 1 argument(s), got 0"},
        {"THROWS", {}, "ERROR: no luck"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(await_call(m, c.fn, c.args)), std::string("STRING:") + c.result);
}

// Many tasks at once, each in its own machine on its own thread, collected in reverse.
TEST(Async, ManyTasksRunAtOnce) {
    Machine m;
    install(m, arithmetic_tasks());
    constexpr int kTasks = 16;
    Program p;
    for (int i = 0; i < kTasks; ++i) {
        p.push(I(20000 + i));
        call(p, "SUM_TO", 1);
    }
    for (int i = 0; i < kTasks; ++i) {
        native(p, "AWAIT", 1).print();  // the last id first
        p.push(S(" ")).print();
    }
    p.end();
    run(m, p);
    std::string expected;
    for (int i = kTasks - 1; i >= 0; --i) {
        int64_t n = 20000 + i;
        expected += std::to_string(n * (n + 1) / 2) + " ";
    }
    EXPECT_EQ(m.out, expected);
}

TEST(Async, TaskBuiltinsWaitTestAndCollect) {
    Machine m;
    install(m, {async_fn("RECEIVES", {"CH"}, [](Program& p) {
        load_local(p, "CH");
        native(p, "CHAN.RECV", 1).op(Op::RETURN);
    })});
    Program p;
    p.push(I(0));
    native(p, "CHAN.OPEN", 1).store("CH").load("CH");
    call(p, "RECEIVES", 1).store("ID").end();
    run(m, p);
    const Value id = global(m.vm, "ID"), ch = global(m.vm, "CH");
    EXPECT_EQ(show(vm_call_by_name(m.vm, "THREAD.ISDONE", {id})), "BOOLEAN:FALSE");  // still waiting
    vm_call_by_name(m.vm, "CHAN.SEND", {ch, S("go")});
    EXPECT_EQ(show(vm_call_by_name(m.vm, "THREAD.GETRESULT", {F(static_cast<double>(id.i) + 0.9)})), "STRING:go");
    // Collected: the id names no task any more.
    EXPECT_EQ(show(vm_call_by_name(m.vm, "THREAD.ISDONE", {id})), "BOOLEAN:TRUE");
    EXPECT_THROW(vm_call_by_name(m.vm, "AWAIT", {id}), std::runtime_error);
}

// The task builtins' failures as a program sees them.
TEST(Async, TaskBuiltinsWithoutATask) {
    struct Case {
        const char* name;
        std::vector<Value> args;
        std::string expected;  // result, or "#code message"
    };
    const std::vector<Case> cases = {
        {"AWAIT", {I(999999)}, "#99 AWAIT: Invalid async task ID: 999999"},
        {"AWAIT", {S("7")}, "#99 AWAIT: Invalid async task ID: 0"},
        {"THREAD.GETRESULT", {I(999999)}, "#99 THREAD.GETRESULT: Invalid task ID"},
        {"THREAD.ISDONE", {I(999999)}, "BOOLEAN:TRUE"},
        {"AWAIT", {}, "#23 AWAIT: expected at least 1 argument(s), got 0"},
        {"THREAD.ISDONE", {}, "#23 THREAD.ISDONE: expected at least 1 argument(s), got 0"},
    };
    for (const Case& c : cases) {
        Machine m;
        EXPECT_EQ(outcome(m, c.name, c.args), c.expected) << c.name;
    }
}

std::atomic<int> g_media_closed{0};
std::atomic<int> g_audio_closed{0};

// END in a task ends the task's machine only; the window and the audio belong to the
// thread that opened them and close only when the main program ends.
TEST(Async, EndInATaskStopsOnlyThatTask) {
    static const GraphicsServices graphics{
        [] { return false; }, [](uint32_t, uint64_t&, WindowEvent&) { return false; },
        [] {}, [] {}, [](bool, std::string&) { return false; }, [] { return uint64_t{0}; },
        [](uint64_t) { return uint64_t{0}; },
        [](uint8_t, uint8_t, uint8_t) {}, [] { ++g_media_closed; }, [](const void*) {}, [](uint64_t) {}, [] {},
        [](bool) {}, [] {}, [] {}};
    static const SoundServices sound{[] { ++g_audio_closed; }};
    set_graphics_services(&graphics);
    set_sound_services(&sound);
    g_media_closed = g_audio_closed = 0;

    Machine m;
    install(m, {async_fn("ENDS", {}, [](Program& p) { p.op(Op::END_ABORT); })});
    EXPECT_EQ(show(await_call(m, "ENDS", {})), "NONE:NONE");
    EXPECT_FALSE(m.vm.abort_requested);
    EXPECT_EQ(g_media_closed + g_audio_closed, 0);

    Program p;
    p.op(Op::END_ABORT);
    run(m, p);
    EXPECT_EQ(g_media_closed, 1);
    EXPECT_EQ(g_audio_closed, 1);
    set_graphics_services(nullptr);
    set_sound_services(nullptr);
}

}  // namespace
}  // namespace zvb::test
