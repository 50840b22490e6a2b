// System services of compiled code: the command line, the millisecond timer, sleep,
// MKDIR, PRINT and whole-file text reading (UTF-16 files are turned into UTF-8).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "prelude.h"

namespace {

using Clock = std::chrono::steady_clock;

// UTF-16 without a byte order mark is recognised among this many leading bytes.
constexpr size_t kDetectionBytes = 128;

// The longest text file read whole: far more than a highscore table takes.
constexpr size_t kTextFileLimit = size_t{1} << 20;

Clock::time_point start_time = Clock::now();
int32_t saved_argc = 0;
char** saved_argv = nullptr;

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 code units to UTF-8: surrogate pairs joined, an unpaired surrogate kept as
// its own three bytes, an odd final byte dropped.
std::string utf16_to_utf8(const unsigned char* b, size_t n, size_t start, bool big_endian) {
    auto unit = [&](size_t at) -> uint32_t {
        return big_endian ? (uint32_t{b[at]} << 8 | b[at + 1]) : (uint32_t{b[at + 1]} << 8 | b[at]);
    };
    std::string out;
    out.reserve(n / 2);
    for (size_t i = start; i + 2 <= n; i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 4 <= n) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        append_utf8(out, cp);
    }
    return out;
}

// Text of unnamed encoding: a byte order mark FF FE or FE FF gives UTF-16 of that
// order (the mark dropped); without one, at least 4 bytes of which more than three
// quarters of the leading pairs have a zero second (first) byte and none a zero first
// (second) byte give UTF-16 little (big) endian; anything else passes unchanged.
std::string decode_unnamed(const unsigned char* b, size_t n) {
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return utf16_to_utf8(b, n, 2, false);
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return utf16_to_utf8(b, n, 2, true);
    if (n >= 4) {
        size_t window = (n & ~size_t{1}) < kDetectionBytes ? (n & ~size_t{1}) : kDetectionBytes;
        size_t pairs = window / 2, first_zero = 0, second_zero = 0;
        for (size_t p = 0; p < pairs; ++p) {
            if (b[2 * p] == 0) ++first_zero;
            if (b[2 * p + 1] == 0) ++second_zero;
        }
        size_t threshold = pairs * 3 / 4;
        if (second_zero > threshold && first_zero == 0) return utf16_to_utf8(b, n, 0, false);
        if (first_zero > threshold && second_zero == 0) return utf16_to_utf8(b, n, 0, true);
    }
    return std::string(reinterpret_cast<const char*>(b), n);
}

}  // namespace

void init_start_time() { start_time = Clock::now(); }

void set_command_line(int argc, char** argv) {
    saved_argc = argc;
    saved_argv = argv;
}

// The arguments as copies, so that the array is released like any other.
NativeArray* command_args() {
    NativeArray* a = narray_new(saved_argc);
    for (int32_t i = 0; i < saved_argc; ++i) a->slots[i] = ptr_bits(cstr_dup(saved_argv[i]));
    narray_mark_strings(a);
    return a;
}

double timer_ms() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_time).count();
    return static_cast<double>(ns) / 1e6;
}

int64_t clock_seed() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void sleep_ms(int32_t ms) {
    if (ms <= 0) return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void make_dir(const char* path) {
    if (path) mkdir(path, 0777);
}

void print_str(const char* s) {
    if (s) std::printf("%s", s);
}

void print_newline() {
    std::printf("\n");
    std::fflush(stdout);
}

// Only a regular file of at most kTextFileLimit bytes opens for reading here; anything
// else reads as a file that cannot be opened (the empty text). A directory's end offset
// is no size (some file systems answer the largest offset there is), a FIFO's open waits
// for a writer, and a device may never end or act on being opened: the path is looked
// at before the open, which does not wait, and the opened file is checked again. The
// game reads its small text files here (the highscores): the limit keeps a huge file
// from taking the memory.
char* load_text_file(const char* path) {
    struct stat st;
    int fd = -1;
    if (path && stat(path, &st) == 0 && S_ISREG(st.st_mode))
        fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kTextFileLimit))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) return cstr_dup("");
    // One byte past the limit tells a file that grew too long from one that ends there.
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    while (bytes.size() <= kTextFileLimit) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, kTextFileLimit + 1 - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (bytes.size() > kTextFileLimit) return cstr_dup("");
    std::string text = decode_unnamed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return cstr_dup(text.c_str());  // up to the first NUL
}
