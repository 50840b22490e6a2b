// Single-key reads from the console, for key polling (INKEY$-style reads and the
// event pump's console keyboard).
//
// On a terminal the first read switches it to raw mode (no line buffering, no echo;
// signals such as Ctrl-C still work) and polls with a timeout; the terminal stays raw
// until restore_line_mode(), process exit, or a terminating signal, so keys typed
// between polls are neither echoed nor lost. When the input is not a terminal, key
// reads return at once without reading: they never block and never spin.
//
// A reader belongs to one thread at a time (the machine that polls keys).
#pragma once

#include <cstddef>
#include <string>

#include <termios.h>

namespace zvb {

class ConsoleKeys {
public:
    explicit ConsoleKeys(int fd);
    ~ConsoleKeys();
    ConsoleKeys(const ConsoleKeys&) = delete;
    ConsoleKeys& operator=(const ConsoleKeys&) = delete;

    bool is_terminal() const { return tty_; }
    bool in_raw_mode() const { return raw_; }

    // One key press (the bytes of one character or of one escape sequence) if one
    // arrives within timeout_ms: 0 takes only a key already typed, a negative timeout
    // waits until a key arrives. False when none arrived, and always (at once) when the
    // input is not a terminal.
    bool read_key(std::string& key, int timeout_ms);

    // Puts the terminal back into line mode (before a line is read).
    void restore_line_mode();

private:
    bool enter_raw_mode();
    bool wait_readable(int timeout_ms);

    int fd_;
    bool tty_;
    bool raw_ = false;
    struct termios saved_ {};
};

// The process's console keyboard: standard input. Its raw mode is also undone at
// exit and when a terminating signal arrives.
ConsoleKeys& console_keys();

// The length of the UTF-8 sequence that starts with `lead` (1 for a byte that starts
// none): how many bytes make one key of a typed character.
size_t utf8_sequence_length(unsigned char lead);

}  // namespace zvb
