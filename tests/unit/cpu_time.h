// The CPU time of bounded work. A test that shows some work to be bounded (where the
// fault is a hang or billions of steps) measures the CPU time the process spent on it,
// never the time on the clock: on a loaded machine the clock runs on while the work
// waits for a processor, but the CPU time stays near the work's own cost. The bound a
// test sets lies far from both that cost (also under the sanitizers) and the fault's.
#pragma once

#include <time.h>

namespace zvb::test {

// CPU seconds that all threads of this process have used so far.
inline double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds the process has used since the timer was made.
class CpuTimer {
public:
    double seconds() const { return process_cpu_seconds() - start_; }

private:
    double start_ = process_cpu_seconds();
};

}  // namespace zvb::test
