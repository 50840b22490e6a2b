// The program-hook builtins and DUMP, on what a golden program through zvb cannot
// reach: the hooks an embedding or native host installs, and output sinks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_harness.h"
#include "builtins/system/machine_dump.h"
#include "builtins/system/program_hooks.h"

namespace zvb {
namespace {

using test::A;
using test::I;
using test::S;

Value call_in(VM& vm, const char* name, const std::vector<Value>& args) {
    const BuiltinFn* fn = table_find(vm.builtins, name);
    if (!fn) throw std::logic_error(std::string("no builtin ") + name);
    return fn->call(vm, args);
}

TEST(ProgramHooks, AllReceiveArraysWholeButDump) {
    test::expect_array_awareness(program_hook_builtins(),
                                 {"EXECUTE", "EVAL", "ZVB.CHECK$", "ZVB.GLOBAL_GET", "ZVB.GLOBAL_SET", "REACT_BIND",
                                  "UNREACT", "__EVENT_ON", "__EVENT_RAISE"});
    test::expect_array_awareness(machine_dump_builtins(), {});
}

TEST(ProgramHooks, ExecuteAndEvalActThroughTheMachinesHooks) {
    VM vm;
    std::vector<Value> text{S("1 + 2")};
    EXPECT_EQ(call_in(vm, "EVAL", text).type, ValueType::NONE);  // no hook: NONE
    EXPECT_EQ(call_in(vm, "EXECUTE", text).type, ValueType::NONE);

    std::string ran;
    vm.run_source_hook = [&](VM&, const std::string& s) { ran = s; };
    vm.eval_hook = [](VM&, const std::string& s) { return value_from_string("evaluated " + s); };
    call_in(vm, "EXECUTE", text);
    EXPECT_EQ(ran, "1 + 2");
    EXPECT_EQ(value_to_string(call_in(vm, "EVAL", text)), "evaluated 1 + 2");
    EXPECT_EQ(value_to_string(call_in(vm, "EVAL", {I(7)})), "evaluated ");  // a non-string is the empty text
}

TEST(ProgramHooks, CheckAnswersWithTheHostsCheck) {
    VM vm;
    EXPECT_EQ(value_to_string(call_in(vm, "ZVB.CHECK$", {S("x")})),
              "ZVB.CHECK$ unavailable: host did not register on_check");
    vm.check_hook = [](VM&, const std::string& s) { return s == "ok" ? std::string() : "bad: " + s; };
    EXPECT_EQ(test::show(call_in(vm, "ZVB.CHECK$", {S("ok")})), "STRING:");
    EXPECT_EQ(test::show(call_in(vm, "ZVB.CHECK$", {S("PRINT (")})), "STRING:bad: PRINT (");
    EXPECT_EQ(test::show(call_in(vm, "ZVB.CHECK$", {I(1)})), "STRING:bad: ");
}

// With a native dispatcher installed, only events the program registered reach it,
// with their arguments as raised; the program's handler is not called.
TEST(ProgramHooks, RaisedEventsReachTheNativeDispatcherOnlyWhenRegistered) {
    VM vm;
    std::vector<std::string> seen;
    vm.event_hook = [&](const std::string& name, const std::vector<Value>& args) {
        seen.push_back(name + " " + value_to_string(value_new_array(std::vector<Value>(args))));
    };
    call_in(vm, "__EVENT_RAISE", {S("PING"), I(1)});
    EXPECT_TRUE(seen.empty());
    call_in(vm, "__EVENT_ON", {S("PING"), S("NO_SUCH_HANDLER")});
    call_in(vm, "__EVENT_RAISE", {S("PING"), I(1), A({I(2)})});
    call_in(vm, "__EVENT_RAISE", {S("PING")});
    EXPECT_EQ(seen, (std::vector<std::string>{"PING [1, [2]]", "PING []"}));
    EXPECT_EQ(test::error_of(program_hook_builtins(), "__EVENT_RAISE", {}),
              "#23 __EVENT_RAISE: expected at least 1 argument(s), got 0");
}

// Every header and every line is one write of the machine's output.
std::vector<std::string> dump_writes(VM& vm, std::vector<Value> args) {
    std::vector<std::string> writes;
    vm.output_sink = [&](std::string_view text) { writes.emplace_back(text); };
    call_in(vm, "DUMP", args);
    vm.output_sink = nullptr;
    return writes;
}

TEST(MachineDump, WritesThroughTheMachinesOutput) {
    VM vm;
    EXPECT_EQ(dump_writes(vm, {}),
              (std::vector<std::string>{"--- Global Variables (2) ---\n", "  PI = 3.141593\n", "  E = 2.718282\n"}));
    EXPECT_EQ(dump_writes(vm, {S("funcs")}), (std::vector<std::string>{"--- Functions (0) ---\n"}));
    EXPECT_EQ(dump_writes(vm, {S("REACT")}), (std::vector<std::string>{"No reactive bindings.\n"}));
    call_in(vm, "REACT_BIND", {S("T"), S("A + A"), S("F"), A({S("A"), S("A")})});
    EXPECT_EQ(dump_writes(vm, {S("REACT")}),
              (std::vector<std::string>{"--- Reactive Graph (1 bindings) ---\n", "  T -> A + A  [deps: A, A]\n"}));
}

// A frame's line is that of the byte before its instruction index, 0 where there is
// none, and printed signed.
TEST(MachineDump, StackLinesOfFramesWithoutAUsableLine) {
    VM vm;
    Chunk chunk;
    chunk.lines = {7, 8, -3};
    vm.frames = {{&chunk, 0, 0}, {&chunk, 2, 0}, {&chunk, 3, 0}, {&chunk, 4, 0}, {nullptr, 1, 0}};
    EXPECT_EQ(dump_writes(vm, {S("Stack")}),
              (std::vector<std::string>{"--- Call Stack (5 frames) ---\n", "  #0 line 0\n", "  #1 line 8\n",
                                        "  #2 line -3\n", "  #3 line 0\n", "  #4 line 0\n"}));
    vm.frames.clear();
}

}  // namespace
}  // namespace zvb
