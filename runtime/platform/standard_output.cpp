// Standard output with each thread's printed lines kept whole (see the header).
#include "platform/standard_output.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace zvb {

namespace {

// How long the writes at the process's end wait for a thread to let go of standard output
// (it may be stuck writing to a full pipe) before the end goes on without them.
constexpr int kEndLockTries = 100;
constexpr std::chrono::milliseconds kEndLockPause{1};

// What one thread holds; it goes out when the thread ends. Every thread's Held is
// linked in one list while the thread lives, so that the end of the process can write
// them all. The list and every Held's text change only under standard output's lock.
struct Held {
    std::string text;
    Held* prev = nullptr;
    Held* next = nullptr;
    Held();
    ~Held();
};

Held* g_first_held = nullptr;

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
// held text. The stream's lock keeps other threads' writes out of between the two.
void write_out(std::string& held, std::string_view text) {
    flockfile(stdout);
    put(held);
    put(text);
    held.clear();
    funlockfile(stdout);
}

Held::Held() {
    static bool exit_put = false;  // under stdout's lock
    flockfile(stdout);
    if (!exit_put) {
        exit_put = true;
        std::atexit(put_every_held_at_exit);
    }
    next = g_first_held;
    if (next) next->prev = this;
    g_first_held = this;
    funlockfile(stdout);
}

Held::~Held() {
    flockfile(stdout);
    if (!text.empty()) write_out(text, {});
    (prev ? prev->next : g_first_held) = next;
    if (next) next->prev = prev;
    funlockfile(stdout);
    t_held_gone = true;
}

}  // namespace

void stdout_print(std::string_view text) {
    if (text.empty()) return;
    if (t_held_gone) {
        put(text);
        return;
    }
    std::string& held = t_held.text;
    flockfile(stdout);
    const size_t end = text.rfind('\n');
    if (end == std::string_view::npos) {
        held.append(text.data(), text.size());
        if (held.size() > kHeldLimit) write_out(held, {});
    } else {
        write_out(held, text.substr(0, end + 1));
        held.append(text.data() + end + 1, text.size() - end - 1);
    }
    funlockfile(stdout);
}

void stdout_write(std::string_view text) {
    if (t_held_gone) {
        put(text);
        return;
    }
    write_out(t_held.text, text);
}

void stdout_release_held() {
    if (t_held_gone) return;
    flockfile(stdout);
    if (!t_held.text.empty()) write_out(t_held.text, {});
    funlockfile(stdout);
}

void stdout_write_everything_at_end() {
    for (int i = 0; i < kEndLockTries; ++i) {
        if (ftrylockfile(stdout) == 0) {
            for (Held* held = g_first_held; held; held = held->next) write_out(held->text, {});
            std::fflush(stdout);
            funlockfile(stdout);
            return;
        }
        std::this_thread::sleep_for(kEndLockPause);
    }
}

void stdout_flush() {
    stdout_release_held();
    std::fflush(stdout);
}

}  // namespace zvb
