// SIGTERM read as the window's close, in the process: a host's handler installed over the
// runtime's that calls the action it replaced sees every signal, each also read as a
// close, stays installed, and the host's pending alarm is left alone; a signal that
// comes while a QUIT handler runs is that handler's; and which readings of a close are
// hearing it. That the grace and a second signal end the process, with its output
// written, needs a process of its own (tests/native/signal_host.c, the quit signal and
// signal end scripts).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <vector>

#include <unistd.h>

#include "graphics/quit_signals.h"

namespace zvb::test {
namespace {

int g_host_saw = 0;
struct sigaction g_replaced_by_host;

void host_handler(int sig) {
    ++g_host_saw;
    g_replaced_by_host.sa_handler(sig);
}

void set_plain_action(int sig, void (*handler)(int), struct sigaction* replaced = nullptr) {
    struct sigaction a {};
    a.sa_handler = handler;
    sigemptyset(&a.sa_mask);
    sigaction(sig, &a, replaced);
}

void (*action_of(int sig))(int) {
    struct sigaction a {};
    sigaction(sig, nullptr, &a);
    return a.sa_handler;
}

// SDL's start as the media make it, without a device: the signals are read as a close.
struct WindowSignals : ::testing::Test {
    static void SetUpTestSuite() {
        set_plain_action(SIGTERM, SIG_DFL);
        quit_signals_set_grace(std::chrono::hours(1));
        quit_signals_before_sdl_start();
        quit_signals_after_sdl_start(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    void TearDown() override { quit_signal_read(CloseReading::MACHINE_ENDS); }
};

TEST_F(WindowSignals, AHostsHandlerOverTheRuntimesStaysAndItsAlarmIsLeftAlone) {
    ASSERT_NE(action_of(SIGTERM), SIG_DFL);  // taken
    alarm(600);                               // the host's time limit
    set_plain_action(SIGTERM, host_handler, &g_replaced_by_host);
    for (int i = 1; i <= 3; ++i) {
        raise(SIGTERM);
        EXPECT_EQ(g_host_saw, i);
        EXPECT_TRUE(quit_signal_waiting());  // read as the close: the process lives
        EXPECT_EQ(action_of(SIGTERM), host_handler);
        quit_signal_read(CloseReading::POLLED);
    }
    const unsigned left = alarm(0);
    EXPECT_GT(left, 590u);
    EXPECT_LE(left, 600u);
    quit_signals_after_sdl_end(0);
    EXPECT_EQ(action_of(SIGTERM), host_handler);  // not ours to take back
    sigaction(SIGTERM, &g_replaced_by_host, nullptr);
    quit_signals_after_sdl_start(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

TEST_F(WindowSignals, ASignalWhileTheQuitHandlerRunsIsItsOwn) {
    quit_signal_read(CloseReading::HANDLER_BEGINS);
    raise(SIGTERM);
    raise(SIGTERM);
    EXPECT_FALSE(quit_signal_waiting());
    quit_signal_read(CloseReading::HANDLER_ENDS);
    raise(SIGTERM);
    EXPECT_TRUE(quit_signal_waiting());  // after it, a signal is a new close
}

// After a SIGTERM, the readings in order: whether the program has heard it.
TEST_F(WindowSignals, TheReadingsThatHearAClose) {
    using R = CloseReading;
    const struct {
        const char* name;
        std::vector<R> readings;
        bool heard;
    } cases[] = {
        {"polled", {R::POLLED}, true},
        {"QUIT handler", {R::HANDLER_BEGINS, R::HANDLER_ENDS}, true},
        {"events before it", {R::EARLIER_EVENT, R::EARLIER_EVENT}, false},
        {"Escape alone", {R::ESCAPE}, false},
        {"Escape, then its window left", {R::ESCAPE, R::WINDOW_LEFT}, true},
        {"its window left without Escape", {R::WINDOW_LEFT}, false},
        {"SCREENFLIP closed the window on it", {R::WINDOW_CLOSED}, false},
        {"then polled", {R::WINDOW_CLOSED, R::POLLED}, true},
        {"then Escape and GFX.CLOSE", {R::WINDOW_CLOSED, R::ESCAPE, R::WINDOW_LEFT}, true},
        {"the machine ended", {R::MACHINE_ENDS}, true},
    };
    for (const auto& c : cases) {
        raise(SIGTERM);
        ASSERT_TRUE(quit_signal_waiting()) << c.name;
        for (R r : c.readings) quit_signal_read(r);
        EXPECT_EQ(!quit_signal_waiting(), c.heard) << c.name;
        quit_signal_read(R::MACHINE_ENDS);
    }
}

}  // namespace
}  // namespace zvb::test
