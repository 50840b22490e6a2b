// The signals that end a program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) end it as their
// default action would, with the same status, but only once what it printed has gone
// out: the C library's buffer of standard output and every thread's unended line
// (platform/standard_output.h). A handler cannot write them (the program's threads may
// hold the stream), so it wakes a thread of the runtime's that does, and that thread
// then ends the process by the signal. It waits for a reader of the output only while
// the reader takes some of it (kEndWriteStall); a second signal meanwhile ends the
// process at once.
//
// While a window is open, SIGINT and SIGTERM are the window's close: a reader that the
// graphics install (set_signal_close_reader) is asked first, in the handler, and a
// signal it takes is the program's to hear (graphics/quit_signals.h); the others end it.
//
// The runtime takes a signal only where its action is still the default one, when a
// host's machine is set up or the media start SDL: a handler of the host's stays, and
// one the host installs later over ours replaces it (calling ours, it ends the process
// as described). A process forked from one that took them has none of the runtime's
// threads: there the signals end it at once, as without the runtime.
#pragma once

#include <chrono>

#include "platform/export.h"

namespace zvb {

// How long the end waits for a reader of standard output that takes nothing of it.
constexpr std::chrono::milliseconds kEndWriteStall{500};

// Installs the handler for each of the four signals whose action is the default one.
ZVB_EXPORT void take_ending_signals();

// Called in the signal handler, for SIGINT and SIGTERM: true when the program is to hear
// the signal as a close (the reader noted it), false when it ends the process. Only what
// is safe in a signal handler may run in it.
using SignalCloseReader = bool (*)(int sig);
ZVB_EXPORT void set_signal_close_reader(SignalCloseReader reader);

// Ends the process by `sig` as described above, on the calling thread; a second signal
// meanwhile ends it at once.
[[noreturn]] ZVB_EXPORT void end_process_by_signal(int sig);

// Starts a thread of the runtime's, detached, with every signal blocked in it: no signal
// meant for the program's threads goes to it. False when it could not be started.
ZVB_EXPORT bool start_thread_without_signals(void (*body)());

// For the program's threads, where they hold none of standard output's locks (between two
// instructions, after a slice of a wait): once a signal's end is under way the thread
// stays here until the process is gone, so that the program goes no further after the
// signal, however long the end takes to be written or to be given the processor.
void stop_here_if_ending();

}  // namespace zvb
