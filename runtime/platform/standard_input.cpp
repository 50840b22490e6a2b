// The process's standard input: one buffer over descriptor 0 for every reader, and the
// test of whether a path names it.
#include "platform/standard_input.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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

struct Input {
    std::mutex lock;
    std::string bytes;  // read from the descriptor; those from `start` on are not taken yet
    size_t start = 0;

    size_t held() const { return bytes.size() - start; }
    std::string take(size_t count) {
        std::string out(bytes, start, count);
        start += count;
        return out;
    }
};

// Never destroyed: a stream's reader thread may still read while the process exits.
Input& input() {
    static Input* in = new Input;
    return *in;
}

// Under the lock: appends what one read of the descriptor gives. The count of bytes,
// 0 at the end of the input, -1 on an error. A descriptor left non-blocking by another
// program sharing the terminal is waited on instead of being taken as ended.
long refill(Input& in) {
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
            struct pollfd p {STDIN_FILENO, POLLIN, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return -1;
    }
}

void strip_cr(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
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
    std::lock_guard<std::mutex> hold(in.lock);
    size_t searched = 0;  // bytes from `start` on known to hold no line feed
    for (;;) {
        const size_t nl = in.bytes.find('\n', in.start + searched);
        if (nl != std::string::npos) {
            line = in.take(nl - in.start);
            ++in.start;
            strip_cr(line);
            return true;
        }
        searched = in.held();
        if (refill(in) > 0) continue;
        if (last == LastLine::Waits || in.held() == 0) return false;
        line = in.take(in.held());
        strip_cr(line);
        return true;
    }
}

bool stdin_read_byte(char& byte) {
    Input& in = input();
    std::lock_guard<std::mutex> hold(in.lock);
    if (in.held() == 0 && refill(in) <= 0) return false;
    byte = in.bytes[in.start++];
    return true;
}

bool stdin_take_held_character(std::string& key) {
    Input& in = input();
    std::unique_lock<std::mutex> hold(in.lock, std::try_to_lock);
    if (!hold.owns_lock() || in.held() == 0) return false;
    const size_t length = utf8_sequence_length(static_cast<unsigned char>(in.bytes[in.start]));
    key = in.take(length < in.held() ? length : in.held());
    return true;
}

bool stdin_at_end() {
    console_keys().restore_line_mode();
    Input& in = input();
    std::lock_guard<std::mutex> hold(in.lock);
    return in.held() == 0 && refill(in) <= 0;
}

bool stdin_read_rest(std::string& out, size_t limit) {
    out.clear();
    console_keys().restore_line_mode();
    Input& in = input();
    std::lock_guard<std::mutex> hold(in.lock);
    for (;;) {
        if (in.held() > limit) {
            out = in.take(limit + 1);
            return true;
        }
        const long n = refill(in);
        if (n < 0) return false;
        if (n == 0) break;
    }
    in.bytes.erase(0, in.start);
    in.start = 0;
    out.swap(in.bytes);
    return true;
}

}  // namespace zvb
