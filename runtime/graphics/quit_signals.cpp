// SIGINT and SIGTERM while SDL's events run (quit_signals.h).
//
// SDL's handler only notes the signal; its next event pump queues the quit. Ours, put
// in SDL's place, calls it and then waits for the program to hear the quit
// (quit_signal_heard). The wait is an alarm (SIGALRM, taken only while its action is the
// default one, which would end the process anyway); where a program uses SIGALRM
// itself, a second signal still ends it. Everything a handler touches is a lock-free
// atomic or a call that is safe in a signal handler.
#include "graphics/quit_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <unistd.h>

namespace zvb {

namespace {

// How long a noted quit may wait for an event pump. A program drawing frames pumps many
// times a second; one that has not pumped for this long is not reading its events.
constexpr unsigned kQuitGraceSeconds = 2;

constexpr int kQuitSignals[] = {SIGINT, SIGTERM};
constexpr size_t kQuitSignalCount = sizeof kQuitSignals / sizeof kQuitSignals[0];

struct QuitSignal {
    struct sigaction before;  // before SDL's start
    struct sigaction sdl;     // SDL's, which ours calls
    std::atomic<bool> wrapped{false};
};

QuitSignal g_signals[kQuitSignalCount];
std::atomic<bool> g_window{false};     // SDL's video runs
std::atomic<int> g_waiting{0};         // the signal whose quit waits to be heard; 0: none
std::atomic<bool> g_alarm_set{false};  // the grace alarm is ours
struct sigaction g_alarm_before;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read and written in signal handlers");

bool is_default(const struct sigaction& a) { return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_DFL; }

void set_action(int sig, void (*handler)(int)) {
    struct sigaction a {};
    a.sa_handler = handler;
    a.sa_flags = SA_RESTART;
    sigemptyset(&a.sa_mask);
    sigaction(sig, &a, nullptr);
}

// Ends the process by the signal's default action; called from a handler, the signal
// is delivered when that handler returns (a handler's own signal is blocked in it).
void end_by(int sig) {
    set_action(sig, SIG_DFL);
    raise(sig);
}

void give_back_alarm() {
    if (!g_alarm_set.exchange(false)) return;
    alarm(0);
    sigaction(SIGALRM, &g_alarm_before, nullptr);
}

void on_grace_over(int) {
    const int saved_errno = errno;
    give_back_alarm();
    if (const int sig = g_waiting.load()) end_by(sig);
    errno = saved_errno;
}

// Starts the grace, unless SIGALRM is not ours to take (a program's own, or our grace
// still being given back). The alarm is in place before it is published as ours: the
// program may hear the quit, and give the alarm back, on another thread at any moment
// after that.
void arm_grace() {
    struct sigaction alarm_now;
    if (sigaction(SIGALRM, nullptr, &alarm_now) != 0 || !is_default(alarm_now)) return;
    g_alarm_before = alarm_now;
    set_action(SIGALRM, on_grace_over);
    alarm(kQuitGraceSeconds);
    g_alarm_set = true;
}

void on_quit_signal(int sig) {
    const int saved_errno = errno;
    const size_t k = sig == kQuitSignals[0] ? 0 : 1;
    int none = 0;
    if (!g_window.load() || !g_waiting.compare_exchange_strong(none, sig)) {
        end_by(sig);  // nothing reads the quit, or it came again before the program heard it
    } else {
        arm_grace();  // before the quit can be heard
        g_signals[k].sdl.sa_handler(sig);  // notes the quit, and puts SDL's handler back
        set_action(sig, on_quit_signal);
    }
    errno = saved_errno;
}

}  // namespace

void quit_signals_before_sdl_start() {
    for (size_t k = 0; k < kQuitSignalCount; ++k)
        if (!g_signals[k].wrapped) sigaction(kQuitSignals[k], nullptr, &g_signals[k].before);
}

void quit_signals_after_sdl_start(SDL_InitFlags started) {
    if (started & SDL_INIT_VIDEO) g_window = true;
    for (size_t k = 0; k < kQuitSignalCount; ++k) {
        QuitSignal& s = g_signals[k];
        struct sigaction now;
        if (s.wrapped || sigaction(kQuitSignals[k], nullptr, &now) != 0) continue;
        // SDL takes a signal only from the default action, with a plain handler.
        if (!is_default(s.before) || is_default(now) || (now.sa_flags & SA_SIGINFO) || now.sa_handler == SIG_IGN)
            continue;
        s.sdl = now;
        s.wrapped = true;
        set_action(kQuitSignals[k], on_quit_signal);
    }
}

void quit_signals_after_sdl_end(SDL_InitFlags running) {
    if (!(running & SDL_INIT_VIDEO)) g_window = false;
    if (running & SDL_INIT_EVENTS) return;
    for (size_t k = 0; k < kQuitSignalCount; ++k) {
        QuitSignal& s = g_signals[k];
        if (!s.wrapped.exchange(false)) continue;
        struct sigaction now;
        if (sigaction(kQuitSignals[k], nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
            now.sa_handler == on_quit_signal)
            set_action(kQuitSignals[k], SIG_DFL);
    }
    // A quit still waiting was never heard: its alarm still ends the process.
}

// The alarm goes back before the quit stops waiting: a signal meanwhile comes again
// and ends the process, rather than finding SIGALRM still ours and starting no grace.
void quit_signal_heard() {
    if (g_waiting.load() == 0) return;
    give_back_alarm();
    g_waiting = 0;
}

}  // namespace zvb
