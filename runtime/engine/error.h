// The runtime error type and the printed error report.
//
// Every failure of the engine and the builtins is thrown: a zvError carries a code
// and a source line (0 or less: no line recorded); other failures throw a plain
// std::runtime_error, which the catch logic converts to code 99.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zvb {

// Error codes a program can see.
enum ErrorCode : int32_t {
    kErrWrongType = 11,
    kErrDivisionByZero = 12,
    kErrIndexOutOfBounds = 13,
    kErrUndefinedFunction = 22,
    kErrWrongArgCount = 23,
    kErrChangeDirectory = 30,
    kErrCallStackOverflow = 40,
    kErrStackUnderflow = 41,
    kErrRuntime = 99,
};

class zvError : public std::runtime_error {
public:
    zvError(int32_t code, const std::string& message, int32_t line = 0)
        : std::runtime_error(message), code(code), line(line) {}
    int32_t code;
    int32_t line;
};

// A name (a path, a library or symbol name) as an error message shows it: a message
// ends at its first NUL byte, so each NUL byte of the name is written as "\0".
std::string name_in_message(std::string_view name);

// Colour switch of the printed report: on at load, switched by OPTION.
extern std::atomic<bool> error_colour_enabled;

// The report text: "Error #" code ": " message [" at line " N] "\n"; with colour on,
// the head up to the colon is bright red.
std::string format_error_report(int32_t code, const std::string& message, int32_t line);

// Writes one report to standard error and flushes it, after flushing standard output.
void report_error(int32_t code, const std::string& message, int32_t line);

}  // namespace zvb
