// Raw-mode single-key reads with poll, and the terminal restore on exit and signals.
#include "platform/console_keys.h"
#include "platform/process_lifetime.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <poll.h>
#include <unistd.h>

namespace zvb {

namespace {

// Bytes of one escape sequence that arrive after ESC within this time are read as
// part of the same key; terminals send a sequence in one write.
constexpr int kEscapeSequenceWaitMs = 10;
constexpr size_t kMaxKeyBytes = 16;

// Standard input's saved line mode, for the exit and signal restore (which may run
// at any time, so they read only these plain globals).
struct termios g_stdin_saved;
volatile sig_atomic_t g_stdin_raw = 0;

const int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction g_previous[sizeof kRestoreSignals / sizeof kRestoreSignals[0]];
volatile sig_atomic_t g_handlers_installed = 0;

void restore_stdin_now() {
    if (g_stdin_raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_stdin_saved);
        g_stdin_raw = 0;
    }
}

void on_terminating_signal(int sig) {
    restore_stdin_now();
    g_handlers_installed = 0;  // the next raw mode installs them again
    for (size_t i = 0; i < sizeof kRestoreSignals / sizeof kRestoreSignals[0]; ++i)
        if (kRestoreSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
    raise(sig);
}

void install_stdin_restore() {
    static bool exit_restore = (std::atexit(restore_stdin_now), true);
    (void)exit_restore;
    if (g_handlers_installed) return;
    g_handlers_installed = 1;
    for (size_t i = 0; i < sizeof kRestoreSignals / sizeof kRestoreSignals[0]; ++i) {
        struct sigaction sa {};
        sa.sa_handler = on_terminating_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(kRestoreSignals[i], &sa, &g_previous[i]);
    }
}

}  // namespace

size_t utf8_sequence_length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

ConsoleKeys::ConsoleKeys(int fd) : fd_(fd), tty_(isatty(fd) == 1) {}

ConsoleKeys::~ConsoleKeys() { restore_line_mode(); }

bool ConsoleKeys::enter_raw_mode() {
    if (raw_) return true;
    if (tcgetattr(fd_, &saved_) != 0) return false;
    struct termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (fd_ == STDIN_FILENO) {
        g_stdin_saved = saved_;
        install_stdin_restore();
    }
    if (tcsetattr(fd_, TCSANOW, &raw) != 0) return false;
    raw_ = true;
    if (fd_ == STDIN_FILENO) g_stdin_raw = 1;
    return true;
}

void ConsoleKeys::restore_line_mode() {
    if (!raw_) return;
    tcsetattr(fd_, TCSANOW, &saved_);
    raw_ = false;
    if (fd_ == STDIN_FILENO) g_stdin_raw = 0;
}

bool ConsoleKeys::wait_readable(int timeout_ms) {
    struct pollfd p {};
    p.fd = fd_;
    p.events = POLLIN;
    for (;;) {
        int r = poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
        if (r > 0) return (p.revents & POLLIN) != 0;
        if (r == 0 || errno != EINTR) return false;
    }
}

bool ConsoleKeys::read_key(std::string& key, int timeout_ms) {
    key.clear();
    if (!tty_ || !enter_raw_mode()) return false;
    if (!wait_readable(timeout_ms)) return false;
    unsigned char c;
    if (read(fd_, &c, 1) != 1) return false;
    key.push_back(static_cast<char>(c));
    // The rest of an escape sequence or of a UTF-8 character, when it is already there.
    size_t want = c == 0x1B ? kMaxKeyBytes : utf8_sequence_length(c);
    while (key.size() < want && wait_readable(kEscapeSequenceWaitMs)) {
        if (read(fd_, &c, 1) != 1) break;
        key.push_back(static_cast<char>(c));
        // A CSI or SS3 sequence ends with its final byte (a letter or '~').
        if (key[0] == 0x1B && key.size() >= 3 && ((c >= 0x40 && c <= 0x7E))) break;
    }
    return true;
}

ConsoleKeys& console_keys() {
    static ConsoleKeys& keys = process_lifetime<ConsoleKeys>(STDIN_FILENO);
    return keys;
}

}  // namespace zvb
