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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/console_keys.h"
#include "platform/standard_output.h"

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

struct Input {
    std::mutex lock;
    std::condition_variable settled;  // a loan was settled
    HeldInput held;
    std::vector<const StdinLoan*> loans;  // lines out on loan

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
    stdout_flush();
    char buffer[kReadChunk];
    for (;;) {
        ssize_t n = read_without_waiting(buffer, sizeof buffer);
        if (n > 0) {
            in.held.append(buffer, static_cast<size_t>(n));
            return static_cast<long>(n);
        }
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return kNothingYet;
        return -1;  // its readers take it for the end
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
        stdout_flush();
        if (h.ended()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kStdinPollMs));
        } else {
            struct pollfd p {STDIN_FILENO, POLLIN, 0};
            ::poll(&p, 1, kStdinPollMs);
        }
    }
}

// The line of what a line read took: without its line feed and one carriage return.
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

// Under the input's lock: the loan takes the line and its place among the lines given back.
struct StdinLoanDesk {
    static void lend(StdinLoan& loan, const std::string& raw, HeldInput::Order order) {
        loan.bytes_ = raw;
        loan.order_ = order;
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
            HeldInput::Order order;
            if (in.held.take_line(raw, order, h.searched, h.ended(), last)) {
                got = true;
                if (loan) {
                    StdinLoanDesk::lend(*loan, raw, order);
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
        if (!delivered) in.held.give_back(std::move(bytes_), order_);
    }
    in.settled.notify_all();
    bytes_.clear();
}

bool stdin_read_byte(char& byte) {
    bool got = false;
    read_input([&](Input& in, Hold& h) {
        std::string taken;
        if (in.held.take_bytes(taken, false, h.ended())) {
            byte = taken[0];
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
    return in.held.take_bytes(key, true, true);
}

bool stdin_at_end(const std::function<bool()>& stopped) {
    bool at_end = true;
    read_input(
        [&](Input& in, Hold& h) {
            if (in.held.has_text(h.ended())) {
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
        if (in.held.size() > limit) {
            in.held.take_everything(out, limit);  // too large: only its first bytes, nothing taken
            return Step::Done;
        }
        if (h.last < 0) {
            ok = false;
            return Step::Done;
        }
        if (!h.ended()) return Step::More;
        in.held.take_everything(out, limit);
        return Step::Done;
    });
    return ok;
}

}  // namespace zvb
