// The line hook with a host stop hook: where programs stop (breakpoints once per
// arrival on a line, the step modes by call depth, the line hook, the suppress flag),
// and the views of globals, locals and frames a host reads while stopped.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/builtin_api.h"
#include "engine/convert.h"
#include "engine/debugger.h"
#include "engine/run_source.h"
#include "engine/vm.h"

namespace zvb::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Stop {
    int32_t line;
    std::string reason;
    int64_t depth;
    int32_t current_line;  // vm_current_line seen from inside the hook
    bool operator==(const Stop& o) const {
        return line == o.line && reason == o.reason && depth == o.depth && current_line == o.current_line;
    }
};
std::ostream& operator<<(std::ostream& os, const Stop& s) {
    return os << "{" << s.line << " " << s.reason << " depth " << s.depth << " current " << s.current_line << "}";
}
Stop at(int32_t line, const char* reason, int64_t depth) { return {line, reason, depth, line}; }

struct StopHook : ::testing::Test {
    VM vm;
    std::string out;
    std::vector<Stop> stops;
    // What the host does at a stop; by default it lets the program run on.
    std::function<void(DebuggerState&)> on_stop = [](DebuggerState& d) { d.step_mode = StepMode::RUN; };

    void SetUp() override {
        vm.output_sink = [this](std::string_view t) { out.append(t); };
        debugger().stop_hook = [this](int32_t line, const std::string& reason) {
            stops.push_back({line, reason, vm_call_depth(vm), vm_current_line(vm)});
            on_stop(debugger());
        };
    }
    DebuggerState& debugger() { return vm_debugger(vm); }
};

// A loop body of several instructions on line 3; line 5 is a loop of one line.
const char* const kLoops =
    "T = 0\n"
    "FOR I = 1 TO 3\n"
    "  T = T + I * 2\n"
    "NEXT\n"
    "DO: T = T + 1: LOOP UNTIL T >= 20\n"
    "PRINT T\n";

TEST_F(StopHook, ABreakpointStopsOncePerArrivalOnItsLine) {
    debugger().breakpoints[""] = {3, 5};
    run_source(vm, kLoops);
    // Three arrivals on the body line; the one-line loop never leaves its line.
    EXPECT_EQ(stops, (std::vector<Stop>{at(3, "breakpoint", 1), at(3, "breakpoint", 1), at(3, "breakpoint", 1),
                                        at(5, "breakpoint", 1)}));
    EXPECT_EQ(out, "20\n");
}

TEST_F(StopHook, AStopHookThatChangesNothingStopsAgainOnTheNextNewLine) {
    debugger().breakpoints[""] = {4};
    on_stop = [](DebuggerState&) {};
    run_source(vm, "X1 = 1\nX2 = 2\nX3 = 3\nX4 = 4\nX5 = 5\nX6 = 6\n");
    EXPECT_EQ(stops, (std::vector<Stop>{at(4, "breakpoint", 1), at(5, "step", 1), at(6, "step", 1)}));
    EXPECT_EQ(debugger().step_mode, StepMode::PAUSE);
}

// A host that moves execution from inside its stop hook ("set next statement"): the
// instruction at the new place goes through the loop head first, so the next stop
// comes before line 6's call runs, not inside the function it calls.
TEST_F(StopHook, AStopThatMovesExecutionStopsAgainBeforeTheNewPlaceRuns) {
    debugger().breakpoints[""] = {4};
    on_stop = [this](DebuggerState& d) {
        if (stops.size() > 1) {
            d.step_mode = StepMode::RUN;
            return;
        }
        CallFrame& top = vm.frames.back();
        size_t start = 0;
        while (top.chunk->lines[start] != 6) ++start;
        top.ip = start;  // the next instruction to run: line 6's first
    };
    run_source(vm,
               "FUNCTION F()\n"
               "  PRINT \"in F\"\n"
               "END FUNCTION\n"
               "A = 1\n"
               "PRINT \"skipped\"\n"
               "F()\n");
    EXPECT_EQ(stops, (std::vector<Stop>{at(4, "breakpoint", 1), at(6, "step", 1)}));
    EXPECT_EQ(out, "in F\n");
}

TEST_F(StopHook, SuppressedOrRunningWithoutBreakpointsNothingStops) {
    debugger().breakpoints[""] = {1};
    debugger().suppress = true;
    run_source(vm, "A = 1\nB = 2\n");
    debugger().suppress = false;
    debugger().breakpoints.clear();
    run_source(vm, "A = 1\nB = 2\n");
    EXPECT_TRUE(stops.empty());
}

TEST_F(StopHook, TheLineHookStopsWhereTheHostSays) {
    std::vector<int32_t> asked;
    debugger().line_hook = [&asked](int32_t line) {
        asked.push_back(line);
        return line == 2;
    };
    run_source(vm, "A = 1\nB = A + 1\nC = B + 1\n");
    EXPECT_EQ(asked, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(stops, (std::vector<Stop>{at(2, "breakpoint", 1)}));
}

TEST_F(StopHook, FileBreakpointsMatchThePathWrittenAnyWay) {
    EXPECT_EQ(normalize_source_path("C:/Games/Space/MAIN.zvb"), "c:\\games\\space\\main.zvb");
    debugger().breakpoints["c:\\games\\space\\main.zvb"] = {2};
    debugger().breakpoints["c:\\games\\space\\other.zvb"] = {1};
    SourceRunOptions options;
    options.file_name = "C:/Games/Space/MAIN.zvb";
    run_source(vm, "A = 1\nB = 2\n", options);
    EXPECT_EQ(stops, (std::vector<Stop>{at(2, "breakpoint", 1)}));
}

// Depths: main 1, TOP 2, MIDDLE 3, INNER 4.
const char* const kCalls =
    "FUNCTION INNER(A)\n"     // 1
    "  RETURN A + 1\n"        // 2
    "END FUNCTION\n"          // 3
    "FUNCTION MIDDLE(B)\n"     // 4
    "  C = INNER(B)\n"        // 5
    "  RETURN C * 2\n"        // 6
    "END FUNCTION\n"          // 7
    "FUNCTION TOP(D)\n"       // 8
    "  V = MIDDLE(D)\n"        // 9
    "  RETURN V\n"            // 10
    "END FUNCTION\n"          // 11
    "R = TOP(1)\n"            // 12
    "PRINT R\n";              // 13

// A line that calls a function is one arrival: its breakpoint stops once however often
// the call returns to it (a one-line loop of calls too), and a step over from it stops
// at the next line, once.
TEST_F(StopHook, ALineThatCallsAFunctionIsOneArrival) {
    const char* const program =
        "FUNCTION F(X)\n"                   // 1
        "  RETURN X + 1\n"                  // 2
        "END FUNCTION\n"                    // 3
        "FOR I = 1 TO 3: T = F(I): NEXT\n"  // 4
        "U = F(T) + F(T)\n"                 // 5
        "PRINT U\n";                        // 6
    debugger().breakpoints[""] = {4, 5};
    run_source(vm, program);
    EXPECT_EQ(stops, (std::vector<Stop>{at(4, "breakpoint", 1), at(5, "breakpoint", 1)}));
    stops.clear();
    on_stop = [this](DebuggerState& d) {
        d.step_mode = StepMode::STEP_OVER;
        d.step_over_depth = vm_call_depth(vm);
    };
    debugger().breakpoints[""] = {4};
    debugger().last_lines.clear();
    run_source(vm, program);
    EXPECT_EQ(stops, (std::vector<Stop>{at(4, "breakpoint", 1), at(5, "step", 1), at(6, "step", 1)}));
    EXPECT_EQ(out, "10\n10\n");
}

TEST_F(StopHook, EachStepModeChoosesTheNextStopByCallDepth) {
    struct Case {
        StepMode mode;
        bool keep_breakpoint;
        std::vector<Stop> after;  // the stops after the breakpoint in MIDDLE (line 5, depth 3)
    };
    const Case cases[] = {
        {StepMode::RUN, false, {}},
        // Back from INNER, the rest of line 5 is no new arrival: the breakpoint stopped once.
        {StepMode::RUN, true, {}},
        {StepMode::STEP_IN, false, {at(2, "step", 4)}},
        {StepMode::PAUSE, false, {at(2, "step", 4)}},
        // The call from line 5 runs through, to the next line.
        {StepMode::STEP_OVER, false, {at(6, "step", 3)}},
        // A step out stops on the return, in the rest of line 9 in TOP.
        {StepMode::STEP_OUT, false, {at(9, "step", 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + (c.keep_breakpoint ? " kept" : ""));
        VM machine;
        machine.output_sink = [](std::string_view) {};
        std::vector<Stop> seen;
        DebuggerState& d = vm_debugger(machine);
        d.breakpoints[""] = {5};
        d.stop_hook = [&](int32_t line, const std::string& reason) {
            seen.push_back({line, reason, vm_call_depth(machine), vm_current_line(machine)});
            d.step_mode = seen.size() == 1 ? c.mode : StepMode::RUN;
            d.step_over_depth = d.step_out_depth = vm_call_depth(machine);
            if (!c.keep_breakpoint) d.breakpoints.clear();
        };
        run_source(machine, kCalls);
        std::vector<Stop> expected{at(5, "breakpoint", 3)};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(value_to_string(machine.globals[machine.global_slots.at("R")]), "4");
    }
}

TEST_F(StopHook, ViewsShowTheFramesOfTheCallsAndTheGlobalsOfTheProgram) {
    std::vector<Pairs> locals_inner, locals_outer, locals_main, locals_beyond, locals_negative;
    std::vector<StackFrameInfo> frames_in_inner, frames_in_main;
    Pairs globals;
    on_stop = [&](DebuggerState& d) {
        d.step_mode = StepMode::RUN;
        if (vm_current_line(vm) == 13) {
            // In the main body: no frame but the program's.
            locals_main.push_back(debug_locals_view(vm, 0));
            frames_in_main = debug_stack_view(vm);
            return;
        }
        locals_inner.push_back(debug_locals_view(vm, 0));
        locals_outer.push_back(debug_locals_view(vm, 1));
        locals_beyond.push_back(debug_locals_view(vm, 3));
        locals_negative.push_back(debug_locals_view(vm, -1));
        frames_in_inner = debug_stack_view(vm);
    };
    run_source(vm, "G = 7\n__HIDDEN__ = 1\nMOD__PRIVATE = 2\n");
    debugger().breakpoints[""] = {2, 13};
    SourceRunOptions options;
    options.file_name = "calls.zvb";
    run_source(vm, kCalls, options);

    EXPECT_EQ(locals_main, (std::vector<Pairs>{{}}));
    EXPECT_TRUE(frames_in_main.empty());
    EXPECT_EQ(locals_inner, (std::vector<Pairs>{{{"INNER_A", "1"}}}));
    EXPECT_EQ(locals_outer, (std::vector<Pairs>{{{"MIDDLE_B", "1"}, {"MIDDLE_C", "NONE"}}}));
    // Frame 3 would be the main program's; frame -1 does not exist.
    EXPECT_EQ(locals_beyond, (std::vector<Pairs>{{}}));
    EXPECT_EQ(locals_negative, (std::vector<Pairs>{{}}));
    ASSERT_EQ(frames_in_inner.size(), 3u);
    const std::pair<int32_t, std::string> expected[] = {{9, "TOP"}, {5, "MIDDLE"}, {2, "INNER"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames_in_inner[i].line, expected[i].first);
        EXPECT_EQ(frames_in_inner[i].function, expected[i].second);
        EXPECT_EQ(frames_in_inner[i].file, "calls.zvb");
    }
    // The built-in constants are globals too.
    EXPECT_EQ(debug_globals_view(vm), (Pairs{{"E", "2.718282"}, {"G", "7"}, {"PI", "3.141593"}, {"R", "4"}}));
}

TEST_F(StopHook, AFunctionTheHostCallsIsItsOwnOutermostFrame) {
    run_source(vm, kCalls);
    debugger().breakpoints[""] = {6};
    Pairs locals;
    std::vector<StackFrameInfo> frames;
    on_stop = [&](DebuggerState& d) {
        d.step_mode = StepMode::RUN;
        locals = debug_locals_view(vm, 0);
        frames = debug_stack_view(vm);
    };
    EXPECT_EQ(value_to_string(vm_call_by_name(vm, "MIDDLE", {value_from_int64(3)})), "8");
    EXPECT_EQ(locals, (Pairs{{"MIDDLE_B", "3"}, {"MIDDLE_C", "4"}}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].function, "MIDDLE");
    EXPECT_EQ(frames[0].line, 6);
}

TEST(DebuggerRecord, StartsRunningWithNothingSetAndAttachesThroughAHookOrAChannel) {
    VM vm;
    EXPECT_EQ(vm_call_depth(vm), 0);
    EXPECT_EQ(vm_current_file(vm), "");
    EXPECT_TRUE(debug_stack_view(vm).empty());
    EXPECT_TRUE(debug_locals_view(vm, 0).empty());
    DebuggerState& d = vm_debugger(vm);
    EXPECT_EQ(&d, &vm_debugger(vm));
    EXPECT_EQ(d.step_mode, StepMode::RUN);
    EXPECT_TRUE(d.last_lines.empty());
    EXPECT_TRUE(d.first_stop);
    EXPECT_FALSE(d.attached());
    // Without a channel, the end of a program tells nobody.
    d.stop_hook = [](int32_t, const std::string&) {};
    EXPECT_TRUE(d.attached());
    debug_program_ended(vm);
}

}  // namespace
}  // namespace zvb::test
