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
// No reader holds the lock while it waits for the descriptor: it waits with the lock
// free, at most kStdinPollMs at a time, then looks at the buffer again, and reads only
// once the descriptor is readable, in a read that does not wait (when another process
// sharing the terminal or the pipe took the bytes first, it finds none and waits again
// with the lock free). So a reader waiting for input (INPUT at a terminal) never keeps
// another from the buffer, nor from noticing that it was stopped (a close, from another
// thread, of the line file it reads). One exception: a terminal this process may not
// open by name (another user's) is read through descriptor 0 as it is, and there a read
// whose bytes another process took waits for the next ones with the lock held.
//
// The end of the input is never final: a terminal gives more after Ctrl-D, and a host
// may put another file in place of descriptor 0 (bytes already buffered are still
// taken first), so each read at the end asks the descriptor again.
//
// A reader that may stop waiting (a line file that is closed, a stream whose channel
// is closed) takes no line once it has stopped, and one that takes a line to hand it
// on borrows it (StdinLoan): a line it could not hand over goes back to the input, to
// the place platform/held_input.h describes, so no line is lost to a reader that gave
// up, none is joined to another or put inside a line a reader of keys took a part of,
// and lines given back come again in the order they were read.
//
// A UTF-8 byte-order mark at the very start of the input (editors on other systems
// begin files with one) is not text: the readers of lines and keys skip it. A whole
// read takes the bytes as they are, as it does from a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/held_input.h"

namespace zvb {

// Whether `path` names this process's descriptor 0: /dev/stdin, /dev/fd/0,
// /proc/self/fd/0, /proc/<own pid>/fd/0, or a link that leads to one of them. Another
// name of the file that descriptor 0 reads (its own path) is not one: a program that
// opens that file by name reads it from its start.
bool names_standard_input(const std::string& path);

// The next line, without its line feed and without one carriage return before it
// (lines typed on other systems end in CR LF). Standard output is flushed before the
// input is waited for, so that a prompt shows, and a terminal is put back into line
// mode. False at the end of the input with no line (`line` is then empty). Waits as
// long as it takes.
bool stdin_read_line(std::string& line, LastLine last = LastLine::Counts);

// A line lent to a reader that hands it on and may fail to (a stream's reader thread
// sending into a channel). Until the borrower settles the loan, the line is out of the
// input; a line not delivered goes back in front of it, so the next reader gets it.
// `abandoned` answers, under the input's lock and from any thread, whether the hand-over
// can no longer succeed (its channel is closed): from then on the borrower settles
// without waiting, and every other reader waits for that before it reads, so a reader
// that comes after what ended the hand-over gets the line back. One line at a time;
// the loan is settled as not delivered when destroyed.
class StdinLoan {
public:
    explicit StdinLoan(std::function<bool()> abandoned) : abandoned_(std::move(abandoned)) {}
    ~StdinLoan() { settle(false); }
    StdinLoan(const StdinLoan&) = delete;
    StdinLoan& operator=(const StdinLoan&) = delete;

    // Nothing happens when no line is out.
    void settle(bool delivered);
    bool abandoned() const { return abandoned_(); }

private:
    friend struct StdinLoanDesk;

    std::function<bool()> abandoned_;
    std::string bytes_;         // the line as it was read, its line end included
    HeldInput::Order order_{};  // its place among the lines given back
    bool out_ = false;          // touched by the borrower's thread only
};

// How long a waiting reader waits for the descriptor at a time before it looks at the
// input again: the poll interval of the line files' follow mode.
constexpr int kStdinPollMs = 50;

// The next line for a reader that may stop: as stdin_read_line, but it takes nothing
// once `stopped` answers true, which is asked before each look at the input (with it
// held, and between waits at least every kStdinPollMs). False when stopped, and (with
// LastLine::Counts) at the end of the input. With a loan, the line taken is lent to it.
bool stdin_read_line_unless(std::string& line, LastLine last, const std::function<bool()>& stopped,
                            StdinLoan* loan = nullptr);

// The next byte; false at the end of the input.
bool stdin_read_byte(char& byte);

// The next character (the bytes of one UTF-8 sequence) when bytes are already read and
// not taken, without waiting for the descriptor or reading it; false when none are, or
// when another reader holds the input at that moment (it is then taking from it).
bool stdin_take_held_character(std::string& key);

// Whether the input is at its end: with nothing held, waits for the descriptor to give
// bytes (kept for the next read) or its end. True also once `stopped` (when given)
// answers true, asked as stdin_read_line_unless asks it.
bool stdin_at_end(const std::function<bool()>& stopped = nullptr);

// Everything up to the end of the input, at most `limit` bytes of it. More than that
// leaves `out` holding a copy of the first limit + 1 bytes, so the caller can tell, and
// takes nothing: the input is left to the next reader. False on a read error.
bool stdin_read_rest(std::string& out, size_t limit = static_cast<size_t>(-1) - 1);

}  // namespace zvb
