// Standard output with each thread's printed lines kept whole (see the header).
#include "platform/standard_output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <poll.h>
#include <stdio_ext.h>
#include <unistd.h>

#include "platform/process_lifetime.h"

namespace zvb {

namespace {

// How long the writes at the process's end wait for a thread to let go of standard output
// (it may be stuck writing to a full pipe) before the end goes on without them.
constexpr int kEndLockTries = 100;
constexpr std::chrono::milliseconds kEndLockPause{1};

// What one thread holds; it goes out when the thread ends. Every thread's Held is
// linked in one list while the thread lives, so that the end of the process can write
// them all. The list and every Held's text change only under g_held_lock, which is
// taken before the stream's own lock wherever both are held.
struct Held {
    std::string text;
    Held* prev = nullptr;
    Held* next = nullptr;
    Held();
    ~Held();
};

using HeldLock = std::timed_mutex;
HeldLock& g_held_lock = process_lifetime<HeldLock>();
Held* g_first_held = nullptr;

// Set when a signal's end begins to write: a thread that prints after that waits for the
// end, which would otherwise have to win standard output from a thread printing on and on
// into a pipe that its reader empties slowly.
std::atomic<bool> g_signal_end{false};

void wait_for_the_end() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// At exit, the lines other threads have not ended go out as the C library's buffer does.
void put_every_held_at_exit() { stdout_write_everything_at_end(); }

thread_local Held t_held;
// Set once the thread's Held is destroyed (a write from a later destructor goes out at
// once); trivially destructible, so it can still be read then.
thread_local bool t_held_gone = false;

// An empty view may have no data at all, which fwrite must not be given.
void put(std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

// Writes the held text and then `text` as one piece of the stream, and empties the
// held text. The stream's lock keeps other writers of the stream out of between the two.
void write_out(std::string& held, std::string_view text) {
    flockfile(stdout);
    put(held);
    put(text);
    funlockfile(stdout);
    held.clear();
}

Held::Held() {
    static bool exit_put = false;  // under g_held_lock
    const std::lock_guard<HeldLock> guard(g_held_lock);
    if (!exit_put) {
        exit_put = true;
        std::atexit(put_every_held_at_exit);
    }
    next = g_first_held;
    if (next) next->prev = this;
    g_first_held = this;
}

Held::~Held() {
    const std::lock_guard<HeldLock> guard(g_held_lock);
    if (!text.empty()) write_out(text, {});
    (prev ? prev->next : g_first_held) = next;
    if (next) next->prev = prev;
    t_held_gone = true;
}

}  // namespace

void stdout_print(std::string_view text) {
    if (text.empty()) return;
    if (g_signal_end.load(std::memory_order_relaxed)) wait_for_the_end();
    if (t_held_gone) {
        put(text);
        return;
    }
    Held& held = t_held;
    const std::lock_guard<HeldLock> guard(g_held_lock);
    const size_t end = text.rfind('\n');
    if (end == std::string_view::npos) {
        held.text.append(text.data(), text.size());
        if (held.text.size() > kHeldLimit) write_out(held.text, {});
    } else {
        write_out(held.text, text.substr(0, end + 1));
        held.text.append(text.data() + end + 1, text.size() - end - 1);
    }
}

void stdout_write(std::string_view text) {
    if (g_signal_end.load(std::memory_order_relaxed)) wait_for_the_end();
    if (t_held_gone) {
        put(text);
        return;
    }
    Held& held = t_held;
    const std::lock_guard<HeldLock> guard(g_held_lock);
    write_out(held.text, text);
}

void stdout_release_held() {
    if (g_signal_end.load(std::memory_order_relaxed)) wait_for_the_end();
    if (t_held_gone) return;
    Held& held = t_held;
    const std::lock_guard<HeldLock> guard(g_held_lock);
    if (!held.text.empty()) write_out(held.text, {});
}

void stdout_write_everything_at_end() {
    for (int i = 0; i < kEndLockTries; ++i) {
        std::unique_lock<HeldLock> held(g_held_lock, std::try_to_lock);
        if (held && ftrylockfile(stdout) == 0) {
            for (Held* h = g_first_held; h; h = h->next) write_out(h->text, {});
            std::fflush(stdout);
            funlockfile(stdout);
            return;
        }
        if (held) held.unlock();
        std::this_thread::sleep_for(kEndLockPause);
    }
}

namespace {

// The pieces a signal's end writes in: a pipe that polls writable has room for PIPE_BUF
// bytes, which it takes in one write without blocking; a terminal is writable with room
// for far fewer.
constexpr size_t kTerminalPiece = 256;

// Whether `fd` takes more within `stall`.
bool takes_more(int fd, std::chrono::milliseconds stall) {
    struct pollfd p {};
    p.fd = fd;
    p.events = POLLOUT;
    for (;;) {
        const int r = poll(&p, 1, static_cast<int>(stall.count()));
        if (r > 0) return (p.revents & POLLOUT) != 0;
        if (r == 0 || errno != EINTR) return false;
    }
}

// Writes the bytes to `fd` unless the reader stops taking them for `stall`.
bool write_unless_stalled(int fd, const char* bytes, size_t size, std::chrono::milliseconds stall) {
    const size_t piece = isatty(fd) ? kTerminalPiece : PIPE_BUF;
    while (size > 0) {
        if (!takes_more(fd, stall)) return false;
        const ssize_t wrote = ::write(fd, bytes, std::min(size, piece));
        if (wrote < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;  // a reader that went, a full disk: nothing more goes out
        }
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// Takes both locks of standard output, waiting for `stall`; false when a thread kept one
// all that time (it may be stuck writing to a full pipe itself).
bool take_for_the_end(std::unique_lock<HeldLock>& held, std::chrono::milliseconds stall) {
    const auto until = std::chrono::steady_clock::now() + stall;
    if (!held.try_lock_until(until)) return false;
    // Only a flush outside the printing roads holds the stream without the held text's lock.
    while (ftrylockfile(stdout) != 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(kEndLockPause);
    }
    return true;
}

}  // namespace

void stdout_write_everything_for_signal(std::chrono::milliseconds stall) {
    g_signal_end = true;
    std::unique_lock<HeldLock> held(g_held_lock, std::defer_lock);
    if (!take_for_the_end(held, stall)) return;
    held.release();  // kept, as the stream's lock is: the process ends with them held
    const int fd = fileno(stdout);
    // The C library's buffer first, then every thread's held text, in the order they
    // were printed; all written here, around the stream, which would block on the reader.
#ifdef __GLIBC__
    const size_t buffered = __fpending(stdout);
    if (buffered > 0 && !write_unless_stalled(fd, stdout->_IO_write_base, buffered, stall)) return;
    __fpurge(stdout);
#else
    std::fflush(stdout);
#endif
    for (Held* h = g_first_held; h; h = h->next) {
        if (!write_unless_stalled(fd, h->text.data(), h->text.size(), stall)) return;
        h->text.clear();
    }
}

void stdout_flush() {
    stdout_release_held();
    std::fflush(stdout);
}

}  // namespace zvb
