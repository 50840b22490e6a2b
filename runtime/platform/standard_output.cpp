// Standard output with each thread's printed lines kept whole (see the header).
#include "platform/standard_output.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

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

std::mutex& g_held_lock = process_lifetime<std::mutex>();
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
    const std::lock_guard<std::mutex> guard(g_held_lock);
    if (!exit_put) {
        exit_put = true;
        std::atexit(put_every_held_at_exit);
    }
    next = g_first_held;
    if (next) next->prev = this;
    g_first_held = this;
}

Held::~Held() {
    const std::lock_guard<std::mutex> guard(g_held_lock);
    if (!text.empty()) write_out(text, {});
    (prev ? prev->next : g_first_held) = next;
    if (next) next->prev = prev;
    t_held_gone = true;
}

}  // namespace

void stdout_print(std::string_view text) {
    if (text.empty()) return;
    if (t_held_gone) {
        put(text);
        return;
    }
    Held& held = t_held;
    const std::lock_guard<std::mutex> guard(g_held_lock);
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
    if (t_held_gone) {
        put(text);
        return;
    }
    Held& held = t_held;
    const std::lock_guard<std::mutex> guard(g_held_lock);
    write_out(held.text, text);
}

void stdout_release_held() {
    if (t_held_gone) return;
    Held& held = t_held;
    const std::lock_guard<std::mutex> guard(g_held_lock);
    if (!held.text.empty()) write_out(held.text, {});
}

void stdout_write_everything_at_end() {
    for (int i = 0; i < kEndLockTries; ++i) {
        std::unique_lock<std::mutex> held(g_held_lock, std::try_to_lock);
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

void stdout_flush() {
    stdout_release_held();
    std::fflush(stdout);
}

}  // namespace zvb
