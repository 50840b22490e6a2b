// The ending signals (ending_signals.h).
//
// The handler touches only lock-free atomics and calls that are safe in a signal
// handler (sigaction, raise, sem_post, getpid). The end's thread is started once per
// process, with every signal blocked, so that no signal meant for the program's threads
// goes to it; it sleeps on a semaphore until a handler asks for an end.
#include "platform/ending_signals.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include "platform/process_lifetime.h"
#include "platform/standard_output.h"

namespace zvb {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<SignalCloseReader> g_close_reader{nullptr};
std::atomic<int> g_ending{0};      // the signal whose end is under way, 0 before
std::atomic<pid_t> g_watcher{0};   // the process whose thread writes the end
sem_t g_wake;

static_assert(std::atomic<SignalCloseReader>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<pid_t>::is_always_lock_free,
              "read and written in signal handlers");

void set_action(int sig, void (*handler)(int)) {
    struct sigaction a {};
    a.sa_handler = handler;
    a.sa_flags = SA_RESTART;
    sigemptyset(&a.sa_mask);
    sigaction(sig, &a, nullptr);
}

bool is_default(const struct sigaction& a) { return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_DFL; }

// From a handler: the process ends by the signal's default action as soon as the handler
// returns (its own signal is blocked in it until then).
void end_at_once(int sig) {
    set_action(sig, SIG_DFL);
    raise(sig);
}

// A child forked from the process has no thread of ours.
bool watched() { return g_watcher.load() == getpid(); }

// SIGINT and SIGTERM that a window reads as its close; none once the end is under way.
bool heard_as_close(int sig) {
    if (g_ending.load() != 0 || (sig != SIGINT && sig != SIGTERM)) return false;
    const SignalCloseReader reader = g_close_reader.load();
    return reader && reader(sig);
}

void on_ending_signal(int sig) {
    const int saved_errno = errno;
    int none = 0;
    if (!watched())
        end_at_once(sig);  // no thread of ours to write the end
    else if (heard_as_close(sig)) {
    } else if (g_ending.compare_exchange_strong(none, sig))
        sem_post(&g_wake);
    else
        end_at_once(sig);  // the end is under way: a second signal does not wait for it
    errno = saved_errno;
}

[[noreturn]] void write_the_ends() {
    for (;;) {
        sem_wait(&g_wake);  // every signal is blocked here: no EINTR
        if (const int sig = g_ending.load()) end_process_by_signal(sig);
    }
}

// Once per process; false when the thread could not be started (the signals then keep
// their default action).
bool start_watching() {
    if (watched()) return true;
    if (sem_init(&g_wake, 0, 0) != 0) return false;
    if (!start_thread_without_signals(write_the_ends)) {
        sem_destroy(&g_wake);
        return false;
    }
    g_watcher = getpid();
    return true;
}

}  // namespace

bool start_thread_without_signals(void (*body)()) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);  // the new thread starts with this mask
    bool started = true;
    try {
        std::thread(body).detach();
    } catch (...) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

void take_ending_signals() {
    static std::mutex& taking = process_lifetime<std::mutex>();
    const std::lock_guard<std::mutex> hold(taking);
    if (!start_watching()) return;
    for (int sig : kEndingSignals) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) == 0 && is_default(now)) set_action(sig, on_ending_signal);
    }
}

void set_signal_close_reader(SignalCloseReader reader) { g_close_reader = reader; }

void stop_here_if_ending() {
    if (g_ending.load(std::memory_order_relaxed) == 0) return;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void end_process_by_signal(int sig) {
    int none = 0;
    g_ending.compare_exchange_strong(none, sig);
    // No SIGPIPE from a reader that went, and no handler of another signal in between; a
    // second ending signal goes to a thread that has it unblocked, where the handler
    // ends the process at once, or waits here and does when it is unblocked below.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    stdout_write_everything_for_signal(kEndWriteStall);
    set_action(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);  // not reached: the default action of all four ends the process
}

}  // namespace zvb
