// Waiting in a test for what another thread or process does: for the progress itself,
// as long as only a fault would take, never for a fixed short time that a loaded
// machine overruns (the other side may not have been given a processor yet).
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace zvb::test {

// How long a test waits for progress before it calls its absence a fault: far past what
// a loaded machine takes, so reached only when the progress never comes.
constexpr std::chrono::seconds kProgressDeadline{60};

// An alarm that ends a process whose steps wait for progress, so that a hang fails the
// test instead of the run: well after any one of those waits would have given up.
constexpr unsigned kHangGuardSeconds = 300;

// That alarm for the span of a test that would hang on its fault (SIGALRM ends the
// process).
class Deadline {
public:
    explicit Deadline(unsigned seconds = kHangGuardSeconds) { alarm(seconds); }
    ~Deadline() { alarm(0); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};

// Waits until `done` answers true, asking every millisecond; false when the deadline
// passed first.
template <class Done>
bool wait_until(Done done, std::chrono::milliseconds deadline = kProgressDeadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Seconds on the steady clock since `start`: for a check that something returns at once
// rather than wait out a time far past the check's bound.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The kernel's id of the calling thread, for thread_waits.
inline pid_t this_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Whether the thread `tid` of this process sleeps in a wait for time or for input (a
// sleep, poll or select), as a reader that looks for more now and then does between its
// looks: once a thread that went on to such a read is seen there, the read has begun. A
// thread that runs, or waits for a lock, is not counted.
inline bool thread_waits(pid_t tid) {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(f >> number)) return false;  // "running"
    for (long waits : {
#ifdef SYS_poll
             static_cast<long>(SYS_poll),
#endif
#ifdef SYS_select
             static_cast<long>(SYS_select),
#endif
             static_cast<long>(SYS_ppoll), static_cast<long>(SYS_pselect6), static_cast<long>(SYS_nanosleep),
             static_cast<long>(SYS_clock_nanosleep)})
        if (number == waits) return true;
    return false;
}

}  // namespace zvb::test
