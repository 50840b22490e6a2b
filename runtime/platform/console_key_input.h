// Keys from standard input for INKEY$ and WAITKEY$, whatever standard input is.
//
// A terminal is read in raw mode through console_keys(): one key press at a time, the
// bytes of one character or of one escape sequence (an arrow key is one key, not an
// ESC followed by letters). A pipe or a file has no key presses: polling finds none,
// and waiting takes its next byte from the one buffer over standard input that INPUT
// and the files opened on /dev/stdin also read (platform/standard_input.h), so they
// all share one position in the input.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace zvb {

// A key already typed, without waiting: false when none is, and always when standard
// input is no terminal (nothing is read then).
bool console_key_now(std::string& key);

// Waits for a key on a terminal; takes the next byte of a pipe or a file. False at end
// of input (at once, however often it is asked again) and when the terminal read fails.
// Standard output is flushed first so that a prompt shows.
bool console_key_wait(std::string& key);

// Lets a console poll through at most once per interval. The first ask only starts the
// clock, so the first poll happens no earlier than one interval later; after that an
// ask is let through when at least the interval has passed since the last poll
// through. Times are steady-clock nanoseconds. Asks from several threads never tear
// the time; two of them may both get through.
class KeyPollGate {
public:
    static constexpr int64_t kIntervalNs = 100'000'000;

    bool due(int64_t now_ns);
    static int64_t now_ns();

private:
    static constexpr int64_t kNever = INT64_MIN;
    std::atomic<int64_t> last_{kNever};
};

}  // namespace zvb
