// Running a command through the shell and collecting what it writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvb {

struct CommandResult {
    std::string output;      // standard output and standard error, in the order written
    int64_t exit_code = -1;  // exit status, 128 + signal when killed, -1 when not started
};

// Runs `/bin/sh -c command` with standard output and standard error on one pipe and
// waits for it. Standard input is the caller's.
CommandResult run_shell_command(const std::string& command);

// The text quoted for the shell so that it arrives as one word, unchanged.
std::string shell_quote(const std::string& text);

}  // namespace zvb
