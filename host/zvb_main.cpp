// zvb, the command-line host: runs a zvBasic program from a file or from the command
// line in one machine, through the engine's run-source road.
//
//   zvb FILE.zvb [ARGS...]   runs the program in FILE.zvb
//   zvb -e TEXT [ARGS...]    runs TEXT as a program
//
// ARGS are accepted and ignored: the runtime gives programs no command-line
// arguments (OS.ARGS is always empty), and the usage text says so.
//
// The program's output goes to standard output. An error that the program does not
// catch is reported on standard error as the engine prints it ("Error #N: message at
// line L") and the exit status is 1; a program that ends normally (or by END) exits
// with 0. Files that cannot be read as program text (missing, a directory, binary)
// are reported without running anything, also with status 1. Usage errors exit with 2.
//
// Colour: error reports are coloured only when standard error is a terminal and the
// environment does not set NO_COLOR; a program may still switch it with OPTION.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>

#include "api/native_setup.h"
#include "engine/error.h"
#include "engine/run_source.h"
#include "engine/vm.h"
#include "platform/file_io.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void print_usage(std::FILE* to) {
    std::fputs(
        "usage: zvb FILE.zvb [ARGS...]   run a zvBasic program\n"
        "       zvb -e TEXT [ARGS...]    run TEXT as a program\n"
        "ARGS are ignored: programs cannot read command-line arguments (OS.ARGS is empty).\n",
        to);
}

// Host-level failures (before the program runs): "zvb: " and the text.
int host_failure(const std::string& what) {
    std::fprintf(stderr, "zvb: %s\n", what.c_str());
    return kExitFailure;
}

// Reads the whole file as program text, through the runtime's reader of regular files
// within the limit of source files (anything bigger, and what never ends, as
// /dev/zero, is refused before it exhausts memory); on failure returns false with the
// reason.
bool read_program(const std::string& path, std::string& text, std::string& why) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        why = "cannot open '" + path + "': no such file";
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        why = "cannot run '" + path + "': it is a directory";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        why = "cannot run '" + path + "': not a regular file";
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > zvb::kMaxSourceFileBytes) {
        why = "cannot run '" + path + "': " + zvb::source_file_too_large();
        return false;
    }
    std::string error;
    if (!zvb::read_regular_file(path, zvb::kMaxSourceFileBytes, text, error)) {
        why = "cannot read '" + path + "': " + error;
        return false;
    }
    // Program text never holds a NUL byte; a file that does is not a program.
    if (text.find('\0') != std::string::npos) {
        why = "cannot run '" + path + "': it is a binary file, not program text";
        return false;
    }
    return true;
}

bool colour_wanted() {
    const char* no_color = std::getenv("NO_COLOR");
    if (no_color && *no_color) return false;
    return isatty(STDERR_FILENO) != 0;
}

// Runs the text in a fresh machine and reports an uncaught error.
int run_program(const std::string& text, const std::string& file_name) {
    int status = kExitOk;
    try {
        zvb::VM vm;
        // The machine a native context gets: EXECUTE and EVAL run text in this same
        // machine, and programs may declare foreign functions (DECLARE ... LIB).
        zvb::setup_host_machine(vm);
        zvb::SourceRunOptions options;
        options.file_name = file_name;
        zvb::run_source(vm, text, options);
    } catch (const zvb::zvError& e) {
        std::fflush(stdout);
        zvb::report_error(e.code, e.what(), e.line);
        status = kExitFailure;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        zvb::report_error(zvb::kErrRuntime, "out of memory", 0);
        status = kExitFailure;
    } catch (const std::exception& e) {
        // Lexer, parser and compiler errors, and any other failure, as code 99.
        std::fflush(stdout);
        zvb::report_error(zvb::kErrRuntime, e.what(), 0);
        status = kExitFailure;
    }
    // Output that could not be written (a full disk, a closed pipe) is a failure too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int err = errno;
        std::fprintf(stderr, "zvb: cannot write standard output: %s\n", std::strerror(err ? err : EIO));
        status = kExitFailure;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print_usage(stderr);
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "-h" || first == "--help") {
        print_usage(stdout);
        return kExitOk;
    }
    zvb::set_error_colour(colour_wanted());

    if (first == "-e") {
        if (argc < 3) {
            std::fputs("zvb: -e needs the program text\n", stderr);
            print_usage(stderr);
            return kExitUsage;
        }
        return run_program(std::string(argv[2]) + "\n", "");
    }
    if (first.size() > 1 && first[0] == '-') {
        std::fprintf(stderr, "zvb: unknown option '%s'\n", first.c_str());
        print_usage(stderr);
        return kExitUsage;
    }
    std::string text, why;
    if (!read_program(first, text, why)) return host_failure(why);
    return run_program(text, first);
}
