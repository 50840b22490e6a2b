// The printed error report, its colour switch, and names as messages show them.
#include "engine/error.h"

#include <cstdio>

#include "platform/standard_output.h"

namespace zvb {

std::atomic<bool> error_colour_enabled{true};

void set_error_colour(bool on) { error_colour_enabled.store(on); }

std::string name_in_message(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

std::string format_error_report(int32_t code, const std::string& message, int32_t line) {
    std::string out;
    if (error_colour_enabled.load(std::memory_order_relaxed))
        out = "\x1b[91mError #" + std::to_string(code) + ":\x1b[0m ";
    else
        out = "Error #" + std::to_string(code) + ": ";
    out += message;
    if (line > 0) out += " at line " + std::to_string(line);
    out += '\n';
    return out;
}

void report_error(int32_t code, const std::string& message, int32_t line) {
    std::string text = format_error_report(code, message, line);
    stdout_flush();  // the report follows what the program printed before it
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace zvb
