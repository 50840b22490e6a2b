// The debugger line channel: a front end at the other end of a socket pair reads the
// "stopped" and "ended" lines while the machine, running a function a host called by
// name on a worker thread, waits to be resumed; views read while it waits; a front end
// that went away never takes the process down.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/builtin_api.h"
#include "engine/convert.h"
#include "engine/debugger.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "unit/progress.h"

namespace zvb::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A connected pair of stream sockets: the machine's end and the front end's.
struct SocketPair {
    int machine = -1;
    int front = -1;
    SocketPair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            machine = fds[0];
            front = fds[1];
        }
    }
    ~SocketPair() {
        close_front();
        if (machine >= 0) ::close(machine);
    }
    void close_front() {
        if (front >= 0) ::close(front);
        front = -1;
    }
    // One line from the front end's side, without its "\n"; "<timeout>" when none
    // arrives before the progress deadline.
    std::string read_line() const {
        std::string line;
        for (;;) {
            pollfd p{front, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kProgressDeadline).count())) != 1)
                return "<timeout>";
            char c;
            if (::recv(front, &c, 1, 0) != 1) return "<closed>";
            if (c == '\n') return line;
            line += c;
        }
    }
    bool nothing_sent() const {
        pollfd p{front, POLLIN, 0};
        return ::poll(&p, 1, 50) == 0;
    }
};

// SCALE's three body lines are 2, 3 and 4.
const char* const kProgram =
    "FUNCTION SCALE(X)\n"
    "  Y = X * 2\n"
    "  Z = Y + 1\n"
    "  RETURN Z\n"
    "END FUNCTION\n"
    "PRINT SCALE(1)\n";

struct LineChannel : ::testing::Test {
    VM vm;
    SocketPair sockets;
    DebugLineChannel channel;
    std::thread worker;
    Value result;
    std::string error;
    std::atomic<bool> finished{false};

    void SetUp() override {
        ASSERT_GE(sockets.machine, 0);
        vm.output_sink = [](std::string_view) {};
        channel.connected = true;
        channel.socket = sockets.machine;
        vm_debugger(vm).channel = &channel;
    }
    void TearDown() override {
        // A failed test may leave the worker waiting: let it run to its end.
        vm.debugger->breakpoints.clear();
        if (!worker.joinable()) return;
        resume_until_finished();
        worker.join();
    }
    DebuggerState& debugger() { return *vm.debugger; }

    // The host's call by name, on a thread of its own: it blocks at every stop.
    void call_on_worker(const std::string& name, int64_t arg) {
        worker = std::thread([this, name, arg] {
            try {
                result = vm_call_by_name(vm, name, {value_from_int64(arg)});
            } catch (const std::exception& e) {
                error = e.what();
            }
            finished = true;
        });
    }
    void join() {
        worker.join();
        EXPECT_EQ(error, "");
    }
    // What a front end does when the user picks the next step.
    void resume(StepMode mode) {
        DebuggerState& d = debugger();
        d.step_mode = mode;
        if (mode == StepMode::STEP_OVER) d.step_over_depth = vm_call_depth(vm);
        if (mode == StepMode::STEP_OUT) d.step_out_depth = vm_call_depth(vm);
        {
            std::lock_guard<std::mutex> hold(d.lock);
            d.resume = true;
        }
        d.resumed.notify_all();
    }
    // For a front end that cannot tell when the machine waits: resumes again and
    // again (a resume sent before a stop is dropped) until the call is over.
    void resume_until_finished() {
        wait_until([this] {
            resume(StepMode::RUN);
            return finished.load();
        });
    }
};

TEST_F(LineChannel, StopsInAFunctionTheHostCallsAndStepsOverToTheNextLine) {
    debugger().breakpoints[""] = {2};
    debugger().program_file = "C:\\proj\\main.zvb";
    // Inside a program run the channel never stops, not even in a called function.
    run_source(vm, kProgram);
    EXPECT_TRUE(sockets.nothing_sent());

    call_on_worker("SCALE", 5);
    // The first stop is reported as the entry; the chunk names no file, so the
    // program file stands in.
    EXPECT_EQ(sockets.read_line(), "stopped entry 2 C:\\proj\\main.zvb");
    EXPECT_EQ(debug_locals_view(vm, 0), (Pairs{{"SCALE_X", "5"}, {"SCALE_Y", "NONE"}, {"SCALE_Z", "NONE"}}));
    ASSERT_EQ(debug_stack_view(vm).size(), 1u);
    EXPECT_EQ(debug_stack_view(vm)[0].line, 2);
    EXPECT_EQ(debug_stack_view(vm)[0].function, "SCALE");
    EXPECT_EQ(vm_current_line(vm), 2);

    resume(StepMode::STEP_OVER);
    EXPECT_EQ(sockets.read_line(), "stopped step 3 C:\\proj\\main.zvb");
    EXPECT_EQ(debug_locals_view(vm, 0)[1], (std::pair<std::string, std::string>{"SCALE_Y", "10"}));

    resume(StepMode::RUN);
    join();
    EXPECT_EQ(value_to_string(result), "11");
    EXPECT_TRUE(sockets.nothing_sent());

    // END tells the front end that the program is over.
    run_source(vm, "END\n");
    EXPECT_EQ(sockets.read_line(), "ended");
}

TEST_F(LineChannel, ReportsTheChunksFileAndMatchesItsBreakpointsByNormalisedPath) {
    SourceRunOptions options;
    options.file_name = "D:/Games/Demo.zvb";
    run_source(vm, kProgram, options);
    debugger().program_file = "ignored.zvb";
    debugger().breakpoints["d:\\games\\demo.zvb"] = {3};
    debugger().breakpoints["d:\\games\\other.zvb"] = {2};

    call_on_worker("SCALE", 1);
    EXPECT_EQ(sockets.read_line(), "stopped entry 3 D:/Games/Demo.zvb");
    resume(StepMode::RUN);
    join();

    // Only the first stop is the entry.
    call_on_worker("SCALE", 1);
    EXPECT_EQ(sockets.read_line(), "stopped breakpoint 3 D:/Games/Demo.zvb");
    resume(StepMode::RUN);
    join();
}

TEST_F(LineChannel, AFrontEndThatWentAwayNeitherKillsTheProcessNorBlocksTheEnd) {
    run_source(vm, kProgram);
    sockets.close_front();
    debugger().breakpoints[""] = {2, 3, 4};
    call_on_worker("SCALE", 2);
    // The stops' messages go nowhere (without SIGPIPE); the machine still waits for
    // each resume.
    resume_until_finished();
    join();
    EXPECT_EQ(value_to_string(result), "5");
    debug_program_ended(vm);
}

TEST_F(LineChannel, AResumeSentBeforeTheWaitBeginsIsNotLost) {
    DebuggerState& d = debugger();
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.resume = true;
    }
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        debugger_wait_resume(d);
        returned = true;
    });
    const bool in_time = wait_until([&] { return returned.load(); });
    if (!in_time) resume(StepMode::RUN);
    waiter.join();
    EXPECT_TRUE(in_time);
    EXPECT_FALSE(d.resume);
}

TEST(LineChannelMessages, StopLinesCarryTheLineAndFileOnlyWhenKnown) {
    struct Case {
        const char* reason;
        int32_t line;
        const char* file;
        const char* text;
    };
    const Case cases[] = {
        {"step", 12, "C:\\src\\game.zvb", "stopped step 12 C:\\src\\game.zvb"},
        {"breakpoint", 7, "", "stopped breakpoint 7"},
        {"entry", 0, "main.zvb", "stopped entry main.zvb"},
        {"step", 0, "", "stopped step"},
    };
    SocketPair sockets;
    DebugLineChannel channel{true, sockets.machine};
    for (const Case& c : cases) {
        debugger_send_stopped(channel, c.reason, c.line, c.file);
        EXPECT_EQ(sockets.read_line(), c.text);
    }
    debugger_send_ended(channel);
    EXPECT_EQ(sockets.read_line(), "ended");

    // A channel that is not connected, or has no socket, sends nothing.
    DebugLineChannel idle{false, sockets.machine};
    debugger_send_line(idle, "x");
    DebugLineChannel none{true, -1};
    debugger_send_line(none, "x");
    EXPECT_TRUE(sockets.nothing_sent());
}

}  // namespace
}  // namespace zvb::test
