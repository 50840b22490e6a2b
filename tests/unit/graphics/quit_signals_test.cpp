// The grace of a kill while SDL's events run, with a stand-in for SDL's signal handler
// (the one the wrapper calls): a quit the program hears at once, as a pump on another
// thread may the moment SDL's handler has noted it, finds its alarm already in place and
// gives it back; a quit not heard keeps its alarm until it is.
#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

#include "graphics/quit_signals.h"

namespace zvb::test {
namespace {

int g_noted = 0;
bool g_heard_at_once = false;

void stand_in_for_sdl(int) {
    ++g_noted;
    if (g_heard_at_once) quit_signal_heard();
}

void set_plain_action(int sig, void (*handler)(int)) {
    struct sigaction a {};
    a.sa_handler = handler;
    sigemptyset(&a.sa_mask);
    sigaction(sig, &a, nullptr);
}

bool alarm_is_default() {
    struct sigaction a {};
    sigaction(SIGALRM, nullptr, &a);
    return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_DFL;
}

TEST(QuitSignals, TheGraceIsInPlaceBeforeTheQuitCanBeHeard) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    set_plain_action(SIGTERM, SIG_DFL);
    set_plain_action(SIGALRM, SIG_DFL);
    quit_signals_before_sdl_start();
    set_plain_action(SIGTERM, stand_in_for_sdl);  // what SDL's start does
    quit_signals_after_sdl_start(SDL_INIT_VIDEO | SDL_INIT_EVENTS);

    g_heard_at_once = true;
    raise(SIGTERM);
    EXPECT_EQ(g_noted, 1);
    EXPECT_TRUE(alarm_is_default());
    EXPECT_EQ(alarm(0), 0u);  // no alarm left behind

    g_heard_at_once = false;
    raise(SIGTERM);
    EXPECT_EQ(g_noted, 2);
    EXPECT_FALSE(alarm_is_default());  // the grace runs
    quit_signal_heard();
    EXPECT_TRUE(alarm_is_default());
    EXPECT_EQ(alarm(0), 0u);

    quit_signals_after_sdl_end(0);
    struct sigaction term {};
    sigaction(SIGTERM, nullptr, &term);
    EXPECT_EQ(term.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace zvb::test
