// Calls of the console and capture builtins as a machine makes them, and stand-ins
// for the process's standard streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include "engine/builtin_registry.h"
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

// Puts `fd` in place of a standard stream (0 or 1) until destroyed.
class StreamSwap {
public:
    StreamSwap(int stream, int fd) : stream_(stream) {
        std::fflush(stdout);
        saved_ = dup(stream);
        dup2(fd, stream);
        std::clearerr(stdin);
    }
    ~StreamSwap() {
        std::fflush(stdout);
        dup2(saved_, stream_);
        close(saved_);
        std::clearerr(stdin);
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

    // What the program has written so far (waits briefly for it to arrive).
    std::string screen() {
        std::fflush(stdout);
        std::string text;
        struct pollfd p {master, POLLIN, 0};
        char buf[256];
        while (poll(&p, 1, 50) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    }
    bool type(const std::string& keys) {
        return write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
};

// A pipe holding `text`, its writing end closed: read it through standard input.
class PipedInput {
public:
    explicit PipedInput(const std::string& text) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("pipe write failed");
        close(fds[1]);
        read_end_ = fds[0];
        swap_ = std::make_unique<StreamSwap>(STDIN_FILENO, read_end_);
    }
    ~PipedInput() {
        while (std::getc(stdin) != EOF) {
        }  // leaves nothing of this pipe in the C stream's buffer
        swap_.reset();
        close(read_end_);
    }

private:
    int read_end_;
    std::unique_ptr<StreamSwap> swap_;
};

}  // namespace zvb::test
