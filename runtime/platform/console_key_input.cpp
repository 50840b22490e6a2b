// Key reads from standard input: raw terminal keys, or the bytes of a pipe or file.
#include "platform/console_key_input.h"

#include <chrono>
#include <cstdio>

#include <unistd.h>

#include "platform/console_keys.h"
#include "platform/standard_input.h"
#include "platform/standard_output.h"

namespace zvb {

namespace {

// Asked at every read: a program's standard input is fixed, but a host (or a test)
// may replace it, and the terminal reader is only built once it is a terminal.
bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

}  // namespace

// On a terminal, bytes a line read took from it and left (a peek at its end, a line
// of a paste) come before the keys typed since.
bool console_key_now(std::string& key) {
    key.clear();
    return input_is_terminal() && (stdin_take_held_character(key) || console_keys().read_key(key, 0));
}

bool console_key_wait(std::string& key) {
    key.clear();
    stdout_flush();
    if (input_is_terminal()) return stdin_take_held_character(key) || console_keys().read_key(key, -1);
    char byte;
    if (!stdin_read_byte(byte)) return false;  // more input may follow a file's end: the next wait asks again
    key.push_back(byte);
    return true;
}

bool KeyPollGate::due(int64_t now) {
    int64_t last = last_.load(std::memory_order_relaxed);
    if (last == kNever) {
        last_.store(now, std::memory_order_relaxed);
        return false;
    }
    if (now - last < kIntervalNs) return false;
    last_.store(now, std::memory_order_relaxed);
    return true;
}

int64_t KeyPollGate::now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace zvb
