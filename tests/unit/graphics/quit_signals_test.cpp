// The wrapper of SDL's signal handler, with a stand-in for SDL's (which, like SDL's,
// makes itself the signal's action again) and a host's handler installed over the
// wrapper that calls the action it replaced: every signal reaches the host's handler and
// SDL's, the host's stays installed, and the host's pending alarm is left alone. That
// the grace ends a program that does not hear the quit, and flushes its output first,
// needs a process of its own (tests/native/signal_host.c).
#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

#include "graphics/quit_signals.h"

namespace zvb::test {
namespace {

int g_noted = 0;
int g_host_saw = 0;
struct sigaction g_replaced_by_host;

void stand_in_for_sdl(int sig) {
    signal(sig, stand_in_for_sdl);
    ++g_noted;
    quit_signal_heard();  // as a pump on another thread may, the moment it is noted
}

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

TEST(QuitSignals, AHostsHandlerOverTheWrapperStaysAndItsAlarmIsLeftAlone) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    set_plain_action(SIGTERM, SIG_DFL);
    alarm(600);  // the host's time limit
    quit_signals_before_sdl_start();
    set_plain_action(SIGTERM, stand_in_for_sdl);  // what SDL's start does
    quit_signals_after_sdl_start(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    ASSERT_NE(action_of(SIGTERM), stand_in_for_sdl);  // wrapped

    set_plain_action(SIGTERM, host_handler, &g_replaced_by_host);
    for (int i = 1; i <= 3; ++i) {
        raise(SIGTERM);
        EXPECT_EQ(g_host_saw, i);
        EXPECT_EQ(g_noted, i);
        EXPECT_EQ(action_of(SIGTERM), host_handler);
    }
    const unsigned left = alarm(0);
    EXPECT_GT(left, 590u);
    EXPECT_LE(left, 600u);

    quit_signals_after_sdl_end(0);
    EXPECT_EQ(action_of(SIGTERM), host_handler);  // not ours to take back
    set_plain_action(SIGTERM, SIG_DFL);
}

}  // namespace
}  // namespace zvb::test
