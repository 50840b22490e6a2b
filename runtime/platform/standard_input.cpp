// The process's standard input: one buffer over descriptor 0 for every reader, and the
// test of whether a path names it.
#include "platform/standard_input.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/console_keys.h"

namespace zvb {

namespace {

// One read of the descriptor: a pipe or a file gives up to this much at once, a
// terminal in line mode one line.
constexpr size_t kReadChunk = 65536;
// Links followed from a path before it is taken for an ordinary file, the kernel's own
// limit for one path.
constexpr int kMaxLinkHops = 40;
// What refill answers when a descriptor that is not to be waited on has nothing now.
constexpr long kNothingYet = -2;

const char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkSize = 3;

struct Input {
    std::mutex lock;
    std::condition_variable settled;  // a loan was settled
    std::string bytes;  // read from the descriptor; those from `start` on are not taken yet
    size_t start = 0;
    bool fresh = true;  // nothing taken yet: a byte-order mark may lead
    std::vector<const StdinLoan*> loans;  // lines out on loan

    size_t held() const { return bytes.size() - start; }
    std::string take(size_t count) {
        std::string out(bytes, start, count);
        start += count;
        fresh = false;
        return out;
    }

    // For the readers of text, before they look at what is held: drops a byte-order
    // mark at the very start of the input. False while too few bytes are held to tell
    // (a part of a mark, or nothing) and the input has not `ended`.
    bool mark_told(bool ended) {
        if (!fresh) return true;
        const size_t n = held() < kByteOrderMarkSize ? held() : kByteOrderMarkSize;
        if (n == 0) return ended;  // nothing to tell by, and at the end nothing to take
        if (bytes.compare(start, n, kByteOrderMark, n) != 0) {
            fresh = false;
            return true;
        }
        if (n == kByteOrderMarkSize) {
            start += n;
            fresh = false;
            return true;
        }
        if (!ended) return false;
        fresh = false;  // a part of a mark, then the end: text
        return true;
    }

    bool abandoned_loan() const {
        for (const StdinLoan* loan : loans)
            if (loan->abandoned()) return true;
        return false;
    }
};

// Never destroyed: a stream's reader thread may still read while the process exits.
Input& input() {
    static Input* in = new Input;
    return *in;
}

// The input held by the caller, once no line is out on a loan that can no longer be
// delivered: that line goes back first, and this reader may be the one it is owed to.
// Such a loan is settled without waiting, so neither is this wait long.
void wait_for_loans(Input& in, std::unique_lock<std::mutex>& hold) {
    in.settled.wait(hold, [&] { return !in.abandoned_loan(); });
}

std::unique_lock<std::mutex> hold_input(Input& in) {
    std::unique_lock<std::mutex> hold(in.lock);
    wait_for_loans(in, hold);
    return hold;
}

// Under the lock: appends what one read of the descriptor gives. The count of bytes,
// 0 at the end of the input, -1 on an error. A descriptor left non-blocking by another
// program sharing the terminal is waited on instead of being taken as ended, unless the
// caller may not wait (kNothingYet then).
long refill(Input& in, bool may_wait = true) {
    std::fflush(stdout);
    in.bytes.erase(0, in.start);
    in.start = 0;
    char buffer[kReadChunk];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            in.bytes.append(buffer, static_cast<size_t>(n));
            return static_cast<long>(n);
        }
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!may_wait) return kNothingYet;
            struct pollfd p {STDIN_FILENO, POLLIN, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return -1;
    }
}

// Whether the descriptor would give bytes, its end or an error now.
bool readable_now() {
    struct pollfd p {STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Under the lock: the next line that is held, as read (its line end included), or at
// the `ended` input a last line without one, when that `last` line counts. `searched`:
// the held bytes known to hold no line feed.
bool take_line(Input& in, std::string& raw, size_t& searched, bool ended, LastLine last) {
    if (!in.mark_told(ended)) return false;
    const size_t nl = in.bytes.find('\n', in.start + searched);
    if (nl != std::string::npos) {
        raw = in.take(nl + 1 - in.start);
        return true;
    }
    searched = in.held();
    if (!ended || last == LastLine::Waits || in.held() == 0) return false;
    raw = in.take(in.held());
    return true;
}

// The line of what take_line took: without its line feed and one carriage return.
std::string line_of(std::string raw) {
    if (!raw.empty() && raw.back() == '\n') raw.pop_back();
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    return raw;
}

// Whether the folder (a real path) holds this process's descriptors: /proc/PID/fd, or
// /proc/PID/task/TID/fd (where /proc/thread-self/fd leads).
bool is_own_descriptor_folder(const std::string& folder) {
    const std::string own = "/proc/" + std::to_string(::getpid());
    if (folder == own + "/fd") return true;
    const std::string task = own + "/task/";
    if (folder.compare(0, task.size(), task) != 0 || folder.size() < task.size() + 4) return false;
    if (folder.compare(folder.size() - 3, 3, "/fd") != 0) return false;
    const std::string tid = folder.substr(task.size(), folder.size() - 3 - task.size());
    return tid.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool names_standard_input(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    if (::fcntl(STDIN_FILENO, F_GETFD) == -1) return false;  // closed: the name opens nothing
    std::string p = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const size_t slash = p.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
        const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
        char* real = ::realpath(folder.c_str(), nullptr);
        if (!real) return false;
        const std::string real_folder = real;
        std::free(real);
        // Checked before the link is followed: the entry of descriptor 0 is itself a
        // link, to the file or pipe that descriptor reads.
        if (name == "0" && is_own_descriptor_folder(real_folder)) return true;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return false;
        const std::string next(target, static_cast<size_t>(n));
        p = next[0] == '/' ? next : real_folder + "/" + next;
    }
    return false;
}

bool stdin_read_line(std::string& line, LastLine last) {
    line.clear();
    console_keys().restore_line_mode();
    Input& in = input();
    std::unique_lock<std::mutex> hold = hold_input(in);
    size_t searched = 0;
    bool ended = false;
    std::string raw;
    while (!take_line(in, raw, searched, ended, last)) {
        if (ended) return false;
        ended = refill(in) <= 0;
    }
    line = line_of(std::move(raw));
    return true;
}

bool stdin_read_line_unless(std::string& line, LastLine last, const std::function<bool()>& stopped,
                            StdinLoan* loan) {
    line.clear();
    Input& in = input();
    for (;;) {
        // Asked before the input is held too: another reader may hold it while it waits.
        if (stopped()) return false;
        console_keys().restore_line_mode();
        bool ended = false;
        {
            std::unique_lock<std::mutex> hold = hold_input(in);
            size_t searched = 0;
            std::string raw;
            for (;;) {
                if (stopped()) return false;
                if (take_line(in, raw, searched, ended, last)) {
                    if (loan) {
                        loan->bytes_ = raw;
                        loan->out_ = true;
                        in.loans.push_back(loan);
                    }
                    line = line_of(std::move(raw));
                    return true;
                }
                if (ended || !readable_now()) break;
                const long n = refill(in, false);
                if (n == kNothingYet) break;
                ended = n <= 0;
            }
        }
        if (ended && last == LastLine::Counts) return false;
        // At the end, the descriptor stays readable (a pipe whose writer is gone, a
        // file): sleep instead of asking it.
        if (ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kStdinPollMs));
        } else {
            struct pollfd p {STDIN_FILENO, POLLIN, 0};
            ::poll(&p, 1, kStdinPollMs);
        }
    }
}

void StdinLoan::settle(bool delivered) {
    if (!out_) return;
    out_ = false;
    Input& in = input();
    {
        std::lock_guard<std::mutex> hold(in.lock);
        in.loans.erase(std::find(in.loans.begin(), in.loans.end(), this));
        if (!delivered) in.bytes.insert(in.start, bytes_);
    }
    in.settled.notify_all();
    bytes_.clear();
}

bool stdin_read_byte(char& byte) {
    Input& in = input();
    std::unique_lock<std::mutex> hold = hold_input(in);
    bool ended = false;
    while (!in.mark_told(ended) || in.held() == 0) {
        if (ended) return false;
        ended = refill(in) <= 0;
    }
    byte = in.take(1)[0];
    return true;
}

// A terminal gives whole lines, so what is held is all there is to tell a mark by.
bool stdin_take_held_character(std::string& key) {
    Input& in = input();
    std::unique_lock<std::mutex> hold(in.lock, std::try_to_lock);
    if (!hold.owns_lock()) return false;
    wait_for_loans(in, hold);
    if (!in.mark_told(true) || in.held() == 0) return false;
    const size_t length = utf8_sequence_length(static_cast<unsigned char>(in.bytes[in.start]));
    key = in.take(length < in.held() ? length : in.held());
    return true;
}

bool stdin_at_end() {
    console_keys().restore_line_mode();
    Input& in = input();
    std::unique_lock<std::mutex> hold = hold_input(in);
    bool ended = false;
    for (;;) {
        if (in.mark_told(ended) && in.held() > 0) return false;
        if (ended) return true;
        ended = refill(in) <= 0;
    }
}

bool stdin_read_rest(std::string& out, size_t limit) {
    out.clear();
    console_keys().restore_line_mode();
    Input& in = input();
    std::unique_lock<std::mutex> hold = hold_input(in);
    for (;;) {
        if (in.held() > limit) {
            out.assign(in.bytes, in.start, limit + 1);
            return true;
        }
        const long n = refill(in);
        if (n < 0) return false;
        if (n == 0) break;
    }
    in.bytes.erase(0, in.start);
    in.start = 0;
    if (!in.bytes.empty()) in.fresh = false;
    out.swap(in.bytes);
    return true;
}

}  // namespace zvb
