// The process's standard output, which the machines of several threads write at once
// (the main program, ASYNC tasks). What PRINT writes is held per thread until its line
// ends, and the line then goes out in one write, so that every line reaches the output
// whole whatever other threads print meanwhile. Everything else goes out at once,
// after what its thread holds, so each thread's text keeps its order.
//
// Held text goes out, besides at its line's end: before anything else its thread
// writes, when the thread flushes standard output (before it reads input or waits, as
// the console builtins and the readers of standard input do), when the thread's
// outermost run returns, at the thread's end, and past kHeldLimit bytes (a line longer
// than that may reach the output in pieces). A partial line on a terminal shows no
// later than the C library's line buffering would show it. A process ended by a
// signal's grace writes what every thread holds before it ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>


namespace zvb {

// Held text past this many bytes goes out without waiting for its line end.
constexpr size_t kHeldLimit = size_t{1} << 20;

// PRINT's text: held until its line ends; each line goes out whole.
void stdout_print(std::string_view text);
// The thread's held text, then `text`, at once.
void stdout_write(std::string_view text);
// The thread's held text, now.
void stdout_release_held();
// The thread's held text, then the C library's buffer of standard output.
void stdout_flush();
// For the end of the process: every thread's held text, then the C library's buffer,
// unless a thread holds standard output too long (it may be stuck writing to a full
// pipe). A program ended by a signal, or a process that exits while a task's line is
// unended, loses none of what it printed.
void stdout_write_everything_at_end();
// For an end by a signal, which must come however the output is read: the same, but a
// reader that takes nothing for `stall` (a full pipe nobody reads, a stopped terminal),
// or a thread that holds standard output that long, ends the writing there. Standard
// output is kept for the rest of the process: nothing is printed after what went out.
void stdout_write_everything_for_signal(std::chrono::milliseconds stall);

}  // namespace zvb
