// INKEY$ and WAITKEY$ on the console: a pipe or a file gives its bytes to WAITKEY$ and
// nothing to INKEY$; a terminal gives whole key presses, INKEY$ at most once per
// 100 ms.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "console_test_support.h"
#include "platform/console_key_input.h"
#include "platform/standard_input.h"
#include "unit/progress.h"

namespace zvb::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string key(VM& vm, const char* name) { return std::string(value_text(call(vm, name))); }

TEST(KeyInput, WaitkeyTakesTheNextByteOfAPipeAndGivesEmptyAtItsEnd) {
    PipedInput in("a\xC3\n");
    VM vm;
    EXPECT_EQ(key(vm, "WAITKEY$"), "a");
    EXPECT_EQ(key(vm, "WAITKEY$"), "\xC3");  // bytes, not characters: there are no key presses
    EXPECT_EQ(key(vm, "WAITKEY$"), "\n");
    // No waiting at the end: 6000 reads that each waited even one 5 ms slice would take
    // 30 s; without waiting they stay far under 10 s on a loaded machine too.
    auto start = Clock::now();
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(key(vm, "WAITKEY$"), "");
    EXPECT_LT(seconds_since(start), 10.0);
}

TEST(KeyInput, WaitkeyAndInputShareOnePositionInTheInput) {
    PipedInput in("yes\nno\n");
    VM vm;
    std::string line;
    EXPECT_EQ(key(vm, "WAITKEY$"), "y");
    ASSERT_TRUE(stdin_read_line(line));
    EXPECT_EQ(line, "es");
    EXPECT_EQ(key(vm, "WAITKEY$"), "n");
}

TEST(KeyInput, InkeyNeverReadsAPipe) {
    PipedInput in("x");
    VM vm;
    auto until = Clock::now() + std::chrono::milliseconds(250);  // past two poll intervals
    while (Clock::now() < until) {
        ASSERT_EQ(key(vm, "INKEY$"), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(key(vm, "WAITKEY$"), "x");
}

TEST(KeyInput, ThePollGateLetsAPollThroughAtMostEvery100Ms) {
    constexpr int64_t ms = 1'000'000;
    struct Ask {
        int64_t at;
        bool due;
    };
    const Ask asks[] = {
        {1000 * ms, false},                // the first ask only starts the clock
        {1050 * ms, false},                //
        {1100 * ms - 1, false},            // 99,999,999 ns: not yet
        {1100 * ms, true},                 // 100 ms after the start
        {1150 * ms, false},                // counted from the last poll
        {1200 * ms, true},                 //
        {5000 * ms, true},                 // a long pause: at once
        {5000 * ms + 1, false},
    };
    KeyPollGate gate;
    for (const Ask& a : asks) EXPECT_EQ(gate.due(a.at), a.due) << a.at;
}

// Runs in a process of its own (the test re-runs itself), whose standard input is a
// terminal from the start: the process's terminal reader is built for its standard
// input once, and INKEY$'s clock starts with the process. Exits 0 when every read
// gives what it should, else reports what was read.
void read_keys_from_a_terminal() {
    alarm(kHangGuardSeconds);  // a read that never returns ends the process instead of the test run
    Terminal term;
    dup2(term.slave, STDIN_FILENO);
    term.type("qz\x1b[A");
    VM vm;
    std::string out = key(vm, "INKEY$") + "|";  // the first call only starts the clock, though "q" waits
    std::string k;
    Clock::time_point asked;  // before the call whose poll found the key
    wait_until([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        asked = Clock::now();
        k = key(vm, "INKEY$");
        return !k.empty();
    });
    out += k + "|";
    // Within 100 ms of that poll INKEY$ gives nothing, though "z" waits. A call that a
    // loaded machine held up past that may take the "z" itself.
    const std::string early = key(vm, "INKEY$");
    if (!early.empty() && Clock::now() - asked < std::chrono::milliseconds(100)) out += "(polled again: " + early + ")";
    out += (early.empty() ? key(vm, "WAITKEY$") : early) + "|";  // "z"
    out += key(vm, "WAITKEY$") + "|";  // the arrow key, whole
    const pid_t reader = this_thread_id();
    std::thread typist([&] {
        wait_until([&] { return thread_waits(reader); });
        term.type("w");
    });
    out += key(vm, "WAITKEY$");  // waits for the "w"
    typist.join();
    end_terminal_child(out == "|q|z|\x1b[A|w", "read", out);
}

TEST(KeyInput, ATerminalGivesWholeKeyPresses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(read_keys_from_a_terminal(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zvb::test
