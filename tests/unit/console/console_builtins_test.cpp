// The console builtins: the sequences they write and where they go, the tracked
// cursor behind GETX and GETY, OPTION's switches, SLEEP's slices, and the window
// branches of CLS, INKEY$ and WAITKEY$.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include <fcntl.h>

#include "builtins/system/console.h"
#include "builtins/system/output_capture.h"
#include "console_test_support.h"
#include "engine/media_services.h"
#include "engine/run_source.h"

namespace zvb::test {
namespace {

const std::string kClear = "\x1b[2J\x1b[H";

TEST(ConsoleBuiltins, ScreenSequencesGoThroughTheMachinesOutput) {
    struct Case {
        const char* name;
        std::vector<Value> args;
        std::string written;  // or, for a failing call, its error
    };
    const Case cases[] = {
        {"CLS", {}, kClear},
        {"CLS", {I(255), I(0), I(0)}, "\x1b[48;2;255;0;0m" + kClear},
        {"CLS", {I(300), I(256), I(-1)}, "\x1b[48;2;44;0;255m" + kClear},  // low 8 bits
        {"CLS", {F(2.9), S("7"), B(true)}, "\x1b[48;2;2;0;1m" + kClear},
        {"CLS", {I(1), I(2)}, kClear},  // a colour needs all three
        {"CLS", {I(1), I(2), I(3), I(4)}, "#23 CLS: expected at most 3 argument(s), got 4"},
        {"LOCATE", {I(5), I(10)}, "\x1b[5;10H"},
        {"LOCATE", {I(0), I(-3)}, "\x1b[0;-3H"},                 // written unchanged
        {"LOCATE", {I(4294967301LL), F(-1.5)}, "\x1b[2147483647;-1H"},   // saturated to 32 bits
        {"LOCATE", {I(5)}, "#23 LOCATE: expected at least 2 argument(s), got 1"},
        {"CURSOR", {B(true)}, "\x1b[?25h"},
        {"CURSOR", {I(0)}, "\x1b[?25l"},
        {"CURSOR", {S("x")}, "\x1b[?25h"},
        {"CURSOR", {A({I(1), I(0)})}, "\x1b[?25l"},  // the array whole, once: not all truthy
        {"CURSOR", {}, "#23 CURSOR: expected at least 1 argument(s), got 0"},
        {"COLOR", {}, "#23 COLOR: expected at least 1 argument(s), got 0"},
        {"SLEEP", {}, "#23 SLEEP: expected at least 1 argument(s), got 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + value_to_string(value_new_array(std::vector<Value>(c.args))));
        Machine m;
        std::string error = error_of(m.vm, c.name, c.args);
        EXPECT_EQ(error == "no error" ? m.out : error, c.written);
    }
}

TEST(ConsoleBuiltins, ColourGoesStraightToATerminalAndNeverIntoACapture) {
    Terminal term;
    {
        StreamSwap out(STDOUT_FILENO, term.slave);
        Machine m;
        call(m.vm, "OUTPUT.CAPTURE_BEGIN");
        call(m.vm, "CLS");
        call(m.vm, "COLOR", {I(14), I(1)});
        EXPECT_EQ(term.screen(), "\x1b[93;44m");
        call(m.vm, "LOCATE", {I(2), I(3)});
        EXPECT_EQ(value_text(call(m.vm, "OUTPUT.CAPTURE_END$")), kClear + "\x1b[2;3H");
        EXPECT_EQ(m.out, "");

        call(m.vm, "COLOR", {I(7)});
        EXPECT_EQ(term.screen(), "\x1b[37;40m");
        call(m.vm, "COLOR", {I(-1)});  // every attribute bit set
        EXPECT_EQ(term.screen(), "\x1b[97;107m");
        call(m.vm, "COLOR", {I(14), A({I(1)})});  // an array background reads as 0
        EXPECT_EQ(term.screen(), "\x1b[93;40m");
    }
    // Standard output that is no terminal has no colours to change.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        StreamSwap out(STDOUT_FILENO, fds[1]);
        VM vm;
        call(vm, "COLOR", {I(14), I(1)});
    }
    close(fds[1]);
    char c;
    EXPECT_EQ(read(fds[0], &c, 1), 0);
    close(fds[0]);
}

TEST(ConsoleBuiltins, GetxAndGetyFollowWhatReachesTheTerminal) {
    Terminal term;
    VM vm;
    {
        StreamSwap out(STDOUT_FILENO, term.slave);
        auto position = [&] {
            return value_to_string(call(vm, "GETY")) + "," + value_to_string(call(vm, "GETX"));
        };
        call(vm, "LOCATE", {I(5), I(10)});
        EXPECT_EQ(position(), "5,10");
        EXPECT_EQ(term.screen(), "\x1b[5;10H");
        call(vm, "CLS");
        EXPECT_EQ(position(), "1,1");

        // Text that a capture or a host's sink takes never reaches the terminal.
        call(vm, "OUTPUT.CAPTURE_BEGIN");
        call(vm, "LOCATE", {I(3), I(7)});
        call(vm, "OUTPUT.CAPTURE_END$");
        Machine hosted;
        call(hosted.vm, "LOCATE", {I(4), I(4)});
        EXPECT_EQ(position(), "1,1");

        call(vm, "LOCATE", {I(8), I(2)});
        EXPECT_EQ(position(), "8,2");

        // The machine's own output (PRINT) moves it too.
        output_write(vm, "abc\nde");
        std::fflush(stdout);
        EXPECT_EQ(position(), "9,3");
    }
    // Redirected to a file, there is no console cursor to report.
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        StreamSwap out(STDOUT_FILENO, fileno(file));
        EXPECT_EQ(show(call(vm, "GETX")), "INT64:1");
        EXPECT_EQ(show(call(vm, "GETY")), "INT64:1");
    }
    std::fclose(file);
}

TEST(ConsoleBuiltins, OptionSwitchesErrorColouringAndAutoIndent) {
    struct Step {
        std::vector<Value> args;
        bool colour, indent;  // the settings afterwards
    };
    const Step steps[] = {
        {{S("nocolor")}, false, true},    {{S("COLOR")}, true, true},
        {{S("PlainText")}, false, true},  {{S("COLOUR")}, false, true},  // unknown: nothing
        {{S("color")}, true, true},
        {{I(1)}, true, true},             {{S("NOAUTOIDENT")}, true, false},
        {{S("autoindent")}, true, true},  {{S("NoAutoIndent")}, true, false},
        {{S("AUTOIDENT")}, true, true},   {{A({S("NOCOLOR")})}, true, true},  // no STRING: no name
    };
    VM vm;
    for (const Step& s : steps) {
        SCOPED_TRACE(value_to_string(value_new_array(std::vector<Value>(s.args))));
        EXPECT_EQ(show(call(vm, "OPTION", s.args)), "NONE:NONE");
        EXPECT_EQ(error_colour_enabled.load(), s.colour);
        EXPECT_EQ(auto_indent_enabled.load(), s.indent);
    }
    call(vm, "OPTION", {S("NOCOLOR")});
    EXPECT_EQ(format_error_report(99, "m", 0), "Error #99: m\n");
    call(vm, "OPTION", {S("COLOR")});
    EXPECT_NE(format_error_report(99, "m", 0).find("\x1b[91m"), std::string::npos);
}

TEST(ConsoleBuiltins, SleepWorksInSlicesAndStopsWhenTheMachineIsAskedTo) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        Value ms;
        int slices;
    };
    const Case cases[] = {{I(12), 3}, {I(5), 1}, {I(0), 0}, {I(-1), 0}, {F(10.9), 2}, {I(-4294967295LL), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(value_to_string(c.ms));
        VM vm;
        int calls = 0;
        vm.periodic_callback = [&] { ++calls; };
        auto start = Clock::now();
        call(vm, "SLEEP", {c.ms});
        EXPECT_EQ(calls, c.slices);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(5 * (c.slices - 1)));
    }

    VM vm;
    int calls = 0;
    vm.periodic_callback = [&] {
        ++calls;
        vm.abort_requested = true;  // an END inside the callback
    };
    // Slept out, the 30 s would be far past the 10 s that a loaded machine stays under.
    auto start = Clock::now();
    call(vm, "SLEEP", {I(30000)});
    EXPECT_EQ(calls, 1);
    EXPECT_LT(seconds_since(start), 10.0);

    // 2^32 + 12 ms is a long sleep (saturated to 32 bits), not the 12 ms of its low bits:
    // it is still going at the fourth slice, where the program ends it.
    VM long_sleep;
    int slices = 0;
    long_sleep.periodic_callback = [&] { long_sleep.abort_requested = ++slices == 4; };
    call(long_sleep, "SLEEP", {I(4294967308LL)});
    EXPECT_EQ(slices, 4);
}

TEST(ConsoleBuiltins, SleepFlushesStandardOutput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        StreamSwap out(STDOUT_FILENO, fds[1]);
        VM vm;
        output_write(vm, "before the pause");  // a pipe is fully buffered
        call(vm, "SLEEP", {I(0)});
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        char buf[64];
        ssize_t n = read(fds[0], buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "before the pause");
    }
    close(fds[0]);
    close(fds[1]);
}

// A window that holds keys for INKEY$ and WAITKEY$ (a pump delivers the next one)
// and logs its clears.
struct FakeWindow : ::testing::Test {
    static inline std::deque<std::string> keys;
    static inline std::string key;
    static inline bool available = false;
    static inline std::string clears;
    static inline int serves = 0;
    static const GraphicsServices* services() {
        static const GraphicsServices s{
            [] { return true; },
            [](uint32_t, uint64_t&, WindowEvent&) { return false; },
            [] {
                if (keys.empty()) return;
                key = keys.front();
                keys.pop_front();
                available = true;
            },
            [] { ++serves; },
            [](bool, std::string& out) {
                if (!available) return false;
                available = false;
                out = key;
                return true;
            },
            [] { return uint64_t{0}; },
            [](uint64_t) { return uint64_t{0}; },
            [](uint8_t r, uint8_t g, uint8_t b) {
                clears += std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ";";
            },
            [] {},
            [](const void*) {},
            [](uint64_t) {},
            [] {},
            [](bool) {},
            [] {},
            [] {},
        };
        return &s;
    }
    void SetUp() override {
        keys.clear();
        available = false;
        clears.clear();
        serves = 0;
        set_graphics_services(services());
    }
    void TearDown() override { set_graphics_services(nullptr); }
};

TEST_F(FakeWindow, ClsClearsTheWindowAndWritesNothing) {
    Machine m;
    call(m.vm, "CLS", {I(255), I(0), I(0)});
    call(m.vm, "CLS");
    call(m.vm, "CLS", {I(300), I(-1), I(7)});
    EXPECT_EQ(clears, "255,0,0;0,0,0;44,255,7;");
    EXPECT_EQ(m.out, "");
}

TEST_F(FakeWindow, KeysComeFromTheWindow) {
    VM vm;
    EXPECT_EQ(value_text(call(vm, "INKEY$")), "");
    keys = {"a", "Escape"};
    EXPECT_EQ(value_text(call(vm, "INKEY$")), "a");
    EXPECT_EQ(value_text(call(vm, "WAITKEY$")), "Escape");

    // WAITKEY$ serves the periodic callback while it waits.
    int calls = 0;
    vm.periodic_callback = [&] {
        if (++calls == 3) keys.push_back("b");
    };
    EXPECT_EQ(value_text(call(vm, "WAITKEY$")), "b");
    EXPECT_EQ(calls, 3);

    // An END while waiting gives "".
    vm.periodic_callback = [&] { vm.abort_requested = true; };
    EXPECT_EQ(show(call(vm, "WAITKEY$")), "STRING:");
}

// SLEEP serves the window after each of its 5 ms slices, handlers or not.
TEST_F(FakeWindow, SleepServesTheWindowInSlices) {
    VM vm;
    call(vm, "SLEEP", {I(12)});
    EXPECT_EQ(serves, 3);
    call(vm, "SLEEP", {I(0)});
    EXPECT_EQ(serves, 3);
}

// TRON and TROFF say so through the machine's output (a sink or capture takes the
// words), and only the instructions run between them are traced, on standard error.
TEST(ConsoleBuiltins, TronAndTroffSwitchTracingBetweenThem) {
    VM vm;
    std::string out;
    vm.output_sink = [&](std::string_view t) { out.append(t); };
    testing::internal::CaptureStderr();
    run_source(vm, "A = 1\nTRON\nB = 2\nTROFF\nC = 3\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Trace ON\nTrace OFF\n");
    EXPECT_FALSE(vm.trace);
    EXPECT_EQ(err.rfind("[TRACE] line 2 op ", 0), 0u) << err;  // first: the rest of TRON's line
    EXPECT_NE(err.find("[TRACE] line 3 op "), std::string::npos) << err;
    EXPECT_NE(err.find("[TRACE] line 4 op "), std::string::npos) << err;  // TROFF's own call
    EXPECT_EQ(err.find("line 5"), std::string::npos) << err;
    EXPECT_EQ(err.back(), '\n');
}

TEST(ConsoleBuiltins, RegisteredCountsAndArrayAwareness) {
    BuiltinFamily console = console_builtins(), capture = output_capture_builtins();
    // Every console builtin receives arrays whole, except the trace switches.
    for (size_t i = 0; i < console.count; ++i) {
        const std::string name = console.rows[i].name;
        EXPECT_EQ(is_array_aware_builtin(name), name != "TRON" && name != "TROFF") << name;
    }
    for (size_t i = 0; i < capture.count; ++i) {
        EXPECT_FALSE(is_array_aware_builtin(capture.rows[i].name)) << capture.rows[i].name;
        EXPECT_EQ(capture.rows[i].min_args, 0);
        EXPECT_EQ(capture.rows[i].max_args, 0);
    }
    VM vm;
    EXPECT_EQ(error_of(vm, "GETX", {I(1)}), "#23 GETX: expected at most 0 argument(s), got 1");
}

}  // namespace
}  // namespace zvb::test
