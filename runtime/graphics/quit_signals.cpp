// SIGINT and SIGTERM while SDL's events run (quit_signals.h).
//
// SDL's handler notes the signal, for its next event pump to queue the quit, and makes
// itself the signal's action again. Ours, put in SDL's place, calls it and then gives
// the signal back the action it had when the signal came: ours, or a host's handler that
// was installed after it and calls it in turn (the usual way to add to a library's
// handler), which must stay installed.
//
// The grace is timed by a thread of its own, started with the first wrapped signal and
// kept for the process, which sleeps until a handler wakes it; signals are blocked in it.
// So no signal of the host's is taken for it: an alarm() the host has pending stays as it
// was. The grace starts again whenever the program reads an event that came before a
// close request it has still to read: a program that works through its events (handlers
// that take their time, a backlog of mouse motion) is on its way to hearing the quit.
// When the grace is over, or a second signal comes before the program heard the first,
// that thread flushes standard output (as exit would: what the program printed to a file
// or a pipe is not lost) and ends the process by the signal's default action.
// Everything a handler touches is a lock-free atomic or a call that is safe in a signal
// handler (sigaction, sem_post, getpid).
//
// A process forked from one with a window has no window and no grace thread of its own
// (only the forking thread goes on in the child): there the signals end it at once.
#include "graphics/quit_signals.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <thread>

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include "platform/standard_output.h"

namespace zvb {

namespace {

// How long a noted quit may wait for the program to hear it, or for it to read one of the
// events before it. A program drawing frames pumps many times a second; one that has not
// read its events for this long is not reading them.
constexpr std::chrono::milliseconds kQuitGrace{2000};
std::atomic<int64_t> g_grace_ms{kQuitGrace.count()};

constexpr int kQuitSignals[] = {SIGINT, SIGTERM};
constexpr size_t kQuitSignalCount = sizeof kQuitSignals / sizeof kQuitSignals[0];

struct QuitSignal {
    struct sigaction before;  // before SDL's start
    struct sigaction sdl;     // SDL's, which ours calls
    std::atomic<bool> wrapped{false};
};

QuitSignal g_signals[kQuitSignalCount];
std::atomic<bool> g_window{false};  // SDL's video runs
// The quit that waits to be heard: its signal in the low byte, above it a count that
// tells one quit from the next; 0 while none waits.
std::atomic<uint64_t> g_waiting{0};
std::atomic<uint64_t> g_quits_noted{0};
std::atomic<uint64_t> g_progress{0};           // events read before a waiting quit
std::atomic<uint64_t> g_read_as_escape{0};     // the waiting quit that was read as Escape
std::atomic<int> g_end_now{0};         // a signal that ends the process without grace
std::atomic<pid_t> g_watcher{0};       // the process whose thread times the grace
sem_t g_wake;                          // wakes it: a quit noted or heard, an end asked for

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<pid_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "read and written in signal handlers");

constexpr uint64_t kSignalBits = 0xFF;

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

// On the grace's thread, which has every signal blocked: the signal, unblocked for it
// alone, ends the process as soon as it is raised.
[[noreturn]] void end_process(int sig) {
    stdout_write_everything_at_end();
    set_action(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);  // not reached: the default action of both signals ends the process
}

void wake_watcher() { sem_post(&g_wake); }

// The grace's thread: times each quit from the moment it is noted until it is heard.
void watch_quits() {
    uint64_t timing = 0;  // the quit being timed
    uint64_t progress = 0;
    timespec deadline{};
    for (;;) {
        if (const int sig = g_end_now.load()) end_process(sig);
        const uint64_t waiting = g_waiting.load();
        const uint64_t read = g_progress.load();
        if (waiting != timing || read != progress) {
            timing = waiting;
            progress = read;
            const int64_t grace = g_grace_ms.load();
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            const int64_t ns = deadline.tv_nsec + grace % 1000 * 1000000;
            deadline.tv_sec += static_cast<time_t>(grace / 1000 + ns / 1000000000);
            deadline.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        if (timing == 0) {
            sem_wait(&g_wake);
            continue;
        }
        if (sem_clockwait(&g_wake, CLOCK_MONOTONIC, &deadline) != 0 && errno == ETIMEDOUT &&
            g_waiting.load() == timing && g_progress.load() == progress)
            end_process(static_cast<int>(timing & kSignalBits));
    }
}

// Whether the grace's thread runs in this process: a child forked from it has no such
// thread, and a signal may reach the child before any hook of fork's has run there.
bool watched() { return g_watcher.load() == getpid(); }

// Once per process, before the first signal is wrapped; the thread starts with every
// signal blocked, so that none meant for the program's threads goes to it.
void start_watching() {
    if (watched() || sem_init(&g_wake, 0, 0) != 0) return;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        std::thread(watch_quits).detach();
        g_watcher = getpid();
    } catch (...) {
        sem_destroy(&g_wake);  // no thread: a signal ends the process at once, as without a window
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void on_quit_signal(int sig) {
    const int saved_errno = errno;
    const size_t k = sig == kQuitSignals[0] ? 0 : 1;
    uint64_t none = 0;
    const uint64_t noted = ((g_quits_noted.fetch_add(1) + 1) << 8) | static_cast<uint64_t>(sig);
    if (!g_window.load() || !watched()) {
        end_by(sig);  // nothing reads the quit
    } else if (!g_waiting.compare_exchange_strong(none, noted)) {
        g_end_now = sig;  // it came again before the program heard it
        wake_watcher();
    } else {
        wake_watcher();  // the grace runs before the quit can be heard
        struct sigaction now;
        const bool known = sigaction(sig, nullptr, &now) == 0;
        g_signals[k].sdl.sa_handler(sig);  // notes the quit, and makes itself the action
        if (known) sigaction(sig, &now, nullptr);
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
        start_watching();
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
    // A quit still waiting was never heard: its grace still ends the process.
}

void quit_signal_heard() {
    if (g_waiting.exchange(0) != 0) wake_watcher();
}

void quit_signal_progress() {
    if (g_waiting.load() == 0) return;
    g_progress.fetch_add(1);
    wake_watcher();
}

void quit_signal_read_as_escape() {
    if (const uint64_t waiting = g_waiting.load()) g_read_as_escape = waiting;
    quit_signal_progress();
}

void quit_signal_window_closed() {
    uint64_t escaped = g_read_as_escape.exchange(0);
    if (escaped != 0 && g_waiting.compare_exchange_strong(escaped, 0)) wake_watcher();
}

bool quit_signal_waiting() { return g_waiting.load() != 0; }

void quit_signals_set_grace(std::chrono::milliseconds grace) {
    g_grace_ms = grace.count();
    if (watched()) wake_watcher();
}

}  // namespace zvb
