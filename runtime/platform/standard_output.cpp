// Standard output with each thread's printed lines kept whole (see the header).
#include "platform/standard_output.h"

#include <cstdio>
#include <string>

namespace zvb {

namespace {

// What one thread holds; it goes out when the thread ends.
struct Held {
    std::string text;
    ~Held();
};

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
    funlockfile(stdout);
    held.clear();
}

Held::~Held() {
    if (!text.empty()) write_out(text, {});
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
    const size_t end = text.rfind('\n');
    if (end == std::string_view::npos) {
        held.append(text.data(), text.size());
        if (held.size() > kHeldLimit) write_out(held, {});
        return;
    }
    write_out(held, text.substr(0, end + 1));
    held.append(text.data() + end + 1, text.size() - end - 1);
}

void stdout_write(std::string_view text) {
    if (t_held_gone) {
        put(text);
        return;
    }
    write_out(t_held.text, text);
}

void stdout_release_held() {
    if (!t_held_gone && !t_held.text.empty()) write_out(t_held.text, {});
}

void stdout_flush() {
    stdout_release_held();
    std::fflush(stdout);
}

}  // namespace zvb
