// Calls of the console and capture builtins as a machine makes them, and stand-ins
// for the process's standard streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include "engine/builtin_registry.h"
#include "platform/standard_input.h"
#include "unit/progress.h"
#include "unit/vm/vm_test_support.h"

namespace zvb::test {

// Calls the builtin the machine registered under the name, broadcasting unless it
// receives arrays whole.
inline Value call(VM& vm, const std::string& name, std::vector<Value> args = {}) {
    const BuiltinFn* fn = table_find(vm.builtins, name);
    if (!fn) throw std::logic_error("no builtin " + name);
    return vm_call_native(vm, *fn, args, table_name_is_aware(vm.builtins, name));
}

// "#code message" of a zvError, the text of another failure, or "no error".
inline std::string error_of(VM& vm, const std::string& name, std::vector<Value> args = {}) {
    try {
        call(vm, name, std::move(args));
    } catch (const zvError& e) {
        return "#" + std::to_string(e.code) + " " + e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// Ends the child process of a death test that drove a terminal: exit status 0 when
// `passed`, else 1 after saying on standard error what it `got` (a verb such as
// "read") instead.
[[noreturn]] inline void end_terminal_child(bool passed, const char* got, const std::string& out) {
    if (passed) std::exit(0);
    std::fprintf(stderr, "%s %s\n", got, testing::PrintToString(out).c_str());
    std::exit(1);
}

// Puts `fd` in place of a standard stream (0 or 1) until destroyed.
class StreamSwap {
public:
    StreamSwap(int stream, int fd) : stream_(stream) {
        std::fflush(stdout);
        saved_ = dup(stream);
        dup2(fd, stream);
    }
    ~StreamSwap() {
        std::fflush(stdout);
        dup2(saved_, stream_);
        close(saved_);
    }
    StreamSwap(const StreamSwap&) = delete;
    StreamSwap& operator=(const StreamSwap&) = delete;

private:
    int stream_;
    int saved_;
};

// A pseudo-terminal: the program's side (slave) and the user's side (master).
struct Terminal {
    int master = -1, slave = -1;
    Terminal() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    }
    ~Terminal() {
        close(master);
        close(slave);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // What the program has written since the last look, at least a byte of it: the
    // terminal hands written bytes on in its own time, so the first is waited for as
    // long as only a fault takes, then the rest until none comes for 50 ms.
    std::string screen() {
        std::fflush(stdout);
        std::string text;
        struct pollfd p {master, POLLIN, 0};
        char buf[256];
        int wait_ms = static_cast<int>(std::chrono::milliseconds(kProgressDeadline).count());
        while (poll(&p, 1, wait_ms) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
            wait_ms = 50;
        }
        return text;
    }
    bool type(const std::string& keys) {
        return write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
};

// Standard input read from `fd`, which it takes over, until destroyed; what its
// readers leave of it in standard input's buffer is dropped then.
class InputFrom {
public:
    explicit InputFrom(int fd) : fd_(fd), swap_(STDIN_FILENO, fd) {}
    ~InputFrom() {
        std::string rest;
        stdin_read_rest(rest);
        close(fd_);  // descriptor 0 keeps the input open until the swap gives it back
    }
    InputFrom(const InputFrom&) = delete;
    InputFrom& operator=(const InputFrom&) = delete;

private:
    int fd_;
    StreamSwap swap_;
};

// The reading end of a pipe holding `text`, its writing end closed.
inline int pipe_holding(const std::string& text) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("pipe write failed");
    close(fds[1]);
    return fds[0];
}

// A pipe holding `text` as standard input.
class PipedInput : public InputFrom {
public:
    explicit PipedInput(const std::string& text) : InputFrom(pipe_holding(text)) {}
};

// A pipe as standard input whose writing end the test keeps, to write to it while
// readers wait.
class LivePipe {
public:
    LivePipe() : input_(open_pipe()) {}
    ~LivePipe() { end(); }  // before the input is dropped, which reads to its end
    LivePipe(const LivePipe&) = delete;
    LivePipe& operator=(const LivePipe&) = delete;

    bool write(const std::string& text) {
        return ::write(writer_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // Closes the writing end: the input ends after what was written.
    void end() {
        if (writer_ >= 0) close(writer_);
        writer_ = -1;
    }

private:
    int open_pipe() {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        writer_ = fds[1];
        return fds[0];
    }

    int writer_ = -1;
    InputFrom input_;
};

}  // namespace zvb::test
