// The process's standard input, one reader for all who read it: INPUT, the console keys
// of WAITKEY$ and INKEY$, and the files a program opens on a name of it (/dev/stdin,
// /dev/fd/0, /proc/self/fd/0) as line files or whole files.
//
// They all take their bytes from one buffer over descriptor 0, under one lock, so none
// reads ahead of another: bytes one of them read and did not take are the next bytes
// any of them gets. A file opened anew on such a name would instead start again at the
// beginning of a redirected file, or miss what was already read from a pipe. The C
// library's stdin stream is not read.
//
// The end of the input is never final: a terminal gives more after Ctrl-D, and a host
// may put another file in place of descriptor 0 (bytes already buffered are still
// taken first), so each read at the end asks the descriptor again.
#pragma once

#include <cstddef>
#include <string>

namespace zvb {

// Whether `path` names this process's descriptor 0: /dev/stdin, /dev/fd/0,
// /proc/self/fd/0, /proc/<own pid>/fd/0, or a link that leads to one of them. Another
// name of the file that descriptor 0 reads (its own path) is not one: a program that
// opens that file by name reads it from its start.
bool names_standard_input(const std::string& path);

// What a line read does with text at the end of the input that has no line feed.
enum class LastLine {
    Counts,  // it is the last line
    Waits,   // it stays for a later read, once its line is complete (a follower)
};

// The next line, without its line feed and without one carriage return before it
// (lines typed on other systems end in CR LF). Standard output is flushed before the
// input is waited for, so that a prompt shows, and a terminal is put back into line
// mode. False at the end of the input with no line (`line` is then empty).
bool stdin_read_line(std::string& line, LastLine last = LastLine::Counts);

// The next byte; false at the end of the input.
bool stdin_read_byte(char& byte);

// The next character (the bytes of one UTF-8 sequence) when bytes are already read and
// not taken, without waiting and without reading the descriptor; false when none are,
// or when another reader holds the input (it is then waiting for more).
bool stdin_take_held_character(std::string& key);

// Whether the input is at its end: with nothing held, waits for the descriptor to give
// bytes (kept for the next read) or its end.
bool stdin_at_end();

// Everything up to the end of the input, at most `limit` bytes of it (more than that
// leaves `out` holding limit + 1 bytes, so the caller can tell). False on a read error.
bool stdin_read_rest(std::string& out, size_t limit = static_cast<size_t>(-1) - 1);

}  // namespace zvb
