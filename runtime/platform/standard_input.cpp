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
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
// What refill answers when the descriptor has nothing after all.
constexpr long kNothingYet = -2;
// /dev/ptmx, whose every opening makes a new pseudo-terminal: device 5, 2.
constexpr unsigned kTtyAuxMajor = 5, kPtmxMinor = 2;

const char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkSize = 3;

// A line a loan gave back, at the front of what is held: the number of the take that
// lent it (0 once a reader has taken a part of it, or for the rest of a line read in
// part: nothing goes back in front of that rest) and how many of its bytes are still
// there.
struct Returned {
    uint64_t taken;
    size_t left;
};

// A line given back while the line read in part has not come whole.
struct Waiting {
    uint64_t taken;
    std::string line;
};

struct Input {
    std::mutex lock;
    std::condition_variable settled;  // a loan was settled
    std::string bytes;  // read from the descriptor; those from `start` on are not taken yet
    size_t start = 0;
    bool fresh = true;  // nothing taken yet: a byte-order mark may lead
    bool line_start = true;  // what was taken ends with a line feed, or nothing was
    std::vector<const StdinLoan*> loans;  // lines out on loan
    uint64_t loans_made = 0;
    // The lines given back and not taken again, in the order they were first taken:
    // they lead the held bytes, so each goes back behind those taken before it, and
    // behind the rest of a line a reader has taken a part of.
    std::deque<Returned> returned;
    // Lines given back while a line the descriptor gave is read in part and its end is
    // not held yet (a reader of keys took its first bytes), in the order they were
    // taken: they follow that line once its end is read, or the end of the input.
    std::vector<Waiting> waiting;

    size_t held() const { return bytes.size() - start; }
    std::string take(size_t count) {
        std::string out(bytes, start, count);
        start += count;
        fresh = false;
        if (count > 0) line_start = out.back() == '\n';
        while (count > 0 && !returned.empty()) {
            Returned& front = returned.front();
            const size_t part = std::min(count, front.left);
            count -= part;
            front.left -= part;
            if (front.left == 0) {
                returned.pop_front();
            } else {
                front.taken = 0;
            }
        }
        return out;
    }
    // Puts a line lent by the take numbered `taken` back in front of the input, behind
    // the rest of a line read in part and the lines given back that were taken before it.
    void give_back(uint64_t taken, const std::string& line) {
        if (!line_start && returned.empty()) {
            // The rest of a line the descriptor gave leads; the line goes in behind its
            // end, or waits for it.
            const size_t end = bytes.find('\n', start);
            if (end == std::string::npos) {
                auto place = waiting.begin();
                while (place != waiting.end() && place->taken < taken) ++place;
                waiting.insert(place, Waiting{taken, line});
                return;
            }
            returned.push_back(Returned{0, end + 1 - start});
        }
        size_t at = start;
        auto place = returned.begin();
        for (; place != returned.end() && place->taken < taken; ++place) at += place->left;
        bytes.insert(at, line);
        returned.insert(place, Returned{taken, line.size()});
    }
    // After a read of the descriptor (`ended`: its end): the lines waiting for the end of
    // a line read in part go in behind it once it is held.
    void place_waiting(bool ended) {
        if (waiting.empty()) return;
        const size_t end = bytes.find('\n', start);
        if (end == std::string::npos && !ended) return;
        size_t at = end == std::string::npos ? bytes.size() : end + 1;
        returned.push_back(Returned{0, at - start});
        for (const Waiting& w : waiting) {
            bytes.insert(at, w.line);
            at += w.line.size();
            returned.push_back(Returned{w.taken, w.line.size()});
        }
        waiting.clear();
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

// One read of descriptor 0, once poll found it readable, that does not wait: another
// process sharing the terminal or the pipe may take the bytes first, and a read that
// waited then would keep the input's lock until the next ones came. Descriptor 0's own
// open file, which the shell and the processes started beside this one share, is left
// blocking: a terminal (not a pseudo-terminal's master, whose name opens a new one) or a
// pipe is opened anew, non-blocking, for the read (the same queue of bytes, through an
// open file of this process's own), and a socket is read with MSG_DONTWAIT. A regular
// file and the other devices give what they hold. A terminal this process may not open
// by name (another user's) is read as it is, and only there can the read wait.
ssize_t read_without_waiting(char* buffer, size_t size) {
    struct stat st {};
    const int mode = ::fcntl(STDIN_FILENO, F_GETFL);
    if (mode != -1 && (mode & O_ACCMODE) != O_WRONLY && ::fstat(STDIN_FILENO, &st) == 0) {
        if (S_ISSOCK(st.st_mode)) return ::recv(STDIN_FILENO, buffer, size, MSG_DONTWAIT);
        const bool pseudo_master = major(st.st_rdev) == kTtyAuxMajor && minor(st.st_rdev) == kPtmxMinor;
        if (S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && !pseudo_master && ::isatty(STDIN_FILENO))) {
            const int fd = ::open("/proc/self/fd/0", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                const ssize_t n = ::read(fd, buffer, size);
                const int error = errno;
                ::close(fd);
                errno = error;
                return n;
            }
        }
    }
    return ::read(STDIN_FILENO, buffer, size);
}

// Under the lock: appends what one read of the descriptor gives, called once it is
// readable. The count of bytes, 0 at the end of the input, -1 on an error, kNothingYet
// when it has nothing after all (another program sharing the terminal or the pipe took
// it).
long refill(Input& in) {
    std::fflush(stdout);
    in.bytes.erase(0, in.start);
    in.start = 0;
    char buffer[kReadChunk];
    for (;;) {
        ssize_t n = read_without_waiting(buffer, sizeof buffer);
        if (n > 0) {
            in.bytes.append(buffer, static_cast<size_t>(n));
            in.place_waiting(false);
            return static_cast<long>(n);
        }
        if (n == 0) {
            in.place_waiting(true);
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return kNothingYet;
        in.place_waiting(true);  // its readers take it for the end
        return -1;
    }
}

// Whether the descriptor would give bytes, its end or an error now.
bool readable_now() {
    struct pollfd p {STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// What a reader made of the input held so far.
enum class Step {
    Done,  // it has its answer
    More,  // it needs more of the input
};

// What a reader's step is told: the outcome of the last read of the descriptor in this
// hold of the input (kNotRead before any: the input's end is never final, so each hold
// asks the descriptor again), and how many of the held bytes it has already searched
// in this hold.
struct Hold {
    static constexpr long kNotRead = 1;
    long last = kNotRead;
    size_t searched = 0;
    bool ended() const { return last <= 0; }
};

// The one road of every reader: runs `step` with the input held until it is Done,
// reading the descriptor in between. The input is never held while the descriptor is
// waited for, so a reader waiting there keeps no one else from the input: not the
// others, not a loan's settling, and not a reader that may stop and must see that it
// has. A waiting reader looks at the input again at least every kStdinPollMs, so it
// also finds a line given back meanwhile. `stopped`, when given, is asked before each
// step, with the input held and without; true ends the read, and the answer is false.
template <class StepFn>
bool read_input(StepFn&& step, const std::function<bool()>* stopped = nullptr) {
    Input& in = input();
    for (;;) {
        if (stopped && (*stopped)()) return false;
        console_keys().restore_line_mode();
        Hold h;
        {
            std::unique_lock<std::mutex> hold = hold_input(in);
            for (;;) {
                if (stopped && (*stopped)()) return false;
                if (step(in, h) == Step::Done) return true;
                if (h.ended() || !readable_now()) break;
                const long n = refill(in);
                if (n == kNothingYet) break;
                h.last = n;
            }
        }
        // At the end the descriptor stays readable (a pipe whose writer is gone, a
        // file): a reader that waits beyond it (a follower) sleeps instead of asking.
        std::fflush(stdout);
        if (h.ended()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kStdinPollMs));
        } else {
            struct pollfd p {STDIN_FILENO, POLLIN, 0};
            ::poll(&p, 1, kStdinPollMs);
        }
    }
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

// Under the input's lock: the loan takes the line, numbered in the order of lending.
struct StdinLoanDesk {
    static void lend(StdinLoan& loan, uint64_t& loans_made, const std::string& raw) {
        loan.bytes_ = raw;
        loan.taken_ = ++loans_made;
        loan.out_ = true;
    }
};

bool stdin_read_line(std::string& line, LastLine last) {
    return stdin_read_line_unless(line, last, nullptr);
}

bool stdin_read_line_unless(std::string& line, LastLine last, const std::function<bool()>& stopped,
                            StdinLoan* loan) {
    line.clear();
    std::string raw;
    bool got = false;
    const bool read = read_input(
        [&](Input& in, Hold& h) {
            if (take_line(in, raw, h.searched, h.ended(), last)) {
                got = true;
                if (loan) {
                    StdinLoanDesk::lend(*loan, in.loans_made, raw);
                    in.loans.push_back(loan);
                }
                return Step::Done;
            }
            return h.ended() && last == LastLine::Counts ? Step::Done : Step::More;
        },
        stopped ? &stopped : nullptr);
    if (!read || !got) return false;
    line = line_of(std::move(raw));
    return true;
}

void StdinLoan::settle(bool delivered) {
    if (!out_) return;
    out_ = false;
    Input& in = input();
    {
        std::lock_guard<std::mutex> hold(in.lock);
        in.loans.erase(std::find(in.loans.begin(), in.loans.end(), this));
        if (!delivered) in.give_back(taken_, bytes_);
    }
    in.settled.notify_all();
    bytes_.clear();
}

bool stdin_read_byte(char& byte) {
    bool got = false;
    read_input([&](Input& in, Hold& h) {
        if (in.mark_told(h.ended()) && in.held() > 0) {
            byte = in.take(1)[0];
            got = true;
            return Step::Done;
        }
        return h.ended() ? Step::Done : Step::More;
    });
    return got;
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

bool stdin_at_end(const std::function<bool()>& stopped) {
    bool at_end = true;
    read_input(
        [&](Input& in, Hold& h) {
            if (in.mark_told(h.ended()) && in.held() > 0) {
                at_end = false;
                return Step::Done;
            }
            return h.ended() ? Step::Done : Step::More;
        },
        stopped ? &stopped : nullptr);
    return at_end;
}

bool stdin_read_rest(std::string& out, size_t limit) {
    out.clear();
    bool ok = true;
    read_input([&](Input& in, Hold& h) {
        if (in.held() > limit) {
            out.assign(in.bytes, in.start, limit + 1);
            return Step::Done;
        }
        if (h.last < 0) {
            ok = false;
            return Step::Done;
        }
        if (!h.ended()) return Step::More;
        in.bytes.erase(0, in.start);
        in.start = 0;
        in.returned.clear();
        if (!in.bytes.empty()) {
            in.fresh = false;
            in.line_start = true;  // the end of the input ends a line
        }
        out.swap(in.bytes);
        return Step::Done;
    });
    return ok;
}

}  // namespace zvb
